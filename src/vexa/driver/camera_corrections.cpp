// The image-processing answers and writes of the base view that a VEXA camera serves with its own
// commands: which corrections it has, the switches, memories, stores, offsets and sample counts of
// its dark and shading correction, and its interframe functions. The writes that the corrections
// group decides are handed over to it with their property.
#include "vexa/driver/camera_corrections.h"

#include <algorithm>
#include <array>
#include <optional>

#include "vexa/driver/vexa_view.h"
#include "viewcore/grab_setters.h"
#include "viewcore/image_op_group.h"

namespace zyra {

result viewvexa::set_correction(zyra_property* property, double value) {
  feature_group* group = m_groups.find(feature_slot::corrections);
  if (group == nullptr || property == nullptr) return ZYRAERR_UNREACH;
  return group->set(*property, 0, value);
}

result viewvexa::set_correction(uint32_t index, double value) {
  return set_correction(m_properties.device(index), value);
}

result viewvexa::set_capturemode(int32_t mode) { return set_correction(prop_index::capture_mode, mode); }
result viewvexa::set_defectcorrect_mode(int32_t value) {
  return set_correction(prop_index::defect_correct_mode, value);
}
result viewvexa::set_hotpixelcorrect_level(int32_t value) {
  return set_correction(prop_index::hot_pixel_correct_level, value);
}
result viewvexa::set_imageop_mode(int32_t value) { return set_correction(prop_index::imageop_mode, value); }
result viewvexa::set_imageop_frames(int32_t value) { return set_correction(prop_index::imageop_frames, value); }
result viewvexa::set_intensitylut(zyra_property* property, double value) { return set_correction(property, value); }
result viewvexa::set_analysisregion(zyra_property* property, int32_t value) { return set_correction(property, value); }
result viewvexa::set_shadingcalib_capturechannel(int32_t value) {
  return set_correction(prop_index::shading_calib_capture_channel, value);
}
result viewvexa::set_highcontrast_mode(int32_t value) { return set_correction(prop_index::high_contrast_mode, value); }

result viewvexa::reread_correction_status(zyra_property* property) {
  feature_group* group = m_groups.find(feature_slot::corrections);
  if (group == nullptr || property == nullptr) return ZYRAERR_UNREACH;
  return group->read(*property, 0);
}

bool viewvexa::update_interframe_state() { return decide_interframe_state(feature_context()); }

// ---- the image-processing answers of the camera's own corrections ----

namespace {

namespace pi = prop_index;

constexpr int32_t k_onLetter = 'O';
constexpr int32_t k_offLetter = 'F';
// Both switch values, as the value bits of `get_subtract_values`.
constexpr int32_t k_offAndOn = 3;
// What `get_interframe_function` answers while no interframe function runs.
constexpr int32_t k_noInterframeFunction = 1;
// The mode codes in which a camera's corrections go through the host's image processing.
constexpr int32_t k_imageprocModeFirst = 2;
constexpr int32_t k_imageprocModeLast = 25;
// An 8-bit output shows the offset without its four low bits.
constexpr int32_t k_eightBitOffsetShift = 4;
constexpr int32_t k_eightBits = 8;
// The camera type whose spot noise reducer is the driver's minimum hold over two frames.
constexpr int32_t k_typeMinimumHold = 111;
constexpr int32_t k_minimumHoldFrames = 2;

// The calibration status that a status letter of "BGQ" (dark) or "SHQ" (shading) stands for: the
// calibration's base code plus the letter's step; 0 for a letter not listed.
struct calibration_status_row {
  int32_t letter;
  int32_t step;
};
constexpr calibration_status_row k_calibrationStatus[] = {{'F', 0x1}, {'O', 0x2}, {'S', 0x3}, {'P', 0x4},
                                                          {'D', 0x5}, {'B', 0x6}, {'A', 0x7}, {'E', 0x10}};
constexpr int32_t k_darkStatusBase = 0x10000;
constexpr int32_t k_shadingStatusBase = 0x20000;
// The answer of `get_calibstatus` outside a calibration capture: no status, and no failure.
constexpr int32_t k_noCalibrationStatus = 0;
// "BGS" or "SHS" with this letter stores the calibration's result.
constexpr int32_t k_storeLetter = 'A';

}  // namespace

uint32_t viewvexa::get_command_attribute(const command& cmd) { return zyra::get_command_attribute(cmd).value(); }

bool viewvexa::get_command_valuelist(const cmd_long& cmd, uint32_t& attribute, intset& values) {
  attribute = get_command_attribute(cmd);
  values.clear();
  for (int32_t value : cmd.get_valuelist()) values.insert(value);
  return true;
}

bool viewvexa::get_command_range(const cmd_long& cmd, uint32_t& attribute, imageop_range& range) {
  attribute = get_command_attribute(cmd);
  if (attribute == 0) return false;
  if (const std::optional<cmd_long::range> limits = cmd.get_range()) {
    range.minimum = limits->min;
    range.maximum = limits->max;
    range.step = limits->step;
  }
  range.initial = cmd.get_default();
  return true;
}

bool viewvexa::get_command_value(const cmd_long& cmd, int32_t& value) {
  if (!cmd.is_readable()) return false;
  value = cmd.get_adjustedvalue();
  return true;
}

bool viewvexa::is_imageproc_mode() const {
  const int32_t mode = m_camstate.get_modecode();
  return mode >= k_imageprocModeFirst && mode <= k_imageprocModeLast;
}

bool viewvexa::has_imageproc() { return is_imageproc_mode(); }
bool viewvexa::has_imageproc_option() { return m_camstate.m_calibKind == calib_kind::host_imageproc; }

bool viewvexa::get_correction_support(int32_t& bits) {
  const vexa_camstate& c = m_camstate;
  if (c.m_calibKind == calib_kind::host_imageproc_defect) {
    bits = static_cast<int32_t>(correction_support::spot_noise_reducer);
    return true;
  }
  flags<correction_support> support;
  support.set(correction_support::averaging, c.m_cmdIPR.is_allowed('A'));
  support.set(correction_support::recursive_filter,
              c.m_cmdIPR.is_allowed('R') || (!c.m_cmdIPR.is_supported() && c.m_cmdREC.is_supported()));
  support.set(correction_support::spot_noise_reducer, c.m_cmdIPR.is_allowed('S'));
  support.set(correction_support::subtract, c.m_cmdBGC.is_allowed(k_onLetter));
  support.set(correction_support::shading, c.m_cmdSHC.is_allowed(k_onLetter));
  bits = static_cast<int32_t>(support.value());
  return !support.none();
}

bool viewvexa::get_interframe_function(int32_t& function) {
  const vexa_camstate& c = m_camstate;
  if (c.m_cmdIPR.is_readable()) {
    switch (c.m_cmdIPR.get_effectivevalue()) {
      case 'A':
        function = static_cast<int32_t>(interframe_function::averaging);
        break;
      case 'R':
        function = static_cast<int32_t>(interframe_function::recursive_filter);
        break;
      case 'S':
        function = static_cast<int32_t>(interframe_function::spot_noise_reducer);
        break;
      default:
        function = k_noInterframeFunction;
        break;
    }
    return true;
  }
  if (!c.m_cmdREC.is_supported()) return false;
  function = c.m_cmdREC.is_value(k_offLetter) ? k_noInterframeFunction
                                              : static_cast<int32_t>(interframe_function::recursive_filter);
  return true;
}

bool viewvexa::get_subtract_values(int32_t& bits) {
  if (!m_camstate.m_cmdBGC.is_readable()) return false;
  bits = k_offAndOn;
  return true;
}
bool viewvexa::get_shading_values(int32_t& bits) {
  if (!m_camstate.m_cmdSHC.is_readable()) return false;
  bits = k_offAndOn;
  return true;
}

bool viewvexa::get_switch(const cmd_char& cmd, int32_t& value) {
  if (!cmd.is_readable()) return false;
  value = cmd.is_value(k_offLetter) ? propvalue::off_on::off : propvalue::off_on::on;
  return true;
}
bool viewvexa::get_subtract(int32_t& value) { return get_switch(m_camstate.m_cmdBGC, value); }
bool viewvexa::get_shading(int32_t& value) { return get_switch(m_camstate.m_cmdSHC, value); }

// A switch that the camera cannot apply in the present mode records the host's wish; the driver's
// own correction takes the switch instead of the camera; otherwise the camera gets the letter.
result viewvexa::set_correction_switch(host_correction_switch which, int32_t value) {
  vexa_camstate& c = m_camstate;
  const bool dark = which == host_correction_switch::dark;
  const bool on = value == propvalue::off_on::on;
  const flags<prop_group> moved = dark ? prop_group::corrections | prop_group::image_format : prop_group::corrections;
  if (c.m_deferCorrections != 0 && is_imageproc_mode()) {
    (dark ? c.m_subtractRequested : c.m_shadingRequested) = on ? 1 : 0;
    m_changes.raise(moved);
    return ZYRA_OK;
  }
  zyra_property& property = *m_properties.device(dark ? pi::subtract : pi::shading_correction);
  if (m_options.m_flags2.has(camera_flags2::option_z50107)) {
    if (m_calibrationFiles != nullptr) m_calibrationFiles->switch_host_correction(which, on);
    property.set_value(value);
    return ZYRA_OK;
  }
  ZYRA_TRY(set_char_command_from_property(m_sends, property, dark ? c.m_cmdBGC : c.m_cmdSHC, value, k_offOnLetters));
  if (dark) m_changes.raise(prop_group::image_format);
  return ZYRA_OK;
}
result viewvexa::set_subtract(int32_t value) { return set_correction_switch(host_correction_switch::dark, value); }
result viewvexa::set_shading(int32_t value) { return set_correction_switch(host_correction_switch::shading, value); }

bool viewvexa::get_memory_values(const command& plain, const cmd_long& numbered, uint32_t& attribute, intset& values) {
  if (plain.is_supported()) {
    attribute = get_command_attribute(plain);
    values.clear();
    return true;
  }
  return get_command_valuelist(numbered, attribute, values);
}
bool viewvexa::get_subtractmemory_values(uint32_t& attribute, intset& values) {
  return get_memory_values(m_camstate.m_cmdBGP, m_camstate.m_cmdBGPLong, attribute, values);
}
bool viewvexa::get_shadingmemory_values(uint32_t& attribute, intset& values) {
  return get_memory_values(m_camstate.m_cmdSHP, m_camstate.m_cmdSHPLong, attribute, values);
}
bool viewvexa::get_subtractstore_values(uint32_t& attribute, intset& values) {
  return get_memory_values(m_camstate.m_cmdBGD, m_camstate.m_cmdBGDLong, attribute, values);
}
bool viewvexa::get_shadingstore_values(uint32_t& attribute, intset& values) {
  return get_memory_values(m_camstate.m_cmdSHD, m_camstate.m_cmdSHDLong, attribute, values);
}

bool viewvexa::get_memory(const command& plain, const cmd_long& numbered, int32_t& memory) {
  if (plain.is_supported()) {
    memory = 1;
    return true;
  }
  return get_command_value(numbered, memory);
}
bool viewvexa::get_subtractmemory(int32_t& memory) {
  return get_memory(m_camstate.m_cmdBGP, m_camstate.m_cmdBGPLong, memory);
}
bool viewvexa::get_shadingmemory(int32_t& memory) {
  return get_memory(m_camstate.m_cmdSHP, m_camstate.m_cmdSHPLong, memory);
}

// The memory a correction uses. Kinds 5 and 14 switch the correction off while the camera loads
// the memory; kind 10 loads the driver's calibration file of that number and sends nothing.
result viewvexa::set_correction_memory(host_correction_switch which, int32_t memory) {
  vexa_camstate& c = m_camstate;
  const bool dark = which == host_correction_switch::dark;
  cmd_char& correction = dark ? c.m_cmdBGC : c.m_cmdSHC;
  cmd_noparam& plain = dark ? c.m_cmdBGP : c.m_cmdSHP;
  cmd_long& numbered = dark ? c.m_cmdBGPLong : c.m_cmdSHPLong;
  if (c.m_calibKind == calib_kind::driver_files) {
    m_changes.raise(prop_group::corrections, {});
    const bool loaded = m_calibrationFiles != nullptr && m_calibrationFiles->load_file(memory);
    return loaded ? ZYRA_OK : ZYRAERR_NOCALIBDATA;
  }
  bool switched_off = false;
  if ((c.m_calibKind == calib_kind::camera_tdi_lut || c.m_calibKind == calib_kind::camera_memories) &&
      correction.is_value(k_onLetter)) {
    switched_off = m_commands.set_command_char(correction, k_offLetter).succeeded();
  }
  if (plain.is_writable()) return m_commands.send_command_noparam(plain);
  if (c.m_memoryResendFlag != 0) numbered.m_state.set(cmd_state::dirty);
  result answer = m_commands.set_command_value(numbered, memory);
  cmd_char& status = dark ? c.m_cmdBGQ : c.m_cmdSHQ;
  if (answer.succeeded() && status.is_readable()) answer = m_commands.wait_calibration(numbered);
  if (switched_off) m_commands.set_command_char(correction, k_onLetter).ignore();
  return answer;
}
result viewvexa::set_subtractmemory(int32_t memory) {
  return set_correction_memory(host_correction_switch::dark, memory);
}
result viewvexa::set_shadingmemory(int32_t memory) {
  return set_correction_memory(host_correction_switch::shading, memory);
}

result viewvexa::set_correction_store(host_correction_switch which, int32_t memory) {
  vexa_camstate& c = m_camstate;
  const bool dark = which == host_correction_switch::dark;
  cmd_noparam& plain = dark ? c.m_cmdBGD : c.m_cmdSHD;
  if (plain.is_writable()) return m_commands.send_command_noparam(plain);
  cmd_long& numbered = dark ? c.m_cmdBGDLong : c.m_cmdSHDLong;
  const result answer = m_commands.set_command_value(numbered, memory);
  cmd_char& status = dark ? c.m_cmdBGQ : c.m_cmdSHQ;
  if (answer.succeeded() && status.is_readable()) return m_commands.wait_calibration(numbered);
  return answer;
}
result viewvexa::set_subtractstore(int32_t memory) {
  return set_correction_store(host_correction_switch::dark, memory);
}
result viewvexa::set_shadingstore(int32_t memory) {
  return set_correction_store(host_correction_switch::shading, memory);
}

bool viewvexa::get_subtractoffset_range(uint32_t& attribute, imageop_range& range) {
  return get_command_range(m_camstate.m_cmdBGO, attribute, range);
}
bool viewvexa::get_darkcalibsamples_range(uint32_t& attribute, imageop_range& range) {
  return get_command_range(m_camstate.m_cmdBGN, attribute, range);
}
bool viewvexa::get_shadingcalibsamples_range(uint32_t& attribute, imageop_range& range) {
  return get_command_range(m_camstate.m_cmdSHN, attribute, range);
}
bool viewvexa::get_subtractoffset(int32_t& offset) { return get_command_value(m_camstate.m_cmdBGO, offset); }
bool viewvexa::get_darkcalibsamples(int32_t& samples) { return get_command_value(m_camstate.m_cmdBGN, samples); }
bool viewvexa::get_shadingcalibsamples(int32_t& samples) { return get_command_value(m_camstate.m_cmdSHN, samples); }
bool viewvexa::get_averagingframes(int32_t& frames) { return get_command_value(m_camstate.m_cmdAVN, frames); }
bool viewvexa::get_recursiveframes(int32_t& frames) { return get_command_value(m_camstate.m_cmdRCN, frames); }
bool viewvexa::get_averagingframes_values(uint32_t& attribute, intset& values) {
  return get_command_valuelist(m_camstate.m_cmdAVN, attribute, values);
}
bool viewvexa::get_recursiveframes_values(uint32_t& attribute, intset& values) {
  return get_command_valuelist(m_camstate.m_cmdRCN, attribute, values);
}

// The camera's offset counts in 12-bit units; an 8-bit output shows it without the low bits.
result viewvexa::set_subtractoffset(int32_t offset) {
  const zyra_property* depth = m_properties.device(pi::bit_per_channel);
  const bool eight_bit = depth != nullptr && depth->is_readable() && depth->get_int() == k_eightBits;
  return m_commands.set_command_value(m_camstate.m_cmdBGO, eight_bit ? offset << k_eightBitOffsetShift : offset);
}
result viewvexa::set_darkcalibsamples(int32_t samples) {
  return m_commands.set_command_value(m_camstate.m_cmdBGN, samples);
}
result viewvexa::set_shadingcalibsamples(int32_t samples) {
  return m_commands.set_command_value(m_camstate.m_cmdSHN, samples);
}
result viewvexa::set_recursiveframes(int32_t frames) {
  return m_commands.set_command_value(m_camstate.m_cmdRCN, frames);
}
result viewvexa::set_averagingframes(int32_t frames) {
  if (!m_camstate.m_cmdAVN.is_writable()) return ZYRA_OK;
  return m_commands.set_command_value(m_camstate.m_cmdAVN, frames);
}

bool viewvexa::get_shadingcalibtarget_range(uint32_t& attribute, imageop_range& range) {
  const cmd_long& shv = m_camstate.m_cmdSHV;
  if (!shv.is_supported() || !shv.has_range()) return false;
  return get_command_range(shv, attribute, range);
}
bool viewvexa::get_shadingcalibtarget(int32_t& target) {
  const cmd_long& shv = m_camstate.m_cmdSHV;
  if (!shv.is_supported()) return false;
  target = shv.get_adjustedvalue();
  return true;
}
result viewvexa::set_shadingcalibtarget(int32_t target) {
  if (!m_camstate.m_cmdSHV.is_supported()) return ZYRAERR_NOTSUPPORT;
  return m_commands.set_command_value(m_camstate.m_cmdSHV, target);
}

bool viewvexa::can_store_calibration(host_correction_switch which) const {
  const cmd_char& start = which == host_correction_switch::dark ? m_camstate.m_cmdBGSChar : m_camstate.m_cmdSHSChar;
  return start.is_allowed(k_storeLetter);
}

result viewvexa::get_calibration_status(host_correction_switch which, int32_t& status) {
  const bool dark = which == host_correction_switch::dark;
  cmd_char& letter = dark ? m_camstate.m_cmdBGQ : m_camstate.m_cmdSHQ;
  ZYRA_TRY(m_commands.query_command(letter));
  status = 0;
  for (const calibration_status_row& row : k_calibrationStatus) {
    if (letter.get_value() == row.letter) status = (dark ? k_darkStatusBase : k_shadingStatusBase) + row.step;
  }
  return ZYRA_OK;
}

result viewvexa::get_calibstatus(int32_t& status) {
  const zyra_property* mode = m_properties.device(pi::capture_mode);
  if (mode != nullptr && mode->is_readable()) {
    if (mode->get_int() == propvalue::capture_mode::dark_calibration) {
      return get_calibration_status(host_correction_switch::dark, status);
    }
    if (mode->get_int() == propvalue::capture_mode::shading_calibration) {
      return get_calibration_status(host_correction_switch::shading, status);
    }
  }
  return k_noCalibrationStatus;
}

bool viewvexa::is_darkcalib_available() { return m_camstate.m_cmdBGS.is_writable(); }
bool viewvexa::is_shadingcalib_available() { return m_camstate.m_cmdSHS.is_writable(); }
bool viewvexa::needs_darkcalib_finish() { return m_camstate.m_cmdBGM.is_writable(); }
bool viewvexa::needs_shadingcalib_finish() {
  return m_camstate.m_cmdSHM.is_writable() || m_camstate.m_cmdSHMLong.is_writable();
}

bool viewvexa::has_subtractmemory() { return m_camstate.m_cmdBGP.m_state.has(cmd_state::query_only); }
bool viewvexa::has_shadingmemory() { return m_camstate.m_cmdSHP.m_state.has(cmd_state::query_only); }

// One interframe function on or off. The older cameras carry the recursive filter and the spot
// noise reducer in "REC". While the interframe decision holds the command at its override letter
// the host's letter waits as the pending one, and the base view stores nothing.
result viewvexa::set_interframe_alu(char function, bool on) {
  vexa_camstate& c = m_camstate;
  if (m_typeCode == k_typeMinimumHold) {
    if (on && function != interframe_letter_spot_noise) return ZYRAERR_NOTSUPPORT;
    m_imageProcFlags.set(imageproc_flag::minimum_hold, on);
    if (on) m_holdFrameCount = k_minimumHoldFrames;
    return ZYRA_OK;
  }
  const bool ipr = c.m_cmdIPR.is_writable();
  cmd_char& cmd = ipr ? c.m_cmdIPR : c.m_cmdREC;
  int32_t letter = function;
  if (!ipr) {
    if (function == interframe_letter_recursive) {
      letter = k_onLetter;
    } else if (function != interframe_letter_spot_noise) {
      return ZYRAERR_UNREACH;
    }
  }
  if (!on) letter = k_offLetter;
  if (!cmd.get_ignorepending()) return m_commands.set_command_char(cmd, letter);
  // A command without an override letter keeps what it has; the host's letter waits all the same.
  if (const std::optional<int32_t> held = cmd.get_altletter()) ZYRA_TRY(m_commands.set_command_char(cmd, *held));
  cmd.set_pending(letter);
  return setter_stored_itself;
}

}  // namespace zyra
