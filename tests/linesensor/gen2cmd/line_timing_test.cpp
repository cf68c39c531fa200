/*
 * Checks the calculations that turn a command set's current values into line rates, exposures,
 * line speeds and line delays. The tests write values straight into the commands, with no camera
 * attached, and then ask for ranges, readings and conversions, which are worked out anew from
 * those values. Several tests change one set step by step, so each expectation holds for all the
 * values written before it. The results have three forms to tell apart: a number, an empty
 * optional, and a rate of -1.
 */
#include "linesensor/gen2cmd/commands/line_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "linesensor/gen2cmd/commands/command_set.h"

namespace zyra {
namespace {

constexpr double k_tolerance = 1e-9;

// A configured set with the start-up values in force, as the view leaves it after opening.
struct started_set : xcmd2set {
  started_set(int32_t code, std::string_view model, std::string_view version = "1.00.00") {
    // The revision is stored before configure runs, as the set depends on it: on 0.01.00 the Z6111
    // offers no delay limits at all.
    m_cmdVER.parse_reply("VER " + std::string(version)).ignore();
    EXPECT_TRUE(configure(model, code, {}));
    // Only the commands marked for it take their pending start value as the current one.
    for (xcommand2* cmd : commands())
      if (cmd->m_options.has(cmd2_option::apply_at_init)) cmd->apply_pending();
  }
};

void expect_range(const std::optional<line_range>& range, double min, double max, double step, double value) {
  ASSERT_TRUE(range.has_value());
  EXPECT_NEAR(range->min, min, k_tolerance);
  EXPECT_NEAR(range->max, max, k_tolerance);
  EXPECT_NEAR(range->step, step, k_tolerance);
  EXPECT_NEAR(range->value, value, k_tolerance);
}

TEST(line_timing, z50190_rates_follow_the_vertical_binning) {
  started_set set(cmd2_model::z50190, "Z50190-2510SY04");
  // Vertical binning of 2 halves both ends of the range: 9583.333 / 2 is 4791.667 and 333.333 / 2
  // is 166.667.
  set.m_cmdBG2.value(1).current = 2;
  expect_range(set.get_linerate_range(), 166.667, 4791.667, 0.001, 4791.667);
  set.m_cmdBG2.value(1).current = 1;
  expect_range(set.get_linerate_range(), 333.333, 9583.333, 0.001, 9583.333);
  // Exposure is the reciprocal of the rate, so the ends swap: the highest rate gives the shortest
  // exposure.
  expect_range(set.get_exposure_range(), 1 / 9583.333, 1 / 333.333, 1e-7, 1 / 9583.333);
  set.m_cmdBG2.value(0).current = 2;  // line times divide by the horizontal binning
  expect_range(set.get_exposure_range(), 1 / (9583.333 * 2), 1 / (333.333 * 2), 1e-7, 1 / (9583.333 * 2));
  set.m_cmdGM.value().current = k_area_sensor_mode;
  expect_range(set.get_linerate_range(), 333.333, 9583.333, 0.001, 9583.333);
  // The horizontal binning is still 2 here, yet the area exposure does not divide by it.
  expect_range(set.get_exposure_range(), 1.0 / 600, 1 / 166.667, 1e-6, 1.0 / 600);
}

TEST(line_timing, area_exposure_from_the_reported_rate_or_the_rate_sent) {
  started_set set(cmd2_model::z50206, "Z50206-150");
  set.m_cmdGM.value().current = k_area_sensor_mode;
  const std::string nak(1, k_camera_nak);
  EXPECT_DOUBLE_EQ(*set.get_exposure(), 1.0 / 600);  // never asked
  // A zero, a refusal and an empty reply all count as no reported rate, and the reading stays with
  // the rate sent, 600.
  for (const std::string& reply : {std::string("0"), nak, std::string()}) {
    set.m_cmdAQ.parse_reply(reply).ignore();
    EXPECT_DOUBLE_EQ(*set.get_exposure(), 1.0 / 600) << reply.size();
  }
  set.m_cmdAQ.parse_reply("500.000").ignore();
  EXPECT_DOUBLE_EQ(*set.get_exposure(), 1.0 / 500);
  // The step is the exposure difference between the rates 599 and 600 at the fast end, about 2.8
  // microseconds.
  expect_range(set.get_exposure_range(), 1.0 / 600, 1 / 166.667, 1 / 599.0 - 1 / 600.0, 1.0 / 600);
  EXPECT_NEAR(*set.exposure_to_arearate(1.0 / 300), 300, 0.0011);
  // An exposure of 0 is first raised to the minimum, 1 / 600, so there is no division by zero. The
  // rate then moves down to a grid point and never exceeds 600; the tolerance leaves room for one
  // step of 0.001.
  EXPECT_NEAR(*set.exposure_to_arearate(0), 600, 0.0011);  // taken down onto the grid from the minimum
  EXPECT_LE(*set.exposure_to_arearate(0), 600);
}

TEST(line_timing, z50206_ceiling_by_length_regions_and_output_mode) {
  started_set set(cmd2_model::z50206, "Z50206-900");
  expect_range(set.get_linerate_range(), 166.667, 4000, 0.001, 4000);
  // This combination has no valid maximum rate. It is reported as -1 inside a filled optional, and
  // the reading and the conversion pass the -1 on, so has_value() alone does not tell a caller
  // that a rate is usable.
  set.m_cmdTI4.value(3).current = 1;  // the second pair of regions in use
  const std::optional<line_range> limits = set.get_linerate_range();
  ASSERT_TRUE(limits.has_value());
  EXPECT_EQ(limits->max, -1.0);
  EXPECT_EQ(*set.get_linerate(), -1.0);
  EXPECT_EQ(*set.exposure_to_linerate(0.001), -1.0);
  set.m_cmdMB.value().current = 2;  // one sample a pixel
  EXPECT_EQ(set.get_linerate_range()->max, 5700);
  set.m_cmdTI4.value(3).current = 0;
  EXPECT_EQ(set.get_linerate_range()->max, 8600);
  // The speed is the rate times 0.0003 on this model: 0.6 / 0.0003 gives 2000.
  EXPECT_NEAR(*set.linespeed_to_linerate(0.0003 * 2000), 2000, 1e-6);  // no binning factor
}

TEST(line_timing, z6111_exposure_steps_and_rates_by_trigger_mode) {
  started_set set(cmd2_model::z6111, "Z6111-VE73720");
  expect_range(set.get_exposure_range(), 1e-4, 1 / 333.333, 1e-7, 1e-4);
  set.m_cmdDC.value().current = k_whole_lines_data_mode;
  // Whole lines coarsen the exposure step tenfold, from 1e-7 to 1e-6.
  EXPECT_EQ(set.get_exposure_range()->step, 1e-6);
  set.m_cmdDC.value().current = 4;
  set.m_cmdBG2.value(0).current = 2;
  EXPECT_NEAR(set.get_exposure_range()->min, 1 / (10000.0 * 2), k_tolerance);
  // Binning enters the speed as well: 10000 * 0.0002 * 2 = 4.
  EXPECT_NEAR(*set.get_linespeed(), 10000 * 0.0002 * 2, k_tolerance);
  set.m_cmdTR.value().current = 2;
  set.m_cmdTE.time().current = 4000;
  // Under trigger mode 2 the rate is the one held by TE. Mode 1 and the area readout ignore it and
  // give 10000 again, although TE still holds 4000.
  EXPECT_EQ(*set.get_linerate(), 4000);
  set.m_cmdTR.value().current = 1;
  EXPECT_EQ(*set.get_linerate(), 10000);
  set.m_cmdGM.value().current = k_area_sensor_mode;
  EXPECT_EQ(*set.get_linerate(), 10000);
  expect_range(set.get_linerate_range(), 333.333, 10000, 0.001, 10000);
}

TEST(line_timing, z6111_exposure_shortened_by_the_line_delay) {
  started_set set(cmd2_model::z6111, "Z6111-VE73720");
  set.m_cmdDF.value().current = 1;
  set.m_cmdLD.value().current = 3;
  // 1 / 10000 less 3 counts of 0.64 us for each of the 15 further stages.
  EXPECT_NEAR(*set.get_exposure(), 1e-4 - 3 * 6.4e-7 * 15, 1e-15);
  set.m_cmdTR.value().current = 1;
  // The delay values are still set, but trigger mode 1 leaves them out: the full 100 microseconds
  // return, against 71.2 before.
  EXPECT_NEAR(*set.get_exposure(), 1e-4, 1e-15);
}

TEST(line_timing, frame_lines_enter_the_exposure_of_area_capable_models) {
  started_set set(cmd2_model::z50182, "Z50182-30-50A");
  // One exposure spans the whole frame of 128 lines, so the limits are 128 line periods, not one.
  expect_range(set.get_exposure_range(), 128 / 17500.0, 128 / 200.0, 1 / 17499.0 - 1 / 17500.0, 128 / 17500.0);
  EXPECT_NEAR(*set.get_exposure(), 128 / 17500.0, k_tolerance);
  set.m_cmdBG2.value(1).current = 2;
  expect_range(set.get_linerate_range(), 200, 17000, 0.001, 17000);
  // The binning leaves 64 lines and lowers the ceiling to 17000, below the stored 17500.
  EXPECT_NEAR(*set.get_exposure(), 64 / 17000.0, k_tolerance);  // the stored rate clamped into the binning's pair
  EXPECT_NEAR(set.timing()->linerate_to_exposure(set, 1000), 64 / 1000.0, k_tolerance);

  // 110 area lines over a binning of 4: ranges and readings round up to 28 lines, the stepping counts 27.
  started_set sensor(cmd2_model::z50160, "Z50160-501");
  sensor.m_cmdBG.value().current = 4;
  sensor.m_cmdSS.rate().current = 4000;
  expect_range(sensor.get_linerate_range(), 200, 4500, 0.001, 4500);
  EXPECT_NEAR(sensor.get_exposure_range()->min, 28 / 4500.0, k_tolerance);
  EXPECT_NEAR(*sensor.get_exposure(), 28 / 4000.0, k_tolerance);
  EXPECT_NEAR(*sensor.step_exposure(27 / 4000.0, 0), 27.5 / 4000.0, 1e-9);
}

TEST(line_timing, base_model_ranges_and_speed) {
  started_set set(cmd2_model::z50176, "Z50176-16");
  expect_range(set.get_exposure_range(), 1 / 4166.666, 1 / 166.667, 1 / 4165.666 - 1 / 4166.666, 1 / 4166.666);
  expect_range(set.get_linespeed_range(), 166.667 * 0.0004, 4166.666 * 0.0004, 0.001 * 0.0004, 4166.666 * 0.0004);
  EXPECT_NEAR(*set.linespeed_to_linerate(1.0), 2500, 1e-6);
  // 100 / 0.0004 would be 250000, so the result is held at the highest rate.
  EXPECT_EQ(*set.linespeed_to_linerate(100.0), 4166.666);
  // Conversions this model has no use for give an empty optional, not 0 or -1.
  EXPECT_FALSE(set.exposure_to_edgerate(0.001).has_value());
  EXPECT_FALSE(set.exposure_to_count(0.001).has_value());
}

TEST(line_stepping, rates_snap_onto_the_grid_and_a_step_lowers_them) {
  started_set set(cmd2_model::z50190, "Z50190-2510SY04");
  // With 0 steps a rate outside the range is brought to the nearer end: 100 becomes 333.333 and
  // 20000 becomes 9583.333.
  for (double rate : {100.0, 333.3334, 5000.0004, 9583.3331, 20000.0}) {
    const std::optional<double> snapped = set.step_linerate(rate, 0);
    ASSERT_TRUE(snapped.has_value()) << rate;
    EXPECT_GE(*snapped, 333.333 - k_tolerance);
    EXPECT_LE(*snapped, 9583.333 + k_tolerance);
    const double points = *snapped / 0.001;
    EXPECT_NEAR(points, std::round(points), 1e-6) << rate;
  }
  // A positive step means a longer exposure and so a lower rate: 5000.0005 first goes onto the
  // grid at 5000.000, then one point down to 4999.999.
  EXPECT_NEAR(*set.step_linerate(5000.0005, 1), 4999.999, 1e-6);
  EXPECT_NEAR(*set.step_linerate(5000.0005, -1), 5000.001, 1e-6);
  // A step that would leave the range gives nothing instead of staying at the end, unlike the
  // snapping with 0 steps.
  EXPECT_FALSE(set.step_linerate(333.3335, 1).has_value());
  EXPECT_FALSE(set.step_linerate(9583.3335, -1).has_value());
  EXPECT_NEAR(*set.step_linespeed(5000.0005 * 0.0002, 1), 4999.999 * 0.0002, 1e-9);
  // A longer exposure is a lower rate.
  EXPECT_GT(*set.step_exposure(1 / 5000.0005, 1), *set.step_exposure(1 / 5000.0005, 0));
  // A set that was never configured has no timing to ask, so the optional is empty.
  EXPECT_FALSE(xcmd2set().step_linerate(5000, 0).has_value());
}

TEST(line_stepping, area_counts_move_by_whole_counts) {
  started_set set(cmd2_model::z50182, "Z50182-30-50A");
  set.m_cmdGM.value().current = k_area_sensor_mode;
  // The area exposure counts in units of 0.02: 0.09 is 4.5 units and goes up to 5, which gives
  // 0.1.
  EXPECT_NEAR(*set.step_exposure(0.09, 0), 5 * 0.02, k_tolerance);
  EXPECT_NEAR(*set.step_exposure(0.09, 1), 6 * 0.02, k_tolerance);
  EXPECT_NEAR(*set.step_exposure(0.09, -4), 1 * 0.02, k_tolerance);
  // Counts run from 1 to 255. From 5, a step of -5 would reach 0 and one of 251 would reach 256,
  // so both are refused, while the oversized 100 below is simply held at 255.
  EXPECT_FALSE(set.step_exposure(0.09, -5).has_value());
  EXPECT_FALSE(set.step_exposure(0.09, 251).has_value());
  EXPECT_NEAR(*set.step_exposure(100, 0), 255 * 0.02, k_tolerance);
  EXPECT_EQ(*set.exposure_to_count(0.09), 5);
}

TEST(line_delay, limits_by_trigger_mode_and_stages) {
  started_set set(cmd2_model::z6111, "Z6111-VE73720");
  // Internal trigger: half the line period spread over the 15 further stages, in counts of 0.64 us.
  std::optional<delay_limits> limits = set.get_linedelay_limits();
  ASSERT_TRUE(limits.has_value());
  EXPECT_EQ(limits->min, 1);
  // Half of the 100 microsecond period is 50; over 15 stages that is 3.33, or 5.2 counts, cut to
  // 5.
  EXPECT_EQ(limits->max, 5);
  EXPECT_EQ(limits->step, 1);
  EXPECT_EQ(limits->value, 1);
  // Edge trigger: the edge period over the further stages.
  set.m_cmdTR.value().current = 2;
  set.m_cmdTE.time().current = 10000;
  // Here the full period counts: 100 / 15 is 6.67 microseconds, or 10.4 counts, cut to 10.
  EXPECT_EQ(set.get_linedelay_limits()->max, 10);
  set.m_cmdDF.value().current = 1;
  set.m_cmdLD.value().current = 3;
  // The 3 counts already in use come off: 10.4 - 3 = 7.4, cut to 7.
  EXPECT_EQ(set.get_linedelay_limits()->max, 7);
  const std::optional<delay_times> times = set.get_linedelay_times();
  ASSERT_TRUE(times.has_value());
  EXPECT_NEAR(times->max, 7 * 6.4e-7, 1e-15);

  // Each variant alone rules out an adjustable delay. The limits are still given, but shrunk to
  // the minimum with step 0, so a caller can tell a fixed delay from one that is not available.
  for (int variant = 0; variant < 3; ++variant) {
    started_set fixed(cmd2_model::z6111, "Z6111-VE73720");
    if (variant == 0) fixed.m_cmdTR.value().current = 1;
    if (variant == 1) fixed.m_cmdGM.value().current = k_area_sensor_mode;
    if (variant == 2) fixed.m_cmdTI.value(1).current = 1;
    const std::optional<delay_limits> one = fixed.get_linedelay_limits();
    ASSERT_TRUE(one.has_value()) << variant;
    EXPECT_EQ(one->max, one->min) << variant;
    EXPECT_EQ(one->value, one->min) << variant;
    EXPECT_EQ(one->step, 0) << variant;
  }
  started_set unknown(cmd2_model::z6111, "Z6111-VE73720");
  unknown.m_cmdTR.value().current = 5;
  // A trigger mode the calculation does not know, or a revision without the delay, gives no limits
  // at all.
  EXPECT_FALSE(unknown.get_linedelay_limits().has_value());
  EXPECT_FALSE(started_set(cmd2_model::z6111, "Z6111-VE73720", "0.01.00").get_linedelay_limits().has_value());
}

}  // namespace
}  // namespace zyra
