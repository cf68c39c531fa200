// Small images for the tests: owned pixels of one type, with padded or bottom-up rows on request.
#pragma once

#include <cstring>
#include <vector>

#include "imageops/image.h"
#include "imageops/pixel_rules.h"

namespace zyra::test {

template <class T>
int32_t type_of() {
  if constexpr (std::is_same_v<T, uint8_t>) return IMGTYPE_U8;
  if constexpr (std::is_same_v<T, uint16_t>) return IMGTYPE_U16;
  if constexpr (std::is_same_v<T, int32_t>) return IMGTYPE_S32;
  if constexpr (std::is_same_v<T, float>) return IMGTYPE_F32;
  return IMGTYPE_F64;
}

enum class rows { packed, padded, bottom_up };

template <class T>
struct test_image {
  std::vector<uint8_t> storage;
  imagebuf image;

  test_image(int32_t w, int32_t h, rows layout = rows::packed) {
    // Five bytes of padding are no multiple of 2, 4 or 8, so code that ignores the row stride
    // lands inside a wider pixel: three uint16_t take 6 + 5 = 11 bytes a row.
    const int32_t row_bytes = w * static_cast<int32_t>(sizeof(T)) + (layout == rows::padded ? 5 : 0);
    storage.assign(static_cast<size_t>(row_bytes) * h + 1, 0xEE);
    // One byte in, so that pixels are unaligned.
    uint8_t* first = storage.data() + 1;
    if (layout == rows::bottom_up) {
      // Row 0 is the last row in memory and the negative stride walks back from it, so the image's
      // last row starts at first.
      image.init(first + static_cast<size_t>(row_bytes) * (h - 1), -row_bytes, w, h, type_of<T>());
    } else {
      image.init(first, row_bytes, w, h, type_of<T>());
    }
  }
  test_image(int32_t w, int32_t h, std::initializer_list<T> values, rows layout = rows::packed)
      : test_image(w, h, layout) {
    auto v = values.begin();
    // Values fill the image row by row; surplus ones are dropped, and pixels without one keep the
    // 0xEE fill.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w && v != values.end(); ++x) set(x, y, *v++);
  }
  T at(int32_t x, int32_t y) const { return load_pixel<T>(image.row(y) + x * sizeof(T)); }
  void set(int32_t x, int32_t y, T v) { store_pixel<T>(image.row(y) + x * sizeof(T), v); }
  imagebuf* operator->() { return &image; }
  // Overloaded so that &img passes an operand directly; the fixture's own address takes
  // std::addressof.
  const imagebuf* operator&() const { return &image; }
};

}  // namespace zyra::test
