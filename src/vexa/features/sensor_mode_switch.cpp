// The mode switch of SENSOR MODE by camera family: which letters a mode takes with the present
// trigger, the order they go out in, and the fit of subarray, delays and HSYNC output triggers
// that the split-frame families need afterwards.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/sensor_mode_fit.h"
#include "vexa/features/sensor_mode_set.h"
#include "vexa/features/subarray_commands.h"
#include "vexa/features/trigger_modes.h"

namespace zyra {
namespace {

namespace smode = propvalue::sensor_mode;
namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;

// These codes are tested first in switch_sensor_mode. 82 and 86 come up again below as
// k_typeShortHln and k_typeFixedHln, which differ from 84 and 85 only in the HLN minimum they get.
constexpr int32_t k_lineScanTypes[] = {82, 84, 85, 86};
constexpr int32_t k_typeLineBinned = 91;
constexpr int32_t k_typeSlitLine = 92;
constexpr int32_t k_typeSplitFrame = 102;
constexpr int32_t k_typeSplitLine = 105;
constexpr int32_t k_typeLightSheet = 118;
constexpr int32_t k_typeShortHln = 82;
constexpr int32_t k_typeFixedHln = 86;
// The lower HLN limit for types 84 and 85. Type 82 takes one of the next two values, and type 86
// keeps the minimum its range already has.
constexpr int32_t k_hlnMinimumLines = 319;
constexpr int32_t k_hlnMinimumType82 = 575;
constexpr int32_t k_hlnMinimumType82Binned = 1200;
constexpr int32_t k_grabberTriggerCode = 0x8000001;
constexpr int32_t k_triggerPulseWaitMs = 100;
// Negative because slot 0 is a real pattern: area mode on the internal trigger. take_pattern tests
// for it before the number goes through slot_number.
constexpr int32_t k_noSlot = -1;

// Trigger states kept with the letters.
constexpr int32_t k_stateInternal = 1;
constexpr int32_t k_stateExternal = 3;
constexpr int32_t k_stateSoftware = 4;
constexpr int32_t k_stateMasterPulse = 5;

template <size_t n>
bool contains(const int32_t (&values)[n], int32_t value) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// The 0 for an unsupported command is also what send_letter skips, so such a command is neither
// remembered nor sent.
int32_t current_letter(const cmd_char& cmd) { return cmd.is_supported() ? cmd.get_effectivevalue() : 0; }

// The trigger the host has chosen.
struct trigger_choice {
  int32_t source = src::internal;
  bool start = false;
  int32_t active = 0;
};
// Reads the host's properties, not the letters in the camera. A property the view lacks reads as
// 0, and a trigger mode other than start leaves `start` false.
trigger_choice trigger_of(const group_context& context) {
  return {.source = device_int(context, prop_index::trigger_source),
          .start = device_int(context, prop_index::trigger_mode) == propvalue::trigger_mode::start,
          .active = device_int(context, prop_index::trigger_active)};
}

// The letters a split-frame switch sends; 0 keeps the command's present letter.
struct mode_letters {
  int32_t amd = 0;
  int32_t esc = 0;
  int32_t emd = 0;
  // Outside model 118 a 0 in lsm or wmd sends nothing, whereas a 0 in amd or esc sends the
  // remembered letter again.
  int32_t lsm = 0;
  int32_t wmd = 0;
  // 0 leaves the camera's stored state alone. A state without an amd letter is not stored either,
  // see switch_split_frame.
  int32_t triggerState = 0;
  bool frdForced = false;
};

// ESC and the trigger state by trigger source: external, software, master pulse or internal.
void take_source(const vexa_camstate& camera, const trigger_choice& trigger, mode_letters& letters) {
  switch (trigger.source) {
    case src::external:
      letters.esc = camera.m_externalSourceLetter;
      letters.triggerState = k_stateExternal;
      break;
    case src::software:
      letters.esc = camera.m_softwareSourceLetter;
      letters.triggerState = k_stateSoftware;
      break;
    // The master pulse lands here too and counts as internal until letters_by_pattern overwrites
    // it. esc stays 0, so the letter remembered before the switch goes out again.
    default:
      letters.triggerState = k_stateInternal;
      break;
  }
}

// Fills only the four letters a pattern holds; ESC and the trigger state come from take_source.
// Without a slot all four stay 0, which also keeps switch_split_frame from storing a new trigger
// state.
void take_pattern(const vexa_camstate& camera, int slot, mode_letters& letters) {
  if (slot == k_noSlot) return;
  const std::optional<vexa_modepattern>& pattern = pattern_in(camera, slot_number(slot));
  if (!pattern) return;  // a slot the model leaves empty switches nothing
  letters.amd = pattern->amd;
  letters.emd = pattern->emd;
  letters.lsm = pattern->lsm;
  letters.wmd = pattern->wmd;
}

// The slot when the camera takes its letters, else the fallback.
int first_takeable(const vexa_camstate& camera, int slot, int fallback) {
  // Example: an external start trigger in the 'W' split view gives 61 if the camera takes that
  // pattern, else 52. The fallback itself is not tested here.
  return can_take_pattern(camera, slot_number(slot)) ? slot : fallback;
}

// "FRD" goes forward during the switch out of the line mode on the models that need it.
bool frd_forced(const vexa_camstate& camera) {
  // Has to be asked before the letters go out: 'L' in AMD is then still the letter of the mode
  // being left.
  return camera.m_captureOptionBits.has(capture_option::fast_readout_on_switch) && camera.m_cmdFRD.is_supported() &&
         camera.m_cmdAMD.get_value() == 'L';
}

// Chooses by the EMD letter now in the camera, not by the host's trigger active. For area mode on
// an external trigger without start, 'L' gives slot 6, 'S' gives 7 and any other letter 5.
int by_emd(const vexa_camstate& camera, int level, int sync, int other) {
  if (letter_is(camera.m_cmdEMD, 'L')) return level;
  if (letter_is(camera.m_cmdEMD, 'S')) return sync;
  return other;
}

// Pattern slots of the split-frame model 102.
int slot_type102(const vexa_camstate& camera, int32_t mode, const trigger_choice& t, bool& frd) {
  const bool ext = t.source == src::external;
  const bool soft = t.source == src::software;
  // Tested before the other split view branch below, so a camera offering 'W' never gets there and
  // its `frd` stays false. Here the level slot 50 follows the host's trigger active; the later
  // branch asks the camera's EMD letter instead.
  if (mode == smode::split_view && offers(camera.m_cmdAMD, 'W')) {
    if (ext) return t.start ? first_takeable(camera, 61, 52) : t.active == act::level ? 50 : 49;
    if (soft) return t.start ? first_takeable(camera, 62, 54) : 53;
    return 48;
  }
  // Trigger mode and active play no part in the progressive slots. Without the variant, software
  // and internal share slot 46; with it they part into 59 and 55.
  if (mode == smode::progressive) {
    const bool variant = camera.m_areaOptionBits.has(area_option::amd_d_geometry) && camera.m_progressiveVariant == 2;
    if (variant) return ext ? 56 : soft ? 59 : 55;
    return ext ? 42 : 46;
  }
  if (mode == smode::split_view && camera.m_optionBits.has(output_option::split_view_possible)) {
    frd = frd_forced(camera);
    if (ext) return t.start ? 52 : by_emd(camera, 50, 51, 49);
    if (soft) return t.start ? 54 : 53;
    return 48;
  }
  // Must come before the plain area branch, which would match the same mode and hand out slots 0
  // to 17. `frd` is left false here.
  if (mode == smode::area && camera.m_captureOptionBits.has(capture_option::sensor_switch_option)) {
    if (ext) return t.start ? 45 : 42;
    if (soft) return t.start ? 47 : 46;
    return 44;
  }
  if (mode == smode::area) {
    frd = frd_forced(camera);
    if (ext) return t.start ? 8 : by_emd(camera, 6, 7, 5);
    if (soft) return t.start ? 17 : 14;
    return 0;
  }
  // A mode with no slot leaves the pattern letters at 0, so the switch sends the remembered
  // letters again.
  return k_noSlot;
}

// Pattern slots of the light-sheet model 118; the master pulse is a source of its own.
int slot_type118(const vexa_camstate& camera, int32_t mode, const trigger_choice& t) {
  const bool ext = t.source == src::external;
  const bool soft = t.source == src::software;
  const bool mp = t.source == src::master_pulse;
  const bool variant = camera.m_areaOptionBits.has(area_option::amd_d_geometry) && camera.m_progressiveVariant == 2;
  // Dual light sheet takes these slots on any camera of the model; progressive needs both the
  // option bit and variant 2. A progressive software trigger thus gives 59 with the variant and 46
  // without.
  if (mode == smode::dual_light_sheet || (mode == smode::progressive && variant)) {
    return ext ? 56 : soft ? 59 : mp ? 68 : 55;
  }
  if (mode == smode::progressive) return ext ? 42 : soft ? 46 : mp ? 65 : 44;
  if (mode == smode::area) {
    if (ext) return t.start ? 8 : by_emd(camera, 6, 7, 5);
    if (soft) return t.start ? 17 : 14;
    if (mp) return letter_is(camera.m_cmdEMD, 'S') ? 64 : 63;
    return 0;
  }
  // The host's trigger active picks the slot here, while area mode above goes by the camera's EMD
  // letter. External without start gives 50 for level, 51 for syncreadout and 49 otherwise.
  if (mode == smode::split_view) {
    if (ext) return t.start ? 52 : t.active == act::level ? 50 : t.active == act::syncreadout ? 51 : 49;
    if (soft) return t.start ? 54 : 53;
    if (mp) return t.active == act::syncreadout ? 67 : 66;
    return 48;
  }
  return k_noSlot;
}

// The letters of models 102 (without the pattern option) and 105 by rule.
mode_letters letters_by_rule(const vexa_camstate& camera, int32_t mode, const trigger_choice& t) {
  mode_letters letters;
  const bool is102 = camera.m_typeCode == k_typeSplitFrame;
  if (mode == smode::split_view && offers(camera.m_cmdAMD, 'W')) {
    letters.amd = 'W';
    // A first choice from the trigger alone, which the two tests below may replace. External level
    // gives 'L', but becomes 'I' if WMD does not offer 'L'.
    letters.wmd = t.start ? 'S' : t.active == act::level ? 'L' : 'E';
    take_source(camera, t, letters);
    // Any source other than external or software runs as 'I', whatever the trigger mode and active
    // say.
    if (t.source != src::external && t.source != src::software) letters.wmd = 'I';
    if (!offers(camera.m_cmdWMD, static_cast<char>(letters.wmd))) letters.wmd = 'I';
    return letters;
  }
  if (mode == smode::progressive) {
    letters.amd = 'L';
    // Only model 102 can get 'D' here; model 105 stays on 'L' in the progressive mode.
    if (is102 && camera.m_areaOptionBits.has(area_option::amd_d_geometry)) {
      letters.amd = camera.m_progressiveVariant == 2 ? 'D' : 'L';
    }
    take_source(camera, t, letters);
    // Needs the state take_source has just set. The master pulse counts as internal there and so
    // gets 'I'.
    letters.lsm = letters.triggerState == k_stateInternal ? 'I' : 'E';
    return letters;
  }
  const bool area_like = mode == smode::area || (is102 && mode == smode::split_view &&
                                                 camera.m_optionBits.has(output_option::split_view_possible));
  // All letters are still 0 at this point: the switch then repeats the remembered AMD and ESC
  // letters and leaves the stored trigger state as it is.
  if (!area_like) return letters;
  // Returns before take_source, so esc and the trigger state stay 0: the old ESC letter is
  // repeated and the stored state is kept.
  if (camera.m_captureOptionBits.has(capture_option::sensor_switch_option)) {
    letters.amd = 'L';
    return letters;
  }
  letters.frdForced = frd_forced(camera);
  take_source(camera, t, letters);
  if (letters.triggerState == k_stateInternal) {
    letters.amd = 'N';
  } else {
    // Internal gives 'N' above; external and software share 'S' for start and 'E' for the rest,
    // and are told apart by ESC.
    letters.amd = t.start ? 'S' : 'E';
    if (is102 && t.source == src::software) letters.emd = 'E';
  }
  return letters;
}

mode_letters letters_by_pattern(const vexa_camstate& camera, int slot, const trigger_choice& t, bool frd) {
  mode_letters letters;
  take_pattern(camera, slot, letters);
  take_source(camera, t, letters);
  // Has to follow take_source, which has just filed the master pulse under the internal state.
  if (t.source == src::master_pulse) {
    letters.esc = camera.m_escMasterPulse;
    letters.triggerState = k_stateMasterPulse;
  }
  letters.frdForced = frd;
  return letters;
}

// --- sends ---

void send_letter(const group_context& context, cmd_char& cmd, int32_t letter, send_record& record) {
  // A skipped send does not touch the record, so `last` keeps the result of the send before it.
  if (letter == 0 || !cmd.is_supported()) return;
  record.note(context.commands.set_command_char(cmd, letter));
}

// What the split-frame switch remembers before it sends.
struct remembered_letters {
  int32_t amd = 0;
  int32_t esc = 0;
  int32_t emd = 0;
  int32_t lsm = 0;
  int32_t wmd = 0;
};

// A refused letter does not stop the rest; the record sorts out which result stands for the
// switch. Model 118 sends EMD before ESC, the others after it, and model 105 sends no EMD at all.
void send_split_letters(const group_context& context, const mode_letters& letters, const remembered_letters& old,
                        send_record& record) {
  vexa_camstate& camera = context.camera;
  const int32_t type = camera.m_typeCode;
  // Read before 'F' goes out below, since this is the value put back at the end.
  const int32_t frd = camera.m_cmdFRD.get_effectivevalue();
  // With 0 chosen and 'N' remembered, 'N' is sent again. If both are 0, send_letter drops the
  // command.
  const auto or_old = [](int32_t chosen, int32_t remembered) { return chosen != 0 ? chosen : remembered; };
  if (type == k_typeLightSheet) {
    send_letter(context, camera.m_cmdAMD, or_old(letters.amd, old.amd), record);
    send_letter(context, camera.m_cmdEMD, or_old(letters.emd, old.emd), record);
    send_letter(context, camera.m_cmdESC, or_old(letters.esc, old.esc), record);
    send_letter(context, camera.m_cmdLSM, or_old(letters.lsm, old.lsm), record);
    send_letter(context, camera.m_cmdWMD, or_old(letters.wmd, old.wmd), record);
    return;
  }
  if (letters.frdForced) send_letter(context, camera.m_cmdFRD, 'F', record);
  send_letter(context, camera.m_cmdAMD, or_old(letters.amd, old.amd), record);
  send_letter(context, camera.m_cmdESC, or_old(letters.esc, old.esc), record);
  if (type == k_typeSplitFrame) send_letter(context, camera.m_cmdEMD, or_old(letters.emd, old.emd), record);
  send_letter(context, camera.m_cmdLSM, letters.lsm, record);
  send_letter(context, camera.m_cmdWMD, letters.wmd, record);
  // FRD goes back only after all mode letters. When sent, it is the last result, and the last
  // result is what switch_split_frame hands to refit_after_switch as success or failure.
  if (letters.frdForced) send_letter(context, camera.m_cmdFRD, frd, record);
}

// Raised at both exits of switch_split_frame, whether the sends were taken or not, so the
// properties are looked at again even after a refusal.
void mark_split_switch(const group_context& context) {
  flags<prop_group> marks = prop_group::sensor_mode | prop_group::trigger | prop_group::output_trigger |
                            prop_group::readout_speed | prop_group::timing;
  if (context.camera.m_typeCode == k_typeLightSheet) marks |= prop_group::data_reduction;
  context.changes.raise(marks);
}

// --- the families ---

void switch_line_scan(const group_context& context, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  // A mode not named below keeps 'N' for both letters. Partial area and multi line change SMD
  // only.
  int32_t amd = 'N';
  int32_t smd = 'N';
  if (mode == smode::line) {
    amd = 'T';
    smd = 'B';
  } else if (mode == smode::tdi) {
    amd = 'T';
    smd = offers(camera.m_cmdSMD, 'S') ? 'S' : 'N';
  } else if (mode == smode::partial_area) {
    smd = 'A';
  } else if (mode == smode::multi_line) {
    smd = 'M';
  }
  // The order of the chain matters: SMD goes out only if AMD was taken and SMD is not there yet,
  // and SPX only after an 'S' that was taken just now. With SMD already at 'S', the binning is not
  // sent again.
  if (record.note(context.commands.set_command_char(camera.m_cmdAMD, amd)) &&
      camera.m_cmdSMD.get_effectivevalue() != smd &&
      record.note(context.commands.set_command_char(camera.m_cmdSMD, smd)) && smd == 'S') {
    // Read after SMD has changed to 'S', then stored and sent, so the binning is the adjusted one
    // under the new letter.
    const int32_t binning = camera.m_cmdSPX.get_adjustedvalue();
    context.commands.store_command_value(camera.m_cmdSPX, binning);
    record.note(context.commands.set_command_value(camera.m_cmdSPX, binning));
  }
  if (const std::optional<cmd_long::range> hln = camera.m_cmdHLN.get_range()) {
    // Example: type 82 gets 1200 in line mode, where SMD is 'B', and 575 in the other modes.
    // Maximum and step stay as they were.
    int32_t min = k_hlnMinimumLines;
    if (camera.m_typeCode == k_typeFixedHln) min = hln->min;
    if (camera.m_typeCode == k_typeShortHln) min = smd == 'B' ? k_hlnMinimumType82Binned : k_hlnMinimumType82;
    camera.m_cmdHLN.set_range(min, hln->max, hln->step, min);
  }
  // Comes last, so that the height is worked out from the state the letters and the new HLN range
  // left behind.
  force_device_value(context, prop_index::subarray_vsize, partial_area_height(camera));
}

void switch_line_binned(const group_context& context, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  // Each of the two types has one binned mode: line for 91, slit line for 92. Type 91 in slit line
  // mode therefore gets 'N'.
  const bool binned = (camera.m_typeCode == k_typeLineBinned && mode == smode::line) ||
                      (camera.m_typeCode == k_typeSlitLine && mode == smode::slit_line);
  const int32_t smd = binned ? 'B' : 'N';
  // When SMD already holds the letter nothing is sent, and the record stays as it came in.
  if (camera.m_cmdSMD.get_effectivevalue() != smd) record.note(context.commands.set_command_char(camera.m_cmdSMD, smd));
  force_device_value(context, prop_index::subarray_vsize, partial_area_height(camera));
}

void switch_line_rate(const group_context& context, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  const trigger_choice t = trigger_of(context);
  int32_t amd = 'N';
  int32_t esc = 0;
  if (mode == smode::tdi) {
    amd = 'T';
    // In TDI there are two cases only: internal, which takes the software source letter, and
    // everything else, software included, which takes the external letter and state.
    const bool internal = t.source == src::internal;
    esc = internal ? camera.m_softwareSourceLetter : camera.m_externalSourceLetter;
    camera.set_triggerstate(internal ? k_stateInternal : k_stateExternal);
  } else if (t.source == src::external || t.source == src::software) {
    amd = 'E';
    esc = t.source == src::external ? camera.m_externalSourceLetter : camera.m_softwareSourceLetter;
    camera.set_triggerstate(t.source == src::external ? k_stateExternal : k_stateSoftware);
  } else {
    camera.set_triggerstate(k_stateInternal);
  }
  record.note(context.commands.set_command_char(camera.m_cmdAMD, amd));
  // esc is 0 only for an area readout on an internal trigger or the master pulse; the camera then
  // keeps its ESC letter.
  if (esc != 0) record.note(context.commands.set_command_char(camera.m_cmdESC, esc));
}

void switch_split_frame(const group_context& context, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  const int32_t type = camera.m_typeCode;
  const bool pattern_option = camera.m_triggerOptionBits.has(trigger_option::pattern_mode_switch);
  const bool split_possible = camera.m_optionBits.has(output_option::split_view_possible);
  // A 102 camera with neither 'L' nor 'W' in AMD and no split view has nothing to switch: no
  // letter is sent and no fit runs, but the properties are still marked.
  if (type == k_typeSplitFrame && !(camera.m_cmdAMD.is_supported() &&
                                    (offers(camera.m_cmdAMD, 'L') || offers(camera.m_cmdAMD, 'W') || split_possible))) {
    mark_split_switch(context);
    return;
  }
  // Taken before the first send, so that a 0 among the chosen letters falls back to what was in
  // force before the switch.
  const remembered_letters old{.amd = current_letter(camera.m_cmdAMD),
                               .esc = current_letter(camera.m_cmdESC),
                               .emd = current_letter(camera.m_cmdEMD),
                               .lsm = current_letter(camera.m_cmdLSM),
                               .wmd = current_letter(camera.m_cmdWMD)};
  const bool apply_flag = offers(camera.m_cmdAMD, 'D') || offers(camera.m_cmdAMD, 'W') || split_possible;
  if (type == k_typeSplitFrame && split_possible) camera.set_output_flag(mode == smode::split_view);
  const trigger_choice t = trigger_of(context);
  mode_letters letters;
  if (type == k_typeLightSheet) {
    letters = letters_by_pattern(camera, slot_type118(camera, mode, t), t, false);
  } else if (type == k_typeSplitFrame && pattern_option) {
    bool frd = false;
    const int slot = slot_type102(camera, mode, t, frd);
    letters = letters_by_pattern(camera, slot, t, frd);
  } else {
    letters = letters_by_rule(camera, mode, t);
  }
  // Both must be set. A mode without a slot still gets a state from take_source, but its amd is 0,
  // so the stored state goes on matching the letters being repeated.
  if (letters.triggerState != 0 && letters.amd != 0) camera.set_triggerstate(letters.triggerState);
  send_split_letters(context, letters, old, record);
  // Set before the fit: from here on a refused send changes only `last` and can no longer become
  // the first failure.
  record.lettersDone = true;
  refit_after_switch(context, mode, record.last.succeeded(), apply_flag, record);
  mark_split_switch(context);
}

// The "AMD" letter of an area readout: the plain mode on the internal trigger, the external one
// otherwise, each where the camera offers it.
int32_t area_amd_letter(const vexa_camstate& camera, const trigger_choice& t) {
  // Only the preferred letter is tested; the other is returned as it is. Software and master pulse
  // count as external here.
  if (t.source == src::internal) return offers(camera.m_cmdAMD, 'N') ? 'N' : 'E';
  return offers(camera.m_cmdAMD, 'E') ? 'E' : 'N';
}

// A camera left on its line map ("SMD" 'M') goes on sending only the mapped lines in whatever
// mode comes next. The map held SUBARRAY VSIZE at its count of lines, which may lie below the
// window's smallest height: the window takes back the height it had before, or its default where
// that no longer fits.
void leave_line_map(const group_context& context, send_record& record) {
  vexa_camstate& camera = context.camera;
  // Does nothing unless the camera is on the map, so callers need not check the mode they are
  // leaving.
  if (!camera.m_cmdSMD.is_readable() || !letter_is(camera.m_cmdSMD, 'M')) return;
  record.note(context.commands.set_command_char(camera.m_cmdSMD, 'N'));
  if (const zyra_property* vsize = context.property(prop_index::subarray_vsize)) {
    const double before = camera.m_heightBeforeLineMap;
    // A saved height of 0 means none was kept and gives the default, as does one that is no longer
    // valid.
    force_device_value(context, prop_index::subarray_vsize,
                       before > 0 && vsize->is_validvalue(before) ? before : vsize->get_default());
  }
}

void switch_other(const group_context& context, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  const trigger_choice t = trigger_of(context);
  if (mode == smode::tdi || mode == smode::tdi_extended) {
    leave_line_map(context, record);
    // A refused AMD ends the switch here, so the trigger state and TMD still belong to the mode
    // the camera stayed in.
    if (!record.note(context.commands.set_command_char(camera.m_cmdAMD, mode == smode::tdi ? 'T' : 'X'))) return;
    // Software needs both start and an offered 'S'; otherwise it runs as internal. External start
    // and software start both send 'S' and differ only in the stored state.
    int32_t tmd = 'I';
    int32_t state = k_stateInternal;
    if (t.source == src::external) {
      tmd = t.start && offers(camera.m_cmdTMD, 'S') ? 'S' : 'E';
      state = k_stateExternal;
    } else if (t.source == src::software && t.start && offers(camera.m_cmdTMD, 'S')) {
      tmd = 'S';
      state = k_stateSoftware;
    }
    camera.set_triggerstate(state);
    record.note(context.commands.set_command_char(camera.m_cmdTMD, tmd));
    return;
  }
  if (mode == smode::multi_line) {
    // The line map is read in an area readout: a camera in a TDI mode would keep reading TDI.
    if (letter_is(camera.m_cmdAMD, 'T') || letter_is(camera.m_cmdAMD, 'X')) {
      record.note(context.commands.set_command_char(camera.m_cmdAMD, area_amd_letter(camera, t)));
    }
    // The map is read unbinned, so SPX is set to 1 and the host's binning property follows.
    if (camera.m_cmdSPX.get_adjustedvalue() != 1) {
      record.note(context.commands.set_command_value(camera.m_cmdSPX, 1));
      force_device_value(context, prop_index::binning, 1);
    }
    record.note(context.commands.set_command_char(camera.m_cmdSMD, 'M'));
    // Must come before the next line, which overwrites the same property with the count of mapped
    // lines. leave_line_map reads this value back.
    camera.m_heightBeforeLineMap = device_int(context, prop_index::subarray_vsize);
    force_device_value(context, prop_index::subarray_vsize, device_int(context, prop_index::number_of_multiline));
    // MBS is only marked as pending here; this function does not send it.
    camera.m_cmdMBS.set_pendingflag(1);
    return;
  }
  int32_t pulses = 0;
  int32_t esc = 0;
  // Holds only for a camera now in AMD 'T' with TMD 'E'. The extended 'X' mode takes no pulses.
  if (camera.m_areaOptionBits.has(area_option::tdi_rearm) && camera.m_cmdAMD.is_readable() &&
      letter_is(camera.m_cmdAMD, 'T') && camera.m_cmdTMD.is_readable() && letter_is(camera.m_cmdTMD, 'E')) {
    esc = camera.m_cmdESC.get_effectivevalue();
    // The pulses below run with ESC on 'I'. The letter read just above goes back once they are
    // done.
    if (esc != 'I') record.note(context.commands.set_command_char(camera.m_cmdESC, 'I'));
    pulses = 2;  // the camera leaves the external TDI after two more triggers
  }
  leave_line_map(context, record);
  record.note(context.commands.set_command_char(camera.m_cmdAMD, area_amd_letter(camera, t)));
  // With no pulses due the loop adds no delay. With two it waits about 200 ms in all, also when
  // the view has no grabber to fire.
  for (int32_t pulse = 0; pulse < pulses; ++pulse) {
    if (context.view.m_grabber != nullptr) {
      context.view.m_grabber->fire_trigger(k_grabberTriggerCode).ignore();  // a lost pulse only delays the switch
    }
    context.commands.channel().sleep_ms(k_triggerPulseWaitMs);
  }
  // Must stay behind the loop: put back earlier, the old source would be in force while the pulses
  // are fired.
  if (pulses > 0) record.note(context.commands.set_command_char(camera.m_cmdESC, esc));
}

}  // namespace

void switch_sensor_mode(const group_context& context, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  const bool tdi = mode == smode::tdi || mode == smode::tdi_extended;
  // Goes out before the family's own letters, so a family that sends SMD afterwards has the last
  // word.
  if (camera.m_triggerOptionBits.has(trigger_option::tdi_forces_smd_n) && tdi) {
    record.note(context.commands.set_command_char(camera.m_cmdSMD, 'N'));
  }
  if (camera.m_areaOptionBits.has(area_option::vertical_binning_by_svb)) {
    // SVB takes the vertical binning only in plain TDI with independent binning requested. With a
    // binning of 4 that sends 4; area or extended TDI sends 1, which clears an earlier value.
    const bool binned =
        mode == smode::tdi && device_requested(context, prop_index::binning_independent) == propvalue::off_on::on;
    record.note(context.commands.set_command_value(camera.m_cmdSVB,
                                                   binned ? device_int(context, prop_index::binning_vert) : 1));
  }
  const int32_t type = camera.m_typeCode;
  if (contains(k_lineScanTypes, type)) {
    switch_line_scan(context, mode, record);
  } else if (type == k_typeLineBinned || type == k_typeSlitLine) {
    // The order of these tests decides: a split-frame type that is also a line rate camera
    // offering 'T' goes to switch_line_rate, and whatever matches none ends in switch_other.
    switch_line_binned(context, mode, record);
  } else if (camera.m_capFlags.has(capability::line_rate_camera) && offers(camera.m_cmdAMD, 'T')) {
    switch_line_rate(context, mode, record);
  } else if (type == k_typeSplitFrame || type == k_typeLightSheet || type == k_typeSplitLine) {
    switch_split_frame(context, mode, record);
  } else {
    switch_other(context, mode, record);
  }
}

}  // namespace zyra
