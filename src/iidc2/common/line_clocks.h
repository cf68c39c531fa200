// A line interval as the whole number of clocks a camera counts it in: the count that lasts at
// least the interval, a count a hair below a whole clock taken as that clock, within the camera's
// limits.
#pragma once

namespace zyra {

// `clocksPerSecond` above 0; `low` not above `high`.
double line_clock_count(double seconds, double clocksPerSecond, double low, double high);

}  // namespace zyra
