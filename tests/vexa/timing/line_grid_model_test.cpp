/*
 * Checks the line grid model of the Z50145 cameras, where exposures and delays are multiples of a
 * line period. The fixture sets up a camera state in the normal mode at fast speed, and each test
 * changes single commands before asking the model again. The model reads the camera passed to each
 * call, so the order of the store_value calls within a test matters. Expected values are written
 * as lines times clocks over the 266 MHz clock.
 */
#include "vexa/timing/line_grid_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "timing_fixture.h"

namespace zyra {
namespace {

constexpr double k_clock = 266e6;

struct z50145_camera : ::testing::Test {
  vexa_camstate camera;
  std::unique_ptr<timinginfo> standard = new_timinginfo_Z50145(1);
  // Binds to the object owned by standard, so standard has to be declared first. The cast is
  // unchecked and relies on the factory returning this class; it gives access to the methods that
  // timinginfo lacks.
  const timinginfo_Z50145& model = static_cast<const timinginfo_Z50145&>(*standard);
  void SetUp() override {
    camera.m_timingClock = k_clock;
    // Half of this height plus two lines makes the 1026-line frame that later tests expect.
    camera.m_sensorHeight = 2048;
    give(camera.m_cmdAMD, "NELDWS", 'N');
    give(camera.m_cmdEMD, "ELS", 'E');
    give(camera.m_cmdSSP, "HS", 'H');
    give(camera.m_cmdAETTime, 1e-6, 10, 1e-6, 0.01);
  }
  // A line of the default 2592 clocks lasts about 9.74 µs.
  double lines(double n, int32_t clocks = 2592) const { return n * clocks / k_clock; }
};

TEST_F(z50145_camera, the_line_clocks_follow_speed_trigger_and_line_mode) {
  // Four different values make each answer show which field was read; with the standard parameters
  // equal values could hide a wrong choice.
  line_grid_params distinct = model.params();
  distinct.lineClocksFast = 11;
  distinct.lineClocksFastExternal = 12;
  distinct.lineClocksSlow = 13;
  distinct.lineClocksSlowExternal = 14;
  timinginfo_Z50145 marked(distinct);
  EXPECT_EQ(marked.get_lineclocks(camera), 11);
  camera.m_cmdSSP.store_value('S');
  EXPECT_EQ(marked.get_lineclocks(camera), 13);
  camera.m_cmdAMD.store_value('E');
  EXPECT_EQ(marked.get_lineclocks(camera), 14);
  camera.m_cmdSSP.store_value('H');
  EXPECT_EQ(marked.get_lineclocks(camera), 12);
  give(camera.m_cmdHLN, 100, 100000, 1, 5000);
  camera.m_cmdAMD.store_value('L');
  EXPECT_EQ(marked.get_lineclocks(camera), 5000);
  // The acquisition mode is still 'L' here, yet the frame table keeps its own 2592 clocks and does
  // not take the 5000 of "HLN".
  EXPECT_EQ(model.get_sequence(sequence_kind::frame, camera)[0].clocksperline, 2592);
}

TEST_F(z50145_camera, times_fit_to_whole_lines_a_clock_of_remainder_making_one_more) {
  double t = 1e-9;
  give(camera.m_cmdAETTime, 0, 10, 1e-6, 0.01);
  camera.m_cmdSSW1.set_supported();
  camera.m_cmdSSW1.store_value(0x400);  // no short-exposure floor
  model.fit_to_lines(camera, t);
  // One nanosecond is about a quarter of a clock, but the result never drops below one line.
  EXPECT_DOUBLE_EQ(t, lines(1));
  t = (100 * 2592 + 0.5) / k_clock;
  model.fit_to_lines(camera, t);
  EXPECT_DOUBLE_EQ(t, lines(100));
  t = (100 * 2592 + 1.0) / k_clock;
  model.fit_to_lines(camera, t);
  EXPECT_DOUBLE_EQ(t, lines(101));
}

TEST_F(z50145_camera, trigger_lines_and_readout_delays) {
  EXPECT_EQ(model.get_triggerlines(camera), 5);
  std::unique_ptr<timinginfo> early = new_timinginfo_Z50145early(1);
  EXPECT_EQ(static_cast<const timinginfo_Z50145&>(*early).get_triggerlines(camera), 18);
  give(camera.m_cmdESP, "NF", 'F');
  give(camera.m_cmdESN, 0, 100, 1, 7);
  // With "ESP" at 'F' the count comes from "ESN" plus two: 7 + 2 = 9.
  EXPECT_EQ(model.get_triggerlines(camera), 9);
  camera.m_cmdAMD.store_value('E');
  camera.m_cmdEMD.store_value('L');
  // "ESP" and "ESN" keep their values from above, but the level trigger's delay is still five
  // lines.
  EXPECT_DOUBLE_EQ(*model.get_readoutdelay(camera), lines(5));
  camera.m_cmdEMD.store_value('E');
  EXPECT_EQ(*model.get_readoutdelay(camera), 0);
  camera.m_cmdAMD.store_value('N');
  EXPECT_EQ(*model.get_readoutdelay(camera), 0);
}

TEST_F(z50145_camera, the_wave_mode_range_before_fitting) {
  camera.m_cmdAMD.store_value('W');
  camera.m_cmdSSP.store_value('S');
  timing_range range;
  ASSERT_TRUE(model.get_exposurerange(camera, range));
  // 0.003 s and 6 s fitted to lines of 8640 clocks: 93 lines and 184723 lines.
  EXPECT_DOUBLE_EQ(range.min, lines(93, 8640));
  // 6 s is 184722.2 lines, and rounding up puts the maximum about 25 µs above 6 s.
  EXPECT_DOUBLE_EQ(range.max, lines(184723, 8640));
}

TEST_F(z50145_camera, a_sync_trigger_starts_the_range_at_the_line_time) {
  camera.m_cmdAMD.store_value('E');
  camera.m_cmdEMD.store_value('S');
  timing_range range;
  model.get_exposurerange(camera, range);
  EXPECT_DOUBLE_EQ(range.min, *model.get_linetime(camera));
  EXPECT_DOUBLE_EQ(range.min, lines(1024 + 2));
}

TEST_F(z50145_camera, line_mode_steps_whole_lines_and_refuses_below_one) {
  give(camera.m_cmdHLN, 100, 100000, 1, 2592);
  give(camera.m_cmdSMD, "NW", 'N');
  camera.m_cmdAMD.store_value('L');
  double t = lines(1);
  EXPECT_EQ(model.step_exposure(camera, t, -1), timing_status::out_of_range);
  // Ends at four lines only because the refused step before it left t at one line.
  EXPECT_EQ(model.step_exposure(camera, t, 3), timing_status::done);
  EXPECT_DOUBLE_EQ(t, lines(4));
}

TEST_F(z50145_camera, extra_frame_time_of_the_normal_modes) {
  camera.m_cmdAETTime.store_value(0.5);
  EXPECT_DOUBLE_EQ(*model.get_extraframetime(camera), 0.1);  // above the limit: the limit
  camera.m_cmdAMD.store_value('S');
  // The five lines added in this mode match the count that get_triggerlines gives for the standard
  // model.
  EXPECT_DOUBLE_EQ(*model.get_extraframetime(camera), 0.1 + lines(5));
  camera.m_cmdAMD.store_value('N');
  camera.m_cmdAETTime.store_value(0.004);
  // Below the limit it is the distance between exposure and frame: the 1026 lines last 9.9977 ms,
  // so 4 ms leaves about 5.9977 ms.
  EXPECT_DOUBLE_EQ(*model.get_extraframetime(camera), std::fabs(0.004 - lines(1026)));
  camera.m_cmdAMD.store_value('E');
  EXPECT_DOUBLE_EQ(*model.get_extraframetime(camera), lines(10));
  std::optional<timing_range> range = model.get_extratimerange(camera);
  ASSERT_TRUE(range);
  EXPECT_DOUBLE_EQ(range->min, lines(10));
  EXPECT_EQ(range->step, 0);
}

TEST_F(z50145_camera, rounding_stays_on_the_aet_grid_within_the_mode) {
  double out = 0;
  EXPECT_EQ(model.round_exposure(camera, lines(500), out), timing_status::done);
  // Rounding goes down to the command's step, not up to a line: 500 lines are 4872.18 µs and
  // become 4872 µs.
  EXPECT_DOUBLE_EQ(out, std::floor(lines(500) / 1e-6) * 1e-6);
  EXPECT_EQ(model.round_exposure(camera, 0, out), timing_status::done);
  EXPECT_DOUBLE_EQ(out, 0.001);  // raised to the short-exposure cap
}

}  // namespace
}  // namespace zyra
