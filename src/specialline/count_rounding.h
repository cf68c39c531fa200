// Times and rates become whole camera counts here. A time read back from a count and written again
// must give the same count, but a quotient in doubles lands a hair beside the whole number it
// stands for (49 x 2.5 us / 2.5 us is 49.00000000000001), so each rounding allows a millionth of a
// count before it moves to the next whole number. Results saturate to the 32-bit range; NaN is 0.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/whole_number.h"

namespace zyra {

inline constexpr double k_count_tolerance = 1e-6;

// The smallest whole count not below x.
inline int32_t ceil_count(double x) { return truncated_int(std::ceil(x - k_count_tolerance)); }
// The largest whole count not above x.
inline int32_t floor_count(double x) { return truncated_int(std::floor(x + k_count_tolerance)); }
// x without its fraction, towards zero.
inline int32_t trunc_count(double x) {
  return truncated_int(std::trunc(x < 0 ? x - k_count_tolerance : x + k_count_tolerance));
}

}  // namespace zyra
