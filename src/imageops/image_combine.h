// The element rules of the two-image operations. Products and sums go through double precision and
// are truncated into an integer pixel; a difference into an integer pixel truncates its operands
// first and wraps.
#pragma once

#include "imageops/pixel_rules.h"

namespace zyra {

struct multiply_rule {
  template <class D, class A, class B>
  D apply(A a, B b) const {
    return narrow_double<D>(to_double(a) * to_double(b));
  }
};

struct add_rule {
  template <class D, class A, class B>
  D apply(A a, B b) const {
    return narrow_double<D>(to_double(a) + to_double(b));
  }
};

struct subtract_rule {
  template <class D, class A, class B>
  D apply(A a, B b) const {
    if constexpr (is_float_pixel<D>) {
      return to_double(a) - to_double(b);
    } else {
      return narrow<D>(wrap_sub(to_int(a), to_int(b)));
    }
  }
};

}  // namespace zyra
