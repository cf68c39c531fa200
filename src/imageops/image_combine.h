// The element rules of the two-image operations. Products and sums go through double precision and
// are truncated into an integer pixel; a difference into an integer pixel truncates its operands
// first and wraps.
#pragma once

#include "imageops/image.h"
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

// The gain step of a camera frame: the product in double precision, limited to the range of an 8- or
// 16-bit pixel instead of keeping its low bits.
struct limited_multiply_rule {
  template <class D, class A, class B>
  D apply(A a, B b) const {
    return limit_to_pixel<D>(to_double(a) * to_double(b));
  }
};

// dst = a x b by the rule above, with the checks and codes of imagebuf::multiply.
result multiply_limited(imagebuf& dst, const imagebuf* a, const imagebuf* b);

}  // namespace zyra
