#include "vexa/setups/z50117_22_setups.h"

#include <initializer_list>
#include <iterator>
#include <memory>

#include "base/model_match.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/line_grid_model.h"

namespace zyra {

namespace {

constexpr int32_t k_api_level = 310;
constexpr int32_t k_line_grid_flag = 1;
constexpr int32_t k_type_z50117_34_early = 107;
constexpr int32_t k_type_z50117_33 = 106;
constexpr int32_t k_ssw_temperature = 0x100;     // "SSW": the head reports its temperature
constexpr double k_head_temperature_min = -100;  // degrees Celsius
constexpr double k_head_temperature_max = 50;
constexpr int32_t k_fan_off = 1;
constexpr int32_t k_fan_on = 2;
constexpr int32_t k_postreadback_early_lines = 103;

constexpr sensor_constants k_sensor{.clock = 266e6,
                                    .width = 2048,
                                    .height = 2048,
                                    .bits = 16,
                                    .cell = 6.5e-6,
                                    .readoutDelay = 0.0001,
                                    .minApiLevel = k_api_level};
constexpr real_range k_exposure_times{.min = 0.001, .max = 10, .step = 1e-8};
constexpr double k_exposure_default = 0.00999771;  // s
constexpr int32_t k_exposure_digits = -8;
constexpr int32_t k_delay_digits = -5;

struct mode_row {
  int32_t code;
  vexa_modepattern pattern;
};

// The light-sheet ("L"), window ("W") and dual-exposure ("D") pattern groups.
constexpr mode_row k_l_patterns[] = {
    {46, pattern('L', any, any, 'I', any, 0)}, {47, pattern('L', any, any, 'E', any, 2)},
    {49, pattern('L', any, any, 'S', any, 2)}, {50, pattern('L', any, any, 'E', any, 1)},
    {51, pattern('L', any, any, 'S', any, 1)},
};
constexpr mode_row k_w_patterns[] = {
    {54, pattern('W', any, any, any, 'I', 0)}, {55, pattern('W', any, any, any, 'E', 2)},
    {56, pattern('W', any, any, any, 'L', 2)}, {57, pattern('W', any, any, any, 'R', 2)},
    {58, pattern('W', any, any, any, 'S', 2)}, {59, pattern('W', any, any, any, 'E', 1)},
    {60, pattern('W', any, any, any, 'S', 1)},
};
constexpr mode_row k_d_patterns[] = {
    {67, pattern('D', any, any, 'I', any, 0)}, {68, pattern('D', any, any, 'E', any, 2)},
    {70, pattern('D', any, any, 'S', any, 2)}, {71, pattern('D', any, any, 'E', any, 1)},
    {72, pattern('D', any, any, 'S', any, 1)},
};
// The window mode with the pulsed ('U') line, in place of modes 58 and 60.
constexpr mode_row k_u_patterns[] = {
    {63, pattern('W', any, any, any, 'U', 2)},
    {64, pattern('W', any, any, any, 'U', 1)},
};
// The window mode serving the normal slots, when the camera offers nothing else.
constexpr mode_row k_window_as_normal[] = {
    {4, pattern('W', any, any, any, 'E', 2)},  {5, pattern('W', any, any, any, 'L', 2)},
    {6, pattern('W', any, any, any, 'R', 2)},  {8, pattern('W', any, any, any, 'S', 2)},
    {13, pattern('W', any, any, any, 'E', 1)}, {16, pattern('W', any, any, any, 'S', 1)},
};
constexpr vexa_modepattern k_window_normal = pattern('W', any, any, any, 'I', 0);

template <size_t N>
void set_patterns(vexa_camstate& camera, const mode_row (&rows)[N]) {
  for (const mode_row& row : rows) set_mode_pattern(camera, row.code, row.pattern);
}

template <size_t N>
void clear_patterns(vexa_camstate& camera, const mode_row (&rows)[N]) {
  for (const mode_row& row : rows) clear_mode_patterns(camera, {row.code});
}

bool firmware_is_any(const vexa_camstate& camera, std::initializer_list<std::string_view> releases) {
  for (std::string_view release : releases) {
    if (firmware_is(camera, release)) return true;
  }
  return false;
}

void offer_trigger_delay(vexa_camstate& camera) {
  offer_real_range(camera.m_cmdATD, {.min = 0, .max = 10, .step = 1e-5});
  camera.m_cmdATD.set_digits(k_delay_digits);
}

// Four dual-view values of "SDV": two positions, then two heights.
void offer_dual_views(vexa_camstate& camera) {
  cmd_SDHV& v = camera.m_cmdSDV;
  v.set_entry(cmd_SDHV::first_offset, 0, 1020, 4, 0);
  v.set_entry(cmd_SDHV::second_offset, 0, 1020, 4, 0);
  v.set_entry(cmd_SDHV::first_size, 4, 1024, 4, 1024);
  v.set_entry(cmd_SDHV::second_size, 4, 1024, 4, 1024);
  camera.m_areaOptionBits.set(area_option::bottom_exposure_first);
}

void offer_full_vertical_subarray(vexa_camstate& camera) {
  offer_range(camera.m_cmdSVO, {.min = 0, .max = 2044, .step = 4, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = 4, .max = 2048, .step = 4, .initial = 2048});
}

void offer_line_offsets(vexa_camstate& camera) {
  camera.m_cmdOPH.set_range(0, 9, 2047, 1, 9);
  camera.m_cmdOPH.set_range(1, 0, 2047, 1, 0);
  make_read_only(camera.m_cmdECP);
}

void offer_line_period(vexa_camstate& camera) {
  offer_range(camera.m_cmdHLN, {.min = 2592, .max = 266000, .step = 1, .initial = 2592});
  offer_letters(camera.m_cmdFRD, "FB");
}

// The output triggers on three connectors: kind, polarity, delay and width.
struct connector_triggers {
  std::string_view kindDefault;  // "OSS"
  double step;                   // s, of the delay and the width
  double widthDefault;
};

void offer_connector_triggers(vexa_camstate& camera, const connector_triggers& t) {
  constexpr int32_t connectors = 3;
  offer_connector_texts(camera.m_cmdOSSListCh, t.kindDefault, {"R", "P1", "P2", "P3", "E", "H", "L"});
  camera.m_cmdOSSListCh.m_allChannels = 1;
  offer_channel_letters(camera.m_cmdOTPCh, connectors, "NP", 'N');
  camera.m_cmdOTPCh.m_allChannels = 1;
  offer_channel_real_range(camera.m_cmdOTDCh, connectors, {.min = 0, .max = 10, .step = t.step}, 0);
  camera.m_cmdOTDCh.m_allChannels = 1;
  offer_channel_real_range(camera.m_cmdOTWCh, connectors, {.min = t.step, .max = 10, .step = t.step}, t.widthDefault);
  camera.m_cmdOTWCh.m_allChannels = 1;
}

// The sub-readout commands of the window firmwares.
void offer_sub_readout(vexa_camstate& camera, bool long_counts) {
  offer_letters(camera.m_cmdSRM, "O");
  offer_range(camera.m_cmdSRS, {.min = 4, .max = 16, .step = 4, .initial = 4});
  offer_letters(camera.m_cmdSRD, "FBDC");
  if (long_counts) {
    offer_range(camera.m_cmdSRN, {.min = 1, .max = 65535, .step = 1, .initial = 1});
    offer_range(camera.m_cmdSRT, {.min = 1, .max = 255, .step = 1, .initial = 1});
  } else {
    offer_range(camera.m_cmdSRN, {.min = 16, .max = 256, .step = 1, .initial = 16});
  }
}

// Cooling by "CAI C": water ('W') with a cooler switch, or air ('A') with the fan the view chose.
void offer_cooling(vexa_camstate& camera, std::string_view water_letters, bool fan_switch) {
  if (cooling_is(camera, "W")) {
    offer_letters(camera.m_cmdCSW, water_letters);
    keep_in_memory(camera.m_cmdCSW);
    camera.m_coolerKind = cooler_kind::csw_cooler;
  } else if (cooling_is(camera, "A")) {
    if (fan_switch) {
      offer_letters(camera.m_cmdFAN, "OF");
      camera.m_coolerKind = cooler_kind::fan_only;
    } else if (camera.m_fanSetting == k_fan_off || camera.m_fanSetting == k_fan_on) {
      offer_letters(camera.m_cmdFAN, camera.m_fanSetting == k_fan_off ? "F" : "O");
      forget_memory(camera.m_cmdFAN);
      camera.m_coolerKind = cooler_kind::none;
    }
  }
}

void offer_cooler_status(vexa_camstate& camera) {
  offer_letters(camera.m_cmdCSS, "FPR");
  make_read_only(camera.m_cmdCSS);
}

void set_sequence_selectors(vexa_camstate& camera, int32_t vsubarray_class) {
  set_selectors(camera, {.family = 18,
                         .readoutClass = 33,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = vsubarray_class,
                         .readoutSpeedKind = readout_speed_kind::progressive_form,
                         .calibKind = calib_kind::defect_contrast_regions});
  set_sequence_unit_kinds(camera);
  set_trigger_letters(camera, {.software = 'I', .external = 'B', .connector1 = 'I', .connector2 = 'B'});
  camera.m_calibOptionBits.set(calib_option::device_frame_switch);
  camera.m_globalExposureOption = 2;
  camera.m_captureOptionBits.clear(capture_option::bundle_by_binning);
}

void wait_for_status(vexa_camstate& camera, bool on) {
  constexpr int32_t status_wait_ms = 200;
  camera.m_softwareStartMode = on ? 1 : 0;
  if (on) camera.m_startSleepMs = status_wait_ms;
}

// --- type 102 ---

std::unique_ptr<timinginfo> z50117_22_timing(const vexa_camstate& camera) {
  if (firmware_compare(camera, "0.12") <= 0) return new_timinginfo_Z50117_22v012();
  if (firmware_is(camera, "2.99")) return new_timinginfo_Z50117_22(k_line_grid_flag);
  if (firmware_is(camera, "2.90")) return new_timinginfo_Z50117_22v250(k_line_grid_flag);
  if (firmware_is(camera, "2.95")) return new_timinginfo_Z50117_22v295(k_line_grid_flag);
  if (firmware_is_any(camera, {"2.71", "2.73", "2.78", "2.72", "3.10"}) || firmware_from(camera, "2.6"))
    return new_timinginfo_Z50117_22v260(k_line_grid_flag);
  if (firmware_from(camera, "2.5")) return new_timinginfo_Z50117_22v250(k_line_grid_flag);
  if (firmware_from(camera, "1.04")) return new_timinginfo_Z50117_22(k_line_grid_flag);
  if (firmware_from(camera, "1.03")) return new_timinginfo_Z50117_22v103();
  return new_timinginfo_Z50117_22v100();
}

void set_z50117_22_clock_and_timing(vexa_camstate& camera) {
  constexpr double early_clock = 250e6;
  if (firmware_compare(camera, "0.12") <= 0) {
    set_sensor(
        camera,
        {.clock = early_clock, .width = 2048, .height = 2048, .bits = 16, .cell = 6.5e-6, .minApiLevel = k_api_level});
  } else {
    set_sensor(camera, k_sensor);
  }
  camera.m_channelMask = 0x200000;
  camera.m_timing = z50117_22_timing(camera);
}

void offer_z50117_22_exposure(vexa_camstate& camera) {
  real_range range = k_exposure_times;
  double initial = k_exposure_default;
  if (firmware_below(camera, "0.80")) {
    range = {.min = 1e-5, .max = 2.7, .step = 1e-5};
    initial = 0.01;
  } else if (firmware_below(camera, "0.94")) {
    range = {.min = 1e-8, .max = 2.7, .step = 1e-8};
  } else if (firmware_below(camera, "1.04")) {
    range = {.min = 1e-8, .max = 10, .step = 1e-8};
  }
  offer_exposure_time(camera.m_cmdAETTime, range, initial, k_exposure_digits);
}

// From 0.92 the external trigger, binning and the two views.
void offer_z50117_22_trigger(vexa_camstate& camera) {
  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "ELS");
  offer_letters(camera.m_cmdSMD, "NSW");
  offer_letters(camera.m_cmdATP, "NP");
  camera.m_capFlags.set(capability::full_frame_is_no_subarray);
  camera.m_cmdSPX.set_values({1, 2, 4});
  offer_dual_views(camera);
  offer_letters(camera.m_cmdESC, "BI");
}

// From 0.94 the trigger count and delay, and the output triggers.
void offer_z50117_22_outputs(vexa_camstate& camera) {
  offer_range(camera.m_cmdATN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_trigger_delay(camera);
  offer_letters(camera.m_cmdPEC, "OF");
  offer_connector_triggers(camera, {.kindDefault = "R", .step = 1e-5, .widthDefault = 0.001});
}

// The light-sheet generation from 2.5, except the window-only and "2.99" firmwares.
void offer_light_sheet(vexa_camstate& camera) {
  if (camera.m_optionBits.has(output_option::split_view_possible) &&
      camera.m_optionBits.has(output_option::normal_as_split_view)) {
    reoffer_letters(camera.m_cmdAMD, "NES");
  } else if (camera.m_captureOptionBits.has(capture_option::sensor_switch_option)) {
    reoffer_letters(camera.m_cmdAMD, "LESN");
  } else {
    reoffer_letters(camera.m_cmdAMD, "NESL");
  }
  camera.m_cmdAETTime.m_dialect = range_dialect::percent;
  offer_letters(camera.m_cmdLSM, "IES");
  offer_full_vertical_subarray(camera);
  offer_line_offsets(camera);
  offer_line_period(camera);
  if (firmware_below(camera, "2.6")) {
    camera.m_captureOptionBits.set(capture_option::fast_readout_on_switch);
    camera.m_postReadbackAction = k_postreadback_early_lines;
  }
  offer_connector_texts(camera.m_cmdOTSListCh, "RE", {"RE", "VS", "HS"});
  if (firmware_is(camera, "2.75") || model_is(camera, "Z50117-22C-60"))
    camera.m_featureOptions.set(feature_option::hsync_every_mode);
  offer_letters(camera.m_cmdSSP, "HS");
  offer_letters(camera.m_cmdATG, "FO");
  camera.m_cmdOTDCh.set_range(0, 10, 1e-6);
  camera.m_cmdOTWCh.set_range(1e-6, 10, 1e-6);
}

// The 2.90 firmware: window mode only, with two exposures.
void offer_window_only(vexa_camstate& camera) {
  constexpr real_range wave_times{.min = 1e-8, .max = 2, .step = 1e-8};
  camera.m_channelCount = 2;
  reoffer_letters(camera.m_cmdAMD, "W");
  switch_off(camera.m_cmdSMD);
  switch_off(camera.m_cmdSDV);
  offer_letters(camera.m_cmdWMD, "I");
  offer_exposure_time(camera.m_cmdWETT, wave_times, k_exposure_default, k_exposure_digits);
  offer_exposure_time(camera.m_cmdWETB, wave_times, k_exposure_default, k_exposure_digits);
  camera.m_areaOptionBits.set(area_option::window_only);
  make_read_only(camera.m_cmdECP);
  offer_letters(camera.m_cmdSSP, "HS");
}

// The 2.99 firmware: frame bundles by "OMD".
void offer_frame_bundles(vexa_camstate& camera) {
  bool switching = camera.m_captureOptionBits.has(capture_option::sensor_switch_option);
  cmd_char& omd = camera.m_cmdOMD;
  if (omd.is_supported()) {
    reoffer_letters(omd, switching ? "PB" : "ABP");
  } else {
    offer_letters(omd, switching ? "P" : "AP");
  }
  offer_line_period(camera);
  offer_connector_texts(camera.m_cmdOTSListCh, "RE", {"RE", "FVAL", "LVAL"});
}

void offer_head_temperature(vexa_camstate& camera, bool option_v3) {
  if (firmware_is(camera, "2.74")) {
    offer_temperature_reading(camera.m_cmdTMP, k_head_temperature_min, k_head_temperature_max);
    offer_range(camera.m_cmdTST, {.min = -100, .max = 50, .step = 1, .initial = cooling_is(camera, "W") ? -20 : -10});
    keep_in_memory(camera.m_cmdTST);
  } else if ((camera.m_cmdSSW.get_adjustedvalue() & k_ssw_temperature) != 0) {
    offer_temperature_reading(camera.m_cmdTMP, k_head_temperature_min, k_head_temperature_max);
    if (option_v3) {
      camera.m_cmdTMP.m_dialect = range_dialect::percent_four;
      camera.m_cmdTMP.m_options.set(cmd_option::round_to_step);
    }
  }
}

// The window firmwares 2.71, 2.73 and 2.78 and the dual-exposure firmwares 2.72 and 3.10.
void offer_window_modes(vexa_camstate& camera) {
  bool window_firmware = firmware_is_any(camera, {"2.71", "2.73", "2.78"});
  if (!window_firmware && is_firmware_272_or_310(camera)) {
    reoffer_letters(camera.m_cmdAMD, "NESLD");
    camera.m_areaOptionBits.set(area_option::amd_d_geometry);
    offer_letters(camera.m_cmdWRD, "FB");
    return;
  }
  if (!window_firmware) return;
  bool pulsed = firmware_is(camera, "2.78");
  reoffer_letters(camera.m_cmdAMD, camera.m_optionBits.has(output_option::normal_as_split_view) ? "W" : "NESLW");
  camera.m_optionBits.set(output_option::stop_in_window_mode);
  camera.m_cmdWMD.set_supported();
  offer_letters(camera.m_cmdWMD, pulsed ? "IELRU" : "IELSR");
  offer_letters(camera.m_cmdWRD, "FBDC");
  offer_sub_readout(camera, !firmware_is(camera, "2.71"));
}

void set_trigger_patterns(vexa_camstate& camera) {
  if (firmware_below(camera, "0.92")) return;
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  clear_mode_patterns(camera, {13});
  if (firmware_from(camera, "0.94") || camera.m_triggerOptionBits.has(trigger_option::force_software_trigger)) {
    set_mode_pattern(camera, 13, pattern('E', 'E', any, any, any, 1));
    if (firmware_from(camera, "1.03")) {
      wait_for_status(camera, true);
      set_mode_pattern(camera, 16, pattern('S', any, any, any, any, 1));
    }
  }
  set_mode_pattern(camera, 6, pattern('E', 'S', any, any, any, 2));
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  camera.m_modePatterns[slot_ext_sync1] = pattern('E', 'S', any, any, any, 1);
  camera.m_modePatterns[slot_ext_edge1] = pattern('E', 'E', any, any, any, 1);
  set_trigger_letters(camera, {.software = 'I', .external = 'B', .connector1 = 'I', .connector2 = 'B'});
}

// Window mode in every slot of the normal modes, for heads that offer nothing else.
void serve_window_as_normal(vexa_camstate& camera, bool pulsed) {
  camera.m_modePatterns[slot_normal] = k_window_normal;
  set_patterns(camera, k_window_as_normal);
  if (pulsed) clear_mode_patterns(camera, {8, 16});
  clear_patterns(camera, k_l_patterns);
  clear_patterns(camera, k_w_patterns);
}

void offer_pulsed_window(vexa_camstate& camera) {
  clear_mode_patterns(camera, {58, 60});
  set_patterns(camera, k_u_patterns);
}

void set_generation_patterns(vexa_camstate& camera) {
  if (firmware_is(camera, "2.99")) {
    clear_mode_patterns(camera, {13, 16});
    camera.m_modePatterns[slot_ext_edge1].reset();
    camera.m_modePatterns[slot_ext_sync1].reset();
    wait_for_status(camera, false);
  } else if (firmware_is(camera, "2.90")) {
    camera.m_modePatterns[slot_normal].reset();
    clear_mode_patterns(camera, {4, 5, 13, 6, 8});
    set_mode_pattern(camera, 54, k_window_normal);
  } else if (firmware_is(camera, "2.95")) {
    set_patterns(camera, k_l_patterns);
  } else if (firmware_is_any(camera, {"2.71", "2.73", "2.78"})) {
    bool pulsed = firmware_is(camera, "2.78");
    set_patterns(camera, k_l_patterns);
    set_patterns(camera, k_w_patterns);
    if (pulsed) offer_pulsed_window(camera);
    if (camera.m_optionBits.has(output_option::normal_as_split_view)) serve_window_as_normal(camera, pulsed);
  } else if (is_firmware_272_or_310(camera)) {
    set_patterns(camera, k_l_patterns);
    set_patterns(camera, k_d_patterns);
  } else {
    if (firmware_from(camera, "2.5")) set_patterns(camera, k_l_patterns);
    if (camera.m_optionBits.has(output_option::split_view_possible)) {
      // The split view takes the window slots with the normal modes' records.
      constexpr int32_t normal_codes[] = {4, 5, 6, 8, 13, 16};
      auto& slots = camera.m_modePatterns;
      slots[static_cast<size_t>(*slot_of_mode(54))] = slots[slot_normal];
      for (size_t n = 0; n < std::size(normal_codes); ++n) {
        slots[static_cast<size_t>(*slot_of_mode(55 + static_cast<int32_t>(n)))] =
            slots[static_cast<size_t>(*slot_of_mode(normal_codes[n]))];
      }
    }
    if (camera.m_optionBits.has(output_option::normal_as_split_view)) {
      clear_mode_patterns(camera, {46, 47, 49, 50, 51});
      clear_patterns(camera, k_w_patterns);
    }
  }
}

// A camera that switches modes by pattern starts each mode group from its internal pattern.
void start_groups_internally(vexa_camstate& camera) {
  if (!camera.m_triggerOptionBits.has(trigger_option::pattern_mode_switch)) return;
  auto& slots = camera.m_modePatterns;
  auto replace = [&](int32_t code, size_t companion) {
    auto& slot = slots[static_cast<size_t>(*slot_of_mode(code))];
    if (slot) slot = slots[companion];
  };
  replace(13, slot_normal);
  replace(50, static_cast<size_t>(*slot_of_mode(46)));
  replace(59, static_cast<size_t>(*slot_of_mode(54)));
  replace(71, static_cast<size_t>(*slot_of_mode(67)));
}

void set_z50117_22_selectors(vexa_camstate& camera) {
  bool window_only = firmware_is(camera, "2.90");
  int32_t family = 17;
  if (window_only || firmware_is(camera, "2.95")) {
    family = 18;
  } else if (!firmware_is(camera, "2.99") && firmware_from(camera, "2.5")) {
    family = 18;
  }
  set_selectors(camera, {.family = family,
                         .readoutClass = window_only ? 1 : 33,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = window_only ? 1 : 12,
                         .readoutSpeedKind = camera.m_cmdSSP.is_supported() ? readout_speed_kind::progressive_form
                                                                            : readout_speed_kind::none,
                         .calibKind = calib_kind::defect_contrast_regions});
  set_sequence_unit_kinds(camera);
  camera.m_calibOptionBits.set(calib_option::device_frame_switch);
  camera.m_globalExposureOption = camera.m_cmdATG.is_supported() ? 2 : 3;
}

// Identification may ask for "AMD" locked to 'N' while the exposure waits in its default mode.
void lock_mode_if_asked(vexa_camstate& camera) {
  if (!camera.m_areaOptionBits.has(area_option::internal_on_area_idle)) return;
  camera.m_cmdAMD.lock_n();
  camera.m_cmdAETTime.set_defaultmode(true);
}

// --- types 106 to 108 ---

void setup_z50117_33_frame(vexa_camstate& camera, bool z50117_33) {
  constexpr double fast_exposure = 0.00553;  // s, with "SSP" 'H'
  constexpr double slow_exposure = 0.02643;
  bool newer_firmware = firmware_from(camera, "1.02");
  set_sensor(camera,
             {.clock = 62.5e6, .width = 2048, .height = 2048, .bits = 8, .cell = 6.5e-6, .minApiLevel = k_api_level});
  camera.m_channelMask = camera.m_typeCode == k_type_z50117_34_early ? 0x100000 : 0x200000;
  camera.m_timing = new_timinginfo_Z50117_22type106();
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  set_mode_pattern(camera, 13, pattern('E', 'E', any, any, any, 1));
  set_mode_pattern(camera, 16, pattern('S', any, any, any, any, 1));
  set_mode_pattern(camera, 6, pattern('E', 'S', any, any, any, 2));
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  wait_for_status(camera, true);
  set_trigger_letters(camera, {.software = 'I', .external = 'M', .connector1 = 'I', .connector4 = 'M'});

  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "ELS");
  offer_letters(camera.m_cmdSMD, "NSA");
  offer_letters(camera.m_cmdSSP, "HS");
  make_read_only(camera.m_cmdSSP);
  bool fast = camera.m_cmdSSP.get_effectivevalue() == 'H';
  if (newer_firmware) {
    constexpr int32_t connectors = 3;
    offer_connector_texts(camera.m_cmdOSSListCh, "L", {"R", "P1", "P2", "P3", "E", "H", "L"});
    offer_channel_letters(camera.m_cmdOTPCh, connectors, "NP", 'N');
    offer_channel_real_range(camera.m_cmdOTWCh, connectors, {.min = 1e-5, .max = 10, .step = 1e-5},
                             fast ? fast_exposure : slow_exposure);
    offer_channel_real_range(camera.m_cmdOTDCh, connectors, {.min = 0, .max = 1, .step = 1e-5}, 0);
    offer_channel_letters(camera.m_cmdOTS, connectors, "IT", 'I');
  }
  offer_letters(camera.m_cmdACT, "SI");
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdATP, "NP");
  if (camera.m_typeCode == k_type_z50117_34_early) {
    offer_range(camera.m_cmdATDLong, {.min = 0, .max = 1000000, .step = 10, .initial = 0});
  } else {
    double longest_delay = camera.m_typeCode == k_type_z50117_33 && newer_firmware ? 1 : 10;
    offer_real_range(camera.m_cmdATD, {.min = 0, .max = longest_delay, .step = 1e-5}, 0);
  }
  offer_exposure_time(camera.m_cmdAETTime, {.min = fast ? 2.5e-5 : 3e-5, .max = 1, .step = 1e-6},
                      fast ? fast_exposure : slow_exposure, k_exposure_digits);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 3, .step = 1, .initial = 0});
  camera.m_cmdSPX.set_values({1, 2, 4});
  offer_range(camera.m_cmdSVO, {.min = 0, .max = 2040, .step = 8, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = 8, .max = 2048, .step = 8, .initial = 2048});
  offer_letters(camera.m_cmdESC, "MPI");
  offer_letters(camera.m_cmdFAN, "OF");
  offer_letters(camera.m_cmdOMD, "AB");
  offer_range(camera.m_cmdOBN, {.min = 2, .max = 1000, .step = 1, .initial = 2});
  camera.m_cmdOBN.set_default(8);
  if (!z50117_33) offer_letters(camera.m_cmdPEC, "OF");
  offer_letters(camera.m_cmdBGC, "OF");
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 4095, .step = 1, .initial = 30});
  offer_letters(camera.m_cmdSHC, "OF");

  camera.m_calibOptionBits.set(calib_option::device_frame_switch);
  set_selectors(camera, {.family = 17,
                         .readoutClass = 32,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 2,
                         .readoutSpeedKind = readout_speed_kind::none});
  set_sequence_unit_kinds(camera);
  camera.m_cmdAETTime.store_value(0.01);
}

}  // namespace

bool firmware_is(const vexa_camstate& camera, std::string_view release) {
  constexpr size_t prefix = 4;
  std::string_view version = camera.m_cmdVER.get_value();
  if (version.size() < prefix) return false;
  return compare_version_text(version.substr(0, prefix), release) == 0;
}

bool is_firmware_272_or_310(const vexa_camstate& camera) {
  return firmware_is(camera, "2.72") || firmware_is(camera, "3.10");
}

void setup_Z50117_22(vexa_camstate& camera) {
  bool option_v3 = firmware_from(camera, "4.00") && option_text_is(camera, "V3");
  set_z50117_22_clock_and_timing(camera);
  clear_mode_patterns(camera, {4, 5, 13, 6, 8});
  offer_letters(camera.m_cmdAMD, "N");
  offer_letters(camera.m_cmdSMD, "N");
  offer_z50117_22_exposure(camera);
  offer_letters(camera.m_cmdACT, "SI");
  if (firmware_from(camera, "0.92")) offer_z50117_22_trigger(camera);
  if (firmware_from(camera, "0.94")) offer_z50117_22_outputs(camera);
  if (firmware_from(camera, "1.1")) offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});

  bool base_line = firmware_is(camera, "2.99");
  bool window_only = firmware_is(camera, "2.90");
  bool own_timing = base_line || window_only || firmware_is(camera, "2.95");
  if (firmware_from(camera, "2.5")) {
    if (window_only) {
      offer_window_only(camera);
    } else if (base_line) {
      offer_frame_bundles(camera);
    } else {
      offer_light_sheet(camera);
    }
    offer_head_temperature(camera, option_v3);
  }
  if (firmware_from(camera, "2.6") && !own_timing) {
    offer_letters(camera.m_cmdESP, "NF");
    make_read_only(camera.m_cmdESN);
  }
  if (firmware_compare(camera, "2.61") > 0 && camera.m_optionBits.has(output_option::extended_pixel_correction) &&
      !own_timing) {
    reoffer_letters(camera.m_cmdPEC, "OFDN");
  }
  offer_window_modes(camera);

  set_trigger_patterns(camera);
  set_generation_patterns(camera);
  if (camera.m_optionBits.has(output_option::high_contrast_emulation)) camera.m_hcOffset = 100;
  start_groups_internally(camera);
  set_z50117_22_selectors(camera);
  bool plain_water = firmware_below(camera, "1.03") || firmware_is(camera, "2.74");
  offer_cooling(camera, plain_water ? "OF" : "OFM", firmware_is(camera, "2.11"));
  if (firmware_from(camera, "1.1")) offer_cooler_status(camera);
  camera.m_captureOptionBits.clear(capture_option::bundle_by_binning);
  lock_mode_if_asked(camera);
}

void setup_Z50117_22C58(vexa_camstate& camera) {
  constexpr int32_t padding = 524;  // columns on each side of the 1000-pixel window
  sensor_constants sensor = k_sensor;
  sensor.width = 1000;
  sensor.height = 1000;
  set_sensor(camera, sensor);
  camera.m_linePaddingLead = padding;
  camera.m_linePaddingTrail = padding;
  camera.m_channelMask = 0x200000;
  camera.m_timing = new_timinginfo_Z50117_22type104(k_line_grid_flag);

  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "ELS");
  offer_letters(camera.m_cmdSMD, "NS");
  offer_letters(camera.m_cmdATG, "FO");
  offer_letters(camera.m_cmdSSP, "HS");
  offer_letters(camera.m_cmdACT, "SI");
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_range(camera.m_cmdATN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_letters(camera.m_cmdATP, "NP");
  offer_trigger_delay(camera);
  offer_exposure_time(camera.m_cmdAETTime, {.min = 0.001, .max = 30, .step = 1e-8}, 0.01, k_exposure_digits);
  camera.m_cmdAETTime.m_dialect = range_dialect::percent;
  camera.m_cmdSPX.set_values({1, 2, 4});
  offer_letters(camera.m_cmdESC, "BI");
  offer_connector_triggers(camera, {.kindDefault = "R", .step = 1e-6, .widthDefault = 0.01});
  offer_connector_texts(camera.m_cmdOTSListCh, "RE", {"RE", "VS"});
  offer_letters(camera.m_cmdPEC, "OF");
  // The window inside the sensor: offsets and sizes in both directions.
  cmd_long4& window = camera.m_cmdUNQ_50;
  window.set_slotrange(0, 0, 995, 0);
  window.set_slotrange(1, 0, 999, 0);
  window.set_slotrange(2, 5, 1000, 1000);
  window.set_slotrange(3, 1, 1000, 1000);
  window.set_regionmode();
  if (cooling_is(camera, "W")) {
    offer_letters(camera.m_cmdCSW, "OFM");
    keep_in_memory(camera.m_cmdCSW);
    camera.m_coolerKind = cooler_kind::csw_cooler;
  }
  offer_cooler_status(camera);

  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  set_mode_pattern(camera, 6, pattern('E', 'S', any, any, any, 2));
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  set_mode_pattern(camera, 16, pattern('S', any, any, any, any, 1));
  wait_for_status(camera, true);
  set_sequence_selectors(camera, 1);
}

void setup_Z50117_22C63(vexa_camstate& camera) {
  bool window_as_normal = camera.m_optionBits.has(output_option::normal_as_split_view);
  set_sensor(camera, k_sensor);
  camera.m_channelMask = 0x200000;
  camera.m_timing = new_timinginfo_Z50117_22v260(k_line_grid_flag);
  clear_mode_patterns(camera, {4, 5, 13, 6, 8});

  offer_letters(camera.m_cmdAMD, window_as_normal ? "W" : "NESLW");
  offer_letters(camera.m_cmdSSP, "HS");
  offer_letters(camera.m_cmdEMD, "ELS");
  offer_letters(camera.m_cmdLSM, "IES");
  offer_letters(camera.m_cmdWMD, "IELRU");
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdESC, "BI");
  offer_trigger_delay(camera);
  offer_range(camera.m_cmdATN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_letters(camera.m_cmdATG, "FO");
  offer_letters(camera.m_cmdESP, "NF");
  make_read_only(camera.m_cmdESN);
  offer_letters(camera.m_cmdSMD, "NSW");
  camera.m_capFlags.set(capability::full_frame_is_no_subarray);
  camera.m_cmdSPX.set_values({1, 2, 4});
  offer_dual_views(camera);
  offer_full_vertical_subarray(camera);
  offer_exposure_time(camera.m_cmdAETTime, k_exposure_times, k_exposure_default, k_exposure_digits);
  camera.m_cmdAETTime.m_dialect = range_dialect::percent;
  offer_range(camera.m_cmdHLN, {.min = 2592, .max = 266000, .step = 1, .initial = 2592});
  offer_sub_readout(camera, true);
  offer_letters(camera.m_cmdFRD, "FB");
  offer_letters(camera.m_cmdWRD, "FBDC");
  offer_letters(camera.m_cmdACT, "SI");
  camera.m_optionBits.set(output_option::stop_in_window_mode);
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_connector_triggers(camera, {.kindDefault = "R", .step = 1e-6, .widthDefault = 0.001});
  offer_connector_texts(camera.m_cmdOTSListCh, "RE", {"RE", "VS", "HS"});
  offer_line_offsets(camera);
  offer_cooling(camera, "OFM", false);
  offer_cooler_status(camera);
  if ((camera.m_cmdSSW.get_adjustedvalue() & k_ssw_temperature) != 0)
    offer_temperature_reading(camera.m_cmdTMP, k_head_temperature_min, k_head_temperature_max);
  make_read_only(camera.m_cmdECP);
  offer_letters(camera.m_cmdPEC, "OF");

  wait_for_status(camera, true);
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 13, pattern('E', 'E', any, any, any, 1));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  camera.m_modePatterns[slot_ext_edge1] = pattern('E', 'E', any, any, any, 1);
  set_mode_pattern(camera, 16, pattern('S', any, any, any, any, 1));
  set_mode_pattern(camera, 6, pattern('E', 'S', any, any, any, 2));
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  camera.m_modePatterns[slot_ext_sync1] = pattern('E', 'S', any, any, any, 1);
  set_patterns(camera, k_l_patterns);
  set_patterns(camera, k_w_patterns);
  offer_pulsed_window(camera);
  if (window_as_normal) {
    camera.m_modePatterns[slot_normal] = k_window_normal;
    for (const mode_row& row : k_window_as_normal) {
      if (row.code != 8 && row.code != 16) set_mode_pattern(camera, row.code, row.pattern);
    }
    clear_mode_patterns(camera, {8, 16});
    clear_patterns(camera, k_l_patterns);
    clear_patterns(camera, k_w_patterns);
  }

  set_sequence_selectors(camera, 12);
  if (camera.m_optionBits.has(output_option::high_contrast_emulation)) camera.m_hcOffset = 100;
}

void setup_Z50117_33(vexa_camstate& camera) { setup_z50117_33_frame(camera, true); }

void setup_Z50117_34(vexa_camstate& camera) { setup_z50117_33_frame(camera, false); }

}  // namespace zyra
