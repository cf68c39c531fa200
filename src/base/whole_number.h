// Whole numbers for the module's 32-bit settings and sizes, the one way every part of it narrows a
// double or a 64-bit sum.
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

// A 64-bit count or size saturated to the 32-bit range.
constexpr int32_t saturated_int(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace zyra
