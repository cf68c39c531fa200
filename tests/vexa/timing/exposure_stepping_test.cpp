/*
 * Covers moving an exposure time by a number of steps, first through the free functions for
 * counts, grids and significant digits, then through step_exposure, where the timing kind picks
 * one of these ways. The time is passed by reference and is both input and result. A step count of
 * 0 just rounds onto the grid. The cases centre on the edges: times outside the range, steps that
 * leave it, a step size of 0, and values that cannot be counted, with the time expected to stay as
 * it was after a refusal.
 */
#include "vexa/timing/exposure_stepping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "timing_fixture.h"

namespace zyra {
namespace {

TEST(exposure_stepping, counts_step_within_their_range) {
  // The count is first brought into 0 to 10, then moved by a steps of 2, and refused if it leaves
  // the range. So -5 with one step becomes 0 and then 2, while 9 would reach 11 and gives nothing.
  // The start need not be a multiple of the step: 5 goes down to 3.
  struct row {
    int64_t n;
    int32_t a;
    std::optional<int64_t> expected;
  } rows[] = {
      {5, -1, 3},
      {20, -1, 8},  // from above the maximum: one step below it
      {1, -1, std::nullopt},
      {-3, 0, 0},
      {20, 0, 10},
      {9, 1, std::nullopt},
      {-5, 1, 2},
      {4, 3, 10},
  };
  for (const row& r : rows) EXPECT_EQ(step_count(r.n, r.a, 2, 0, 10), r.expected) << r.n << " " << r.a;
}

TEST(exposure_stepping, the_grid_counts_a_remainder_above_its_tolerance_as_the_next_point) {
  // Quarters are exact in binary, which lets the results be compared with EXPECT_EQ.
  timing_range grid{.min = 0.25, .max = 4, .step = 0.25};
  double t = 1.2500005;
  EXPECT_EQ(step_on_grid(t, 0, grid, 1e-6), timing_status::done);
  EXPECT_EQ(t, 1.25);
  t = 1.3;
  EXPECT_EQ(step_on_grid(t, 0, grid, 1e-6), timing_status::done);
  EXPECT_EQ(t, 1.5);
  EXPECT_EQ(step_on_grid(t, -2, grid, 1e-6), timing_status::done);
  EXPECT_EQ(t, 1.0);
  // Past the end: the clamp stays, the step is refused.
  t = 10;
  EXPECT_EQ(step_on_grid(t, 1, grid, 1e-6), timing_status::out_of_range);
  EXPECT_EQ(t, 10);
  EXPECT_EQ(step_on_grid(t, 0, grid, 1e-6), timing_status::done);
  EXPECT_EQ(t, 4);
}

TEST(exposure_stepping, a_grid_without_step_snaps_to_its_minimum_and_cannot_step) {
  timing_range grid{.min = 0.002, .max = 0.01, .step = 0};
  double t = 0.005;
  EXPECT_EQ(step_on_grid(t, 1, grid, 1e-6), timing_status::not_supported);
  EXPECT_EQ(t, 0.005);
  // Without a step there are no points to divide the distance into, so rounding falls back to the
  // minimum, whereas a real move is refused above.
  EXPECT_EQ(step_on_grid(t, 0, grid, 1e-6), timing_status::done);
  EXPECT_EQ(t, 0.002);
  EXPECT_EQ(step_on_grid(t, 0, grid, 1e-6, clamp_rule::keep_input), timing_status::done);
}

TEST(exposure_stepping, digits_round_at_the_magnitude_of_the_time) {
  timing_range range{.min = 1e-5, .max = 10, .step = 1e-6};
  // Three digits at this magnitude mean steps of 1e-4 s: 123.45 of them go up to 124.
  double t = 0.012345;
  EXPECT_EQ(step_on_digits(t, 0, range, 3), timing_status::done);
  EXPECT_NEAR(t, 0.0124, 1e-12);
  t = 2.345;
  // Two digits give steps of 0.1 s: 23.45 goes up to 24, and the step leads to 25.
  EXPECT_EQ(step_on_digits(t, 1, range, 2), timing_status::done);
  EXPECT_NEAR(t, 2.5, 1e-12);
}

TEST(exposure_stepping, digits_refuse_a_time_without_magnitude_instead_of_looping) {
  double zero = 0;
  // The ranges in these calls are chosen so that limiting does not rescue the value: a minimum of
  // 0 keeps the 0, and an infinite maximum keeps infinity. Scaling either by tens would never
  // reach a leading digit.
  EXPECT_EQ(step_on_digits(zero, 0, {.min = 0, .max = 1, .step = 0}, 3), timing_status::out_of_range);
  double infinite = std::numeric_limits<double>::infinity();
  EXPECT_EQ(step_on_digits(infinite, 0, {.min = 0, .max = infinite, .step = 0}, 3), timing_status::out_of_range);
  double nan = std::nan("");
  EXPECT_EQ(step_on_digits(nan, 0, {.min = 0, .max = 1, .step = 0}, 3), timing_status::out_of_range);
}

struct stepping_camera : ::testing::Test {
  vexa_camstate camera;
  timinginfo model;
  counted_frame_model framed;
  double t = 0;
};

TEST_F(stepping_camera, the_aet_grid_tolerance_follows_its_step) {
  use_kind(camera, 3);
  // With steps of 1e-7 s the tolerance is 1e-8 s. 3.2e-7 lies 2e-8 above the third point and goes
  // up; 3.05e-7 lies 5e-9 above it and falls back. A fixed microsecond would be wider than the
  // step and hide every remainder.
  give(camera.m_cmdAETTime, 0, 1, 1e-7, 0);
  t = 3.2e-7;  // two hundredths of a step above a point: more than a tenth of 1e-7
  EXPECT_EQ(model.step_exposure(camera, t, 0), timing_status::done);
  EXPECT_NEAR(t, 4e-7, 1e-15);
  t = 3.05e-7;
  EXPECT_EQ(model.step_exposure(camera, t, 0), timing_status::done);
  EXPECT_NEAR(t, 3e-7, 1e-15);
  give(camera.m_cmdAETTime, 0, 1, 1e-3, 0);
  t = 0.0020005;
  EXPECT_EQ(model.step_exposure(camera, t, 0), timing_status::done);
  EXPECT_NEAR(t, 0.002, 1e-15);
}

TEST_F(stepping_camera, clock_counts_step_by_the_hln_step) {
  use_kind(camera, 9);
  camera.m_timingClock = 1e6;
  give(camera.m_cmdHLN, 100, 1000, 10, 100);
  t = 0.002;  // 2000 clocks, above the maximum
  EXPECT_EQ(model.step_exposure(camera, t, -1), timing_status::done);
  // The time is first cut to the 1000 clocks of the maximum and then moved down by the HLN step of
  // 10.
  EXPECT_DOUBLE_EQ(t, 990e-6);
  t = 0.0001;
  EXPECT_EQ(model.step_exposure(camera, t, -1), timing_status::out_of_range);
  EXPECT_EQ(t, 0.0001);
}

TEST_F(stepping_camera, est_counts_ten_microseconds_from_one) {
  use_kind(camera, 18);
  give(camera.m_cmdAMD, "NE", 'E');
  give(camera.m_cmdEST, 1, 100000, 1, 1);
  t = 1e-5;
  EXPECT_EQ(model.step_exposure(camera, t, 0), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 1e-5);
  EXPECT_EQ(model.step_exposure(camera, t, 2), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 3e-5);
}

TEST_F(stepping_camera, fixed_and_unsupported_kinds_leave_the_time) {
  t = 0.5;
  use_kind(camera, 1);
  // Two refusals are told apart: kind 1 answers not_handled, the video kind and an unknown kind
  // not_supported.
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::not_handled);
  use_kind(camera, 40);
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::not_supported);
  use_kind(camera, 99);
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::not_supported);
  // Line counts need the frame table, which the plain model has not.
  use_kind(camera, 6);
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::not_supported);
  EXPECT_EQ(t, 0.5);
}

TEST_F(stepping_camera, aet_counts_step_whole_line_times_on_their_grid) {
  use_kind(camera, 11);
  camera.m_timingClock = 1e9;
  double line = k_counted_frame_clocks / 1e9;  // the counted frame is its own line sequence
  // The range starts at 1, yet 5 lines are raised to 6: the step of 2 is counted from 0, not from
  // the minimum.
  give(camera.m_cmdAET, 1, 100, 2, 1);
  t = 0.5;  // 4.5 lines: 5, raised onto the step of 2
  EXPECT_EQ(framed.step_exposure(camera, t, 0), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 6 * line);
  t = 1000;  // beyond the range: stepping down starts from its end
  EXPECT_EQ(framed.step_exposure(camera, t, -1), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 99 * line);
  // The time stands at 99 lines, so five steps up pass the end at 100.
  EXPECT_EQ(framed.step_exposure(camera, t, 5), timing_status::out_of_range);
}

TEST_F(stepping_camera, the_1200_clock_rule_steps_above_the_sensor_time) {
  use_kind(camera, 39);
  give(camera.m_cmdAMD, "NT", 'T');  // kind 39 steps this way in the line mode only
  camera.m_sensorHeight = 1000;
  camera.m_lineRate = 1e4;       // base 0.1 s
  camera.m_timingClock = 1.2e6;  // unit 1 ms
  // A time below the base steps up to the base itself, not to one unit above it.
  t = 0.05;
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 0.1);
  t = 0.1005;
  EXPECT_EQ(model.step_exposure(camera, t, 0), timing_status::done);
  EXPECT_NEAR(t, 0.101, 1e-12);
  // 0.1005 s counts as one unit above the base after rounding up, so two steps down would end
  // below the base.
  t = 0.1005;
  EXPECT_EQ(model.step_exposure(camera, t, -2), timing_status::out_of_range);
  // The base is the sensor height divided by the line rate, so a rate of 0 leaves none to step
  // from.
  camera.m_lineRate = 0;
  EXPECT_EQ(model.step_exposure(camera, t, 0), timing_status::not_supported);
}

TEST_F(stepping_camera, a_step_of_zero_gives_no_division) {
  use_kind(camera, 34);
  t = 0.5;
  // The base range of an unknown kind is the line time, with step 0.
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::not_supported);
  EXPECT_EQ(model.step_exposure(camera, t, 0), timing_status::done);
  EXPECT_TRUE(std::isfinite(t));
  use_kind(camera, 12);
  give(camera.m_cmdAETTime, 0, 1, 0, 0);
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::not_supported);
}

TEST_F(stepping_camera, stepping_across_the_whole_range_stays_finite) {
  camera.m_timingClock = 1e6;
  camera.m_sensorHeight = 1024;
  camera.m_lineRate = 1e4;
  give(camera.m_cmdHLN, 1, 100000000, 1, 100);
  give(camera.m_cmdHLX, 1, 100000000, 1, 100);
  give(camera.m_cmdAMD, "NTX", 'T');
  give(camera.m_cmdEST, 1, 100000, 1, 1);
  give(camera.m_cmdAETTime, 1e-5, 7200, 1e-5, 0.01);
  for (int32_t kind : {3, 8, 9, 12, 18, 19, 28, 32, 37, 39}) {
    use_kind(camera, kind);
    // The long starts matter most: 1e12 s at 1 MHz are 1e18 clocks, far beyond 32 bits, and
    // infinity has no count at all. A refusal is as good as a result here; what must not happen is
    // done together with an infinite or undefined time.
    for (double start : {0.0, 1e-9, 1e-3, 1.0, 3600.0, 1e12, std::numeric_limits<double>::infinity()}) {
      for (int32_t a : {-1000, -1, 0, 1, 1000}) {
        double time = start;
        timing_status status = model.step_exposure(camera, time, a);
        if (status == timing_status::done) {
          EXPECT_TRUE(std::isfinite(time)) << kind << " " << start << " " << a;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zyra
