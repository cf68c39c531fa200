// The element rule of a conversion between pixel types: integers from doubles are truncated and keep
// their low bits, single precision is rounded to nearest.
#pragma once

#include <cfloat>
#include <cmath>

#include "imageops/pixel_rules.h"

namespace zyra {

// A double rounded to the nearest single, ties to even; beyond the single range the infinity of its
// sign. The range is tested first, since the cast itself is undefined out of range.
inline float to_single(double d) {
  constexpr double overflow_from = 0x1.ffffffp+127;  // halfway between FLT_MAX and the next power of two
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
    const float limit = std::fabs(d) >= overflow_from ? HUGE_VALF : FLT_MAX;
    return std::signbit(d) ? -limit : limit;
  }
  return static_cast<float>(d);
}

struct convert_rule {
  template <class D, class S>
  D apply(S s) const {
    if constexpr (std::is_same_v<D, float>) {
      return to_single(to_double(s));
    } else if constexpr (is_float_pixel<D>) {
      return static_cast<D>(s);
    } else {
      return narrow<D>(to_int(s));
    }
  }
};

}  // namespace zyra
