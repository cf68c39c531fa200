// The module's clocks: milliseconds of the performance counter, for deadlines and frame times, and
// the system time as Unix seconds and microseconds, for time stamps that leave the module.
#pragma once

#include <cstdint>

namespace zyra {

// Milliseconds of the performance counter, rounded up or down to whole milliseconds.
int64_t clock_ms(bool round_up);

struct unix_time {
  int64_t seconds = 0;
  int64_t microseconds = 0;  // 0 to 999999
};
unix_time unix_time_now();

}  // namespace zyra
