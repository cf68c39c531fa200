/*
 * Fills a camera state with the sensor constants, command offers, mode patterns and class
 * selectors of three variants of one 640 x 512 head. Each setup function writes the sensor first,
 * then installs its timing object, offers the commands with their letters, ranges and defaults,
 * and ends with patterns and selectors. The two -11 setups share the command and trigger helpers
 * and differ mainly in exposure handling and readout class. The -51 offers a smaller set and
 * clears the trigger patterns. The result is what is left in the vexa_camstate passed in.
 */
#include "vexa/setups/z50131_setups.h"

#include <span>

#include "base/model_match.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/count_grid_models.h"

namespace zyra {

namespace {

constexpr sensor_constants k_sensor{.clock = 1e7, .width = 640, .height = 512, .bits = 16, .minApiLevel = 310};
constexpr double k_readout_delay = 0.126;  // s, of the -11
constexpr vexa_modepattern k_normal = pattern('N', any, any, any, any, 0);
// Used by the -51 alone; its default equals the minimum, so that camera starts at its shortest
// exposure. The -11 takes the same default inside a wider range that starts at 0.0001 s.
constexpr real_range k_exposure_times{.min = 0.1385, .max = 10, .step = 0.0001};
constexpr double k_exposure_default = 0.1385;  // s
constexpr int32_t k_exposure_digits = -4;

// Times on four decimals, rounded to four significant digits.
void offer_significant_time(cmd_time& command, const real_range& range, double initial) {
  // The shared digits value goes with the 0.0001 s steps of both callers' ranges; a caller with a
  // finer step would need digits of its own.
  offer_exposure_time(command, range, initial, k_exposure_digits);
  (void)command.take_modeword();
}

// Shared by both -11 setups. The number that closes each pattern splits the codes into pairs: 4
// and 13 are the same 'E', 'E' pattern with 2 and 1, and 8 and 16 the same for 'S'. 'E', 'L'
// exists with 2 only, as code 5.
void set_trigger_patterns(vexa_camstate& camera) {
  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  set_mode_pattern(camera, 13, pattern('E', 'E', any, any, any, 1));
  set_mode_pattern(camera, 16, pattern('S', any, any, any, any, 1));
}

// Both -11 setups start from these offers. The -51 does not call this, because it takes only "N"
// for AMD and offers neither EMD nor ATP.
void offer_common_commands(vexa_camstate& camera) {
  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "EL");
  offer_letters(camera.m_cmdACT, "SI");
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdATP, "NP");
}

// A calibration step that the camera takes its time over, answering when it is done.
void offer_calibration_action(command& cmd, int32_t wait_ms) {
  // The reply wait is given in milliseconds and belongs to this one command, so a long step does
  // not lengthen the wait of the others.
  cmd.set_supported();
  cmd.set_replywait(wait_ms);
  make_action(cmd);
}

// Two parallel groups, BG and SH, with the same frame counts and the same waits for their matching
// steps. SHM has no counterpart in the BG group and gets the longest wait, 105 s.
void offer_corrections(vexa_camstate& camera) {
  constexpr int32_t select_wait_ms = 5000;
  constexpr int32_t store_wait_ms = 60000;
  constexpr int32_t shading_wait_ms = 105000;
  static constexpr int32_t frame_counts[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  offer_letters(camera.m_cmdBGC, "FO");
  offer_calibration_action(camera.m_cmdBGP, select_wait_ms);
  camera.m_cmdBGN.add_values(frame_counts);
  // The default must be one of the listed frame counts; 256 is the last and largest of them.
  camera.m_cmdBGN.set_default(256);
  make_write_only(camera.m_cmdBGS);
  offer_calibration_action(camera.m_cmdBGD, store_wait_ms);
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 4095, .step = 1, .initial = 1000});
  offer_letters(camera.m_cmdSHC, "FO");
  offer_calibration_action(camera.m_cmdSHP, select_wait_ms);
  camera.m_cmdSHN.add_values(frame_counts);
  camera.m_cmdSHN.set_default(256);
  make_write_only(camera.m_cmdSHS);
  make_write_only(camera.m_cmdSHM);
  camera.m_cmdSHM.set_replywait(shading_wait_ms);
  offer_calibration_action(camera.m_cmdSHD, store_wait_ms);
}

void offer_output_triggers(vexa_camstate& camera) {
  constexpr int32_t connectors = 3;
  offer_channel_letters(camera.m_cmdOTS, connectors, "IT", 'I');
  offer_channel_real_range(camera.m_cmdOTDCh, connectors, {.min = 0, .max = 1, .step = 1e-6}, 0);
  // The width starts at one step of 1e-6 while the delay above may be 0, so a pulse of zero width
  // cannot be chosen.
  offer_channel_real_range(camera.m_cmdOTWCh, connectors, {.min = 1e-6, .max = 10, .step = 1e-6}, 0.01);
  offer_channel_letters(camera.m_cmdOTPCh, connectors, "NP", 'N');
  offer_connector_texts(camera.m_cmdOSSListCh, "L", {"R", "P1", "P2", "P3", "E", "H", "L"});
}

}  // namespace

void setup_Z50131_11v021(vexa_camstate& camera) {
  set_sensor(camera, k_sensor);
  // Written after set_sensor because k_sensor, which the -51 shares, carries no readout delay of
  // its own.
  camera.m_readoutDelay = k_readout_delay;
  camera.m_channelMask = 1024;
  camera.m_timing = new_timinginfo_Z50131_11v021();

  offer_common_commands(camera);
  offer_letters(camera.m_cmdSHEChar, "FO");
  offer_letters(camera.m_cmdSMD, "N");
  offer_real_range(camera.m_cmdATD, {.min = 0, .max = 1, .step = 1e-5}, 0);
  offer_real_range(camera.m_cmdAETTime, {.min = 1e-6, .max = 10, .step = 1e-6}, 0.001);
  camera.m_cmdAETTime.set_digits(-6);
  offer_letters(camera.m_cmdESC, "MPI");
  // Only the 0.21 firmware switches its cooler.
  bool switched_cooler = firmware_compare(camera, "0.21") == 0;
  // The test is for equality, not for a minimum: with 0.20 or 0.22 the block is skipped, CSW is
  // not offered here and m_coolerKind keeps the value it had on entry.
  if (switched_cooler) {
    offer_letters(camera.m_cmdCSW, "FO");
    keep_in_memory(camera.m_cmdCSW);
    camera.m_coolerKind = cooler_kind::csw_cooler;
  }

  set_trigger_patterns(camera);
  // Added on top of the shared table, with the same pattern as code 16.
  set_mode_pattern(camera, 14, pattern('S', any, any, any, any, 1));
  // The external letter 'M' belongs to connector 4 here, but to connector 3 in setup_Z50131_11.
  set_trigger_letters(camera, {.software = 'I', .external = 'M', .connector1 = 'I', .connector4 = 'M'});
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  set_selectors(camera, {.family = 14,
                         .readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .calibKind = calib_kind::requested_corrections,
                         .captureKind = capture_kind::counted_start_extra_time,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::range_steps,
                         .exposureExternal = exposure_kind::range_steps,
                         .exposureTiming = exposure_timing_kind::rolling_or_ash_g});
}

void setup_Z50131_11(vexa_camstate& camera) {
  set_sensor(camera, k_sensor);
  camera.m_readoutDelay = k_readout_delay;
  camera.m_channelMask = 1024;
  camera.m_timing = new_timinginfo_Z50131_11();

  offer_common_commands(camera);
  offer_letters(camera.m_cmdSMD, "NS");
  camera.m_cmdATD.set_range(0, 1, 1e-6);
  // The default of 0.1385 s lies well inside this range and is a whole number of steps, 1385 times
  // 0.0001 s.
  offer_significant_time(camera.m_cmdAETTime, {.min = 0.0001, .max = 10, .step = 0.0001}, k_exposure_default);
  camera.m_cmdSPX.set_values({1, 2, 4});
  offer_letters(camera.m_cmdESC, "MI");
  offer_letters(camera.m_cmdASH, "RG");
  offer_output_triggers(camera);
  offer_letters(camera.m_cmdPEC, "OF");
  offer_corrections(camera);
  bool water_cooled = cooling_is(camera, "W");
  // Without water cooling CSW is not offered here and m_coolerKind stays as it was.
  if (water_cooled) {
    offer_letters(camera.m_cmdCSW, "FO");
    camera.m_coolerKind = cooler_kind::csw_cooler;
  }
  offer_temperature_reading(camera.m_cmdTMP, -300, 200);

  set_trigger_patterns(camera);
  set_trigger_letters(camera, {.software = 'I', .external = 'M', .connector1 = 'I', .connector3 = 'M'});
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_calibOptionBits.set(calib_option::one_frame_normal);
  camera.m_globalExposureOption = 2;
  // Internal exposure is selected as aet_digits, in step with the digits that
  // offer_significant_time gave the command, while external exposure is fixed. The 0.21 setup uses
  // range_steps for both.
  set_selectors(camera, {.family = 14,
                         .readoutClass = 37,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .calibKind = calib_kind::requested_corrections,
                         .captureKind = capture_kind::counted_start_extra_time,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::aet_digits,
                         .exposureExternal = exposure_kind::fixed,
                         .exposureTiming = exposure_timing_kind::rolling_or_ash_g});
}

// With "N" as the only AMD letter there is no trigger mode to choose, so no trigger letters are
// set and the pattern table keeps just the normal entry.
void setup_Z50131_51(vexa_camstate& camera) {
  set_sensor(camera, k_sensor);
  camera.m_channelMask = 1024;
  camera.m_timing = new_timinginfo_Z50131_51();

  offer_letters(camera.m_cmdAMD, "N");
  offer_letters(camera.m_cmdSMD, "ND");
  offer_letters(camera.m_cmdACT, "SI");
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_significant_time(camera.m_cmdAETTime, k_exposure_times, k_exposure_default);
  offer_letters(camera.m_cmdCSW, "OF");
  offer_letters(camera.m_cmdPEC, "OF");
  offer_real_range(camera.m_cmdTMP, {.min = -300, .max = 200, .step = 0.1});

  camera.m_modePatterns[slot_normal] = k_normal;
  // These are the codes that the -11 setups fill. Clearing them makes sure that no trigger pattern
  // already in the state stays selectable.
  clear_mode_patterns(camera, {4, 5, 8, 13, 14, 16});
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  // Set without a cooling_is test, since CSW is offered to each camera that comes through this
  // setup.
  camera.m_coolerKind = cooler_kind::csw_cooler;
  // calibKind is not named, so it keeps its default; this setup offers none of the correction
  // commands.
  set_selectors(camera, {.family = 2,
                         .readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .captureKind = capture_kind::counted_start_stop_if_running,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::aet_digits,
                         .exposureExternal = exposure_kind::fixed,
                         .exposureTiming = exposure_timing_kind::rolling_only});
}

}  // namespace zyra
