// Rounding a time up to whole steps of a grid that is given in decimals.
#pragma once

#include <cmath>
#include <limits>

namespace zyra {

// Rounds a quotient of two times up to a whole number of steps. A time and a step given in
// decimals are seldom exact in binary, so a time on the grid can divide to a hair above its count
// (0.001 / 1e-6 gives 1000.0000000000001); a quotient within that division's rounding error of a
// whole number is that number.
inline constexpr double step_division_error = 4 * std::numeric_limits<double>::epsilon();
// The same for a time that a camera holds as a 32-bit float: 0.013 is a hair above it there.
inline constexpr double single_step_division_error = 4 * std::numeric_limits<float>::epsilon();

inline double ceil_steps(double quotient, double error = step_division_error) {
  const double nearest = std::nearbyint(quotient);
  return std::abs(quotient - nearest) <= error * std::abs(quotient) ? nearest : std::ceil(quotient);
}

// The same downwards: a rate on its grid that comes back from a period (1 / (1 / 1.51) is a hair
// below 1.51) keeps its step.
inline double floor_steps(double quotient) {
  const double nearest = std::nearbyint(quotient);
  return std::abs(quotient - nearest) <= step_division_error * std::abs(quotient) ? nearest : std::floor(quotient);
}

// Rounds a time up to whole multiples of a positive quantum; a quantum of 0 leaves it.
inline double round_up_to_grid(double seconds, double quantum, double error = step_division_error) {
  return quantum > 0 ? ceil_steps(seconds / quantum, error) * quantum : seconds;
}

}  // namespace zyra
