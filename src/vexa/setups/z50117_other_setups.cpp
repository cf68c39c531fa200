/*
 * Fills a vexa_camstate for three camera heads, one setup function each. A setup describes the
 * sensor and timing model, offers the values each command may take, then fixes mode patterns,
 * trigger letters and selectors. The camera object is the only state the steps share, so a later
 * step can depend on what an earlier one stored. The firmware text, and for early Z50117-10
 * firmware the INF text, must be in the camera before a setup runs, because they decide which
 * features are offered.
 */
#include "vexa/setups/z50117_other_setups.h"

#include <initializer_list>
#include <string_view>

#include "base/model_match.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/count_grid_models.h"

namespace zyra {

namespace {

constexpr int32_t k_api_level = 310;
constexpr int32_t k_exposure_digits = -8;
constexpr int32_t k_postreadback_z50117_10c_50 = 101;

// A lettered build of 1.10 or later ("1.10.A1"): a second "." followed by 'A'.
bool is_lettered_build(std::string_view version) {
  // In "1.10.A1" the dots are at 1 and 4, so the character tested is the one at 5. Text with fewer
  // than two dots is not lettered, and neither is "1.10.", where the size test stops a read past
  // the end.
  size_t first = version.find('.');
  if (first == std::string_view::npos) return false;
  size_t second = version.find('.', first + 1);
  return second != std::string_view::npos && second + 1 < version.size() && version[second + 1] == 'A';
}

// Dark ("BG") and shading ("SH") sets stored in four camera memories.
void offer_z50117_10_corrections(vexa_camstate& camera) {
  // Shared by BGDLong and SHDLong, the two commands set up as memory actions, so both replies may
  // take up to 7.3 s.
  constexpr int32_t memory_wait_ms = 7300;
  offer_letters(camera.m_cmdBGC, "FO");
  camera.m_cmdBGPLong.set_values({1, 2, 3, 4});
  offer_range(camera.m_cmdBGN, {.min = 1, .max = 256, .step = 1, .initial = 100});
  make_write_only(camera.m_cmdBGS);
  make_write_only(camera.m_cmdBGM);
  camera.m_cmdBGDLong.set_values({1, 2, 3, 4});
  make_action(camera.m_cmdBGDLong);
  camera.m_cmdBGDLong.set_replywait(memory_wait_ms);
  make_write_only(camera.m_cmdBGDLong);
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  // From here the shading commands repeat the dark ones with the same limits, memories and wait;
  // only BGO has no shading counterpart. A change to one half usually belongs in the other too.
  offer_letters(camera.m_cmdSHC, "FO");
  camera.m_cmdSHPLong.set_values({1, 2, 3, 4});
  offer_range(camera.m_cmdSHN, {.min = 1, .max = 256, .step = 1, .initial = 100});
  make_write_only(camera.m_cmdSHS);
  make_write_only(camera.m_cmdSHM);
  camera.m_cmdSHDLong.set_values({1, 2, 3, 4});
  camera.m_cmdSHDLong.set_replywait(memory_wait_ms);
  make_action(camera.m_cmdSHDLong);
  make_write_only(camera.m_cmdSHDLong);
}

// The output trigger and corrections of firmware 0.4 and the -50 head.
void offer_z50117_10_block_b(vexa_camstate& camera) {
  offer_letters(camera.m_cmdOTP, "NP");
  // The delay may be zero, while the width below starts at one step, 1e-5, so a pulse of no length
  // cannot be set.
  camera.m_cmdOTD.set_range(0, 10, 1e-5);
  offer_real_range(camera.m_cmdOTW, {.min = 1e-5, .max = 10, .step = 1e-5}, 0.022);
  offer_letters(camera.m_cmdOSS, "LRPE");
  camera.m_polarityOnlyProgrammable = 1;
  offer_letters(camera.m_cmdPEC, "OF");
  offer_z50117_10_corrections(camera);
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_calibOptionBits.set(calib_option::one_frame_normal);
  camera.m_calibKind = calib_kind::camera_status_calib;
}

// Frame bundles of firmware 1.10 and the -50 head.
void offer_z50117_10_block_c(vexa_camstate& camera) {
  offer_letters(camera.m_cmdOMD, "AB");
  // The smallest bundle is two frames, which is also the starting value.
  offer_range(camera.m_cmdOBN, {.min = 2, .max = 1000, .step = 1, .initial = 2});
  camera.m_frameBundleKind = frame_bundle_kind::one;
  camera.m_cmdADS.set_values({12, 14});
}

// The -50 head's image processing; its commands are sent only on a forced synchronisation. On
// "AMD" the option also marks the camera whose trigger switches the image processing.
void offer_z50117_10c_50_processing(vexa_camstate& camera) {
  offer_letters(camera.m_cmdIPR, "IF");
  offer_range(camera.m_cmdIFN, {.min = 2, .max = 16, .step = 1, .initial = 2});
  // Four of these commands are also offered to the other Z50117-10 heads, so the option is added
  // here, for the -50 head only. The list holds pointers so that the flag lands on the camera's
  // own commands and not on copies.
  for (command* cmd : std::initializer_list<command*>{&camera.m_cmdIPR, &camera.m_cmdAMD, &camera.m_cmdSMD,
                                                      &camera.m_cmdACN, &camera.m_cmdBGC, &camera.m_cmdSHC})
    cmd->m_syncOptions.set(sync_option::no_default_unless_forced);
  camera.m_postReadbackAction = k_postreadback_z50117_10c_50;
}

// Binning 2 came with the sensor revision "0.3r016" of the early firmware.
void offer_z50117_10_binning(vexa_camstate& camera, bool z50117_10c_50) {
  // All three conditions must hold to lose binning 2: firmware before 0.4, not the -50 head, and
  // an INF text that sorts before "0.3r016". Firmware 0.3 with "0.3r015" gets 1 only; with
  // "0.3r016" the comparison is no longer negative and it gets 1 and 2.
  if (firmware_below(camera, "0.4") && !z50117_10c_50 &&
      compare_version_text(camera.m_cmdINF.get_value(), "0.3r016") < 0) {
    camera.m_cmdSPX.set_values({1});
  } else {
    camera.m_cmdSPX.set_values({1, 2});
  }
}

}  // namespace

// Builds the Z50117-10 in layers: a base every head gets, then blocks added by firmware version.
// The -50 head passes each version test through the model flag, whatever its firmware text says,
// so a new version test here needs the same exception if the -50 head is to have the feature.
void setup_Z50117_10(vexa_camstate& camera) {
  bool z50117_10c_50 = model_is(camera, "Z50117-10C-50");
  camera.m_readbackFlags.set(readback_option::host_keeps_bit_depth);
  set_sensor(camera, {.clock = 148.5e6, .width = 1920, .height = 1440, .bits = 12, .minApiLevel = k_api_level});
  // The sensor is described with 12 bits; binned and IPR images carry their own depths of 14 and
  // 16.
  camera.m_bitDepthBinned = 14;
  camera.m_bitDepthIpr = 16;
  camera.m_channelMask = 8192;
  camera.m_timing = new_timinginfo_Z50117_10();
  camera.m_packedThreshold = 125672601;

  // The two branches exclude each other: firmware before 1.0A gets a fixed input clip level and no
  // ATD range, later firmware and the -50 head get ATD and no clip level from here.
  if (firmware_below(camera, "1.0A") && !z50117_10c_50) {
    camera.m_inputClipLevel = 4094;
  } else {
    offer_real_range(camera.m_cmdATD, {.min = 0, .max = 10, .step = 1e-5});
    // The digits follow the step: -5 goes with 1e-5, as k_exposure_digits, -8, goes with the 1e-8
    // exposure step below. Change the two together.
    camera.m_cmdATD.set_digits(-5);
  }
  camera.m_triggerOptionBits.set(trigger_option::no_clock_check, firmware_from(camera, "1.1") || z50117_10c_50);

  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "ELS");
  offer_letters(camera.m_cmdATG, "FO");
  offer_letters(camera.m_cmdATC, "FO");
  offer_letters(camera.m_cmdSMD, "NSA");
  offer_letters(camera.m_cmdESC, "MI");
  // Patterns 8 and 16 both ask for 'S' first and accept anything in the next four places, so only
  // the last value, 2 or 1, tells them apart.
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  set_mode_pattern(camera, 6, pattern('E', 'S', any, any, any, 2));
  set_mode_pattern(camera, 16, pattern('S', any, any, any, any, 1));
  camera.m_family = 17;
  camera.m_globalExposureOption = 1;
  offer_letters(camera.m_cmdACT, "SI");

  make_write_only(camera.m_cmdCC1);
  // Takes back the write access left by make_write_only, so it has to come after that call.
  // Firmware "1.10.A1" loses it, while plain "1.10" keeps it because it has no second dot.
  if (z50117_10c_50 || (firmware_from(camera, "1.10") && is_lettered_build(camera.m_cmdVER.get_value()))) {
    camera.m_cmdCC1.m_state.clear(cmd_state::writable);
  }

  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_range(camera.m_cmdATN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_letters(camera.m_cmdATP, "NP");
  offer_exposure_time(camera.m_cmdAETTime, {.min = 2e-5, .max = 10, .step = 1e-8}, 0.0219913, k_exposure_digits);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 255, .step = 1, .initial = 0});
  offer_z50117_10_binning(camera, z50117_10c_50);

  camera.m_readbackFlags.set(readback_option::subarray_readback);
  offer_range(camera.m_cmdSVO, {.min = 8, .max = 1336, .step = 8, .initial = 8});
  offer_range(camera.m_cmdSVW, {.min = 8, .max = 1336, .step = 8, .initial = 1336});
  set_trigger_letters(camera, {.software = 'I', .external = 'M', .connector1 = 'I', .connector3 = 'M'});

  // Firmware 0.4 gets block B alone, 1.10 gets both blocks, and anything older than 0.4 gets
  // neither unless it is the -50 head.
  if (firmware_from(camera, "0.4") || z50117_10c_50) offer_z50117_10_block_b(camera);
  if (firmware_from(camera, "1.10") || z50117_10c_50) offer_z50117_10_block_c(camera);

  camera.m_calibOptionBits.set(calib_option::device_frame_switch);
  // No family is named here because m_family is assigned directly further up.
  set_selectors(
      camera,
      {.readoutClass = 32, .hsubarrayClass = 1, .vsubarrayClass = 11, .readoutSpeedKind = readout_speed_kind::none});
  set_sequence_unit_kinds(camera);
  // Comes after block B, which the -50 head always receives, so BGC and SHC have been offered by
  // the time their sync option is set.
  if (z50117_10c_50) offer_z50117_10c_50_processing(camera);
}

// Sets up the Z50117NZ1 with no firmware or model tests, so every camera of this type gets the
// same ranges, patterns and selectors.
void setup_Z50117NZ1(vexa_camstate& camera) {
  set_sensor(camera,
             {.clock = 72e6, .width = 4012, .height = 3024, .bits = 8, .cell = 6.5e-6, .minApiLevel = k_api_level});
  camera.m_channelMask = 0x200000;
  camera.m_timing = new_timinginfo_Z50117NZ1();

  offer_letters(camera.m_cmdAMD, "NE");
  offer_letters(camera.m_cmdEMD, "E");
  offer_letters(camera.m_cmdSMD, "NS");
  offer_letters(camera.m_cmdACT, "SI");
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdATP, "NP");
  // The step is 1 µs although the digits are those of a 10 ns step, so the step is the coarser
  // limit on this head.
  offer_exposure_time(camera.m_cmdAETTime, {.min = 4e-5, .max = 1, .step = 1e-6}, 0.02852, k_exposure_digits);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 2233, .step = 1, .initial = 513});
  camera.m_cmdSPX.set_values({1, 2});
  // Must precede the choice of trigger letters, which asks this list whether 'M' is allowed. With
  // "I" alone the answer is no and the external letter becomes 'I'.
  offer_letters(camera.m_cmdESC, "I");
  camera.m_cmdADS.set_values({8, 12});
  offer_letters(camera.m_cmdBGC, "FO");
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 4095, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdSHC, "FO");
  offer_letters(camera.m_cmdRGB, "FO");

  clear_mode_patterns(camera, {4, 5});
  // Without a multi-purpose input the external trigger comes in where the internal one does.
  char external = camera.m_cmdESC.is_allowed('M') ? 'M' : 'I';
  set_trigger_letters(camera, {.software = 'I', .external = external, .connector1 = 'I', .connector4 = 'M'});
  camera.m_margin = 6;
  camera.m_lineWidthMultiple = 128;
  camera.m_calibOptionBits.set(calib_option::device_frame_switch);
  // Both exposure kinds count in sequence units here, whereas the 34C setup uses the AET time for
  // internal and external triggering.
  set_selectors(camera, {.family = 2,
                         .readoutClass = 3,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .calibKind = calib_kind::subtract_shading_switches,
                         .captureKind = capture_kind::sampled_calib,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::sequence_units,
                         .exposureExternal = exposure_kind::sequence_units,
                         .exposureTiming = exposure_timing_kind::rolling});
}

// Sets up the Z50117-34C, where firmware 1.11 divides two timing models and two shortest
// exposures, and the SSP speed picks the starting exposure.
void setup_Z50117_34C(vexa_camstate& camera) {
  constexpr double fast_exposure = 0.00553;  // s, with "SSP" 'H'
  constexpr double slow_exposure = 0.02643;
  bool early = firmware_below(camera, "1.11");
  // Reads the container mode as it stood on entry, so it must stay ahead of the assignment of
  // second_table further down. Only always_16bit gives 12 bits; every other mode gives 8.
  int32_t bits = camera.m_containerMode == container_mode::always_16bit ? 12 : 8;
  set_sensor(camera,
             {.clock = 48e6, .width = 2048, .height = 2048, .bits = bits, .cell = 5.5e-6, .minApiLevel = k_api_level});
  camera.m_channelMask = 0x202000;
  camera.m_timing = early ? new_timinginfo_Z50117_34C_01early() : new_timinginfo_Z50117_34C_01();

  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "E");
  offer_letters(camera.m_cmdSMD, "NA");
  offer_letters(camera.m_cmdSSP, "HS");
  offer_letters(camera.m_cmdACT, "SI");
  offer_range(camera.m_cmdACN, {.min = 0, .max = 10000, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdATP, "NP");
  // Asked after SSP has been offered its letters and before the exposure range needs the answer.
  // 'H' starts the exposure at 5.53 ms; any other value counts as slow and starts it at 26.43 ms.
  bool fast = camera.m_cmdSSP.get_effectivevalue() == 'H';
  // Firmware before 1.11 cannot go below 1 ms, later firmware reaches 26 µs. Both starting values
  // lie inside either range.
  offer_exposure_time(camera.m_cmdAETTime, {.min = early ? 0.001 : 2.6e-5, .max = 1, .step = 1e-8},
                      fast ? fast_exposure : slow_exposure, k_exposure_digits);
  offer_letters(camera.m_cmdESC, "MI");

  // Patterns 4 and 13 form a pair on 'E', 'E', and 8 and 16 a pair on 'S'; within each pair the
  // last value, 2 or 1, decides.
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  clear_mode_patterns(camera, {5});
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  set_mode_pattern(camera, 13, pattern('E', 'E', any, any, any, 1));
  set_mode_pattern(camera, 16, pattern('S', any, any, any, any, 1));
  set_trigger_letters(camera, {.software = 'I', .external = 'M', .connector1 = 'I', .connector4 = 'M'});
  camera.m_containerMode = container_mode::second_table;
  camera.m_calibOptionBits.set(calib_option::device_frame_switch);
  camera.m_featureOptions.set(feature_option::host_processing16);
  // The speed kind relies on the SSP letters offered above; the other two setups offer no SSP and
  // select none.
  set_selectors(camera, {.family = 19,
                         .readoutClass = 38,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::ssp_two_speed_containers,
                         .calibKind = calib_kind::host_imageproc_defect,
                         .captureKind = capture_kind::amd_lock_start,
                         .startRearmKind = start_rearm_kind::amd_normal,
                         .exposureInternal = exposure_kind::aet_time,
                         .exposureExternal = exposure_kind::aet_time,
                         .exposureTiming = exposure_timing_kind::rolling});
}

}  // namespace zyra
