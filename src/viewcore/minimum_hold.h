// The minimum hold that some drivers run on the frame path: each delivered frame keeps the lower of
// its own and the previous frame's samples, and a ring keeps the frames as they came.
#pragma once

#include <cstdint>
#include <span>

namespace zyra {

// Where a frame's samples lie: `width` samples in each of `height` rows, `row_bytes` apart.
struct hold_geometry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t row_bytes = 0;
  int32_t pixel_type = 0;  // 1: 8-bit samples, 2: 16-bit samples; any other leaves frames alone
};

// True when a frame of `frame_bytes` holds every sample of the geometry.
bool hold_geometry_fits(const hold_geometry& geometry, int64_t frame_bytes);

// One step of the minimum hold: `kept` takes the frame's samples as they came, and the frame keeps
// the lower of its own and `previous`'s. The three buffers have the same layout and do not overlap.
// False, with nothing touched, for a pixel type it does not know or a geometry larger than the frame.
bool hold_minimum(std::span<uint8_t> frame, std::span<const uint8_t> previous, std::span<uint8_t> kept,
                  const hold_geometry& geometry);

}  // namespace zyra
