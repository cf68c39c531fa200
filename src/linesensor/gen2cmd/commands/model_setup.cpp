/*
 * Fills a command set for one camera model: frame size, flags, timing object, and the ranges and
 * defaults of the commands that model takes. configure_model selects a setup function by model
 * code, and that function writes straight into the set it is given. Firmware text decides which
 * commands are set up, so two cameras of one model can end up with different sets. The order of
 * steps matters where a later one reads the set back, such as the width, the presence of `MB` or
 * the top line rate. The limits stored here are the outer ones, which the timing object then
 * narrows for the binning and output mode in force.
 */
#include "linesensor/gen2cmd/commands/model_setup.h"

#include <array>

#include "base/model_match.h"
#include "linesensor/gen2cmd/commands/setup_steps.h"

namespace zyra {

namespace {

// Firmware thresholds.
constexpr std::string_view k_z50206_area_firmware = "0.02.00";
constexpr std::string_view k_z50206_regions_firmware = "1.00.00";
constexpr std::string_view k_z6111_first_firmware = "0.01.00";

// The Z50206 sensor lengths by model, their line-rate ceilings, and the one-sample output mode's.
constexpr std::array<std::string_view, 6> k_z50206_models{"Z50206-150", "Z50206-300", "Z50206-460",
                                                          "Z50206-600", "Z50206-760", "Z50206-900"};
// The default line rate per length, and the ceiling too when `MB` is absent. The entries run
// parallel to k_z50206_models.
constexpr std::array<double, 6> k_z50206_rates{8600, 8600, 8000, 6000, 4833, 4000};
constexpr double k_z50206_one_sample_rate = 8600;
constexpr int32_t k_z50206_unit_width = 512;
constexpr int32_t k_z50206_unit_pixels = 1536;  // three samples of 512 pixels
constexpr int32_t k_z50206_gain_max = 1023;
constexpr int32_t k_z50206_gain_default = 256;

// The Z6111's multi-line data mode, its line delay and its binned line rates.
constexpr int32_t k_multi_line_data_mode = 4;
constexpr int32_t k_z6111_delay_max = 2343;
// At this count time the longest delay of 2343 counts is about 0.0015 s.
constexpr double k_z6111_delay_count = 6.4e-7;  // seconds
// The outer limits span the binning pairs below: the minimum is that of the third pair and the
// maximum that of the first.
constexpr rate_limits k_z6111_rate{.min = 83.334, .max = 10000, .step = k_rate_step, .pending = 10000};
constexpr real_pair k_z6111_binning_rates[] = {{333.333, 10000}, {166.667, 5000}, {83.334, 2500}};
constexpr real_pair k_z6111_override_rates{166.667, 600};

// The sensor length (1 to 6) of a Z50206 model text; an unknown text counts as the shortest.
int32_t z50206_length_index(std::string_view model) {
  // The first match wins and the result is the position plus one: "Z50206-460" gives 3, hence a
  // width of 3 * 512 = 1536. Callers index tables with the result less one, so it must stay within
  // 1 to 6.
  for (std::size_t i = 0; i < k_z50206_models.size(); ++i)
    if (match_model_pattern(model, k_z50206_models[i])) return static_cast<int32_t>(i + 1);
  return 1;
}

void configure_binned_rate(cmd2_xtime_sp1& rate) {
  rate.set_limits(k_z6111_rate.min, k_z6111_rate.max, k_z6111_rate.step, k_z6111_rate.pending);
  rate.set_decimals(k_rate_decimals);
  // The pair table needs an entry for each index up to k_binnings, in the order of binning 1, 2
  // and 4.
  for (int32_t i = 0; i < cmd2_xtime_bin::k_binnings; ++i) rate.set_pair(i, k_z6111_binning_rates[i]);
  rate.set_override_pair(k_z6111_override_rates);
  rate.set_clamp(true);
  init(rate);
}

// The stages, trigger modes and line delay of the newer Z6111 firmware.
void configure_z6111_stages(xcmd2set& set) {
  set.m_cmdTI.set_range(0, 0, 15);
  // This field is the stage count that the exposure calculation reads, and it starts at all 16
  // stages.
  set.m_cmdTI.set_range(1, 1, 16, 1, 16);
  set.m_cmdTI.m_linked = true;
  // 0 is the internal trigger, 1 synchronous readout and 2 the edge trigger, as the line timing
  // reads them.
  set.m_cmdTR.add_allowed(0, {0, 1, 2});
  set.m_cmdDF.add_allowed(0, {0, 1});
  set.m_cmdLD.set_range(1, k_z6111_delay_max, 1, 1);
  set.m_cmdLD.m_pendingNegative = 1;
  // The timing multiplies the delay counts by this to get seconds, so it has to be set for the
  // delay to affect the exposure.
  set.m_cmdLD.m_countTime = k_z6111_delay_count;
  set.m_cmdOM.set_range(0, 0, 1);
  for (xcommand2* cmd :
       std::initializer_list<xcommand2*>{&set.m_cmdTI, &set.m_cmdTR, &set.m_cmdDF, &set.m_cmdLD, &set.m_cmdOM})
    init(*cmd);
  set_lookup(set);
}

constexpr int32_t k_z50190_samples_max = 11;
constexpr int32_t k_z50190_samples = 6;
constexpr int32_t k_z50190_intensity_max = 16383;
constexpr int32_t k_memory_count = 16;

// The calibration commands that the Z6111 shares with the Z50190.
void set_z50190_calibration(xcmd2set& set, bool pattern_in_area) {
  set_test_pattern(set, k_pattern_options_four, pattern_in_area);
  set.m_cmdCF.set_range(0, 0, 2);
  set.m_cmdCF.set_range(1, 0, 1);
  set.m_cmdCF.set_range(2, 0, 1);
  init(set.m_cmdCF);
  set.m_cmdQH.set_range(0, 0, 1);
  set_calibration_samples(set, k_z50190_samples_max, k_z50190_samples);
  set_calibration_memories(set, k_last_memory);
  const int_descriptor limits{.min = 10, .max = k_z50190_intensity_max, .pending = 1024};
  // The same descriptor serves for both limits, so the two intensity ranges are identical, each 10
  // to 16383 with 1024 as default.
  set_intensity_limits(set, limits, limits);
  set_calibration_method(set, {1024}, 512, k_z50190_intensity_max);
  set.m_cmdBJ.set_range(0, 0, 1);
  set.m_cmdBJ.m_status.set(cmd2_status::volatile_value);
  set.m_cmdFC.set_count(k_memory_count);
  set.m_cmdFC.make_readable();
  set_calibration_inquiry(set, true, true);
  set_actions(set, false);
}

// Model code 310.
void configure_z50190(xcmd2set& set) {
  apply_row(set, {.width = 2048,
                  .areaLines = 16,
                  .pitch = 0.0002,
                  .bits = 14,
                  .heightMin = 8,
                  .heightMax = 4095,
                  .height = 128,
                  .modelFlags =
                      model_flag::fixed_frame | model_flag::orientation_by_direction | model_flag::binned_line_time});
  set.m_pixelRate = 20480000;
  // The length index is unused for this model, so 0 is passed.
  set.m_timing = make_line_timing(cmd2_model::z50190, 0);
  set.m_cmdGM.add_allowed(0, {0, k_area_sensor_mode});
  init(set.m_cmdGM);
  set.m_cmdTD.set_range(0, 1, 2, 1, 1);
  init(set.m_cmdTD);
  set.m_cmdTD.m_options.set(cmd2_option::resend_in_area);
  set.m_cmdDC.add_allowed(0, {0});
  init(set.m_cmdDC);
  // Binning 1 and 2 match the two line-rate pairs the timing class keeps for this model.
  set_pair_binning(set, {1, 2});
  set.m_cmdOM.set_range(0, 0, 1);
  init(set.m_cmdOM);
  set.m_cmdTI.set_range(0, 0, 0);
  // Minimum and maximum are both 16, so the stage count is fixed.
  set.m_cmdTI.set_range(1, 16, 16, 1, 16);
  init(set.m_cmdTI);
  set_area_rate(set);
  // The range runs from the minimum of binning 2 to the maximum of binning 1. The timing class
  // reports the narrower range of the binning in force.
  set_line_rate(set, {1}, 166.667, 9583.333, 9583.333);
  set.m_cmdTL.make_readable();
  set_gain_pair(set, 0, 0, 254, 155);
  set_lookup(set);
  set_z50190_calibration(set, true);
}

// Model code 309.
void configure_z50206(xcmd2set& set, int32_t length_index) {
  const bool early = firmware_below(set, k_z50206_area_firmware);
  apply_row(set, {.width = k_z50206_unit_width * length_index,
                  .areaLines = 6,
                  .pitch = 0.0003,
                  .bits = 14,
                  .heightMin = 1,
                  .heightMax = 4095,
                  .height = 256,
                  .modelFlags = model_flag::split_output});
  if (early) set.m_modelFlags.set(model_flag::single_line_area);
  set.m_timing = make_line_timing(cmd2_model::z50206, length_index);
  set.m_cmdII.make_readable();
  set.m_cmdTL.make_readable();
  set.m_cmdSR.make_readable();
  set.m_cmdSP.make_writeonly();
  // Firmware below the area threshold offers sensor mode 0 alone, and the block of output,
  // area-rate and region commands further down is left out for it.
  if (early) {
    set.m_cmdGM.add_allowed(0, {0});
  } else {
    set.m_cmdGM.add_allowed(0, {0, k_area_sensor_mode});
  }
  init(set.m_cmdGM);
  if (!early) {
    set.m_cmdDV.set_range(0, 0, 1);
    set.m_cmdAD.set_range(0, 0, 1);
    set.m_cmdMB.add_allowed(0, {1, 2});
    for (xcommand2* cmd : {static_cast<xcommand2*>(&set.m_cmdDV), static_cast<xcommand2*>(&set.m_cmdAD),
                           static_cast<xcommand2*>(&set.m_cmdMB)})
      init(*cmd);
    set_area_rate(set);
    set.m_cmdXS.set_range(0, 0, 0);
    // The upper bound grows with the sensor: 7 for length 1, 23 for length 3 and 47 for length 6.
    set.m_cmdXS.set_range(1, 0, 8 * length_index - 1);
    set.m_cmdXS.set_range(2, 0, 2047, 1, 512);
    set.m_cmdXS.set_range(3, 0, 0);
    init(set.m_cmdXS);
    set.m_cmdPA.set_range(0, 1, 4095, 1, 256);
    init(set.m_cmdPA);
    set.m_cmdCP.make_writeonly();
    set.m_cmdVC.set_range(0, 0, 1);
    slow_inquiry(set.m_cmdMT2);
    slow_inquiry(set.m_cmdAH);
  }
  const double rate = k_z50206_rates[length_index - 1];
  // `MB` has to be set up before this line, which asks whether it is present. With it the ceiling
  // rises to the one-sample rate while the default stays with the length: length 6 gets 8600 and
  // 4000. The timing class brings the ceiling back down in three-sample mode.
  set_line_rate(set, {1}, 166.667, set.m_cmdMB.is_present() ? k_z50206_one_sample_rate : rate, rate);
  set.m_cmdSS.m_binningResync = true;
  // Reads the top rate just stored, so it must follow set_line_rate. The product is formed in 64
  // bits, and a rate that pixel_rate cannot give becomes 0. Length 1 at 8600 lines per second
  // works out from 1536 pixels per line.
  set.m_pixelRate = pixel_rate(int64_t{length_index} * k_z50206_unit_pixels, set.m_cmdSS.rate().max).value_or(0);
  set_test_pattern(set, k_pattern_options_four, false);
  set.m_cmdAG.set_range(0, 0, 1);
  set.m_cmdAG.set_range(1, 0, 0);
  set.m_cmdAG.set_range(2, 1, k_z50206_gain_max, 1, k_z50206_gain_default);
  set.m_cmdAG.set_range(3, 1, k_z50206_gain_max, 1, k_z50206_gain_default);
  init(set.m_cmdAG);
  if (!firmware_below(set, k_z50206_regions_firmware)) {
    set.m_cmdTI4.set_range(0, 0, 5, 1, 0);
    set.m_cmdTI4.set_range(1, 1, 6, 1, 6);
    set.m_cmdTI4.set_range(2, 1, 5, 1, 1);
    // The default of 0 leaves the second pair of regions off. A value above 0 switches the timing
    // to its lower table of line-rate ceilings.
    set.m_cmdTI4.set_range(3, 0, 5, 1, 0);
    init(set.m_cmdTI4);
  }
}

// Model code 308; "newer" firmware has the stage commands, the edge trigger and the line delay.
void configure_z6111(xcmd2set& set) {
  // The comparison is strict, so firmware 0.01.00 itself still counts as older.
  const bool newer = compare_version_text(firmware(set), k_z6111_first_firmware) > 0;
  apply_row(set, {.width = 1984,
                  .areaLines = 16,
                  .pitch = 0.0002,
                  .bits = 14,
                  .heightMin = 1,
                  .heightMax = 65536,
                  .height = 16,
                  .modelFlags =
                      model_flag::fixed_frame | model_flag::orientation_by_direction | model_flag::binned_line_time});
  if (newer) set.m_modelFlags.set(model_flag::capture_after_mode);
  set.m_pixelRate = 19840000;
  set.m_timing = make_line_timing(cmd2_model::z6111, 0);
  if (newer) {
    set.m_cmdGM.add_allowed(0, {0, k_area_sensor_mode, k_trigger_enable_mode});
    // Whole lines (3) is offered, but the camera starts in the multi-line mode (4).
    set.m_cmdDC.add_allowed(0, {k_multi_line_data_mode, k_whole_lines_data_mode});
  } else {
    set.m_cmdGM.add_allowed(0, {0, k_area_sensor_mode});
    set.m_cmdDC.add_allowed(0, {k_multi_line_data_mode});
  }
  init(set.m_cmdGM);
  init(set.m_cmdDC);
  set.m_cmdTD.set_range(0, 1, 2, 1, 1);
  init(set.m_cmdTD);
  if (newer) configure_z6111_stages(set);
  // Three binnings, one for each pair that configure_binned_rate stores.
  set_pair_binning(set, {1, 2, 4});
  // The internal and the edge-trigger rate share one set of limits but are separate commands.
  // Older firmware gets the internal one alone, since it has no trigger modes.
  configure_binned_rate(set.m_cmdSSTime);
  if (newer) {
    configure_binned_rate(set.m_cmdTE);
  }
  set_area_rate(set);
  set_z50190_calibration(set, false);
  // Both region commands start with a single region over the full width, 0 to 1983 for 1984
  // pixels. The bounds come from m_width, so this has to follow apply_row.
  for (cmd2_xregionarray* regions : {&set.m_cmdES, &set.m_cmdOE}) {
    int_descriptor count;
    count.set_range(1, cmd2_xregionarray::k_max_regions, 1);
    int_descriptor member;
    member.set_range(0, set.m_width - 1, 1);
    regions->set_limits(count, member, member);
    regions->set_pending({.values = {int_pair{0, set.m_width - 1}}, .count = 1});
    init(*regions);
  }
  set_gain_pair(set, 0, 0, 255, newer ? 155 : 255);
}

}  // namespace

// Returns false for an unknown code, or for a Z50176 whose block count or pixel rate cannot be
// worked out. In these cases the set has not been touched, because the checks come before the
// setup call.
bool configure_model(xcmd2set& set, std::string_view model, int32_t code) {
  switch (code) {
    case cmd2_model::z50190:
      configure_z50190(set);
      return true;
    case cmd2_model::z50206:
      configure_z50206(set, z50206_length_index(model));
      return true;
    case cmd2_model::z6111:
      configure_z6111(set);
      return true;
    case cmd2_model::z50182:
      configure_z50182(set);
      return true;
    case cmd2_model::z50176: {
      const std::optional<int32_t> blocks = z50176_blocks(model);
      if (!blocks) return false;
      // Widening the block count first makes the multiplication run in 64 bits, so it cannot
      // overflow before pixel_rate checks the result.
      const std::optional<int32_t> rate = pixel_rate(int64_t{*blocks} * k_z50176_block_width, k_z50176_rate);
      if (!rate) return false;
      configure_z50176(set, *blocks, *rate);
      return true;
    }
    case cmd2_model::z50160:
      configure_z50160(set, model);
      return true;
    // These five codes share one setup function, which receives the code so that it can tell them
    // apart.
    case cmd2_model::z50126_121:
    case cmd2_model::z50126_321:
    case cmd2_model::z50126_321_v3:
    case cmd2_model::z50126_322:
    case cmd2_model::z50126_461b:
      configure_z50126(set, code);
      return true;
    default:
      return false;
  }
}

}  // namespace zyra
