// The delay of an HSYNC-started output trigger, fitted below the next line sync.
#include "vexa/features/output_trigger_refit.h"

#include <gtest/gtest.h>

#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

constexpr double k_us = 1e-6;

TEST(output_trigger_refit, a_line_synced_delay_ends_before_the_next_line_by_the_shortest_pulse) {
  cmd_time_ch otd{"OTD", prop_group::output_trigger, "/P"};
  otd.set_range(0, 100 * k_us, 1 * k_us);
  struct fit_case {
    double delay;
    std::optional<line_sync_limit> limit;
    double expected;
  };
  const fit_case cases[] = {
      // 10 us lines, a 2 us pulse: 8 us would meet the next sync, so 7 us.
      {.delay = 50 * k_us, .limit = line_sync_limit{.line = 10 * k_us, .margin = 2 * k_us}, .expected = 7 * k_us},
      {.delay = 50 * k_us, .limit = line_sync_limit{.line = 10.5 * k_us, .margin = 0}, .expected = 10 * k_us},
      // A delay below the limit only goes onto the grid.
      {.delay = 3.7 * k_us, .limit = line_sync_limit{.line = 10 * k_us, .margin = 2 * k_us}, .expected = 3 * k_us},
      // Without the line sync the delay is lowered onto the grid and not clamped.
      {.delay = 150.5 * k_us, .limit = std::nullopt, .expected = 150 * k_us},
  };
  for (const fit_case& each : cases) {
    EXPECT_NEAR(fit_output_trigger_delay(otd, each.delay, each.limit), each.expected, 1e-12) << each.delay;
  }
}

}  // namespace
}  // namespace zyra
