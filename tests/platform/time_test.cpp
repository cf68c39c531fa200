#include <gtest/gtest.h>

#include "platform/time.h"

namespace zyra::platform {
namespace {

TEST(Time, PerformanceCounterMovesForwardThroughASleep) {
  ASSERT_GT(performance_frequency(), 0);
  int64_t before = performance_counter();
  sleep_ms(2);
  int64_t after = performance_counter();
  // The counter runs at the module's time, so a sleep of 2 ms moves it by at least 2 ms.
  EXPECT_GE(after - before, performance_frequency() * 2 / 1000);
}

TEST(Time, SystemTimeAndCalendarAgree) {
  // 2020-01-01 as a file time: the clock is past it, and the calendar says the same year or later.
  constexpr int64_t year_2020 = 132'223'104'000'000'000;
  EXPECT_GT(system_time_as_file_time(), year_2020);
  utc_time now = utc_now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.day_of_week, 6);
  EXPECT_LE(now.millisecond, 999);
}

TEST(Time, TimerResolutionCanBeRaisedAndRestored) {
  ASSERT_TRUE(begin_timer_resolution(1));
  end_timer_resolution(1);
  EXPECT_GT(time_scale(), 0.0);
}

}  // namespace
}  // namespace zyra::platform
