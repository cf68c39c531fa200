/*
 * Fills the camera state for the Z6121 models, the Z6123 models and the boards: offered command
 * values, mode patterns, class codes, clock and timing model. Each Z6121 setup first stores the
 * sensor size and, where it has one, its vertical subarray class, then calls the shared setup,
 * which derives ranges and further classes from them. What a model changes afterwards overrides
 * the shared result, so the order of steps matters throughout. The Z6123 setups and the board
 * setup fill the state by themselves without the shared part. Firmware and model tests choose
 * between variants, and a bound tested with "below" leaves the named version itself in the newer
 * group.
 */
#include "vexa/setups/z6121.h"

#include "base/model_match.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/shutter_time_model.h"
#include "vexa/timing/two_tap_model.h"

namespace zyra {

namespace {

constexpr double k_two_tap_clock = 60e6;  // Hz
constexpr double k_z6121_510_clock = 40e6;
constexpr double k_fast_two_tap_clock = 80e6;
constexpr double k_z6123_clock = 24e6;
constexpr int32_t k_z6123_bits = 14;
// Two channels are enabled, bits 9 and 13 (0x0200 + 0x2000).
constexpr uint32_t k_z6121_channels = 0x2200;

// A pattern pairs the "AMD" letter, and the "EMD" letter where one matters, with a trigger state.
// In this table the normal mode has state 0, the start modes have 1 and the external modes have 2,
// except that "S" has a pattern for both 1 and 2.
constexpr vexa_modepattern k_normal{.amd = 'N', .triggerState = 0};
constexpr vexa_modepattern k_edge_start{.amd = 'E', .emd = 'E', .triggerState = 1};
constexpr vexa_modepattern k_level_start{.amd = 'E', .emd = 'L', .triggerState = 1};
constexpr vexa_modepattern k_fixed_external{.amd = 'E', .emd = 'F', .triggerState = 2};
constexpr vexa_modepattern k_sync_external{.amd = 'E', .emd = 'S', .triggerState = 2};
constexpr vexa_modepattern k_external{.amd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_external_start{.amd = 'E', .triggerState = 1};
constexpr vexa_modepattern k_start{.amd = 'S', .triggerState = 2};
constexpr vexa_modepattern k_start_start{.amd = 'S', .triggerState = 1};

// Runs before anything that derives a range from the height, such as the subarray rows or the
// initial exposure lines.
void sensor(vexa_camstate& camera, int32_t width, int32_t height) {
  camera.m_sensorWidth = width;
  camera.m_sensorHeight = height;
}

// Start lines and heights on the grid of eight lines.
void vertical_subarray_by_8(vexa_camstate& camera) {
  // The last start line leaves room for the smallest height of 8: a sensor of 480 lines offers
  // starts 0 to 472 and heights 8 to 480. The sensor height must be a multiple of 8 for the full
  // frame to lie on the grid; 480, 2048 and 2672 all are.
  int32_t height = camera.m_sensorHeight;
  offer_range(camera.m_cmdSVO, {.min = 0, .max = height - 8, .step = 8, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = 8, .max = height, .step = 8, .initial = height});
}

// These three models take readout class 19 instead of 3 when they have no subarray by rows of
// eight.
bool is_fast_5xx(const vexa_camstate& camera) {
  return model_is(camera, "Z6121-502") || model_is(camera, "Z6121-511") || model_is(camera, "Z6121-512");
}

// The external modes; the 201-07W220 keeps its fixed-time mode in another slot.
void z6121_patterns(vexa_camstate& camera) {
  set_internal_pattern(camera, slot_ext_edge1, k_edge_start);
  set_internal_pattern(camera, slot_ext_level1, k_level_start);
  // The level start fills two slots, this one and the level slot above, with the same pattern.
  set_mode_pattern(camera, 14, k_level_start);
  set_mode_pattern(camera, model_is(camera, "Z6121-201-07W220") ? 11 : 9, k_fixed_external);
}

void z6121_external_modes(vexa_camstate& camera) {
  // The patterns were stored just before this call, so the fixed-time pattern in slot 9 has to be
  // taken out again for a model that offers no "F". Running the two steps in the other order would
  // leave it in place.
  if (model_is(camera, "Z6121-512")) {
    offer_letters(camera.m_cmdEMD, "EL");
    clear_mode_pattern(camera, 9);
    return;
  }
  // The "S" letter needs both a listed model and firmware 1.04 or later. A Z6121-221 with 1.03
  // therefore gets "ELF" and no pattern in slot 6, while the same model with 1.04 gets "ELFS" and
  // the restore bit for "AMD".
  bool sync_capable =
      model_or_org_is(camera, "Z6121-2##*") || model_is(camera, "Z6121-502") || model_is(camera, "Z6121-511");
  if (sync_capable && firmware_from(camera, "1.04")) {
    offer_letters(camera.m_cmdEMD, "ELFS");
    set_mode_pattern(camera, 6, k_sync_external);
    camera.m_amdRestoreBits.set(amd_restore::restore_e_after_s);
  } else {
    offer_letters(camera.m_cmdEMD, "ELF");
  }
}

void z6121_sensor_modes(vexa_camstate& camera) {
  camera.m_hsubarrayClass = 1;
  // Zero means that the calling setup made no choice, and class 2 is then the default. A setup
  // that wants class 1 has to store it before the shared setup runs.
  if (camera.m_vsubarrayClass == 0) camera.m_vsubarrayClass = 2;
  // Class 2 brings the row ranges, the "A" letter of "SMD" and readout class 4 together. With
  // class 1 the camera keeps "NS" and no row ranges are offered here, so these three settings must
  // change as a group.
  if (camera.m_vsubarrayClass == 2) {
    vertical_subarray_by_8(camera);
    offer_letters(camera.m_cmdSMD, "NSA");
    camera.m_readoutClass = 4;
  } else {
    offer_letters(camera.m_cmdSMD, "NS");
    camera.m_readoutClass = is_fast_5xx(camera) ? 19 : 3;
  }
}

void output_modes(vexa_camstate& camera) {
  offer_letters(camera.m_cmdOMD, "AL");
  camera.m_frameBundleKind = frame_bundle_kind::one;
}

void z6121_0xx_timing(vexa_camstate& camera) {
  // The -510 runs at 40 MHz with its own timing model, and the other models of this setup at 60
  // MHz. The firmware bounds differ: the -024 changes its model at 1.2, the rest at 1.01. Of these
  // branches only the -024 one turns on the exposure time control.
  if (model_or_org_is(camera, "Z6121-510")) {
    camera.m_timingClock = k_z6121_510_clock;
    camera.m_timing = new_timinginfo_Z6121_510();
  } else if (model_or_org_is(camera, "Z6121-024")) {
    camera.m_timingClock = k_two_tap_clock;
    camera.m_timing =
        firmware_below(camera, "1.2") ? new_timinginfo_aetsht_2tap_024early() : new_timinginfo_aetsht_2tap_024();
    camera.m_featureOptions.set(feature_option::exposure_time_control);
  } else {
    camera.m_timingClock = k_two_tap_clock;
    camera.m_timing =
        firmware_below(camera, "1.01") ? new_timinginfo_aetsht_2tap_0xxearly() : new_timinginfo_aetsht_2tap_0xx();
  }
}

// The longest exposure and the binnings follow the firmware of the 1## models.
void z6121_124a_choices(vexa_camstate& camera) {
  // Replaces the 60 MHz that the calling setup has just stored, so this must run after that
  // assignment.
  camera.m_timingClock = k_z6121_510_clock;
  // Scales the value already stored by the calling setup: 0.45 s becomes 0.675 s. Without that
  // earlier assignment there would be nothing meaningful to scale, and a second call would scale
  // it again.
  camera.m_pacingTime *= 1.5;
  offer_letters(camera.m_cmdCSW, "OF");
  // The test includes equality, so firmware 1.1 itself still gets the underscore format, unlike
  // the "below" tests elsewhere.
  if (firmware_compare(camera, "1.1") <= 0) camera.m_cmdCSW.set_underscoreformat();
  camera.m_coolerKind = cooler_kind::csw_cooler;
  if (firmware_from(camera, "1.09")) camera.m_maxExposureFirmware = 10;
  camera.m_replyTimeoutMode = 1;
  camera.m_requeryMode = 1;
}

void z6121_1xx_firmware_choices(vexa_camstate& camera) {
  // The firmware falls into steps, with 1.09 counted as earlier than 1.1. Before 1.09 nothing
  // changes; from 1.09 the longest exposure becomes 10. From 1.1 the binning is cut to 1 as well,
  // and from 1.2 the limit is 30 and "TNS" is cut to 1. For example, 1.15 leaves at the second
  // return with binning 1, limit 10 and both "TNS" values.
  if (firmware_below(camera, "1.1")) {
    if (firmware_from(camera, "1.09")) camera.m_maxExposureFirmware = 10;
    return;
  }
  // Narrows the list {1, 2, 4, 8} from the shared setup, so it has to follow that setup. The same
  // holds for "TNS" and the format table flag below, which the shared setup fills or sets.
  reoffer_values(camera.m_cmdSPX, {1});
  camera.m_cmdSMD.set_default('N');
  if (firmware_below(camera, "1.2")) {
    camera.m_maxExposureFirmware = 10;
    return;
  }
  reoffer_values(camera.m_cmdTNS, {1});
  camera.m_viewFlags.clear(view_option::format_table_a);
  camera.m_maxExposureFirmware = 30;
  if (firmware_from(camera, "1.4")) make_read_only(camera.m_cmdCAI_B);
}

// The info text names the sensor board; boards before 3.13-2.50 read whole groups of eight pixels.
void z6121_5xx_board_width(vexa_camstate& camera) {
  constexpr int32_t pixel_group = 8;
  if (compare_version_text(camera.m_cmdINF.get_value(), "3.13-2.50") < 0) {
    // Replaces the horizontal modulus of 2 that the 5## setup stored. The full width of 640 still
    // fits, as 80 groups of eight.
    camera.m_lineWidthMultiple = pixel_group;
    camera.m_hsizeModulus = pixel_group;
  }
}

}  // namespace

// Call this after the sensor size and any vertical subarray class are stored, and before changes
// that belong to one model, since it overwrites the offered letters, the readout class and the
// "TNS" and "SPX" lists. It leaves the clock and the timing model to the caller.
void setup_Z6121_common(vexa_camstate& camera) {
  int32_t height = camera.m_sensorHeight;
  offer_letters(camera.m_cmdAMD, "NE");
  z6121_patterns(camera);
  z6121_external_modes(camera);
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdESC, "MI");
  set_trigger_letters(camera, k_multi_connector_letters);
  camera.m_family = 7;
  offer_values(camera.m_cmdSPX, {1, 2, 4, 8});
  z6121_sensor_modes(camera);
  offer_letters(camera.m_cmdNMD, "NS");
  // Both exposure line counts start at one less than the sensor height, for example 479 for 480
  // lines. A height still at 0 would give -1, below the minimum of 1.
  offer_range(camera.m_cmdSHT, {.min = 1, .max = 13055, .step = 1, .initial = height - 1});
  offer_range(camera.m_cmdEST, {.min = 1, .max = 73892, .step = 1, .initial = height - 1});
  camera.m_captureKind = capture_kind::amd_lock_start;
  camera.m_startRearmKind = start_rearm_kind::amd_normal;
  camera.m_exposureKindInternal = exposure_kind::sht_lines;
  camera.m_exposureKindExternal = exposure_kind::est_lines;
  camera.m_exposureTimingKind = exposure_timing_kind::shown_as_two;
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 15, .step = 1, .initial = 0});
  offer_values(camera.m_cmdADS, {12});
  offer_values(camera.m_cmdTNS, {1, 2});
  camera.m_viewFlags.set(view_option::format_table_a);
  camera.m_readoutSpeedKind = readout_speed_kind::tns_value;
  offer_sensor_readouts(camera, {12});
  camera.m_channelMask = k_z6121_channels;
  if (model_or_org_is(camera, "Z6121-221") && firmware_from(camera, "2.13")) {
    offer_letters(camera.m_cmdFAN, "OF");
    camera.m_coolerKind = cooler_kind::fan_only;
  }
}

void setup_Z6121_0xx(vexa_camstate& camera) {
  sensor(camera, 2048, 2048);
  if (model_or_org_is(camera, "Z6121-510")) {
    // Class 1 must be stored before the shared setup, which would otherwise see 0 and choose class
    // 2 with its row ranges.
    camera.m_vsubarrayClass = 1;
    camera.m_shtFromZero = 1;
  } else {
    camera.m_vsubarrayClass = firmware_below(camera, "1.2") ? 1 : 2;
  }
  setup_Z6121_common(camera);
  z6121_0xx_timing(camera);
}

void setup_Z6121_1xx(vexa_camstate& camera) {
  constexpr double grabber_item_time = 0.45;   // s
  constexpr double shortest_max_exposure = 1;  // s, until the firmware states its own
  sensor(camera, 4000, 2672);
  // Stored early because the choices for the 124A-06R212 multiply it later.
  camera.m_pacingTime = grabber_item_time;
  setup_Z6121_common(camera);
  // The defaults come after the shared setup, which offers the values they are chosen from. The
  // firmware choices below can still change them: from 1.1 the "SMD" default goes back from "S" to
  // "N".
  camera.m_cmdSPX.set_default(4);
  camera.m_cmdSMD.set_default('S');
  camera.m_cmdCAI_H.m_state.set(cmd_state::keep_value);
  camera.m_cmdCAI_V.m_state.set(cmd_state::keep_value);
  camera.m_timingClock = k_two_tap_clock;
  camera.m_timing = new_timinginfo_aetsht_2tap(shortest_max_exposure);
  // The two branches exclude each other, so the 124A-06R212 never passes through the firmware
  // steps of the other 1## models and keeps all four binnings.
  if (model_is(camera, "Z6121-124A-06R212")) {
    z6121_124a_choices(camera);
  } else {
    z6121_1xx_firmware_choices(camera);
  }
  if (model_is(camera, "Z6121-124")) camera.m_featureOptions.set(feature_option::exposure_time_control);
}

void setup_Z6121_2xx(vexa_camstate& camera) {
  camera.m_capFlags.set(capability::full_frame_is_no_subarray);
  sensor(camera, 640, 480);
  setup_Z6121_common(camera);
  output_modes(camera);
  camera.m_timingClock = k_two_tap_clock;
  if (model_or_org_is(camera, "Z6121-221")) {
    camera.m_timing = new_timinginfo_aetsht_2tap_221();
    camera.m_estFollowsSht = 1;
    // Overrides the readout class that the shared setup derived, so it must stay behind that call.
    camera.m_readoutClass = 5;
    make_read_only(camera.m_cmdCAI_B);
  } else {
    camera.m_timing = new_timinginfo_aetsht_2tap_2xx();
  }
  camera.m_featureOptions.set(feature_option::exposure_time_control);
}

void setup_Z6121_5xx(vexa_camstate& camera) {
  sensor(camera, 640, 480);
  camera.m_hsizeModulus = 2;
  // Class 1 keeps the shared setup from offering rows in steps of eight and leads to readout class
  // 19 for the 502, 511 and 512.
  camera.m_vsubarrayClass = 1;
  setup_Z6121_common(camera);
  output_modes(camera);
  make_read_only(camera.m_cmdCAI_B);
  if (model_is(camera, "Z6121-511")) {
    camera.m_timingClock = k_fast_two_tap_clock;
    offer_letters(camera.m_cmdDCE, "FO");
    // Firmware 3.14 and later gets the tap limit for binning together with the newer timing model;
    // earlier firmware gets neither. The 512 below has the limit with every firmware.
    if (firmware_below(camera, "3.14")) {
      camera.m_timing = new_timinginfo_aetsht_2tap_511early();
    } else {
      camera.m_optionBits.set(output_option::binning_tap_limit);
      camera.m_timing = new_timinginfo_aetsht_2tap_511();
    }
  } else if (model_is(camera, "Z6121-512")) {
    camera.m_timingClock = k_fast_two_tap_clock;
    offer_letters(camera.m_cmdDCE, "FO");
    camera.m_optionBits.set(output_option::binning_tap_limit);
    camera.m_timing = new_timinginfo_aetsht_2tap_512();
  } else {
    camera.m_timingClock = k_two_tap_clock;
    camera.m_timing = new_timinginfo_aetsht_2tap_502();
    // Leaves before the board check, so a model in this branch keeps the horizontal modulus of 2
    // whatever its info text says.
    return;
  }
  z6121_5xx_board_width(camera);
}

// Sets nothing but class codes and the channel mask. Sensor size, clock, timing model and command
// values stay as the caller left them.
void setup_board(vexa_camstate& camera) {
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_readoutClass = 1;
  camera.m_hsubarrayClass = 1;
  camera.m_vsubarrayClass = 1;
  camera.m_family = 1;
  camera.m_channelMask = k_standard_channels;
}

void setup_Z6123(vexa_camstate& camera) {
  sensor(camera, 640, 480);
  camera.m_bitDepth = k_z6123_bits;
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  offer_letters(camera.m_cmdAMD, "NE");
  camera.m_family = 7;
  camera.m_readoutClass = 4;
  camera.m_captureKind = capture_kind::amd_lock_start;
  camera.m_startRearmKind = start_rearm_kind::amd_normal;
  // Both the internal and the external modes count their exposure in "SHT" lines, whereas the
  // Z6121 setups use "EST" for the external ones.
  camera.m_exposureKindInternal = camera.m_exposureKindExternal = exposure_kind::sht_lines;
  camera.m_exposureTimingKind = exposure_timing_kind::shown_as_two;

  offer_range(camera.m_cmdCEG, {.min = 0, .max = 15, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdHVC, "FO");
  camera.m_cmdHVC.set_replywait(4000);
  offer_range(camera.m_cmdHVN, {.min = 0, .max = 255, .step = 1, .initial = 0});
  offer_range(camera.m_cmdIIG, {.min = 0, .max = 255, .step = 1, .initial = 0});
  // The first sensitivity works through "HVC" or "IIG" and the second through "HVN" or a fixed
  // setting. These kinds rely on the three commands offered just above.
  camera.m_sensitivityModeKind = sensitivity_kind::hvc_or_iig;
  camera.m_sensitivityKind = sensitivity_kind::hvc_or_iig;
  camera.m_sensitivity2ModeKind = sensitivity_kind::none;
  camera.m_sensitivity2Kind = sensitivity_kind::fixed_on_or_hvn;

  offer_letters(camera.m_cmdATP, "NP");
  offer_range(camera.m_cmdSHT, {.min = 1, .max = 100000, .step = 1, .initial = 480});
  offer_letters(camera.m_cmdESC, "IM");
  // The letter is stored before the command becomes read-only, so the state holds "I" although "M"
  // is also in the offered list.
  hold_letter(camera.m_cmdESC, 'I');
  make_read_only(camera.m_cmdESC);
  set_trigger_letters(camera, k_multi_connector_letters);
  offer_letters(camera.m_cmdNMD, "SN");
  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdEMD, "ELST");
  camera.m_cmdHVC.m_state.set(cmd_state::volatile_value);

  offer_values(camera.m_cmdSPX, {1, 2, 4, 8});
  camera.m_hsubarrayClass = 1;
  camera.m_vsubarrayClass = 2;
  offer_letters(camera.m_cmdSMD, "NSA");
  // Needs the sensor height stored at the top of this setup; with 480 lines the last start is 472.
  vertical_subarray_by_8(camera);

  camera.m_timingClock = k_z6123_clock;
  camera.m_channelMask = k_standard_channels;
  camera.m_serialTimeoutMs = 2000;
  camera.m_timing = new_timinginfo_aetsht();
  camera.m_minApiLevel = 310;
}

void setup_Z6123_900(vexa_camstate& camera) {
  // 33333 microseconds is about 30 frames per second.
  constexpr int32_t frame_time_us = 33333;  // the fixed frame of the video output
  offer_letters(camera.m_cmdAMD, "NESZ");
  camera.m_cmdAMD.lock_z();
  camera.m_cmdAMD.set_locked();
  camera.m_cmdAMD.clear_restore();
  camera.m_cmdAMD.set_restoremode();
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdESC, "BCI");
  // Every letter assigned here has to be one of the "BCI" offered for "ESC". Two sources share a
  // letter: software with connector 1 under "I", external with connector 2 under "B".
  set_trigger_letters(camera,
                      {.software = 'I', .external = 'B', .connector1 = 'I', .connector2 = 'B', .connector3 = 'C'});
  offer_range(camera.m_cmdRATLong, {.min = 1, .max = 20000000, .step = 1, .initial = 33000});

  set_internal_pattern(camera, slot_normal, k_normal);
  // This setup offers no "EMD" letters, so these patterns name the "AMD" letter alone. Slots 4 and
  // 8 hold trigger state 2, slots 13 and 16 the same letters with state 1.
  set_mode_pattern(camera, 4, k_external);
  set_mode_pattern(camera, 8, k_start);
  set_mode_pattern(camera, 13, k_external_start);
  set_mode_pattern(camera, 16, k_start_start);
  clear_mode_pattern(camera, 14);

  camera.m_readoutSpeedKind = readout_speed_kind::none;
  camera.m_family = 11;
  camera.m_readoutClass = 4;
  camera.m_captureKind = capture_kind::amd_lock_start;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  camera.m_exposureKindInternal = camera.m_exposureKindExternal = exposure_kind::frame_time;
  camera.m_exposureTimingKind = exposure_timing_kind::shown_as_two;

  offer_letters(camera.m_cmdREC, "FO");
  camera.m_cmdREC.set_altletter_f();
  offer_letters(camera.m_cmdBGC, "FO");
  offer_values(camera.m_cmdRCN, {2, 4, 8, 16, 32, 64});
  make_write_only(camera.m_cmdBGS);
  // The upper end is the largest value of 14 bits, 2^14 - 1 = 16383, in step with the bit depth
  // below.
  offer_range(camera.m_cmdBGO, {.min = 0, .max = 16383, .step = 1, .initial = 0});

  camera.m_timingClock = k_z6123_clock;
  camera.m_channelMask = k_no_channels;  // never enumerated
  camera.m_timing = new_timinginfo_aetsht();
  camera.m_readoutDelay = 0.00001;
  // The size may come this late because no earlier step of this setup reads it.
  sensor(camera, 640, 480);
  camera.m_bitDepth = k_z6123_bits;
  camera.m_serialTimeoutMs = 4000;
  camera.m_frameTimeUs = frame_time_us;
  camera.m_minApiLevel = 310;
}

}  // namespace zyra
