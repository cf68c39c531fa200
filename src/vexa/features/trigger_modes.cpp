/*
 * Turns the camera's present mode code into a trigger source, active and mode, works out which of
 * these the model offers, and writes both into the properties. A table gives each pattern slot its
 * sensor modes and what it contributes; the slots the camera can take are gathered into one offer,
 * which is then narrowed for the master pulse, for binning and for non-destructive reads. The
 * value lists are built from that offer before values are shown, because showing them relies on
 * the defaults and valid values the lists set. The grabber is told last how frames start, from the
 * camera's own source and not from the value shown.
 */
#include "vexa/features/trigger_modes.h"
#include "viewcore/device_values.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/camera_options.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {
namespace {

namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;
namespace tmode = propvalue::trigger_mode;
namespace smode = propvalue::sensor_mode;

// Model families and camera types whose trigger offer differs.
constexpr int32_t k_familySoftwareFallback[] = {3, 5, 13};  // keep SOFTWARE when the code names no source
constexpr int32_t k_familyBinnedSources = 8;                // only INTERNAL without vertical binning
constexpr int32_t k_familySoftwareModeOnly = 13;            // TRIGGER MODE matters only for SOFTWARE
constexpr int32_t k_familyNondestructiveStart = 15;         // non-destructive reads keep an external start
constexpr int32_t k_typeNondestructiveModes = 79;
// On these camera types the busy flag is cleared from TRIGGER SOURCE and TRIGGER MODE at each
// rebuild of the lists, whatever the frame bundle state.
constexpr int32_t k_typesBusyFree[] = {79, 90, 126};
constexpr int32_t k_typeImageProcessing = 100;
// The two work buffer modes, 0 and 2, under which reduce_offer cuts the offer for non-destructive
// reads. With another mode the offer stays as the slots built it.
constexpr int32_t k_workBufferNone = 0;
constexpr int32_t k_workBufferBytes = 2;

// The grabber's acquisition commands: how it starts frames.
constexpr int32_t k_acquisitionNone = 0;
constexpr int32_t k_acquisitionSoftwareStart = 1;
constexpr int32_t k_acquisitionEmulated = 2;

// Trigger states the driver keeps for the mode match.
constexpr int32_t k_stateInternal = 1;
// Treated like k_stateInternal when the default source is chosen at opening: both make INTERNAL
// the default.
constexpr int32_t k_stateInternalEvents = 2;
constexpr int32_t k_stateExternal = 3;

// A mode code whose mode is NORMAL, or START when a software start was asked for.
constexpr int32_t k_normalOrStart = -1;
// Marks a code that leaves the source open. current_trigger_values must replace it, and
// k_normalOrStart too, before the values go on: store_if_set skips only 0, so a leftover -1 would
// be stored as a property value.
constexpr int32_t k_fallbackSource = -1;

template <size_t n>
constexpr bool contains(const int32_t (&values)[n], int32_t value) {
  for (int32_t each : values) {
    if (each == value) return true;
  }
  return false;
}

// Source, active and mode of each mode code; 0 where the code names none.
constexpr trigger_values trigger_of_code(int32_t code) {
  // A 0 in the result means "leave the property as it is", not a value to show. Code 3, for
  // example, gives INTERNAL with no active and no mode, so only the source is certain to be
  // stored.
  switch (code) {
    case 3:
    case 28:
    case 37:
    case 46:
    case 54:
    case 67:
      return {src::internal, 0, 0};
    case 36:
      // The one internal code here that names a mode, so NORMAL is stored with it. The other
      // internal codes leave the mode at 0, and TRIGGER MODE keeps its value as long as that is in
      // its list.
      return {src::internal, 0, tmode::normal};
    case 4:
    case 29:
    case 38:
    case 47:
    case 55:
    case 68:
      return {src::external, act::edge, tmode::normal};
    case 5:
    case 30:
    case 39:
    case 48:
    case 56:
    case 69:
      return {src::external, act::level, tmode::normal};
    case 6:
    case 31:
    case 40:
    case 57:
      return {src::external, act::syncreadout, tmode::normal};
    case 7:
    case 41:
      return {src::external, act::point, tmode::normal};
    case 8:
    case 32:
    case 49:
    case 58:
    case 70:
      return {src::external, 0, tmode::start};
    case 9:
      return {src::external, act::edge, tmode::piv};
    case 10:
      return {src::external, act::level, tmode::piv};
    case 11:
      return {src::external, act::syncreadout, tmode::piv};
    case 12:
      return {src::external, act::edge, tmode::multigate};
    case 13:
    case 50:
    case 59:
    case 71:
      // The code fixes source and active but cannot tell NORMAL from START, so
      // current_trigger_values decides from what was asked for.
      return {src::software, act::edge, k_normalOrStart};
    case 14:
      return {src::software, act::level, k_normalOrStart};
    case 15:
      return {src::software, act::syncreadout, k_normalOrStart};
    case 16:
    case 33:
    case 51:
    case 60:
    case 72:
      return {src::software, 0, tmode::start};
    case 17:
      return {k_fallbackSource, act::edge, tmode::piv};
    // PIV codes name no source: the result is SOFTWARE only in the families of
    // k_familySoftwareFallback while TRIGGER SOURCE is already SOFTWARE, else INTERNAL.
    case 18:
      return {k_fallbackSource, act::syncreadout, tmode::piv};
    case 19:
    case 21:
    case 22:
    case 24:
      return {src::master_pulse, act::edge, tmode::normal};
    case 20:
    case 23:
    case 25:
      return {src::master_pulse, act::syncreadout, tmode::normal};
    case 63:
      return {src::external, 0, tmode::shiftroi_burst};
    case 64:
      return {src::software, 0, tmode::shiftroi_burst};
    default:
      return {k_fallbackSource, 0, 0};
  }
}

// A small set of property values (all below 16).
class value_set {
 public:
  // Sets one bit per value, so adding 3 sets 0x8 and adding it again changes nothing; slots may
  // therefore offer the same value repeatedly. A value from 16 to 31 would be seen by has() but
  // not listed by values(), and a negative or larger one is an undefined shift.
  void add(int32_t value) { m_bits |= 1U << value; }
  bool has(int32_t value) const { return (m_bits & (1U << value)) != 0; }
  bool empty() const { return m_bits == 0; }
  void clear() { m_bits = 0; }
  int32_t count() const { return __builtin_popcount(m_bits); }
  // Walks the bits upwards, so the value lists handed to the properties are ascending whatever the
  // order of the slots in the table.
  std::vector<int32_t> values() const {
    std::vector<int32_t> out;
    for (int32_t v = 0; v < k_width; ++v) {
      if (has(v)) out.push_back(v);
    }
    return out;
  }

 private:
  static constexpr int32_t k_width = 16;
  uint32_t m_bits = 0;
};

// Which sensor modes a slot counts in.
enum class slot_group : uint8_t {
  // Counts in no sensor mode. Such rows stay in the table so that it keeps one row for each
  // pattern slot.
  unused,
  area,                // AREA, PARTIAL AREA, SELECTED LINES
  area_or_multi_line,  // the normal pattern also serves MULTI LINE
  area_by_level,       // only with the option "enable.softwaretrigger.by.level"
  tdi,
  tdi_extended,
  line,
  slit_line,
  progressive,
  split_view,
  light_sheet,  // DUAL LIGHT SHEET, or PROGRESSIVE on the models with the AMD 'D' geometry
};

// The master-pulse slots read the "PMD" and "PSC" letters instead of a fixed source.
enum class pulse_rule : uint8_t { none, edge, syncreadout };

// What the present mode must be, under AREA, for the slot to offer its active with it.
enum class with_mode : uint8_t { none, normal, piv, multigate };

// One slot's contribution: the source, active and mode it offers, and what it adds while the
// present source is `withSource`.
struct slot_row {
  // The number that finds the pattern through slot_number. Lookups use this field and not the
  // row's position, so it has to be right in every row.
  int slot;
  slot_group group;
  int32_t source = 0;
  int32_t active = 0;
  // 0 offers no mode. NORMAL is not named by any row because list_modes adds it by itself.
  int32_t mode = 0;
  // 0 ends the row's contribution after its source, active and mode have gone into the general
  // sets.
  int32_t withSource = 0;
  bool addsActive = false;
  bool addsMode = false;
  with_mode withMode = with_mode::none;
  // While frame event mode is on, the mode still enters the general set but not the set for the
  // present source. With an external source, slots 8 and 70 then no longer put START into TRIGGER
  // MODE.
  bool modeUnlessFrameEvents = false;
  pulse_rule pulse = pulse_rule::none;
};

using sg = slot_group;
// Rows without field names fill the members in declared order: slot, group, source, active, mode,
// withSource, addsActive, addsMode, withMode. Slot 9 traced under AREA with an external source in
// PIV mode: EXTERNAL, EDGE and PIV enter the general sets, EDGE enters both narrower active sets,
// and PIV enters the modes for the source. With a software source, only the general sets get
// anything.
constexpr slot_row k_slotRows[] = {
    {.slot = 0, .group = sg::area_or_multi_line, .source = src::internal},
    {.slot = 1, .group = sg::area, .source = src::internal},
    {.slot = 2, .group = sg::area, .source = src::internal},
    {.slot = 3, .group = sg::area, .source = src::internal},
    {.slot = 4, .group = sg::area, .source = src::internal},
    {5, sg::area, src::external, act::edge, 0, src::external, true, false, with_mode::normal},
    {6, sg::area, src::external, act::level, 0, src::external, true, false, with_mode::normal},
    {7, sg::area, src::external, act::syncreadout, 0, src::external, true, false, with_mode::normal},
    {.slot = 8,
     .group = sg::area,
     .source = src::external,
     .mode = tmode::start,
     .withSource = src::external,
     .addsMode = true,
     .modeUnlessFrameEvents = true},
    {9, sg::area, src::external, act::edge, tmode::piv, src::external, true, true, with_mode::piv},
    {10, sg::area, src::external, act::level, tmode::piv, src::external, true, true, with_mode::piv},
    {11, sg::area, src::external, act::syncreadout, tmode::piv, src::external, true, true, with_mode::piv},
    {12, sg::area, src::external, act::point, 0, src::external, true, false, with_mode::normal},
    {13, sg::area, src::external, act::edge, tmode::multigate, src::external, true, true, with_mode::multigate},
    {14, sg::area, src::software, act::edge, 0, src::software, true, false, with_mode::normal},
    {15, sg::area_by_level, src::software, act::level, 0, src::software, true, false, with_mode::normal},
    {.slot = 16, .group = sg::unused},
    {17, sg::area, src::software, 0, tmode::start, src::software, false, true},
    // The software PIV slots offer their active with the external source.
    {18, sg::area, src::software, act::edge, 0, src::external, true, false, with_mode::piv},
    {19, sg::area, src::software, act::syncreadout, 0, src::external, true, false, with_mode::piv},
    {20, sg::tdi, src::external, act::edge, 0, src::external, true},
    {21, sg::tdi, src::external, act::level, 0, src::external, true},
    {22, sg::tdi, src::external, act::syncreadout, 0, src::external, true},
    {.slot = 23, .group = sg::tdi, .source = src::internal},
    {.slot = 24, .group = sg::tdi, .source = src::internal},
    {.slot = 25, .group = sg::tdi, .source = src::internal},
    {26, sg::tdi_extended, src::external, act::syncreadout, 0, src::external, true},
    {.slot = 27, .group = sg::tdi_extended, .source = src::internal},
    {28, sg::tdi, src::external, 0, tmode::start, src::external, false, true},
    {29, sg::tdi, src::software, 0, tmode::start, src::software, false, true},
    {30, sg::tdi_extended, src::external, 0, tmode::start, src::external, false, true},
    {31, sg::tdi_extended, src::software, 0, tmode::start, src::software, false, true},
    {32, sg::line, src::external, act::edge, 0, src::external, true},
    {33, sg::line, src::external, act::level, 0, src::external, true},
    {34, sg::line, src::external, act::syncreadout, 0, src::external, true},
    {.slot = 35, .group = sg::line, .source = src::internal},
    {36, sg::slit_line, src::external, act::edge, 0, src::external, true},
    {37, sg::slit_line, src::external, act::level, 0, src::external, true},
    {38, sg::slit_line, src::external, act::syncreadout, 0, src::external, true},
    {.slot = 39, .group = sg::slit_line, .source = src::internal},
    {.slot = 40, .group = sg::slit_line, .source = src::internal},
    {41, sg::slit_line, src::external, act::point, 0, src::external, true},
    {42, sg::progressive, src::external, act::edge, 0, src::external, true},
    {43, sg::progressive, src::external, act::level, 0, src::external, true},
    {.slot = 44, .group = sg::progressive, .source = src::internal},
    {45, sg::progressive, src::external, 0, tmode::start, src::external, false, true},
    {46, sg::progressive, src::software, act::edge, 0, src::software, true},
    {47, sg::progressive, src::software, 0, tmode::start, src::software, false, true},
    {.slot = 48, .group = sg::split_view, .source = src::internal},
    {49, sg::split_view, src::external, act::edge, 0, src::external, true},
    {50, sg::split_view, src::external, act::level, 0, src::external, true},
    {51, sg::split_view, src::external, act::syncreadout, 0, src::external, true},
    {52, sg::split_view, src::external, 0, tmode::start, src::external, false, true},
    {53, sg::split_view, src::software, act::edge, 0, src::software, true},
    {54, sg::split_view, src::software, 0, tmode::start, src::software, false, true},
    {.slot = 55, .group = sg::light_sheet, .source = src::internal},
    {56, sg::light_sheet, src::external, act::edge, 0, src::external, true},
    {57, sg::light_sheet, src::external, act::level, 0, src::external, true},
    {58, sg::light_sheet, src::external, 0, tmode::start, src::external, false, true},
    {59, sg::light_sheet, src::software, act::edge, 0, src::software, true},
    {60, sg::light_sheet, src::software, 0, tmode::start, src::software, false, true},
    {61, sg::split_view, src::external, 0, tmode::shiftroi_burst, src::external, false, true},
    // Offered as external, and with the software source: the camera's own pairing.
    {62, sg::split_view, src::external, 0, tmode::shiftroi_burst, src::software, false, true},
    {.slot = 63, .group = sg::area, .pulse = pulse_rule::edge},
    {.slot = 64, .group = sg::area, .pulse = pulse_rule::syncreadout},
    {.slot = 65, .group = sg::progressive, .pulse = pulse_rule::edge},
    {.slot = 66, .group = sg::split_view, .pulse = pulse_rule::edge},
    {.slot = 67, .group = sg::split_view, .pulse = pulse_rule::syncreadout},
    {.slot = 68, .group = sg::light_sheet, .pulse = pulse_rule::edge},
    {.slot = 69, .group = sg::unused},
    {.slot = 70,
     .group = sg::area,
     .source = src::external,
     .mode = tmode::start,
     .withSource = src::external,
     .addsMode = true,
     .modeUnlessFrameEvents = true},
    {.slot = 71, .group = sg::area, .source = src::software, .mode = tmode::start},
};
// Checks the number of rows only. A repeated or wrong slot number would still compile.
static_assert(std::size(k_slotRows) == k_pattern_slots);

// The slots that run on the internal trigger, in any sensor mode.
constexpr int k_internalSlots[] = {0, 1, 2, 3, 4, 23, 24, 25, 27, 35, 39, 40, 44, 48, 55};

// The three modes that share the area slots. The match of active and mode in build_offer is
// narrower and holds for AREA alone.
bool is_area_group(int32_t s) { return s == smode::area || s == smode::partial_area || s == smode::selected_lines; }

// The facts counts_in needs, worked out once for each offer. The light sheet has its own flag
// because it can hold together with PROGRESSIVE, which the mode alone could not express.
struct sensor_groups {
  int32_t mode;
  bool lightSheet;
  bool levelOption;
};

bool counts_in(const sensor_groups& s, slot_group group) {
  switch (group) {
    case sg::unused:
      return false;
    case sg::area:
      return is_area_group(s.mode);
    case sg::area_or_multi_line:
      return is_area_group(s.mode) || s.mode == smode::multi_line;
    case sg::area_by_level:
      return is_area_group(s.mode) && s.levelOption;
    case sg::tdi:
      return s.mode == smode::tdi;
    case sg::tdi_extended:
      return s.mode == smode::tdi_extended;
    case sg::line:
      return s.mode == smode::line;
    case sg::slit_line:
      return s.mode == smode::slit_line;
    case sg::progressive:
      return s.mode == smode::progressive;
    case sg::split_view:
      return s.mode == smode::split_view;
    case sg::light_sheet:
      // On a model with the AMD 'D' geometry, PROGRESSIVE makes both the progressive rows (42 to
      // 47 and 65) and the light sheet rows (55 to 60 and 68) count.
      return s.lightSheet;
  }
  return false;
}

// The sets of one attribute pass.
struct trigger_offer {
  // Sources, actives and modes hold what the slots allow in this sensor mode whatever the present
  // source; the three sets after them are narrowed to the present setting.
  value_set sources;
  value_set actives;
  value_set modes;
  // Filled only by slots that start from the present source. list_actives prefers it to the
  // general set while the source is EXTERNAL or SOFTWARE.
  value_set activesWithSource;
  value_set modesWithSource;
  // The narrowest set, which slots fill only under AREA. When it is not empty it is the list of
  // actives shown for an external or software source.
  value_set activesWithSourceAndMode;
};

// How the present mode counts for the slots under AREA.
with_mode present_mode_class(const trigger_values& now) {
  if (now.source == src::master_pulse) return with_mode::normal;
  if (now.source != src::external && now.source != src::software) return with_mode::none;
  switch (now.mode) {
    case tmode::piv:
      return with_mode::piv;
    case tmode::multigate:
      return with_mode::multigate;
    case tmode::start:
      // No slot ties an active to START, so under START the set for source and mode stays empty
      // and the active is listed from the wider sets.
      return with_mode::none;
    default:
      // Also takes mode 0, which remains when an unlisted code falls back to SOFTWARE.
      return with_mode::normal;
  }
}

// Adds what a master-pulse slot allows, judged from the camera's letters because its row names no
// source. Several slots may add the same pair; the sets absorb the repeats.
void add_pulse_rule(const vexa_camstate& camera, pulse_rule rule, int32_t present_source, trigger_offer& offer) {
  const int32_t active = rule == pulse_rule::edge ? act::edge : act::syncreadout;
  const bool started = offers(camera.m_cmdPMD, 'S');
  const auto add = [&](int32_t source) {
    offer.sources.add(source);
    offer.actives.add(active);
    if (present_source == source) offer.activesWithSource.add(active);
  };
  // Unlike the lambda, this leaves activesWithSource alone, so 'N' widens the general lists
  // without narrowing the actives to the present source.
  if (offers(camera.m_cmdPMD, 'N')) {
    offer.sources.add(src::external);
    offer.actives.add(active);
  }
  if (started && letter_is(camera.m_cmdPSC, 'M')) add(src::external);
  // The same letter means a different source by rule: SOFTWARE with an edge slot such as 63,
  // EXTERNAL with a syncreadout slot such as 64.
  if (started && letter_is(camera.m_cmdPSC, 'I')) add(rule == pulse_rule::edge ? src::software : src::external);
}

// Fills the sets from general to narrow and stops at the first condition that fails. Slot 5 with a
// software source offers EXTERNAL and EDGE and stops there; with an external source in NORMAL
// under AREA, EDGE reaches all three active sets.
void add_slot(const slot_row& row, const trigger_values& now, bool area_mode, with_mode present, bool frame_events,
              trigger_offer& offer) {
  if (row.source != 0) offer.sources.add(row.source);
  if (row.active != 0) offer.actives.add(row.active);
  if (row.mode != 0) offer.modes.add(row.mode);
  if (row.withSource == 0 || now.source != row.withSource) return;
  if (row.addsActive) offer.activesWithSource.add(row.active);
  if (row.addsMode && !(row.modeUnlessFrameEvents && frame_events)) offer.modesWithSource.add(row.mode);
  // The test against none is needed because the present class is none too, for example under
  // START; equality alone would then match a row that asks for no mode.
  if (area_mode && row.addsActive && row.withMode != with_mode::none && row.withMode == present) {
    offer.activesWithSourceAndMode.add(row.active);
  }
}

// Any slot of a model whose pattern starts frames from the given source, in any sensor mode.
bool any_slot_of_source(const vexa_camstate& camera, int32_t source) {
  for (const slot_row& row : k_slotRows) {
    if (row.pulse == pulse_rule::none && row.source == source && can_take_pattern(camera, slot_number(row.slot)))
      return true;
  }
  return false;
}

bool any_internal_slot(const vexa_camstate& camera) {
  // An internal slot needs a stored pattern to count, even where its letters are not checked, so a
  // model without one does not get INTERNAL from here.
  for (int slot : k_internalSlots) {
    if (can_take_pattern(camera, slot_number(slot))) return true;
  }
  return false;
}

// With the master pulse as the present source, the offer is what the pulse can be started by. The
// pulse itself stays in the list: a property reads as the nearest value of its list, and without it
// a camera in master-pulse mode would read as another source.
void offer_for_master_pulse(const vexa_camstate& camera, trigger_offer& offer) {
  // Drops everything the slots gathered, modes included, so TRIGGER MODE is left with at most the
  // NORMAL that list_modes adds.
  offer = {};
  offer.sources.add(src::master_pulse);
  if (any_internal_slot(camera)) offer.sources.add(src::internal);
  const bool external = any_slot_of_source(camera, src::external);
  const bool software = any_slot_of_source(camera, src::software);
  if (external) offer.sources.add(src::external);
  if (software) offer.sources.add(src::software);
  // EDGE is the only active offered here. If neither source exists the set stays empty, and
  // list_actives may still add SYNCREADOUT for a camera that offers AMD 'T'.
  if (external || software) offer.actives.add(act::edge);
}

bool is_nondestructive(const group_context& context) {
  return current_int(context.properties, prop_index::cmos_mode) == propvalue::cmos_mode::non_destructive;
}

// Has to run after the other steps of build_offer, because its limits also override the
// master-pulse offer.
void reduce_offer(const group_context& context, trigger_offer& offer) {
  const vexa_camstate& camera = context.camera;
  if (camera.m_family == k_familyBinnedSources) {
    int32_t horizontal = 1;
    int32_t vertical = 1;
    context.view.get_currentbinning(horizontal, vertical);
    // Only vertical binning lifts the limit: 2 horizontal by 1 vertical still leaves just
    // INTERNAL. The start value of 1 means that a binning left untouched by the call counts as
    // none.
    if (vertical == 1) {
      offer = {};
      offer.sources.add(src::internal);
      return;
    }
  }
  const int32_t work = camera.m_workBufferMode;
  if (!is_nondestructive(context) || (work != k_workBufferNone && work != k_workBufferBytes)) return;
  offer.actives.clear();
  offer.modes.clear();
  offer.sources.clear();
  offer.sources.add(src::internal);
  if (camera.m_family != k_familyNondestructiveStart) return;
  offer.sources.add(src::external);
  offer.modes.add(tmode::start);
  // The narrower sets were filled from the slots and take precedence in the lists, so they must be
  // emptied as well. With an external source the actives then come out empty, and the modes are
  // START plus the NORMAL that list_modes may add.
  offer.activesWithSource.clear();
  offer.activesWithSourceAndMode.clear();
  offer.modesWithSource.clear();
  offer.modesWithSource.add(tmode::start);
}

bool frame_events_on(const group_context& context) {
  return context.view.m_viewFlags.has(grab_view_flag::frame_event_mode);
}

// Gathers the slots first, then adds or applies the master pulse, then reduces. The order matters:
// offer_for_master_pulse replaces the whole offer, so anything added before it is lost while the
// pulse is the source.
trigger_offer build_offer(const group_context& context, int32_t s, const trigger_values& now) {
  const vexa_camstate& camera = context.camera;
  const sensor_groups groups{
      .mode = s,
      .lightSheet = s == smode::dual_light_sheet ||
                    (s == smode::progressive && camera.m_areaOptionBits.has(area_option::amd_d_geometry)),
      .levelOption = context.facts.options().m_flags1.has(camera_flags1::enable_softwaretrigger_by_level)};
  const bool area_mode = s == smode::area;
  // Outside AREA the class is none, so PARTIAL AREA and SELECTED LINES use the same slots without
  // matching actives to the mode.
  const with_mode present = area_mode ? present_mode_class(now) : with_mode::none;
  const bool frame_events = frame_events_on(context);
  trigger_offer offer;
  for (const slot_row& row : k_slotRows) {
    if (!counts_in(groups, row.group) || !can_take_pattern(camera, slot_number(row.slot))) continue;
    if (row.pulse != pulse_rule::none) {
      add_pulse_rule(camera, row.pulse, now.source, offer);
    } else {
      add_slot(row, now, area_mode, present, frame_events, offer);
    }
  }
  // In the three area modes a camera that offers AMD 'T' does not get MASTER PULSE here. While the
  // pulse is the present source, offer_for_master_pulse lists it all the same.
  if (camera.m_featureOptions.has(feature_option::esc_p_master_pulse) &&
      !(is_area_group(s) && offers(camera.m_cmdAMD, 'T'))) {
    offer.sources.add(src::master_pulse);
  }
  if (now.source == src::master_pulse) offer_for_master_pulse(camera, offer);
  reduce_offer(context, offer);
  return offer;
}

// When true, the rebuilt source and mode lose their busy flag. The active loses its flag in any
// case and does not depend on this.
bool busy_clear_condition(const group_context& context) {
  const vexa_camstate& camera = context.camera;
  if (contains(k_typesBusyFree, camera.m_typeCode)) return true;
  if (camera.m_typeCode == k_typeImageProcessing && camera.m_cmdIPR.is_supported() && offers(camera.m_cmdIPR, 'I')) {
    return true;
  }
  return context.view.is_framebundle_on();
}

flags<prop_attr> access_for(const std::vector<int32_t>& values) {
  // With fewer than two values there is nothing to choose, so the property becomes read-only:
  // {EDGE} is readable, {EDGE, LEVEL} is also writable. TRIGGER SOURCE does not use this rule and
  // stays writable.
  return values.size() >= 2 ? prop_attr::readable | prop_attr::writable : flags<prop_attr>{prop_attr::readable};
}

void list_sources(const group_context& context, const trigger_offer& offer, bool busy_free) {
  zyra_property* source = context.property(prop_index::trigger_source);
  if (source == nullptr) return;
  source->set_attribute(prop_attr::readable | prop_attr::writable);
  source->clear_valuelist();
  const std::vector<int32_t> values = offer.sources.values();
  source->set_valuelist(values);
  if (busy_free) source->clear_busyflag();
  // Defaults are set only while the view opens, from the trigger state the driver keeps.
  // show_values reads them in the same update, and a state other than these three leaves the
  // default alone.
  if (!context.view.m_opening) return;
  const int32_t state = context.camera.m_triggerState;
  if (state == k_stateInternal || state == k_stateInternalEvents) source->set_default(src::internal);
  if (state == k_stateExternal) source->set_default(src::external);
}

// Takes the narrowest set that is not empty. With slots 5, 6 and 9 under AREA and an external
// source in NORMAL, slot 9 asks for PIV, so the list is EDGE and LEVEL.
void list_actives(const group_context& context, const trigger_offer& offer, const trigger_values& now, int32_t s) {
  zyra_property* active = context.property(prop_index::trigger_active);
  if (active == nullptr) return;
  const vexa_camstate& camera = context.camera;
  value_set list = offer.actives;
  if (now.source == src::external || now.source == src::software) {
    if (!offer.activesWithSourceAndMode.empty()) {
      list = offer.activesWithSourceAndMode;
    } else if (!offer.activesWithSource.empty()) {
      list = offer.activesWithSource;
    }
  } else if (list.empty() && offer.sources.has(src::master_pulse) && offers(camera.m_cmdAMD, 'T')) {
    // Reached only when the source is neither EXTERNAL nor SOFTWARE and no slot gave an active; it
    // keeps the list from being empty on these cameras.
    list.add(act::syncreadout);
  }
  const std::vector<int32_t> values = list.values();
  bool effective = false;
  // An empty list leaves the old access and values in place; the property is only marked as not
  // effective below.
  if (!values.empty()) {
    active->set_attribute(access_for(values));
    active->set_valuelist(values);
    // In the area modes the active takes effect only if some active fits both source and mode, so
    // under START it is listed but not effective.
    effective = !camera.is_internal_mode() && (!is_area_group(s) || !offer.activesWithSourceAndMode.empty());
  }
  // Unlike the source and the mode, the active is never changed while capture runs.
  active->clear_busyflag();
  active->set_effective(effective);
}

void list_modes(const group_context& context, const trigger_offer& offer, const trigger_values& now, bool busy_free) {
  zyra_property* mode = context.property(prop_index::trigger_mode);
  if (mode == nullptr) return;
  const vexa_camstate& camera = context.camera;
  value_set list;
  // A camera that can take slot 29, the TDI software start, gets no NORMAL while the source is
  // SOFTWARE. In TDI this leaves START alone, and access_for then makes the mode read-only.
  const bool software_start_only = can_take_pattern(camera, slot_number(29)) && now.source == src::software;
  const bool nondestructive_79 = camera.m_typeCode == k_typeNondestructiveModes && is_nondestructive(context);
  if (!software_start_only && !nondestructive_79) list.add(tmode::normal);
  // With an external or software source only the modes of that source count. A PIV slot with an
  // external source, for example, does not bring PIV into the list while the source is SOFTWARE.
  const value_set& from =
      now.source == src::external || now.source == src::software ? offer.modesWithSource : offer.modes;
  for (int32_t each : {tmode::piv, tmode::start, tmode::multigate, tmode::shiftroi_burst}) {
    if (from.has(each)) list.add(each);
  }
  const std::vector<int32_t> values = list.values();
  bool effective = false;
  if (!values.empty()) {
    mode->set_attribute(access_for(values));
    mode->set_valuelist(values);
    // For this family the TRIGGER SOURCE property decides; for the others it is whether the camera
    // is in an internal mode.
    effective = camera.m_family == k_familySoftwareModeOnly
                    ? current_int(context.properties, prop_index::trigger_source) == src::software
                    : !camera.is_internal_mode();
    if (busy_free) mode->clear_busyflag();
  }
  mode->set_effective(effective);
}

// Builds one offer for all three lists, so that source, active and mode are judged against the
// same present setting.
void rebuild_lists(const group_context& context, int32_t s, const trigger_values& now) {
  const trigger_offer offer = build_offer(context, s, now);
  const bool busy_free = busy_clear_condition(context);
  list_sources(context, offer, busy_free);
  list_actives(context, offer, now, s);
  list_modes(context, offer, now, busy_free);
  context.view.update_capabilities().ignore();  // a capability word the host may read later
}

int32_t truncated_default(const zyra_property& property) { return truncated_int(property.get_default()); }

void store_if_set(const group_context& context, size_t index, int32_t value) {
  // 0 means the mode code named no value, so the property keeps what it had.
  if (value == 0) return;
  context.view.store_propertyvalue(context.property(index), 0, value).ignore();  // no property: nothing shown
}

// Takes the values by copy because the defaults put in here are for show only; the caller still
// passes the camera's own source to tell_grabber.
void show_values(const group_context& context, trigger_values now) {
  const zyra_property* source = context.property(prop_index::trigger_source);
  const zyra_property* active = context.property(prop_index::trigger_active);
  const zyra_property* mode = context.property(prop_index::trigger_mode);
  if (context.view.m_opening) {
    // While the view opens, the default replaces the source read from the camera, so the
    // properties start from the defaults that list_sources has just set.
    if (source != nullptr && source->is_readable()) now.source = truncated_default(*source);
    if (active != nullptr && active->is_readable()) now.active = truncated_default(*active);
  }
  // Falls back to the default only when the code names no mode and the stored one has dropped out
  // of the list. A value that is still valid is kept, so the user's choice survives an update.
  if (now.mode == 0 && mode != nullptr && !mode->is_validvalue(mode->get_value())) {
    now.mode = truncated_default(*mode);
  }
  store_if_set(context, prop_index::trigger_source, now.source);
  store_if_set(context, prop_index::trigger_mode, now.mode);
  store_if_set(context, prop_index::trigger_active, now.active);
}

// The acquisition command for the present sensor mode and source; none where nothing is sent.
std::optional<int32_t> acquisition_command(const group_context& context, int32_t s, int32_t source) {
  const vexa_camstate& camera = context.camera;
  if (s == smode::tdi || s == smode::tdi_extended) {
    // In the TDI modes a command goes out only for the internal source on a line-rate camera; all
    // other TDI cases send nothing.
    if (source == src::internal && camera.m_capFlags.has(capability::line_rate_camera)) return k_acquisitionEmulated;
    return std::nullopt;
  }
  if (s != smode::area && s != smode::progressive && s != smode::split_view && s != smode::dual_light_sheet) {
    return std::nullopt;
  }
  if (source == src::software) return k_acquisitionSoftwareStart;
  if (source != src::internal) return std::nullopt;
  // A camera with a software start mode also gets the software start for the internal source.
  // Under AREA that sends 1, while under PROGRESSIVE the code stays 0 and nothing is sent unless
  // emulation changes it below.
  int32_t code =
      camera.m_softwareStartMode != 0 && s != smode::progressive ? k_acquisitionSoftwareStart : k_acquisitionNone;
  // Overrides the choice above. Both outcomes are real commands, so a view that needs the
  // emulation thread always sends one here.
  if (context.view.needs_emulationthread()) {
    code = context.view.suppresses_emulation() ? k_acquisitionEmulated : k_acquisitionSoftwareStart;
  }
  if (code == k_acquisitionNone) return std::nullopt;
  return code;
}

void tell_grabber(const group_context& context, int32_t s, int32_t source) {
  const std::optional<int32_t> code = acquisition_command(context, s, source);
  // No command leaves the grabber's earlier setting in place, and a view may have no grabber at
  // all.
  if (!code || context.view.m_grabber == nullptr) return;
  context.view.m_grabber->set_acquisition_command(*code).ignore();  // a grabber without it starts frames itself
}

}  // namespace

// Returns a reference into the camera state, so it lives only as long as that state. An empty
// entry means the model has no pattern for the slot; the index is not range-checked.
const std::optional<vexa_modepattern>& pattern_in(const vexa_camstate& camera, pattern_slot slot) {
  return camera.m_modePatterns[static_cast<size_t>(slot_index(slot))];
}

bool can_take_pattern(const vexa_camstate& camera, pattern_slot slot) {
  const std::optional<vexa_modepattern>& pattern = pattern_in(camera, slot);
  if (!pattern) return false;
  // The camera runs on its own timing without being told: an internal pattern is always there.
  // Not so the three whose frames the driver starts: they put the camera on an external trigger
  // and need its letters like any other.
  const int index = slot_index(slot);
  // Compares by range, so the constants from slot_ext_edge1 to slot_ext_sync1 have to stay
  // adjacent, with no other slot between them.
  const bool driver_started = index >= slot_ext_edge1 && index <= slot_ext_sync1;
  if (!driver_started &&
      std::find(std::begin(k_internalSlots), std::end(k_internalSlots), index) != std::end(k_internalSlots))
    return true;
  // A letter of 0 means the pattern does not use that command, so it cannot fail on it. A pattern
  // with only an AMD letter depends on AMD alone.
  const auto takes = [](const cmd_char& command, char letter) { return letter == 0 || offers(command, letter); };
  return takes(camera.m_cmdAMD, pattern->amd) && takes(camera.m_cmdEMD, pattern->emd) &&
         takes(camera.m_cmdTMD, pattern->tmd) && takes(camera.m_cmdLSM, pattern->lsm) &&
         takes(camera.m_cmdWMD, pattern->wmd);
}

bool can_take_mode(const vexa_camstate& camera, int mode_code) {
  // A mode code that belongs to no slot counts as one the camera cannot take.
  const std::optional<int> slot = slot_of_mode(mode_code);
  return slot.has_value() && can_take_pattern(camera, slot_number(*slot));
}

int32_t trigger_sensor_mode(const group_context& context) {
  const int32_t s = context.view.get_sensor_mode();
  // With this option AREA is handled as PROGRESSIVE throughout the update: the progressive slots
  // count instead of the area ones, and the grabber command follows the progressive rules.
  if (s == smode::area && context.camera.m_captureOptionBits.has(capture_option::sensor_switch_option)) {
    return smode::progressive;
  }
  return s;
}

trigger_values current_trigger_values(const group_context& context) {
  trigger_values now = trigger_of_code(context.camera.get_modecode());
  if (now.source == k_fallbackSource) {
    // The code cannot say where the frames come from, so the TRIGGER SOURCE property is asked.
    // Only these families keep SOFTWARE; the others become INTERNAL whatever the property holds.
    const bool keeps_software = contains(k_familySoftwareFallback, context.camera.m_family) &&
                                current_int(context.properties, prop_index::trigger_source) == src::software;
    now.source = keeps_software ? src::software : src::internal;
  }
  if (now.mode == k_normalOrStart) {
    const zyra_property* source = context.property(prop_index::trigger_source);
    const zyra_property* mode = context.property(prop_index::trigger_mode);
    // START needs frame event mode and both auxiliary values to ask for a software start. Code 13
    // then reads as SOFTWARE, EDGE, START; if one condition fails it reads as NORMAL.
    const bool start_asked = frame_events_on(context) && source != nullptr && mode != nullptr &&
                             source->get_aux_value() == src::software && mode->get_aux_value() == tmode::start;
    now.mode = start_asked ? tmode::start : tmode::normal;
  }
  return now;
}

bool has_grabber_polarity(const group_context& context) {
  return (context.view.m_channelInfo.flags & k_channel_polarity_on_grabber) != 0;
}

// The sensor mode and the trigger values are read once, so lists, shown values and grabber command
// agree. Lists come first because show_values checks the mode against them and, at opening, takes
// their defaults.
void update_triggermode_properties(const group_context& context, bool values, bool attributes) {
  if (!values && !attributes) return;
  const int32_t s = trigger_sensor_mode(context);
  const trigger_values now = current_trigger_values(context);
  if (attributes) rebuild_lists(context, s, now);
  if (values) {
    show_values(context, now);
    // Passes the source read from the camera. show_values may have shown a default instead, which
    // must not decide how the grabber starts frames.
    tell_grabber(context, s, now.source);
  }
  if (attributes) context.view.update_triggersource_volatile().ignore();  // only a volatile mark
}

}  // namespace zyra
