#include "vexa/setups/z6101_setups.h"

#include <string>
#include <string_view>

#include "vexa/setups/vexa2_setups.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/frame_shutter_model.h"
#include "vexa/timing/shutter_time_model.h"

namespace zyra {

namespace {

constexpr int32_t k_min_api_level = 310;
constexpr uint32_t k_z6101_channels = 1;
constexpr uint32_t k_wide_channels = 2;
constexpr int32_t k_z6101_family = 7;
constexpr int32_t k_option_family = 6;  // the ER models with the T option
constexpr int32_t k_hr_family = 8;
constexpr double k_fast_clock = 1e9;        // Hz
constexpr double k_z6113_clock = 4e7;       // Hz
constexpr double k_readout_delay = 0.002;   // s
constexpr double k_frames_exposure = 10.0;  // s, the longest exposure counted in frames
constexpr int32_t k_longest_est = 95040;    // lines
constexpr int32_t k_qrt_readout = 20;

constexpr int_range k_gain_or_offset{.min = 0, .max = 255, .step = 1, .initial = 0};
constexpr vexa_modepattern k_frames_pattern{.amd = 'E', .emd = 'F', .triggerState = 2};
constexpr vexa_modepattern k_emd_t_pattern{.amd = 'E', .emd = 'T', .triggerState = 2};
constexpr int32_t k_frames_mode = 9;
constexpr int32_t k_option_t_mode = 31;

void set_area(vexa_camstate& camera, int32_t width, int32_t height) {
  camera.m_sensorWidth = width;
  camera.m_sensorHeight = height;
}

void set_classes(vexa_camstate& camera, int32_t readout, int32_t horizontal, int32_t vertical) {
  camera.m_readoutClass = readout;
  camera.m_hsubarrayClass = horizontal;
  camera.m_vsubarrayClass = vertical;
}

// The family, the grabber channels and the host interface level that each of these models asks for.
void set_family(vexa_camstate& camera, int32_t family, uint32_t channels) {
  camera.m_family = family;
  camera.m_channelMask = channels;
  camera.m_minApiLevel = k_min_api_level;
}

bool is_10bit_model(const vexa_camstate& camera) {
  // The pattern is split so that its "??-" is not read as a trigraph.
  constexpr std::string_view ten_bit_models =
      "Z6101-?"
      "?-10*";
  return model_is(camera, ten_bit_models);
}

// Subarray commands by class: free in steps of 8, or fixed at the full extent.
void offer_subarray(int32_t subarray_class, cmd_long& position, cmd_long& size, int32_t extent) {
  constexpr int32_t free_class = 2, free_class_hr = 5, fixed_class = 9;
  if (subarray_class == free_class || subarray_class == free_class_hr) {
    offer_free_subarray(position, size, extent);
  } else if (subarray_class == fixed_class) {
    fix_value(position, 0);
    fix_value(size, extent);
  }
}

void offer_sensor_modes(vexa_camstate& camera) {
  if (camera.m_readoutClass == k_qrt_readout) {
    offer_letters(camera.m_cmdSMD, "NA");
  } else if (camera.m_hsubarrayClass == 1 && camera.m_vsubarrayClass == 1) {
    offer_letters(camera.m_cmdSMD, "NS");
  } else if (camera.m_hsubarrayClass == 5 && camera.m_vsubarrayClass == 5) {
    offer_letters(camera.m_cmdSMD, "SIA");
  } else {
    offer_letters(camera.m_cmdSMD, "NSA");
  }
}

// "NMD" picks frames ("FBL") or lines ("SHT"); "EST" counts lines of the external exposure.
void offer_count_exposure(vexa_camstate& camera) {
  count_limits limits{.maxFrames = camera.m_cmdFBL.effective_value(), .maxLines = camera.m_cmdSHT.effective_value()};
  camera.m_timing->get_countlimits(camera, limits);
  offer_range(camera.m_cmdSHT, {.min = 1, .max = limits.maxLines, .step = 1, .initial = limits.maxLines});
  // A camera that takes one frame only shows "FBL" 1 and keeps it.
  int32_t frame_step = limits.maxFrames == 1 ? 0 : 1;
  offer_range(camera.m_cmdFBL, {.min = 1, .max = limits.maxFrames, .step = frame_step, .initial = 1});
  offer_range(camera.m_cmdEST, {.min = 1, .max = k_longest_est, .step = 1, .initial = limits.maxLines});
}

// The letters after "ER" in the model text: 'P' adds the frames mode, 'T' the T mode without
// subarray. The ER-04H864 has neither and keeps its subarray.
std::string read_er_options(vexa_camstate& camera) {
  constexpr size_t longest_options = 31;
  const std::string& model = camera.m_cmdCAI_T.get_value();
  size_t er = model.find("ER");
  if (er == std::string::npos) return {};
  if (model.compare(er, std::string::npos, "ER-04H864") == 0) {
    camera.m_hsubarrayClass = 1;
    camera.m_vsubarrayClass = 1;
    return {};
  }
  // "CAI T" holds at most 32 characters, so no more than 30 follow "ER" and the cut drops none.
  std::string options;
  for (char letter : std::string_view(model).substr(er + 2)) {
    if (options.size() >= longest_options) break;
    if (letter == 'P') {
      options += 'P';
      set_mode_pattern(camera, k_frames_mode, k_frames_pattern);
    } else if (letter == 'T') {
      options += 'T';
      set_mode_pattern(camera, k_option_t_mode, k_emd_t_pattern);
      camera.m_hsubarrayClass = 1;
      camera.m_vsubarrayClass = 1;
    }
  }
  return options;
}

void offer_lamp_and_hold_region(vexa_camstate& camera) {
  offer_letters(camera.m_cmdLMD, "HL");
  offer_letters(camera.m_cmdSHAChar, "M");
}

void clear_sync_modes(vexa_camstate& camera) { clear_mode_patterns(camera, {13, 14, 15, 16, 17, 18}); }

}  // namespace

void setup_Z6101_common(vexa_camstate& c) {
  c.m_readoutSpeedKind = readout_speed_kind::none;
  offer_letters(c.m_cmdAMD, "NE");
  offer_letters(c.m_cmdEMD, "EL");
  if (has_mode_pattern(c, k_frames_mode) || has_mode_pattern(c, 17)) offer_letters(c.m_cmdEMD, "F");
  offer_letters(c.m_cmdATP, "NP");
  offer_values(c.m_cmdSPX, {1, 2, 4, 8});
  if (is_10bit_model(c)) {
    offer_values(c.m_cmdADS, {10, 8});
  } else {
    offer_values(c.m_cmdADS, {12, 8});
  }
  offer_letters(c.m_cmdESC, "BDI");
  c.m_softwareSourceLetter = 'I';
  c.m_externalSourceLetter = 'B';
  c.m_connectorLetters[1] = 'I';
  c.m_connectorLetters[2] = 'B';
  c.m_connectorLetters[3] = 'D';
  c.m_captureKind = capture_kind::amd_lock_start;
  c.m_startRearmKind = start_rearm_kind::nmd_restart;
  c.m_exposureKindInternal = exposure_kind::nmd_frames_or_lines;
  c.m_exposureKindExternal = exposure_kind::est_lines;
  c.m_exposureTimingKind = exposure_timing_kind::internal_or_start;
  offer_sensor_modes(c);
  offer_letters(c.m_cmdSFD, "FO");
  offer_letters(c.m_cmdSHAChar, "FK");
  offer_range(c.m_cmdCEO, k_gain_or_offset);
  offer_range(c.m_cmdCEG, k_gain_or_offset);
  offer_subarray(c.m_hsubarrayClass, c.m_cmdSHO, c.m_cmdSHW, c.m_sensorWidth);
  offer_subarray(c.m_vsubarrayClass, c.m_cmdSVO, c.m_cmdSVW, c.m_sensorHeight);
  if (is_10bit_model(c)) {
    offer_values(c.m_cmdCAI_I, {8, 10});
  } else {
    offer_values(c.m_cmdCAI_I, {8, 10, 12});
  }
  make_read_only(c.m_cmdCAI_I);
  offer_letters(c.m_cmdNMD, "SFN");
  // Without a timing model the counts have no limits, and the camera gets no count commands.
  if (c.m_timing) offer_count_exposure(c);
  c.m_capFlags.set(capability::fbl_while_capturing);
  c.m_maxFramesExposure = k_frames_exposure;
  c.m_capFlags.set(capability::command_delay_in_e);
  c.m_triggerOptionBits.set(trigger_option::timer_armed_at_setup);
  c.m_readoutDelay = k_readout_delay;
}

void setup_Z6101_95(vexa_camstate& camera) {
  set_area(camera, 1280, 1024);
  camera.m_timingClock = k_fast_clock;
  set_classes(camera, 2, 1, 1);
  camera.m_timing = new_timinginfo_fblsht_type1();
  setup_Z6101_common(camera);
  switch_off(camera.m_cmdATP);
  switch_off(camera.m_cmdSPX);
  switch_off(camera.m_cmdADS);
  camera.m_triggerOptionBits.set(trigger_option::model_0x800);
  set_family(camera, k_z6101_family, k_z6101_channels);
}

void setup_Z6101_95NR(vexa_camstate& camera) {
  constexpr int32_t binning_from_camera_list = 2;
  set_area(camera, 1280, 1024);
  camera.m_timingClock = k_fast_clock;
  set_classes(camera, 3, 1, 1);
  camera.m_timing = new_timinginfo_fblsht_type1();
  setup_Z6101_common(camera);
  camera.m_cmdSPX.clear_values();
  if (model_is(camera, "Z6101-95-1?SC")) {
    make_read_only(camera.m_cmdCAI_B);
    camera.m_binningListMode = binning_from_camera_list;
  } else if (model_is(camera, "Z6101-95-1?NR*")) {
    offer_values(camera.m_cmdSPX, {2, 4});
  } else {
    offer_values(camera.m_cmdSPX, {2, 4, 8});
  }
  camera.m_triggerOptionBits.set(trigger_option::model_0x800);
  set_family(camera, k_z6101_family, k_z6101_channels);
}

void setup_Z6101_95NRK(vexa_camstate& camera) {
  set_area(camera, 1344, 1024);
  camera.m_timingClock = k_fast_clock;
  set_classes(camera, 3, 1, 1);
  camera.m_timing = new_timinginfo_fblsht_type3();
  setup_Z6101_common(camera);
  offer_letters(camera.m_cmdSHAChar, "M");
  reoffer_values(camera.m_cmdSPX, {2, 4, 8});
  camera.m_triggerOptionBits.set(trigger_option::model_0x800);
  set_family(camera, k_z6101_family, k_z6101_channels);
}

void setup_Z6101_95ER(vexa_camstate& camera) {
  constexpr double mode_busy_time = 0.12;  // s the camera needs after "AMD" and "EST"
  offer_lamp_and_hold_region(camera);
  set_area(camera, 1344, 1024);
  camera.m_hsubarrayClass = 2;
  camera.m_vsubarrayClass = 2;
  std::string options = read_er_options(camera);
  make_read_only(camera.m_cmdCAI_O);
  camera.m_cmdCAI_O.store_value(options);
  camera.m_timingClock = k_fast_clock;
  camera.m_timing = new_timinginfo_fblsht_type4();
  setup_Z6101_common(camera);
  camera.m_cmdAMD.m_busyTime = mode_busy_time;
  camera.m_cmdEST.m_busyTime = mode_busy_time;
  bool option_t = has_mode_pattern(camera, k_option_t_mode);
  set_family(camera, option_t ? k_option_family : k_z6101_family, k_z6101_channels);
  camera.m_readoutClass = option_t ? 1 : 4;
  camera.m_triggerOptionBits.set(trigger_option::model_0x800);
  camera.m_externalPaceTime = mode_busy_time;
}

// No timing model: the counts stay unsupported (see setup_Z6101_common).
void setup_Z6101_95E03(vexa_camstate& camera) {
  offer_lamp_and_hold_region(camera);
  set_area(camera, 1344, 1024);
  set_classes(camera, 2, 1, 1);
  setup_Z6101_common(camera);
  set_family(camera, k_z6101_family, k_z6101_channels);
  offer_pulse_width_form(camera, {.offset = 1.58e-5, .unit = 6.781e-8, .exposureControl = false, .startWidth = 1});
  offer_range(camera.m_cmdUSO, {.min = 0, .max = 1814, .step = 1, .initial = 0});
  offer_range(camera.m_cmdUSW, {.min = 1, .max = 1815, .step = 1, .initial = 1});
  offer_range(camera.m_cmdMGS, {.min = 1, .max = 65535, .step = 1, .initial = 1});
  camera.m_amdRestoreBits.set(amd_restore::restore_e_after_u);
}

void setup_Z6101_95HR(vexa_camstate& camera) {
  set_area(camera, 4000, 2624);
  camera.m_timingClock = 1e8;
  set_classes(camera, 6, 5, 5);
  camera.m_timing = new_timinginfo_aetsht_type6();
  setup_Z6101_common(camera);
  camera.m_startRearmKind = start_rearm_kind::aet_time_b;
  camera.m_exposureKindInternal = exposure_kind::aet_time;
  camera.m_exposureKindExternal = exposure_kind::aet_time;
  reoffer_letters(camera.m_cmdNMD, "TSN");
  set_mode_pattern(camera, 4, k_emd_t_pattern);
  reoffer_letters(camera.m_cmdEMD, "ELT");
  reoffer_letters(camera.m_cmdESC, "B");
  clear_mode_patterns(camera, {13, 14});
  offer_real_range(camera.m_cmdAETTime, {.min = 0, .max = 10, .step = 0.001});
  if (firmware_from(camera, "1.03.40")) camera.m_cmdAETTime.m_dialect = range_dialect::percent;
  switch_off(camera.m_cmdSHAChar);
  reoffer_values(camera.m_cmdSPX, {2, 4});
  camera.m_cmdSPX.m_changeMask.set(prop_group::trigger);
  camera.m_cmdSPX.m_changeMask2.set(prop_group::trigger);
  camera.m_cmdSMD.m_changeMask2.set(prop_group::trigger);
  // The second "INF" part begins with the sensor grade; grades below 'C' keep "SMD" 'A' internal.
  const std::string& grade = camera.m_infPart2;
  if (grade.empty() || static_cast<signed char>(grade.front()) < 'C')
    camera.m_setupOptionBits.set(setup_option::smd_a_internal_only);
  camera.m_triggerOptionBits.clear(trigger_option::timer_armed_at_setup);
  set_family(camera, k_hr_family, k_wide_channels);
}

// A special build that this driver does not grab from: it keeps a channel mask of 0, so it is
// never enumerated.
void setup_Z6101_95ERSP1(vexa_camstate& camera) {
  set_classes(camera, 1, 1, 1);
  camera.m_family = k_z6101_family;
  camera.m_minApiLevel = k_min_api_level;
}

void setup_Z6105(vexa_camstate& camera) {
  constexpr double frames_exposure = 1.0;  // s
  set_area(camera, 1280, 1024);
  camera.m_timingClock = k_fast_clock;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  set_classes(camera, 36, 1, 2);
  camera.m_timing = new_timinginfo_fblsht_type35();
  setup_Z6101_common(camera);
  reoffer_values(camera.m_cmdSPX, {1, 2});
  camera.m_maxFramesExposure = frames_exposure;
  set_family(camera, k_z6101_family, k_z6101_channels);
}

void setup_Z6105_10(vexa_camstate& camera) {
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  set_classes(camera, 4, 2, 2);
  set_family(camera, k_z6101_family, k_z6101_channels);
}

void setup_Z6113_common(vexa_camstate& c) {
  constexpr size_t option_letters_from = 8;  // the ninth character of the model text
  c.m_readoutSpeedKind = readout_speed_kind::none;
  if (c.m_readoutClass != k_qrt_readout) {
    c.m_capFlags.set(capability::ini_handshake);
    set_area(c, 1344, 1024);
    const std::string& model = c.m_cmdCAI_T.get_value();
    if (model.size() > option_letters_from && model.find('P', option_letters_from) != std::string::npos)
      set_mode_pattern(c, k_frames_mode, k_frames_pattern);
  }
  offer_letters(c.m_cmdLMD, "HL");
  offer_letters(c.m_cmdSHAChar, "M");
  setup_Z6101_common(c);
  c.m_cmdAMD.m_retryCount = 6;
  reoffer_letters(c.m_cmdESC, "MI");
  c.m_softwareSourceLetter = 'I';
  c.m_externalSourceLetter = 'M';
  c.m_connectorLetters[1] = 'I';
  c.m_connectorLetters[3] = 'M';
  switch_off(c.m_cmdCEO);
  c.m_cmdCEG.clear_values();
  offer_range(c.m_cmdCEG, {.min = 0, .max = 1, .step = 1, .initial = 0});
  c.m_capFlags.set(capability::fbl_on_vertical_change);
  c.m_capFlags.set(capability::full_frame_is_no_subarray);
  c.m_capFlags.set(capability::fbl_while_capturing);
  c.m_cmdFBL.m_dialect = range_dialect::percent;
  set_family(c, k_z6101_family, k_standard_channels);
}

void setup_Z6113(vexa_camstate& camera) {
  set_classes(camera, 4, 2, 2);
  camera.m_timingClock = k_z6113_clock;
  if (firmware_below(camera, "1.3")) {
    camera.m_timing = new_timinginfo_fblsht_type41(1);
  } else {
    camera.m_timing = new_timinginfo_fblsht_type41late();
  }
  setup_Z6113_common(camera);
  if (firmware_below(camera, "1.1")) clear_sync_modes(camera);
  camera.m_featureOptions.set(feature_option::exposure_time_control);
}

void setup_Z6113_01(vexa_camstate& camera) {
  set_classes(camera, 4, 2, 2);
  camera.m_timingClock = 29491200;
  camera.m_timing = new_timinginfo_fblsht_type41(0);
  setup_Z6113_common(camera);
  camera.m_channelMask = k_wide_channels;
}

void setup_Z6113_00C(vexa_camstate& camera) {
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  offer_letters(camera.m_cmdAMD, "NE");
  offer_letters(camera.m_cmdNMD, "NSF");
  // The '/' of the camera's "I/E" allows the letter that 'O' also stands for.
  offer_letters(camera.m_cmdTMD, "I/E");
  offer_range(camera.m_cmdFBL, {.min = 1, .max = 100, .step = 1, .initial = 1});
  offer_range(camera.m_cmdSVB, {.min = 1, .max = 29999, .step = 1, .initial = 1});
  offer_range(camera.m_cmdHLN, {.min = 1500, .max = 30000, .step = 1, .initial = 1500});
  offer_range(camera.m_cmdCEG, k_gain_or_offset);
  set_classes(camera, 1, 1, 1);
  constexpr int32_t line_camera_family = 1;
  set_family(camera, line_camera_family, k_standard_channels);
}

void setup_Z6113_53(vexa_camstate& camera) {
  set_classes(camera, 9, 1, 1);
  camera.m_timingClock = k_z6113_clock;
  camera.m_timing = new_timinginfo_fblsht_type44();
  setup_Z6113_common(camera);
}

void setup_Z6113_50C(vexa_camstate& camera) {
  set_classes(camera, 3, 1, 1);
  camera.m_timingClock = k_z6113_clock;
  camera.m_timing = new_timinginfo_fblsht_type44();
  setup_Z6113_common(camera);
  reoffer_values(camera.m_cmdSPX, {1, 2, 4, 8, 816});
  if (firmware_below(camera, "1.0H")) clear_sync_modes(camera);
}

void setup_Z6113_16C(vexa_camstate& camera) {
  set_classes(camera, 4, 2, 2);
  camera.m_timingClock = k_z6113_clock;
  camera.m_timing = new_timinginfo_fblsht_type46();
  setup_Z6113_common(camera);
  if (firmware_below(camera, "1.1")) clear_sync_modes(camera);
  reoffer_values(camera.m_cmdSPX, {1, 2, 4});
  switch_off(camera.m_cmdLMD);
  offer_range(camera.m_cmdFBL, {.min = 1, .max = 65535, .step = 1, .initial = 1});
}

void setup_Z6113_forQRT(vexa_camstate& camera) {
  constexpr int32_t fixed_subarray = 9;
  set_classes(camera, k_qrt_readout, fixed_subarray, fixed_subarray);
  camera.m_timingClock = k_z6113_clock;
  camera.m_timing = new_timinginfo_Z6113_forQRT();
  set_area(camera, 288, 64);
  setup_Z6113_common(camera);
  camera.m_exposureKindInternal = exposure_kind::sht_or_fixed;
  reoffer_values(camera.m_cmdSPX, {4});
  offer_letters(camera.m_cmdOMD, "AL");
  camera.m_frameBundleKind = frame_bundle_kind::one;
}

void setup_Z6118(vexa_camstate& camera) {
  setup_Z6113_00C(camera);
  camera.m_cmdHLN.clear_values();
  offer_range(camera.m_cmdHLN, {.min = 696, .max = 65535, .step = 1, .initial = 696});
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdESC, "BI");
  camera.m_softwareSourceLetter = 'I';
  camera.m_externalSourceLetter = 'B';
  camera.m_connectorLetters[1] = 'I';
  camera.m_connectorLetters[2] = 'B';
  camera.m_cmdUNQ_1.set_supported();
  set_classes(camera, 4, 2, 2);
  set_family(camera, k_z6101_family, k_standard_channels);
}

}  // namespace zyra
