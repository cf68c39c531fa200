/*
 * Checks the camera state's timing services: translating exposures between host and camera,
 * deriving intervals and ranges, and refreshing the count ranges. Each service combines the times
 * that the installed timing model gives with the values held in the camera's commands. The fixture
 * installs a model with fixed answers, and a test changes the model or a command before it calls a
 * service, so every expected number can be worked out by hand. Times are in seconds.
 */
#include <gtest/gtest.h>

#include "../state_fixture.h"
#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

// A model of fixed times, so the services' own arithmetic shows.
struct fixed_model : timinginfo {
  // The values differ from each other, so a sum shows which times went into it. The line time is
  // also longer than the readout plus the shortest exposure, 0.004 + 0.001, which the host range
  // test relies on.
  double exposure = 0.02;
  double line = 0.01;
  double readout = 0.004;
  double section = 0.003;
  timing_range range{0.001, 1.0, 0.001};
  count_limits limits{.maxFrames = 1, .maxLines = 500};
  timing_status stepping = timing_status::not_supported;

  std::optional<double> get_exposuretime(const vexa_camstate&) const override { return exposure; }
  std::optional<double> get_linetime(const vexa_camstate&) const override { return line; }
  std::optional<double> get_readouttime(const vexa_camstate&) const override { return readout; }
  std::optional<double> get_sequence3time(const vexa_camstate&) const override { return section; }
  bool get_exposurerange(const vexa_camstate&, timing_range& out) const override {
    out = range;
    return true;
  }
  void get_countlimits(const vexa_camstate&, count_limits& out) const override { out = limits; }
  timing_status get_maxshtcount(const vexa_camstate&, int32_t& count) const override {
    count = limits.maxLines;
    return timing_status::done;
  }
  timing_status round_exposure(const vexa_camstate&, double time, double& out) const override {
    out = time;
    return timing_status::done;
  }
  // Leaves the time untouched and gives only the status, so a test can choose how the service sees
  // the step end.
  timing_status step_exposure(const vexa_camstate&, double&, int32_t) const override { return stepping; }
};

struct services_camera : ::testing::Test {
  services_camera() {
    // With every slot empty, no mode pattern applies until a test fills one in.
    for (auto& slot : camera.m_modePatterns) slot.reset();
    give(camera.m_cmdAMD, "NE", 'N');
    auto owned = std::make_unique<fixed_model>();
    // The camera takes ownership of the model; this plain pointer lets tests alter it afterwards
    // and is valid only while m_timing holds it.
    model = owned.get();
    camera.m_timing = std::move(owned);
  }
  vexa_camstate camera;
  fixed_model* model = nullptr;
};

TEST_F(services_camera, without_a_model_nothing_is_given_and_no_range_changes) {
  camera.m_timing.reset();
  give(camera.m_cmdSHT, 1, 99, 1, 5);
  // Starting at -1 shows that a failed calculation writes 0 instead of leaving the caller's
  // number.
  double out = -1;
  EXPECT_FALSE(camera.to_internal_exposure(0.1, out));
  EXPECT_FALSE(camera.calc_frameinterval(out));
  EXPECT_FALSE(camera.calc_cycletime(out));
  EXPECT_EQ(out, 0);
  EXPECT_FALSE(camera.calc_frame_overhead(out));
  EXPECT_EQ(camera.get_min_exposure(), 0);
  timing_range range{1, 2, 3};
  EXPECT_FALSE(camera.get_exposure_range(range));
  // A failed range query clears the caller's range too, here from a max of 2.
  EXPECT_EQ(range.max, 0);
  EXPECT_FALSE(camera.cache_linetime());
  EXPECT_EQ(camera.m_lineTime.load(), 0);
  camera.update_countranges();
  EXPECT_EQ(camera.m_cmdSHT.get_range()->max, 99);
}

TEST_F(services_camera, a_summing_mode_divides_the_host_exposure_by_its_frames) {
  camera.m_modePatterns[*slot_of_mode(5, 1)] = vexa_modepattern{.amd = 'N'};
  camera.m_triggerState = 3;
  ASSERT_EQ(camera.get_modecode(), 5);
  ASSERT_TRUE(camera.is_internal_mode());
  // FSN at 3 means 4 frames, one more than its value, so a host exposure of 0.4 is 0.1 for each
  // frame.
  give(camera.m_cmdFSN, 0, 15, 1, 3);
  // With no readout time, none can enter the sums below.
  model->readout = 0;
  double out = 0;
  ASSERT_TRUE(camera.to_internal_exposure(0.4, out));
  EXPECT_DOUBLE_EQ(out, 0.1);
  ASSERT_TRUE(camera.from_internal_exposure(0.1, out));
  EXPECT_DOUBLE_EQ(out, 4 * std::max(0.01, 0.1));
  timing_range range;
  camera.get_exposure_range(range);
  EXPECT_DOUBLE_EQ(range.max, 4 * 1.0);
}

TEST_F(services_camera, the_section_time_replaces_a_line_in_the_translation) {
  camera.m_capFlags.set(capability::section3_time);
  double out = 0;
  camera.to_internal_exposure(0.05, out);
  // One line time is taken off and the section time put on: 0.05 becomes 0.043, and the way back
  // below turns 0.043 into 0.05 again.
  EXPECT_DOUBLE_EQ(out, 0.05 - 0.01 + 0.003);
  camera.to_internal_exposure(0.01, out);
  EXPECT_DOUBLE_EQ(out, 0.003);  // exactly one line time
  camera.from_internal_exposure(0.043, out);
  EXPECT_DOUBLE_EQ(out, 0.01 + 0.043 - 0.003);
  camera.from_internal_exposure(0.002, out);
  // The sum would be 0.01 + 0.002 - 0.003 = 0.009, so the result is held at one line time.
  EXPECT_DOUBLE_EQ(out, 0.01);
  // The frame interval: exposure and line less the section; the cycle: the exposure alone.
  EXPECT_TRUE(camera.calc_frameinterval(out));
  EXPECT_DOUBLE_EQ(out, 0.02 + 0.01 - 0.003);
  EXPECT_TRUE(camera.calc_cycletime(out));
  // Neither the line nor the section time enters the cycle, though the capability is still set.
  EXPECT_DOUBLE_EQ(out, 0.02 + camera.m_readoutDelay);
}

TEST_F(services_camera, the_host_range_adds_the_readout_or_rises_to_the_line) {
  timing_range range;
  camera.get_exposure_range(range);
  EXPECT_DOUBLE_EQ(range.min, 0.01);  // the line is longer than min + readout
  EXPECT_DOUBLE_EQ(range.max, 1.0);
  // A single allowed exposure: the minimum becomes 0.5 + 0.004, and the maximum is lifted with it
  // so that the range does not turn upside down.
  model->range = {0.5, 0.5, 0};
  camera.get_exposure_range(range);
  EXPECT_DOUBLE_EQ(range.min, 0.504);
  EXPECT_DOUBLE_EQ(range.max, 0.504);
  give(camera.m_cmdPET, 0, 1, 0.001, 0.002);
  camera.get_exposure_range(range);
  // The PET value 0.002 is added to the minimum as well, 0.5 + 0.004 + 0.002, and it replaces the
  // model's step of 0.
  EXPECT_DOUBLE_EQ(range.min, 0.506);
  EXPECT_DOUBLE_EQ(range.step, 0.002);
}

TEST_F(services_camera, rounding_stays_within_aet_and_an_unsteppable_state_stays_settable) {
  give(camera.m_cmdAETTime, 1e-5, 2, 1e-5, 0.1);
  double out = 0;
  EXPECT_TRUE(camera.round_exposure(5, out));
  // The model hands 5 back unchanged; the limit of 2 comes from the AET range.
  EXPECT_EQ(out, 2);
  double t = 0.3;
  // The model answers not_supported here, which counts as success, while out_of_range below is a
  // failure. The time stays 0.3 through both.
  EXPECT_TRUE(camera.step_exposure(t, 1));
  model->stepping = timing_status::out_of_range;
  EXPECT_FALSE(camera.step_exposure(t, 1));
  EXPECT_EQ(t, 0.3);
}

TEST_F(services_camera, the_line_interval_has_a_floor_by_svb_on_type_92) {
  camera.m_typeCode = 92;
  camera.m_timingClock = 1e6;
  give(camera.m_cmdSVB, 1, 200, 1, 90);
  give(camera.m_cmdHLN, 100, 100000, 1, 1000);
  double out = 0;
  ASSERT_TRUE(camera.get_lineinterval(out));
  // At SVB 90 the floor of 3270 counts outweighs the 1000 counts of HLN; at SVB 50 below, HLN's
  // own 1000 counts, 1 ms at this clock, are enough.
  EXPECT_DOUBLE_EQ(out, 3270 / 1e6);
  camera.m_cmdSVB.store_value(50);
  camera.get_lineinterval(out);
  EXPECT_DOUBLE_EQ(out, 1000 / 1e6);
}

TEST_F(services_camera, the_line_rate_kinds_without_hln_have_a_fixed_interval_range) {
  camera.m_exposureKindInternal = exposure_kind::triple_or_line_interval;
  camera.m_lineRate = 20000;
  timing_range range;
  ASSERT_TRUE(camera.get_lineinterval_range(range));
  // The shortest interval is one period of the line rate, 50 µs at 20000 lines a second; the
  // longest and the step do not follow from the rate.
  EXPECT_DOUBLE_EQ(range.min, 1 / 20000.0);
  EXPECT_DOUBLE_EQ(range.max, 0.01);
  EXPECT_DOUBLE_EQ(range.step, 1e-6);
  camera.m_exposureKindInternal = exposure_kind::aet_time;
  EXPECT_FALSE(camera.get_lineinterval_range(range));
}

TEST_F(services_camera, count_ranges_follow_the_model_and_one_frame_fixes_fbl) {
  give(camera.m_cmdFBL, 1, 99, 1, 7);
  give(camera.m_cmdSHT, 1, 99, 1, 7);
  camera.update_countranges();
  // With one frame allowed, the old value 7 no longer fits, so it drops to 1 and the command stops
  // being writable.
  EXPECT_EQ(camera.m_cmdFBL.get_value(), 1);
  EXPECT_FALSE(camera.m_cmdFBL.is_writable());
  EXPECT_EQ(camera.m_cmdSHT.get_range()->max, 500);
  EXPECT_TRUE(camera.m_cmdSHT.is_writable());
  // The limits swap roles: FBL must become writable again, so the lock is worked out anew on each
  // update and is not permanent.
  model->limits = {.maxFrames = 40, .maxLines = 1};
  camera.update_countranges();
  EXPECT_TRUE(camera.m_cmdFBL.is_writable());
  EXPECT_EQ(camera.m_cmdFBL.get_range()->max, 40);
  EXPECT_FALSE(camera.m_cmdSHT.is_writable());  // only the one count from 1
}

TEST_F(services_camera, only_the_line_grid_types_have_an_hln_period_and_some_types_keep_their_sht_range) {
  camera.m_timingClock = 1e6;
  give(camera.m_cmdHLN, 100, 100000, 1, 2000);
  give(camera.m_cmdSHT, 1, 99, 1, 7);
  // The two flags are independent: 104 and 124 have neither an HLN period nor a range of their
  // own.
  struct {
    int32_t type;
    bool period;
    bool ownShtRange;
  } cases[] = {{102, true, false}, {104, false, false}, {105, true, false}, {118, true, false}, {26, false, true},
               {80, false, true},  {121, false, true},  {123, false, true}, {124, false, false}};
  for (auto c : cases) {
    camera.m_typeCode = c.type;
    camera.m_cmdAMD.allow_letters("L");
    camera.m_cmdAMD.store_value('L');
    double period = 0;
    EXPECT_EQ(camera.get_hln_period(period), c.period) << c.type;
    if (c.period) {
      EXPECT_DOUBLE_EQ(period, 2000 / 1e6) << c.type;
    }
    // Restores 99 for each type, as an earlier pass may have left the model's 500 and hidden a
    // range that should have been kept.
    camera.m_cmdSHT.set_range(1, 99, 1, 7);
    camera.update_countranges();
    EXPECT_EQ(camera.m_cmdSHT.get_range()->max, c.ownShtRange ? 99 : 500) << c.type;
  }
}

TEST_F(services_camera, usw_widths_share_a_limit_with_uso) {
  camera.m_uswOffset = 1e-6;
  camera.m_usoOffset = 2e-6;
  camera.m_uswUnit = 1e-6;
  camera.m_usoUswLimit = 100;
  give(camera.m_cmdUSO, 0, 100, 1, 30);
  give(camera.m_cmdUSW, 1, 100, 1, 90);
  camera.m_cmdUSW.set_default(90);
  timing_range range;
  ASSERT_TRUE(camera.get_uswtime_range(range));
  EXPECT_DOUBLE_EQ(range.min, 2e-6);
  // USO at 30 leaves 70 of the shared 100 counts, so the longest width is the 1 µs offset plus 70
  // µs, although USW alone would go to 100.
  EXPECT_DOUBLE_EQ(range.max, 1e-6 + 70e-6);
  double out = 0;
  camera.get_min_uswtime(out);
  // The minimum starts from the USW default of 90 and is cut to the same 70 counts.
  EXPECT_DOUBLE_EQ(out, 1e-6 + 70e-6);
  int32_t count = 0;
  camera.uswtime_to_count(1, count);
  // The conversion to a count stops at 100, not at the 70 that USO leaves.
  EXPECT_EQ(count, 100);
  camera.usotime_to_count(10.5e-6, count);
  // Taking off the 2 µs USO offset leaves 8.5 µs, and the half count goes up to 9.
  EXPECT_EQ(count, 9);
}

}  // namespace
}  // namespace zyra
