// The element rules of an image and a constant: the divisions, the plain sum and the two clamped
// sums of the offset step. An integer pixel takes the constant truncated, and a double source
// truncated, before the 32-bit sum wraps or is clamped.
#pragma once

#include "imageops/pixel_rules.h"

namespace zyra {

struct constant_divided_by_rule {
  double x;
  template <class D, class S>
  D apply(S s) const {
    return narrow_double<D>(x / to_double(s));
  }
};

struct divided_by_constant_rule {
  double x;
  template <class D, class S>
  D apply(S s) const {
    return narrow_double<D>(to_double(s) / x);
  }
};

struct add_constant_rule {
  double x;
  template <class D, class S>
  D apply(S s) const {
    if constexpr (is_float_pixel<D>) {
      return x + to_double(s);
    } else {
      return narrow<D>(wrap_add(trunc32(x), to_int(s)));
    }
  }
};

// Bound is 65535 or 255. A double destination truncates the double sum; an integer one sums integers.
template <int32_t Bound>
struct add_constant_clamp_rule {
  double x;
  template <class D, class S>
  D apply(S s) const {
    if constexpr (is_float_pixel<D>) {
      return store_clamp<Bound, D>(trunc32(x + to_double(s)));
    } else {
      return store_clamp<Bound, D>(wrap_add(trunc32(x), to_int(s)));
    }
  }
};
using add_constant_clamp16_rule = add_constant_clamp_rule<65535>;
using add_constant_clamp8_rule = add_constant_clamp_rule<255>;

}  // namespace zyra
