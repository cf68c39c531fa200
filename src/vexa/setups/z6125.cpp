/*
 * Fills the camera state for the Z6125 cameras in two setups, one for the Z6125-69 and Z6125-7A
 * and one for the Z6125-49. Both draw on the same helpers for background, trigger, temperature and
 * sensor readout commands and for the common class codes. They then add their own ranges, class
 * codes, mode patterns and timing model. The first setup branches on the 7A, which adds a
 * sub-array and a cooler, and ends by caching a line time, so its timing model has to be in place
 * by then.
 */
#include "vexa/setups/z6125.h"

#include "vexa/setups/vocabulary.h"
#include "vexa/timing/row_time_models.h"

namespace zyra {

namespace {

constexpr double k_z6125_69_clock = 20e6;  // Hz
constexpr double k_z6125_49_clock = 1e6;
constexpr double k_z6125_69_readout_delay = 0.008082;  // s
constexpr int32_t k_sensor_bits = 16;

constexpr vexa_modepattern k_normal{.amd = 'N', .triggerState = 0};
constexpr vexa_modepattern k_edge{.amd = 'E', .emd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_level{.amd = 'E', .emd = 'L', .triggerState = 2};
constexpr vexa_modepattern k_external{.amd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_start{.amd = 'S', .triggerState = 2};

bool is_7a(const vexa_camstate& camera) { return model_is(camera, "Z6125-7A"); }

// Averaging of the background ("BGN") and its store and preset commands.
void background_commands(vexa_camstate& camera, int32_t bgd_wait) {
  // A wait of 0 leaves the reply wait of "BGD" untouched; the 69 setup passes 0 and the 49 setup
  // 26000.
  offer_letters(camera.m_cmdBGC, "FO");
  make_write_only(camera.m_cmdBGS);
  offer_values(camera.m_cmdBGPLong, {1, 2, 3});
  camera.m_cmdBGPLong.set_replywait(8000);
  // The frame counts are the powers of two from 1 to 256, and the default of 128 has to stay one
  // of them.
  offer_values(camera.m_cmdBGN, {1, 2, 4, 8, 16, 32, 64, 128, 256});
  camera.m_cmdBGN.set_default(128);
  offer_values(camera.m_cmdBGDLong, {1, 2, 3});
  make_action(camera.m_cmdBGDLong);
  make_write_only(camera.m_cmdBGDLong);
  if (bgd_wait > 0) camera.m_cmdBGDLong.set_replywait(bgd_wait);
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 4095, .step = 1, .initial = 0});
}

void sensor_readouts(vexa_camstate& camera) {
  // The full sensor size is the single value offered, so the width and height must be stored
  // before this call.
  offer_read_only_values(camera.m_cmdCAI_H, {camera.m_sensorWidth});
  offer_read_only_values(camera.m_cmdCAI_V, {camera.m_sensorHeight});
}

void temperature_readout(vexa_camstate& camera) {
  offer_real_range(camera.m_cmdTMP, {.min = -250, .max = 50, .step = 1});
  make_read_only(camera.m_cmdTMP);
}

// The sub-array block of the Z6125-7A; "SMD" and "SSM" need three seconds to switch.
void z6125_7a_subarray(vexa_camstate& camera) {
  camera.m_cmdSMD.set_replywait(3000);
  offer_letters(camera.m_cmdSSM, "NA");
  camera.m_cmdSSM.set_replywait(3000);
  // The last start leaves room for the narrowest area: 636 + 4 = 640 across and 508 + 4 = 512
  // down. A change of the smallest size or of the step has to move both ends.
  offer_range(camera.m_cmdSHO, {.min = 0, .max = 636, .step = 4, .initial = 0});
  offer_range(camera.m_cmdSHW, {.min = 4, .max = 640, .step = 4, .initial = 640});
  offer_range(camera.m_cmdSVO, {.min = 0, .max = 508, .step = 4, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = 4, .max = 512, .step = 4, .initial = 512});
  // The bits are added with an or, so the correction bit that the 69 setup sets earlier for the
  // same model survives. A plain assignment here would drop it.
  camera.m_areaOptionBits |= area_option::smd_n_collapses_ranges | area_option::subarray_only_when_off;
}

void z6125_7a_cooler(vexa_camstate& camera) {
  camera.m_coolerKind = cooler_kind::csw_cooler;
  offer_letters(camera.m_cmdCSW, "FO");
  keep_in_memory(camera.m_cmdCSW);
  offer_range(camera.m_cmdTST, {.min = -150, .max = 0, .step = 5, .initial = -65});
  keep_in_memory(camera.m_cmdTST);
}

void trigger_commands(vexa_camstate& camera) {
  offer_letters(camera.m_cmdACT, "SI");
  offer_range(camera.m_cmdACN, {.min = 0, .max = 4095, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdATP, "NP");
  offer_real_range(camera.m_cmdATD, {.min = 0, .max = 10, .step = 1e-4});
}

void z6125_codes(vexa_camstate& camera) {
  camera.m_captureKind = capture_kind::counted_start;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  // The exposure timing depends on the "D" letter of "SMD", which both setups offer as "ND".
  camera.m_exposureTimingKind = exposure_timing_kind::by_smd_d;
  camera.m_channelMask = k_standard_channels;
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_calibOptionBits.set(calib_option::one_frame_normal);
  camera.m_minApiLevel = 310;
}

// The line time that the first frames use, once "TNS" and "SSM" hold their defaults.
void hold_defaults_and_cache_line_time(vexa_camstate& camera) {
  camera.m_cmdTNS.store_value(camera.m_cmdTNS.get_default());
  // In the 69 setup the 7A alone is offered "SSM", hence the test. Both values are stored first,
  // because the line time is cached from the state as it stands at that moment; a later change of
  // either would need it cached again.
  if (camera.m_cmdSSM.is_supported()) hold_letter(camera.m_cmdSSM, static_cast<char>(camera.m_cmdSSM.get_default()));
  (void)camera.cache_linetime();
}

}  // namespace

void setup_z6125_69(vexa_camstate& camera) {
  bool z6125_7a = is_7a(camera);
  camera.m_sensorWidth = 640;
  // The 7A has 512 lines and one extra line, which together make the 513 of the other model.
  camera.m_sensorHeight = z6125_7a ? 512 : 513;
  if (z6125_7a) camera.m_extraLines = 1;

  camera.m_timingClock = k_z6125_69_clock;
  camera.m_readoutDelay = k_z6125_69_readout_delay;
  camera.m_bitDepth = k_sensor_bits;
  camera.m_calibKind = calib_kind::camera_z6125_69;
  background_commands(camera, 0);
  if (z6125_7a) camera.m_areaOptionBits.set(area_option::corrections_off_smd_d);

  offer_letters(camera.m_cmdPEC, "OF");
  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "EL");
  offer_letters(camera.m_cmdSMD, "ND");
  offer_values(camera.m_cmdTNS, {1, 4});
  if (z6125_7a) z6125_7a_subarray(camera);

  trigger_commands(camera);
  // The shortest exposure of 103 microseconds is also the initial one, so both numbers have to
  // change together.
  offer_real_range(camera.m_cmdAETTime, {.min = 1.03e-4, .max = 10, .step = 1e-6}, 1.03e-4);
  offer_letters(camera.m_cmdOSS, "LHE");
  temperature_readout(camera);
  if (z6125_7a) z6125_7a_cooler(camera);

  offer_letters(camera.m_cmdATI, "HL");
  offer_range(camera.m_cmdATT, {.min = 200, .max = 3200, .step = 200, .initial = 1600});
  offer_letters(camera.m_cmdTTP, "NP");
  offer_letters(camera.m_cmdTTI, "HL");
  offer_range(camera.m_cmdTTT, {.min = 200, .max = 3200, .step = 200, .initial = 1600});
  sensor_readouts(camera);
  if (model_is(camera, "Z6125-69")) offer_values(camera.m_cmdBFL, {0, 1});

  z6125_codes(camera);
  camera.m_family = 15;
  // The readout and subarray classes of the 7A go with the sub-array ranges offered above; the
  // other model gets class 1 for all three and no ranges.
  camera.m_readoutClass = z6125_7a ? 40 : 1;
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = z6125_7a ? 15 : 1;
  camera.m_exposureKindInternal = camera.m_exposureKindExternal = exposure_kind::range_by_smd_b;
  // This kind matches the two values 1 and 4 offered for "TNS".
  camera.m_readoutSpeedKind = readout_speed_kind::tns_one_or_four;
  set_internal_pattern(camera, slot_normal, k_normal);
  // Slots 4 and 5 share the letter "E" and the trigger state and differ in the "EMD" letter alone,
  // edge against level.
  set_mode_pattern(camera, 4, k_edge);
  set_mode_pattern(camera, 5, k_level);
  set_mode_pattern(camera, 8, k_start);
  clear_mode_pattern(camera, 13);

  camera.m_timing = timinginfo_Z6125_69::create();
  // Comes after the timing model is created, since the line time is worked out for the camera's
  // timing.
  hold_defaults_and_cache_line_time(camera);
}

void setup_z6125_49(vexa_camstate& camera) {
  camera.m_sensorWidth = 1000;
  camera.m_sensorHeight = 1000;
  camera.m_bitDepth = k_sensor_bits;
  camera.m_timingClock = k_z6125_49_clock;
  camera.m_calibKind = calib_kind::camera_z6125_49;

  background_commands(camera, 26000);
  offer_letters(camera.m_cmdPEC, "OF");
  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdSMD, "ND");
  offer_letters(camera.m_cmdSSM, "NA");
  // The smallest area is 16 although the step is 4, so the last start is 984: 984 + 16 = 1000.
  // Widths run 16, 20, 24 and so on up to 1000.
  offer_range(camera.m_cmdSHO, {.min = 0, .max = 984, .step = 4, .initial = 0});
  offer_range(camera.m_cmdSHW, {.min = 16, .max = 1000, .step = 4, .initial = 1000});
  offer_range(camera.m_cmdSVO, {.min = 0, .max = 984, .step = 4, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = 16, .max = 1000, .step = 4, .initial = 1000});
  trigger_commands(camera);
  offer_range(camera.m_cmdSHT, {.min = 16, .max = 150830, .step = 1, .initial = 16});
  // The default differs from the initial value: the range starts out at 16 lines, while the
  // default is 1024.
  camera.m_cmdSHT.set_default(1024);
  offer_letters(camera.m_cmdOSS, "LHE");
  temperature_readout(camera);
  offer_letters(camera.m_cmdATI, "HL");
  offer_range(camera.m_cmdATT, {.min = 200, .max = 3300, .step = 100, .initial = 1600});
  sensor_readouts(camera);

  z6125_codes(camera);
  camera.m_family = 16;
  camera.m_readoutClass = 41;
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 14;
  camera.m_exposureKindInternal = camera.m_exposureKindExternal = exposure_kind::sht_count;
  set_internal_pattern(camera, slot_normal, k_normal);
  // No "EMD" letters are offered here, so one external pattern without such a letter fills slot 4,
  // and slot 5, which holds the level pattern in the other setup, is cleared.
  set_mode_pattern(camera, 4, k_external);
  set_mode_pattern(camera, 8, k_start);
  clear_mode_patterns(camera, {5, 13});

  camera.m_timing = timinginfo_Z6125_49::create();
}

}  // namespace zyra
