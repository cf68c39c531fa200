#include "examples/zyra-capture/listed_values.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zyra::capture {
namespace {

// The values that the example host lists for a range, counted by steps, so that a range at the
// largest finite number, where adding a step changes nothing, ends.
TEST(listed_values, a_range_is_listed_by_its_steps_and_always_ends) {
  constexpr double k_largest = std::numeric_limits<double>::max();
  struct listing {
    double min, max, step;
    std::vector<double> values;
  };
  const listing cases[] = {
      {1, 3, 0, {1, 2, 3}},      // no step counts as 1
      {0, 1, 0.5, {0, 0.5, 1}},  //
      {k_largest, k_largest, 0, {k_largest}},
      {0, 1000, 1, {}},    // too many values to list
      {0, 1, 1e-300, {}},  // so is a step too small to count
      {2, 1, 1, {}},       // an empty range
  };
  for (const listing& each : cases) {
    zyra_propattr attr{};
    attr.min = each.min;
    attr.max = each.max;
    attr.step = each.step;
    std::vector<double> seen;
    for_each_listed_value(attr, [&](double value) {
      seen.push_back(value);
      return false;
    });
    EXPECT_EQ(seen, each.values) << each.min << " .. " << each.max << " step " << each.step;
  }
}

}  // namespace
}  // namespace zyra::capture
