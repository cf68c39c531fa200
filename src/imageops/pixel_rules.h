// The element rules that every image kernel shares: how a double becomes a 32-bit integer, how an
// integer is stored into a narrower pixel, and the clamps of the offset step. Integer pixels wrap
// unless a rule names a clamp, so the stored values match what the cameras' software always gave.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace zyra {

template <class T>
inline constexpr bool is_float_pixel = std::is_floating_point_v<T>;

// Rows may be unaligned and may overlap, so pixels are moved through memcpy, which the compiler turns
// into plain loads and stores.
template <class T>
inline T load_pixel(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
template <class T>
inline void store_pixel(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// Rounds toward zero; NaN, the infinities and anything whose truncation lies outside 32 bits give
// INT32_MIN. The range is tested before the cast, which would be undefined otherwise.
inline int32_t trunc32(double d) {
  const bool in_range = d > -2147483649.0 && d < 2147483648.0;
  const int32_t truncated = static_cast<int32_t>(in_range ? d : 0.0);  // selects, so that rows vectorise
  return in_range ? truncated : std::numeric_limits<int32_t>::min();
}

// The exact value of an integer pixel, or the double itself.
template <class T>
inline double to_double(T v) {
  return static_cast<double>(v);
}

// The value of an integer pixel (unsigned ones zero-extended), or the truncated double.
template <class T>
inline int32_t to_int(T v) {
  if constexpr (is_float_pixel<T>) {
    return trunc32(static_cast<double>(v));
  } else {
    return static_cast<int32_t>(v);
  }
}

// Sums and differences of pixel values wrap in 32 bits; unsigned arithmetic makes that defined.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Stores a 32-bit integer into an integer pixel, keeping its low bits; a double pixel takes the value.
template <class D>
inline D narrow(int32_t i) {
  return static_cast<D>(i);
}

// The integer result of a double computation in an integer pixel: truncated, then its low bits.
template <class D>
inline D narrow_double(double d) {
  if constexpr (is_float_pixel<D>) {
    return static_cast<D>(d);
  } else {
    return narrow<D>(trunc32(d));
  }
}

// The clamp of the offset step: below 0 stores 0, at or above the bound stores the bound. A bound of
// 65535 stored into an 8-bit pixel keeps the low 8 bits of the other values (300 gives 44) but 255
// for the bound itself.
template <int32_t Bound, class D>
inline D store_clamp(int32_t v) {
  const int32_t clamped = v < 0 ? 0 : (v >= Bound ? Bound : v);
  return static_cast<D>(clamped);
}
template <class D>
inline D store_clamp16(int32_t v) {
  return store_clamp<65535, D>(v);
}
template <class D>
inline D store_clamp8(int32_t v) {
  return store_clamp<255, D>(v);
}

// store_clamp<Bound, double>(trunc32(x)) computed in double precision, without branches, so that a row
// of them vectorises: values beyond 32 bits (and NaN) truncate to INT32_MIN and so clamp to 0. The range
// is tested on x before it is clamped, which lets the compiler make every step a vector select.
template <int32_t Bound>
inline double clamped_whole(double x) {
  const double in_range = x < 2147483648.0 ? x : 0.0;  // NaN too
  const double low = in_range > 0 ? in_range : 0.0;
  const double limited = low < Bound ? low : static_cast<double>(Bound);
  return static_cast<double>(static_cast<int32_t>(limited));
}

// A computed brightness stored into a camera frame: truncated and limited to the pixel's range, so that
// a bright pixel never turns dark. NaN and the infinities give 0. Written without branches, so that
// a row of them vectorises.
template <class D>
inline D saturate_pixel(double d) {
  if constexpr (is_float_pixel<D>) {
    return static_cast<D>(d);
  } else {
    static_assert(sizeof(D) < sizeof(int32_t), "camera pixels are 8 or 16 bits");
    constexpr double top = static_cast<double>(std::numeric_limits<D>::max());
    const double low = d > 0 ? d : 0.0;  // NaN too
    const double limited = low < top ? low : top;
    const D value = static_cast<D>(static_cast<int32_t>(limited));
    const bool finite = d - d == 0;
    return finite ? value : D(0);
  }
}

template <class D>
inline constexpr bool is_camera_pixel = std::is_same_v<D, uint8_t> || std::is_same_v<D, uint16_t>;

// A computed brightness stored into any pixel: a camera pixel is limited to its range, a 32-bit one
// takes the truncated value's low bits, a double pixel the value itself.
template <class D>
inline D limit_to_pixel(double d) {
  if constexpr (is_camera_pixel<D>) {
    return saturate_pixel<D>(d);
  } else {
    return narrow_double<D>(d);
  }
}

}  // namespace zyra
