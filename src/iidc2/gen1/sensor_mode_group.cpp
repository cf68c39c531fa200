// The sensor mode group: SENSOR MODE is the camera's image format (AREA, PROGRESSIVE, SPLIT VIEW,
// DUAL LIGHT SHEET), and each format keeps its own binning, subarray and trigger, which a change of
// mode brings back. READOUT DIRECTION maps onto the camera's direction types, per view with two.
#include <algorithm>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "iidc2/common/mode_settings.h"
#include "iidc2/common/view_directions.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace sensor = propvalue::sensor_mode;
namespace direction = propvalue::readout_direction;

// Each mode's image format type and format record.
struct mode_row {
  int32_t mode;
  int32_t formatType;
  // Index into m_formatInfo. It follows the order in which record_image_formats stores the types
  // (1, 2, 4, 3), so it is not simply the type minus one: split view has type 4 but record 2.
  size_t record;
};
// The first row is also the fallback of row_of_mode, so the area mode has to stay in front.
constexpr mode_row k_modes[] = {
    {sensor::area, 1, 0},
    {sensor::progressive, 2, 1},
    {sensor::split_view, 4, 2},
    {sensor::dual_light_sheet, 3, 3},
};
// An unknown mode gets the area row, so the result can be used as a record index without a further
// test.
constexpr mode_row row_of_mode(int32_t mode) {
  for (const mode_row& row : k_modes) {
    if (row.mode == mode) return row;
  }
  return k_modes[0];
}
// The way back from the camera's type to the mode; a type outside the table reads as the area
// mode.
constexpr int32_t mode_of_format(int32_t type) {
  for (const mode_row& row : k_modes) {
    if (row.formatType == type) return row.mode;
  }
  return sensor::area;
}

// The image-format mask bits of the other modes.
constexpr uint32_t k_progressiveFormat = 0x2;
// Bit n of the mask stands for format type n + 1, so type 3 is 0x4 here and type 4 is 0x8 below.
constexpr uint32_t k_dualLightSheetFormat = 0x4;
constexpr uint32_t k_splitViewFormat = 0x8;

// READOUT DIRECTION and the camera's types; with two views a type stands for a pair.
struct direction_row {
  int32_t value;
  int32_t type;
};
// Used where one value sets the whole sensor. With per-view copies the type is combined from the
// two views' directions instead.
constexpr direction_row k_directions[] = {
    {direction::forward, 1}, {direction::backward, 2}, {direction::converge, 3}, {direction::diverge, 4}};
// Bits of the direction caps for the register values 0, 1, 8, 9, 2 and 3 (types 1 to 6).
constexpr uint32_t k_forwardCap = 0x1;   // register 0
constexpr uint32_t k_backwardCap = 0x2;  // register 1
constexpr uint32_t k_divergeCap = 0x8;   // register 9
// Keeps the six known types; a mask with none of them counts as no direction support.
constexpr uint32_t k_anyDirectionCaps = 0x3F;

constexpr flags<prop_group> k_modeDependents = flags<prop_group>::from_word(0x2071C0D);

constexpr int32_t k_outputHsync = propvalue::output_trigger_source::hsync;
constexpr int32_t k_timerFromExposure = 3;

}  // namespace

// Mode 0 asks for the mode the property shows now, so a change of mode must store its new value
// before it looks up the record this way.
size_t viewiidc2::get_format_record_index(int32_t mode) {
  return row_of_mode(mode == 0 ? value_of(prop_index::sensor_mode) : mode).record;
}

// On failure caps keeps what the caller put there.
result viewiidc2::get_readout_direction_caps(uint32_t& caps) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  std::optional<uint32_t> read = m_regmap->get_readout_direction_caps();
  if (!read || (*read & k_anyDirectionCaps) == 0) return ZYRAERR_NOTSUPPORT;
  caps = *read & k_anyDirectionCaps;
  return ZYRA_OK;
}

// With fixed capabilities the mask is 1, the area format alone. Otherwise caps is overwritten even
// on failure, with 0, so a caller that wants a default has to set it again afterwards.
result viewiidc2::get_image_format_caps(uint32_t& caps) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) {
    caps = 1;
    return ZYRA_OK;
  }
  caps = m_regmap->get_image_format_caps();
  return caps != 0 ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
}

// Judged by the published value list, so it answers for the camera only after publish_sensor_modes
// has run.
bool viewiidc2::has_progressive_modes() {
  const zyra_property& mode = property_at(prop_index::sensor_mode);
  return mode.is_readable() &&
         (mode.is_validvalue(sensor::progressive) || mode.is_validvalue(sensor::dual_light_sheet));
}

bool viewiidc2::is_triggeractive_syncreadout() {
  const zyra_property& active = property_at(prop_index::trigger_active);
  return active.is_effective() && active.get_int() == propvalue::trigger_active::syncreadout;
}

bool viewiidc2::is_syncreadout_trigger() {
  // A trigger type that cannot be read becomes 0 and so does not count as a synchronous readout
  // trigger.
  const int32_t type = get_trigger_mode_type().value_or(0);
  return type == 4 || type == 257;
}

// ---- Set handler ----

result viewiidc2::set_sensormode_property(zyra_property& property, uint32_t option, double value) {
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDVALUE;
  const auto wanted = static_cast<int32_t>(value);
  if (&property == &property_at(prop_index::sensor_mode)) {
    // Asking for the mode already shown returns before anything is written, so the format's stored
    // settings are not brought back over the present ones.
    if (property.get_int() == wanted) return ZYRA_OK;
    return switch_sensor_mode(property, wanted);
  }
  if (&property == &property_at(prop_index::readout_direction)) {
    return set_readout_direction_property(property, option, wanted);
  }
  return ZYRAERR_NOTSUPPORT;
}

// Timers and readout speed are prepared first, then the format is written, and only once the
// camera has taken it do the property and the dependent settings follow. A change between
// progressive and dual light sheet skips the timer and speed steps, since both count as
// progressive.
result viewiidc2::switch_sensor_mode(zyra_property& property, int32_t x) {
  // Kept because the property is overwritten halfway through, while the later steps still compare
  // the old mode with the new one.
  const int32_t d = property.get_int();
  auto progressive = [](int32_t m) { return m == sensor::progressive || m == sensor::dual_light_sheet; };
  const int32_t outputs = std::max(0, value_of(prop_index::number_of_output_trigger_connector));
  // The line-synchronised outputs of the progressive modes time themselves in the area modes.
  std::vector<timer_route> rerouted;
  if (m_firmwareFlags.has(iidc2_firmware_flag::family1) && progressive(d) && !progressive(x)) {
    for (int32_t i = 0; i < outputs; ++i) {
      zyra_property* output = m_properties.device(prop_index::output_trigger_source + static_cast<uint32_t>(i));
      if (output == nullptr || output->get_int() != k_outputHsync) continue;
      // A timer that is absent or cannot be selected gives no route, so the restore below touches
      // only timers that were reached here.
      if (std::optional<timer_route> before = route_timer_to_own(static_cast<uint32_t>(i))) rerouted.push_back(*before);
    }
  }
  // Family 1 reads progressively at its fastest speed.
  zyra_property& speed = property_at(prop_index::readout_speed);
  // If the speed cannot be read, it compares unequal to the fastest and is written anyway, but a
  // refused format then has no earlier speed to return to.
  const std::optional<int32_t> speedBefore = m_regmap->get_readout_speed();
  const bool io = m_firmwareFlags.has(iidc2_firmware_flag::family1_io);
  bool speedChanged = false;
  if (io && !progressive(d) && progressive(x)) {
    const auto fastest = static_cast<int32_t>(speed.get_max());
    if (speedBefore != fastest) speedChanged = m_regmap->set_readout_speed(fastest);
  }
  // The one step whose refusal ends the switch. The property and m_driverWord are still untouched
  // here, so only camera settings need putting back.
  if (!m_regmap->set_image_format(row_of_mode(x).formatType)) {
    // The camera stays in its mode: so do its timers and readout speed.
    for (const timer_route& route : rerouted) restore_timer_route(route);
    if (speedChanged && speedBefore) m_regmap->set_readout_speed(*speedBefore);
    return ZYRAERR_NOTSUPPORT;
  }
  // Has to precede apply_format_settings, which finds its record through this value.
  property.set_value(x, 0, true);
  m_driverWord = x;
  if (progressive(x) && !progressive(d)) {
    for (int32_t i = 0; i < outputs; ++i) {
      zyra_property* output = m_properties.device(prop_index::output_trigger_source + static_cast<uint32_t>(i));
      // Entering goes by the aux value, whereas leaving the progressive modes above goes by the
      // shown value.
      if (output != nullptr && output->get_aux_value() == k_outputHsync) {
        m_regmap->set_timer_trigger_source(k_timerFromExposure, static_cast<uint32_t>(i), false);
      }
    }
    apply_internal_frameinterval(nullptr, 0).ignore();
  }
  if (io && progressive(d) && !progressive(x)) {
    // A speed requested during the progressive modes was only stored as the aux value by
    // set_readoutspeed_property. With the camera at 3 and a waiting request for 2, the 2 is
    // written here.
    const auto pending = static_cast<int32_t>(speed.get_aux_value());
    if (m_regmap->get_readout_speed() != pending) m_regmap->set_readout_speed(pending);
  }
  // Comes before the settings are restored because set_datatype checks the requested type against
  // the capability words this call refills.
  update_capabilities().ignore();  // always answers 1
  apply_format_settings().ignore();
  m_changes.raise(k_modeDependents);
  // Runs after the format's own settings are back, so the exposure is written against them.
  reapply_exposure_time().ignore();
  return ZYRA_OK;
}

// Hands the current mode's record to restore_mode_settings, with callbacks through which it
// reaches this camera's properties and setters.
result viewiidc2::apply_format_settings() {
  const mode_restore_steps steps{
      .property = [this](uint32_t index) -> zyra_property& { return property_at(index); },
      .select_datatype =
          [this](double pixelType) {
            // set_datatype stores the type only on success, so after a refusal this 0 remains
            // instead of the previous mode's type.
            m_datatype = 0;
            set_datatype(pixeltype_to_datatypebit(pixelType)).ignore();  // the refresh shows what the camera took
          },
      .apply_bits = {},
      .apply = [this](zyra_property& property, double value) { return apply_subarray_property(property, value); },
      .apply_trigger =
          [this](int32_t source, int32_t mode, int32_t active) {
            apply_trigger_mode(source, mode, active).ignore();  // the trigger group reads back what took
          },
      .raise = [this](flags<prop_group> groups) { m_changes.raise(groups); },
      .refresh = [this] { update_changedgroups().ignore(); }};
  restore_mode_settings(m_formatInfo[get_format_record_index(0)], steps, k_firstGenerationRestore);
  return ZYRA_OK;
}

// Null when the device has no such copy. Callers test the single copy to learn whether per-view
// copies are in use.
zyra_property* viewiidc2::direction_copy(size_t copy) {
  return m_properties.view_copy(iidc2_copy_slot::readout_direction + copy);
}

void viewiidc2::store_view_directions(int32_t view1, int32_t view2) {
  store_direction_copies({.both = direction_copy(iidc2_copy_slot::both),
                          .view1 = direction_copy(iidc2_copy_slot::view1),
                          .view2 = direction_copy(iidc2_copy_slot::view2)},
                         {.view1 = view1, .view2 = view2});
}

// With copies and several views, the camera is sent one type for the pair; otherwise the value
// maps directly through k_directions. Stored values change only after the camera accepts the
// write.
result viewiidc2::set_readout_direction_property(zyra_property& property, uint32_t option, int32_t value) {
  const bool copies = direction_copy(iidc2_copy_slot::single) != nullptr;
  if (copies && is_multiview()) {
    // Starts from the camera's present pair so that a request for one view leaves the other's
    // direction alone.
    iidc2_direction_pair pair = split_direction_type(m_regmap->get_readout_direction());
    // A single view can only run forward or backward; converge and diverge are refused here.
    if (value != direction::forward && value != direction::backward) return ZYRAERR_NOTSUPPORT;
    // Bits 24 to 27 of the option name the view. 0x01000000 gives 1 and changes view 1 only,
    // 0x02000000 changes view 2 only, and 0 changes both.
    const uint32_t view = (option >> 24) & 0xF;
    if (view != 2) pair.view1 = value;
    if (view != 1) pair.view2 = value;
    if (!m_regmap->set_readout_direction(combined_direction_type(pair).value_or(0))) return ZYRAERR_INVALIDVALUE;
    store_view_directions(pair.view1, pair.view2);
  } else {
    const auto* row = std::find_if(std::begin(k_directions), std::end(k_directions),
                                   [&](const direction_row& r) { return r.value == value; });
    if (row == std::end(k_directions)) return ZYRAERR_NOTSUPPORT;
    if (!m_regmap->set_readout_direction(row->type)) return ZYRAERR_INVALIDVALUE;
    (copies ? *direction_copy(iidc2_copy_slot::single) : property).set_value(value, 0, true);
  }
  // The group's own refresh reads the direction back and brings the published property in line
  // with the copies.
  m_changes.raise(prop_group::sensor_mode);
  return ZYRA_OK;
}

// ---- Updater ----

void viewiidc2::publish_sensor_modes() {
  uint32_t caps = 1;
  // Needed again because a failed query leaves 0 in caps; the area mode is offered in either case.
  if (get_image_format_caps(caps).failed()) caps = 1;
  std::vector<int32_t> modes = {sensor::area};
  if ((caps & k_progressiveFormat) != 0) modes.push_back(sensor::progressive);
  if ((caps & k_dualLightSheetFormat) != 0) modes.push_back(sensor::dual_light_sheet);
  if ((caps & k_splitViewFormat) != 0) modes.push_back(sensor::split_view);
  zyra_property& mode = property_at(prop_index::sensor_mode);
  // Writable only when there is a choice: caps 0x3 gives area and progressive, caps 0x1 gives area
  // alone, read-only.
  mode.set_attribute(modes.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
  mode.clear_accessflags();
  mode.set_valuelist(modes);
}

void viewiidc2::publish_readout_directions() {
  uint32_t caps = 0;
  // Without direction support the property keeps its present attributes and choices.
  if (get_readout_direction_caps(caps).failed()) return;
  std::vector<int32_t> choices;
  if (is_multiview() || is_sensormode_progressive()) {
    if ((caps & k_forwardCap) != 0) choices.push_back(direction::forward);
    if ((caps & k_backwardCap) != 0) choices.push_back(direction::backward);
  } else {
    // Outside those modes there is a single fixed choice: caps 0xB gives diverge, caps 0x3 gives
    // forward.
    choices.push_back((caps & k_divergeCap) != 0 ? direction::diverge : direction::forward);
  }
  publish_direction_choices(*this, property_at(prop_index::readout_direction),
                            {.single = direction_copy(iidc2_copy_slot::single),
                             .both = direction_copy(iidc2_copy_slot::both),
                             .view1 = direction_copy(iidc2_copy_slot::view1),
                             .view2 = direction_copy(iidc2_copy_slot::view2)},
                            is_multiview(), choices);
}

void viewiidc2::read_sensor_mode() {
  // A format that cannot be read is taken as type 1, the area mode.
  const int32_t mode = mode_of_format(m_regmap->get_image_format().value_or(1));
  property_at(prop_index::sensor_mode).set_value(mode, 0, true);
  m_driverWord = mode;  // what the trigger group's full refresh keeps
}

void viewiidc2::read_readout_direction() {
  std::optional<int32_t> type = m_regmap->get_readout_direction();
  if (!type) return;
  const bool copies = direction_copy(iidc2_copy_slot::single) != nullptr;
  if (copies && is_multiview()) {
    // A type that stands for no pair leaves the stored view directions as they were.
    if (const std::optional<iidc2_direction_pair> pair = direction_pair_of(type)) {
      store_view_directions(pair->view1, pair->view2);
    }
    return;
  }
  // Also what types without a case below show, such as 5 and 6.
  int32_t value = direction::forward;
  if (*type == 2) value = direction::backward;
  if (*type == 3) value = direction::converge;
  if (*type == 4) value = direction::diverge;
  (copies ? *direction_copy(iidc2_copy_slot::single) : property_at(prop_index::readout_direction))
      .set_value(value, 0, true);
}

// The mode list and the mode are taken from the camera only while opening; later the shown mode is
// the one switch_sensor_mode stored. Directions are refreshed on every call that asks for them.
result viewiidc2::update_sensormode_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (attributes && m_opening) publish_sensor_modes();
  if (attributes) publish_readout_directions();
  if (values && m_opening) read_sensor_mode();
  if (values) read_readout_direction();
  // Done last, so the published property mirrors the copy after the steps above have updated it:
  // the copy for both views with several views, otherwise the single one.
  if ((values || attributes) && direction_copy(iidc2_copy_slot::single) != nullptr) {
    const size_t source = is_multiview() ? iidc2_copy_slot::both : iidc2_copy_slot::single;
    property_at(prop_index::readout_direction).copy_attributes(*direction_copy(source), true);
  }
  return ZYRA_OK;
}

}  // namespace zyra
