/*
 * Checks how the limits for exposure, line rate and line speed follow from vertical binning, once
 * through a clock model and once through timing parameters. A set is filled by hand, a binning is
 * chosen through "BG", and update_timingranges writes the resulting ranges into "ET", "SS" and
 * "LS". These ranges are stored values, so after a change of binning they are out of date until
 * the next update.
 */
#include "linesensor/gen1/commands/line_timing.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

constexpr int32_t k_binnings[] = {1, 2, 4, 8};

// A Z50123 at 5 MHz with "BG" offering every binning and the pitch code of 0.4 mm.
struct timed_set : xcmdset {
  timed_set() {
    m_pixelClock = 5e6;
    m_timedByParameters = true;
    m_timingModel = std::make_unique<xtiminginfo_Z50123>();
    m_pitchCode = 1;
    m_cmdBG.add_listvalues(0, k_binnings);
    m_cmdBG.add_listvalues(1, k_binnings);
  }
  void bin(int32_t vertical) { m_cmdBG.set_values(1, vertical); }
};

TEST(gen1_line_timing, the_clock_model_gives_line_time_and_ranges) {
  timed_set set;
  struct row {
    int32_t binning;
    double lineTime, shortest, slowest, fastest;
  } rows[] = {{1, 124e-6, 125e-6, 1000, 8000}, {2, 156e-6, 157e-6, 1000, 6400}};
  for (const row& r : rows) {
    set.bin(r.binning);
    const xtiminginfo& model = *set.m_timingModel;
    // The line time grows by 32 us per binning step: 124 us at 1, 156 us at 2, and 124 + 7 x 32 =
    // 348 us at 8. In both rows the shortest exposure is 1 us longer.
    EXPECT_NEAR(model.get_linetime(set), r.lineTime, 1e-12) << r.binning;
    ASSERT_TRUE(set.update_timingranges());
    EXPECT_NEAR(set.m_cmdET.range().min, r.shortest, 1e-12) << r.binning;
    EXPECT_DOUBLE_EQ(set.m_cmdET.range().max, 0.001);
    EXPECT_DOUBLE_EQ(set.m_cmdSS.range().min, r.slowest) << r.binning;
    EXPECT_DOUBLE_EQ(set.m_cmdSS.range().max, r.fastest) << r.binning;
    EXPECT_DOUBLE_EQ(set.m_cmdSS.default_value(), r.fastest);
  }
  // 0.4 mm at 1000 to 8000 lines per second.
  set.bin(1);
  // The loop ended at binning 2, whose 6400 lines per second would give 153.6 below, so the ranges
  // must be computed again.
  ASSERT_TRUE(set.update_timingranges());
  EXPECT_NEAR(set.m_cmdLS.range().min, 24.0, 1e-9);
  EXPECT_NEAR(set.m_cmdLS.range().max, 192.0, 1e-9);
  // Binning 8 has no rate limit: a line of 348 us, cut to thousandths.
  set.bin(8);
  const range_with_default rates = set.m_timingModel->get_linerate_range(set);
  EXPECT_DOUBLE_EQ(rates.max, 2873.563);
  EXPECT_DOUBLE_EQ(rates.min, 1000);
}

// A Z50108 behind a grabber channel with firmware below 3.04.
struct parameter_set : xcmdset {
  parameter_set() {
    m_timedByParameters = true;
    m_timing = {.ta = 32e-6, .tb = 32e-6, .tc = 32e-6, .te = 0, .tf = 20e-6, .pixels = 1536, .th = 4e-7, .tl = 6e-6};
    m_maxExposure = 0.0263;
    // A zero sets no bound: binning 8 takes its rates from the exposures, 1 / 1120.4 us = 892.538
    // and 1 / 0.0263 s = 38.022.
    m_rates = {.min = {38.023, 38.023, 0}, .max = {1358, 1358, 0}};
    m_pitchCode = 1;
    m_cmdBG.add_listvalues(0, k_binnings);
    m_cmdBG.add_listvalues(1, k_binnings);
  }
};

TEST(gen1_line_timing, parameters_give_the_shortest_exposure_by_binning) {
  parameter_set set;
  struct row {
    int32_t binning;
    double shortest, slowest, fastest;
  } rows[] = {{1, 672.4e-6, 38.023, 1358}, {2, 736.4e-6, 38.023, 1357.957}, {8, 1120.4e-6, 38.022, 892.538}};
  for (const row& r : rows) {
    set.m_cmdBG.set_values(1, r.binning);
    const range_with_default exposure = set.get_exposure_limits();
    // Unbinned, 1536 x 0.4 us = 614.4 us plus 58 us of fixed times gives 672.4 us. Each further
    // binning step adds 64 us, so binning 8 adds 448 us.
    EXPECT_NEAR(exposure.min, r.shortest, 1e-12) << r.binning;
    EXPECT_DOUBLE_EQ(exposure.max, 0.0263);
    EXPECT_DOUBLE_EQ(exposure.initial, exposure.min);
    ASSERT_TRUE(set.update_timingranges());
    EXPECT_DOUBLE_EQ(set.m_cmdSS.range().min, r.slowest) << r.binning;
    // The lower bound wins: 1 / 672.4 us is about 1487 and is held to 1358, while 1 / 736.4 us =
    // 1357.957 already lies below it.
    EXPECT_DOUBLE_EQ(set.m_cmdSS.range().max, r.fastest) << r.binning;
  }
  // A row for one binning replaces the parameters, but not the longest exposure.
  set.m_binningTiming[0] = {
      .binning = 4,
      .timing = {
          .ta = 16e-6, .tb = 16e-6, .tc = 16e-6, .te = 16e-6, .tf = 16e-6, .pixels = 1536, .th = 2.5e-7, .tl = 1e-5}};
  set.m_cmdBG.set_values(1, 4);
  const range_with_default exposure = set.get_exposure_limits();
  // In microseconds this is 48 + 384 + 10 + 96 = 538, the last term being three binning steps of
  // 32.
  EXPECT_NEAR(exposure.min, 16e-6 * 3 + 1536 * 2.5e-7 + 1e-5 + 32e-6 * 3, 1e-12);
  EXPECT_DOUBLE_EQ(exposure.max, 0.0263);
}

TEST(gen1_line_timing, no_exposure_range_leaves_the_rates) {
  xcmdset set;
  set.m_cmdSS.set_range(41.667, 1666.666, 0.001, 416.667);
  // With nothing to derive an exposure range from, the update reports false and the earlier rates
  // stay usable.
  EXPECT_FALSE(set.update_timingranges());
  EXPECT_DOUBLE_EQ(set.m_cmdSS.range().max, 1666.666);
}

}  // namespace
}  // namespace zyra
