#include "base/value_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace zyra {
namespace {

constexpr int32_t count_of(int32_t points) { return static_cast<int32_t>(static_cast<uint32_t>(points) << 24); }
constexpr int32_t k_nearest = static_cast<int32_t>(grid_query::nearest);

struct grid_case {
  double value;
  int32_t option;
  bool ok;
  double expected;
};

TEST(stepgrid_query_value, moves_over_the_grid) {
  // The grid 0, 2.5, 5, 7.5, 10.
  for (const grid_case& c : {
           grid_case{3.1, 0, true, 5},
           grid_case{3.1, k_nearest, true, 2.5},
           grid_case{3.1, count_of(1), true, 7.5},
           grid_case{3.1, count_of(-1), true, 2.5},
           grid_case{3.1, count_of(2), true, 10},
           grid_case{3.1, count_of(3), false, 3.1},
           grid_case{5.0000000001, 0, true, 5},
           grid_case{6.25, k_nearest, true, 5},
           grid_case{10, count_of(1), false, 10},
           grid_case{0, count_of(-1), false, 0},
           grid_case{-3, 0, true, 0},
           grid_case{7.5, count_of(-2), true, 2.5},
           grid_case{7.5, 1, true, 5},  // a top byte of 0 is one point down
           grid_case{12, 0, true, 10},
           grid_case{3.1, static_cast<int32_t>(grid_query::single_precision), true, 5},
       }) {
    double value = c.value;
    EXPECT_EQ(stepgrid_query_value(value, 0, 10, 2.5, c.option).succeeded(), c.ok) << c.value << " " << c.option;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.value << " " << c.option;
  }
}

TEST(stepgrid_query_value, tolerance_is_the_step_divided_by_a_million) {
  // 18.7 / 1e6 is 1.87e-05 exactly as the camera reports it; 18.7 * 1e-6 lies just below it and
  // would push the value up to the next point.
  double value = 18.7 / 1000000.0;
  EXPECT_TRUE(stepgrid_query_value(value, 0, 187, 18.7, 0).succeeded());
  EXPECT_EQ(value, 0);
}

TEST(stepgrid_query_value, refuses_what_is_no_grid) {
  double value = 3;
  EXPECT_EQ(stepgrid_query_value(value, 0, 10, 0, 0).code(), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(stepgrid_query_value(value, 0, 10, -1, 0).code(), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(stepgrid_query_value(value, 10, 0, 1, 0).code(), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(value, 3);
  // A wide grid is stepped without walking it.
  value = 1e8 + 0.5;
  EXPECT_TRUE(stepgrid_query_value(value, 0, 2e9, 1, 0).succeeded());
  EXPECT_EQ(value, 1e8 + 1);
}

// The rules a camera's grid applies before the option moves the value: no tolerance (an exposure
// grid), a thousandth of a step (a line-interval grid), intervals queried as rates, and a camera
// that takes a rate as the interval at or below it.
constexpr grid_rule k_exact{};
constexpr grid_rule k_interval{.onPointDivisor = k_thousandthOfAStep};
constexpr grid_rule k_rate{.onPointDivisor = k_thousandthOfAStep, .reciprocal = true};
constexpr grid_rule k_rateBelow{.onPointDivisor = k_thousandthOfAStep, .reciprocal = true, .placesBelow = true};
// A line-interval grid whose option with a count of 0 leaves the value at its place.
constexpr grid_rule k_intervalKeepsZero{.onPointDivisor = k_thousandthOfAStep, .zeroCountStays = true};
constexpr grid_rule k_rateBelowKeepsZero{
    .onPointDivisor = k_thousandthOfAStep, .reciprocal = true, .placesBelow = true, .zeroCountStays = true};
constexpr auto k_single = static_cast<int32_t>(grid_query::single_precision);
constexpr int32_t k_noCount = 0x00000001;  // an option with no count of points in its top byte

struct rule_case {
  const char* what;
  double value;
  int32_t option;
  grid_rule rule;
  double expected;  // NaN: out of range, the value unchanged
};

void expect_query(const value_grid& grid, const rule_case& c) {
  double value = c.value;
  const result answer = query_on_grid(grid, value, c.option, c.rule);
  if (std::isnan(c.expected)) {
    EXPECT_EQ(answer.code(), ZYRAERR_OUTOFRANGE) << c.what;
    EXPECT_TRUE(value == c.value || std::isnan(c.value)) << c.what;
  } else {
    EXPECT_EQ(answer.code(), ZYRA_OK) << c.what;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.what;
  }
}

// The grid of intervals 10, 20, ... 1000.
TEST(query_on_grid, places_and_moves_the_value_by_the_rule_and_the_option) {
  const std::optional<value_grid> grid = value_grid::over(10, 1000, 10);
  ASSERT_TRUE(grid);
  const double refused = std::nan("");
  for (const rule_case& c : {
           rule_case{"between points goes up", 25, 0, k_interval, 30},
           rule_case{"a thousandth of a step above a point is on it", 20.005, 0, k_interval, 20},
           rule_case{"without tolerance a hair above a point goes up", 20.005, 0, k_exact, 30},
           rule_case{"below the grid", 5, 0, k_interval, 10},
           rule_case{"above the grid", 2000, 0, k_interval, 1000},
           rule_case{"nearest below", 24, k_nearest, k_interval, 20},
           rule_case{"nearest above", 26, k_nearest, k_interval, 30},
           rule_case{"nearest on a tie is the lower", 25, k_nearest, k_exact, 20},
           // As rates 1/20 - 1/25 is larger than 1/25 - 1/30, so 30 is the nearer rate.
           rule_case{"the nearer rate at the middle interval is the longer", 25, k_nearest, k_rate, 30},
           rule_case{"the nearer rate near the shorter interval", 23, k_nearest, k_rate, 20},
           rule_case{"nearest at the bottom", 10, k_nearest, k_interval, 10},
           rule_case{"a rate takes the interval below", 25, 0, k_rateBelow, 20},
           rule_case{"a rate on a point stays there", 20.005, 0, k_rateBelow, 20},
           // Placed below, the neighbours are the place and the point above it.
           rule_case{"the nearer rate of an interval placed below", 27, k_nearest, k_rateBelow, 30},
           rule_case{"the nearer rate of an interval placed below, lower side", 22, k_nearest, k_rateBelow, 20},
           rule_case{"single precision goes up", 25, k_single, k_interval, 30},
           rule_case{"single precision placed below", 25, k_single, k_rateBelow, 20},
           // 999.99999 is 1000 in single precision: the top point, not the one below it.
           rule_case{"single precision compares the top end in single precision", 999.99999, k_single, k_rateBelow,
                     1000},
           rule_case{"one up", 20, count_of(1), k_interval, 30},
           rule_case{"one down", 20, count_of(-1), k_interval, 10},
           rule_case{"a rate step up is an interval step down", 20, count_of(1), k_rate, 10},
           rule_case{"no count steps one down", 30, k_noCount, k_exact, 20},
           rule_case{"no count steps one down a line-interval grid", 30, k_noCount, k_interval, 20},
           rule_case{"no count steps one down in rates too", 30, k_noCount, k_rate, 20},
           rule_case{"no count at the bottom is refused", 10, k_noCount, k_interval, refused},
           rule_case{"a grid that keeps no count leaves the value at its place", 25, k_noCount, k_intervalKeepsZero,
                     30},
           rule_case{"it keeps a rate at its place below", 25, k_noCount, k_rateBelowKeepsZero, 20},
           rule_case{"it keeps the bottom point", 10, k_noCount, k_intervalKeepsZero, 10},
           rule_case{"it still steps a counted option", 30, count_of(-1), k_intervalKeepsZero, 20},
           rule_case{"up from the top is refused", 1000, count_of(1), k_interval, refused},
           rule_case{"up past the top is refused", 990, count_of(2), k_interval, refused},
           rule_case{"down from the bottom is refused", 10, count_of(-1), k_interval, refused},
           rule_case{"a rate step up from the bottom is refused", 10, count_of(1), k_rate, refused},
           rule_case{"not a number", refused, 0, k_interval, refused},
       }) {
    expect_query(*grid, c);
  }
}

// The intervals 10, 20, ... 1000 up to a top limit of 996: the top point lies above the limit. A
// rate placed below takes the point below it there too, unless its rule keeps the top point.
TEST(query_on_grid, a_rate_at_the_top_limit_is_placed_by_the_rule) {
  const std::optional<value_grid> grid = value_grid::over(10, 996, 10);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->point(grid->last()), 1000);
  constexpr grid_rule k_keepsTop{
      .onPointDivisor = k_thousandthOfAStep, .reciprocal = true, .placesBelow = true, .topStays = true};
  for (const rule_case& c : {
           rule_case{"the top limit goes below", 996, 0, k_rateBelow, 990},
           rule_case{"past the top limit goes below", 998, 0, k_rateBelow, 990},
           rule_case{"the top limit keeps the top point", 996, 0, k_keepsTop, 1000},
           rule_case{"past the top limit keeps the top point", 998, 0, k_keepsTop, 1000},
           rule_case{"below the top limit still goes below", 995, 0, k_keepsTop, 990},
           rule_case{"from the kept top point a lower rate is refused", 996, count_of(-1), k_keepsTop, std::nan("")},
           rule_case{"from the kept top point a higher rate is the point below", 996, count_of(1), k_keepsTop, 990},
       }) {
    expect_query(*grid, c);
  }
}

// A camera that gives no step leaves the single point at its lower limit, and nothing to step to.
TEST(query_on_grid, without_a_step_the_lower_limit_is_the_only_point) {
  EXPECT_FALSE(value_grid::over(10, 1000, 0));
  EXPECT_FALSE(value_grid::over(1000, 10, 1));
  const value_grid point = value_grid::over_or_point(10, 1000, 0);
  for (const int32_t option : {0, k_nearest, k_single}) {
    double value = 500;
    EXPECT_EQ(query_on_grid(point, value, option, k_rate).code(), ZYRA_OK);
    EXPECT_EQ(value, 10);
  }
  for (const int32_t option : {count_of(1), count_of(-1)}) {
    double value = 10;
    EXPECT_EQ(query_on_grid(point, value, option, k_interval).code(), ZYRAERR_OUTOFRANGE);
  }
}

TEST(query_on_grid, a_grid_of_millions_of_points_is_searched_exactly) {
  const std::optional<value_grid> grid = value_grid::over(0, 1, 1e-7);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->last(), 10000000);
  for (const int64_t i : {int64_t{1}, int64_t{4567891}, int64_t{9999999}}) {
    double value = grid->point(i) + 0.3e-7;
    ASSERT_EQ(query_on_grid(*grid, value, 0, k_interval).code(), ZYRA_OK);
    EXPECT_EQ(value, grid->point(i + 1));
  }
}

TEST(clamp_ceil, clamps_then_raises) {
  EXPECT_EQ(clamp_ceil(2.2, 1, 10), 3);
  EXPECT_EQ(clamp_ceil(0.5, 1, 10), 1);
  EXPECT_EQ(clamp_ceil(12.0, 1, 10), 10);
  EXPECT_EQ(clamp_ceil(10.0, 1, 10), 10);
  EXPECT_EQ(clamp_ceil(std::nan(""), 1, 10), 1);
}

TEST(round_decimal7, halves_go_to_even) {
  for (const auto& [in, out] : {std::pair{0.00000005, 0.0}, std::pair{0.00000025, 0.0000002},
                                std::pair{0.00000015, 0.0000002}, std::pair{1.23456789, 1.2345679}}) {
    double value = in;
    EXPECT_DOUBLE_EQ(round_decimal7(value), out) << in;
    EXPECT_DOUBLE_EQ(value, out) << in;
  }
}

}  // namespace
}  // namespace zyra
