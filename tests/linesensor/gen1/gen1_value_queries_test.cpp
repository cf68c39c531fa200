/*
 * Checks how a requested line rate, line speed or exposure time is turned into one the camera can
 * take. A query gets the request by reference and rewrites it in place, so the tests compare both
 * its result code and the value left behind. The option word chooses between a plain check,
 * rounding to the grid and a step up or down, and the range supplies the bounds and the grid.
 * Exposures take their range from the command set instead of an argument.
 */
#include "linesensor/gen1/value_queries.h"

#include <gtest/gtest.h>

#include <cmath>

#include "linesensor/gen1/commands/command_set.h"

namespace zyra {
namespace {

constexpr uint32_t k_next = 0x01000000u;
constexpr uint32_t k_previous = 0xFF000000u;

// `answer` is what the variable holds after the call, for refused requests too: a step that is out
// of range must leave the request as it was.
struct query_case {
  const char* what;
  double request;
  uint32_t option;
  int32_t code;
  double answer;
};

TEST(gen1_value_queries, line_rates_check_round_and_step_on_their_grid) {
  const real_limits rates{100, 2000, 1};
  // On a grid of 1, the request 1000.4 lies in the cell from 1000 to 1001. The next is one step
  // past the upper point, 1002, and the previous is the lower point, 1000. The first and last
  // cells refuse the outward step, while a request outside the range steps onto the nearer bound.
  const query_case cases[] = {
      {"a check keeps a value inside", 1000.4, 0, ZYRA_OK, 1000.4},
      {"a check bounds one outside", 50, 0, ZYRA_OK, 100},
      {"the nearest", 1000.4, k_queryNearest, ZYRA_OK, 1000},
      {"the nearest, above the range", 2500, k_queryNearest, ZYRA_OK, 2000},
      {"single precision rounds up", 1000.4, k_queryNearestSingle, ZYRA_OK, 1001},
      {"the next beyond the grid point above", 1000.4, k_next, ZYRA_OK, 1002},
      {"the previous", 1000.4, k_previous, ZYRA_OK, 1000},
      {"no next in the last cell", 1999.5, k_next, ZYRAERR_OUTOFRANGE, 1999.5},
      {"no previous in the first cell", 100.5, k_previous, ZYRAERR_OUTOFRANGE, 100.5},
      {"below the range the next is the minimum", 50, k_next, ZYRA_OK, 100},
      {"above the range the previous is the maximum", 2500, k_previous, ZYRA_OK, 2000},
  };
  for (const query_case& c : cases) {
    double v = c.request;
    EXPECT_EQ(query_line_rate(v, rates, c.option).code(), c.code) << c.what;
    EXPECT_NEAR(v, c.answer, 1e-9) << c.what;
  }
}

TEST(gen1_value_queries, a_range_without_a_step_only_bounds) {
  // A line speed that got no range of its own: no division by its step.
  const real_limits unstepped{0.5, 3.0, 0};
  for (uint32_t option : {0u, k_queryNearest, k_queryNearestSingle}) {
    double v = 5;
    // The range is per minute and the value per second, so 180 becomes a limit of 3.0 and the
    // request of 5 is cut to it.
    EXPECT_EQ(query_line_speed(v, {30, 180, 0}, option).code(), ZYRA_OK);
    EXPECT_DOUBLE_EQ(v, 3.0) << option;
    v = 1.2345;
    EXPECT_EQ(query_line_rate(v, unstepped, option).code(), ZYRA_OK);
    EXPECT_FALSE(std::isnan(v));
    EXPECT_NEAR(v, 1.2345, 1e-6) << option;
  }
  double v = 1;
  // The request lies well inside the range, but without a step there is no grid point to move to,
  // so it is refused.
  EXPECT_EQ(query_line_rate(v, unstepped, k_next).code(), ZYRAERR_OUTOFRANGE);
}

TEST(gen1_value_queries, line_speeds_step_per_minute) {
  double v = 50;  // per second, 3000 per minute
  // 50 per second is 3000 per minute; one step of 6 makes 3006, which is 50.1 per second.
  EXPECT_EQ(query_line_speed(v, {60, 6000, 6}, k_next).code(), ZYRA_OK);
  EXPECT_NEAR(v, 50.1, 1e-9);
  // 50.04 per second is 3002.4 per minute. The grid points around it are 3000 and 3006, and the
  // nearer one is 50.0 per second.
  v = 50.04;
  EXPECT_EQ(query_line_speed(v, {60, 6000, 6}, k_queryNearest).code(), ZYRA_OK);
  EXPECT_NEAR(v, 50.0, 1e-9);
}

TEST(gen1_value_queries, exposures_go_by_whole_microseconds) {
  xcmdset set;
  set.m_cmdET.set_range(0.0001, 0.01, 1e-6, 0.0001);
  // A plain check moves an exposure up to the grid, 1234.4 to 1235 microseconds, where a line
  // rate's plain check keeps a value between grid points.
  const query_case cases[] = {
      {"a check rounds up", 0.0012344, 0, ZYRA_OK, 0.001235},
      {"the nearest", 0.0012344, k_queryNearest, ZYRA_OK, 0.001234},
      {"single precision takes the upper unless nearly on the lower", 0.0012344, k_queryNearestSingle, ZYRA_OK,
       0.001235},
      {"the next", 0.001234, k_next, ZYRA_OK, 0.001235},
      {"no previous at the minimum", 0.0001, k_previous, ZYRAERR_OUTOFRANGE, 0.0001},
      {"below the range the next is the minimum", 0.00005, k_next, ZYRA_OK, 0.0001},
  };
  for (const query_case& c : cases) {
    double v = c.request;
    EXPECT_EQ(query_exposure(v, set, 1, c.option).code(), c.code) << c.what;
    EXPECT_NEAR(v, c.answer, 1e-12) << c.what;
  }
  // In the TDI mode the property counts the stages over the binning.
  double v = 0.0024688;
  // With a factor of 2 the rounding is done on the single exposure: 0.0024688 / 2 is 0.0012344,
  // which goes up to 0.001235 and is doubled again to 0.00247.
  EXPECT_EQ(query_exposure(v, set, 2, 0).code(), ZYRA_OK);
  EXPECT_NEAR(v, 0.00247, 1e-12);
}

}  // namespace
}  // namespace zyra
