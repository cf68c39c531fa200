#include "vexa/setups/z6116_cooled.h"

#include <cctype>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "base/model_match.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/setups/z6116.h"
#include "vexa/timing/scan_speed_model.h"
#include "vexa/timing/shutter_time_model.h"

namespace zyra {

namespace {

constexpr double k_slow_clock = 11e6;  // Hz
constexpr double k_fast_clock = 22e6;
constexpr int32_t k_output_bits = 16;
constexpr double k_readout_delay = 0.0015;  // s
constexpr int32_t k_subarray_unit = 16;
constexpr int32_t k_speed_switch_wait_ms = 3000;

constexpr vexa_modepattern k_edge_start{.amd = 'E', .emd = 'E', .triggerState = 1};
constexpr vexa_modepattern k_level_start{.amd = 'E', .emd = 'L', .triggerState = 1};
constexpr vexa_modepattern k_sync_start{.amd = 'E', .emd = 'S', .triggerState = 1};
constexpr vexa_modepattern k_sync_external{.amd = 'E', .emd = 'S', .triggerState = 2};
constexpr vexa_modepattern k_start_external{.amd = 'S', .triggerState = 2};
constexpr vexa_modepattern k_start_start{.amd = 'S', .triggerState = 1};
constexpr vexa_modepattern k_external{.amd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_external_start{.amd = 'E', .triggerState = 1};
constexpr vexa_modepattern k_tdi_internal{.amd = 'T', .tmd = 'I', .triggerState = 0};
constexpr vexa_modepattern k_tdi_external{.amd = 'T', .tmd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_tdi_sync{.amd = 'T', .tmd = 'S', .triggerState = 2};
constexpr vexa_modepattern k_dual_internal{.amd = 'X', .tmd = 'I', .triggerState = 0};
constexpr vexa_modepattern k_dual_external{.amd = 'X', .tmd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_dual_sync{.amd = 'X', .tmd = 'S', .triggerState = 2};

// The trigger connectors: BNC and multi, or multi alone.
constexpr trigger_letters k_bnc_and_multi{
    .software = 'I', .external = 'B', .connector1 = 'I', .connector2 = 'B', .connector3 = 'M'};

struct trigger_connectors {
  std::string_view esc;
  trigger_letters letters;
};
constexpr trigger_connectors k_esc_bmi{.esc = "BMI", .letters = k_bnc_and_multi};
constexpr trigger_connectors k_esc_mi{.esc = "MI", .letters = k_multi_connector_letters};

// Target temperatures of the cooler: with water ("CAI C" "W") and with air.
struct cooling_targets {
  int32_t water;
  int32_t air;
};
constexpr cooling_targets k_cooling_70{.water = -70, .air = -55};
constexpr cooling_targets k_cooling_80{.water = -80, .air = -65};

// --- blocks the setups name ---

void model_block(vexa_camstate& camera) {
  camera.m_bitDepth = k_output_bits;
  camera.m_suspendActLetter = 'S';
  camera.m_triggerEmulation = 1;
  offer_real_range(camera.m_cmdAETTime, {.min = 0.00001, .max = 7200, .step = 0.00001});
}

void start_trigger_patterns(vexa_camstate& camera) {
  set_internal_pattern(camera, slot_ext_edge1, k_edge_start);
  set_internal_pattern(camera, slot_ext_sync1, k_sync_start);
  set_mode_pattern(camera, 6, k_sync_external);
  set_mode_pattern(camera, 8, k_start_external);
  set_mode_pattern(camera, 16, k_start_start);
  set_mode_pattern(camera, 14, k_level_start);
  set_mode_pattern(camera, 15, k_sync_start);
  camera.m_hsubarrayClass = 6;
  camera.m_vsubarrayClass = 2;
  camera.m_exposureTimingKind = exposure_timing_kind::internal_or_start;
}

void contrast_gains(vexa_camstate& camera, int32_t max_gain) {
  offer_range(camera.m_cmdCEG, {.min = 0, .max = max_gain, .step = 1, .initial = 1});
  round_to_step(camera.m_cmdCEG);
}

void gain_block(vexa_camstate& camera, int32_t max_gain = 5) {
  offer_range(camera.m_cmdEMG, {.min = 0, .max = 255, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdEMC, "FO");
  contrast_gains(camera, max_gain);
  offer_range(camera.m_cmdCEG2, {.min = 1, .max = 5, .step = 1, .initial = 1});
}

// The amplifier ("ASL" 'G' EM, 'N' normal) and the scan speeds of each.
void speed_block(vexa_camstate& camera, std::string_view em_speeds, std::string_view normal_speeds) {
  offer_letters(camera.m_cmdASL, "GN");
  camera.m_cmdASL.set_replywait(k_speed_switch_wait_ms);
  offer_letters(camera.m_cmdSSP, em_speeds);
  camera.m_cmdSSP.set_replywait(k_speed_switch_wait_ms);
  offer_letters(camera.m_cmdSSP2, normal_speeds);
  camera.m_cmdSSP2.set_replywait(k_speed_switch_wait_ms);
}

void trigger_count(vexa_camstate& camera) {
  offer_range(camera.m_cmdATN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
}

// A water-cooled camera ("CAI C" "W") reaches deeper and has no fan.
void cooling_by_cai_c(vexa_camstate& camera, const cooling_targets& targets) {
  bool water = camera.m_cmdCAI_C.get_value() == "W";
  if (water) {
    offer_letters(camera.m_cmdCSW, "FOM");
    camera.m_coolerKind = cooler_kind::csw_target_default;
  } else {
    offer_letters(camera.m_cmdFAN, "OF");
    offer_letters(camera.m_cmdCSW, "OM");
    camera.m_coolerKind = cooler_kind::csw_and_fan;
  }
  int32_t target = water ? targets.water : targets.air;
  offer_range(camera.m_cmdTST, {.min = -100, .max = target, .step = water ? 20 : 35, .initial = target});
  make_read_only(camera.m_cmdTST);
}

// Stores and presets of background and shading, into the memories of the list.
void correction_block(vexa_camstate& camera, std::initializer_list<int32_t> memories, int32_t store_wait_ms) {
  offer_letters(camera.m_cmdBGC, "FO");
  make_write_only(camera.m_cmdBGS);
  for (cmd_long* store : {&camera.m_cmdBGDLong, &camera.m_cmdSHDLong}) {
    offer_values(*store, memories);
    store->set_replywait(store_wait_ms);
    make_action(*store);
    make_write_only(*store);
  }
  offer_values(camera.m_cmdBGPLong, memories);
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdSHC, "FO");
  make_write_only(camera.m_cmdSHS);
  offer_values(camera.m_cmdSHPLong, memories);
}

// The shading store takes as long as a shading calibration's extra time.
void shading_store(vexa_camstate& camera) {
  make_write_only(camera.m_cmdSHM);
  camera.m_cmdSHM.set_replywait(static_cast<int32_t>(camera.m_shadingCalibExtraTime * 1000));
}

void calibration_times(vexa_camstate& camera, double shading_time) {
  camera.m_darkCalibExtraTime = 0;
  camera.m_shadingCalibExtraTime = shading_time;
}

void output_trigger(vexa_camstate& camera) {
  offer_letters(camera.m_cmdOTP, "NP");
  offer_real_range(camera.m_cmdOTD, {.min = 0, .max = 10, .step = 0.00001});
  offer_real_range(camera.m_cmdOTW, {.min = 0.00001, .max = 7200, .step = 0.00001}, 0.001);
}

// Three output connectors, set together through channel 0.
void output_trigger_channels(vexa_camstate& camera) {
  constexpr int32_t connectors = 3;
  cmd_textlist_ch& source = camera.m_cmdOSSListCh;
  source.set_threechannels();
  source.set_supported();
  source.add_texts({"R", "P1", "P2", "P3", "E", "H", "L"});
  source.set_default("L");
  source.m_allChannels = 1;

  camera.m_cmdOTS.set_channelcount(connectors);
  offer_letters(camera.m_cmdOTS, "IT");
  camera.m_cmdOTS.set_default('I');
  camera.m_cmdOTS.m_allChannels = 1;
  camera.m_cmdOTPCh.set_channelcount(connectors);
  offer_letters(camera.m_cmdOTPCh, "NP");
  camera.m_cmdOTPCh.set_default('N');
  camera.m_cmdOTPCh.m_allChannels = 1;

  camera.m_cmdOTDCh.set_channelcount(connectors);
  offer_real_range(camera.m_cmdOTDCh, {.min = 0, .max = 10, .step = 0.00001}, 0);
  camera.m_cmdOTDCh.m_allChannels = 1;
  camera.m_cmdOTWCh.set_channelcount(connectors);
  offer_real_range(camera.m_cmdOTWCh, {.min = 0.00001, .max = 7200, .step = 0.00001}, 0.0139);
  camera.m_cmdOTWCh.m_allChannels = 1;
}

void temperature(vexa_camstate& camera, double step = 0.2) {
  offer_real_range(camera.m_cmdTMP, {.min = -100, .max = 50, .step = step});
  make_read_only(camera.m_cmdTMP);
}

// What the shared frame offers that these models do not have, and their trigger connectors.
void closing_block(vexa_camstate& camera, const trigger_connectors& connectors) {
  reoffer_values(camera.m_cmdSPX, {1, 2, 4});
  switch_off(camera.m_cmdOMD);
  camera.m_frameBundleKind = frame_bundle_kind::none;
  camera.m_cmdESC.clear_letters();
  offer_letters(camera.m_cmdESC, connectors.esc);
  set_trigger_letters(camera, connectors.letters);
  switch_off(camera.m_cmdCEO);
  camera.m_family = 9;
}

void frame_counts(vexa_camstate& camera) {
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
}

void em_gain_limits(vexa_camstate& camera) {
  offer_range(camera.m_cmdEML, {.min = 1, .max = 3, .step = 1, .initial = 1});
  camera.m_cmdEML.set_default(3);
  offer_letters(camera.m_cmdEMA, "FO");
  offer_range(camera.m_cmdEMP, {.min = 0, .max = 255, .step = 1, .initial = 0});
  camera.m_capFlags.set(capability::emp_in_frame_timing);
}

void em_block(vexa_camstate& camera) {
  offer_letters(camera.m_cmdEMW, "NWP");
  camera.m_cmdEMW.m_state.set(cmd_state::volatile_value);
  make_read_only(camera.m_cmdEMW);
  em_gain_limits(camera);
}

void bit_depths(vexa_camstate& camera) {
  offer_read_only_values(camera.m_cmdCAI_S, {16, 12, 14});
  make_read_only(camera.m_cmdCAI_B);
}

void scan_speed_selectors(vexa_camstate& camera) {
  camera.m_readoutSpeedKind = readout_speed_kind::amplifier_speeds;
  camera.m_calibKind = calib_kind::host_imageproc;
  camera.m_sensitivityKind = sensitivity_kind::emg_table;
}

void image_processing(vexa_camstate& camera, std::initializer_list<int32_t> levels) {
  offer_letters(camera.m_cmdIPR, "FRSA");
  camera.m_cmdIPR.set_altletter_f();
  offer_values(camera.m_cmdAVN, {2, 4});
  camera.m_cmdLLS.set_values(levels);
}

void recursive_filter(vexa_camstate& camera) { offer_values(camera.m_cmdRCN, {2, 4, 8, 16}); }

void start_with(vexa_camstate& camera, int32_t size, double clock) {
  camera.m_sensorWidth = camera.m_sensorHeight = size;
  model_block(camera);
  camera.m_timingClock = clock;
}

constexpr flags<capability> k_scan_speed_caps =
    capability::command_floor_internal | capability::overlap_uncounted_no_usw | capability::high_dynamic_range;

// The info text below a release marks the cameras whose integration output came later.
void integration_output_by_info(vexa_camstate& camera, std::string_view release) {
  if (compare_version_text(camera.m_cmdINF.get_value(), release) < 0)
    camera.m_triggerOptionBits.set(trigger_option::integration_output);
}

bool model_prefix_is(const vexa_camstate& camera, std::string_view prefix) {
  std::string_view model = camera.m_cmdCAI_T.get_value();
  if (model.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(model[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

void aet_busy(vexa_camstate& camera, double seconds) { camera.m_cmdAETTime.m_busyTime = seconds; }

// --- the line-mode models 14S, 17 and 16 ---

struct line_mode_model {
  int32_t size;
  double cell;  // m
  int_range hln;
  int_range hlx;
  cooling_targets cooling;
  double shadingTime;  // s
  bool fourMemories;
};

void line_mode_patterns(vexa_camstate& camera) {
  set_mode_pattern(camera, 28, k_tdi_internal);
  set_mode_pattern(camera, 31, k_tdi_external);
  set_mode_pattern(camera, 32, k_tdi_sync);
  set_mode_pattern(camera, 28, k_dual_internal, 4);
  set_mode_pattern(camera, 31, k_dual_external, 2);
  set_mode_pattern(camera, 32, k_dual_sync, 2);
}

void setup_line_mode_model(vexa_camstate& camera, const line_mode_model& m,
                           std::unique_ptr<timinginfo> (*new_timing)()) {
  camera.m_minApiLevel = 310;
  camera.m_cellWidth = camera.m_cellHeight = m.cell;
  start_with(camera, m.size, k_slow_clock);
  camera.m_capFlags |= k_scan_speed_caps;
  camera.m_timing = new_timing();
  camera.m_readoutDelay = k_readout_delay;
  line_mode_patterns(camera);

  set_line_bundles(camera, 8, 0x10000, 8);
  offer_letters(camera.m_cmdTMD, "IES");
  offer_range(camera.m_cmdHLN, m.hln);
  offer_range(camera.m_cmdHLX, m.hlx);
  offer_range(camera.m_cmdTDN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  set_mode_pattern(camera, 14, k_level_start);
  set_mode_pattern(camera, 15, k_sync_start);
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 1;
  camera.m_exposureTimingKind = exposure_timing_kind::internal_or_start;

  offer_range(camera.m_cmdEMG, {.min = 0, .max = 255, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdEMC, "FO");
  contrast_gains(camera, 5);
  trigger_count(camera);
  cooling_by_cai_c(camera, m.cooling);

  camera.m_viewFlags.set(view_option::capture_mode_choice);
  calibration_times(camera, m.shadingTime);
  if (m.fourMemories) {
    correction_block(camera, {1, 2, 3, 4}, 20000);
  } else {
    correction_block(camera, {1}, 20000);
  }
  shading_store(camera);
  output_trigger(camera);
  temperature(camera);
  setup_Z6116_common(camera, k_subarray_unit, k_subarray_unit);

  // The exposure follows the line modes; only the edge trigger starts an exposure.
  camera.m_triggerOptionBits.set(trigger_option::tdi_forces_smd_n);
  reoffer_letters(camera.m_cmdEMD, "E");
  hold_letter(camera.m_cmdEMD, 'E');
  make_read_only(camera.m_cmdEMD);
  set_mode_pattern(camera, 4, k_external);
  set_mode_pattern(camera, 13, k_external_start);
  clear_mode_pattern(camera, 5);

  closing_block(camera, k_esc_bmi);
  camera.m_viewFlags |= view_option::direct_em_gain_table | view_option::no_acn_stop;
  camera.m_sensitivityKind = sensitivity_kind::emg_table;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_calibKind = calib_kind::host_imageproc;
  em_gain_limits(camera);
  frame_counts(camera);
}

}  // namespace

void setup_Z6116_14(vexa_camstate& camera) {
  constexpr double stop_delay = 0.01;  // s
  constexpr double exposure_busy = 0.105;
  start_with(camera, 1024, k_slow_clock);
  camera.m_capFlags |= k_scan_speed_caps;
  integration_output_by_info(camera, model_prefix_is(camera, "Z6116-53") ? "1.4r001" : "1.4r000");
  camera.m_timing =
      firmware_below(camera, "1.1") ? new_timinginfo_aetsht_Z6116_14v10() : new_timinginfo_aetsht_Z6116_14();

  camera.m_readoutDelay = k_readout_delay;
  calibration_times(camera, 1.0);
  camera.m_viewFlags |= view_option::internal_trigger_handling | view_option::capture_mode_choice;
  shading_store(camera);
  start_trigger_patterns(camera);
  gain_block(camera);
  speed_block(camera, "HMS", "MS");
  trigger_count(camera);
  cooling_by_cai_c(camera, k_cooling_70);
  image_processing(camera, {1, 2, 3});
  recursive_filter(camera);
  correction_block(camera, {1}, 20000);
  output_trigger(camera);
  temperature(camera);
  setup_Z6116_common(camera, k_subarray_unit, k_subarray_unit);
  bit_depths(camera);

  closing_block(camera, k_esc_bmi);
  scan_speed_selectors(camera);
  camera.m_viewFlags |= view_option::direct_em_gain_table | view_option::no_acn_stop;
  em_block(camera);
  camera.m_stopDelay = stop_delay;
  if (model_is(camera, "Z6116-53")) {
    camera.m_cmdAMD.lock_e();
    camera.m_minApiLevel = 310;
    camera.m_readoutOptions.set(readout_option::writable_frame_rate);
  }
  frame_counts(camera);
  aet_busy(camera, exposure_busy);
}

void setup_Z6116_13(vexa_camstate& camera, int32_t variant) {
  constexpr int32_t with_em_block = 2;
  constexpr double exposure_busy = 0.033;  // s
  start_with(camera, 512, k_slow_clock);
  camera.m_capFlags |= k_scan_speed_caps;
  integration_output_by_info(camera, "2.2r010");
  camera.m_timing = new_timinginfo_aetsht_tavix_13();

  camera.m_readoutDelay = k_readout_delay;
  camera.m_viewFlags.set(view_option::internal_trigger_handling);
  calibration_times(camera, 5.0);
  if (firmware_compare(camera, "1.0") > 0) {
    camera.m_viewFlags.set(view_option::capture_mode_choice);
    shading_store(camera);
  } else if (firmware_compare(camera, "1.0") == 0 && compare_version_text(camera.m_cmdINF.get_value(), "A09") >= 0) {
    camera.m_viewFlags.set(view_option::capture_mode_choice);
  }
  start_trigger_patterns(camera);
  gain_block(camera);
  speed_block(camera, "HMS", "MS");
  trigger_count(camera);
  cooling_by_cai_c(camera, k_cooling_80);
  if (variant == with_em_block) {
    image_processing(camera, {1, 2, 3});
  } else {
    offer_letters(camera.m_cmdREC, "FO");
    camera.m_cmdREC.set_altletter_f();
    camera.m_cmdLLS.set_values({1, 2});
  }
  recursive_filter(camera);
  correction_block(camera, {1, 2, 3, 4}, 6300);
  output_trigger(camera);
  temperature(camera);
  setup_Z6116_common(camera, k_subarray_unit, k_subarray_unit);
  bit_depths(camera);

  closing_block(camera, k_esc_bmi);
  scan_speed_selectors(camera);
  if (variant == with_em_block) {
    camera.m_viewFlags |= view_option::direct_em_gain_table | view_option::no_acn_stop;
    em_block(camera);
  }
  frame_counts(camera);
  aet_busy(camera, exposure_busy);
}

void setup_Z6116_13(vexa_camstate& camera) { setup_Z6116_13(camera, 1); }
void setup_Z6116_13v2(vexa_camstate& camera) { setup_Z6116_13(camera, 2); }

void setup_Z6116_23(vexa_camstate& camera) {
  constexpr double exposure_busy = 0.033;  // s
  start_with(camera, 512, k_fast_clock);
  camera.m_capFlags |= k_scan_speed_caps | capability::hdr_needs_ssp_u;
  camera.m_timing = new_timinginfo_aetsht_tavix_23();

  camera.m_readoutDelay = k_readout_delay;
  camera.m_viewFlags.set(view_option::internal_trigger_handling);
  calibration_times(camera, 5.0);
  start_trigger_patterns(camera);
  gain_block(camera);
  speed_block(camera, "UHS", "S");
  trigger_count(camera);
  cooling_by_cai_c(camera, k_cooling_80);
  image_processing(camera, {1, 2, 3});
  recursive_filter(camera);
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  correction_block(camera, {1, 2, 3, 4}, 6300);
  shading_store(camera);
  output_trigger_channels(camera);
  temperature(camera, 0.1);
  setup_Z6116_common(camera, k_subarray_unit, k_subarray_unit);
  bit_depths(camera);

  closing_block(camera, k_esc_mi);
  scan_speed_selectors(camera);
  camera.m_viewFlags |= view_option::direct_em_gain_table | view_option::no_acn_stop;
  em_block(camera);
  frame_counts(camera);
  aet_busy(camera, exposure_busy);
}

void setup_Z6116_56(vexa_camstate& camera) {
  constexpr double exposure_busy = 0.033;            // s
  constexpr int32_t mechanical_shutter_bit = 0x400;  // of the switch word "SSW"
  start_with(camera, 512, k_fast_clock);
  camera.m_countRangeFlags.set(count_range::aet_from_timing);
  camera.m_capFlags |= k_scan_speed_caps | capability::hdr_needs_ssp_u;
  camera.m_timing = new_timinginfo_aetsht_Z6116_56();

  camera.m_readoutDelay = k_readout_delay;
  calibration_times(camera, 5.0);
  start_trigger_patterns(camera);
  gain_block(camera, 1);
  speed_block(camera, "UHS", "S");
  offer_real_range(camera.m_cmdATD, {.min = 0, .max = 10, .step = 0.00001}, 0);
  trigger_count(camera);
  cooling_by_cai_c(camera, k_cooling_80);
  offer_letters(camera.m_cmdCSS, "FPRA");
  make_read_only(camera.m_cmdCSS);
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  output_trigger_channels(camera);
  temperature(camera, 0.1);
  setup_Z6116_common(camera, k_subarray_unit, k_subarray_unit);
  camera.m_captureKind = capture_kind::ash_shutter_start;
  switch_off(camera.m_cmdCAI_I);
  make_read_only(camera.m_cmdCAI_B);

  closing_block(camera, k_esc_mi);
  scan_speed_selectors(camera);
  camera.m_viewFlags |= view_option::direct_em_gain_table | view_option::no_acn_stop;
  em_block(camera);
  if ((camera.m_cmdSSW.get_adjustedvalue() & mechanical_shutter_bit) != 0) offer_letters(camera.m_cmdASH, "CO");
  frame_counts(camera);
  aet_busy(camera, exposure_busy);
}

void setup_Z6116_14S(vexa_camstate& camera) {
  setup_line_mode_model(camera,
                        {.size = 1024,
                         .cell = 13e-6,
                         .hln = {.min = 1111, .max = 2200, .step = 1, .initial = 1111},
                         .hlx = {.min = 2200, .max = 110000, .step = 1, .initial = 2200},
                         .cooling = k_cooling_70,
                         .shadingTime = 20.0,
                         .fourMemories = false},
                        new_timinginfo_aetsht_Z6116_14S);
}

void setup_Z6116_16(vexa_camstate& camera) {
  setup_line_mode_model(camera,
                        {.size = 512,
                         .cell = 16e-6,
                         .hln = {.min = 600, .max = 1200, .step = 1, .initial = 600},
                         .hlx = {.min = 1157, .max = 110000, .step = 1, .initial = 1157},
                         .cooling = k_cooling_80,
                         .shadingTime = 5.0,
                         .fourMemories = true},
                        new_timinginfo_aetsht_Z6116_16);
}

void setup_Z6116_15S(vexa_camstate& camera) {
  constexpr double stop_delay = 0.01;  // s
  start_with(camera, 128, k_fast_clock);
  camera.m_capFlags |= k_scan_speed_caps;
  camera.m_timing = new_timinginfo_aetsht_Z6116_15S();
  camera.m_viewFlags.set(view_option::internal_trigger_handling);
  camera.m_readoutDelay = k_readout_delay;

  start_trigger_patterns(camera);
  offer_range(camera.m_cmdEMG, {.min = 0, .max = 255, .step = 1, .initial = 0});
  contrast_gains(camera, 5);
  offer_range(camera.m_cmdCEG2, {.min = 1, .max = 5, .step = 1, .initial = 1});
  trigger_count(camera);
  cooling_by_cai_c(camera, k_cooling_80);
  output_trigger(camera);
  temperature(camera);
  setup_Z6116_common(camera, k_subarray_unit, k_subarray_unit);
  bit_depths(camera);

  closing_block(camera, k_esc_bmi);
  camera.m_stopDelay = stop_delay;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_calibKind = calib_kind::none;
  frame_counts(camera);
}

void setup_Z6116_54(vexa_camstate& camera) {
  camera.m_capFlags.set(capability::command_floor_internal);
  camera.m_timingClock = k_fast_clock;
  camera.m_sensorWidth = camera.m_sensorHeight = 512;
  camera.m_bitDepth = k_output_bits;
  camera.m_suspendActLetter = 'S';
  camera.m_timing = new_timinginfo_aetsht_tavix_54();
  camera.m_capFlags.set(capability::ini_handshake);

  clear_mode_patterns(camera, {4, 5, 13});
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 1;
  camera.m_exposureTimingKind = exposure_timing_kind::internal_or_start;
  camera.m_family = 2;
  offer_real_range(camera.m_cmdAETTime, {.min = 0.00001, .max = 7200, .step = 0.00001});
  (void)camera.m_cmdAETTime.set_digits(-5);

  offer_letters(camera.m_cmdAMD, "N");
  camera.m_exposureKindInternal = camera.m_exposureKindExternal = exposure_kind::aet_lines;
  offer_range(camera.m_cmdEMG, {.min = 0, .max = 1023, .step = 1, .initial = 0});
  camera.m_readoutClass = 1;
  camera.m_captureKind = capture_kind::default_start;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  camera.m_sensitivityModeKind = sensitivity_kind::fixed_on_or_hvn;
  camera.m_sensitivityKind = sensitivity_kind::emg;

  offer_letters(camera.m_cmdACT, "SI");
  make_action(camera.m_cmdACT);
  offer_letters(camera.m_cmdLIX, "F");
  camera.m_channelMask = k_standard_channels;

  // One amplifier and one speed, both fixed.
  offer_letters(camera.m_cmdASL, "G");
  hold_letter(camera.m_cmdASL, 'G');
  offer_letters(camera.m_cmdSSP, "U");
  keep_in_memory(camera.m_cmdSSP);
  hold_letter(camera.m_cmdSSP, 'U');
  offer_letters(camera.m_cmdSMD, "N");
  hold_letter(camera.m_cmdSMD, 'N');

  offer_letters(camera.m_cmdFAN, "OF");
  offer_letters(camera.m_cmdCSW, "OM");
  camera.m_coolerKind = cooler_kind::csw_and_fan;
  offer_range(camera.m_cmdTST, {.min = -100, .max = -65, .step = 35, .initial = -65});
  make_read_only(camera.m_cmdTST);
}

}  // namespace zyra
