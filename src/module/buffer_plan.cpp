/*
 * Works out how many frames a ring needs, whether the buffers fit in memory, and how large a
 * display image is. It is arithmetic on the arguments alone, with sums and products widened before
 * they could overflow.
 */
#include "module/buffer_plan.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace zyra {

namespace {

// Zero or a negative setting counts as unset.
int32_t or_default(int32_t value, int32_t fallback) { return value < 1 ? fallback : value; }

// At least `minimum` frames, and always `extra` more than the host's.
int32_t with_room(int32_t frames, int32_t minimum, int32_t extra) {
  const int64_t enlarged = int64_t{frames} + extra;
  // With a minimum of 10 and an extra of 4, 5 frames give 10 and 20 give 24; near the top of the
  // range the count stops at INT32_MAX.
  if (frames < int64_t{minimum} - extra) return minimum;
  return static_cast<int32_t>(std::min<int64_t>(enlarged, INT32_MAX));
}

constexpr double physical_share = 0.8;
constexpr int32_t frames_beside_ring = 3;

constexpr uint32_t colour_bitstypes[] = {2, 4, 8};
constexpr int32_t colour_pixel_bytes = 3;
constexpr int32_t display_row_alignment = 4;

}  // namespace

int32_t direct_ring_count(int32_t frames, const ring_room& room) {
  // A minimum of 0 leaves a snap with just its frames plus the extra.
  if (!room.sequence) return with_room(frames, 0, or_default(room.snap_frames_extra, default_snap_frames_extra));
  if (room.recording)
    return with_room(frames, or_default(room.record_frames_min, default_record_frames_min), record_frames_extra);
  return with_room(frames, or_default(room.seq_frames_min, default_seq_frames_min),
                   or_default(room.seq_frames_extra, default_seq_frames_extra));
}

bool fits_physical_memory(int64_t frame_bytes, int32_t extra_frames, int32_t ring_count, uint64_t physical_bytes) {
  // Frames of 1,000,000 bytes with 2 extra and a ring of 5 make 10 frames: they fit 13,000,000
  // physical bytes (limit 10,400,000) but not 12,000,000 (limit 9,600,000).
  const double needed =
      static_cast<double>(frame_bytes) * (static_cast<double>(extra_frames) + ring_count + frames_beside_ring);
  return needed <= physical_share * static_cast<double>(physical_bytes);
}

bool is_colour_bitstype(uint32_t bitstype) {
  return std::find(std::begin(colour_bitstypes), std::end(colour_bitstypes), bitstype) != std::end(colour_bitstypes);
}

display_size display_size_for(uint32_t bitstype, int32_t width, int32_t height, int32_t bundle_frames) {
  if (width <= 0 || height <= 0) return {};
  const int64_t pixel_bytes = is_colour_bitstype(bitstype) ? colour_pixel_bytes : 1;
  // Rounds up to a multiple of 4: a width of 5 takes 8 bytes in mono, and 15 become 16 in colour.
  const int64_t row = (pixel_bytes * width + display_row_alignment - 1) / display_row_alignment * display_row_alignment;
  const int64_t rows = int64_t{height} * std::max(bundle_frames, 1);
  // Checked before the row is narrowed to 32 bits; the total stays in 64.
  if (row > INT32_MAX) return {};
  return {.row_bytes = static_cast<int32_t>(row), .bytes = row * rows};
}

}  // namespace zyra
