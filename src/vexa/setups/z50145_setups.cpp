/*
 * Builds the complete command offer of a 2048 x 2048 camera family and tunes it to the head's
 * firmware, cooling, grabber options and two option words. setup_Z50145 does the shared work by
 * calling the helpers in turn; the other two entry points wrap it and add steps before or after.
 * The sensor must be set before the extraction commands, which read its width, and the option
 * words must already hold the head's values. The mode table is written in full before some of its
 * entries are replaced for cameras that switch modes by pattern.
 */
#include "vexa/setups/z50145_setups.h"

#include <string_view>

#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/line_grid_model.h"

namespace zyra {

namespace {

constexpr int32_t k_served_as_type = 118;
// The model's clock flag of the line-grid factories.
constexpr int32_t k_line_grid_flag = 1;

// "SSW/2": the head's options.
constexpr int32_t k_ssw2_pcl_field = 0x70;  // 0x10 'M', 0x20 'A', else 'S'
constexpr int32_t k_ssw2_pcl_m = 0x10;
constexpr int32_t k_ssw2_pcl_a = 0x20;
constexpr int32_t k_ssw2_cooler = 0x4000;             // the head has a temperature set point
// The shifts pick bits 12-13, 10-11 and 8-9 for connectors 1, 2 and 3, below the cooler bit at
// 0x4000. With ssw2 = 0x2000 connector 1 gets code 2, "V1", and the other two get code 0, "S".
constexpr int32_t k_ssw2_ose_shifts[] = {12, 10, 8};  // two bits per output connector 1 to 3
// "SSW/1": a water-cooled head without the lower set point.
constexpr int32_t k_ssw1_no_low_setpoint = 0x200;

// Values of m_fanSetting. With 0 the fan command is not offered at all, see offer_cooling.
constexpr int32_t k_fan_off = 1;
constexpr int32_t k_fan_on = 2;

// 8, 12 and 16 bits unless the grabber takes 16 only.
void offer_bit_depths(vexa_camstate& camera) {
  if (camera.m_areaOptionBits.has(area_option::no_wide_bundle_channel)) {
    camera.m_cmdADS.set_values({16});
  } else {
    camera.m_cmdADS.set_values({16, 12, 8});
  }
}

void offer_trigger(vexa_camstate& camera) {
  offer_letters(camera.m_cmdATG, "FO");
  offer_letters(camera.m_cmdATP, "NP");
  offer_range(camera.m_cmdATN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_real_range(camera.m_cmdATD, {.min = 0, .max = 10, .step = 1e-6});
  camera.m_cmdATD.set_digits(-6);
}

// Two views side by side ("SDH") and one above the other ("SDV").
void offer_dual_views(vexa_camstate& camera) {
  // The entries give minimum, maximum, step and default. The largest horizontal offset, 1920,
  // leaves room for the narrowest view of 128 columns. Vertically a view has at most 1024 lines,
  // half of the sensor, and the offset ends at 1020, which leaves the minimum of 4.
  cmd_SDHV& h = camera.m_cmdSDH;
  h.set_entry(cmd_SDHV::first_offset, 0, 1920, 4, 0);
  h.set_entry(cmd_SDHV::second_offset, 0, 1920, 4, 0);
  h.set_entry(cmd_SDHV::first_size, 128, 2048, 128, 2048);
  h.set_entry(cmd_SDHV::second_size, 128, 2048, 128, 2048);
  cmd_SDHV& v = camera.m_cmdSDV;
  v.set_entry(cmd_SDHV::first_offset, 0, 1020, 4, 0);
  v.set_entry(cmd_SDHV::second_offset, 0, 1020, 4, 0);
  v.set_entry(cmd_SDHV::first_size, 4, 1024, 4, 1024);
  v.set_entry(cmd_SDHV::second_size, 4, 1024, 4, 1024);
}

void offer_master_pulse(vexa_camstate& camera) {
  offer_letters(camera.m_cmdESC, "BIP");
  offer_letters(camera.m_cmdPSC, "BI");
  offer_letters(camera.m_cmdPMD, "NSB");
  offer_letters(camera.m_cmdPGO, "FO");
  offer_range(camera.m_cmdPGN, {.min = 1, .max = 10000, .step = 1, .initial = 1});
  offer_range(camera.m_cmdPGI, {.min = 10, .max = 10000000, .step = 1, .initial = 100000});
}

// Exposure times to 10 ns, sent with eight decimals.
constexpr real_range k_exposure_times{.min = 0.001, .max = 10, .step = 1e-8};
// Needs all eight decimals: it is 999771 steps of 1e-8 s, and fewer digits would round it to
// another time.
constexpr double k_exposure_default = 0.00999771;  // s
constexpr int32_t k_exposure_digits = -8;

void offer_exposure(vexa_camstate& camera) {
  offer_exposure_time(camera.m_cmdAETTime, k_exposure_times, k_exposure_default, k_exposure_digits);
  camera.m_cmdAETTime.m_dialect = range_dialect::percent;
  offer_letters(camera.m_cmdACT, "SI");
  // Firmware 4.29 gets 10000 frames and 4.30 gets 65535, the largest unsigned 16-bit count.
  int32_t max_frames = firmware_below(camera, "4.30") ? 10000 : 65535;
  offer_range(camera.m_cmdACN, {.min = 0, .max = max_frames, .step = 1, .initial = 0});
}

// Looks at the masked field as a whole, not at single bits: 0x4020 masks to 0x20 and gives 'A',
// while a field of 0x30 matches neither case and gives 'S'.
char pcl_default(int32_t ssw2) {
  switch (ssw2 & k_ssw2_pcl_field) {
    case k_ssw2_pcl_m:
      return 'M';
    case k_ssw2_pcl_a:
      return 'A';
    default:
      return 'S';
  }
}

// The mask keeps the index within the four texts whatever higher bits the caller's shift leaves
// in. The order of the texts is the meaning of the codes, so it must not be changed. The returned
// view points at a string literal and stays valid after the call.
std::string_view ose_text(int32_t code) {
  constexpr std::string_view texts[] = {"S", "L", "V1", "V2"};
  return texts[code & 0x3];
}

void offer_output_triggers(vexa_camstate& camera, int32_t ssw2) {
  constexpr int32_t connectors = 3;
  offer_letters(camera.m_cmdPEC, camera.m_optionBits.has(output_option::extended_pixel_correction) ? "OFDN" : "OF");
  offer_letters(camera.m_cmdPCL, "SMA");
  // The default follows the head's own option word instead of being fixed for the family, and is
  // set once the letters are on offer.
  camera.m_cmdPCL.set_default(pcl_default(ssw2));

  offer_connector_texts(camera.m_cmdOSSListCh, "L", {"R", "P1", "P2", "P3", "E", "H", "L"});
  camera.m_cmdOSSListCh.m_allChannels = 1;
  offer_channel_letters(camera.m_cmdOTPCh, connectors, "NP", 'N');
  camera.m_cmdOTPCh.m_allChannels = 1;
  offer_channel_real_range(camera.m_cmdOTDCh, connectors, {.min = 0, .max = 10, .step = 1e-6}, 0);
  camera.m_cmdOTDCh.m_allChannels = 1;
  offer_channel_real_range(camera.m_cmdOTWCh, connectors, {.min = 1e-6, .max = 10, .step = 1e-6}, 1e-6);
  camera.m_cmdOTWCh.m_allChannels = 1;
  offer_connector_texts(camera.m_cmdOTSListCh, "RE", {"RE", "VS", "HS", "T"});

  cmd_textlist_ch& ose = camera.m_cmdOSE;
  offer_connector_texts(ose, "S", {"S", "L", "V1", "V2"});
  ose.m_allChannels = 1;
  // Connectors count from 1 and the shift table from 0, hence the minus one. set_default acts on
  // the selected channel, so the selection has to come first in each pass.
  for (int32_t connector = 1; connector <= connectors; ++connector) {
    ose.select_channel(connector);
    ose.set_default(ose_text(ssw2 >> k_ssw2_ose_shifts[connector - 1]));
  }
  // Puts the selection back to channel 0; otherwise later accesses to OSE would still be aimed at
  // connector 3.
  ose.select_channel(0);
}

void offer_lookup_table(vexa_camstate& camera) {
  offer_letters(camera.m_cmdLUT, "FO");
  camera.m_cmdLTD.set_onetable();
  // Two end points, from zero to the largest coordinate on both axes, make the default curve a
  // straight line that leaves values unchanged.
  camera.m_cmdLTD.set_defaultcurve({.x = 0, .y = 0}, {.x = cmd_LTD::k_max_coordinate, .y = cmd_LTD::k_max_coordinate});
}

void offer_temperature(vexa_camstate& camera, int32_t ssw1, int32_t ssw2) {
  offer_real_range(camera.m_cmdTMP, {.min = -50, .max = 100, .step = 1});
  make_read_only(camera.m_cmdTMP);
  camera.m_cmdTMP.m_dialect = range_dialect::percent_four;
  camera.m_cmdTMP.m_options.set(cmd_option::round_to_step);
  // A head without a set point still reports its temperature, so the reading is offered before
  // this return and TST only after it.
  if ((ssw2 & k_ssw2_cooler) == 0) return;
  // Gives -20 only for a water-cooled head whose SSW/1 bit 0x200 is clear. A water-cooled head
  // with that bit set, or one with other cooling, starts at -10. The permitted range is the same
  // for all of them.
  bool low_setpoint = cooling_is(camera, "W") && (ssw1 & k_ssw1_no_low_setpoint) == 0;
  offer_range(camera.m_cmdTST, {.min = -50, .max = 50, .step = 1, .initial = low_setpoint ? -20 : -10});
  keep_in_memory(camera.m_cmdTST);
  camera.m_cmdTST.m_dialect = range_dialect::percent_four;
}

// Each offset ends one smallest window before the sensor edge: 2048 - 128 = 1920 columns and 2048
// - 4 = 2044 lines. Widths move in steps of 128, but offsets in steps of 4.
void offer_subarray(vexa_camstate& camera) {
  offer_letters(camera.m_cmdLSM, "IES");
  offer_range(camera.m_cmdSHO, {.min = 0, .max = 1920, .step = 4, .initial = 0});
  offer_range(camera.m_cmdSHW, {.min = 128, .max = 2048, .step = 128, .initial = 2048});
  offer_range(camera.m_cmdSVO, {.min = 0, .max = 2044, .step = 4, .initial = 0});
  offer_range(camera.m_cmdSVW, {.min = 4, .max = 2048, .step = 4, .initial = 2048});
}

// Light-sheet, window and dual-exposure modes.
void offer_readout_modes(vexa_camstate& camera) {
  camera.m_cmdOPH.set_range(0, 9, 2047, 1, 9);
  camera.m_cmdOPH.set_range(1, 0, 2047, 1, 0);
  make_read_only(camera.m_cmdECP);
  make_read_only(camera.m_cmdECP2);
  offer_range(camera.m_cmdHLN, {.min = 2592, .max = 26600000, .step = 1, .initial = 2592});
  offer_letters(camera.m_cmdFRD, "FB");
  offer_letters(camera.m_cmdWMD, "IELRS");
  offer_letters(camera.m_cmdWRD, "FBCD");
  // WETT and WETB take the same limits, default and digits as the main exposure time, so a change
  // to the shared constants reaches all three commands.
  offer_exposure_time(camera.m_cmdWETT, k_exposure_times, k_exposure_default, k_exposure_digits);
  offer_exposure_time(camera.m_cmdWETB, k_exposure_times, k_exposure_default, k_exposure_digits);
  offer_letters(camera.m_cmdESP, "NF");
  camera.m_areaOptionBits |= area_option::split_view_trigger_handling | area_option::exposure_per_view;
  make_read_only(camera.m_cmdESN);
}

// Defect extraction: a map of one flag per four columns, and the window it is taken in.
void offer_extraction(vexa_camstate& camera) {
  constexpr int32_t extraction_wait_ms = 12000;
  // Read from the state, so set_sensor must have run. With 2048 columns the window's first value
  // runs from 0 to 2044 and its second from 4 to 2048, which allows a window as narrow as one
  // group of four columns.
  int32_t width = camera.m_sensorWidth;
  offer_letters(camera.m_cmdDXO, "FO");
  make_write_only(camera.m_cmdDXC);
  camera.m_cmdDXS.set_mapsize(width);
  camera.m_cmdDXW.set_range(0, 0, width - 4, 4, 0);
  camera.m_cmdDXW.set_range(1, 4, width, 4, 4);
  make_write_only(camera.m_cmdDXW);
  camera.m_cmdDXW.set_replywait(extraction_wait_ms);
  offer_range(camera.m_cmdDXA, {.min = 0, .max = 1, .step = 1, .initial = 0});
  make_write_only(camera.m_cmdDXA);
  camera.m_cmdDXA.set_replywait(extraction_wait_ms);
  make_write_only(camera.m_cmdDMX);
}

void apply_firmware_limits(vexa_camstate& camera) {
  constexpr int32_t extraction_block_lines = 64;
  camera.m_areaOptionBits.set(area_option::extraction_needs_16bit);
  if (firmware_below(camera, "4.20")) {
    // Below 4.20 extraction is barred together with a subarray and m_extractionLines is left
    // alone. From 4.20 on it works in blocks of 64 lines, and the bar is cleared explicitly in
    // case the state already carried it.
    camera.m_areaOptionBits.set(area_option::no_extraction_with_subarray);
  } else {
    camera.m_extractionLines = extraction_block_lines;
    camera.m_areaOptionBits.clear(area_option::no_extraction_with_subarray);
  }
}

void offer_cooling(vexa_camstate& camera) {
  if (cooling_is(camera, "W")) {
    offer_letters(camera.m_cmdCSW, "OFM");
    keep_in_memory(camera.m_cmdCSW);
    camera.m_coolerKind = cooler_kind::csw_cooler;
  } else if (cooling_is(camera, "A") && camera.m_fanSetting != 0) {
    // Only the letter of the current setting is offered, so the fan can be shown but not switched.
    // That is also why its value is not kept in memory, unlike CSW.
    if (camera.m_fanSetting == k_fan_off) offer_letters(camera.m_cmdFAN, "F");
    if (camera.m_fanSetting == k_fan_on) offer_letters(camera.m_cmdFAN, "O");
    forget_memory(camera.m_cmdFAN);
    camera.m_coolerKind = cooler_kind::none;
  }
}

void set_mode_patterns(vexa_camstate& camera) {
  struct mode_row {
    int32_t code;
    vexa_modepattern pattern;
  };
  // Where the second letter stands depends on the first: 'E' uses the second place, 'L' and 'D'
  // the fourth and 'W' the fifth, while 'S' has none. The closing number is 0 just for the rows
  // with 'I'; the others have 1, 2 or 3.
  static constexpr mode_row rows[] = {
      {4, pattern('E', 'E', any, any, any, 2)},  {13, pattern('E', 'E', any, any, any, 1)},
      {5, pattern('E', 'L', any, any, any, 2)},  {16, pattern('S', any, any, any, any, 1)},
      {6, pattern('E', 'S', any, any, any, 2)},  {8, pattern('S', any, any, any, any, 2)},
      {46, pattern('L', any, any, 'I', any, 0)}, {47, pattern('L', any, any, 'E', any, 2)},
      {49, pattern('L', any, any, 'S', any, 2)}, {50, pattern('L', any, any, 'E', any, 1)},
      {51, pattern('L', any, any, 'S', any, 1)}, {54, pattern('W', any, any, any, 'I', 0)},
      {55, pattern('W', any, any, any, 'E', 2)}, {56, pattern('W', any, any, any, 'L', 2)},
      {57, pattern('W', any, any, any, 'R', 2)}, {58, pattern('W', any, any, any, 'S', 2)},
      {59, pattern('W', any, any, any, 'E', 1)}, {60, pattern('W', any, any, any, 'S', 1)},
      {67, pattern('D', any, any, 'I', any, 0)}, {68, pattern('D', any, any, 'E', any, 2)},
      {70, pattern('D', any, any, 'S', any, 2)}, {71, pattern('D', any, any, 'E', any, 1)},
      {72, pattern('D', any, any, 'S', any, 1)}, {19, pattern('E', 'E', any, any, any, 3)},
      {20, pattern('E', 'S', any, any, any, 3)}, {21, pattern('L', any, any, 'E', any, 3)},
      {22, pattern('W', any, any, any, 'E', 3)}, {23, pattern('W', any, any, any, 'R', 3)},
      {24, pattern('D', any, any, 'E', any, 3)},
  };
  for (const mode_row& row : rows) set_mode_pattern(camera, row.code, row.pattern);
  // These slots are kept apart from the numbered codes. The edge pattern equals that of code 13,
  // but it survives when code 13 is replaced below.
  camera.m_modePatterns[slot_ext_edge1] = pattern('E', 'E', any, any, any, 1);
  camera.m_modePatterns[slot_ext_sync1] = pattern('E', 'S', any, any, any, 1);

  // A camera that switches modes by pattern starts each line mode from its internal pattern.
  if (camera.m_triggerOptionBits.has(trigger_option::pattern_mode_switch)) {
    // The normal pattern may be absent. Code 13 is then cleared, so that it does not keep the
    // external pattern the table has just given it.
    if (camera.m_modePatterns[slot_normal])
      set_mode_pattern(camera, 13, *camera.m_modePatterns[slot_normal]);
    else
      clear_mode_patterns(camera, {13});
    // Must follow the table, which filled these codes with external patterns. Afterwards 50, 59
    // and 71 hold the same patterns as 46, 54 and 67.
    set_mode_pattern(camera, 50, pattern('L', any, any, 'I', any, 0));
    set_mode_pattern(camera, 59, pattern('W', any, any, any, 'I', 0));
    set_mode_pattern(camera, 71, pattern('D', any, any, 'I', any, 0));
  }
}

void set_selectors_and_letters(vexa_camstate& camera) {
  set_selectors(camera, {.family = 18,
                         .readoutClass = 34,
                         .hsubarrayClass = 13,
                         .vsubarrayClass = 12,
                         .readoutSpeedKind = readout_speed_kind::progressive_form,
                         .calibKind = calib_kind::defect_hot_pixel_lut,
                         .captureKind = capture_kind::sampled_calib,
                         .startRearmKind = start_rearm_kind::amd_normal,
                         .exposureInternal = exposure_kind::sequence_units,
                         .exposureExternal = exposure_kind::sequence_units,
                         .exposureTiming = exposure_timing_kind::rolling,
                         .channelMask = 0x200000});
  // The letters are those offered for ESC, "BIP": 'I' for software, 'B' for external and 'P' for
  // the master pulse.
  set_trigger_letters(camera,
                      {.software = 'I', .external = 'B', .masterPulse = 'P', .connector1 = 'I', .connector2 = 'B'});
  camera.m_calibOptionBits.set(calib_option::device_frame_switch);
  camera.m_globalExposureOption = 2;
  camera.m_softwareStartMode = 1;
  camera.m_startSleepMs = 200;
}

}  // namespace

// The calls build on each other: the sensor comes before offer_extraction, the option words before
// the output triggers and temperature, and the mode table before the selectors. Wrappers that
// restrict a command have to do so after this returns, because the offers here set the full choice
// again.
void setup_Z50145(vexa_camstate& camera) {
  set_sensor(camera, {.clock = 266e6,
                      .width = 2048,
                      .height = 2048,
                      .bits = 16,
                      .cell = 6.5e-6,
                      .readoutDelay = 0.0001,
                      .minApiLevel = 310});
  // The timing model is chosen by firmware: below 0.22 the early one, from 0.22 on the regular
  // one, both with the same clock flag.
  camera.m_timing = firmware_below(camera, "0.22") ? new_timinginfo_Z50145early(k_line_grid_flag)
                                                   : new_timinginfo_Z50145(k_line_grid_flag);
  clear_mode_patterns(camera, {4, 5, 13, 6, 8});
  int32_t ssw1 = camera.m_cmdSSW1.get_adjustedvalue();
  int32_t ssw2 = camera.m_cmdSSW2.get_adjustedvalue();

  offer_letters(camera.m_cmdAMD, "NESLWD");
  offer_letters(camera.m_cmdEMD, "ELS");
  offer_letters(camera.m_cmdSMD, "NSW");
  camera.m_capFlags.set(capability::full_frame_is_no_subarray);
  offer_bit_depths(camera);
  offer_trigger(camera);
  offer_letters(camera.m_cmdSSP, "HS");
  camera.m_cmdSPX.set_values({1, 2, 4});
  offer_dual_views(camera);
  offer_master_pulse(camera);
  // Adds to the flags already in the state, so feature options set earlier are kept.
  camera.m_featureOptions |= feature_option::esc_p_master_pulse | feature_option::host_processing16;
  offer_exposure(camera);
  offer_output_triggers(camera, ssw2);
  offer_lookup_table(camera);
  offer_temperature(camera, ssw1, ssw2);
  offer_subarray(camera);
  offer_readout_modes(camera);
  offer_extraction(camera);

  apply_firmware_limits(camera);
  offer_cooling(camera);
  set_mode_patterns(camera);
  if (camera.m_optionBits.has(output_option::high_contrast_emulation)) camera.m_hcOffset = 100;
  set_selectors_and_letters(camera);
  offer_letters(camera.m_cmdCSS, "FPR");
  make_read_only(camera.m_cmdCSS);
  camera.m_captureOptionBits.clear(capture_option::bundle_by_binning);
}

void setup_Z50145_fw(vexa_camstate& camera) {
  constexpr std::string_view lookup_firmware = "4.02";
  if (!firmware_below(camera, lookup_firmware)) {
    make_write_only(camera.m_cmdLTV);
    std::string_view version = camera.m_cmdVER.get_value();
    // Compares as text, and only the first four characters, so "4.02" with any suffix still counts
    // as equal. A shorter version text is simply taken whole. If it compares lower, LTV gets an
    // empty default.
    bool at_least = version.substr(0, lookup_firmware.size()).compare(lookup_firmware) >= 0;
    camera.m_cmdLTV.set_default(at_least ? lookup_firmware : std::string_view{});
  }
  setup_Z50145(camera);
  if (camera.m_areaOptionBits.has(area_option::internal_on_area_idle)) {
    // Has to come after the shared setup, which offers all six AMD letters and the exposure time
    // anew.
    camera.m_cmdAMD.lock_n();
    camera.m_cmdAETTime.set_defaultmode(true);
  }
}

// Calls the shared setup directly, so the LTV and AMD lock steps of setup_Z50145_fw are not run
// here. The type code is replaced last: the shared setup still sees the camera's own code, and
// whatever reads it later sees 118.
void setup_Z50145_20C_60(vexa_camstate& camera) {
  setup_Z50145(camera);
  camera.m_featureOptions.set(feature_option::hsync_every_mode);
  camera.m_typeCode = k_served_as_type;
}

}  // namespace zyra
