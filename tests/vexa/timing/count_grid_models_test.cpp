/*
 * Exercises models whose exposures lie on a grid of counted clocks or lines, usually an offset
 * plus whole units divided by a clock. The tests fill a camera state, ask a model for its exposure
 * range, and then send times through rounding, stepping or count conversion to see where they
 * land. The clock comes from the state's timing clock or, for the Z50117_34C_01 models, from the
 * scan speed letter. The models differ in direction: some go up to the next unit, others to the
 * nearest, so an expected value holds for its own model alone.
 */
#include "vexa/timing/count_grid_models.h"

#include <gtest/gtest.h>

#include "timing_fixture.h"

namespace zyra {
namespace {

// The reference gives the tests the concrete type, through which they call get_countparams, while
// the pointer owns the object. Members are initialised in the order of their declaration, so the
// pointer has to stay above the reference. The cast is unchecked and relies on the type the
// factory creates.
struct z50107_camera : ::testing::Test {
  vexa_camstate camera;
  std::unique_ptr<timinginfo> standard = new_timinginfo_Z50107_34();
  const timinginfo_Z50107_34& model = static_cast<const timinginfo_Z50107_34&>(*standard);
  void SetUp() override {
    camera.m_timingClock = 400000;
    camera.m_sensorWidth = 512;
    camera.m_sensorHeight = 512;
    give(camera.m_cmdSMD, "ND", 'N');
    give(camera.m_cmdAMD, "NE", 'N');
    give(camera.m_cmdTNS, 1, 4, 3, 1);
    give(camera.m_cmdAETTime, 1e-3, 10, 1e-3, 0.1);
  }
};

TEST_F(z50107_camera, one_tap_counts_1304_clocks_after_3406) {
  timing_range range;
  ASSERT_TRUE(model.get_exposurerange(camera, range));
  // At 400000 clocks a second 1304 clocks are 3.26 ms and 3406 clocks 8.515 ms; the upper end is
  // the 10 s of the AET range.
  EXPECT_DOUBLE_EQ(range.step, 3.26e-3);
  EXPECT_DOUBLE_EQ(range.min, 8.515e-3);
  EXPECT_DOUBLE_EQ(range.max, 10);
  EXPECT_NEAR(model.get_linetime(camera).value(), 1.82912, 1e-12);
  // 0.1 s is 28.06 units after the offset: the time of 28 units.
  EXPECT_NEAR(model.get_exposuretime(camera).value(), 8.515e-3 + 28 * 3.26e-3, 1e-12);
}

TEST_F(z50107_camera, four_taps_start_earlier_from_firmware_2_59_or_with_a_trigger) {
  camera.m_cmdTNS.store_value(4);
  // "2.6" counts as later than "2.59", so the version is compared as a decimal number; compared
  // part by part, 6 would come before 59. The last row shows that the trigger gives the early
  // start even with old firmware.
  struct {
    const char* firmware;
    char amd;
    double offset;
  } cases[] = {{"2.58", 'N', 2444}, {"2.59", 'N', 522}, {"2.6", 'N', 522}, {"2.10", 'N', 2444}, {"1.00", 'E', 522}};
  for (auto c : cases) {
    camera.m_cmdVER.store_value(c.firmware);
    camera.m_cmdAMD.store_value(c.amd);
    EXPECT_DOUBLE_EQ(model.get_countparams(camera)->offsetClocks, c.offset) << c.firmware << c.amd;
  }
  // The last row left the trigger on, so the mode goes back to 'N' and the refusals below rest on
  // the tap count alone.
  camera.m_cmdTNS.store_value(2);
  camera.m_cmdAMD.store_value('N');
  timing_range range;
  EXPECT_FALSE(model.get_exposurerange(camera, range));
  EXPECT_FALSE(model.get_linetime(camera));
  double out = 0;
  EXPECT_EQ(model.round_exposure(camera, 0.1, out), timing_status::not_supported);
}

TEST_F(z50107_camera, rounding_goes_up_onto_the_grid_and_the_option_adds_a_step) {
  double on_grid = 8.515e-3 + 3 * 3.26e-3;
  double out = 0;
  EXPECT_EQ(model.round_exposure(camera, on_grid - 1e-4, out), timing_status::done);
  EXPECT_NEAR(out, on_grid, 1e-12);
  model.round_exposure(camera, 0, out);
  EXPECT_NEAR(out, 8.515e-3, 1e-12);
  // The extra step is the 1 ms of the AET command, not a grid unit of 3.26 ms: 18.295 ms becomes
  // 19.295 ms, which is off the grid.
  camera.m_hostCorrectionBits.set(host_correction::timing_rounding);
  model.round_exposure(camera, on_grid, out);
  EXPECT_NEAR(out, on_grid + 1e-3, 1e-12);
}

TEST_F(z50107_camera, the_grid_limit_lowers_the_longest_exposure_onto_the_grid) {
  // The count goes up, so the longest exposure comes to 1.002815 s, slightly above the limit
  // itself though far below the 10 s of the AET range.
  camera.m_exposureGridLimit = 1.0;
  // ceil((1 - 8.515e-3) / 3.26e-3) = 305 units.
  EXPECT_NEAR(model.get_roundinglimits(camera).maxTime, 305 * 3.26e-3 + 8.515e-3, 1e-12);
}

struct z50113_camera : ::testing::Test {
  vexa_camstate camera;
  std::unique_ptr<timinginfo> model = new_timinginfo_Z50113_PROTO();
  void SetUp() override {
    camera.m_timingClock = 1e7;
    camera.m_sensorHeight = 688;
    give(camera.m_cmdAMD, "NT", 'N');
    give(camera.m_cmdHLN, 333, 100000000, 1, 333);
    give(camera.m_cmdSHT, 1536, 10000, 1, 2000);
  }
};

TEST_F(z50113_camera, the_shutter_counts_include_the_sensor_and_80_lines) {
  timing_range range;
  ASSERT_TRUE(model->get_exposurerange(camera, range));
  EXPECT_NEAR(range.min, 0.0255744, 1e-12);
  EXPECT_NEAR(range.max, 0.3074256, 1e-12);
  EXPECT_NEAR(range.step, 3.33e-5, 1e-15);
  double line = 3.33e-5;
  // A count is the exposure in lines, rounded to the nearest, plus 688 + 80 = 768, and is then
  // held within the SHT range. So 1000.4 lines give 1768, while 0 lines would give 768 and are
  // raised to 1536. The same offset makes the shortest exposure 1536 - 768 = 768 lines.
  struct {
    double lines;
    int32_t count;
  } cases[] = {{1000.4, 1768}, {1000.6, 1769}, {0, 1536}, {1e9, 10000}};
  for (auto c : cases) {
    int32_t count = 0;
    EXPECT_EQ(model->time_to_shtcount(camera, c.lines * line, count), timing_status::done);
    EXPECT_EQ(count, c.count) << c.lines;
  }
  double t = 1000 * line;
  EXPECT_EQ(model->step_exposure(camera, t, 2), timing_status::done);
  EXPECT_NEAR(t, 1002 * line, 1e-12);
}

TEST_F(z50113_camera, the_t_mode_reads_the_sensor_at_the_present_line) {
  camera.m_cmdAMD.store_value('T');
  EXPECT_NEAR(model->get_minexposure(camera).value(), 0.0229104, 1e-12);
  // The longest line over the sensor is 6.88e10 clocks, far beyond 32 bits.
  timing_range range;
  ASSERT_TRUE(model->get_exposurerange(camera, range));
  EXPECT_NEAR(range.max, 100000000 / 1e7 * 688, 1e-9);
  int32_t count = 0;
  // In this mode the time does not enter the count: 0.1 s would be 3003 lines and a count of 3771
  // in mode 'N', but here the smallest SHT count comes back.
  EXPECT_EQ(model->time_to_shtcount(camera, 0.1, count), timing_status::done);
  EXPECT_EQ(count, 1536);
}

TEST(z50117nz1, exposures_lie_on_660_clock_lines_after_201_clocks) {
  vexa_camstate camera;
  camera.m_timingClock = 72e6;
  give(camera.m_cmdAETTime, 1e-5, 1, 1e-6, 0.02852);
  std::unique_ptr<timinginfo> model = new_timinginfo_Z50117NZ1();
  // ceil((0.02852 × 72e6 - 201) / 660) = 3111 lines: 0.0285203 s, floored to the step.
  EXPECT_NEAR(model->get_exposuretime(camera).value(), 0.02852, 1e-12);
  double out = 0;
  model->round_exposure(camera, 0.0286, out);
  EXPECT_NEAR(out, 0.028602, 1e-12);  // 3120 lines: 0.02860279 s
  // 2059200 clocks are 3120 lines of 660 clocks, or 28.6 ms.
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value(), 2059200 / 72e6);
}

TEST(z50117_34c_01, counts_follow_the_pixel_clock_of_the_scan_speed) {
  vexa_camstate camera;
  give(camera.m_cmdSSP, "HS", 'H');
  give(camera.m_cmdAETTime, 1e-6, 1, 1e-6, 1e-3);
  std::unique_ptr<timinginfo> model = new_timinginfo_Z50117_34C_01();
  timing_range range;
  ASSERT_TRUE(model->get_exposurerange(camera, range));
  EXPECT_NEAR(range.min, (3 * 129 + 887.52) / 48e6, 1e-15);
  // The early variant differs in its smallest count, 366 lines instead of 3, which lifts the
  // shortest exposure from about 26.6 µs to about 1 ms.
  std::unique_ptr<timinginfo> early = new_timinginfo_Z50117_34C_01early();
  early->get_exposurerange(camera, range);
  EXPECT_NEAR(range.min, (366 * 129 + 887.52) / 48e6, 1e-15);
  camera.m_cmdSSP.store_value('S');
  early->get_exposurerange(camera, range);
  EXPECT_NEAR(range.max, (310071 * 129 + 887.52) / 40e6, 1e-12);
  // A letter without a known pixel clock leaves nothing to divide by, so the model gives no
  // exposure and refuses to round.
  camera.m_cmdSSP.allow_letters("X");
  camera.m_cmdSSP.store_value('X');
  double out = 0;
  EXPECT_FALSE(model->get_exposuretime(camera));
  EXPECT_EQ(model->round_exposure(camera, 1e-3, out), timing_status::not_supported);
}

TEST(z50117_34c_01, stepping_rounds_to_the_nearest_aet_step) {
  vexa_camstate camera;
  give(camera.m_cmdAETTime, 1e-5, 1, 1e-5, 1e-3);
  std::unique_ptr<timinginfo> model = new_timinginfo_Z50117_34C_01();
  double t = 1.04e-3;
  EXPECT_EQ(model->step_exposure(camera, t, 0), timing_status::done);
  EXPECT_NEAR(t, 1.04e-3, 1e-12);
  t = 1.046e-3;
  model->step_exposure(camera, t, 0);
  EXPECT_NEAR(t, 1.05e-3, 1e-12);
  // Rounding comes before the step: 104.4 steps become 104, and one more makes 105. Adding first
  // and then rounding up would give 106.
  t = 1.044e-3;
  model->step_exposure(camera, t, 1);
  EXPECT_NEAR(t, 1.05e-3, 1e-12);
}

TEST(z50131, rounding_keeps_the_significant_digits_of_aet) {
  vexa_camstate camera;
  give(camera.m_cmdAETTime, 1e-4, 10, 1e-4, 0.1);
  camera.m_cmdAETTime.take_modeword();  // 4 digits
  std::unique_ptr<timinginfo> model = new_timinginfo_Z50131_51();
  struct {
    double time;
    double rounded;
  } cases[] = {{0.123456, 0.1235}, {1.23456, 1.235}, {0.1235, 0.1235}, {20, 10}, {0, 1e-4}};
  // Four digits mean a step of 1e-4 s for 0.123456 but 1e-3 s for 1.23456. Times outside the AET
  // range end at its limits, which also spares 0, a time without a leading digit.
  for (auto c : cases) {
    double out = 0;
    EXPECT_EQ(model->round_exposure(camera, c.time, out), timing_status::done);
    EXPECT_NEAR(out, c.rounded, 1e-12) << c.time;
  }
  // The -11 rounds its frame-long shortest exposure the same way.
  camera.m_timingClock = 40e6;
  camera.m_sensorHeight = 1024;
  give(camera.m_cmdASH, "GR", 'R');
  std::unique_ptr<timinginfo> z11 = new_timinginfo_Z50131_11();
  timing_range range;
  z11->get_exposurerange(camera, range);
  // Four digits alone would allow 0.06923 s, but the AET step of 1e-4 s is coarser and decides.
  // The time goes up, although 0.0692 s would be nearer.
  EXPECT_NEAR(range.min, 0.0693, 1e-12);  // (2704 × 1024 + 16) / 40e6 = 0.0692228 s, on the step
}

TEST(z50131_11v021, rounding_goes_up_onto_the_step_grid) {
  vexa_camstate camera;
  give(camera.m_cmdAETTime, 1e-5, 1, 1e-5, 1e-3);
  std::unique_ptr<timinginfo> model = new_timinginfo_Z50131_11v021();
  double out = 0;
  model->round_exposure(camera, 2.5e-5, out);
  EXPECT_NEAR(out, 3e-5, 1e-15);
  model->round_exposure(camera, 5e-5, out);
  EXPECT_NEAR(out, 5e-5, 1e-15);
  // A remainder within the tolerance of a microsecond counts as on the grid.
  model->round_exposure(camera, 5.5e-5, out);
  EXPECT_NEAR(out, 6e-5, 1e-15);
  // The 5 ns above the fifth step are neither raised nor cut off: the time comes back as given, so
  // a result can lie slightly beside the grid.
  model->round_exposure(camera, 5.0005e-5, out);
  EXPECT_NEAR(out, 5.0005e-5, 1e-15);
  model->round_exposure(camera, 2, out);
  EXPECT_EQ(out, 1);
}

TEST(z50117_10, rounding_snaps_to_counted_lines_less_half_a_step) {
  vexa_camstate camera;
  camera.m_timingClock = 22e6;
  camera.set_sensor_size(1024, 100);
  give(camera.m_cmdAETTime, 1e-4, 10, 1e-4, 0.1);
  std::unique_ptr<timinginfo> model = new_timinginfo_Z50117_10();
  // The exposure part is 100 area lines and 44 lines of 2200 clocks, a line of 3111, then further
  // lines of 2200: 440000 clocks take 55 further lines.
  double out = 0;
  EXPECT_EQ(model->round_exposure(camera, 440000 / 22e6, out), timing_status::done);
  // The lines add up to 440911 clocks, about 20.041 ms; less half an AET step of 0.1 ms that is
  // 19.991 ms, a little below the 20 ms asked for.
  EXPECT_NEAR(out, (144 * 2200 + 3111 + 55 * 2200) / 22e6 - 0.5e-4, 1e-12);
  leave_the_sensor(camera);
  EXPECT_EQ(model->round_exposure(camera, 0.1, out), timing_status::no_area);
}

}  // namespace
}  // namespace zyra
