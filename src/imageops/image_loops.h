// The two pieces from which the image operations are made: a visitor that turns a pixel type code
// into an element type once per call, and the row loops that apply an element rule, so that the inner
// loops hold no type test and no call.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imageops/image.h"
#include "imageops/pixel_rules.h"

namespace zyra {

template <class T>
struct pixel_tag {
  using type = T;
};

// The answers of a type test that fails: a type outside the table, or no type at all.
struct type_refusal {
  int32_t unsupported = IMGERR_UNSUPPORTED;
  int32_t untyped = IMGERR_NOTYPE;
};

// Calls f(pixel_tag<T>) for the four arithmetic pixel types.
template <class F>
result visit_arith_type(int32_t pixeltype, type_refusal refusal, F&& f) {
  switch (pixeltype) {
    case IMGTYPE_F64:
      return f(pixel_tag<double>{});
    case IMGTYPE_S32:
      return f(pixel_tag<int32_t>{});
    case IMGTYPE_U16:
      return f(pixel_tag<uint16_t>{});
    case IMGTYPE_U8:
      return f(pixel_tag<uint8_t>{});
    case IMGTYPE_NONE:
      return refusal.untyped;
    default:
      return refusal.unsupported;
  }
}

// The same with single precision, which only the conversion knows.
template <class F>
result visit_any_type(int32_t pixeltype, type_refusal refusal, F&& f) {
  if (pixeltype == IMGTYPE_F32) return f(pixel_tag<float>{});
  return visit_arith_type(pixeltype, refusal, static_cast<F&&>(f));
}

// The width and height common to all operands.
struct region {
  int32_t width = 0;
  int32_t height = 0;
};

template <class... Images>
region common_region(const imagebuf& first, const Images&... others) {
  return {std::min({first.width, others.width...}), std::min({first.height, others.height...})};
}

// dst[x] = rule(a[x], b[x]) over the region, rows left to right, each operand stepped by its own row bytes.
template <class D, class A, class B, class Rule>
void combine_rows(const imagebuf& dst, const imagebuf& a, const imagebuf& b, region r, Rule rule) {
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = dst.row(y);
    const uint8_t* pa = a.row(y);
    const uint8_t* pb = b.row(y);
    for (int32_t x = 0; x < r.width; ++x) {
      D value = rule.template apply<D>(load_pixel<A>(pa + x * sizeof(A)), load_pixel<B>(pb + x * sizeof(B)));
      store_pixel<D>(d + x * sizeof(D), value);
    }
  }
}

// dst[x] = rule(src[x]) over the region.
template <class D, class S, class Rule>
void transform_rows(const imagebuf& dst, const imagebuf& src, region r, Rule rule) {
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = dst.row(y);
    const uint8_t* s = src.row(y);
    for (int32_t x = 0; x < r.width; ++x) {
      store_pixel<D>(d + x * sizeof(D), rule.template apply<D>(load_pixel<S>(s + x * sizeof(S))));
    }
  }
}

// Zeroes the region of an image.
inline void fill_zero_rows(const imagebuf& dst, region r) {
  const size_t bytes = static_cast<size_t>(r.width) * static_cast<size_t>(pixel_bytes(dst.pixeltype));
  for (int32_t y = 0; y < r.height; ++y) std::memset(dst.row(y), 0, bytes);
}

}  // namespace zyra
