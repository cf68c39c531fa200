/*
 * Describes a family of TDI cameras and a jig by filling a vexa_camstate with their commands and
 * ranges, trigger patterns, sensor data, family codes and timing model. Small shared blocks each
 * fill one part of that state, and every setup combines them and then adds its own values, so
 * where two steps write the same field the later one stands. Delays counted in line clocks need
 * the timing clock stored beforehand. Several setups branch on the firmware or model text, or read
 * the sensor size from the camera's answers, so identification must be complete before they run.
 */
#include "vexa/setups/z50101_tdi.h"

#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/tdi_models.h"

namespace zyra {

namespace {

constexpr double k_tdi_clock = 30e6;  // Hz, most of the family
constexpr double k_z50101_528_clock = 301.25e6;
constexpr double k_z50101_c01_clock = 32e6;
constexpr double k_jig_clock = 10e6;
constexpr double k_cell_12um = 12e-6;  // m
constexpr double k_cell_7um = 7e-6;
constexpr double k_cell_18um_528 = 1.7999999999999997e-5;  // one step below 18 um, as the camera states it
constexpr int32_t k_sensor_bits = 12;
constexpr uint32_t k_jig_channels = 0x20000;
constexpr int32_t k_max_line_clocks = 65535;
constexpr int32_t k_long_max_line_clocks = 0x1006e;  // 65646 on the 527, 401, 701 and 801

constexpr vexa_modepattern k_normal{.amd = 'N', .triggerState = 0};
constexpr vexa_modepattern k_tdi_internal{.amd = 'T', .tmd = 'I', .triggerState = 0};
constexpr vexa_modepattern k_tdi_external{.amd = 'T', .tmd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_tdi_sync{.amd = 'T', .tmd = 'S', .triggerState = 2};
constexpr vexa_modepattern k_area_normal{.amd = 'N', .triggerState = 0};
constexpr vexa_modepattern k_area_external{.amd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_area_external_free{.amd = 'E', .triggerState = 0};
constexpr vexa_modepattern k_area_interval{.amd = 'I', .triggerState = 2};

// The shortest line doubles as the starting value: `line_clocks(600)` gives 600 to 65535 in steps
// of 1, starting at 600.
int_range line_clocks(int32_t min, int32_t max = k_max_line_clocks, int32_t step = 1) {
  return {.min = min, .max = max, .step = step, .initial = min};
}

// --- blocks that several models share ---

void tdi_and_normal(vexa_camstate& camera, std::string_view tmd_letters) {
  // 'T' is listed first and so becomes the default when the command has none. The same rule makes
  // the first of `tmd_letters` the default for "TMD".
  offer_letters(camera.m_cmdAMD, "TN");
  offer_letters(camera.m_cmdTMD, tmd_letters);
  offer_letters(camera.m_cmdATP, "NP");
}

void contrast_gain(vexa_camstate& camera) {
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 15, .step = 1, .initial = 0});
}

// "SMD" offers only the normal mode and reads it back.
void normal_sensor_mode_only(vexa_camstate& camera) {
  offer_letters(camera.m_cmdSMD, "N");
  // The current letter is stored here by hand, because after the next line the command can no
  // longer be written.
  hold_letter(camera.m_cmdSMD, 'N');
  make_read_only(camera.m_cmdSMD);
}

void trigger_delay_texts(vexa_camstate& camera, std::initializer_list<std::string_view> texts) {
  camera.m_cmdTRDList.set_supported();
  camera.m_cmdTRDList.add_texts(texts);
}

// The A01 and the jig have shorter lists and call `trigger_delay_texts` directly.
void six_trigger_delays(vexa_camstate& camera) { trigger_delay_texts(camera, {"F", "R", "M", "C2", "C3", "C4"}); }

void background_switch(vexa_camstate& camera, int32_t offset_default) {
  offer_letters(camera.m_cmdBGC, "FO");
  make_write_only(camera.m_cmdBGS);
  // `offset_default` is the starting offset: the 520 passes 100, the other callers 0.
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 1000, .step = 1, .initial = offset_default});
}

void shading_switch(vexa_camstate& camera) {
  offer_letters(camera.m_cmdSHC, "FO");
  // "SHM" gets no reply wait here. The 701 and the jig set one after calling this block.
  make_write_only(camera.m_cmdSHM);
  make_write_only(camera.m_cmdSHS);
}

void one_to_eight(cmd_long& command) { offer_values(command, {1, 2, 3, 4, 5, 6, 7, 8}); }

// A store of one of eight memories that keeps the camera busy for the wait.
void memory_store(cmd_long& command, int32_t wait_ms) {
  // The value names the memory, 1 to 8. Because the command is an action, storing to memory 3
  // twice in a row sends it twice, although the value is the same.
  one_to_eight(command);
  command.set_replywait(wait_ms);
  make_action(command);
  make_write_only(command);
}

// The four value forms: store and preset background and shading to one of eight memories.
void correction_memories(vexa_camstate& camera, int32_t store_wait_ms) {
  memory_store(camera.m_cmdBGDLong, store_wait_ms);
  // The presets get the eight values but neither the wait nor the write-only mark of the stores.
  one_to_eight(camera.m_cmdBGPLong);
  memory_store(camera.m_cmdSHDLong, store_wait_ms);
  one_to_eight(camera.m_cmdSHPLong);
}

// Averaging counts 1 to 65536 by powers of two, 1024 by default.
void power_of_two_counts(cmd_long& command) {
  offer_values(command, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536});
  // The default is set after the list, since it is neither the first nor the last of the 17
  // values.
  command.set_default(1024);
}

// The view flag and the calibration kind are set together here. A setup that skips this call, as
// the 520 does below firmware 2.10, leaves both as they were.
void corrections_offered(vexa_camstate& camera, calib_kind kind) {
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_calibKind = kind;
}

// The codes in which the models differ; `store_codes` adds the ones they have in common.
struct tdi_codes {
  int32_t readoutClass;
  exposure_kind internalKind;
  exposure_kind externalKind;
  capture_kind captureKind;
  uint32_t channelMask;
};

// Writes neither sensor size nor clock, so it may run before or after `store_sensor`. A setup that
// needs another value for one of these fields has to set it after this call.
void store_codes(vexa_camstate& camera, const tdi_codes& codes) {
  camera.m_family = 10;
  camera.m_readoutClass = codes.readoutClass;
  camera.m_hsubarrayClass = camera.m_vsubarrayClass = 1;
  camera.m_exposureKindInternal = codes.internalKind;
  camera.m_exposureKindExternal = codes.externalKind;
  camera.m_captureKind = codes.captureKind;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  camera.m_exposureTimingKind = exposure_timing_kind::minus_line_time;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_channelMask = codes.channelMask;
}

// The sensor data of models with a fixed size. Models that take their width from the camera set
// these fields one by one instead.
struct tdi_sensor {
  int32_t width;
  int32_t height;
  double cell;  // m; 0 where the camera states none
  double clock;
};

void store_sensor(vexa_camstate& camera, const tdi_sensor& sensor) {
  camera.m_sensorWidth = sensor.width;
  camera.m_sensorHeight = sensor.height;
  // The depth is 12 bits for every caller, so a model with another depth has to correct it
  // afterwards, as the jig does with 10.
  camera.m_bitDepth = k_sensor_bits;
  camera.m_cellWidth = camera.m_cellHeight = sensor.cell;
  camera.m_timingClock = sensor.clock;
}

// The interface level of the family and the lines per frame a capture may take.
void line_bundles(vexa_camstate& camera) {
  camera.m_minApiLevel = 310;
  set_line_bundles(camera, 8, 0x10000, 8);
}

// The delay after the exposure: the model's shortest line period.
void readout_delay_of(vexa_camstate& camera, int32_t line_clocks) {
  // Divides by the stored clock, so the clock must be set first: 600 clocks at 30 MHz give 20 us.
  // Inside this function `line_clocks` is the parameter and hides the helper of that name.
  camera.m_readoutDelay = line_clocks / camera.m_timingClock;
}

void tdi_patterns(vexa_camstate& camera) {
  set_internal_pattern(camera, slot_normal, k_normal);
  // Fills the two codes that these cameras have in common. The synchronous pattern for code 32 is
  // added separately by the models that use it.
  set_mode_pattern(camera, 28, k_tdi_internal);
  set_mode_pattern(camera, 31, k_tdi_external);
}

// The options of the 527, 401, 701 and 801.
void line_camera_options(vexa_camstate& camera) {
  camera.m_hlnOptionBits.set(hln_option::store_while_idle);
  camera.m_triggerOptionBits.set(trigger_option::direction_by_mode);
}

// --- the 527, 401 and 801, which differ in their binning and sensor-mode letters ---

enum class binning_command { svb, spx_two, spx_four };

// `value_forms` switches two things together: the "ADS" depth choice and the numbered correction
// memories. The 401 passes false for firmware below 2.0; the 527 and 801 pass true.
void z50101_527_commands(vexa_camstate& camera, binning_command binning, std::string_view smd_letters,
                         bool value_forms) {
  tdi_and_normal(camera, "IES");
  offer_range(camera.m_cmdSHT, {.min = 256, .max = 50200, .step = 1, .initial = 256});
  // The longer maximum of 65646 applies here, not the 65535 that `line_clocks` uses when no
  // maximum is given.
  offer_range(camera.m_cmdHLN, line_clocks(600, k_long_max_line_clocks));
  round_to_step(camera.m_cmdHLN);
  offer_letters(camera.m_cmdESC, "MI");
  offer_range(camera.m_cmdTDN, {.min = 1, .max = 65535, .step = 1, .initial = 1});
  six_trigger_delays(camera);
  // One binning command is offered per model: "SVB" on the 527, "SPX" up to 2 on the 401 and "SPX"
  // up to 4 on the 801.
  switch (binning) {
    case binning_command::svb:
      offer_values(camera.m_cmdSVB, {1, 2, 4, 8});
      break;
    case binning_command::spx_two:
      offer_values(camera.m_cmdSPX, {1, 2});
      break;
    case binning_command::spx_four:
      offer_values(camera.m_cmdSPX, {1, 2, 4});
      break;
  }
  if (value_forms) offer_values(camera.m_cmdADS, {12, 8});
  offer_letters(camera.m_cmdSMD, smd_letters);
  contrast_gain(camera);
  background_switch(camera, 0);
  shading_switch(camera);
  // Each store may keep the camera busy for 6.3 s.
  if (value_forms) correction_memories(camera, 6300);
}

void z50101_527_constants(vexa_camstate& camera, int32_t readout_class) {
  // Comes first because the readout delay at the end of this function needs the clock stored here.
  store_sensor(camera, {.width = 2048, .height = 128, .cell = k_cell_12um, .clock = k_tdi_clock});
  store_codes(camera, {.readoutClass = readout_class,
                       .internalKind = exposure_kind::hln_or_sht,
                       .externalKind = exposure_kind::hln_lines,
                       .captureKind = capture_kind::host_counted_calib,
                       .channelMask = 0x3000});
  corrections_offered(camera, calib_kind::camera_tdi);
  set_trigger_letters(camera, k_multi_connector_letters);
  tdi_patterns(camera);
  // Goes with the 'S' that `z50101_527_commands` offers in "TMD"; `tdi_patterns` does not fill
  // this code.
  set_mode_pattern(camera, 32, k_tdi_sync);
  clear_mode_patterns(camera, {4, 5, 13});
  line_camera_options(camera);
  camera.m_clockDivisor = 2;
  camera.m_deferCorrections = 1;
  camera.m_timing = timinginfo_Z50101_401::create();
  line_bundles(camera);
  // 600 is the smallest "HLN" that `z50101_527_commands` offers, which makes the delay 20 us at 30
  // MHz.
  readout_delay_of(camera, 600);
}

// --- the C01 and E01 ---

void status_and_temperature(vexa_camstate& camera) {
  offer_letters(camera.m_cmdDEM, "NE");
  offer_letters(camera.m_cmdDEP, "NP");
  offer_range(camera.m_cmdDEN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdWPT, "NW");
  make_read_only(camera.m_cmdWPT);
  // The range is the span of the answer. The command is made read-only next, so it is not a
  // setting.
  offer_real_range(camera.m_cmdTMH, {.min = -50, .max = 100, .step = 0.1});
  make_read_only(camera.m_cmdTMH);
}

// The quality and error readouts of a calibration.
void calibration_readouts(cmd_char& quality, cmd_long& error) {
  // Called once for the background pair and once for the shading pair, so both report with the
  // same letters and the same error range.
  offer_letters(quality, "FOABSDPE");
  make_read_only(quality);
  offer_range(error, {.min = 0, .max = 65535, .step = 1, .initial = 0});
  make_read_only(error);
}

// The selector of the store command: 'S' a single line, 'A' the average.
void store_selector(cmd_char& store) {
  offer_letters(store, "SA");
  make_write_only(store);
}

// The waits are in milliseconds. A `preset_wait_ms` of 0 leaves the reply wait of the preset
// commands as it is: the C01 passes 0, the E01 10000.
void c01_corrections(vexa_camstate& camera, int32_t preset_wait_ms, int32_t store_wait_ms) {
  offer_letters(camera.m_cmdBGC, "FO");
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 1000, .step = 1, .initial = 0});
  camera.m_cmdBGO.set_default(0);
  store_selector(camera.m_cmdBGSChar);
  // The number of lines to average, which matters when the store selector above is 'A'.
  power_of_two_counts(camera.m_cmdBGN);
  one_to_eight(camera.m_cmdBGPLong);
  if (preset_wait_ms > 0) camera.m_cmdBGPLong.set_replywait(preset_wait_ms);
  memory_store(camera.m_cmdBGDLong, store_wait_ms);
  calibration_readouts(camera.m_cmdBGQ, camera.m_cmdBGE);
  offer_letters(camera.m_cmdSHC, "FO");
  store_selector(camera.m_cmdSHSChar);
  power_of_two_counts(camera.m_cmdSHN);
  offer_range(camera.m_cmdSHV, {.min = 1000, .max = 4095, .step = 1, .initial = 1000});
  // The range starts at 1000, but the default is 3200. The upper limit of 4095 is the largest
  // 12-bit value.
  camera.m_cmdSHV.set_default(3200);
  one_to_eight(camera.m_cmdSHPLong);
  if (preset_wait_ms > 0) camera.m_cmdSHPLong.set_replywait(preset_wait_ms);
  memory_store(camera.m_cmdSHDLong, store_wait_ms);
  calibration_readouts(camera.m_cmdSHQ, camera.m_cmdSHE);
  offer_letters(camera.m_cmdLUT, "FO");
  camera.m_cmdLTD.set_onetable();
  // Both end points have equal x and y, so the default table spans the full 12-bit range without
  // scaling it.
  camera.m_cmdLTD.set_defaultcurve({.x = 0, .y = 0}, {.x = 4095, .y = 4095});
}

// The commands that the C01 and E01 offer alike. Their "FBL" and "HLN" ranges differ and stay with
// the callers.
void c01_common(vexa_camstate& camera) {
  tdi_and_normal(camera, "IE");
  offer_range(camera.m_cmdTDN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_letters(camera.m_cmdESC, "BI");
  offer_letters(camera.m_cmdSMD, "NS");
}

// Stores everything the two models share except sensor width, height, clock and timing model. The
// callers set those, and they can call `readout_delay_of` only once the clock is in place.
void c01_finish(vexa_camstate& camera, int32_t readout_class, double cell) {
  offer_values(camera.m_cmdADS, {12, 8});
  offer_letters(camera.m_cmdACT, "SI");
  make_action(camera.m_cmdACT);
  contrast_gain(camera);
  status_and_temperature(camera);
  store_codes(camera, {.readoutClass = readout_class,
                       .internalKind = exposure_kind::hln_or_fbl_b,
                       .externalKind = exposure_kind::hln_lines,
                       .captureKind = capture_kind::act_first,
                       .channelMask = 0x200000});
  corrections_offered(camera, calib_kind::camera_tdi_lut);
  // Depth and cell size are written directly because `store_sensor` would also overwrite the width
  // the camera reported.
  camera.m_bitDepth = k_sensor_bits;
  camera.m_cellWidth = camera.m_cellHeight = cell;
  set_trigger_letters(camera, k_bnc_connector_letters);
  tdi_patterns(camera);
  clear_mode_patterns(camera, {4, 5, 13});
  line_bundles(camera);
}

// The sensor width that the camera reports.
int32_t reported_width(const vexa_camstate& camera) { return camera.m_cmdCAI_H.get_adjustedvalue(); }

}  // namespace

// Serves two types through the wrappers below. A type other than 83 is handled as the ordinary
// 201.
void setup_z50101_201(vexa_camstate& camera, int32_t type) {
  constexpr int32_t early_type = 83;
  bool early_506 = type == early_type;
  tdi_and_normal(camera, "IE");
  offer_letters(camera.m_cmdESC, "BI");
  offer_values(camera.m_cmdADS, {12, 8});
  offer_letters(camera.m_cmdTRD, "FR");
  offer_range(camera.m_cmdFBL, {.min = 2, .max = 256, .step = 1, .initial = 16});
  normal_sensor_mode_only(camera);
  contrast_gain(camera);

  // The shortest line depends on the model: 3300 clocks on the early 506, 1000 on a camera that is
  // not a 501 and has firmware below 1.02, otherwise 600. At 30 MHz that is 110 us, about 33 us
  // and 20 us.
  int32_t hln_min = 600;
  if (early_506) {
    hln_min = 3300;
    offer_letters(camera.m_cmdSFD, "FO");
    camera.m_timestampKind = timestamp_kind::lix_time_stamp;
    // With the size fixed here, the readouts below are skipped, since they fill in only a width or
    // height that is still 0.
    camera.m_sensorWidth = 2048;
    camera.m_sensorHeight = 128;
  } else if (!model_is(camera, "Z50101-501") && firmware_below(camera, "1.02")) {
    hln_min = 1000;
  }
  offer_range(camera.m_cmdHLN, line_clocks(hln_min));

  // The camera's answer is used only if no width is known yet and the command can be read.
  if (camera.m_sensorWidth == 0 && camera.m_cmdCAI_H.is_readable()) camera.m_sensorWidth = reported_width(camera);
  if (camera.m_sensorHeight == 0 && camera.m_cmdCAI_V.is_readable())
    camera.m_sensorHeight = camera.m_cmdCAI_V.get_adjustedvalue();
  // A size the camera does not state, or states as nothing, is the common 2048 x 128 sensor.
  if (camera.m_sensorWidth <= 0 || camera.m_sensorHeight <= 0) {
    // Both values are replaced even if just one is missing: a reported width of 4096 with a height
    // of 0 still ends as 2048 x 128.
    camera.m_sensorWidth = 2048;
    camera.m_sensorHeight = 128;
  }

  set_trigger_letters(camera, k_bnc_connector_letters);
  tdi_patterns(camera);
  store_codes(camera, {.readoutClass = 1,
                       .internalKind = exposure_kind::hln_or_fbl,
                       .externalKind = exposure_kind::fixed,
                       .captureKind = capture_kind::amd_lock_start,
                       .channelMask = 0x30000});
  camera.m_triggerOptionBits.set(trigger_option::direction_by_mode);
  // Depth and clock are set one by one, because `store_sensor` would overwrite the size worked out
  // above.
  camera.m_bitDepth = k_sensor_bits;
  camera.m_timingClock = k_tdi_clock;
  camera.m_timing = timinginfo_Z50101_201::create();
  line_bundles(camera);
  // A fixed 1 ms, not derived from the shortest line as `readout_delay_of` does.
  camera.m_readoutDelay = 0.001;
}

void setup_z50101_201(vexa_camstate& camera) { setup_z50101_201(camera, 81); }
void setup_z50101_506early(vexa_camstate& camera) { setup_z50101_201(camera, 83); }

void setup_z50101_520(vexa_camstate& camera) {
  tdi_and_normal(camera, "IE");
  // Line lengths move in steps of 3 from 600: 600, 603, 606 and so on, ending exactly at 65535.
  offer_range(camera.m_cmdHLN, line_clocks(600, k_max_line_clocks, 3));
  offer_range(camera.m_cmdFBL, {.min = 2, .max = 255, .step = 1, .initial = 16});
  offer_letters(camera.m_cmdESC, "BI");
  contrast_gain(camera);
  normal_sensor_mode_only(camera);
  // From firmware 2.10 the camera has background correction and a temperature readout. Below it
  // neither is offered here and no calibration kind is set.
  if (firmware_from(camera, "2.10")) {
    background_switch(camera, 100);
    offer_real_range(camera.m_cmdTMH, {.min = -50, .max = 100, .step = 0.1});
    make_read_only(camera.m_cmdTMH);
    camera.m_cmdTMH.m_options.set(cmd_option::echo_mark);
    corrections_offered(camera, calib_kind::camera_tdi);
  }
  set_trigger_letters(camera, k_bnc_connector_letters);
  tdi_patterns(camera);
  clear_mode_patterns(camera, {4, 5, 13, 14});
  store_codes(camera, {.readoutClass = 1,
                       .internalKind = exposure_kind::hln_or_fbl,
                       .externalKind = exposure_kind::fixed,
                       .captureKind = capture_kind::amd_lock_start,
                       .channelMask = 0x2000});
  store_sensor(camera, {.width = 1024, .height = 128, .cell = 0, .clock = k_tdi_clock});
  camera.m_timing = timinginfo_standardtdi::create();
  line_bundles(camera);
  camera.m_readoutDelay = 0.001;
}

void setup_z50101_527(vexa_camstate& camera) {
  // "SVB" binning, the sensor modes 'N' and 'B', and the depth choice and correction memories
  // without a firmware condition.
  z50101_527_commands(camera, binning_command::svb, "NB", true);
  z50101_527_constants(camera, 29);
  camera.m_captureOptionBits.set(capture_option::calib_repeat_counting);
  camera.m_calibOptionBits.set(calib_option::one_frame_normal);
  camera.m_captureBundleHeight = 256;
}

void setup_z50101_401(vexa_camstate& camera) {
  // Kept in a variable because it decides two things: the value forms of the commands here and the
  // memory resend flag at the end.
  bool second_generation = firmware_from(camera, "2.0");
  z50101_527_commands(camera, binning_command::spx_two, "NS", second_generation);
  z50101_527_constants(camera, 24);
  camera.m_captureOptionBits |= capture_option::calib_repeat_counting | capture_option::calib_continuous;
  // The two calibration options exclude each other, and the bundle height of 256 belongs to the
  // later one. Firmware 2.25, for example, gets `one_frame_normal` and 256 here and also the "HLN"
  // minimum option below, which ends at 2.30.
  if (firmware_below(camera, "2.20")) {
    camera.m_calibOptionBits.set(calib_option::kind3_internal_only);
  } else {
    camera.m_calibOptionBits.set(calib_option::one_frame_normal);
    camera.m_captureBundleHeight = 256;
  }
  if (firmware_below(camera, "2.30")) camera.m_calibOptionBits.set(calib_option::hln_minimum_during_calib);
  camera.m_packedThreshold = 102400000;
  if (second_generation) camera.m_memoryResendFlag = 1;
}

void setup_z50101_801(vexa_camstate& camera) {
  // Differs from the 527 in binning by "SPX" up to 4, in the sensor mode letter 'S' instead of
  // 'B', and in the readout class.
  z50101_527_commands(camera, binning_command::spx_four, "NS", true);
  z50101_527_constants(camera, 26);
  camera.m_captureOptionBits.set(capture_option::calib_repeat_counting);
  camera.m_calibOptionBits.set(calib_option::one_frame_normal);
  camera.m_captureBundleHeight = 256;
  camera.m_packedThreshold = 102400000;
  camera.m_memoryResendFlag = 1;
}

void setup_z50101_528(vexa_camstate& camera) {
  tdi_and_normal(camera, "IE");
  offer_range(camera.m_cmdFBL, {.min = 5, .max = 500, .step = 1, .initial = 5});
  // At 301.25 MHz these limits are line periods of about 5 us and exactly 200 us.
  offer_range(camera.m_cmdHLN, line_clocks(1506, 60250));
  round_to_step(camera.m_cmdHLN);
  offer_letters(camera.m_cmdESC, "BI");
  offer_values(camera.m_cmdSVB, {1, 2, 4});
  // Twelve taps with a gain and an offset each; the setup writes all of them at once, under the
  // plain command name.
  constexpr int32_t taps = 12;
  offer_channel_range(camera.m_cmdCEGCh, taps, {.min = 0, .max = 15, .step = 1, .initial = 0});
  offer_channel_range(camera.m_cmdCEOCh, taps, {.min = 0, .max = 1023, .step = 1, .initial = 128});
  camera.m_cmdCEGCh.set_suffix("");
  camera.m_cmdCEOCh.set_suffix("");
  background_switch(camera, 0);
  // The 528 stores through the plain commands, without a memory number, so wait, action and
  // write-only are set here and not by `memory_store`.
  camera.m_cmdBGD.set_replywait(6300);
  make_action(camera.m_cmdBGD);
  make_write_only(camera.m_cmdBGD);
  shading_switch(camera);
  camera.m_cmdSHD.set_replywait(6300);
  make_action(camera.m_cmdSHD);
  make_write_only(camera.m_cmdSHD);
  corrections_offered(camera, calib_kind::camera_tdi);

  set_trigger_letters(camera, k_bnc_connector_letters);
  tdi_patterns(camera);
  clear_mode_patterns(camera, {4, 5, 13});
  store_codes(camera, {.readoutClass = 30,
                       .internalKind = exposure_kind::hln_or_line_time,
                       .externalKind = exposure_kind::hln_lines,
                       .captureKind = capture_kind::host_counted_calib,
                       .channelMask = 0x20000});
  store_sensor(camera, {.width = 768, .height = 256, .cell = k_cell_18um_528, .clock = k_z50101_528_clock});
  camera.m_hlnOptionBits.set(hln_option::store_while_idle);
  // Tells the area code that binning goes through "SVB", the command offered above, and not
  // through "SPX".
  camera.m_areaOptionBits.set(area_option::vertical_binning_by_svb);
  camera.m_calibOptionBits.set(calib_option::kind3_internal_only);
  camera.m_captureBundleHeight = 256;
  camera.m_timing = timinginfo_Z50101_528::create();
  line_bundles(camera);
  // 1506 is the smallest "HLN" offered above. The clock was stored by `store_sensor`, so the delay
  // comes to about 5 us.
  readout_delay_of(camera, 1506);
}

void setup_z50101_401v090(vexa_camstate& camera) {
  // "0.90a" added the line-interval offset; "0.90" is the only earlier firmware of this type.
  bool v090a = firmware_from(camera, "0.90a");
  // The two firmware versions differ in their "AMD" letters and in the limits of "SHT", "HLN" and
  // "SVB". The later part of the setup branches on the same flag for the mode codes, so both
  // places have to be changed together.
  if (v090a) {
    offer_letters(camera.m_cmdAMD, "NE");
    offer_range(camera.m_cmdSHT, {.min = 128, .max = 25000, .step = 1, .initial = 128});
    camera.m_cmdSHT.set_default(128);
    offer_range(camera.m_cmdHLN, line_clocks(0));
    offer_range(camera.m_cmdSVB, {.min = 20, .max = 128, .step = 1, .initial = 20});
    camera.m_cmdSVB.set_default(20);
  } else {
    offer_letters(camera.m_cmdAMD, "NEI");
    offer_range(camera.m_cmdSHT, {.min = 256, .max = 50200, .step = 1, .initial = 256});
    camera.m_cmdSHT.set_default(256);
    offer_range(camera.m_cmdHLN, line_clocks(3000));
    offer_range(camera.m_cmdSVB, {.min = 1, .max = 128, .step = 1, .initial = 1});
    // The range starts at 1, while the default is the full 128 rows of the sensor.
    camera.m_cmdSVB.set_default(128);
  }
  offer_range(camera.m_cmdEST, {.min = 1, .max = 100000, .step = 1, .initial = 1});
  camera.m_cmdEST.set_default(1);
  offer_letters(camera.m_cmdESC, "M");
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdSMD, "BN");
  contrast_gain(camera);
  offer_letters(camera.m_cmdBGC, "FO");
  make_write_only(camera.m_cmdBGS);
  shading_switch(camera);

  set_internal_pattern(camera, slot_normal, k_normal);
  set_mode_pattern(camera, 36, k_area_normal);
  clear_mode_patterns(camera, {5, 13});
  // The external patterns sit under different codes: 6 and 40 from 0.90a, 4 and 38 before it. The
  // newer branch also empties 4 and 38, so no old pattern stays there.
  if (v090a) {
    set_mode_pattern(camera, 6, k_area_external);
    set_mode_pattern(camera, 40, k_area_external);
    clear_mode_patterns(camera, {4, 38});
    camera.m_timingFlags.set(timing_option::svb_line_interval);
    camera.m_lineIntervalOffset = 1.9e-5;
  } else {
    set_mode_pattern(camera, 4, k_area_external);
    set_mode_pattern(camera, 38, k_area_external_free);
  }
  set_trigger_letters(camera, k_multi_connector_letters);
  // Internal and external exposure use the same kind, so the two do not differ by trigger source
  // here.
  store_codes(camera, {.readoutClass = 22,
                       .internalKind = exposure_kind::hln_by_amd_n,
                       .externalKind = exposure_kind::hln_by_amd_n,
                       .captureKind = capture_kind::host_counted_calib,
                       .channelMask = 0x3000});
  corrections_offered(camera, calib_kind::camera_tdi);
  camera.m_viewFlags.set(view_option::format_table_a);
  camera.m_lineIntervalMode = 1;
  camera.m_lineIntervalScale = 1e-6;
  store_sensor(camera, {.width = 2048, .height = 128, .cell = k_cell_12um, .clock = k_tdi_clock});
  camera.m_timing = timinginfo_Z50101_401v090::create();
  line_bundles(camera);
  // A fixed 1.2 ms, where the production models of this series derive the delay from their
  // shortest line.
  camera.m_readoutDelay = 0.0012;
}

void setup_z50101_506(vexa_camstate& camera) {
  offer_letters(camera.m_cmdAMD, "NEI");
  offer_range(camera.m_cmdSHT, {.min = 0, .max = 50200, .step = 1, .initial = 0});
  // The range allows 0, which `m_shtFromZero` below goes with, but the default stays at 256.
  camera.m_cmdSHT.set_default(256);
  offer_range(camera.m_cmdEST, {.min = 1, .max = 100000, .step = 1, .initial = 1});
  camera.m_cmdEST.set_default(1);
  offer_range(camera.m_cmdHLN, line_clocks(3000));
  offer_range(camera.m_cmdSVB, {.min = 1, .max = 81, .step = 1, .initial = 1});
  // The default is the upper limit, 81, which is the full sensor height stored below.
  camera.m_cmdSVB.set_default(81);
  offer_letters(camera.m_cmdESC, "M");
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdLIX, "FO");
  offer_letters(camera.m_cmdSMD, "NB");
  contrast_gain(camera);
  // The Z50101-516 shares the type but calibrates nothing on the camera.
  if (model_is(camera, "Z50101-506")) {
    offer_letters(camera.m_cmdBGC, "FO");
    make_write_only(camera.m_cmdBGS);
    shading_switch(camera);
    corrections_offered(camera, calib_kind::camera_tdi);
  }

  set_internal_pattern(camera, slot_normal, k_normal);
  set_mode_pattern(camera, 4, k_area_external);
  set_mode_pattern(camera, 7, k_area_interval);
  // Ordinal 2 puts this pattern and the next into the second slot of their codes; the first slots
  // are not touched here.
  set_mode_pattern(camera, 36, k_area_normal, 2);
  set_mode_pattern(camera, 38, k_area_external_free, 2);
  clear_mode_patterns(camera, {5, 13});
  set_trigger_letters(camera, k_multi_connector_letters);
  store_codes(camera, {.readoutClass = 21,
                       .internalKind = exposure_kind::hln_by_amd_i,
                       .externalKind = exposure_kind::hln_by_amd_i,
                       .captureKind = capture_kind::host_counted_calib,
                       .channelMask = 0x3000});
  camera.m_viewFlags.set(view_option::format_table_a);
  // Time stamps come with the "LIX" command offered above; `m_useTimestamp` below turns their use
  // on.
  camera.m_timestampKind = timestamp_kind::lix_time_stamp;
  camera.m_lineIntervalMode = 1;
  camera.m_lineIntervalScale = 1e-6;
  camera.m_useTimestamp = 1;
  camera.m_shtFromZero = 1;
  store_sensor(camera, {.width = 2048, .height = 81, .cell = k_cell_12um, .clock = k_tdi_clock});
  camera.m_timing = timinginfo_Z50101_506::create();
  line_bundles(camera);
  camera.m_readoutDelay = 0.0012;
}

void setup_z50101_701(vexa_camstate& camera) {
  tdi_and_normal(camera, "IES");
  offer_range(camera.m_cmdSHT, {.min = 256, .max = 50200, .step = 1, .initial = 256});
  // The shortest line is 300 clocks, half that of the 527, which gives 10 us at 30 MHz.
  offer_range(camera.m_cmdHLN, line_clocks(300, k_long_max_line_clocks));
  round_to_step(camera.m_cmdHLN);
  offer_letters(camera.m_cmdESC, "MI");
  offer_range(camera.m_cmdTDN, {.min = 1, .max = 65535, .step = 1, .initial = 1});
  six_trigger_delays(camera);
  offer_values(camera.m_cmdSPX, {1, 2});
  // The 701A reads 8 bits, the 701B 12; a camera that names its model in "ORG" says so there.
  bool eight_bit = model_or_org_is(camera, "Z50101-701A");
  // One depth is offered, so there is nothing to choose. The same flag selects the channel mask
  // further down.
  offer_values(camera.m_cmdADS, {eight_bit ? 8 : 12});
  offer_letters(camera.m_cmdACT, "SI");
  make_action(camera.m_cmdACT);
  offer_letters(camera.m_cmdLIX, "FO");
  offer_values(camera.m_cmdFSN, {1, 3, 7, 15});
  camera.m_cmdFSN.set_default(1);
  offer_letters(camera.m_cmdSMD, "NS");
  contrast_gain(camera);

  // The comparison is strictly greater: firmware 1.00 itself has no corrections, while every later
  // one does. `late` implies this flag, since 1.11 is above 1.00.
  bool with_corrections = firmware_compare(camera, "1.00") > 0;
  bool late = firmware_from(camera, "1.11");
  if (with_corrections) {
    corrections_offered(camera, calib_kind::camera_tdi);
    if (late) {
      camera.m_calibOptionBits.set(calib_option::one_frame_normal);
      camera.m_captureBundleHeight = 256;
    } else {
      camera.m_calibOptionBits.set(calib_option::kind3_internal_only);
    }
    camera.m_darkCalibExtraTime = 0;
    camera.m_shadingCalibExtraTime = 4.0;
    background_switch(camera, 0);
    shading_switch(camera);
    // The reply wait follows the extra calibration time: 4.0 s become 4000 ms. A new extra time
    // therefore changes both.
    camera.m_cmdSHM.set_replywait(static_cast<int32_t>(camera.m_shadingCalibExtraTime * 1000));
  } else {
    camera.m_deferCorrections = 1;
  }

  set_trigger_letters(camera, k_multi_connector_letters);
  tdi_patterns(camera);
  // The synchronous pattern is filled from firmware 1.11. Below that its slot is emptied, so
  // nothing set earlier remains.
  if (late) {
    set_mode_pattern(camera, 32, k_tdi_sync);
  } else {
    clear_mode_pattern(camera, 32);
  }
  clear_mode_patterns(camera, {4, 5, 13, 33});
  store_codes(camera, {.readoutClass = 25,
                       .internalKind = exposure_kind::hln_or_sht,
                       .externalKind = exposure_kind::fixed,
                       .captureKind = capture_kind::host_counted_calib_b,
                       .channelMask = eight_bit ? 0x100000u : 0x220000u});
  line_camera_options(camera);
  camera.m_timestampKind = timestamp_kind::lix_time_stamp;
  camera.m_frameSkipDefault = 1;
  store_sensor(camera, {.width = 4096, .height = 128, .cell = 0, .clock = k_tdi_clock});
  camera.m_timing = timinginfo_Z50101_401::create();
  line_bundles(camera);
  // Set after `line_bundles`, so that 512 is the value that stands.
  camera.m_lineBundleDefault = 512;
  readout_delay_of(camera, 300);

  // The 701B#2 has neither the depth switch nor the scan speed nor the depth answer.
  if (model_is(camera, "Z50101-701B#2")) {
    // These have to come last, because "ADS" was offered above for all models of this type.
    switch_off(camera.m_cmdADS);
    switch_off(camera.m_cmdSSP);
    switch_off(camera.m_cmdCAI_I);
  }
}

void setup_z50101_a01(vexa_camstate& camera) {
  tdi_and_normal(camera, "IE");
  offer_range(camera.m_cmdFBL, {.min = 2, .max = 255, .step = 1, .initial = 16});
  offer_range(camera.m_cmdHLN, line_clocks(600));
  offer_letters(camera.m_cmdESC, "MI");
  offer_range(camera.m_cmdTDN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  // The same texts as `six_trigger_delays` without "M".
  trigger_delay_texts(camera, {"F", "R", "C2", "C3", "C4"});
  offer_letters(camera.m_cmdSMD, "NS");
  offer_values(camera.m_cmdSPX, {1, 2});
  offer_values(camera.m_cmdADS, {12, 8});
  contrast_gain(camera);
  background_switch(camera, 0);
  shading_switch(camera);
  // Store and preset take a second; the stores are sent, never read.
  for (cmd_noparam* store : {&camera.m_cmdBGD, &camera.m_cmdSHD}) {
    // These commands carry no memory number, so `memory_store` does not fit; its wait, action and
    // write-only steps are repeated for each.
    store->set_supported();
    store->set_replywait(1000);
    make_action(*store);
    make_write_only(*store);
  }
  for (cmd_noparam* preset : {&camera.m_cmdBGP, &camera.m_cmdSHP}) {
    // The presets are marked as supported and given the wait, but unlike the stores they are
    // neither actions nor write-only.
    preset->set_supported();
    preset->set_replywait(1000);
  }
  corrections_offered(camera, calib_kind::camera_tdi);

  set_trigger_letters(camera, k_multi_connector_letters);
  tdi_patterns(camera);
  clear_mode_patterns(camera, {4, 5, 13});
  store_codes(camera, {.readoutClass = 24,
                       .internalKind = exposure_kind::hln_or_fbl_b,
                       .externalKind = exposure_kind::hln_lines,
                       .captureKind = capture_kind::host_counted_calib,
                       .channelMask = 0x3000});
  camera.m_calibOptionBits.set(calib_option::one_frame_normal);
  camera.m_captureBundleHeight = 2048;
  camera.m_packedThreshold = 102400000;
  camera.m_deferCorrections = 1;
  store_sensor(camera, {.width = 2048, .height = 128, .cell = k_cell_12um, .clock = k_tdi_clock});
  camera.m_timing = timinginfo_standardtdi::create();
  line_bundles(camera);
  // The clock comes from `store_sensor` above: 600 clocks at 30 MHz give 20 us.
  readout_delay_of(camera, 600);
}

void setup_z50101_c01(vexa_camstate& camera) {
  // Read first, because the shortest line depends on it.
  camera.m_sensorWidth = reported_width(camera);
  constexpr int32_t wide_sensor = 4096;
  // A 4096 pixel sensor needs at least 320 clocks per line, any other width 160. At 32 MHz that is
  // 10 us and 5 us.
  int32_t hln_min = camera.m_sensorWidth == wide_sensor ? 320 : 160;
  c01_common(camera);
  offer_values(camera.m_cmdSPX, {1, 2});
  offer_values(camera.m_cmdLVW, {64, 128, 192, 256});
  // The default of 256 stages is the full sensor height stored below.
  camera.m_cmdLVW.set_default(256);
  offer_range(camera.m_cmdFBL, {.min = 2, .max = 391, .step = 1, .initial = 2});
  offer_range(camera.m_cmdHLN, line_clocks(hln_min));
  camera.m_cmdHLN.set_default(hln_min);
  offer_letters(camera.m_cmdTRD, "FR");
  c01_finish(camera, 27, k_cell_7um);
  // The preset wait of 0 keeps the command's own wait; a store gets 2 s.
  c01_corrections(camera, 0, 2000);
  camera.m_areaOptionBits |= area_option::tdi_stage_by_lvw | area_option::lvw_in_sensor_mode;
  camera.m_sensorHeight = 256;
  // `c01_finish` sets no clock, so it has to be stored here before the delay is computed.
  camera.m_timingClock = k_z50101_c01_clock;
  camera.m_timing = timinginfo_Z50101_C01::create();
  readout_delay_of(camera, 320);
}

void setup_z50101_e01(vexa_camstate& camera) {
  // The width is the camera's own answer, while the height is fixed at 128 below.
  camera.m_sensorWidth = reported_width(camera);
  c01_common(camera);
  offer_values(camera.m_cmdSPX, {1, 2, 4, 8, 16});
  offer_range(camera.m_cmdFBL, {.min = 2, .max = 782, .step = 1, .initial = 2});
  offer_range(camera.m_cmdHLN, line_clocks(300));
  round_to_step(camera.m_cmdHLN);
  six_trigger_delays(camera);
  c01_finish(camera, 28, k_cell_12um);
  // Correction memories are slower than on the C01: 10 s for a preset and 25 s for a store.
  c01_corrections(camera, 10000, 25000);
  camera.m_hlnOptionBits.set(hln_option::store_while_idle);
  camera.m_sensorHeight = 128;
  camera.m_timingClock = k_tdi_clock;
  camera.m_timing = timinginfo_standardtdi::create();
  // 300 clocks, the smallest "HLN" offered above, are 10 us at the 30 MHz stored two lines
  // earlier.
  readout_delay_of(camera, 300);
}

void setup_z50101jig(vexa_camstate& camera) {
  // The jig is as good as the unit it carries; only the Z50101-511 is known.
  bool z50101_511 = unit_model_is(camera, "Z50101-511");
  offer_letters(camera.m_cmdAMD, "TN");
  offer_letters(camera.m_cmdTMD, "EI");
  offer_range(camera.m_cmdDPC, {.min = 1, .max = 2, .step = 1, .initial = 1});
  offer_letters(camera.m_cmdACT, "SIM");
  offer_letters(camera.m_cmdESC, "BIO");
  offer_letters(camera.m_cmdCSC, "BIOS");
  // Without a known unit the limits collapse to 0, so no line length can be chosen. The exposure
  // range below does the same.
  offer_range(camera.m_cmdHLN, z50101_511 ? int_range{.min = 33, .max = 4883, .step = 1, .initial = 62}
                                          : int_range{.min = 0, .max = 0, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdACP, "NP");
  offer_values(camera.m_cmdDVI, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  offer_range(camera.m_cmdSVW, {.min = 8, .max = 1024, .step = 1, .initial = 1024});
  trigger_delay_texts(camera, {"F", "R"});
  // Minimum, maximum and step leave just two values, 512 and 1024.
  offer_range(camera.m_cmdTSG, {.min = 512, .max = 1024, .step = 512, .initial = 1024});
  contrast_gain(camera);
  offer_range(camera.m_cmdCPN, {.min = 1, .max = 100, .step = 1, .initial = 100});
  if (z50101_511) {
    offer_real_range(camera.m_cmdAETTime, {.min = 0.0128, .max = 2.0, .step = 1e-6}, 0.0128);
  } else {
    offer_real_range(camera.m_cmdAETTime, {.min = 0, .max = 0, .step = 0}, 0);
  }
  (void)camera.m_cmdAETTime.set_digits(-5);
  background_switch(camera, 0);
  shading_switch(camera);
  camera.m_shadingCalibExtraTime = 2.0;
  // Derived from the extra calibration time, so 2.0 s become a wait of 2000 ms.
  camera.m_cmdSHM.set_replywait(static_cast<int32_t>(camera.m_shadingCalibExtraTime * 1000));
  // The jig gives these commands the eight memory values only; the wait, action and write-only
  // marks of `memory_store` are not set.
  for (cmd_long* memories : {&camera.m_cmdBGDLong, &camera.m_cmdSHDLong, &camera.m_cmdBGPLong, &camera.m_cmdSHPLong})
    one_to_eight(*memories);
  camera.m_cmdCST.set_supported();
  corrections_offered(camera, calib_kind::camera_tdi_jig);

  set_trigger_letters(camera, {.external = 'B', .connector1 = 'I', .connector2 = 'B'});
  camera.m_triggerState = 3;
  tdi_patterns(camera);
  clear_mode_patterns(camera, {4, 5, 13});
  // These codes hold for any unit. The exposure and subarray codes that `store_codes` would also
  // write are set below for the Z50101-511 alone.
  camera.m_family = 10;
  camera.m_readoutClass = z50101_511 ? 1 : 31;
  camera.m_captureKind = capture_kind::reconfigured_start;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_channelMask = k_jig_channels;
  if (z50101_511) {
    store_sensor(camera, {.width = 2048, .height = 1024, .cell = 0, .clock = k_jig_clock});
    // Has to follow `store_sensor`, which has just written 12 bits.
    camera.m_bitDepth = 10;
    camera.m_hsubarrayClass = camera.m_vsubarrayClass = 1;
    camera.m_exposureKindInternal = exposure_kind::hln_or_aet;
    camera.m_exposureKindExternal = exposure_kind::fixed;
    camera.m_exposureTimingKind = exposure_timing_kind::minus_line_time;
    camera.m_calibOptionBits.set(calib_option::one_frame_normal);
    camera.m_captureBundleHeight = 256;
  }
  camera.m_timing = timinginfo_Z50101JIG::create();
  line_bundles(camera);
  // Follows the sensor height, which is 1024 with the Z50101-511. For another unit this setup
  // stores no height, so the value already in the state is used.
  camera.m_lineBundleDefault = camera.m_sensorHeight;
}

}  // namespace zyra
