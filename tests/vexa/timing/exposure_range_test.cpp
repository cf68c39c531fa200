/*
 * Tests how the base model derives exposures, ranges and counts from the camera state, with the
 * timing kind choosing the rule. A test sets the kind and the commands that rule reads, then
 * queries either the plain model or the framed one, which adds a counted frame for kinds that need
 * a frame table. Output arguments start with marker values, because several queries leave them
 * partly or wholly unwritten and their return value alone does not tell.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "timing_fixture.h"

namespace zyra {
namespace {

struct exposure_camera : ::testing::Test {
  vexa_camstate camera;
  timinginfo model;
  counted_frame_model framed;
};

TEST_F(exposure_camera, clock_kinds_read_hln) {
  camera.m_timingClock = 1e8;
  give(camera.m_cmdHLN, 1, 100000, 1, 1000);
  use_kind(camera, 9);
  EXPECT_DOUBLE_EQ(*model.get_exposuretime(camera), 1e-5);
  // Kind 8: sensor lines of HLN clocks, shared by the binning of the sensor mode.
  camera.m_sensorHeight = 1024;
  give(camera.m_cmdHLN, 1, 100000, 1, 3);
  give(camera.m_cmdSMD, "NS", 'S');
  give(camera.m_cmdSPX, 1, 4, 1, 2);
  use_kind(camera, 8);
  EXPECT_DOUBLE_EQ(*model.get_exposuretime(camera), 1536 / 1e8);
}

TEST_F(exposure_camera, svb_kinds_floor_the_line) {
  camera.m_timingClock = 1e6;
  give(camera.m_cmdAMD, "NE", 'N');
  give(camera.m_cmdSMD, "NB", 'B');
  give(camera.m_cmdHLN, 1, 100000, 1, 10);
  use_kind(camera, 19);
  // With lines of 10 clocks, 81 gives 100 clocks and 82 gives 3030. Both are whole lines, and the
  // exposure jumps between neighbouring SVB values instead of growing in proportion.
  give(camera.m_cmdSVB, 1, 200, 1, 81);
  EXPECT_DOUBLE_EQ(model.get_exposuretime(camera).value_or(0), 1e-4);
  give(camera.m_cmdSVB, 1, 200, 1, 82);
  EXPECT_DOUBLE_EQ(model.get_exposuretime(camera).value_or(0), 3030 / 1e6);
}

TEST_F(exposure_camera, the_video_kind_is_a_thirtieth) {
  use_kind(camera, 40);
  EXPECT_DOUBLE_EQ(*model.get_exposuretime(camera), 1.0 / 30);
  // The step is a marker: this kind writes the two ends and leaves the step as the caller had it.
  timing_range range{.step = 0.25};
  EXPECT_TRUE(model.get_exposurerange(camera, range));
  EXPECT_EQ(range.min, 0);
  EXPECT_DOUBLE_EQ(range.max, 1.0 / 30);
  EXPECT_EQ(range.step, 0.25);
}

TEST_F(exposure_camera, the_quantum_rounds_times_and_range_ends_up) {
  model.set_exposurequantum(0.001);
  camera.m_frameTimeUs = 12300;
  use_kind(camera, 14);
  EXPECT_NEAR(*model.get_exposuretime(camera), 0.013, 1e-12);
  // Kind 2 without a table falls back to the quantum.
  use_kind(camera, 2);
  give(camera.m_cmdAETTime, 0, 10, 0, 0.0123);
  EXPECT_NEAR(*model.get_exposuretime(camera), 0.013, 1e-12);
  // Kind 28 is rounded, kind 32 not.
  camera.m_timingClock = 1e5;
  camera.m_sensorHeight = 10;
  give(camera.m_cmdAMD, "NT", 'T');
  give(camera.m_cmdHLN, 115, 2000, 10, 115);
  // Ten sensor lines of 115 clocks at 1e5 Hz last 11.5 ms. Kind 28 raises that to 12 ms, four
  // quanta of 3 ms; kind 32 keeps it. The step follows from the HLN step: 10 × 10 clocks are 1 ms.
  model.set_exposurequantum(0.003);
  timing_range range;
  use_kind(camera, 28);
  model.get_exposurerange(camera, range);
  EXPECT_NEAR(range.min, 0.012, 1e-12);
  use_kind(camera, 32);
  model.get_exposurerange(camera, range);
  EXPECT_NEAR(range.min, 0.0115, 1e-12);
  EXPECT_NEAR(range.step, 0.001, 1e-12);
}

TEST_F(exposure_camera, shutter_counts_without_a_limit_end_at_the_maximum_exposure) {
  camera.m_timingClock = 1e6;
  framed.set_maxexposure(0.5);
  // Two counts already last 0.2324 s, so 2000 counts run far past the limit and are cut to it.
  give(camera.m_cmdEST, 1, 100000, 1, 2000);
  use_kind(camera, 7);
  EXPECT_DOUBLE_EQ(*framed.get_exposuretime(camera), 0.5);
  give(camera.m_cmdEST, 1, 100000, 1, 2);
  EXPECT_DOUBLE_EQ(*framed.get_exposuretime(camera), (127900 + 104500) / 1e6);
  // Kind 6 counts "SHT" lines; the line time of kind 5 needs a line table.
  give(camera.m_cmdSHT, 1, 100000, 1, 1053);
  use_kind(camera, 6);
  EXPECT_DOUBLE_EQ(*framed.get_exposuretime(camera), (k_counted_frame_clocks + 104500) / 1e6);
  // With a frame table kind 5 answers a real value of 0; the plain model answers no value at all.
  // Callers have to keep the two apart.
  use_kind(camera, 5);
  EXPECT_DOUBLE_EQ(*framed.get_exposuretime(camera), 0);
  EXPECT_EQ(model.get_exposuretime(camera), std::nullopt);
}

TEST_F(exposure_camera, kinds_without_value_leave_the_caller_alone) {
  for (int32_t kind : {10, 26}) {
    use_kind(camera, kind);
    EXPECT_EQ(model.get_exposuretime(camera), std::nullopt) << kind;
  }
  use_kind(camera, 26);
  // True does not mean that the range was filled: for kind 26 the old values stay, so a caller has
  // to initialise the range before asking.
  timing_range range{.min = 1, .max = 2, .step = 3};
  EXPECT_TRUE(model.get_exposurerange(camera, range));
  EXPECT_EQ(range.max, 2);
}

TEST_F(exposure_camera, conversions_without_a_readout_area_or_table_refuse_but_counts_stay_valid) {
  give(camera.m_cmdSHT, 3, 500, 1, 100);
  leave_the_sensor(camera);
  int32_t count = -7;
  double time = 0.25;
  EXPECT_EQ(model.time_to_linecount(camera, 0.1, count), timing_status::no_area);
  EXPECT_EQ(model.linecount_to_time(camera, time, 5), timing_status::no_area);
  EXPECT_EQ(time, 0.25);
  // Unlike a refused time, which keeps its 0.25, the count is overwritten with the smallest SHT
  // count even though the status is no_area. The largest count needs no readout area and still
  // succeeds.
  EXPECT_EQ(model.time_to_shtcount(camera, 0.1, count), timing_status::no_area);
  EXPECT_EQ(count, 3);
  count = -7;
  EXPECT_EQ(model.get_maxshtcount(camera, count), timing_status::done);
  EXPECT_EQ(count, 500);
  EXPECT_EQ(model.get_readouttime(camera), std::nullopt);
  EXPECT_EQ(model.get_linetime(camera), std::nullopt);
}

TEST_F(exposure_camera, hln_clocks_round_up_to_the_hln_step) {
  camera.m_timingClock = 1e6;
  give(camera.m_cmdHLN, 4, 100000, 4, 4);
  int32_t clocks = 0;
  // 4097 clocks are 1024.25 steps of 4, so step 1025 gives 4100.
  EXPECT_EQ(model.time_to_hlnclocks(camera, 4097e-6, clocks), timing_status::done);
  EXPECT_EQ(clocks, 4100);
  // The limit has to apply while the value is still a double, since converting one beyond int32_t
  // is undefined.
  EXPECT_EQ(model.time_to_hlnclocks(camera, 1e300, clocks), timing_status::done);
  EXPECT_EQ(clocks, 100000);
}

TEST_F(exposure_camera, rounding_without_a_table_takes_the_quantum_and_the_limits) {
  struct capped : timinginfo {
    rounding_limits get_roundinglimits(const vexa_camstate&) const override {
      return {.maxTime = 0.01, .quantum = 0.001};
    }
  } model_with_limits;
  // Without a readout area the camera state gives nothing to round on.
  leave_the_sensor(camera);
  // Having a quantum and a longest time does not help here: the missing readout area is reported
  // before either could be used.
  double out = 0;
  EXPECT_EQ(model_with_limits.round_exposure(camera, 0.0123, out), timing_status::no_area);
  EXPECT_EQ(model.get_roundinglimits(camera).maxTime, std::numeric_limits<double>::infinity());
  EXPECT_EQ(model.get_shtcountlimit(camera), 0);
  EXPECT_EQ(model.get_minshtcount(camera), 1);
}

}  // namespace
}  // namespace zyra
