// The steps of the view's region data: painting rectangles into a byte mask and keeping a view's
// rectangles in order, each once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "viewcore/view_base.h"

namespace zyra {

// Bytes of one rectangle in the caller's list: four i16, left, top, right, bottom, inclusive.
inline constexpr size_t region_rectangle_bytes = 8;

// Sets the bytes of each rectangle in a mask of `width` × `height`; ZYRAERR_INVALIDVALUE at the
// first rectangle that leaves the frame or is upside down, the ones before it painted.
result paint_rectangles(std::span<uint8_t> mask, int32_t width, int32_t height, std::span<const uint8_t> rectangles);

// The caller's rectangles without repeats, each inserted before the first kept one lying lower or
// further right, with its position in the caller's list.
std::vector<region_entry> keep_rectangles(std::span<const uint8_t> rectangles);

}  // namespace zyra
