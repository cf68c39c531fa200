/*
 * Checks how a sensor readout is laid out as a list of fast, transfer and read lines, and how
 * exposure times and line counts are derived from that list. The fixture describes a 656 × 480
 * sensor with "SMD" at 'N' and fast scan, and area() switches a test to a subarray. Expected times
 * are worked out in clocks of 0.1 µs: 13 for a fast line, 737 for a transfer, and more for a read
 * line in slow scan. A test changes the camera first and builds the readout object afterwards.
 */
#include "vexa/timing/readout_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "timing_fixture.h"
#include "vexa/timing/coefficient_models.h"

namespace zyra {
namespace {

// 737 + 12 × 13 + 494 × 737 + 2 × 13 clocks of 0.1 µs.
constexpr double k_full_period = 0.0364997;

struct period_camera : ::testing::Test {
  vexa_camstate camera;
  void SetUp() override {
    camera.m_sensorWidth = 656;
    camera.m_sensorHeight = 480;
    give(camera.m_cmdSMD, "NE", 'N');
    give(camera.m_cmdSSP, "HS", 'H');
    camera.m_cmdSAR.m_state.set(cmd_state::readable);
    camera.m_cmdSAR.store_values({.hpos = 0, .vpos = 0, .hsize = 640, .vsize = 480, .binning = 1});
  }
  // Selects 'E' as well as storing the area, because SetUp leaves "SMD" at 'N', where the tests
  // expect the full period.
  void area(int32_t vpos, int32_t vsize, int32_t binning, int32_t hsize = 640) {
    camera.m_cmdSMD.store_value('E');
    camera.m_cmdSAR.store_values({.hpos = 0, .vpos = vpos, .hsize = hsize, .vsize = vsize, .binning = binning});
  }
};

TEST_F(period_camera, the_full_period_and_its_exposure_range) {
  EXPECT_NEAR(readout_frametime(camera), k_full_period, 1e-15);
  timing_range range = readout_exposurerange(camera);
  EXPECT_NEAR(range.min, 1.3e-6, 1e-18);  // the last fast line
  // 32000 periods of 0.0364997 s.
  EXPECT_NEAR(range.max, 1167.9904, 1e-9);
  EXPECT_DOUBLE_EQ(range.step, 7.37e-5);  // 'H'
  camera.m_cmdSSP.store_value('S');
  // (757 - 640) × 0.1 µs + 640 × 3.2 µs; the slow scan leaves the full period's lines alone.
  EXPECT_DOUBLE_EQ(readout_exposurestep(camera), 117e-7 + 640 * 3.2e-6);
}

TEST_F(period_camera, an_area_reads_its_lines_by_binning_and_transfers_every_seventh_line) {
  area(100, 200, 2);
  readouttiming_Z6102_80 period(camera);
  std::span<const readout_line_step> steps = period.get_steps();
  ASSERT_EQ(steps.size(), 13u + 494 + 2);
  for (int32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(steps[13 + i].kind, i % 7 == 6 ? readout_line_kind::transfer : readout_line_kind::fast) << i;
  }
  int32_t read = 0;
  // Binning 2 leaves 100 read lines for 200 sensor lines. The second line of the area, step 13 +
  // 101 = 114, is one of them.
  for (int32_t j = 0; j < 200; ++j) read += steps[113 + j].kind == readout_line_kind::read;
  EXPECT_EQ(read, 100);
  EXPECT_EQ(steps[114].kind, readout_line_kind::read);
  for (int32_t r = 300; r < 494; ++r) {
    EXPECT_EQ(steps[13 + r].kind, r % 7 == 6 ? readout_line_kind::transfer : readout_line_kind::fast) << r;
  }
}

TEST_F(period_camera, slow_scan_reads_every_column) {
  area(0, 480, 1);
  camera.m_cmdSSP.store_value('S');
  // 480 read lines of 737 + 640 × 31 clocks; lines 480-493 hold the transfers 482 and 489.
  double slow = (737 + 12 * 13 + 480 * (737 + 640 * 31.0) + 2 * 737 + 12 * 13 + 2 * 13) * 1e-7;
  EXPECT_NEAR(readout_frametime(camera), slow, 1e-12);
  // Variant 2 spends 7 extra clocks a column instead of 31, so a read line takes 5217 clocks
  // instead of 20577.
  camera.m_modelVariantCode = 2;
  double variant2 = (737 + 12 * 13 + 480 * (737 + 640 * 7.0) + 2 * 737 + 12 * 13 + 2 * 13) * 1e-7;
  EXPECT_NEAR(readout_frametime(camera), variant2, 1e-12);
}

TEST_F(period_camera, counts_and_times_of_periods_and_lines) {
  double period = readout_frametime(camera);
  // A count of 497 is one whole period, so 498 is a period plus one 13-clock line.
  EXPECT_DOUBLE_EQ(readout_count_to_time(camera, 497), period);
  EXPECT_EQ(readout_count_to_time(camera, 0), 0);
  EXPECT_DOUBLE_EQ(readout_count_to_time(camera, 498), period + 1.3e-6);
  EXPECT_EQ(readout_time_to_count(camera, period + 5e-6), 497);
  EXPECT_EQ(readout_time_to_count(camera, period + 5e-5), 514);
  EXPECT_EQ(readout_time_to_count(camera, std::nan("")), 0);
  // NaN gives 0 and infinity the largest int32, since converting either straight to an integer is
  // undefined in C++.
  EXPECT_EQ(readout_time_to_count(camera, std::numeric_limits<double>::infinity()),
            std::numeric_limits<int32_t>::max());

  // A time of zero still asks for one period, and exactly two periods must not round up to a
  // third.
  periods_and_lines split = split_exposure_by_readout(camera, 0);
  EXPECT_EQ(split.periods, 1);
  EXPECT_EQ(split.lines, 0);
  split = split_exposure_by_readout(camera, 2 * period);
  EXPECT_EQ(split.periods, 2);
  EXPECT_EQ(split.lines, 0);
  // Part of a period: the last lines that cover it, one more for a multiple of 7 that starts fast.
  split = split_exposure_by_readout(camera, period + 3 * 13e-7);
  // The partial period is counted as a period of its own: 2 periods and 3 lines mean one whole
  // period plus the last 3 lines, 3.9 µs.
  EXPECT_EQ(split.periods, 2);
  EXPECT_EQ(split.lines, 3);

  give(camera.m_cmdAET, 1, 32000, 1, 3);
  give(camera.m_cmdSHT, 0, 496, 1, 0);
  // With "SHT" at 0 all 3 periods are whole. With 2, the third shrinks to its last 2 lines, which
  // leaves two periods plus 2.6 µs.
  EXPECT_DOUBLE_EQ(readout_exposuretime(camera), 3 * period);
  camera.m_cmdSHT.store_value(2);
  EXPECT_DOUBLE_EQ(readout_exposuretime(camera), 2 * period + 2 * 1.3e-6);
}

TEST_F(period_camera, a_multiple_of_seven_lines_that_starts_on_a_fast_line_takes_one_more) {
  // The area of 477 lines from the top reads positions 13-489 of the list; position 490 (line 477)
  // is fast. Position 511 - n decides: 21 lines start there, 28 lines start inside the area.
  area(0, 477, 1);
  readouttiming_Z6102_80 period(camera);
  struct row {
    int32_t lines, expected;
  };
  for (row r : {row{21, 22}, row{28, 28}, row{7, 8}, row{20, 20}}) {
    double time = period.tail_time(r.lines);
    // The qualified call runs the base class's conversion, which returns the plain line count; the
    // class's own version adds the extra line.
    EXPECT_EQ(period.readouttiming::time_to_steps(time), r.lines) << r.lines;
    EXPECT_EQ(period.time_to_steps(time), r.expected) << r.lines;
  }
}

TEST_F(period_camera, an_area_beyond_the_list_is_cut_to_the_sensor) {
  // The camera accepts an area reaching past the 495 lines the list can hold, and a binning of 0.
  area(400, 400, 0);
  readouttiming_Z6102_80 period(camera);
  // The list keeps its usual 509 steps, and a zero binning must not turn the total into infinity
  // or NaN.
  EXPECT_EQ(period.get_steps().size(), 13u + 494 + 2);
  EXPECT_TRUE(std::isfinite(period.total_time()));
  area(0, 1000, 1);
  camera.m_sensorHeight = 1024;  // a model that claims more lines than the list
  EXPECT_EQ(readouttiming_Z6102_80(camera).get_steps().size(), 13u + 495 + 2);
}

TEST_F(period_camera, the_z6102_80_steps_by_counts) {
  auto model = new_timinginfo_Z6102_80();
  double period = readout_frametime(camera);
  double time = period;
  EXPECT_EQ(model->step_exposure(camera, time, 1), timing_status::done);
  EXPECT_DOUBLE_EQ(time, period + 1.3e-6);
  // The model's minimum is a whole period, whereas readout_exposurerange starts at a single fast
  // line.
  EXPECT_DOUBLE_EQ(model->get_minexposure(camera).value_or(0), period);
  timing_range range;
  EXPECT_TRUE(model->get_exposurerange(camera, range));
  EXPECT_NEAR(range.max, 1167.9904, 1e-9);
  // The start is infinite and 1000 more counts are asked for, yet the result must be finite.
  time = std::numeric_limits<double>::infinity();
  model->step_exposure(camera, time, 1000);
  EXPECT_TRUE(std::isfinite(time));
}

}  // namespace
}  // namespace zyra
