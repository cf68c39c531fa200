#include "vexa/setups/area_sensor_setups.h"

#include <initializer_list>
#include <span>

#include "base/model_match.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/ccd_table_models.h"
#include "vexa/timing/formula_models.h"
#include "vexa/timing/tdi_models.h"

namespace zyra {

namespace {

constexpr int32_t k_api_level = 310;
constexpr int32_t k_type_z50155_01 = 122;
constexpr int32_t k_bundle_lines_max = 0x10000;

constexpr vexa_modepattern k_normal = pattern('N', any, any, any, any, 0);
constexpr vexa_modepattern k_tdi_internal = pattern('T', any, 'I', any, any, 0);
constexpr vexa_modepattern k_tdi_edge = pattern('T', any, 'E', any, any, 2);

void offer_trigger_polarity(vexa_camstate& camera) { offer_letters(camera.m_cmdATP, "NP"); }
void offer_start_stop(vexa_camstate& camera) { offer_letters(camera.m_cmdACT, "SI"); }

// Background ("BG") and shading ("SH") correction: on or off, taking a set, storing it in one of
// the camera's memories and reading its quality back.
struct calibration_sets {
  std::span<const int32_t> memories;  // the "BGP"/"SHP" and "BGD"/"SHD" numbers
  std::span<const int32_t> frames;    // "BGN"/"SHN" values; empty when a range is given
  int_range frameRange{};
  int32_t defaultFrames = 0;
};

void offer_calibration_quality(cmd_char& quality, cmd_long& level) {
  offer_letters(quality, "FOABSDPE");
  make_read_only(quality);
  offer_range(level, {.min = 0, .max = 65535, .step = 1, .initial = 0});
  make_read_only(level);
}

void offer_memory_store(cmd_long& store) {
  make_action(store);
  make_write_only(store);
}

void offer_frame_count(cmd_long& command, const calibration_sets& sets) {
  if (sets.frames.empty()) {
    offer_range(command, sets.frameRange);
  } else {
    command.add_values(sets.frames);
  }
  command.set_default(sets.defaultFrames);
}

void offer_background_sets(vexa_camstate& camera, const calibration_sets& sets) {
  offer_letters(camera.m_cmdBGSChar, "SA");
  make_write_only(camera.m_cmdBGSChar);
  offer_frame_count(camera.m_cmdBGN, sets);
  camera.m_cmdBGPLong.add_values(sets.memories);
  camera.m_cmdBGDLong.add_values(sets.memories);
  offer_memory_store(camera.m_cmdBGDLong);
  offer_calibration_quality(camera.m_cmdBGQ, camera.m_cmdBGE);
}

void offer_shading_sets(vexa_camstate& camera, const calibration_sets& sets) {
  offer_letters(camera.m_cmdSHC, "FO");
  offer_letters(camera.m_cmdSHSChar, "SA");
  make_write_only(camera.m_cmdSHSChar);
  offer_frame_count(camera.m_cmdSHN, sets);
  camera.m_cmdSHPLong.add_values(sets.memories);
  camera.m_cmdSHDLong.add_values(sets.memories);
  offer_memory_store(camera.m_cmdSHDLong);
  offer_calibration_quality(camera.m_cmdSHQ, camera.m_cmdSHE);
}

// The Z50155 heads: trigger letters and the TDI and normal patterns.
void set_z50155_modes(vexa_camstate& camera) {
  set_trigger_letters(camera, {.software = 'I', .external = 'M', .connector1 = 'I', .connector3 = 'M'});
  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 28, k_tdi_internal);
  set_mode_pattern(camera, 31, k_tdi_edge);
  clear_mode_patterns(camera, {4, 5, 13});
  set_line_bundles(camera, 8, k_bundle_lines_max, 8);
}

void offer_z50177(vexa_camstate& camera) {
  offer_letters(camera.m_cmdAMD, "NE");
  offer_letters(camera.m_cmdEMD, "E");
  offer_start_stop(camera);
  offer_real_range(camera.m_cmdAETTime, {.min = 2e-5, .max = 1.0, .step = 1e-6}, 2e-5);
  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  clear_mode_patterns(camera, {5, 13, 6, 8});
}

constexpr sensor_constants z50177_sensor(int32_t height) {
  return {.clock = 1e7,
          .width = 1024,
          .height = height,
          .bits = 14,
          .cell = 12e-6,
          .readoutDelay = 1e-5,
          .minApiLevel = k_api_level};
}

constexpr model_selectors z50177_selectors(exposure_timing_kind exposure_timing) {
  return {.family = 9,
          .readoutClass = 1,
          .hsubarrayClass = 1,
          .vsubarrayClass = 1,
          .readoutSpeedKind = readout_speed_kind::none,
          .captureKind = capture_kind::default_start_amd_lock_stop,
          .startRearmKind = start_rearm_kind::nothing_sent,
          .exposureInternal = exposure_kind::aet_time,
          .exposureExternal = exposure_kind::aet_time,
          .exposureTiming = exposure_timing,
          .channelMask = 0x400};
}

// The Z50143's cooler: water cooling by "CAI C", else a fan by the model text.
void offer_z50143_cooling(vexa_camstate& camera) {
  if (cooling_is(camera, "W")) {
    offer_letters(camera.m_cmdCSW, "OMF");
    offer_range(camera.m_cmdTST, {.min = -80, .max = -50, .step = 5, .initial = -75});
    camera.m_coolerKind = cooler_kind::csw_cooler;
  } else if (model_is(camera, "Z50143-01CD")) {
    offer_letters(camera.m_cmdCSW, "FO");
    camera.m_coolerKind = cooler_kind::csw_cooler_b;
  } else {
    offer_letters(camera.m_cmdCSW, "OM");
    camera.m_coolerKind = cooler_kind::target_only;
  }
}

void offer_z50143_outputs(vexa_camstate& camera) {
  constexpr int32_t connectors = 3;
  offer_channel_letters(camera.m_cmdOTPCh, connectors, "NP", 'N');
  camera.m_cmdOTPCh.m_allChannels = 1;
  offer_channel_real_range(camera.m_cmdOTDCh, connectors, {.min = 0, .max = 10, .step = 1e-5}, 0);
  offer_channel_real_range(camera.m_cmdOTWCh, connectors, {.min = 1e-5, .max = 7200, .step = 1e-5},
                           camera.m_minExposure);
  offer_channel_letters(camera.m_cmdOTS, connectors, "IT", 'I');
  offer_connector_texts(camera.m_cmdOSSListCh, "L", {"R", "P1", "P2", "P3", "E", "H", "L"});
  camera.m_cmdOSSListCh.m_allChannels = 1;
}

// An "SDHV"-free subarray in steps of 8 pixels.
void offer_subarray_by_8(vexa_camstate& camera) {
  for (cmd_long* offset : {&camera.m_cmdSVO, &camera.m_cmdSHO})
    offer_range(*offset, {.min = 0, .max = 1016, .step = 8, .initial = 0});
  for (cmd_long* size : {&camera.m_cmdSVW, &camera.m_cmdSHW})
    offer_range(*size, {.min = 8, .max = 1024, .step = 8, .initial = 1024});
}

bool is_jig_head(const vexa_camstate& camera) {
  const std::string& text = camera.m_cmdCAI_T1.get_value();
  return text.empty() || static_cast<unsigned char>(text.front()) < 0x20 || match_model_pattern(text, "Z50101-624");
}

bool second_model_text_empty(const vexa_camstate& camera) {
  const std::string& text = camera.m_cmdCAI_T1.get_value();
  return text.empty() || static_cast<unsigned char>(text.front()) < 0x20;
}

}  // namespace

void setup_16MTEMCCD(vexa_camstate& camera) {
  set_sensor(camera,
             {.clock = 2e6, .width = 4096, .height = 4096, .bits = 16, .readoutDelay = 0, .minApiLevel = k_api_level});
  camera.m_timing = new_timinginfo_16MTEMCCD();

  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "EL");
  offer_letters(camera.m_cmdSMD, "NS");
  offer_start_stop(camera);
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdATP, "PN");
  offer_real_range(camera.m_cmdAETTime, {.min = 0.02, .max = 7200, .step = 0.001}, 0.02);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 2, .step = 1, .initial = 0});
  offer_range(camera.m_cmdCEG2, {.min = 0, .max = 15, .step = 1, .initial = 0});
  camera.m_cmdSPX.set_values({1, 2, 4, 8});
  offer_letters(camera.m_cmdESC, "BI");
  offer_letters(camera.m_cmdSSP, "HS");
  offer_letters(camera.m_cmdOSS, "EL");
  offer_letters(camera.m_cmdCSW, "OF");
  keep_in_memory(camera.m_cmdCSW);
  offer_range(camera.m_cmdTST, {.min = -100, .max = 0, .step = 5, .initial = -60});
  offer_letters(camera.m_cmdBGC, "FO");
  make_write_only(camera.m_cmdBGS);
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdSHC, "FO");
  make_write_only(camera.m_cmdSHS);
  make_write_only(camera.m_cmdSHM);
  camera.m_cmdSHM.set_replywait(20000);  // the shading memory takes that long to write
  offer_temperature_reading(camera.m_cmdTMP, -100, 50);
  camera.m_cmdTPS.set_values({0, 4});
  offer_real_range(camera.m_cmdPET, {.min = 0.01, .max = 0.01, .step = 0});
  camera.m_cmdPET.store_value(0.01);
  make_read_only(camera.m_cmdPET);

  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_darkCalibExtraTime = 0.0;
  camera.m_shadingCalibExtraTime = 20.0;
  set_selectors(camera, {.family = 9,
                         .readoutClass = 3,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::ssp_two_speed_b,
                         .coolerKind = cooler_kind::csw_cooler_c,
                         .calibKind = calib_kind::subtract_shading,
                         .captureKind = capture_kind::plain_default_start,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::aet_time,
                         .exposureExternal = exposure_kind::aet_time,
                         .exposureTiming = exposure_timing_kind::minus_line_time,
                         .channelMask = 0x400});
  set_trigger_letters(camera, {.software = 'I', .external = 'B', .connector1 = 'I', .connector2 = 'B'});
}

void setup_Z50143(vexa_camstate& camera) {
  constexpr double shortest_exposure = 0.3065;  // s
  set_sensor(
      camera,
      {.clock = 5e6, .width = 1024, .height = 1024, .bits = 16, .readoutDelay = 0.002, .minApiLevel = k_api_level});
  camera.m_timing = new_timinginfo_Z50143_01();
  camera.m_minExposure = shortest_exposure;

  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "ELS");
  offer_letters(camera.m_cmdSMD, "NSA");
  offer_start_stop(camera);
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_range(camera.m_cmdATN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_trigger_polarity(camera);
  offer_real_range(camera.m_cmdATD, {.min = 0, .max = 10, .step = 1e-5}, 0);
  offer_real_range(camera.m_cmdAETTime, {.min = 1e-5, .max = 7200, .step = 1e-5}, camera.m_minExposure);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 255, .step = 1, .initial = 0});
  offer_range(camera.m_cmdCEG2, {.min = 0, .max = 2, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdSSP, "HS");
  camera.m_cmdSPX.set_values({1, 2, 4, 8});
  offer_subarray_by_8(camera);
  offer_letters(camera.m_cmdESC, "MIP");
  offer_letters(camera.m_cmdFAN, "FO");
  offer_z50143_cooling(camera);
  offer_temperature_reading(camera.m_cmdTMP, -100, 50);
  offer_letters(camera.m_cmdPSC, "MI");
  offer_letters(camera.m_cmdPMD, "NSB");
  offer_letters(camera.m_cmdPGO, "FO");
  offer_range(camera.m_cmdPGN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_range(camera.m_cmdPGI, {.min = 1, .max = 10000000, .step = 1, .initial = 316579});
  offer_z50143_outputs(camera);

  camera.m_viewFlags.set(view_option::internal_trigger_handling);
  set_selectors(camera, {.family = 9,
                         .readoutClass = 4,
                         .hsubarrayClass = 2,
                         .vsubarrayClass = 2,
                         .readoutSpeedKind = readout_speed_kind::ssp_two_speed,
                         .calibKind = calib_kind::none,
                         .captureKind = capture_kind::amd_lock_start,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::aet_emd_min,
                         .exposureExternal = exposure_kind::aet_emd_min,
                         .exposureTiming = exposure_timing_kind::overlap_by_ssp_h,
                         .channelMask = 0x400});
  set_trigger_letters(camera,
                      {.software = 'I', .external = 'M', .masterPulse = 'P', .connector1 = 'I', .connector4 = 'M'});

  constexpr vexa_modepattern external_sync = pattern('E', 'E', any, any, any, 3);
  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  set_mode_pattern(camera, 6, pattern('E', 'S', any, any, any, 2));
  set_mode_pattern(camera, 13, pattern('E', 'E', any, any, any, 1));
  set_mode_pattern(camera, 14, pattern('E', 'L', any, any, any, 1));
  set_mode_pattern(camera, 16, pattern('S', any, any, any, any, 1));
  camera.m_modePatterns[slot_ext_edge1] = external_sync;
  set_mode_pattern(camera, 8, external_sync, 2);
  set_mode_pattern(camera, 16, external_sync, 2);
}

void setup_standardtdi(vexa_camstate& camera) {
  camera.m_minApiLevel = k_api_level;
  if (is_jig_head(camera)) {
    set_sensor(camera, {.clock = 3e7, .width = 4096, .height = 256, .bits = 12, .cell = 7e-6});
    set_selectors(camera, {.readoutClass = 1,
                           .hsubarrayClass = 1,
                           .vsubarrayClass = 1,
                           .readoutSpeedKind = readout_speed_kind::none,
                           .captureKind = capture_kind::default_start_act_stop,
                           .startRearmKind = start_rearm_kind::nothing_sent,
                           .exposureInternal = exposure_kind::hln_or_fbl_b,
                           .exposureExternal = exposure_kind::hln_lines,
                           .exposureTiming = exposure_timing_kind::minus_line_time,
                           .channelMask = 0x20000});
    offer_range(camera.m_cmdHLN, {.min = 100, .max = 65535, .step = 1, .initial = 100});
    offer_range(camera.m_cmdFBL, {.min = 2, .max = 1173, .step = 1, .initial = 2});
  } else {
    // An unknown head behind the jig: no line period or frame length to offer.
    offer_range(camera.m_cmdHLN, {.min = 0, .max = 0, .step = 1, .initial = 0});
    offer_range(camera.m_cmdFBL, {.min = 0, .max = 0, .step = 1, .initial = 0});
  }
  set_line_bundles(camera, 8, k_bundle_lines_max, 8, camera.m_sensorHeight);

  offer_letters(camera.m_cmdAMD, "TN");
  offer_letters(camera.m_cmdTMD, "IE");
  offer_start_stop(camera);
  offer_letters(camera.m_cmdESC, "P");
  if (second_model_text_empty(camera)) {
    camera.m_cmdTPS.set_values({1});
  } else {
    camera.m_cmdTPS.set_values({0, 1});
  }
  camera.m_cmdBLN.set_values({256, 162816});
  camera.m_cmdBLN.set_default(256);
  offer_range(camera.m_cmdPGI2, {.min = 100, .max = 65535, .step = 1, .initial = 100});
  offer_letters(camera.m_cmdPMD, "N");
  offer_letters(camera.m_cmdPGO, "FO");
  offer_letters(camera.m_cmdTRD, "FR");

  camera.m_featureOptions.set(feature_option::esc_p_master_pulse);
  camera.m_triggerState = 5;  // the master pulse
  set_trigger_letters(camera, {.masterPulse = 'P'});
  camera.m_family = 20;

  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 28, k_tdi_internal);
  set_mode_pattern(camera, 25, pattern('T', any, 'E', any, any, 3));
  clear_mode_patterns(camera, {4, 5, 13, 31});
  camera.m_timing = timinginfo_standardtdi::create();
}

void setup_Z50155_01(vexa_camstate& camera) {
  bool is_z50155_01 = camera.m_typeCode == k_type_z50155_01;
  bool early_firmware = firmware_below(camera, "1.02");
  set_sensor(camera,
             {.clock = 24e6, .width = 520, .height = 512, .bits = 12, .cell = 13e-6, .minApiLevel = k_api_level});
  camera.m_timing = new_timinginfo_Z50155_01(is_z50155_01 && !early_firmware);

  offer_letters(camera.m_cmdAMD, "TN");
  offer_letters(camera.m_cmdTMD, "IES");
  offer_range(camera.m_cmdSHT, {.min = 50, .max = 10000, .step = 1, .initial = 50});
  offer_range(camera.m_cmdHLN, {.min = 114, .max = 24000, .step = 1, .initial = 1142});
  offer_letters(camera.m_cmdESC, "MI");
  offer_trigger_polarity(camera);
  offer_letters(camera.m_cmdTRD, "MFR");
  offer_start_stop(camera);
  camera.m_cmdCEG.set_values({1, 3, 7, 10});
  offer_letters(camera.m_cmdBGC, "FO");
  make_write_only(camera.m_cmdBGS);
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 1000, .step = 1, .initial = 0});
  constexpr int32_t memory_wait_ms = 6000;
  camera.m_cmdBGDLong.set_values({1, 2, 3});
  camera.m_cmdBGDLong.set_replywait(memory_wait_ms);
  offer_memory_store(camera.m_cmdBGDLong);
  camera.m_cmdBGPLong.set_values({1, 2, 3});
  offer_letters(camera.m_cmdSHC, "FO");
  make_write_only(camera.m_cmdSHS);
  make_write_only(camera.m_cmdSHM);
  camera.m_cmdSHDLong.set_values({1, 2, 3});
  camera.m_cmdSHDLong.set_replywait(memory_wait_ms);
  offer_memory_store(camera.m_cmdSHDLong);
  camera.m_cmdSHPLong.set_values({1, 2, 3});
  constexpr int32_t hsw_fan_off = 0x8;
  offer_letters(camera.m_cmdFAN, (camera.m_cmdHSW.get_adjustedvalue() & hsw_fan_off) != 0 ? "FO" : "OF");
  offer_letters(camera.m_cmdCSS, is_z50155_01 ? "FWE" : "FPR");
  make_read_only(camera.m_cmdCSS);

  set_z50155_modes(camera);
  set_mode_pattern(camera, 32, pattern('T', any, 'S', any, any, 2));
  set_mode_pattern(camera, 33, pattern('T', any, 'S', any, any, 1));
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_calibOptionBits.set(calib_option::one_frame_normal);
  if (is_z50155_01) {
    constexpr int32_t early_extra_lines = 512;
    camera.m_captureBundleHeight = camera.m_cmdBGN.get_adjustedvalue() + (early_firmware ? early_extra_lines : 0);
    if (early_firmware) camera.m_areaOptionBits |= area_option::tdi_rearm | area_option::single_capture_mode;
  } else {
    camera.m_captureBundleHeight = 512;
  }
  camera.m_extraColumns = 8;
  set_selectors(camera, {.family = 10,
                         .readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .coolerKind = cooler_kind::fan_only,
                         .calibKind = calib_kind::camera_tdi,
                         .captureKind = capture_kind::calib_first,
                         .exposureInternal = exposure_kind::hln_or_sht_b,
                         .exposureExternal = exposure_kind::hln_lines,
                         .exposureTiming = exposure_timing_kind::minus_line_time,
                         .channelMask = 0x2000});
}

void setup_Z50155_02(vexa_camstate& camera) {
  constexpr int32_t extra_columns = 16;
  camera.m_extraColumns = extra_columns;
  set_sensor(camera, {.clock = 3e7, .bits = 8, .cell = 13e-6, .minApiLevel = k_api_level});
  camera.m_sensorWidth = camera.m_cmdCAI_H.get_adjustedvalue() + extra_columns;
  camera.m_sensorHeight = 512;
  camera.m_timing = new_timinginfo_Z50155_01(false);

  offer_letters(camera.m_cmdAMD, "TN");
  offer_letters(camera.m_cmdTMD, "IE");
  offer_trigger_polarity(camera);
  offer_range(camera.m_cmdSHT, {.min = 50, .max = 10000, .step = 1, .initial = 50});
  offer_letters(camera.m_cmdESC, "MI");
  camera.m_cmdADS.set_values({8});
  offer_range(camera.m_cmdHLN, {.min = 71, .max = 30000, .step = 1, .initial = 71});
  camera.m_cmdHLN.m_state.set(cmd_state::step_rounding);
  offer_start_stop(camera);
  make_action(camera.m_cmdACT);
  camera.m_cmdTRDList.set_supported();
  camera.m_cmdTRDList.add_texts({"F", "R", "M"});
  camera.m_cmdCEG.set_values({1, 3, 7, 10});
  offer_temperature_reading(camera.m_cmdTMH, -50, 100);
  offer_letters(camera.m_cmdBGC, "FO");
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 100, .step = 1, .initial = 0});
  camera.m_cmdBGO.set_default(0);
  static constexpr int32_t memories[] = {1, 2, 3};
  constexpr calibration_sets sets{.memories = memories,
                                  .frames = {},
                                  .frameRange = {.min = 1, .max = 65536, .step = 1, .initial = 1024},
                                  .defaultFrames = 1024};
  offer_background_sets(camera, sets);
  offer_shading_sets(camera, sets);

  set_z50155_modes(camera);
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_readoutDelay = 300 / camera.m_timingClock;  // 300 clocks
  set_selectors(camera, {.family = 10,
                         .readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .calibKind = calib_kind::camera_tdi_lut,
                         .captureKind = capture_kind::act_first,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::hln_or_sht_b,
                         .exposureExternal = exposure_kind::hln_lines,
                         .exposureTiming = exposure_timing_kind::minus_line_time,
                         .channelMask = 0x200000});
}

void setup_Z50172(vexa_camstate& camera) {
  // The timing clock stays unset: the model counts "FBL" in its own unit.
  set_sensor(camera, {.width = 648, .height = 482, .bits = 12, .cell = 9.9e-6});
  camera.m_timing = new_timinginfo_Z50172_01();

  offer_letters(camera.m_cmdAMD, "NE");
  offer_range(camera.m_cmdFBL, {.min = 1, .max = 100000, .step = 1, .initial = 1187});
  offer_trigger_polarity(camera);

  camera.m_viewFlags.clear(view_option::capture_mode_choice);
  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 4, pattern('E', any, any, any, any, 0));
  clear_mode_patterns(camera, {5, 13, 14});
  set_selectors(camera, {.family = 12,
                         .readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .coolerKind = cooler_kind::none,
                         .captureKind = capture_kind::trigger_matching,
                         .startRearmKind = start_rearm_kind::aet_count,
                         .exposureInternal = exposure_kind::fbl_frames,
                         .exposureExternal = exposure_kind::fbl_frames,
                         .exposureTiming = exposure_timing_kind::overlap_only,
                         .channelMask = 0x200});
}

void setup_Y50211demo(vexa_camstate& camera) {
  set_sensor(camera, {.clock = 15e6, .width = 1024, .height = 1, .bits = 16, .cell = 12.5e-6});
  camera.m_timing = new_timinginfo_Y50211demo();

  offer_letters(camera.m_cmdAMD, "NE");
  offer_range(camera.m_cmdHLN, {.min = 307, .max = 450000, .step = 1, .initial = 307});
  offer_trigger_polarity(camera);
  offer_letters(camera.m_cmdESC, "BI");
  offer_start_stop(camera);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 3, .step = 1, .initial = 0});
  offer_temperature_reading(camera.m_cmdTMP, 10, 80);

  // A line camera: free-running or line-triggered, nothing else.
  clear_all_patterns(camera);
  set_mode_pattern(camera, 36, k_normal);
  set_mode_pattern(camera, 38, pattern('E', any, any, any, any, 2));
  camera.m_viewFlags.clear(view_option::capture_mode_choice);
  camera.m_timingFlags |= timing_option::grabber_line_rate | timing_option::grabber_row_block;
  set_line_bundles(camera, 8, k_bundle_lines_max, 8, 128);
  set_selectors(camera, {.family = 12,
                         .readoutClass = 39,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .coolerKind = cooler_kind::none,
                         .captureKind = capture_kind::default_start_amd_lock_stop,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::hln_clocks,
                         .exposureExternal = exposure_kind::hln_clocks,
                         .exposureTiming = exposure_timing_kind::overlap_only,
                         .channelMask = 0x400});
}

void setup_Z50204(vexa_camstate& camera) {
  constexpr int32_t views = 2;
  set_sensor(camera,
             {.clock = 74.25e6, .width = 1600, .height = 1100, .bits = 12, .cell = 9e-6, .minApiLevel = k_api_level});
  camera.m_timing = new_timinginfo_Z50204_01();

  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "EL");
  offer_letters(camera.m_cmdIPR, "IF");
  camera.m_areaOptionBits.set(area_option::exposure_busy_by_ipr);
  offer_range(camera.m_cmdIFN, {.min = 16, .max = 4096, .step = 16, .initial = 16});
  offer_start_stop(camera);
  offer_channel_range(camera.m_cmdCEGCh2, views, {.min = 0, .max = 90, .step = 1, .initial = 0});
  camera.m_cmdCEGCh2.m_allChannels = 1;
  offer_trigger_polarity(camera);
  offer_channel_real_range(camera.m_cmdAETCh, views, {.min = 0.001, .max = 1.0, .step = 0.001}, 0.001);
  camera.m_cmdAETCh.m_allChannels = 1;
  camera.m_polarityOnlyProgrammable = 1;
  offer_letters(camera.m_cmdOTP, "NP");
  offer_real_range(camera.m_cmdOTD, {.min = 0, .max = 10, .step = 1e-6}, 0);
  camera.m_cmdOTD.set_digits(-6);
  offer_real_range(camera.m_cmdOTW, {.min = 1e-6, .max = 10, .step = 1e-6}, 1e-6);
  camera.m_cmdOTW.set_digits(-6);
  offer_letters(camera.m_cmdOSS, "LRPH");

  camera.m_viewFlags.clear(view_option::capture_mode_choice);
  camera.m_modePatterns[slot_normal] = k_normal;
  clear_mode_patterns(camera, {13, 16});
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  set_selectors(camera, {.family = 21,
                         .readoutClass = 42,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .coolerKind = cooler_kind::none,
                         .calibKind = calib_kind::defect_imageop,
                         .captureKind = capture_kind::default_start_amd_lock_stop,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::aet_per_view,
                         .exposureExternal = exposure_kind::aet_per_view,
                         .exposureTiming = exposure_timing_kind::overlap_by_ipr_i,
                         .channelMask = 0x2400});
}

void setup_Z50177_50E(vexa_camstate& camera) {
  set_sensor(camera, z50177_sensor(500));
  camera.m_timing = new_timinginfo_Z50177_50E_50();
  camera.m_capFlags.set(capability::section3_time);
  offer_z50177(camera);
  set_selectors(camera, z50177_selectors(exposure_timing_kind::line_time_only));
}

void setup_Z50177_51E(vexa_camstate& camera) {
  set_sensor(camera, z50177_sensor(1000));
  camera.m_timing = new_timinginfo_Z50177_51E_51();
  camera.m_capFlags.clear(capability::section3_time);
  offer_z50177(camera);
  offer_letters(camera.m_cmdOSS, "LHRE");
  set_selectors(camera, z50177_selectors(exposure_timing_kind::after_or_overlap));
}

void setup_Z50178(vexa_camstate& camera) {
  set_sensor(camera,
             {.clock = 1e6, .width = 1024, .height = 1, .bits = 14, .cell = 12.5e-6, .minApiLevel = k_api_level});
  camera.m_timing = new_timinginfo_Z50178_10();
  camera.m_timingFlags |= timing_option::grabber_line_rate | timing_option::grabber_row_block;
  camera.m_modePatterns[slot_normal].reset();
  clear_mode_patterns(camera, {4, 5, 13, 6, 8});
  set_line_bundles(camera, 16, k_bundle_lines_max, 1);

  // The E01 head takes an external line trigger; the others a line rate of their own ('R').
  offer_letters(camera.m_cmdAMD, model_is(camera, "Z50178-10E01") ? "NE" : "NR");
  offer_range(camera.m_cmdHLN, {.min = 21, .max = 1000000, .step = 1, .initial = 100});
  camera.m_capFlags.set(capability::overlap_uncounted_no_usw);
  offer_start_stop(camera);
  offer_temperature_reading(camera.m_cmdTMP, -50, 100);
  offer_letters(camera.m_cmdESC, "BM");
  offer_trigger_polarity(camera);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 3, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdBGC, "FO");
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 4095, .step = 1, .initial = 500});
  static constexpr int32_t memories[] = {1, 2, 3, 4, 5, 6, 7, 8};
  static constexpr int32_t frame_counts[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  constexpr calibration_sets sets{.memories = memories, .frames = frame_counts, .defaultFrames = 256};
  offer_background_sets(camera, sets);
  offer_shading_sets(camera, sets);

  set_mode_pattern(camera, 36, k_normal);
  if (camera.m_cmdAMD.is_allowed('E')) set_mode_pattern(camera, 38, pattern('E', any, any, any, any, 2));
  if (camera.m_cmdAMD.is_allowed('R')) set_mode_pattern(camera, 40, pattern('R', any, any, any, any, 2));
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_calibOptionBits.set(calib_option::one_frame_normal);
  set_trigger_letters(camera, {.external = 'B', .connector2 = 'B', .connector3 = 'M'});
  set_selectors(camera, {.family = 22,
                         .readoutClass = 39,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .coolerKind = cooler_kind::none,
                         .calibKind = calib_kind::camera_memories,
                         .captureKind = capture_kind::letter_calib,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::hln_clocks,
                         .exposureExternal = exposure_kind::hln_clocks,
                         .exposureTiming = exposure_timing_kind::overlap_only,
                         .channelMask = 0x400});
}

void setup_fake(vexa_camstate& camera) {
  constexpr double frame_time = 0.01;  // s: line, exposure and frame alike
  set_sensor(camera, {.width = 2048, .height = 2048, .bits = 16, .minApiLevel = k_api_level});
  set_selectors(camera, {.family = 2,
                         .readoutClass = 43,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .captureKind = capture_kind::amd_lock_start,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::fake_times,
                         .exposureTiming = exposure_timing_kind::rolling,
                         .channelMask = 0x10000000});
  camera.m_modePatterns[slot_normal] = k_normal;
  clear_mode_patterns(camera, {4, 5, 13});
  camera.m_fakeTimes = {frame_time, frame_time, 0, frame_time};
  camera.m_timing = new_timinginfo_fake();
}

}  // namespace zyra
