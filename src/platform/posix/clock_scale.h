// Converts the layer's clocks between real time and the time that the module sees, which runs
// faster in tests (ZYRA_TIME_SCALE). Private to the POSIX back end.
#pragma once

#include <chrono>
#include <cstdint>

namespace zyra::platform::posix {

using real_clock = std::chrono::steady_clock;

// Real time of `ms` milliseconds of module time.
real_clock::duration real_duration_ms(uint32_t ms);
// Real time of a due time in 100-ns units of module time.
real_clock::duration real_duration_100ns(int64_t units);

}  // namespace zyra::platform::posix
