/*
 * Lowers a frame in place, sample by sample, to the smaller of itself and the previous frame,
 * after saving the samples as they came. The geometry is checked once against the smallest of the
 * three buffers, and the row loops then index without further checks.
 */
#include "viewcore/minimum_hold.h"

#include <algorithm>
#include <cstring>

#include "imageops/imageop_interface.h"

namespace zyra {

namespace {

int64_t sample_bytes(int32_t pixel_type) {
  switch (pixel_type) {
    case IMAGEOP_PIXEL_8BIT:
      return 1;
    case IMAGEOP_PIXEL_16BIT:
      return 2;
    default:
      return 0;
  }
}

template <typename sample>
void hold_rows(std::span<uint8_t> frame, std::span<const uint8_t> previous, std::span<uint8_t> kept,
               const hold_geometry& geometry) {
  for (int64_t row = 0; row < geometry.height; ++row) {
    const int64_t start = row * geometry.row_bytes;
    for (int64_t x = 0; x < geometry.width; ++x) {
      const size_t at = static_cast<size_t>(start + x * int64_t{sizeof(sample)});
      sample now;
      sample before;
      // Samples go through memcpy because a byte buffer need not be aligned for 16-bit access.
      std::memcpy(&now, frame.data() + at, sizeof(sample));
      std::memcpy(&before, previous.data() + at, sizeof(sample));
      // The copy must come before the frame is overwritten, or the lowered sample would be kept.
      std::memcpy(kept.data() + at, &now, sizeof(sample));
      const sample lower = std::min(now, before);
      std::memcpy(frame.data() + at, &lower, sizeof(sample));
    }
  }
}

}  // namespace

bool hold_geometry_fits(const hold_geometry& geometry, int64_t frame_bytes) {
  const int64_t bytes = sample_bytes(geometry.pixel_type);
  if (bytes == 0 || geometry.width < 0 || geometry.height < 0 || geometry.row_bytes < 0) return false;
  if (geometry.width == 0 || geometry.height == 0) return true;
  const int64_t row = int64_t{geometry.width} * bytes;
  if (geometry.height > 1 && geometry.row_bytes < row) return false;
  // The last row needs no padding: 4 samples of 16 bits, 3 rows, 10 bytes apart take 10 * 2 + 8 =
  // 28 bytes.
  return int64_t{geometry.row_bytes} * (geometry.height - 1) + row <= frame_bytes;
}

bool hold_minimum(std::span<uint8_t> frame, std::span<const uint8_t> previous, std::span<uint8_t> kept,
                  const hold_geometry& geometry) {
  const int64_t smallest = static_cast<int64_t>(std::min({frame.size(), previous.size(), kept.size()}));
  if (!hold_geometry_fits(geometry, smallest)) return false;
  if (geometry.pixel_type == IMAGEOP_PIXEL_8BIT) {
    hold_rows<uint8_t>(frame, previous, kept, geometry);
  } else {
    hold_rows<uint16_t>(frame, previous, kept, geometry);
  }
  return true;
}

}  // namespace zyra
