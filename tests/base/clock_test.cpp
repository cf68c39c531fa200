#include "base/clock.h"

#include <gtest/gtest.h>

#include "platform/time.h"

namespace zyra {
namespace {

TEST(Clock, MillisecondsRoundAsAskedAndMoveWithSleeps) {
  int64_t down = clock_ms(false);
  EXPECT_GE(clock_ms(true), down);
  platform::sleep_ms(3);
  EXPECT_GE(clock_ms(false) - down, 3);
}

TEST(Clock, UnixTimeSplitsSecondsAndMicroseconds) {
  unix_time now = unix_time_now();
  EXPECT_GT(now.seconds, 1'577'836'800) << "after 2020-01-01";
  EXPECT_GE(now.microseconds, 0);
  EXPECT_LT(now.microseconds, 1'000'000);
}

}  // namespace
}  // namespace zyra
