// Clocks, sleeps and the system timer resolution. Every delay of the module goes through here, so
// that a test can run a camera's settling times faster: on POSIX the variable ZYRA_TIME_SCALE (a
// factor, 0.01 makes time run a hundred times faster) scales sleeps, waits, timers and the
// performance counter alike, in every copy of this layer in the process. The Windows library has
// no such switch.
#pragma once

#include <cstdint>

namespace zyra::platform {

// The performance counter and its ticks per second.
int64_t performance_counter();
int64_t performance_frequency();

// The system time in 100-ns units since 1601-01-01 UTC.
int64_t system_time_as_file_time();

struct utc_time {
  uint16_t year = 0;
  uint16_t month = 0;        // 1 to 12
  uint16_t day_of_week = 0;  // 0 Sunday
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t millisecond = 0;
};
utc_time utc_now();
utc_time local_now();

void sleep_ms(uint32_t ms);
// Gives the rest of the time slice to another thread.
void yield_processor();

// Raises the system timer resolution to `ms` milliseconds; each successful begin needs one end.
bool begin_timer_resolution(uint32_t ms);
void end_timer_resolution(uint32_t ms);

// The factor by which the clocks above run slower than real time: 1 but in tests.
double time_scale();

}  // namespace zyra::platform
