#include "vexa/setups/z6102_setups.h"

#include <array>
#include <string_view>

#include "vexa/setups/vexa2_setups.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/coefficient_models.h"

namespace zyra {

namespace {

constexpr int32_t k_min_api_level = 310;
constexpr uint32_t k_z6102_channels = 1;
constexpr int32_t k_z6102_family = 3;
constexpr int32_t k_readout_period_family = 4;
constexpr double k_fft_clock = 625000;  // Hz

constexpr int_range k_gain_or_offset{.min = 0, .max = 255, .step = 1, .initial = 0};

// The named regions of the sensor, as fractions of its width: position, then size.
struct region_label {
  int32_t posNum, posDen, sizeNum, sizeDen;
  const char* text;
};
constexpr std::array<region_label, 8> k_region_labels = {{
    {7, 16, 1, 8, "EC"},
    {3, 8, 1, 4, "QC"},
    {5, 8, 1, 4, "QL"},
    {1, 8, 1, 4, "QR"},
    {1, 4, 1, 2, "HC"},
    {0, 4, 1, 2, "HL"},
    {2, 4, 1, 2, "HR"},
    {0, 2, 1, 1, "F"},
}};

// The labels go to the region table and, in the same order, to the texts "SHA" accepts.
void offer_region_labels(vexa_camstate& camera) {
  camera.m_hAreaTable.clear();
  camera.m_cmdSHA.clear_texts();
  for (const region_label& label : k_region_labels) {
    camera.m_hAreaTable.push_back({.positionNumerator = label.posNum,
                                   .positionDenominator = label.posDen,
                                   .sizeNumerator = label.sizeNum,
                                   .sizeDenominator = label.sizeDen,
                                   .label = label.text});
    camera.m_cmdSHA.add_texts({label.text});
  }
}

void offer_full_region_default(vexa_camstate& camera) {
  camera.m_cmdSHA.set_supported();
  camera.m_cmdSHA.set_default("F");
}

// The cameras that cool to -100 degrees expose up to a day.
void offer_cooling_and_exposure(vexa_camstate& camera) {
  constexpr real_range exposure_day{.min = 0.02, .max = 86400, .step = 0.001};
  constexpr real_range exposure_two_hours{.min = 0.02, .max = 7200, .step = 0.001};
  // The pattern is split so that its "??-" is not read as a trigraph.
  constexpr std::string_view n_models =
      "Z6102-?"
      "?-??N*";
  bool deep_cooled = model_is(camera, n_models) || model_is(camera, "Z6102-51*");
  if (deep_cooled) {
    offer_range(camera.m_cmdTST, {.min = -150, .max = 0, .step = 5, .initial = -100});
    offer_real_range(camera.m_cmdAETTime, exposure_day, 0.02);
    camera.m_coolerKind = cooler_kind::csw_switch;
  } else {
    offer_range(camera.m_cmdTST, {.min = -80, .max = 0, .step = 5, .initial = -50});
    offer_real_range(camera.m_cmdAETTime, exposure_two_hours, 0.02);
    camera.m_coolerKind = cooler_kind::csw_cooler_c;
  }
  keep_in_memory(camera.m_cmdTST);
}

// On these cameras the acquisition mode does not change the exposure or the frame timing.
void drop_timing_changes(cmd_char& amd) {
  amd.m_changeMask.clear(prop_group::timing);
  amd.m_changeMask.clear(prop_group::exposure);
}

void set_z6102_modes(vexa_camstate& camera) {
  set_internal_pattern(camera, slot_normal, {.amd = 'I'});
  set_mode_pattern(camera, 4, {.amd = 'T', .triggerState = 2});
  set_mode_pattern(camera, 5, {.amd = 'L', .triggerState = 2});
  set_mode_pattern(camera, 6, {.amd = 'E', .triggerState = 2});
  clear_mode_pattern(camera, 14);
  set_mode_pattern(camera, 13, {.amd = 'I'});
}

void offer_z6102_commands(vexa_camstate& camera) {
  constexpr int_range counts{.min = 1, .max = 9999, .step = 1, .initial = 1};
  offer_range(camera.m_cmdACN, counts);
  offer_letters(camera.m_cmdAMD, "ITLS");
  drop_timing_changes(camera.m_cmdAMD);
  offer_letters(camera.m_cmdASH, "ACO");
  offer_range(camera.m_cmdATN, counts);
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdCEC, "EFV");
  offer_range(camera.m_cmdCEG, k_gain_or_offset);
  offer_range(camera.m_cmdCEO, k_gain_or_offset);
  offer_cooler_switch(camera.m_cmdCSW, "FO");
  if (model_is(camera, "Z6102-20-03E241")) offer_range(camera.m_cmdFCN, counts);
  offer_letters(camera.m_cmdPSW, "DE");
  offer_letters(camera.m_cmdSAG, "HLS");
  if (firmware_from(camera, "2.7A")) offer_letters(camera.m_cmdSFD, "FO");
  offer_values(camera.m_cmdSHB, {1, 2, 4, 8});
  offer_letters(camera.m_cmdSMD, "NSAB");
  offer_values(camera.m_cmdSPX, {2, 4, 8});
  camera.m_cmdSPX.m_changeMask.clear(prop_group::exposure);
  offer_letters(camera.m_cmdSSP, "HS");
  offer_values(camera.m_cmdSVB, {1, 2, 4, 8});
  offer_range(camera.m_cmdSVO, {.min = 0, .max = 1016, .step = 8, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = 8, .max = 1024, .step = 8, .initial = 1024});
  offer_region_labels(camera);
  // The Z6102-51 reads its region through "SVO" and "SVW" alone.
  if (!model_is(camera, "Z6102-51*")) offer_full_region_default(camera);
  offer_sensor_temperature(camera);
  offer_cooling_and_exposure(camera);
  offer_sensor_information(camera);
}

void offer_z6102_8x_commands(vexa_camstate& camera) {
  offer_letters(camera.m_cmdAMD, "IE");
  drop_timing_changes(camera.m_cmdAMD);
  offer_range(camera.m_cmdAET, {.min = 1, .max = 255, .step = 1, .initial = 1});
  offer_range(camera.m_cmdSHT, {.min = 0, .max = 509, .step = 1, .initial = 0});
  offer_range(camera.m_cmdACN, {.min = 1, .max = 999, .step = 1, .initial = 1});
  offer_range(camera.m_cmdFCN, {.min = 0, .max = 255, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdSAG, "LHS");
  offer_letters(camera.m_cmdSSP, "HS");
  offer_letters(camera.m_cmdSMD, "E");
  camera.m_cmdSAR.set_supported();
  offer_letters(camera.m_cmdSARChar, "R");
  hold_letter(camera.m_cmdSARChar, 'R');
  make_action(camera.m_cmdSARChar);
  offer_letters(camera.m_cmdCEC, "EFV");
  offer_range(camera.m_cmdCEG, k_gain_or_offset);
  offer_range(camera.m_cmdCEO, k_gain_or_offset);
  for (cmd_long* reading : {&camera.m_cmdCVG, &camera.m_cmdCVO}) {
    offer_range(*reading, k_gain_or_offset);
    make_read_only(*reading);
    reading->m_state.set(cmd_state::volatile_value);
  }
  make_read_only(camera.m_cmdFRT);
  make_read_only(camera.m_cmdSCA);
  offer_values(camera.m_cmdCAI_H, {camera.m_sensorWidth});
  make_read_only(camera.m_cmdCAI_H);
  offer_values(camera.m_cmdCAI_V, {camera.m_sensorHeight});
  make_read_only(camera.m_cmdCAI_V);
  offer_sensor_depths(camera);
}

// What the Z6102 cameras and the readout-period cameras differ in besides their commands.
struct z6102_selectors {
  int32_t readoutClass, hsubarrayClass, vsubarrayClass;
  exposure_kind exposure;  // in every mode
  exposure_timing_kind conversion;
  int32_t family;
};
constexpr z6102_selectors k_z6102_selectors{.readoutClass = 10,
                                            .hsubarrayClass = 3,
                                            .vsubarrayClass = 2,
                                            .exposure = exposure_kind::aet_time,
                                            .conversion = exposure_timing_kind::minus_line_time,
                                            .family = k_z6102_family};
constexpr z6102_selectors k_readout_period_selectors{.readoutClass = 8,
                                                     .hsubarrayClass = 4,
                                                     .vsubarrayClass = 4,
                                                     .exposure = exposure_kind::readout_periods,
                                                     .conversion = exposure_timing_kind::overlap_internal,
                                                     .family = k_readout_period_family};

void set_z6102_selectors(vexa_camstate& camera, const z6102_selectors& selectors) {
  camera.m_readoutSpeedKind = readout_speed_kind::ssp_two_speed_b;
  camera.m_readoutClass = selectors.readoutClass;
  camera.m_hsubarrayClass = selectors.hsubarrayClass;
  camera.m_vsubarrayClass = selectors.vsubarrayClass;
  camera.m_captureKind = capture_kind::count_and_acquire;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  camera.m_exposureKindInternal = selectors.exposure;
  camera.m_exposureKindExternal = selectors.exposure;
  camera.m_exposureTimingKind = selectors.conversion;
  camera.m_family = selectors.family;
  camera.m_channelMask = k_z6102_channels;
  camera.m_minApiLevel = k_min_api_level;
}

// The readout steps differ between the Z6102-80, the Z6102-85 and the Z6103-80.
int32_t readout_variant(const vexa_camstate& camera) {
  if (model_is(camera, "Z6103-80*")) return 3;
  if (model_is(camera, "Z6102-85")) return 2;
  return 1;
}

}  // namespace

void setup_Z6102(vexa_camstate& camera) {
  camera.m_capFlags.set(capability::width_from_cai_h);
  camera.m_capFlags.set(capability::height_from_cai_v);
  camera.m_sensorWidth = 1024;
  camera.m_sensorHeight = 1024;
  set_z6102_modes(camera);
  set_z6102_selectors(camera, k_z6102_selectors);
  offer_z6102_commands(camera);
  camera.m_timing = new_timinginfo_Z6102();  // its coefficients need no timing clock
}

void setup_Z6102_8x(vexa_camstate& camera) {
  constexpr int32_t reply_wait_ms = 2500;
  camera.m_sensorWidth = 640;
  camera.m_sensorHeight = 480;
  set_internal_pattern(camera, slot_normal, {.amd = 'I'});
  set_mode_pattern(camera, 4, {.amd = 'E'});
  set_mode_pattern(camera, 13, {.amd = 'I'});
  camera.m_serialTimeoutMs = reply_wait_ms;
  offer_z6102_8x_commands(camera);
  set_z6102_selectors(camera, k_readout_period_selectors);
  camera.m_modelVariantCode = readout_variant(camera);
  camera.m_timing = new_timinginfo_Z6102_80();
}

void setup_universal(vexa_camstate& camera) {
  camera.m_readoutSpeedKind = readout_speed_kind::ssp_two_speed_b;
  camera.m_readoutClass = 1;
  camera.m_hsubarrayClass = 1;
  camera.m_vsubarrayClass = 1;
  camera.m_family = k_z6102_family;
  camera.m_channelMask = k_z6102_channels;
  camera.m_minApiLevel = k_min_api_level;
}

void setup_Z6102_52(vexa_camstate& camera, bool ds_cooling) {
  camera.m_sensorWidth = camera.m_cmdCAI_H.get_adjustedvalue();
  camera.m_sensorHeight = camera.m_cmdCAI_V.get_adjustedvalue();
  camera.m_readoutClass = 11;
  camera.m_hsubarrayClass = 3;
  camera.m_vsubarrayClass = 2;
  camera.m_channelMask = k_vexa2_channels;
  offer_letters(camera.m_cmdACT, "SIOD");
  setup_vexa2_common(camera);

  camera.m_readoutSpeedKind = readout_speed_kind::ssp_three_speed;
  offer_range(camera.m_cmdACN, {.min = 0, .max = 9999, .step = 1, .initial = 0});
  offer_real_range(camera.m_cmdAETTime, {.min = 0.02, .max = 7200, .step = 0.001});
  offer_cooler_switch(camera.m_cmdCSW, ds_cooling ? "OF" : "FO");
  offer_sensor_temperature(camera);
  share_connector_letter(camera);

  offer_region_labels(camera);
  camera.m_cmdSHA.set_default("F");

  switch_off(camera.m_cmdCEO);
  reoffer_letters(camera.m_cmdSSP, "HMS");
  lock_amd_z(camera);
  offer_letters(camera.m_cmdSMD, "B", 'B');
  offer_values(camera.m_cmdSHB, {1, 2, 4, 8});
  offer_values(camera.m_cmdSVB, {1, 2, 4, 8, 16, 32, 64, 128});

  offer_range(camera.m_cmdTST, {.min = -50, .max = 23, .step = 1, .initial = -50});
  keep_in_memory(camera.m_cmdTST);
  camera.m_cmdTST.m_dialect = range_dialect::question;

  camera.m_captureKind = capture_kind::shutter_sequence;
  camera.m_coolerKind = ds_cooling ? cooler_kind::target_only : cooler_kind::csw_cooler;
  camera.m_timingClock = k_fft_clock;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  camera.m_exposureKindInternal = exposure_kind::aet_time;
  camera.m_timing = new_timinginfo_FFT_Z6102_52();
}

void setup_Z6102_52_DS(vexa_camstate& camera) { setup_Z6102_52(camera, true); }
void setup_Z6102_52_WD(vexa_camstate& camera) { setup_Z6102_52(camera, false); }

}  // namespace zyra
