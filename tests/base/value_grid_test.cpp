#include "base/value_grid.h"

#include <gtest/gtest.h>

#include <cmath>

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
