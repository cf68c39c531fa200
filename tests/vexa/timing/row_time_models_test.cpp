/*
 * Checks two models that work out row and frame times from the clock, the taps, the subarray size
 * and the shutter count. One sums a clock table chosen by the tap count and rounds exposures onto
 * the grid of the exposure command; the other multiplies a row time by a number of rows and adds a
 * settling time. Each fixture supplies the clock and the commands its model needs, and the tests
 * change single commands and compare with times worked out by hand.
 */
#include "vexa/timing/row_time_models.h"

#include <gtest/gtest.h>

#include "timing_fixture.h"

namespace zyra {
namespace {

struct z6125_69_camera : ::testing::Test {
  vexa_camstate camera;
  std::unique_ptr<timinginfo> model = timinginfo_Z6125_69::create();
  void SetUp() override {
    camera.m_timingClock = 20e6;
    camera.m_sensorWidth = 640;
    give(camera.m_cmdSMD, "ND", 'N');
    // The range runs from 1 to 4 in steps of 3, so 1 and 4 are its only values. The exposure
    // command below has a 1 ms grid from 1 ms to 100 s.
    give(camera.m_cmdTNS, 1, 4, 3, 1);
    give(camera.m_cmdAETTime, 1e-3, 100, 1e-3, 0.5);
  }
};

TEST_F(z6125_69_camera, the_line_time_sums_the_table_of_the_tap_count) {
  // 2040 + 104640 + 519 × 104640 + 105920 + 161640 clocks at 20 MHz.
  EXPECT_NEAR(model->get_linetime(camera).value(), 2.73412, 1e-12);
  camera.m_cmdTNS.store_value(4);
  EXPECT_NEAR(model->get_linetime(camera).value(), 0.708472, 1e-12);
  // There is no table for 2 taps, and the result is empty rather than a figure borrowed from 1 or
  // 4.
  camera.m_cmdTNS.store_value(2);
  EXPECT_FALSE(model->get_linetime(camera));
}

TEST_F(z6125_69_camera, the_subarray_line_time_follows_width_height_and_taps) {
  give(camera.m_cmdSSM, "NA", 'A');
  give(camera.m_cmdSHW, 8, 640, 8, 640);
  give(camera.m_cmdSVW, 8, 512, 8, 512);
  camera.m_cmdTNS.store_value(4);
  // 81920 equals 640 × 512 / 4 taps. The sum of 87368 units of 8 µs is 0.698944 s.
  EXPECT_NEAR(model->get_linetime(camera).value(), 8e-6 * (81920 + 4096 + 1280 + 72), 1e-12);
  camera.m_cmdTNS.store_value(1);
  EXPECT_NEAR(model->get_linetime(camera).value(), 8e-6 * (512 * 654 + 5120 + 120), 1e-12);
  // The collapsing option gives the full table back while "SMD" is 'N'.
  camera.m_areaOptionBits.set(area_option::smd_n_collapses_ranges);
  EXPECT_NEAR(model->get_linetime(camera).value(), 2.73412, 1e-12);
}

TEST_F(z6125_69_camera, the_d_mode_fixes_the_exposure_by_taps) {
  camera.m_cmdSMD.store_value('D');
  timing_range range;
  ASSERT_TRUE(model->get_exposurerange(camera, range));
  // 54518880 clocks at 20 MHz are 2.725944 s. Minimum and maximum coincide and the step is 0, so a
  // caller must not divide by the step.
  EXPECT_DOUBLE_EQ(range.min, 54518880 / 20e6);
  EXPECT_DOUBLE_EQ(range.max, range.min);
  EXPECT_EQ(range.step, 0);
  camera.m_cmdTNS.store_value(4);
  model->get_exposurerange(camera, range);
  EXPECT_DOUBLE_EQ(range.min, 14005920 / 20e6);
  EXPECT_EQ(model->get_readouttime(camera), 0.0);
}

TEST_F(z6125_69_camera, rounding_goes_up_onto_the_grid_and_may_add_a_step) {
  double out = 0;
  EXPECT_EQ(model->round_exposure(camera, 0.0104, out), timing_status::done);
  EXPECT_NEAR(out, 0.011, 1e-12);
  // A time already on the grid must stay there, although 0.011 / 0.001 is not exact in binary.
  // Zero comes up to the command's minimum of 1 ms.
  model->round_exposure(camera, 0.011, out);
  EXPECT_NEAR(out, 0.011, 1e-12);
  model->round_exposure(camera, 0, out);
  EXPECT_NEAR(out, 1e-3, 1e-12);
  // With this correction set, even a time on the grid moves one step further, from 0.011 to 0.012.
  camera.m_hostCorrectionBits.set(host_correction::timing_rounding);
  model->round_exposure(camera, 0.011, out);
  EXPECT_NEAR(out, 0.012, 1e-12);
}

struct z6125_49_camera : ::testing::Test {
  vexa_camstate camera;
  std::unique_ptr<timinginfo> model = timinginfo_Z6125_49::create();
  void SetUp() override {
    camera.m_timingClock = 1e6;
    give(camera.m_cmdSMD, "ND", 'N');
    give(camera.m_cmdSHT, 16, 150830, 1, 100);
  }
};

TEST_F(z6125_49_camera, full_rows_count_66_clocks_and_a_settling_time) {
  int32_t count = 0;
  EXPECT_EQ(model->time_to_shtcount(camera, 0.01, count), timing_status::done);
  EXPECT_EQ(count, 150);  // floor((0.01 - 6e-7) / 6.63e-5)
  // Times outside the "SHT" range are clamped to its ends, 16 and 150830.
  model->time_to_shtcount(camera, 0, count);
  EXPECT_EQ(count, 16);
  model->time_to_shtcount(camera, 1e6, count);
  EXPECT_EQ(count, 150830);
  EXPECT_NEAR(model->get_exposuretime(camera).value(), 100 * 6.63e-5 + 6e-7, 1e-15);
  // 1024 rows of 66.3 µs plus 0.6 µs of settling. The exposure range below starts at this same
  // time, not at the 16 rows the shutter command allows.
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value(), 0.0678918);
  timing_range range;
  ASSERT_TRUE(model->get_exposurerange(camera, range));
  EXPECT_NEAR(range.min, 1024 * 6.63e-5 + 6e-7, 1e-15);
  EXPECT_NEAR(range.max, 150830 * 6.63e-5 + 6e-7, 1e-12);
  EXPECT_NEAR(range.step, 6.63e-5, 1e-18);
}

TEST_F(z6125_49_camera, the_subarray_row_adds_two_clocks_except_in_the_minimum) {
  give(camera.m_cmdSSM, "NA", 'A');
  give(camera.m_cmdSHW, 8, 1024, 8, 98);
  give(camera.m_cmdSVW, 8, 1024, 8, 64);
  // Width 98 plus 2 clocks at 1 MHz, plus 0.3 µs, makes 100.3 µs a row.
  double unit = 100 / 1e6 + 3e-7;
  EXPECT_NEAR(model->get_exposuretime(camera).value(), unit * 100 + 6e-7, 1e-15);
  // The minimum uses the bare 98 clocks and leaves out the settling time: 98.3 µs × 100 = 9.83 ms,
  // against 10.0306 ms for the exposure above.
  EXPECT_NEAR(model->get_minexposure(camera).value(), (98 / 1e6 + 3e-7) * 100, 1e-15);
  EXPECT_NEAR(model->get_linetime(camera).value(), 100.3 / 1e6 * 64 + 6e-7, 1e-15);
  camera.m_cmdSMD.store_value('D');
  // In 'D' the 64 subarray rows take the place of the 100 shutter counts.
  EXPECT_NEAR(model->get_exposuretime(camera).value(), unit * 64 + 6e-7, 1e-15);
  EXPECT_EQ(model->get_readouttime(camera), 0.0);
}

TEST(z6125_49, without_a_shutter_range_there_is_no_exposure_range) {
  vexa_camstate camera;
  std::unique_ptr<timinginfo> model = timinginfo_Z6125_49::create();
  timing_range range;
  EXPECT_FALSE(model->get_exposurerange(camera, range));
  camera.m_cmdSHT.set_supported();
  camera.m_cmdSHT.store_value(77);
  // With a value but no range, the current value serves as the limit.
  EXPECT_EQ(model->get_shtcountlimit(camera), 77);
}

}  // namespace
}  // namespace zyra
