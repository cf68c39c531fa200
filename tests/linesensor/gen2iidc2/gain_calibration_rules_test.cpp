/*
 * Checks the rules that turn a camera's numeric limits into the choices offered for gain
 * calibration: intervals, averaging counts, regions, banks and sample counts. The limits are
 * passed in by hand, so no camera or register map takes part. The two list builders run over
 * tables of lower limit, upper limit and step with the list expected from them, and separate tests
 * hold those lists to 1024 entries. The remaining rules are called directly with values at the
 * edges of their ranges.
 */
#include "linesensor/gen2iidc2/gain_calibration_rules.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

struct interval_case {
  const char* what;
  double lo, hi, step;
  // Intervals are counted in camera steps, while the expected list is in the camera's own units.
  // With limits 2 to 16 and a step of 2, an entry of 3 becomes 6 and 8 becomes 16, but 9 would be
  // 18 and is dropped.
  std::vector<double> intervals;
  std::vector<int32_t> expected;
};

// The model's intervals within the camera's range, in the camera's steps.
TEST(correction_intervals, keep_the_models_intervals_within_the_cameras_range) {
  const interval_case cases[] = {
      {"1 to 8 in ones", 1, 8, 1, {1, 3, 5, 10}, {1, 3, 5}},
      {"no model list", 1, 8, 1, {}, {}},
      {"steps of 2: 2 to 16 holds steps 1 to 8", 2, 16, 2, {1, 3, 8, 9}, {2, 6, 16}},
      {"repeats and disorder", 1, 8, 1, {5, 1.5, 1, 5}, {1, 5}},
      {"a step that is no whole one", 0.5, 4, 0.5, {1, 2}, {}},
      {"a step of 0", 1, 8, 0, {1, 2}, {}},
  };
  for (const interval_case& each : cases)
    EXPECT_EQ(correction_interval_choices(each.lo, each.hi, each.step, each.intervals), each.expected) << each.what;
}

TEST(correction_intervals, build_no_list_past_1024) {
  // The bound applies to the distinct results, not to the input: 5000 copies of 1 give one entry,
  // while 3000 different intervals, all within 1 to 5000, stop at 1024.
  const std::vector<double> many(5000, 1.0);
  std::vector<double> distinct;
  for (int32_t i = 1; i <= 3000; ++i) distinct.push_back(i);
  EXPECT_EQ(correction_interval_choices(1, 5000, 1, many).size(), 1u);
  EXPECT_EQ(correction_interval_choices(1, 5000, 1, distinct).size(), 1024u);
}

struct averaging_case {
  const char* what;
  double lo, hi, step;
  std::vector<int32_t> expected;
};

// No averaging, then the camera's counts.
TEST(line_averaging, offers_1_and_the_cameras_counts) {
  // The list starts with 1 even where the camera's range does not hold it. Reversed limits are put
  // in order, and a step of 0 or less leaves 1 and the lower limit.
  const averaging_case cases[] = {
      {"2 to 16 in twos", 2, 16, 2, {1, 2, 4, 6, 8, 10, 12, 14, 16}},
      {"1 to 3: 1 once", 1, 3, 1, {1, 2, 3}},
      {"reversed limits", 4, 2, 1, {1, 2, 3, 4}},
      {"a step of 0", 4, 8, 0, {1, 4}},
      {"a negative step", 4, 8, -1, {1, 4}},
      {"one count", 8, 8, 1, {1, 8}},
  };
  for (const averaging_case& each : cases)
    EXPECT_EQ(line_averaging_choices(each.lo, each.hi, each.step), each.expected) << each.what;
}

TEST(line_averaging, builds_no_list_past_1024) {
  EXPECT_EQ(line_averaging_choices(2, 1e6, 1).size(), 1024u);
  // Crossing the range in steps of 1e-12 would take about 1e18 of them, yet the result must still
  // be a list of two.
  EXPECT_EQ(line_averaging_choices(2, 1e6, 1e-12).size(), 2u);
}

TEST(correction_regions, move_within_the_largest_size) {
  iidc2regionlimits limits{};
  // Words 0 and 1 are the position's minimum and step, words 2 to 4 the size's minimum, step and
  // maximum. The last position leaves room for the smallest region: 4096 - 8 = 4088.
  limits[0] = 0;
  limits[1] = 4;
  limits[2] = 8;
  limits[3] = 4;
  limits[4] = 4096;
  const correction_region_ranges r = correction_region_ranges_of(limits);
  EXPECT_EQ(r.positionMin, 0);
  EXPECT_EQ(r.positionMax, 4088);
  EXPECT_EQ(r.positionStep, 4);
  EXPECT_EQ(r.sizeMin, 8);
  EXPECT_EQ(r.sizeMax, 4096);
  EXPECT_EQ(r.sizeStep, 4);
  EXPECT_TRUE(r.positionMoves);
  EXPECT_TRUE(r.sizeChanges);
  // One size only, or no step: neither is chosen.
  limits[2] = 4096;
  EXPECT_FALSE(correction_region_ranges_of(limits).sizeChanges);
  EXPECT_FALSE(correction_region_ranges_of(limits).positionMoves);
  // The smallest size goes back to 8 so that the range is open again and the zero steps alone
  // decide.
  limits[2] = 8;
  limits[1] = 0;
  limits[3] = 0;
  EXPECT_FALSE(correction_region_ranges_of(limits).positionMoves);
  EXPECT_FALSE(correction_region_ranges_of(limits).sizeChanges);
}

TEST(calibration_banks, run_up_to_the_highest_bit) {
  EXPECT_EQ(highest_bank(0x5), 2);
  EXPECT_EQ(highest_bank(0x8), 3);
  EXPECT_EQ(highest_bank(0x80000000u), 31);
  // An empty mask gives no value, since 0 would read as bank 0.
  EXPECT_EQ(highest_bank(0), std::nullopt);
}

TEST(calibration_samples, are_the_powers_of_two_up_to_the_most) {
  EXPECT_EQ(calibration_sample_choices(100), (std::vector<int32_t>{1, 2, 4, 8, 16, 32, 64}));
  EXPECT_EQ(calibration_sample_choices(1), (std::vector<int32_t>{1}));
  EXPECT_TRUE(calibration_sample_choices(0.5).empty());
  // The list ends at 2 to the power 30, the largest power of two an int32_t holds, so 31 entries
  // are the most.
  EXPECT_EQ(calibration_sample_choices(1e12).size(), 31u);
}

}  // namespace
}  // namespace zyra
