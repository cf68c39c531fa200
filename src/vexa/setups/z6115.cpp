#include "vexa/setups/z6115.h"

#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/shutter_time_model.h"

namespace zyra {

namespace {

constexpr double k_z6115_clock = 40e6;  // Hz
constexpr double k_z6120_clock = 22e6;
constexpr double k_tdi_line_rate = 33300;  // Hz
constexpr int32_t k_output_width_multiple = 8;
constexpr uint32_t k_z6115s_channels = 2;

constexpr vexa_modepattern k_normal{.amd = 'N', .triggerState = 0};
constexpr vexa_modepattern k_level_start{.amd = 'E', .emd = 'L', .triggerState = 1};
constexpr vexa_modepattern k_tdi_start{.amd = 'T', .triggerState = 1};
constexpr vexa_modepattern k_tdi_external{.amd = 'T', .triggerState = 2};

void subarray_by_8(vexa_camstate& camera) {
  int32_t width = camera.m_sensorWidth;
  int32_t height = camera.m_sensorHeight;
  if (camera.m_hsubarrayClass == 2) {
    offer_range(camera.m_cmdSHO, {.min = 0, .max = width - 8, .step = 8, .initial = 0});
    offer_range(camera.m_cmdSHW, {.min = 8, .max = width, .step = 8, .initial = width});
  }
  if (camera.m_vsubarrayClass == 2) {
    offer_range(camera.m_cmdSVO, {.min = 0, .max = height - 8, .step = 8, .initial = 0});
    offer_range(camera.m_cmdSVW, {.min = 8, .max = height, .step = 8, .initial = height});
  }
  bool any_subarray = camera.m_hsubarrayClass == 2 || camera.m_vsubarrayClass == 2;
  offer_letters(camera.m_cmdSMD, any_subarray ? "NSA" : "NS");
}

// The cooled S model holds its target at -50 and offers only one gain step.
int32_t z6115s_cooling(vexa_camstate& camera) {
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 1;
  camera.m_channelMask = k_z6115s_channels;
  offer_letters(camera.m_cmdCSW, "FO");
  offer_real_range(camera.m_cmdTMP, {.min = -50, .max = 50, .step = 0.2});
  make_read_only(camera.m_cmdTMP);
  offer_range(camera.m_cmdTST, {.min = -50, .max = 0, .step = 5, .initial = -50});
  keep_in_memory(camera.m_cmdTST);
  make_read_only(camera.m_cmdTST);
  camera.m_coolerKind = cooler_kind::csw_cooler;
  return 1;
}

int32_t z6115_offset(vexa_camstate& camera) {
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 2;
  camera.m_channelMask = k_standard_channels;
  offer_range(camera.m_cmdCEO, {.min = 0, .max = 255, .step = 1, .initial = 0});
  return 15;
}

// With the line-mode option the camera is timed by lines at a fixed rate.
void z6115_line_mode(vexa_camstate& camera) {
  camera.m_viewFlags.set(view_option::line_rate_mode);
  set_mode_pattern(camera, 28, k_tdi_start, 3);
  set_mode_pattern(camera, 31, k_tdi_external);
  camera.m_lineRate = k_tdi_line_rate;
  camera.m_exposureKindInternal = camera.m_exposureKindExternal = exposure_kind::clocks_1200;
  set_line_bundles(camera, 8, 0x10000, 8);
  clear_mode_pattern(camera, 14);
  camera.m_minApiLevel = 310;
}

}  // namespace

void setup_Z6115(vexa_camstate& camera) {
  camera.m_sensorWidth = camera.m_sensorHeight = 1000;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_readoutClass = 4;
  camera.m_family = 7;
  int32_t gain_max = model_is(camera, "Z6115S-026924") ? z6115s_cooling(camera) : z6115_offset(camera);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = gain_max, .step = 1, .initial = 0});
  camera.m_timingClock = k_z6115_clock;

  bool line_mode = option_text_is(camera, "T");
  camera.m_timing = line_mode ? new_timinginfo_Z6115TDI() : new_timinginfo_aetsht_Z6115();
  offer_letters(camera.m_cmdAMD, line_mode ? "NET" : "NE");
  offer_letters(camera.m_cmdEMD, has_mode_pattern(camera, 6) ? "ELS" : "EL");
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdESC, "MI");
  set_trigger_letters(camera, k_multi_connector_letters);
  set_mode_pattern(camera, 14, k_level_start);

  offer_real_range(camera.m_cmdAETTime, {.min = 0.0005, .max = 10, .step = 0.0005});
  camera.m_cmdAETTime.m_dialect = range_dialect::percent;
  camera.m_captureKind = capture_kind::amd_lock_start;
  camera.m_startRearmKind = start_rearm_kind::amd_normal_aet;
  camera.m_exposureTimingKind = exposure_timing_kind::internal_or_start;
  if (line_mode) {
    z6115_line_mode(camera);
  } else {
    camera.m_exposureKindInternal = camera.m_exposureKindExternal = exposure_kind::aet_lines;
  }

  offer_values(camera.m_cmdSPX, {1, 2, 4, 8});
  subarray_by_8(camera);
  if (model_is(camera, "Z6115-21C-07Y113") || model_is(camera, "Z6115-21C-11AQ54")) {
    offer_letters(camera.m_cmdCSW, "FO");
    camera.m_coolerKind = cooler_kind::csw_cooler_b;
  }
  offer_sensor_readouts(camera, {12, 14, 16});
  camera.m_lineWidthMultiple = k_output_width_multiple;
}

void setup_Z6115_53C(vexa_camstate& camera) {
  setup_Z6115(camera);
  // The 53C adds the binnings of its two-stage readout to the plain ones.
  reoffer_values(camera.m_cmdSPX, {1, 2, 4, 8, 108, 208, 408, 808});
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_readoutClass = 4;
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 2;
  camera.m_family = 7;
  camera.m_channelMask = k_standard_channels;
}

void setup_Z6115_0586(vexa_camstate& camera) {
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_readoutClass = 4;
  camera.m_family = 1;
  camera.m_channelMask = k_standard_channels;
}

void setup_Z6120(vexa_camstate& camera) {
  camera.m_sensorWidth = 1344;
  camera.m_sensorHeight = 1024;
  camera.m_bitDepth = model_is(camera, "Z6120-007") ? 14 : 12;

  offer_letters(camera.m_cmdAMD, "N");
  offer_letters(camera.m_cmdNMD, "SN");
  offer_range(camera.m_cmdSHT, {.min = 1, .max = 260664, .step = 1, .initial = 1061});
  offer_letters(camera.m_cmdSMD, "NSA");
  camera.m_triggerOptionBits.set(trigger_option::smd_s_with_binning);
  offer_values(camera.m_cmdSPX, {1, 2, 4});
  offer_range(camera.m_cmdSHO, {.min = 0, .max = 1336, .step = 8, .initial = 0});
  offer_range(camera.m_cmdSHW, {.min = 8, .max = 1344, .step = 8, .initial = 1344});
  offer_range(camera.m_cmdSVO, {.min = 0, .max = 1016, .step = 8, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = 8, .max = 1024, .step = 8, .initial = 1024});

  set_internal_pattern(camera, slot_normal, k_normal);
  camera.m_timingClock = k_z6120_clock;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_readoutClass = 4;
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 2;
  camera.m_family = 12;
  camera.m_channelMask = k_standard_channels;
  set_trigger_letters(camera, k_multi_connector_letters);
  clear_mode_patterns(camera, {4, 5, 13});

  camera.m_timing = new_timinginfo_Z6120();
  camera.m_exposureKindInternal = exposure_kind::sht_lines;
  camera.m_exposureKindExternal = exposure_kind::est_lines;
  camera.m_exposureTimingKind = exposure_timing_kind::internal_or_start;
  camera.m_captureKind = capture_kind::amd_lock_start;
  camera.m_startRearmKind = start_rearm_kind::nmd_restart;
}

}  // namespace zyra
