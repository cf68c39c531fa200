/*
 * Runs step_interval_grid over a grid from 10 to 1000, one table row per test. The option word
 * picks the move: up to a point, to the nearest point, or by a signed number of points. The query
 * then changes how that move is judged, by rate instead of interval, by the camera's own snapping,
 * or without tolerance. The value goes in and comes back through the same variable, so a row
 * checks both the returned code and what became of the value.
 */
#include "base/value_grid.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

constexpr int32_t k_snap = 0;
// The top bytes 0x80 and 0x81 select a way of rounding and are not taken as counts of -128 and
// -127.
constexpr auto k_nearest = static_cast<int32_t>(0x80000000u);
constexpr auto k_single = static_cast<int32_t>(0x81000000u);
// A stepping option carries a signed count of points in its top byte: 0x01 is one up, 0x02 two up,
// and 0xFF, read as -1, one down.
constexpr int32_t k_up = 0x01000000;
constexpr auto k_down = static_cast<int32_t>(0xFF000000u);
constexpr int32_t k_upTwo = 0x02000000;

struct grid_case {
  const char* what;
  double step;  // the grid runs from 10 to 1000
  double value;
  int32_t option;
  interval_grid_query query;
  int32_t code;
  double expected;  // the value afterwards, unchanged on a refusal
};

class interval_grid_test : public ::testing::TestWithParam<grid_case> {};

TEST_P(interval_grid_test, moves_the_value_as_the_option_asks) {
  const grid_case& c = GetParam();
  // The call writes through this argument and the parameter is const, so it works on a copy.
  double value = c.value;
  EXPECT_EQ(step_interval_grid(10, 1000, c.step, value, c.option, c.query).code(), c.code);
  EXPECT_DOUBLE_EQ(value, c.expected);
}

constexpr interval_grid_query k_plain{};
// With the rate flag, distance and direction are judged on 1 / value. From 23 the nearer point is
// 20, as 1/20 - 1/23 is about 0.0065 and 1/23 - 1/30 about 0.0101. One step up in rate takes 20 to
// 10.
constexpr interval_grid_query k_rate{.rate = true};
constexpr interval_grid_query k_snappingRate{.rate = true, .snapping = true};
// The counterpart to the query above: without the rate flag, snapping must change nothing, and 25
// still goes up to 30.
constexpr interval_grid_query k_snappingInterval{.rate = false, .snapping = true};
// Plain queries forgive a thousandth of a step: 20.005 lies 0.0005 steps above 20 and stays there.
// An exact query moves it on to 30.
constexpr interval_grid_query k_exact{.exact = true};
// The word is not 0, so it does not ask for a snap either.
constexpr int32_t k_noCount = 0x00000001;  // no count of points in the top byte

// Snapping clamps to the ends of the grid, so 5 becomes 10 and 2000 becomes 1000, but stepping
// does not. Two up from 990 would be 1010, so the step is refused and 990 kept rather than cut to
// 1000.
INSTANTIATE_TEST_SUITE_P(
    cases, interval_grid_test,
    ::testing::Values(
        grid_case{"between points goes up", 10, 25, k_snap, k_plain, ZYRA_OK, 30},
        grid_case{"a thousandth of a step above a point stays on it", 10, 20.005, k_snap, k_plain, ZYRA_OK, 20},
        grid_case{"below the grid", 10, 5, k_snap, k_plain, ZYRA_OK, 10},
        grid_case{"above the grid", 10, 2000, k_snap, k_plain, ZYRA_OK, 1000},
        grid_case{"a snapping camera takes the rate's point below", 10, 25, k_snap, k_snappingRate, ZYRA_OK, 20},
        grid_case{"snapping needs the rate flag", 10, 25, k_snap, k_snappingInterval, ZYRA_OK, 30},
        grid_case{"nearest below", 10, 24, k_nearest, k_plain, ZYRA_OK, 20},
        grid_case{"nearest above", 10, 26, k_nearest, k_plain, ZYRA_OK, 30},
        grid_case{"nearest on a tie is the lower", 10, 25, k_nearest, k_plain, ZYRA_OK, 20},
        // As rates 1/20 - 1/25 is larger than 1/25 - 1/30, so 30 is the nearer rate.
        grid_case{"nearest rate at the middle interval is the upper", 10, 25, k_nearest, k_rate, ZYRA_OK, 30},
        grid_case{"nearest rate near the lower", 10, 23, k_nearest, k_rate, ZYRA_OK, 20},
        grid_case{"nearest at the bottom", 10, 10, k_nearest, k_plain, ZYRA_OK, 10},
        grid_case{"single precision goes up", 10, 25, k_single, k_plain, ZYRA_OK, 30},
        grid_case{"single precision snapped", 10, 25, k_single, k_snappingRate, ZYRA_OK, 20},
        grid_case{"single precision at the top", 10, 1000, k_single, k_plain, ZYRA_OK, 1000},
        grid_case{"one step up", 10, 20, k_up, k_plain, ZYRA_OK, 30},
        grid_case{"one step down", 10, 20, k_down, k_plain, ZYRA_OK, 10},
        grid_case{"a rate step up is an interval step down", 10, 20, k_up, k_rate, ZYRA_OK, 10},
        grid_case{"up from the top is refused", 10, 1000, k_up, k_plain, ZYRAERR_OUTOFRANGE, 1000},
        grid_case{"up past the top is refused", 10, 990, k_upTwo, k_plain, ZYRAERR_OUTOFRANGE, 990},
        grid_case{"down from the bottom is refused", 10, 10, k_down, k_plain, ZYRAERR_OUTOFRANGE, 10},
        grid_case{"a rate step up from the bottom is refused", 10, 10, k_up, k_rate, ZYRAERR_OUTOFRANGE, 10},
        // The exposure's grid has no tolerance, and an option without a count steps one point down.
        grid_case{"exact: a hair above a point goes up", 10, 20.005, k_snap, k_exact, ZYRA_OK, 30},
        grid_case{"exact: nearest on a tie is the lower", 10, 25, k_nearest, k_exact, ZYRA_OK, 20},
        grid_case{"exact: no count steps one down", 10, 30, k_noCount, k_exact, ZYRA_OK, 20},
        grid_case{"exact: no count at the bottom is refused", 10, 10, k_noCount, k_exact, ZYRAERR_OUTOFRANGE, 10},
        grid_case{"exact: up from the top is refused", 10, 1000, k_up, k_exact, ZYRAERR_OUTOFRANGE, 1000},
        // A camera step of 0 leaves one point and no stepping.
        grid_case{"no step: the single point", 0, 500, k_snap, k_plain, ZYRA_OK, 10},
        grid_case{"no step: nearest", 0, 500, k_nearest, k_rate, ZYRA_OK, 10},
        grid_case{"no step: stepping is refused", 0, 10, k_up, k_plain, ZYRAERR_OUTOFRANGE, 10},
        grid_case{"no step: stepping down is refused", 0, 10, k_down, k_plain, ZYRAERR_OUTOFRANGE, 10}),
    [](const ::testing::TestParamInfo<grid_case>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique within the suite. Two descriptions that differ only in punctuation would therefore
      // collide.
      std::string name = info.param.what;
      // The cast matters because isalnum is undefined for a negative char.
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace zyra
