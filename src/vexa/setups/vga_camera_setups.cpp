/*
 * Turns a blank camera state into the description of one VGA-class model: the commands it offers,
 * the selectors that steer shared code, the mode patterns and the timing model. The public setups
 * build this from small helpers, and the two share nothing but the vexa_camstate passed in. Model
 * text, option text and firmware version are read from that state, so they must be filled before a
 * setup runs. The sensor size has to be set before the subarray helpers, which compute their
 * limits from it. In the Z6104 and Z6106 setups set_selectors comes before the model-specific
 * helpers, because those replace some of its choices.
 */
#include "vexa/setups/vga_camera_setups.h"

#include <string_view>

#include "base/model_match.h"
#include "base/text_parse.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/simple_models.h"

namespace zyra {

namespace {

constexpr int32_t k_vga_width = 640;
constexpr int32_t k_vga_height = 480;
constexpr int32_t k_subarray_unit = 8;

constexpr vexa_modepattern k_normal = pattern('N', any, any, any, any, 0);
constexpr vexa_modepattern k_any_signature = pattern(any, any, any, any, any, 0);

// Adds the volatile mark alone; the readable and writable marks are separate and stay as the offer
// left them.
void make_volatile(command& cmd) { cmd.m_state.set(cmd_state::volatile_value); }

// Recursive filtering ("REC", "RCN") and the background offset that these heads share.
void offer_recursive_filter(vexa_camstate& camera, bool changes_on_camera) {
  // The "RCN" values are not offered here because they differ by head: callers set them next, from
  // 2 to 64 on the Z6110-30 and Z6104 and from 1 to 64 on the Z6110-20.
  offer_letters(camera.m_cmdREC, "FO");
  camera.m_cmdREC.set_altletter_f();
  if (changes_on_camera) {
    make_volatile(camera.m_cmdREC);
    make_volatile(camera.m_cmdRCN);
  }
}

// The largest offset comes from the caller: 4095 for the Z6110-30, 100 for the Z6110-20 and Z6104.
// "BGS" takes no part in the volatile marks, since it is write-only and has no value to read back.
void offer_background(vexa_camstate& camera, int32_t max_offset, bool changes_on_camera) {
  offer_letters(camera.m_cmdBGC, "FO");
  offer_range(camera.m_cmdBGO, {.min = 0, .max = max_offset, .step = 1, .initial = 0});
  make_write_only(camera.m_cmdBGS);
  if (changes_on_camera) {
    make_volatile(camera.m_cmdBGC);
    make_volatile(camera.m_cmdBGO);
  }
}

// Gain and offset that the camera's own knobs can change.
void offer_knob_gain(vexa_camstate& camera, int32_t offset_default) {
  // Gain starts at 0 on every head, while the offset's start is the caller's choice: 0 for the
  // Z6110-20 and 100, the top of the range, for the Z6104.
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 100, .step = 1, .initial = 0});
  make_volatile(camera.m_cmdCEG);
  offer_range(camera.m_cmdCEO, {.min = 0, .max = 100, .step = 1, .initial = offset_default});
  make_volatile(camera.m_cmdCEO);
}

// A fixed 12-bit output, reported through "CAI A".
void report_fixed_depth(vexa_camstate& camera) {
  constexpr int32_t depth = 12;
  // Leaves a range of 12 to 12 with 12 already stored, so the value is known without asking the
  // camera.
  fix_value(camera.m_cmdCAI_A, depth);
}

// A subarray on an 8-pixel grid over the whole sensor.
void offer_horizontal_subarray(vexa_camstate& camera) {
  // The last position is one unit short of the edge, so that the smallest region still fits: on
  // 640 pixels, positions run from 0 to 632 and widths from 8 to 640. With a width of 0 the
  // position limit would become -8, hence the sensor size must be set first.
  int32_t w = camera.m_sensorWidth;
  offer_range(camera.m_cmdSHO, {.min = 0, .max = w - k_subarray_unit, .step = k_subarray_unit, .initial = 0});
  offer_range(camera.m_cmdSHW, {.min = k_subarray_unit, .max = w, .step = k_subarray_unit, .initial = w});
}

void offer_vertical_subarray(vexa_camstate& camera) {
  // The same rule for rows: 480 lines give positions up to 472, and the 1024 lines of the Z6106
  // give positions up to 1016. The start values, 0 and the full height, select the whole sensor.
  int32_t h = camera.m_sensorHeight;
  offer_range(camera.m_cmdSVO, {.min = 0, .max = h - k_subarray_unit, .step = k_subarray_unit, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = k_subarray_unit, .max = h, .step = k_subarray_unit, .initial = h});
}

void set_vga_sensor(vexa_camstate& camera) {
  camera.m_sensorWidth = k_vga_width;
  camera.m_sensorHeight = k_vga_height;
}

// Firmware 1.04 and older of the Z6110-10 has no external trigger. The version is "1." and a
// decimal number, leading zeros skipped, read as far as digits go.
bool z6110_10_has_trigger(std::string_view version) {
  constexpr std::string_view major_one = "1.";
  constexpr int32_t last_without_trigger = 4;
  // Any text that does not begin with "1." counts as having the trigger, an empty or one-character
  // version included; substr merely shortens there and does not throw.
  if (version.substr(0, major_one.size()) != major_one) return true;
  // "1.04" gives 4 and has no trigger, "1.05" gives 5 and has one. The minor part is compared as a
  // whole number, so "1.10" gives 10 and is newer than "1.04".
  return parse_leading_int(version.substr(major_one.size())) > last_without_trigger;
}

// The Z6104 heads with vertical regions: eighths, quarters and halves of the height around the
// centre, or the full frame.
void offer_z6104_regions(vexa_camstate& camera) {
  // Replaces the vertical subarray and readout classes that set_selectors stored in setup_Z6104,
  // where both were 1. Called before set_selectors, this would be overwritten.
  camera.m_vsubarrayClass = 3;
  camera.m_readoutClass = 18;
  camera.m_cmdSVA.set_supported();
  // These texts are also the labels of m_vAreaTable below, in the same order; a change to one list
  // needs the same change in the other.
  camera.m_cmdSVA.add_texts({"EC", "QC", "HC", "F"});
  camera.m_cmdSVA.set_default("F");
  offer_letters(camera.m_cmdSMD, "NSA");
  camera.m_cmdSPX.set_values({1, 2, 4, 8});
  make_read_only(camera.m_cmdCAI_B);
  camera.m_binningListMode = 2;
  camera.m_vAreaTable = {
      {.positionNumerator = 7, .positionDenominator = 16, .sizeNumerator = 1, .sizeDenominator = 8, .label = "EC"},
      {.positionNumerator = 3, .positionDenominator = 8, .sizeNumerator = 1, .sizeDenominator = 4, .label = "QC"},
      {.positionNumerator = 1, .positionDenominator = 4, .sizeNumerator = 1, .sizeDenominator = 2, .label = "HC"},
      {.positionNumerator = 0, .positionDenominator = 2, .sizeNumerator = 1, .sizeDenominator = 1, .label = "F"},
  };
  camera.m_timing = new_timinginfo_Z6104_20_custom(1);
}

// The region timing of the Z6104-23-03E402 and Z6104-43-04E642 from firmware 1.0J; every other
// head runs free.
void choose_z6104_timing(vexa_camstate& camera) {
  // Firmware 1.0J itself counts as region firmware, because the test is "not below".
  bool region_firmware = !firmware_below(camera, "1.0J");
  if (model_is(camera, "Z6104-23-03E402") && region_firmware) {
    offer_letters(camera.m_cmdAMD, "NE");
    // Family 12 and the "AMD" letters belong to the Z6104-23-03E402 alone; the Z6104-43-04E642
    // gets the regions but keeps family 2 from set_selectors.
    camera.m_family = 12;
    offer_z6104_regions(camera);
  } else if (!model_is(camera, "Z6104-23-03E402") && model_is(camera, "Z6104-43-04E642") && region_firmware) {
    offer_z6104_regions(camera);
  } else {
    // Also taken by the two region heads when their firmware is older; they then keep the
    // selectors of setup_Z6104 unchanged.
    camera.m_timing = new_timinginfo_freerun();
  }
}

// The 4x and 5x heads also subtract the stored frame ('S'), as their original model text tells.
bool z6104_subtracts(const vexa_camstate& camera) {
  return model_or_org_is(camera, "Z6104-4?") || model_or_org_is(camera, "Z6104-5?");
}

// The Z6106-51 is line capable by its model text alone. Other heads need an option text that can
// be read and that passes contains_t(); an unreadable option counts as not capable.
bool z6106_line_capable(const vexa_camstate& camera) {
  if (model_is(camera, "Z6106-51")) return true;
  const cmd_text& options = camera.m_cmdCAI_O;
  return options.is_readable() && options.contains_t();
}

// The line mode of the Z6106: a line rate of its own and the "USO" and "USW" pulses in 62.5 ns.
void offer_z6106_line_mode(vexa_camstate& camera) {
  camera.m_viewFlags.set(view_option::line_rate_mode);
  // The ordinal picks among several slots of one mode code. These patterns share the letter 'T'
  // and differ in their last number, 2 for mode 28 and 1 or 2 as given for mode 29, so neither can
  // stand in for the other.
  set_mode_pattern(camera, 28, pattern('T', any, any, any, any, 1), 2);
  set_mode_pattern(camera, 29, pattern('T', any, any, any, any, 2));
  // Replaces triple_counts, which set_selectors stored just before in setup_Z6106, for both the
  // internal and the external source.
  camera.m_exposureKindInternal = exposure_kind::triple_or_line_interval;
  camera.m_exposureKindExternal = exposure_kind::triple_or_line_interval;
  set_line_bundles(camera, 8, 0x10000, 8);
  clear_mode_patterns(camera, {14});
  // The caller offers "NE" in its other branch, so 'T' exists only on heads whose patterns for it
  // were set above.
  offer_letters(camera.m_cmdAMD, "NET");
  camera.m_triggerOptionBits.set(trigger_option::tdi_forces_smd_n);
  camera.m_lineRate = model_is(camera, "Z6106-51") ? 7540 : 8800;
  // In seconds, 62.5 ns. The "USO" range of 16 to 160 counts is therefore 1 to 10 microseconds.
  camera.m_uswUnit = 6.25e-8;
  camera.m_minApiLevel = 310;
  camera.m_uswMode = 128;
  offer_range(camera.m_cmdUSO, {.min = 16, .max = 160, .step = 1, .initial = 16});
  camera.m_uswOffset = 2.6e-6;
  camera.m_usoOffset = 0;
  // Equals the lowest and initial "USO" count, so the pending value starts inside the offered
  // range.
  camera.m_pendingUso = 16;
}

// Three colour planes: exposure counts, gains and the white balance.
void offer_z6106_colour(vexa_camstate& camera) {
  // One limit serves the combined command and the three single-plane ones, so a count that fits
  // "MST" also fits each plane's own command.
  constexpr int32_t max_count = 95694;
  cmd_rgblong& exposures = camera.m_cmdMST;
  exposures.set_range(1, max_count);
  exposures.set_default_1052();
  for (cmd_long* plane : {&camera.m_cmdSHTR, &camera.m_cmdSHTG, &camera.m_cmdSHTB})
    offer_range(*plane, {.min = 1, .max = max_count, .step = 1, .initial = cmd_rgblong::k_neutral_gain});
  offer_letters(camera.m_cmdSMD, "NSA");
  offer_letters(camera.m_cmdSFD, "FO");
  offer_letters(camera.m_cmdSHAChar, "MFK");
  // "CEG" and "MCG" get the same limits, 0 to 2; keep them equal when either changes.
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 2, .step = 1, .initial = 0});
  camera.m_cmdMCG.set_range(0, 2);
  // Works from the 1344 by 1024 size that setup_Z6106 stores first: positions reach 1336 across
  // and 1016 down.
  offer_horizontal_subarray(camera);
  offer_vertical_subarray(camera);
  offer_letters(camera.m_cmdLMD, "HL");
  offer_letters(camera.m_cmdMTX, "FO");
  offer_letters(camera.m_cmdOMD, "PS");
  cmd_char& balance = camera.m_cmdWBL;
  offer_letters(balance, "BEPTM");
  make_write_only(balance);
  // Set after the letters are offered, so that the default is 0, which is none of the letters,
  // whatever the offer chose.
  balance.set_default(0);
  offer_range(camera.m_cmdWBL_L, {.min = 0, .max = 31, .step = 1, .initial = 0});
  // Covers the upper half of the "WBL L" range, 16 to 31, so it starts at 16; a start of 0 would
  // lie outside it.
  offer_range(camera.m_cmdWBL_S, {.min = 16, .max = 31, .step = 1, .initial = 16});
  make_write_only(camera.m_cmdWBL_S);
}

// The per-plane video adjustments: gains follow the knobs, offsets stay in camera memory.
void offer_z6106_adjustments(vexa_camstate& camera) {
  // Twelve commands share this 12-bit range; the two loops differ only in the mark they add
  // afterwards.
  constexpr int_range adjustment{.min = 0, .max = 4095, .step = 1, .initial = 0};
  for (cmd_long* c : {&camera.m_cmdYGWR, &camera.m_cmdYGWG, &camera.m_cmdYGWB, &camera.m_cmdYGNR, &camera.m_cmdYGNG,
                      &camera.m_cmdYGNB}) {
    offer_range(*c, adjustment);
    make_volatile(*c);
  }
  for (cmd_long* c : {&camera.m_cmdYOFR, &camera.m_cmdYOFG, &camera.m_cmdYOFB, &camera.m_cmdYOPR, &camera.m_cmdYOPG,
                      &camera.m_cmdYOPB}) {
    offer_range(*c, adjustment);
    keep_in_memory(*c);
  }
  offer_range(camera.m_cmdADJ_ST, {.min = 0, .max = 7, .step = 1, .initial = 0});
  make_write_only(camera.m_cmdADJ_ST);
}

}  // namespace

// The "N" model is told apart once, at the top, and that answer decides both the "CSW" switch and
// the cooler kind. The two must agree: a model without the switch must not report a cooler that is
// driven through it.
void setup_Z6110_30(vexa_camstate& camera) {
  bool fan_cooled = model_is(camera, "Z6110-30N");
  camera.m_viewFlags.set(view_option::internal_trigger_handling);
  set_vga_sensor(camera);
  camera.m_bitDepth = 12;

  offer_letters(camera.m_cmdAMD, "NES");
  offer_letters(camera.m_cmdNMD, "SN");
  offer_range(camera.m_cmdSHT, {.min = 0, .max = 65535, .step = 1, .initial = 500});
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 15, .step = 1, .initial = 0});
  offer_letters(camera.m_cmdSMD, "NSA");
  offer_letters(camera.m_cmdEMD, "ELS");
  offer_letters(camera.m_cmdESC, "MI");
  camera.m_cmdSPX.set_values({1, 2, 4});
  offer_letters(camera.m_cmdATP, "NP");
  offer_vertical_subarray(camera);
  offer_recursive_filter(camera, false);
  // Must be given here, as offer_recursive_filter sets no values for "RCN".
  camera.m_cmdRCN.set_values({2, 4, 8, 16, 32, 64});
  offer_background(camera, 4095, false);
  if (!fan_cooled) {
    offer_letters(camera.m_cmdCSW, "OF");
    keep_in_memory(camera.m_cmdCSW);
  }

  // Adds to the option bits with |=, so bits set earlier survive.
  camera.m_triggerOptionBits |= trigger_option::resend_pending_amd | trigger_option::resend_nmd_internal;
  camera.m_coolerKind = fan_cooled ? cooler_kind::none : cooler_kind::csw_cooler_c;
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  camera.m_timingClock = 24e6;
  set_selectors(camera, {.family = 7,
                         .readoutClass = 4,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 2,
                         .calibKind = calib_kind::recursive_filter,
                         .captureKind = capture_kind::bgs_dark_calib,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::marked_sht,
                         .exposureExternal = exposure_kind::marked_sht,
                         .exposureTiming = exposure_timing_kind::internal_or_start,
                         .channelMask = 512});

  // The first letters used in these patterns, N, E and S, are those offered for "AMD", and the
  // second letters, E, L and S, are those offered for "EMD". A letter added to either command
  // needs a pattern here to be recognised as a mode of its own.
  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  set_mode_pattern(camera, 6, pattern('E', 'S', any, any, any, 2));
  set_mode_pattern(camera, 8, pattern('S', any, any, any, any, 2));
  camera.m_modePatterns[slot_ext_edge1] = pattern('E', 'E', any, any, any, 1);
  // The same pattern as slot_ext_edge1. It differs from mode 4 only in the last number, 1 instead
  // of 2, which keeps the two apart.
  set_mode_pattern(camera, 13, pattern('E', 'E', any, any, any, 1));
  // The letters are the two offered for "ESC": 'I' for software and connector 1, 'M' for external
  // and connector 3.
  set_trigger_letters(camera, {.software = 'I', .external = 'M', .connector1 = 'I', .connector3 = 'M'});
  camera.m_timing = new_timinginfo_shtonly();
}

void setup_Z6110_20(vexa_camstate& camera) {
  set_vga_sensor(camera);
  offer_knob_gain(camera, 0);
  offer_recursive_filter(camera, true);
  // Unlike the Z6110-30 and Z6104 lists, this one includes 1.
  camera.m_cmdRCN.set_values({1, 2, 4, 8, 16, 32, 64});
  offer_background(camera, 100, true);
  make_read_only(camera.m_cmdCAI_H);
  make_read_only(camera.m_cmdCAI_V);
  report_fixed_depth(camera);
  camera.m_cmdCAI_A.set_default(12);

  camera.m_capFlags.set(capability::no_frame_wait);
  camera.m_viewFlags.set(view_option::capture_mode_choice);
  // A free-running head: every signature is its one mode.
  camera.m_modePatterns[slot_normal] = k_any_signature;
  // Mode 13 accepts everything too, and modes 4 and 5 are cleared next, so no state of this head
  // can match them.
  set_mode_pattern(camera, 13, k_any_signature);
  clear_mode_patterns(camera, {4, 5});
  set_selectors(camera, {.family = 2,
                         .readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .calibKind = calib_kind::recursive_filter,
                         .captureKind = capture_kind::trigger_matching,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::video,
                         .exposureExternal = exposure_kind::video,
                         .exposureTiming = exposure_timing_kind::overlap_only,
                         .channelMask = 1});
  camera.m_timing = new_timinginfo_freerun();
}

// The firmware version is judged once and the answer used three times: for the "AMD" letters, for
// mode patterns 4 and 5, and for the family, 9 with a trigger and 2 without. These have to change
// together.
void setup_Z6110_10(vexa_camstate& camera) {
  bool has_trigger = z6110_10_has_trigger(camera.m_cmdVER.get_value());
  set_vga_sensor(camera);
  offer_letters(camera.m_cmdSSP, "HMS");
  if (has_trigger) {
    offer_letters(camera.m_cmdAMD, "NE");
    camera.m_cmdAMD.m_changeMask.clear(prop_group::timing);
    camera.m_cmdAMD.m_changeMask.clear(prop_group::exposure);
    offer_letters(camera.m_cmdEMD, "EL");
    offer_letters(camera.m_cmdATP, "NP");
  } else {
    offer_letters(camera.m_cmdAMD, "N");
    // With 'N' as the single "AMD" letter, the patterns of modes 4 and 5 could never be reached.
    clear_mode_patterns(camera, {4, 5});
  }
  clear_mode_patterns(camera, {13, 14});

  offer_range(camera.m_cmdAET, {.min = 1, .max = 30, .step = 1, .initial = 1});
  camera.m_countRangeFlags.set(count_range::aet_from_timing);
  offer_letters(camera.m_cmdSMD, "NSA");
  camera.m_cmdSPX.set_values({1, 2, 4, 8});
  camera.m_cmdSHA.set_supported();
  camera.m_cmdSHA.set_default("F");
  offer_letters(camera.m_cmdSFD, "FO");
  offer_horizontal_subarray(camera);
  offer_vertical_subarray(camera);
  offer_range(camera.m_cmdCEG, {.min = 0, .max = 255, .step = 1, .initial = 0});
  offer_range(camera.m_cmdCEO, {.min = 0, .max = 255, .step = 1, .initial = 0});
  camera.m_cmdCAI_I.set_values({12});
  make_read_only(camera.m_cmdCAI_I);
  // An exact match: the switch is offered for this one version, and neither older nor newer
  // firmware gets it.
  if (firmware_compare(camera, "2.02.00") == 0) offer_letters(camera.m_cmdCSW, "FO");

  camera.m_timingClock = 48e6;
  set_selectors(camera, {.family = has_trigger ? 9 : 2,
                         .readoutClass = 4,
                         .hsubarrayClass = 2,
                         .vsubarrayClass = 2,
                         .readoutSpeedKind = readout_speed_kind::ssp_three_letters,
                         .captureKind = capture_kind::amd_lock_start,
                         .startRearmKind = start_rearm_kind::aet_count,
                         .exposureInternal = exposure_kind::aet_count_lines,
                         .exposureExternal = exposure_kind::aet_count_lines,
                         .exposureTiming = exposure_timing_kind::internal_or_start,
                         .channelMask = 1});
  camera.m_timing = new_timinginfo_Z6110_10();
}

void setup_Z6104(vexa_camstate& camera) {
  camera.m_capFlags.set(capability::offset_reversed);
  set_selectors(camera, {.family = 2,
                         .readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .calibKind = calib_kind::recursive_filter,
                         .captureKind = capture_kind::trigger_matching,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::counted_lines,
                         .exposureExternal = exposure_kind::counted_lines,
                         .exposureTiming = exposure_timing_kind::overlap_only,
                         .channelMask = 1});
  set_vga_sensor(camera);
  report_fixed_depth(camera);
  // Has to follow set_selectors, whose family, readout class and vertical subarray class it may
  // replace, and set_vga_sensor, which gives the region fractions their height.
  choose_z6104_timing(camera);

  make_read_only(camera.m_cmdCAI_H);
  make_read_only(camera.m_cmdCAI_A);
  offer_knob_gain(camera, 100);
  offer_letters(camera.m_cmdHVC, "FO");
  make_volatile(camera.m_cmdHVC);
  offer_range(camera.m_cmdHVN, {.min = 0, .max = 100, .step = 1, .initial = 0});
  make_volatile(camera.m_cmdHVN);
  camera.m_sensitivityModeKind = sensitivity_kind::hvc_or_iig;
  camera.m_sensitivityKind = sensitivity_kind::fixed_on_or_hvn;
  offer_recursive_filter(camera, true);
  camera.m_cmdRCN.set_values({2, 4, 8, 16, 32, 64});
  offer_background(camera, 100, true);
  make_read_only(camera.m_cmdCAI_V);
  // Comes after offer_recursive_filter, which offers 'F' and 'O' for the same command.
  if (z6104_subtracts(camera)) offer_letters(camera.m_cmdREC, "S");
}

void setup_Z6106(vexa_camstate& camera) {
  camera.m_sensorWidth = 1344;
  camera.m_sensorHeight = 1024;
  camera.m_channelCount = 3;
  set_selectors(camera, {.family = 7,
                         .readoutClass = 4,
                         .hsubarrayClass = 2,
                         .vsubarrayClass = 2,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .captureKind = capture_kind::amd_lock_start,
                         .startRearmKind = start_rearm_kind::amd_normal,
                         .exposureInternal = exposure_kind::triple_counts,
                         .exposureExternal = exposure_kind::triple_counts,
                         .exposureTiming = exposure_timing_kind::internal_or_start,
                         .channelMask = 2});
  // Runs after set_selectors because the line mode replaces the exposure kinds stored there.
  // Exactly one branch offers the "AMD" letters.
  if (z6106_line_capable(camera)) {
    offer_z6106_line_mode(camera);
  } else {
    offer_letters(camera.m_cmdAMD, "NE");
  }

  offer_letters(camera.m_cmdEMD, "EL");
  keep_in_memory(camera.m_cmdEMD);
  camera.m_readoutOptions.set(readout_option::fixed_mode_letter_order);
  offer_letters(camera.m_cmdATP, "NP");
  camera.m_cmdSPX.set_values({1, 2, 4, 8});
  camera.m_cmdADS.set_values({12, 8});
  camera.m_cmdADS.m_twoValueMode = 1;
  camera.m_cmdADS.m_secondToSend = 12;
  offer_letters(camera.m_cmdESC, "DI");
  keep_in_memory(camera.m_cmdESC);
  // Uses the two "ESC" letters offered above, 'D' where the Z6110-30 has 'M'.
  set_trigger_letters(camera, {.software = 'I', .external = 'D', .connector1 = 'I', .connector3 = 'D'});
  offer_letters(camera.m_cmdNMD, "SFN");
  offer_z6106_colour(camera);
  offer_z6106_adjustments(camera);

  camera.m_viewFlags.set(view_option::format_table_b);
  camera.m_mstFlags.set(mst_option::always_mst);
  camera.m_readoutDelay = 0.002;
  // The clock is not set in this setup; the value the camera already holds goes into the timing
  // model, so it must be in place before the call.
  camera.m_timing = new_timinginfo_Z6106(camera.m_timingClock);
  camera.m_cmdAMD.m_busyTime = 0.11;  // s the head needs after a mode change
}

}  // namespace zyra
