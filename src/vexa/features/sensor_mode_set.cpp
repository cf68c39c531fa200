/*
 * Carries out writes to the sensor mode and to the properties that hang on it, such as slit
 * height, readout direction, CCD and CMOS mode. The new value is stored in the property and its
 * view copies first and sent afterwards, since many helpers read the requested values back from
 * the properties. A mode change sends its letters and then runs a common tail that brings
 * dependent commands into line with the new mode; other properties go to a setter chosen by id. If
 * a send is refused, these get their old values back, whereas a failed mode change marks its group
 * to be read again. Setters raise change marks for the groups they affect.
 */
#include "vexa/features/sensor_mode_set.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/exposure_update.h"
#include "vexa/features/exposure_window.h"
#include "vexa/features/sensor_mode_update.h"
#include "vexa/features/shared_commands.h"
#include "vexa/features/view_letter_pair.h"

namespace zyra {
namespace {

namespace smode = propvalue::sensor_mode;
namespace dir = propvalue::readout_direction;

// The view number sits in bits 24 to 27 of the option: 0x02000000 means view 2, and 0 means no
// particular view.
constexpr int32_t k_viewShift = 24;
constexpr int32_t k_viewMask = 0xF;
constexpr int32_t k_typeCmosTimedSmd = 80;
constexpr int32_t k_calibrationWaitMs = 1500;
constexpr double k_lineRateInterval = 1e-5;  // s, the grabber's frame interval of a line-rate camera in TDI
constexpr double k_areaRateInterval = 1e-3;
// The first list takes the direction as a "TRD" letter, the second as a text;
// send_direction_for_mode sends nothing for types in neither.
constexpr int32_t k_typesTrdLetters[] = {81, 87};
constexpr int32_t k_typesTrdTexts[] = {90, 93, 94};
// Types in this list have their corrections suspended and resumed and their group marked; those in
// the next list only get the mark.
constexpr int32_t k_typesCorrectionResume[] = {86, 87, 89, 90, 93, 94, 95};
constexpr int32_t k_typesCorrectionMark[] = {60, 62, 92, 96, 97, 121, 122, 123};
constexpr int32_t k_typesSensitivityMark[] = {60, 62};

template <size_t n>
bool contains(const int32_t (&values)[n], int32_t value) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// The old value of each view that the prologue changed.
struct saved_value {
  // Borrowed, not owned; the list lives only as long as one call of set_sensormode_property.
  zyra_property* property = nullptr;
  double value = 0;
};

// Sets the new value on every view that differs and keeps the old ones; false when none differed.
bool store_new_values(const group_context& context, zyra_property& property, int32_t view, double value,
                      std::vector<saved_value>& saved) {
  const auto change = [&](zyra_property* target) {
    // The comparison is between whole numbers, so a copy that already has the value is neither
    // written nor saved. A view without a copy comes as null and is skipped, which is why the
    // error of the lookup is not examined.
    if (target == nullptr || target->get_int() == truncated_int(value)) return;
    saved.push_back({target, target->get_value()});
    target->set_value(value, 0, true);
  };
  const bool per_view = property.is_viewcopy() || property.get_view_count() > 0;
  if (per_view && view == 0 && property.get_view_count() >= 1) {
    // The loop includes both ends, so with two views it visits numbers 0, 1 and 2: the property
    // for the whole device and each view's copy.
    for (int32_t each = 0; each <= property.get_view_count(); ++each) {
      result error = ZYRA_OK;
      change(context.view.get_viewproperty(error, &property, each));
    }
  } else if (per_view && view > 0) {
    result error = ZYRA_OK;
    change(context.view.get_viewproperty(error, &property, view));
  } else {
    change(&property);
  }
  // With nothing saved there is no difference to send, and the caller answers OK at once.
  return !saved.empty();
}

// Used for the properties other than the sensor mode, which returns before this point.
void restore(std::vector<saved_value>& saved) {
  for (const saved_value& each : saved) each.property->set_value(each.value, 0, true);
}

// --- SENSOR MODE: the common tail of every family ---

void send_tdi_stage_for_mode(const group_context& context, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  if (!camera.m_areaOptionBits.has(area_option::tdi_stage_by_lvw) ||
      !camera.m_areaOptionBits.has(area_option::lvw_in_sensor_mode)) {
    return;
  }
  // The area mode uses the largest "LVW" value instead of the requested stage. The property is not
  // touched, so the request is still there when a TDI mode comes back.
  int32_t lines = truncated_int(device_requested(context, prop_index::sensor_mode_tdi_stage));
  if (mode == smode::area) {
    const std::optional<cmd_long::range> range = camera.m_cmdLVW.get_range();
    lines = range ? range->max : camera.m_cmdLVW.get_adjustedvalue();
  }
  record.note(context.commands.set_command_value(camera.m_cmdLVW, lines));
}

void send_smd_for_binning(const group_context& context, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  if (!camera.m_triggerOptionBits.has(trigger_option::tdi_forces_smd_n) || mode == smode::tdi ||
      mode == smode::tdi_extended) {
    return;
  }
  int32_t letter = 'N';
  // The subarray goes before binning: with both in use the letter is 'A', and 'S' is sent only for
  // binning above 1 without a subarray.
  if (device_int(context, prop_index::subarray_mode) == propvalue::off_on::on) {
    letter = 'A';
  } else if (device_requested(context, prop_index::binning) > 1) {
    letter = 'S';
  }
  record.note(context.commands.set_command_char(camera.m_cmdSMD, letter));
}

void set_line_rate_interval(const group_context& context) {
  vexa_camstate& camera = context.camera;
  if (!camera.m_capFlags.has(capability::line_rate_camera)) return;
  // Goes by the letter that the camera has now, so it must run after the mode letters were sent.
  // The camera object gets the interval even when no grabber is attached.
  const double interval = camera.m_cmdAMD.get_value() == 'T' ? k_lineRateInterval : k_areaRateInterval;
  if (context.view.m_grabber != nullptr) {
    context.view.m_grabber->setreal_item1803033(interval).ignore();  // the grabber times by itself then
  }
  camera.set_fixed_frameinterval(interval);
}

// The corrections that a sequence mode suspends come back outside it; the calibration of the
// models that need it runs once at the "HLN" minimum with the internal "TMD".
void resume_corrections(const group_context& context, send_record& record) {
  vexa_camstate& camera = context.camera;
  const bool sequence = camera.is_modecode_2to25();
  if (!sequence) {
    // Only corrections that the sequence branch below switched off are switched on again; one that
    // was off before stays off. The notes are then cleared so that the next switch does not send
    // them once more.
    if (camera.m_subtractRequested != 0) record.note(context.commands.set_command_char(camera.m_cmdBGC, 'O'));
    if (camera.m_shadingRequested != 0) record.note(context.commands.set_command_char(camera.m_cmdSHC, 'O'));
    camera.m_subtractRequested = 0;
    camera.m_shadingRequested = 0;
  } else if (camera.m_deferCorrections != 0) {
    // A correction is noted only while it is on. Going from one sequence mode to another finds the
    // letter at 'F' and leaves the earlier note in place.
    if (camera.m_cmdBGC.is_supported() && letter_is(camera.m_cmdBGC, 'O')) {
      record.note(context.commands.set_command_char(camera.m_cmdBGC, 'F'));
      camera.m_subtractRequested = 1;
    }
    if (camera.m_cmdSHC.is_supported() && letter_is(camera.m_cmdSHC, 'O')) {
      record.note(context.commands.set_command_char(camera.m_cmdSHC, 'F'));
      camera.m_shadingRequested = 1;
    }
  }
  if (!camera.m_calibOptionBits.has(calib_option::hln_minimum_during_calib) || sequence ||
      letter_is(camera.m_cmdTMD, 'I')) {
    return;
  }
  // Both settings are read before the calibration changes them, as they are put back from these
  // copies. Without a range "HLN" is just sent its own value.
  const int32_t hln = camera.m_cmdHLN.get_adjustedvalue();
  const int32_t tmd = camera.m_cmdTMD.get_effectivevalue();
  const std::optional<cmd_long::range> range = camera.m_cmdHLN.get_range();
  record.note(context.commands.set_command_value(camera.m_cmdHLN, range ? range->min : hln));
  record.note(context.commands.set_command_char(camera.m_cmdTMD, 'I'));
  // The camera gets this time with the minimum "HLN" and the internal "TMD" before either is
  // restored; "TMD" goes back first, then "HLN".
  context.commands.channel().sleep_ms(k_calibrationWaitMs);
  record.note(context.commands.set_command_char(camera.m_cmdTMD, tmd));
  record.note(context.commands.set_command_value(camera.m_cmdHLN, hln));
}

void send_direction_for_mode(const group_context& context, send_record& record) {
  vexa_camstate& camera = context.camera;
  if (!camera.m_triggerOptionBits.has(trigger_option::direction_by_mode)) return;
  // In the sequence modes the direction is forward whatever was requested; the request stays in
  // the property and counts again outside them.
  const int32_t d = camera.is_modecode_2to25()
                        ? dir::forward
                        : truncated_int(device_requested(context, prop_index::readout_direction));
  if (contains(k_typesTrdLetters, camera.m_typeCode)) {
    // 'F' is what goes out when no row of the table matches the direction; rows without a letter
    // are passed over. The text form below does the same with "F".
    int32_t letter = 'F';
    for (const cmdcharvalue& row : letter_table(k_trd_letters)) {
      if (row.letter != 0 && row.value == d) letter = row.letter;
    }
    record.note(context.commands.set_command_char(camera.m_cmdTRD, letter));
  } else if (contains(k_typesTrdTexts, camera.m_typeCode)) {
    std::string_view text = "F";
    for (const cmdtextvalue& row : text_table()) {
      if (row.value == d) text = row.text;
    }
    record.note(context.commands.set_command_text(camera.m_cmdTRDList, text));
  }
  context.changes.raise(prop_group::sensor_mode);
}

// The trigger count moves between the count commands of the modes left and entered.
void move_trigger_count(const group_context& context, int32_t previous, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  if (!camera.m_cmdATN.is_writable() || !camera.m_cmdTDN.is_writable()) return;
  // The area mode counts with "ATN" and the others with "TDN". A switch between two modes on the
  // same side has nothing to move.
  cmd_long& left = previous == smode::area ? camera.m_cmdATN : camera.m_cmdTDN;
  cmd_long& entered = mode == smode::area ? camera.m_cmdATN : camera.m_cmdTDN;
  if (&left == &entered) return;
  zyra_property* times = context.property(prop_index::trigger_times);
  if (times == nullptr) return;
  // The present count is first stored in the command of the mode left, and only then does the
  // property take the count of the mode entered. Leaving area with 5 puts 5 into "ATN" and shows
  // what "TDN" holds; the other order would lose the 5.
  record.note(context.commands.set_command_value(left, times->get_int()));
  times->set_value(entered.get_adjustedvalue(), 0, true);
  apply_count_command(context).ignore();  // its sends are best effort
}

// Runs after the letters, as several steps look at the camera's new mode or at "AMD". Each step
// checks for itself whether the model needs it, and a failure is noted without stopping the steps
// that follow.
void run_common_tail(const group_context& context, int32_t previous, int32_t mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  send_tdi_stage_for_mode(context, mode, record);
  send_smd_for_binning(context, mode, record);
  set_line_rate_interval(context);
  if (contains(k_typesCorrectionResume, camera.m_typeCode)) resume_corrections(context, record);
  // Both lists need the mark, since the corrections offered can change with the mode even where
  // nothing is suspended.
  if (contains(k_typesCorrectionResume, camera.m_typeCode) || contains(k_typesCorrectionMark, camera.m_typeCode)) {
    context.changes.raise(prop_group::corrections);
  }
  send_direction_for_mode(context, record);
  if (contains(k_typesSensitivityMark, camera.m_typeCode)) context.changes.raise(prop_group::sensitivity);
  move_trigger_count(context, previous, mode, record);
  if (context.view.is_sensormode_progressive() || context.view.is_sensormode_duallightsheet()) {
    record.note(update_oph_command(context, nullptr, 0));
  }
  if (offers(camera.m_cmdAMD, 'T') || offers(camera.m_cmdAMD, 'X')) {
    context.changes.raise(prop_group::sensor_mode);
    if (camera.m_cmdPGO.is_supported() && camera.m_featureOptions.has(feature_option::esc_p_master_pulse)) {
      context.changes.raise({}, prop_group::master_pulse);
    }
  }
  const flags<prop_group> both =
      prop_group::trigger | prop_group::subarray | prop_group::image_format | prop_group::system;
  context.changes.raise(both | prop_group::timing, both);
}

result set_sensor_mode(const group_context& context, int32_t previous, int32_t mode) {
  // One record goes through the switch and the tail, so the result takes in the sends of both. The
  // tail runs even when a letter failed.
  send_record record;
  switch_sensor_mode(context, mode, record);
  record.lettersDone = true;
  run_common_tail(context, previous, mode, record);
  // The mode reads again as the letters stand, whichever of them the camera took.
  if (record.anyFailure) context.changes.raise(prop_group::sensor_mode);
  return record.outcome();
}

// --- the other properties ---

result set_line_bundle(const group_context& context, double value) {
  vexa_camstate& camera = context.camera;
  context.changes.raise(prop_group::subarray | prop_group::timing | prop_group::image_format);
  // The height is remembered and the groups are marked before the test below, so a camera whose
  // "ACT" does not offer 'M' still has the value although nothing is sent.
  camera.m_lineBundleHeight = truncated_int(value);
  if (!offers(camera.m_cmdACT, 'M')) return ZYRA_OK;
  int32_t lines = truncated_int(value);
  if (const std::optional<cmd_long::range> range = camera.m_cmdSVW.get_range()) {
    // The upper bound is at least the lower one, because std::clamp is undefined for crossed
    // bounds. With a range of 4 to 2048, a height of 3000 is sent as 2048 while the remembered
    // height stays 3000.
    lines = std::clamp(lines, range->min, std::max(range->min, range->max));
  }
  return context.commands.set_command_value(camera.m_cmdSVW, lines);
}

result set_tdi_stage(const group_context& context, double value) {
  vexa_camstate& camera = context.camera;
  const flags<prop_group> marks = prop_group::trigger | prop_group::exposure | prop_group::timing;
  context.changes.raise(marks);
  if (!camera.m_cmdLVW.is_supported()) return context.commands.set_command_value(camera.m_cmdTSG, truncated_int(value));
  // In the area mode "LVW" holds its maximum, so a new stage is only kept in the property. With
  // both area options set, send_tdi_stage_for_mode sends it when the mode changes to another one.
  if (camera.m_areaOptionBits.has(area_option::lvw_in_sensor_mode) &&
      device_int(context, prop_index::sensor_mode) == smode::area) {
    return ZYRA_OK;
  }
  return context.commands.set_command_value(camera.m_cmdLVW, truncated_int(value));
}

result set_two_view_direction(const group_context& context, zyra_property& property, int32_t view, double value) {
  vexa_camstate& camera = context.camera;
  const int32_t requested = truncated_int(value);
  // In this form one "WRD" letter stands for the directions of both views; otherwise it stands for
  // one direction of the whole readout.
  const bool pair_form = letter_is(camera.m_cmdAMD, 'W') ||
                         (letter_is(camera.m_cmdAMD, 'D') && !camera.m_areaOptionBits.has(area_option::amd_d_geometry));
  view_direction_pair pair{};
  int32_t letter = 'F';
  // The present letter is taken apart first and only the addressed view is replaced, so setting
  // one view does not reset the other.
  if (pair_form) {
    const view_direction_pair present =
        directions_of_letter(camera.m_cmdWRD.get_effectivevalue(), {dir::backward, dir::backward});
    pair = with_view_direction(present, view, requested);
    letter = letter_of_directions(pair);
  } else {
    letter = requested == dir::backward   ? 'B'
             : requested == dir::converge ? 'C'
             : requested == dir::diverge  ? 'D'
                                          : 'F';
  }
  ZYRA_TRY(context.commands.set_command_char(camera.m_cmdWRD, letter));
  const view_copies copies = view_copies_of(context, view_copy_block::readout_direction);
  // The "both" copy can show one direction only: it takes that of the first view, and the extra
  // flag tells that the two differ.
  if (pair_form && copies.both != nullptr) {
    copies.both->set_value(pair.first, 0, true);
    copies.both->set_extra_flag(pair.differ());
  }
  static_cast<void>(property);
  return ZYRA_OK;
}

result set_readout_direction(const group_context& context, zyra_property& property, int32_t view, double value) {
  vexa_camstate& camera = context.camera;
  // The "not supported" answer does not discard the request: set_sensormode_property keeps the
  // value, and send_direction_for_mode uses it after a switch to a mode outside the sequence ones.
  if (camera.m_triggerOptionBits.has(trigger_option::direction_by_mode) && context.view.is_sensormode_area()) {
    return ZYRAERR_NOTSUPPORT;
  }
  // The order of these tests decides for a camera that can write more than one command: "TRD"
  // comes first, then its text form, then the "FRD" and "WRD" pair, and "FRD" alone last.
  if (camera.m_cmdTRD.is_writable()) {
    return set_char_command_from_property(context.sends, property, camera.m_cmdTRD, value, letter_table(k_trd_letters));
  }
  if (camera.m_cmdTRDList.is_writable()) {
    return set_text_command_from_property(context.sends, property, camera.m_cmdTRDList, value, text_table());
  }
  if (camera.m_cmdFRD.is_writable() && camera.m_cmdWRD.is_writable()) {
    // With both commands writable, 'L' takes its direction through "FRD"; the other letters go
    // through "WRD", which can tell the views apart.
    if (letter_is(camera.m_cmdAMD, 'L')) {
      return set_char_command_from_property(context.sends, property, camera.m_cmdFRD, value,
                                            letter_table(k_frd_letters));
    }
    return set_two_view_direction(context, property, view, value);
  }
  if (camera.m_cmdFRD.is_writable()) {
    return set_char_command_from_property(context.sends, property, camera.m_cmdFRD, value, letter_table(k_frd_letters));
  }
  return ZYRAERR_NOTSUPPORT;
}

result set_ccd_mode(const group_context& context, zyra_property& property, double value) {
  vexa_camstate& camera = context.camera;
  const result sent =
      set_char_command_from_property(context.sends, property, camera.m_cmdASL, value, letter_table(k_ccd_letters));
  // An EM gain that is still pending is sent once the EM-CCD mode has been asked for, after the
  // mode letter.
  if (truncated_int(value) == propvalue::ccd_mode::em_ccd && camera.m_cmdEMG.is_pending()) {
    context.commands.set_command_value(camera.m_cmdEMG, camera.m_cmdEMG.get_adjustedvalue()).ignore();  // best effort
  }
  // The flag asks for one re-read of the gain in the slow mode. It is cleared even if the read
  // fails, so later mode changes do not repeat it.
  if (camera.is_ceg_slowmode() && camera.m_cmdCEG2.is_state_flag_set()) {
    context.commands.sync_command(camera.m_cmdCEG2).ignore();  // a failed re-read keeps the last gain
    camera.m_cmdCEG2.clear_state_flag();
  }
  const flags<prop_group> common = prop_group::exposure | prop_group::sensitivity | prop_group::contrast_gain |
                                   prop_group::readout_speed | prop_group::timing;
  context.changes.raise(common | prop_group::output_trigger, common);
  return sent;
}

// The exposure that the CMOS mode goes with: the requested one normally, no longer than the
// grabber can time, and the shortest in the non-destructive readout.
void send_cmos_exposure(const group_context& context, int32_t mode) {
  vexa_camstate& camera = context.camera;
  const double requested = limited_exposure_max(context, device_requested(context, prop_index::exposure_time));
  // This type gets the exposure as an "SHT" count, and only in the normal mode. An exposure that
  // has no count is not sent.
  if (camera.m_typeCode == k_typeCmosTimedSmd) {
    int32_t count = 0;
    if (mode == propvalue::cmos_mode::normal && camera.exposure_to_shtcount(requested, count)) {
      context.commands.set_command_value(camera.m_cmdSHT, count).ignore();  // the exposure group resends it
    }
    return;
  }
  timing_range range;
  if (!camera.get_timing_exposurerange(range)) return;
  const bool normal = mode == propvalue::cmos_mode::normal;
  // Each mode but the normal one takes the shortest exposure in the range. The letter is 'F' for
  // the non-destructive mode alone, so another mode goes out with the shortest exposure and 'O'.
  const double exposure = normal ? requested : range.min;
  const int32_t letter = normal ? 'O' : mode == propvalue::cmos_mode::non_destructive ? 'F' : 'O';
  if (camera.m_cmdSHEChar.is_supported()) context.commands.set_command_char(camera.m_cmdSHEChar, letter).ignore();
  context.commands.set_command_real(camera.m_cmdAETTime, exposure).ignore();  // best effort, as the letter
}

result set_cmos_mode(const group_context& context, zyra_property& property, double value) {
  vexa_camstate& camera = context.camera;
  const int32_t mode = truncated_int(value);
  const auto send_smd = [&] {
    return set_char_command_from_property(context.sends, property, camera.m_cmdSMD, value,
                                          letter_table(k_cmos_letters));
  };
  result sent = ZYRA_OK;
  if (camera.m_captureOptionBits.has(capture_option::cmos_mode_via_smd)) {
    // Where "SMD" carries the mode, "AMD" goes to 'N' before it for the non-destructive readout.
    // On the way back to normal 'E' follows only after "SMD" was taken, and only if the requested
    // trigger source is external.
    if (mode == propvalue::cmos_mode::non_destructive) {
      context.commands.set_command_char(camera.m_cmdAMD, 'N').ignore();  // the "SMD" answer tells
    }
    sent = send_smd();
    if (sent.succeeded() && mode == propvalue::cmos_mode::normal &&
        truncated_int(device_requested(context, prop_index::trigger_source)) == propvalue::trigger_source::external) {
      context.commands.set_command_char(camera.m_cmdAMD, 'E').ignore();
    }
  } else {
    sent = send_smd();
  }
  // A refused mode leaves the exposure alone, since the property goes back to the old mode; the
  // groups below are marked either way.
  if (sent.succeeded()) send_cmos_exposure(context, mode);
  flags<prop_group> marks = prop_group::sensor_mode | prop_group::trigger | prop_group::exposure |
                            prop_group::readout_speed | prop_group::timing;
  if (camera.m_cmdBGS.is_writable() || camera.m_cmdSHS.is_writable()) marks |= prop_group::corrections;
  context.changes.raise(marks);
  return sent;
}

result set_other_property(const group_context& context, zyra_property& property, int32_t view, double value) {
  vexa_camstate& camera = context.camera;
  switch (property.get_id()) {
    case prop_id::sensor_mode_slit_height: {
      const result sent = context.commands.set_command_value(camera.m_cmdSVB, truncated_int(value));
      // The timing is marked even when the slit height was refused, while the shutter mode below
      // marks its groups only after success.
      context.changes.raise(prop_group::timing);
      return sent;
    }
    case prop_id::sensor_mode_line_bundle_height:
      return set_line_bundle(context, value);
    case prop_id::sensor_mode_tdi_stage:
      return set_tdi_stage(context, value);
    case prop_id::shutter_mode: {
      const result sent = set_char_command_from_property(context.sends, property, camera.m_cmdASH, value,
                                                         letter_table(k_shutter_letters));
      if (sent.succeeded()) context.changes.raise(prop_group::exposure | prop_group::timing);
      return sent;
    }
    case prop_id::readout_direction:
      return set_readout_direction(context, property, view, value);
    case prop_id::ccd_mode:
      return set_ccd_mode(context, property, value);
    case prop_id::em_ccd_calibration_mode:
      return set_char_command_from_property(context.sends, property, camera.m_cmdEMC, value,
                                            letter_table(k_emc_letters));
    case prop_id::cmos_mode:
      return set_cmos_mode(context, property, value);
    default:
      // With this code the caller keeps the stored value instead of restoring the old one.
      return ZYRAERR_NOTSUPPORT;
  }
}

}  // namespace

// Gives the current value, while device_requested gives the requested one. Both return 0 for a
// property that does not exist, so a caller cannot tell that from a real 0.
int32_t device_int(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property == nullptr ? 0 : property->get_int();
}

double device_requested(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property == nullptr ? 0 : property->get_aux_value();
}

// A model without the property is passed over silently, so callers need not check first.
void force_device_value(const group_context& context, size_t index, double value) {
  if (zyra_property* property = context.property(index)) property->set_value(value, 0, true);
}

result set_sensormode_property(const group_context& context, zyra_property& property, int32_t option, double value) {
  // Refuses the value before anything is stored or sent, so a bad value leaves no trace.
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const int32_t view = (option >> k_viewShift) & k_viewMask;
  // Has to be read before store_new_values overwrites it, as move_trigger_count needs the mode
  // that was left.
  const int32_t previous = property.get_int();
  std::vector<saved_value> saved;
  if (!store_new_values(context, property, view, value, saved)) return ZYRA_OK;
  // The old mode is not restored on failure, because some letters may have reached the camera
  // already; the saved values go unused here.
  if (property.get_id() == prop_id::sensor_mode) return set_sensor_mode(context, previous, truncated_int(value));
  const result answer = set_other_property(context, property, view, value);
  // A refused send leaves the property as the camera has it; an unserved one keeps the value.
  if (answer.failed() && answer.code() != ZYRAERR_NOTSUPPORT) restore(saved);
  return answer;
}

}  // namespace zyra
