#include "vexa/setups/z6116.h"

#include <string_view>

#include "base/model_match.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/shutter_time_model.h"

namespace zyra {

namespace {

constexpr double k_small_sensor_clock = 11e6;  // Hz
constexpr double k_megapixel_clock = 35e6;
constexpr double k_megapixel_cell = 8e-6;  // m
constexpr int32_t k_output_width_multiple = 8;
constexpr int32_t k_subarray_unit_16 = 16;
constexpr int32_t k_subarray_unit_8 = 8;

constexpr vexa_modepattern k_edge_start{.amd = 'E', .emd = 'E', .triggerState = 1};
constexpr vexa_modepattern k_level_start{.amd = 'E', .emd = 'L', .triggerState = 1};
constexpr vexa_modepattern k_sync_external{.amd = 'E', .emd = 'S', .triggerState = 2};
constexpr vexa_modepattern k_sync_start{.amd = 'E', .emd = 'S', .triggerState = 1};
constexpr vexa_modepattern k_tdi_internal{.amd = 'T', .tmd = 'I', .triggerState = 0};
constexpr vexa_modepattern k_tdi_external{.amd = 'T', .tmd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_dual_internal{.amd = 'X', .tmd = 'I', .triggerState = 0};
constexpr vexa_modepattern k_dual_external{.amd = 'X', .tmd = 'E', .triggerState = 2};

// The Z6116 variants that set up through one routine.
enum z6116_variant : int32_t { variant_02 = 2, variant_03 = 3, variant_50 = 50, variant_51 = 51 };

bool has_line_modes(int32_t variant) { return variant == variant_03 || variant == variant_51; }

// --- steps of the shared frame ---

void acquisition_modes(vexa_camstate& camera) {
  std::string letters = "NE";
  if (has_mode_pattern(camera, 8)) letters.push_back('S');
  if (has_mode_pattern(camera, 28)) letters.push_back('T');
  if (has_mode_pattern(camera, 28, 4)) letters.push_back('X');
  offer_letters(camera.m_cmdAMD, letters);
  offer_letters(camera.m_cmdEMD, has_mode_pattern(camera, 6) ? "ELS" : "EL");
}

// The exposure kinds follow which modes keep the command's minimum and whether lines are counted.
void exposure_kinds(vexa_camstate& camera) {
  bool floor_internal = camera.m_capFlags.has(capability::command_floor_internal);
  bool floor_external = camera.m_capFlags.has(capability::command_floor_external);
  exposure_kind internal = exposure_kind::aet_time;
  exposure_kind external = exposure_kind::above_line_time;
  if (floor_internal != floor_external) {
    if (camera.m_cmdAMD.is_allowed('T')) internal = external = exposure_kind::hln_hlx_lines;
  } else if (!floor_internal) {
    internal = external = option_text_is(camera, "T") ? exposure_kind::hln_hlx_frames : exposure_kind::aet_lines;
  }
  camera.m_exposureKindInternal = internal;
  camera.m_exposureKindExternal = external;
}

// The largest multiple of the unit below the extent.
int32_t last_start(int32_t extent, int32_t unit) { return (extent - 1) / unit * unit; }

void horizontal_subarray(vexa_camstate& camera, int32_t unit) {
  int32_t width = camera.m_sensorWidth;
  switch (camera.m_hsubarrayClass) {
    case 2:
    case 10:
      offer_range(camera.m_cmdSHO, {.min = 0, .max = last_start(width, unit), .step = unit, .initial = 0});
      offer_range(camera.m_cmdSHW, {.min = unit, .max = width, .step = unit, .initial = width});
      break;
    case 6:
      fix_value(camera.m_cmdSHO, 0);
      fix_value(camera.m_cmdSHW, width);
      break;
    default:
      break;
  }
}

void vertical_subarray(vexa_camstate& camera, int32_t unit) {
  if (camera.m_vsubarrayClass == 1) return;
  int32_t height = camera.m_sensorHeight;
  offer_range(camera.m_cmdSVO, {.min = 0, .max = last_start(height, unit), .step = unit, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = unit, .max = height, .step = unit, .initial = height});
}

// Option "M" adds the multi-line sensor mode with its map of lines.
void sensor_modes(vexa_camstate& camera) {
  if (option_text_is(camera, "M")) {
    offer_letters(camera.m_cmdSMD, "NSAM");
    camera.m_cmdMBS.set_cellcount(camera.m_sensorHeight);
    camera.m_minApiLevel = 310;
  } else {
    bool no_subarray = camera.m_hsubarrayClass == 1 && camera.m_vsubarrayClass == 1;
    offer_letters(camera.m_cmdSMD, no_subarray ? "NS" : "NSA");
    switch_off(camera.m_cmdMBS);
  }
}

void aet_range(vexa_camstate& camera, double min) {
  offer_real_range(camera.m_cmdAETTime, {.min = min, .max = 10, .step = 0.00001});
}

void uncooled_classes(vexa_camstate& camera) {
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 2;
  camera.m_exposureTimingKind = exposure_timing_kind::internal_or_start;
}

// --- the 02, 03, 50 and 51 ---

void line_mode_option(vexa_camstate& camera) {
  camera.m_timing = new_timinginfo_aetsht_Z6116_03();
  set_mode_pattern(camera, 28, k_tdi_internal);
  set_mode_pattern(camera, 31, k_tdi_external);
  set_mode_pattern(camera, 28, k_dual_internal, 4);
  set_mode_pattern(camera, 31, k_dual_external, 2);
  offer_letters(camera.m_cmdTMD, "IE");
  offer_range(camera.m_cmdHLN, {.min = 1131, .max = 2260, .step = 1, .initial = 1131});
  offer_range(camera.m_cmdHLX, {.min = 2200, .max = 350000, .step = 1, .initial = 2200});
  offer_letters(camera.m_cmdLIX, "FO");
  camera.m_timestampKind = timestamp_kind::lix_time_stamp;
  set_line_bundles(camera, 8, 0x10000, 8);
  camera.m_minApiLevel = 310;
}

// The variants without a subarray read the full sensor; the 03 has one sensor mode only.
void without_subarray(vexa_camstate& camera, int32_t variant) {
  for (cmd_long* subarray : {&camera.m_cmdSHO, &camera.m_cmdSHW, &camera.m_cmdSVO, &camera.m_cmdSVW})
    switch_off(*subarray);
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 1;
  camera.m_cmdSMD.clear_letters();
  camera.m_cmdSMD.set_supported();
  if (variant == variant_03) {
    offer_letters(camera.m_cmdSMD, "N");
    switch_off(camera.m_cmdSPX);
    camera.m_readoutClass = 13;
  } else {
    offer_letters(camera.m_cmdSMD, "NS");
    camera.m_readoutClass = 3;
  }
}

// The "INF" text of these models names three parts between hyphens; a part the text does not
// reach keeps what it held, and anything after a third hyphen is not kept.
void split_info_text(vexa_camstate& camera, std::string_view text) {
  std::string* parts[] = {&camera.m_infPart1, &camera.m_infPart2, &camera.m_infPart3};
  const size_t limits[] = {vexa_camstate::k_inf_part1, vexa_camstate::k_inf_part2, vexa_camstate::k_inf_part3};
  size_t start = 0;
  for (size_t i = 0; i < 3 && start <= text.size(); ++i) {
    size_t hyphen = text.find('-', start);
    std::string_view part =
        text.substr(start, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - start);
    *parts[i] = std::string(part.substr(0, std::min(part.size(), limits[i])));
    if (hyphen == std::string_view::npos) break;
    start = hyphen + 1;
  }
}

void read_info_parts(vexa_camstate& camera) {
  if (!camera.m_cmdINF.is_readable()) return;
  split_info_text(camera, camera.m_cmdINF.get_value());
  if (!camera.m_infPart2.empty() && camera.m_infPart2.front() == '%')
    camera.m_setupOptionBits.set(setup_option::inf_percent_part);
}

// --- the 12 ---

// Firmware from 1.2D, and the 1.1 series from its letter A, have the sync modes.
bool z6116_12_has_sync(const vexa_camstate& camera) {
  if (firmware_from(camera, "1.2D")) return true;
  std::string_view firmware = camera.m_cmdVER.get_value();
  constexpr std::string_view series = "1.1";
  return firmware.substr(0, series.size()) == series && compare_version_text(firmware.substr(series.size()), "A") >= 0;
}

bool z6116_12_early_release(const vexa_camstate& camera) {
  for (std::string_view release : {"1.1C", "0.90", "0.91"})
    if (firmware_compare(camera, release) == 0) return true;
  return false;
}

void z6116_12s_cooling(vexa_camstate& camera) {
  offer_letters(camera.m_cmdCSW, "FO");
  offer_real_range(camera.m_cmdTMP, {.min = -150, .max = 50, .step = 0.2});
  make_read_only(camera.m_cmdTMP);
  offer_range(camera.m_cmdTST, {.min = -80, .max = 0, .step = 5, .initial = -50});
  keep_in_memory(camera.m_cmdTST);
  camera.m_coolerKind = cooler_kind::csw_cooler;
}

}  // namespace

void setup_Z6116_common(vexa_camstate& camera, int32_t h_unit, int32_t v_unit) {
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  acquisition_modes(camera);
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdESC, "MI");
  set_trigger_letters(camera, k_multi_connector_letters);
  camera.m_family = 7;
  offer_range(camera.m_cmdEMG, {.min = 0, .max = 255, .step = 1, .initial = 0});
  camera.m_sensitivityModeKind = sensitivity_kind::fixed_on_or_hvn;
  camera.m_sensitivityKind = sensitivity_kind::emg;
  exposure_kinds(camera);
  (void)camera.m_cmdAETTime.set_digits(-5);
  camera.m_captureKind = capture_kind::default_start;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  offer_values(camera.m_cmdSPX, {1, 2, 4, 8, 16});
  horizontal_subarray(camera, h_unit);
  vertical_subarray(camera, v_unit);
  sensor_modes(camera);
  camera.m_readoutClass = has_mode_pattern(camera, 28) ? 23 : 4;
  offer_range(camera.m_cmdCEO, {.min = -255, .max = 0, .step = 1, .initial = 0});
  make_read_only(camera.m_cmdINF);
  offer_letters(camera.m_cmdOMD, "AL");
  camera.m_frameBundleKind = frame_bundle_kind::one;
  offer_letters(camera.m_cmdACT, "SI");
  make_action(camera.m_cmdACT);
  fix_value(camera.m_cmdACN, 0);
  offer_sensor_readouts(camera, {12, 14, 16});
  camera.m_channelMask = k_standard_channels;
}

void setup_Z6116_01(vexa_camstate& camera) {
  camera.m_sensorWidth = 640;
  camera.m_sensorHeight = 480;
  aet_range(camera, 0.0001);
  camera.m_timingClock = k_small_sensor_clock;
  camera.m_timing = new_timinginfo_aetsht_Z6116_01();
  uncooled_classes(camera);
  setup_Z6116_common(camera, k_subarray_unit_16, k_subarray_unit_16);
}

void setup_Z6116_11(vexa_camstate& camera) {
  camera.m_sensorWidth = camera.m_sensorHeight = 512;
  aet_range(camera, 0.001);
  camera.m_timingClock = k_small_sensor_clock;
  camera.m_timing = new_timinginfo_aetsht_Z6116_11();
  camera.m_capFlags |=
      capability::command_floor_internal | capability::command_floor_external | capability::smd_n_for_subarray;
  set_mode_pattern(camera, 14, k_level_start);
  uncooled_classes(camera);
  setup_Z6116_common(camera, k_subarray_unit_16, k_subarray_unit_16);
}

void setup_Z6116_12(vexa_camstate& camera) {
  camera.m_sensorWidth = camera.m_sensorHeight = 512;
  aet_range(camera, 0.001);
  camera.m_timingClock = k_small_sensor_clock;
  camera.m_timing = new_timinginfo_aetsht_Z6116_12();
  camera.m_capFlags |=
      capability::command_floor_internal | capability::smd_n_for_subarray | capability::overlap_uncounted_no_usw;
  camera.m_viewFlags.set(view_option::internal_trigger_handling);
  bool early_release = z6116_12_early_release(camera);
  if (z6116_12_has_sync(camera) || early_release) {
    set_mode_pattern(camera, 6, k_sync_external);
    set_mode_pattern(camera, 15, k_sync_start);
  }
  if (early_release) offer_range(camera.m_cmdATN, {.min = 1, .max = 16777215, .step = 1, .initial = 1});
  if (model_is(camera, "Z6116-12S-04L157")) z6116_12s_cooling(camera);
  set_mode_pattern(camera, 14, k_level_start);
  uncooled_classes(camera);
  setup_Z6116_common(camera, k_subarray_unit_16, k_subarray_unit_16);
  set_internal_pattern(camera, slot_ext_edge1, k_edge_start);
  clear_internal_pattern(camera, slot_ext_level1);
}

void setup_Z6116_0x5x(vexa_camstate& camera, int32_t variant) {
  camera.m_sensorWidth = camera.m_sensorHeight = 1000;
  camera.m_cellWidth = camera.m_cellHeight = k_megapixel_cell;
  aet_range(camera, 0.0001);
  camera.m_cmdAETTime.m_dialect = range_dialect::percent;
  camera.m_timingClock = k_megapixel_clock;
  set_mode_pattern(camera, 14, k_level_start);
  if (has_line_modes(variant)) {
    line_mode_option(camera);
  } else {
    camera.m_timing = variant == variant_50 ? new_timinginfo_aetsht_Z6116_50() : new_timinginfo_aetsht_Z6116_02();
  }
  if (firmware_from(camera, "1.1A")) set_mode_pattern(camera, 6, k_sync_external);
  camera.m_capFlags |= capability::tracks_binning16 | capability::section3_time;
  camera.m_lineWidthMultiple = k_output_width_multiple;
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = variant == variant_51 ? 10 : 2;
  camera.m_exposureTimingKind = exposure_timing_kind::shown_as_two;
  setup_Z6116_common(camera, k_subarray_unit_8, k_subarray_unit_8);
  if (has_line_modes(variant)) {
    reoffer_letters(camera.m_cmdOMD, "A");
    camera.m_frameBundleKind = frame_bundle_kind::none;
  }
  if (variant == variant_03 || camera.m_setupOptionBits.has(setup_option::no_subarray_variant))
    without_subarray(camera, variant);
  if (firmware_below(camera, "2.0K")) return;
  read_info_parts(camera);
}

void setup_Z6116_02(vexa_camstate& camera) { setup_Z6116_0x5x(camera, variant_02); }
void setup_Z6116_03(vexa_camstate& camera) { setup_Z6116_0x5x(camera, variant_03); }
void setup_Z6116_50(vexa_camstate& camera) { setup_Z6116_0x5x(camera, variant_50); }
void setup_Z6116_51(vexa_camstate& camera) { setup_Z6116_0x5x(camera, variant_51); }

}  // namespace zyra
