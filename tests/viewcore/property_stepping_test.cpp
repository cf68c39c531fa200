#include "viewcore/property_stepping.h"

#include <gtest/gtest.h>

#include <optional>

namespace zyra {
namespace {

struct step_case {
  double from;
  int32_t n;
  std::optional<double> to;  // none: the walk fails
};

void expect_walks(const step_grid& grid, bool single, std::initializer_list<step_case> cases) {
  for (const step_case& c : cases) {
    double x = c.from;
    const bool ok = single ? step_on_grid_single(grid, x, c.n) : step_on_grid(grid, x, c.n);
    EXPECT_EQ(ok, c.to.has_value()) << c.from << " by " << c.n;
    if (c.to) {
      EXPECT_NEAR(x, *c.to, 1e-6) << c.from << " by " << c.n;
    } else {
      EXPECT_EQ(x, c.from) << "a failed walk keeps the value";
    }
  }
}

TEST(step_on_grid, whole_steps_count_from_the_minimum) {
  expect_walks({.min = 0, .max = 100, .step = 10}, false,
               {{35, 1, 40}, {35, -1, 30}, {35, 7, 100}, {35, 8, std::nullopt}, {35, 0, std::nullopt}, {40, 0, 40}});
  // The grid of 1 to 9 by 2 is 1, 3, 5, 7, 9: 3 is on it, 4 is not.
  expect_walks({.min = 1, .max = 9, .step = 2}, false,
               {{3, 1, 5},
                {4, 1, 5},
                {4, -1, 3},
                {3, 0, 3},
                {8, 1, 9},
                {8, 2, std::nullopt},
                {2, -1, 1},
                {2, -2, std::nullopt}});
  // A grid whose validity is anchored at 0 tests whole steps the same way: 4 is on it.
  expect_walks({.min = 1, .max = 9, .step = 2, .onGridFromZero = true}, false, {{4, 1, 6}, {4, 0, 4}});
}

TEST(step_on_grid, ends_and_outside_values) {
  const step_grid grid{.min = 10, .max = 20, .step = 2};
  expect_walks(grid, false,
               {{5, 0, std::nullopt},
                {10, 0, 10},
                {5, 1, 12},
                {5, -1, std::nullopt},
                {25, -1, 18},
                {20, 0, 20},
                {25, 1, std::nullopt},
                {5, 6, std::nullopt}});
  step_grid rounding = grid;
  rounding.roundUp = true;
  expect_walks(rounding, false, {{5, 0, 10}, {25, 0, 20}, {11, 0, 12}, {11, 1, 14}, {11, -1, 10}});
}

TEST(step_on_grid, small_steps_allow_a_hundredth_of_a_step) {
  const step_grid grid{.min = 0, .max = 1, .step = 0.1};
  expect_walks(grid, false, {{0.3000000001, 1, 0.4}, {0.35, 1, 0.4}, {0.35, -1, 0.3}, {0.35, 0, std::nullopt}});
}

TEST(step_on_grid_single, differs_where_single_precision_cameras_do) {
  const step_grid grid{.min = 10, .max = 20, .step = 2};
  // Below the minimum the first step up is the minimum itself; above the maximum likewise.
  expect_walks(grid, true, {{5, 1, 10}, {5, 2, 12}, {25, -1, 20}, {25, -2, 18}, {13, 1, 14}, {12, 1, 14}});
  // Tenths count from the minimum with no range test.
  expect_walks({.min = 0, .max = 1, .step = 0.1}, true, {{0.35, 0, 0.4}, {0.95, 3, 1.3}});
  // Small steps have no tolerance: off by a little is off the grid.
  expect_walks({.min = 0, .max = 1, .step = 0.25}, true, {{0.5000001, 0, std::nullopt}, {0.5, 1, 0.75}});
}

TEST(step_sorted, reals_move_through_the_table) {
  const double table[] = {1.25, 2.5, 5};
  const struct {
    double from;
    int32_t n;
    std::optional<double> to;
  } cases[] = {{2.5, 1, 5}, {2.5, 0, 2.5},        {3, 0, std::nullopt},  {3, -1, 2.5},
               {3, 1, 5},   {3, 2, std::nullopt}, {0, -1, std::nullopt}, {9, -3, 1.25}};
  for (const auto& c : cases) {
    double x = c.from;
    EXPECT_EQ(step_sorted<double>(table, x, c.n), c.to.has_value()) << c.from << " by " << c.n;
    if (c.to) {
      EXPECT_EQ(x, *c.to);
    }
  }
  double x = 1;
  EXPECT_FALSE(step_sorted<double>({}, x, 0));
}

}  // namespace
}  // namespace zyra
