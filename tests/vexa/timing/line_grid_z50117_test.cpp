/*
 * Checks the line grid model of the Z50117-22 family, both the base model and variants with other
 * line clocks, delays or supported calls. The tests share a fixture whose camera starts in the
 * normal mode with a 2048-line sensor. Variants are created inside a test and queried with the
 * same camera, so differences in the results come from the model alone. The short-exposure floor
 * depends on "SSW", which tests set explicitly when they need times below it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "timing_fixture.h"
#include "vexa/timing/line_grid_model.h"

namespace zyra {
namespace {

constexpr double k_clock = 266e6;

struct z50117_22_camera : ::testing::Test {
  vexa_camstate camera;
  std::unique_ptr<timinginfo> base = new_timinginfo_Z50117_22(1);
  // Refers to the model that base owns, so base must stay declared before it and must not be reset
  // during a test.
  const timinginfo_Z50117_22& model = static_cast<const timinginfo_Z50117_22&>(*base);
  void SetUp() override {
    camera.m_timingClock = k_clock;
    camera.m_sensorHeight = 2048;
    give(camera.m_cmdAMD, "NELDWS", 'N');
    give(camera.m_cmdEMD, "ELS", 'E');
    give(camera.m_cmdSMD, "NW", 'N');
    give(camera.m_cmdAETTime, 1e-6, 10, 1e-6, 0.01);
    give(camera.m_cmdHLN, 100, 100000, 1, 5000);
  }
  static double lines(double n, int32_t clocks = 2592) { return n * clocks / k_clock; }
  // For variants held as timinginfo: reaches the grid methods without a check at run time, so the
  // factory must return this class or one derived from it. The reference is valid only while the
  // pointer keeps the model.
  static const timinginfo_Z50117_22& as_grid(const std::unique_ptr<timinginfo>& m) {
    return static_cast<const timinginfo_Z50117_22&>(*m);
  }
};

TEST_F(z50117_22_camera, the_frame_is_half_the_sensor_plus_two_lines) {
  EXPECT_NEAR(model.get_linetime(camera).value(), 1026 * 2592 / k_clock, 1e-15);
  EXPECT_NEAR(model.get_linetime(camera).value(), 0.0099977, 1e-7);
  EXPECT_DOUBLE_EQ(model.get_lineinterval(camera).value(), lines(1));
  camera.m_cmdAMD.store_value('L');
  // In line mode the interval is the "HLN" value, 5000 clocks or about 18.8 µs, instead of the
  // fixed 2592.
  EXPECT_DOUBLE_EQ(model.get_lineinterval(camera).value(), 5000 / k_clock);
  // The line mode reads the whole sensor and nine more lines at the "HLN" period.
  EXPECT_NEAR(model.get_linetime(camera).value(), (2048 + 9) * 5000 / k_clock, 1e-15);
}

TEST_F(z50117_22_camera, snapping_gives_at_least_one_line_and_rounding_keeps_zero_at_its_floor) {
  give(camera.m_cmdSSW, 0, 0xFFFF, 1, 0x400);  // no short-exposure floor
  double t = 0;
  model.snap_to_lines(camera, t);
  // Zero snaps up to one line, since an exposure of no lines does not exist on the grid.
  EXPECT_DOUBLE_EQ(t, lines(1));
  t = lines(100) + 1 / k_clock;
  model.snap_to_lines(camera, t);
  // One clock of remainder is enough to start another line.
  EXPECT_DOUBLE_EQ(t, lines(101));
  // Beyond 8.07 s the clocks of the whole lines no longer fit 32 bits.
  t = 9.0;
  model.snap_to_lines(camera, t);
  // 9 s are 2394000000 clocks, above the signed 32-bit limit of 2147483647. They hold 923611.1
  // lines, so the result is 923612.
  EXPECT_DOUBLE_EQ(t, lines(std::floor(9.0 * k_clock / 2592) + 1));
  double out = -1;
  model.round_exposure(camera, 0, out);
  // Without the floor, zero rises to the minimum of the exposure command, 1 µs, and not to a line
  // as in snapping.
  EXPECT_DOUBLE_EQ(out, 1e-6);
  camera.m_cmdSSW.store_value(0);
  model.round_exposure(camera, 0, out);
  EXPECT_DOUBLE_EQ(out, 0.001);  // the floor of the normal modes
}

TEST_F(z50117_22_camera, the_slow_scan_of_2_95_reads_25920_clock_lines) {
  std::unique_ptr<timinginfo> v295 = new_timinginfo_Z50117_22v295(1);
  give(camera.m_cmdSSP, "HS", 'S');
  EXPECT_EQ(as_grid(v295).get_lineclocks(camera), 25920);
  timing_table table = v295->get_sequence(sequence_kind::frame, camera);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0].clocksperline, 25920);
  EXPECT_EQ(table[0].lines, 1026);
  timing_range range;
  give(camera.m_cmdSSW, 0, 0xFFFF, 1, 0);
  v295->get_exposurerange(camera, range);
  // The slow lower bound of 0.01 s is 102.6 lines of 25920 clocks, which becomes 103 lines or
  // about 10.04 ms.
  EXPECT_NEAR(range.min, std::ceil(0.01 * k_clock / 25920) * 25920 / k_clock, 1e-15);
  // With "AMD" 'E' and "EMD" 'S' the frame is the normal one, slow.
  camera.m_cmdAMD.store_value('E');
  camera.m_cmdEMD.store_value('S');
  EXPECT_EQ(v295->get_sequence(sequence_kind::frame, camera)[0].clocksperline, 25920);
}

TEST_F(z50117_22_camera, the_level_trigger_delays_the_readout_by_five_lines) {
  camera.m_cmdAMD.store_value('E');
  camera.m_cmdEMD.store_value('L');
  EXPECT_DOUBLE_EQ(model.get_readoutdelay(camera).value(), lines(5));
  std::unique_ptr<timinginfo> v103 = new_timinginfo_Z50117_22v103();
  // This variant waits seven lines of 5320 clocks, 20 µs each, so 140 µs in all.
  EXPECT_DOUBLE_EQ(v103->get_readoutdelay(camera).value(), lines(7, 5320));
  camera.m_cmdAMD.store_value('N');
  // Outside the external trigger the delay is a known zero, not an empty optional.
  EXPECT_EQ(model.get_readoutdelay(camera), 0.0);
}

TEST_F(z50117_22_camera, the_line_mode_steps_whole_line_periods_within_its_range) {
  camera.m_cmdAMD.store_value('L');
  double period = 5000 / k_clock;
  double t = 10 * period;
  EXPECT_EQ(model.step_exposure(camera, t, 3), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 13 * period);
  t = 2 * period;
  // 2 - 3 would be a negative number of lines; the refusal must leave t untouched, which the next
  // two checks rely on.
  EXPECT_EQ(model.step_exposure(camera, t, -3), timing_status::out_of_range);
  EXPECT_DOUBLE_EQ(t, 2 * period);
  EXPECT_EQ(model.step_exposure(camera, t, -1), timing_status::done);
  EXPECT_DOUBLE_EQ(t, period);
  EXPECT_EQ(model.step_exposure(camera, t, -1), timing_status::out_of_range);  // no line at all
  t = 2048 * period;
  // The range has an upper end as well: 2050 periods are refused on this 2048-line sensor.
  EXPECT_EQ(model.step_exposure(camera, t, 2), timing_status::out_of_range);
}

TEST_F(z50117_22_camera, the_dual_exposure_gives_the_bottom_time_first) {
  give(camera.m_cmdWETT, 1e-6, 10, 1e-6, lines(20));
  give(camera.m_cmdWETB, 1e-6, 10, 1e-6, lines(40));
  // Both times lie below the 1 ms floor, about 0.19 and 0.39 ms, so it has to be switched off for
  // them to come back unchanged. They are whole lines already, and snapping does not move them.
  give(camera.m_cmdSSW, 0, 0xFFFF, 1, 0x400);
  std::optional<dual_exposure> both = model.get_dualexposure(camera);
  ASSERT_TRUE(both);
  EXPECT_DOUBLE_EQ(both->first, lines(40));
  EXPECT_DOUBLE_EQ(both->second, lines(20));
}

TEST_F(z50117_22_camera, extra_frame_times_follow_the_mode) {
  camera.m_cmdAETTime.store_value(0.5);
  EXPECT_DOUBLE_EQ(model.get_extraframetime(camera).value(), 0.1);  // a long exposure waits out the limit
  camera.m_cmdAMD.store_value('S');
  // The limit of 0.1 s grows by 18 lines in this mode.
  EXPECT_DOUBLE_EQ(model.get_extraframetime(camera).value(), 0.1 + lines(18));
  camera.m_cmdAMD.store_value('E');
  EXPECT_DOUBLE_EQ(model.get_extraframetime(camera).value(), lines(10));
  std::optional<timing_range> range = model.get_extratimerange(camera);
  ASSERT_TRUE(range);
  EXPECT_DOUBLE_EQ(range->min, lines(10));
  EXPECT_EQ(range->step, 0);
  std::unique_ptr<timinginfo> first = new_timinginfo_Z50117_22v100();
  // This variant offers no extra frame time, and both queries report that with an empty optional.
  EXPECT_FALSE(first->get_extraframetime(camera));
  EXPECT_FALSE(first->get_extratimerange(camera));
}

TEST_F(z50117_22_camera, type_106_reads_at_its_fast_clocks_whatever_the_scan_speed) {
  std::unique_ptr<timinginfo> type106 = new_timinginfo_Z50117_22type106();
  give(camera.m_cmdSSP, "HS", 'S');
  EXPECT_EQ(as_grid(type106).get_lineclocks(camera), 5375);
  // The frame is half the sensor plus 16 lines, 1040 × 5375 clocks or about 21 ms.
  EXPECT_NEAR(type106->get_linetime(camera).value(), (1024 + 16) * 5375 / k_clock, 1e-15);
  EXPECT_TRUE(type106->get_sequence(sequence_kind::frame, camera).empty());
  double t = 0.01;
  // Stepping is refused for this type without touching the time, so a caller can go on using the
  // old value.
  EXPECT_EQ(type106->step_exposure(camera, t, 1), timing_status::not_supported);
  EXPECT_EQ(t, 0.01);
}

}  // namespace
}  // namespace zyra
