/*
 * Checks how the Z50101 timing models turn exposure times into shutter or frame counts and back,
 * and which ranges, line times and line rates they report. A shared fixture describes a small
 * camera with a 10 MHz clock and 128 lines; each test creates one model and then overrides the
 * commands it cares about. The models are handed the camera state on each call, so a value stored
 * between two calls changes the next answer. Most expected times are written as clocks divided by
 * the clock rate, which keeps the counts visible.
 */
#include "vexa/timing/tdi_models.h"

#include <gtest/gtest.h>

#include <cmath>

#include "timing_fixture.h"

namespace zyra {
namespace {

// googletest builds a new fixture object for each test, so commands and parameters changed in one
// test don't reach another.
struct tdi_camera : ::testing::Test {
  vexa_camstate camera;
  void SetUp() override {
    camera.m_timingClock = 10e6;
    camera.m_sensorHeight = 128;
    camera.m_lineBundleHeight = 16;
    give(camera.m_cmdAMD, "NT", 'N');
    give(camera.m_cmdTMD, "IE", 'I');
    // Lowest, highest, step and current value in clocks of 0.1 µs: lines run from 50 µs to 10 ms,
    // and the current one takes 100 µs. Tests rely on the current and the shortest line being
    // different, to tell which of them a model used.
    give(camera.m_cmdHLN, 500, 100000, 10, 1000);
    give(camera.m_cmdFBL, 5, 500, 1, 10);
  }
  // Fixed to the clock and HLN range of SetUp; a test that changes either can't use it for its
  // expected times.
  double line() const { return 500 / 10e6; }  // the shortest "HLN" line
};

TEST_F(tdi_camera, the_401_shutter_counts_include_the_sensor_lines) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_401::create();
  give(camera.m_cmdSHT, 256, 50200, 1, 300);
  timing_range range;
  ASSERT_TRUE(model->get_exposurerange(camera, range));
  // The exposure is the shutter count less the 128 sensor lines: (256 - 128) × 50 µs = 6.4 ms at
  // the short end and 50072 × 50 µs = 2.5036 s at the long end.
  EXPECT_DOUBLE_EQ(range.min, 128 * line());
  EXPECT_DOUBLE_EQ(range.max, (50200 - 128) * line());
  struct {
    double lines;
    int32_t count;
  } cases[] = {{200.4, 328}, {200.6, 329}, {128.4, 256}, {0, 256}, {1e9, 50200}};
  for (auto c : cases) {
    int32_t count = 0;
    EXPECT_EQ(model->time_to_shtcount(camera, c.lines * line(), count), timing_status::done);
    EXPECT_EQ(count, c.count) << c.lines;
  }
  // One step down from the shortest time clamps back to it: a count below 1 is what fails.
  double t = 128 * line();
  EXPECT_EQ(model->step_exposure(camera, t, -1), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 128 * line());
  // From count 256 this step lands on -44, which is refused and not clamped.
  EXPECT_EQ(model->step_exposure(camera, t, -300), timing_status::out_of_range);
  t = 200 * line();
  // 200 lines are count 328; three more make 331, and 331 - 128 is 203 lines.
  EXPECT_EQ(model->step_exposure(camera, t, 3), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 203 * line());
}

TEST_F(tdi_camera, the_401_tdi_mode_keeps_the_shortest_shutter_count) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_401::create();
  give(camera.m_cmdSHT, 256, 50200, 1, 300);
  camera.m_cmdAMD.store_value('T');
  // Starts at a value the model can't return, so the check proves that the count was written.
  // Outside this mode 0.5 s would be 10000 lines, count 10128.
  int32_t count = -1;
  EXPECT_EQ(model->time_to_shtcount(camera, 0.5, count), timing_status::done);
  EXPECT_EQ(count, 256);
  double t = 0.25;
  // Reports done but leaves the time alone; a conversion of 1000 would have given 872 lines, 43.6
  // ms.
  EXPECT_EQ(model->shtcount_to_time(camera, t, 1000), timing_status::done);
  EXPECT_EQ(t, 0.25);
  // Sixteen lines, as in the fixture's line bundle height, of the current 1000 clocks.
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value(), 16 * 1000 / 10e6);
  camera.m_cmdTMD.store_value('E');
  // With TMD at 'E' the interval is the shortest HLN line of 50 µs, not the current one of 100 µs.
  EXPECT_DOUBLE_EQ(model->get_lineinterval(camera).value(), line());
}

TEST_F(tdi_camera, the_528_counts_frames_of_two_milliseconds) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_528::create();
  give(camera.m_cmdFBL, 1, 500, 1, 10);
  struct {
    double time;
    int32_t count;
  } cases[] = {{0.002, 1}, {0.0020000000001, 1}, {0.0021, 2}, {5, 500}};
  for (auto c : cases) {
    int32_t count = 0;
    EXPECT_EQ(model->time_to_fblcount(camera, c.time, count), timing_status::done);
    EXPECT_EQ(count, c.count) << c.time;
  }
  give(camera.m_cmdFBL, 5, 500, 1, 10);
  int32_t count = 0;
  model->time_to_fblcount(camera, 0.002, count);
  EXPECT_EQ(count, 5);
  double t = 0.0021;
  // 0.0021 s is first raised to the new minimum of 5 frames, and the step then makes 6, or 12 ms.
  EXPECT_EQ(model->step_exposure(camera, t, 1), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 0.002 * 6);
  t = 0.01;
  // Count 5 less one falls below the minimum and is refused, where the 401 model clamps a small
  // step back.
  EXPECT_EQ(model->step_exposure(camera, t, -1), timing_status::out_of_range);
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value(), 8000 / 10e6 * 129);
}

TEST_F(tdi_camera, the_c01_frame_limit_follows_the_line_count) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_C01::create();
  give(camera.m_cmdFBL, 1, 5000, 1, 5000);
  struct {
    int32_t lvw;
    int32_t maxFrames;
  } cases[] = {{64, 1563}, {128, 782}, {192, 521}, {256, 391}, {100, 391}};
  for (auto c : cases) {
    give(camera.m_cmdLVW, 1, 256, 1, c.lvw);
    timing_range range;
    model->get_exposurerange(camera, range);
    EXPECT_DOUBLE_EQ(range.max, c.lvw * 1e-5 * c.maxFrames) << c.lvw;
    // The current FBL of 5000 lies above each limit, so the exposure time is cut to the longest
    // one.
    EXPECT_DOUBLE_EQ(model->get_exposuretime(camera).value(), c.lvw * 1e-5 * c.maxFrames) << c.lvw;
  }
}

TEST_F(tdi_camera, the_c01_line_rate_steps_whole_hln_steps) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_C01::create();
  double rate = 0;  // starts from the longest line
  // Steps count in line length, so a negative step raises the rate: 100000 - 10 = 99990 clocks.
  EXPECT_EQ(model->step_linerate(camera, rate, -1), timing_status::done);
  EXPECT_DOUBLE_EQ(rate, 10e6 / 99990);
  rate = 10e6 / 1000;
  EXPECT_EQ(model->step_linerate(camera, rate, 2), timing_status::done);
  EXPECT_DOUBLE_EQ(rate, 10e6 / 1020);
  rate = 10e6 / 500;
  EXPECT_EQ(model->step_linerate(camera, rate, -1), timing_status::out_of_range);
  // A refused step leaves the rate as it was.
  EXPECT_DOUBLE_EQ(rate, 10e6 / 500);
  rate = 10e6 / 100000;
  EXPECT_EQ(model->step_linerate(camera, rate, 1), timing_status::out_of_range);
}

TEST_F(tdi_camera, the_201_has_a_frame_of_128_lines_of_592_clocks) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_201::create();
  double frame = 592 / 10e6 * 128;
  // One frame is 59.2 µs × 128 = 7.5776 ms, and the fixture's FBL asks for 10 of them.
  EXPECT_DOUBLE_EQ(model->get_exposuretime(camera).value(), frame * 10);
  EXPECT_DOUBLE_EQ(model->get_readouttime(camera).value(), 2 * 592 / 10e6);
  EXPECT_EQ(model->get_shtcountlimit(camera), 129);
  camera.m_cmdAMD.store_value('T');
  timing_range range;
  model->get_exposurerange(camera, range);
  EXPECT_DOUBLE_EQ(range.min, line() * 128);
  // 128 of the longest "HLN" line, well short of the 10 s the model allows elsewhere.
  EXPECT_DOUBLE_EQ(range.max, 100000 / 10e6 * 128);
  EXPECT_DOUBLE_EQ(range.step, 1e-5);
}

TEST_F(tdi_camera, the_506_line_never_uses_an_svb_below_81) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_506::create();
  give(camera.m_cmdSMD, "NB", 'B');
  give(camera.m_cmdSVB, 1, 200, 1, 10);
  // Made very short on purpose: the fixture's 1000 clocks are 100 µs, exactly the interval
  // expected from SVB, and would hide which of the two was used.
  give(camera.m_cmdHLN, 10, 100000, 1, 10);
  // The longer of two times wins. The SVB of 10 is raised to 81, giving 81 + 19 = 100 µs against
  // an HLN line of 1 µs; below, 2000 clocks make 200 µs and take over.
  EXPECT_DOUBLE_EQ(model->get_lineinterval(camera).value(), 81e-6 + 1.9e-5);
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value(), (81e-6 + 1.9e-5) * 16);
  camera.m_cmdHLN.store_value(2000);
  EXPECT_DOUBLE_EQ(model->get_lineinterval(camera).value(), 2000 / 10e6);
  camera.m_cmdSMD.store_value('N');
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value(), 128 * 20e-6);
}

TEST_F(tdi_camera, the_jig_rounds_onto_its_grid_and_gives_finite_times_without_a_clock) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101JIG::create();
  double out = 0;
  model->round_exposure(camera, 1e-5, out);
  EXPECT_NEAR(out, 12e-6, 1e-15);  // 2 × 6.2528 µs, cut to whole microseconds
  give(camera.m_cmdTSG, 512, 1024, 512, 1000);
  // 1000 is not on the command's grid of 512 and 1024, and the model then has no table.
  EXPECT_TRUE(model->get_sequence(sequence_kind::frame, camera).empty());
  camera.m_cmdTSG.store_value(512);
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera)[1].lines, 512);
  camera.m_timingClock = 0;
  camera.m_cmdAMD.store_value('T');
  // The optional is compared with a number, so an empty result would fail: without a clock the
  // model must answer zero.
  EXPECT_EQ(model->get_exposuretime(camera), 0.0);
  EXPECT_EQ(model->get_linetime(camera), 0.0);
  EXPECT_EQ(model->get_lineinterval(camera), 0.0);
}

TEST_F(tdi_camera, the_504_line_time_doubles_the_clock_on_types_84_to_86) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_504::create();
  // line_readout_time is called through the concrete class. The cast is unchecked, so it holds
  // only while create() returns that type.
  const timinginfo_Z50101_504& z504 = static_cast<const timinginfo_Z50101_504&>(*model);
  camera.m_timingClock = 5e6;
  camera.m_typeCode = 84;
  camera.m_sensorHeight = 64;
  camera.m_tdiParams = {579, 0, 0, 5e-7, 0};
  // At the doubled clock of 10 MHz a line takes 579 clocks, 57.9 µs, plus 0.5 µs, and 64 lines
  // make 3.7376 ms. Type 82 below keeps 5 MHz: (109.2 + 0.6) µs × 128 = 14.0544 ms.
  EXPECT_NEAR(z504.line_readout_time(camera), 3.7376e-3, 1e-15);
  camera.m_typeCode = 82;
  camera.m_sensorHeight = 128;
  camera.m_tdiParams = {546, 0, 0, 6e-7, 0};
  EXPECT_NEAR(z504.line_readout_time(camera), 0.0140544, 1e-15);
}

TEST_F(tdi_camera, the_504_scale_turns_host_times_into_camera_units) {
  std::unique_ptr<timinginfo> model = timinginfo_Z50101_504::create();
  camera.m_tdiParams[4] = 1.4;
  give(camera.m_cmdSMD, "NA", 'A');
  give(camera.m_cmdAETTime, 1e-4, 1.4, 1e-4, 0.014);
  double out = 0;
  EXPECT_EQ(model->round_exposure(camera, 0.01, out), timing_status::done);
  // Rounding answers in camera units, 0.01 × 1.4, whereas the range and the step below come back
  // in host units.
  EXPECT_NEAR(out, 0.014, 1e-12);
  timing_range range;
  model->get_exposurerange(camera, range);
  EXPECT_NEAR(range.max, 1.0, 1e-12);
  double t = 0.01;
  EXPECT_EQ(model->step_aetrange(camera, t, 1), timing_status::done);
  // The step is taken on the camera's grid, 0.014 + 0.0001, and the sum is divided by 1.4 again.
  EXPECT_NEAR(t, 0.0141 / 1.4, 1e-12);
  int32_t count = 0;
  give(camera.m_cmdFBL, 2, 255, 1, 2);
  camera.m_cmdSMD.store_value('N');
  camera.m_tdiParams[0] = 546;
  EXPECT_EQ(model->time_to_fblcount(camera, 0, count), timing_status::done);
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace zyra
