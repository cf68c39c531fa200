// A value as a whole number, the way every integer setting of the module reads a double.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zyra {

// Truncated towards zero; values outside the 32-bit range saturate, and NaN reads 0.
inline int32_t truncated_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace zyra
