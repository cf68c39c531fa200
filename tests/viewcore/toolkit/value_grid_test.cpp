// Rounding onto an even grid by the host's query options, for values and for intervals that the
// host sees as rates.
#include "viewcore/toolkit/value_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zyra {
namespace {

constexpr auto k_nearest = static_cast<int32_t>(0x80000000u);
constexpr auto k_single = static_cast<int32_t>(0x81000000u);
constexpr int32_t k_up2 = 0x2000000;
constexpr int32_t k_down1 = -0x1000000;
constexpr grid_tolerance k_thousandth{.stepDivisor = 1000};

struct grid_case {
  const char* what;
  double value;
  int32_t option;
  double expected;  // NaN: out of range, value unchanged
};

void check(const value_grid& grid, const grid_case& c, bool reciprocal) {
  double value = c.value;
  const result answer = reciprocal ? query_on_reciprocal_grid(grid, value, c.option, k_thousandth)
                                   : query_on_grid(grid, value, c.option, k_thousandth);
  if (std::isnan(c.expected)) {
    EXPECT_EQ(answer.code(), ZYRAERR_OUTOFRANGE) << c.what;
    EXPECT_TRUE(value == c.value || (std::isnan(value) && std::isnan(c.value))) << c.what;
  } else {
    EXPECT_EQ(answer.code(), ZYRA_OK) << c.what;
    EXPECT_NEAR(value, c.expected, 1e-9) << c.what;
  }
}

TEST(value_grid, values_round_and_step_by_the_option) {
  const auto grid = value_grid::over(1, 10, 0.5);  // 1, 1.5, ... 10
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->last(), 18);
  const double nan = std::nan("");
  for (const grid_case& c : {
           grid_case{"at or above", 2.2, 0, 2.5},
           grid_case{"within a thousandth below a point", 2.5 - 0.0004, 0, 2.5},
           grid_case{"a tie goes down", 2.25, k_nearest, 2.0},
           grid_case{"nearer above", 2.3, k_nearest, 2.5},
           grid_case{"single precision", 2.2, k_single, 2.5},
           grid_case{"two up", 2.2, k_up2, 3.5},
           grid_case{"one down", 2.2, k_down1, 2.0},
           grid_case{"past the top", 9.8, k_up2, nan},
           grid_case{"below the bottom", 0.5, k_down1, nan},
           grid_case{"NaN", nan, 0, nan},
       }) {
    check(*grid, c, false);
  }
}

TEST(value_grid, intervals_round_as_their_rates) {
  const auto grid = value_grid::over(10, 1000, 1);  // intervals 10 ... 1000
  ASSERT_TRUE(grid);
  const double nan = std::nan("");
  for (const grid_case& c : {
           grid_case{"the longest interval not above", 25.5, 0, 25},
           grid_case{"on a point", 25, 0, 25},
           grid_case{"single precision", 25.5, k_single, 25},
           grid_case{"the nearer rate", 25.8, k_nearest, 26},
           grid_case{"the nearer rate, other side", 25.2, k_nearest, 25},
           grid_case{"higher rates are shorter intervals", 25.5, k_up2, 23},
           grid_case{"a lower rate", 25.5, k_down1, 26},
           grid_case{"no higher rate", 10, k_up2, nan},
           grid_case{"no lower rate", 1000, k_down1, nan},
       }) {
    check(*grid, c, true);
  }
}

TEST(value_grid, a_grid_of_millions_of_points_is_searched_exactly) {
  const auto grid = value_grid::over(0, 1, 1e-7);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->last(), 10000000);
  for (int64_t i : {int64_t{1}, int64_t{4567891}, int64_t{9999999}}) {
    double value = grid->point(i) + 0.3e-7;
    ASSERT_EQ(query_on_grid(*grid, value, 0, k_thousandth).code(), ZYRA_OK);
    EXPECT_EQ(value, grid->point(i + 1));
  }
  EXPECT_FALSE(value_grid::over(0, 1, 0));
  EXPECT_FALSE(value_grid::over(1, 0, 1));
}

}  // namespace
}  // namespace zyra
