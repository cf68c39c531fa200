// The element rules of the image operations for every pixel type, written out from the rules
// themselves: integers through a 64-bit detour, truncation through long double, so that a combination
// that reaches the wrong rule shows. The probe images reach the edges of the rules.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "image_fixture.h"

namespace zyra::pixel_rules {

using test::test_image;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class F>
void for_each_arith_type(F&& f) {
  f(std::type_identity<double>{});
  f(std::type_identity<int32_t>{});
  f(std::type_identity<uint16_t>{});
  f(std::type_identity<uint8_t>{});
}
template <class F>
void for_each_type(F&& f) {
  for_each_arith_type(f);
  f(std::type_identity<float>{});
}
// f(destination tag, source tag) for every pair of the four arithmetic types, or of all five.
template <bool WithSingle = false, class F>
void for_each_pair(F&& f) {
  const auto each = [](auto&& g) {
    if constexpr (WithSingle) {
      for_each_type(g);
    } else {
      for_each_arith_type(g);
    }
  };
  each([&](auto d) { each([&](auto s) { f(d, s); }); });
}

// Eight values of each type that reach the edges of the rules: wrapping, truncation, NaN, overflow.
template <class T>
std::vector<T> probes() {
  if constexpr (std::is_same_v<T, double>) return {0.0, 2.5, -0.6, 65535.9, 3.0e10, nan, -1.5, 256.7};
  if constexpr (std::is_same_v<T, float>) return {0.0f, 2.5f, -0.6f, 65535.9f, 3.0e10f, NAN, -1.5f, 256.7f};
  if constexpr (std::is_same_v<T, int32_t>) return {0, 3, -3, 70000, INT32_MAX, INT32_MIN, 200, 1};
  if constexpr (std::is_same_v<T, uint16_t>) return {0, 3, 65535, 300, 1, 200, 40000, 7};
  if constexpr (std::is_same_v<T, uint8_t>) return {0, 3, 255, 200, 1, 100, 7, 128};
}

template <class T>
test_image<T> probe_image(bool reversed = false) {
  std::vector<T> values = probes<T>();
  if (reversed) std::reverse(values.begin(), values.end());
  test_image<T> image(static_cast<int32_t>(values.size()), 1);
  for (size_t x = 0; x < values.size(); ++x) image.set(static_cast<int32_t>(x), 0, values[x]);
  return image;
}

inline int32_t ref_trunc32(double d) {
  const long double t = std::trunc(static_cast<long double>(d));
  return t >= INT32_MIN && t <= INT32_MAX ? static_cast<int32_t>(t) : INT32_MIN;
}
template <class T>
int64_t ref_int(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    return ref_trunc32(static_cast<double>(v));
  } else {
    return static_cast<int64_t>(v);
  }
}
// The low bits of an integer in the destination type.
template <class D>
D ref_low_bits(int64_t i) {
  const auto bits = static_cast<uint32_t>(static_cast<uint64_t>(i));
  if constexpr (std::is_same_v<D, int32_t>) {
    return static_cast<int32_t>(bits);
  } else {
    return static_cast<D>(bits & std::numeric_limits<D>::max());
  }
}
// A double result in the destination: as it is, or truncated to 32 bits and then its low bits.
template <class D>
D ref_store(double d) {
  if constexpr (std::is_floating_point_v<D>) {
    return static_cast<D>(d);
  } else {
    return ref_low_bits<D>(ref_trunc32(d));
  }
}
template <class D>
D ref_clamp(int64_t v, int64_t bound) {
  const int64_t clamped = v < 0 ? 0 : std::min(v, bound);
  if constexpr (std::is_floating_point_v<D>) {
    return static_cast<D>(clamped);
  } else {
    return ref_low_bits<D>(clamped);
  }
}

// A difference into an integer pixel truncates its operands and wraps.
template <class D, class A, class B>
D ref_difference(A a, B b) {
  if constexpr (std::is_floating_point_v<D>) {
    return double(a) - double(b);
  } else {
    return ref_low_bits<D>(ref_int(a) - ref_int(b));
  }
}
// A constant added to an integer pixel is truncated first, and the sum wraps.
template <class D, class S>
D ref_plus_constant(double x, S s) {
  if constexpr (std::is_floating_point_v<D>) {
    return x + double(s);
  } else {
    return ref_low_bits<D>(ref_trunc32(x) + ref_int(s));
  }
}
// The clamped sum: a double pixel truncates the double sum, an integer one wraps the integer sum.
template <class D, class S>
D ref_plus_constant_clamped(double x, S s, int64_t bound) {
  if constexpr (std::is_floating_point_v<D>) {
    return ref_clamp<D>(ref_trunc32(x + double(s)), bound);
  } else {
    return ref_clamp<D>(ref_low_bits<int32_t>(ref_trunc32(x) + ref_int(s)), bound);
  }
}

// A conversion: a floating destination takes the value (rounded to nearest, for single precision), an
// integer one the low bits of the source's integer.
template <class D, class S>
D ref_converted(S s) {
  if constexpr (std::is_floating_point_v<D>) {
    return static_cast<D>(s);
  } else {
    return ref_low_bits<D>(ref_int(s));
  }
}

template <class T>
bool same_pixel(T got, T want) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(got) || std::isnan(want)) return std::isnan(got) && std::isnan(want);
  }
  return got == want;
}

template <class D, class Want>
void expect_pixels(const test_image<D>& dst, Want&& want, const char* what) {
  for (int32_t x = 0; x < dst.image.width; ++x) {
    const D expected = want(x);
    EXPECT_TRUE(same_pixel(dst.at(x, 0), expected))
        << what << " at " << x << ": " << +dst.at(x, 0) << " instead of " << +expected << " (dst " << sizeof(D)
        << (std::is_floating_point_v<D> ? "f" : "i") << ")";
  }
}

}  // namespace zyra::pixel_rules
