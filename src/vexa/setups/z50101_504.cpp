/*
 * Fills a vexa_camstate for four related TDI camera types with the commands they offer, the
 * trigger patterns for their mode slots and the constants their timing model works from. Each
 * public setup stores its sensor size, bit depth and line constants through `preset`, runs
 * `setup_z50101_504base`, and then overrides or adds what differs. That order matters: the base
 * reads the stored height and bit depth, and it sets the timing clock that some later line
 * constants are divided by. Model and firmware texts choose variants inside a type, so
 * identification has to have stored them first.
 */
#include "vexa/setups/z50101_504.h"

#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/tdi_models.h"

namespace zyra {

namespace {

constexpr double k_group_clock = 5e6;  // Hz
constexpr double k_z50101_518_clock = 10e6;
constexpr double k_cell_size = 12e-6;  // m
constexpr int32_t k_tdi_stage_code = 2;

// The line constants of `timinginfo_Z50101_504`.
enum tdi_param : size_t {
  line_clocks = 0,      // timing clocks per line of the line readout
  row_clocks = 1,       // timing clocks per row of the area readout
  row_time = 2,         // s per row of the area readout
  line_extra_time = 3,  // s added to every line of the line readout
  exposure_scale = 4,   // the camera's "AET" is the exposure times this, when above 0
};

constexpr vexa_modepattern k_tdi_internal{.amd = 'T', .tmd = 'I', .triggerState = 0};
// This pattern and the next hold the same letters and differ only in trigger state: the one with 2
// goes to mode code 31, the one with 0 to mode code 40.
constexpr vexa_modepattern k_tdi_external{.amd = 'T', .tmd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_tdi_external_free{.amd = 'T', .tmd = 'E', .triggerState = 0};
constexpr vexa_modepattern k_normal{.amd = 'N', .triggerState = 0};

struct group_preset {
  int32_t width;
  int32_t height;
  int32_t bits;
  int_range hln;
  double lineClocks;
  double rowClocks;
  uint32_t channelMask;
};

// Has to run before `setup_z50101_504base`, which builds the row ranges from the height and the
// "ADS" list from the bit depth.
void preset(vexa_camstate& camera, const group_preset& p) {
  camera.m_sensorWidth = p.width;
  camera.m_sensorHeight = p.height;
  camera.m_bitDepth = p.bits;
  offer_range(camera.m_cmdHLN, p.hln);
  camera.m_tdiParams[line_clocks] = p.lineClocks;
  camera.m_tdiParams[row_clocks] = p.rowClocks;
  camera.m_channelMask = p.channelMask;
}

// The line count is always odd: an even count goes up by one.
void odd_line_counts(vexa_camstate& camera) {
  round_to_step(camera.m_cmdHLN);
  camera.m_cmdHLN.set_oddonly();
}

void tdi_modes(vexa_camstate& camera) {
  // 'T' stands first, so it becomes the default letter when the command has none yet.
  offer_letters(camera.m_cmdAMD, "TN");
  camera.m_cmdAMD.set_tforce();
  // The trigger group is added to both change masks with |=, so groups that are already there
  // stay.
  camera.m_cmdAMD.m_changeMask |= prop_group::trigger;
  camera.m_cmdAMD.m_changeMask2 |= prop_group::trigger;
  offer_letters(camera.m_cmdTMD, "EI");
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdESC, "IB");
  // The letters not named here are 0, so the software, master pulse, connector 3 and connector 4
  // letters stay as they were.
  set_trigger_letters(camera, {.external = 'I', .connector1 = 'I', .connector2 = 'B'});
  camera.m_triggerState = 3;
}

// Rows of the area readout: any start line, the whole height. A single row has only the start 0,
// which the camera reports but cannot move.
void area_rows(vexa_camstate& camera) {
  int32_t height = camera.m_sensorHeight;
  bool single_row = height == 1;
  // With 128 rows the start runs from 0 to 127 in steps of 1. With one row the range shrinks to 0
  // to 0 with step 0.
  offer_range(camera.m_cmdSVO, {.min = 0, .max = height - 1, .step = single_row ? 0 : 1, .initial = 0});
  if (single_row) {
    camera.m_cmdSVO.store_value(0);
    make_read_only(camera.m_cmdSVO);
  }
  // Minimum and maximum are both the sensor height, so 128 rows leave 128 as the one possible
  // height.
  offer_range(camera.m_cmdSVW, {.min = height, .max = height, .step = 1, .initial = height});
  keep_in_memory(camera.m_cmdSVO);
  keep_in_memory(camera.m_cmdSVW);
}

void group_patterns(vexa_camstate& camera) {
  set_internal_pattern(camera, slot_normal, k_normal);
  // Codes 28 and 36 share one internal pattern. The 518 empties 36 and 40 again after the base has
  // run.
  set_mode_pattern(camera, 28, k_tdi_internal);
  set_mode_pattern(camera, 31, k_tdi_external);
  set_mode_pattern(camera, 36, k_tdi_internal);
  set_mode_pattern(camera, 40, k_tdi_external_free);
  clear_mode_patterns(camera, {4, 5, 13, 14, 15, 16, 17, 18});
}

void group_codes(vexa_camstate& camera) {
  camera.m_family = 10;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_readoutClass = 12;
  camera.m_captureKind = capture_kind::amd_lock_start;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  camera.m_exposureKindInternal = exposure_kind::hln_aet_or_frames;
  camera.m_exposureKindExternal = exposure_kind::fixed;
  camera.m_exposureTimingKind = exposure_timing_kind::fixed_five;
  camera.m_hsubarrayClass = 1;
  camera.m_vsubarrayClass = 7;
}

void group_constants(vexa_camstate& camera) {
  // The default clock for the group. The 504 and 510 setups divide by it after the base returns,
  // and the 518 replaces it with its own.
  camera.m_timingClock = k_group_clock;
  camera.m_timing = timinginfo_Z50101_504::create();
  camera.m_setupOptionBits.set(setup_option::preset_grabber_1181);
  camera.m_capFlags |= capability::model_block_0x400 | capability::pulse_cc2_after_read;
  camera.m_cellWidth = camera.m_cellHeight = k_cell_size;
  camera.m_readoutDelay = 0;
  camera.m_minApiLevel = 310;
  camera.m_channelCount = k_tdi_stage_code;
  set_line_bundles(camera, 8, 0x10000, 8);
}

}  // namespace

void setup_z50101_504base(vexa_camstate& camera) {
  odd_line_counts(camera);
  tdi_modes(camera);
  // The list has one entry, the depth that `preset` stored: 16 for the 504, 12 for the other
  // three.
  offer_values(camera.m_cmdADS, {camera.m_bitDepth});
  make_write_only(camera.m_cmdADS);
  offer_range(camera.m_cmdFBL, {.min = 2, .max = 255, .step = 1, .initial = 16});
  offer_real_range(camera.m_cmdAETTime, {.min = 5e-5, .max = 1.0, .step = 5e-5});
  offer_letters(camera.m_cmdSMD, "SNA");
  offer_values(camera.m_cmdSPX, {1, 2});
  area_rows(camera);
  group_patterns(camera);
  group_codes(camera);
  offer_range(camera.m_cmdCEGA, {.min = 0, .max = 15, .step = 1, .initial = 0});
  offer_range(camera.m_cmdCEGB, {.min = 0, .max = 15, .step = 1, .initial = 0});
  group_constants(camera);
}

void setup_z50101_504(vexa_camstate& camera) {
  preset(camera, {.width = 4096,
                  .height = 128,
                  .bits = 16,
                  .hln = {.min = 575, .max = 65535, .step = 1, .initial = 575},
                  .lineClocks = 546,
                  .rowClocks = 539,
                  .channelMask = 0x500});
  setup_z50101_504base(camera);
  if (model_is(camera, "Z50101-512")) {
    // Set for this model alone in this setup. An exposure of 0.1 s becomes an "AET" of 0.14 s.
    camera.m_tdiParams[exposure_scale] = 1.4;
    camera.m_tdiParams[row_time] = 5.76e-7;
    camera.m_tdiParams[line_extra_time] = 3.0 / 7.0 * 1e-6;
  } else if (model_is(camera, "Z50101-513") || model_is(camera, "Z50101-509F")) {
    camera.m_tdiParams[row_time] = 5.76e-7;
    camera.m_tdiParams[line_extra_time] = 3.0 / 7.0 * 1e-6;
  } else {
    constexpr double extra_clocks = 3;
    camera.m_tdiParams[row_time] = 8.96e-7;
    // Needs the clock from the base setup: 3 clocks at 5 MHz add 0.6 us to every line.
    camera.m_tdiParams[line_extra_time] = extra_clocks / camera.m_timingClock;
  }
}

void setup_z50101_510(vexa_camstate& camera) {
  preset(camera, {.width = 4096,
                  .height = 64,
                  .bits = 12,
                  .hln = {.min = 319, .max = 65535, .step = 1, .initial = 319},
                  .lineClocks = 579,
                  .rowClocks = 284.5,
                  .channelMask = 0x2000});
  setup_z50101_504base(camera);
  constexpr double extra_clocks = 5;
  camera.m_tdiParams[row_time] = 7.97e-7;
  // Half clocks are counted here: 5 / (2 x 5 MHz) gives 0.5 us per line.
  camera.m_tdiParams[line_extra_time] = extra_clocks / (2 * camera.m_timingClock);
}

void setup_z50101_515(vexa_camstate& camera) {
  preset(camera, {.width = 4096,
                  .height = 64,
                  .bits = 12,
                  .hln = {.min = 300, .max = 65535, .step = 1, .initial = 300},
                  .lineClocks = 579,
                  .rowClocks = 286.5,
                  .channelMask = 0x2000});
  setup_z50101_504base(camera);
  camera.m_tdiParams[row_time] = 5.3e-7;
  camera.m_tdiParams[line_extra_time] = 6.6e-7;
}

namespace {

// The 518's background and shading commands, from firmware 2.1.
void z50101_518_corrections(vexa_camstate& camera) {
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_calibKind = calib_kind::camera_tdi_internal_only;
  camera.m_deferCorrections = 1;
  offer_letters(camera.m_cmdBGC, "OF");
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 1000, .step = 1, .initial = 100});
  make_write_only(camera.m_cmdBGS);
  // The stores are given 4.5 s to answer and the presets 3.5 s. As actions, the stores are sent
  // again even when nothing has changed since the last one.
  camera.m_cmdBGD.set_replywait(4500);
  make_action(camera.m_cmdBGD);
  make_write_only(camera.m_cmdBGD);
  camera.m_cmdBGP.set_replywait(3500);
  offer_letters(camera.m_cmdSHC, "OF");
  make_write_only(camera.m_cmdSHS);
  offer_values(camera.m_cmdSHMLong, {1, 2});
  camera.m_cmdSHD.set_replywait(4500);
  make_action(camera.m_cmdSHD);
  make_write_only(camera.m_cmdSHD);
  camera.m_cmdSHP.set_replywait(3500);
  camera.m_captureOptionBits |= capture_option::calib_repeat_counting | capture_option::calib_continuous;
  camera.m_captureBundleHeight = 256;
}

}  // namespace

void setup_z50101_518(vexa_camstate& camera) {
  preset(camera, {.width = 6400,
                  .height = 64,
                  .bits = 12,
                  .hln = {.min = 219, .max = 65535, .step = 1, .initial = 219},
                  .lineClocks = 250,
                  .rowClocks = 250,
                  .channelMask = 0x2000});
  setup_z50101_504base(camera);
  // The base has just offered this command, so switching it off has to come after that call. The
  // same holds for "FBL" and "SPX" below.
  switch_off(camera.m_cmdADS);
  // Replaces the 5 MHz that the base stored; set any earlier, it would be overwritten.
  camera.m_timingClock = k_z50101_518_clock;
  offer_real_range(camera.m_cmdAETTime, {.min = 0.005, .max = 10.0, .step = 1e-6}, 0.02);
  switch_off(camera.m_cmdFBL);
  switch_off(camera.m_cmdSPX);
  // The base offered "SNA". Replacing the letters, instead of offering more, is what removes 'S'
  // and makes 'N' the new default.
  reoffer_letters(camera.m_cmdSMD, "NA");
  offer_letters(camera.m_cmdTRD, "FR");
  camera.m_cmdCEGA.set_suffix("/1");
  camera.m_cmdCEGB.set_suffix("/2");
  offer_range(camera.m_cmdCEGA, {.min = 0, .max = 15, .step = 1, .initial = 0});
  offer_range(camera.m_cmdCEGB, {.min = 0, .max = 15, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdACT, "SI");
  make_action(camera.m_cmdACT);
  // Overrides the capture kind that `group_codes` chose in the base setup.
  camera.m_captureKind = capture_kind::host_counted_calib_c;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  if (firmware_from(camera, "2.1")) z50101_518_corrections(camera);
  // Of the four mode codes the base filled, 28 and 31 remain.
  clear_mode_pattern(camera, 40);
  clear_mode_pattern(camera, 36);
}

}  // namespace zyra
