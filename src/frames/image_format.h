// The small records that describe a frame between the grabber, the views and the frame copier: the
// pixel layout the grabber reports, a region of the sensor with its transfer geometry, and the
// limits of a subarray. The grabber reads and writes them as they lie in memory, so each is laid out
// exactly as on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyra {

// Bits of `imageformat::flags`. Only the low three travel with a copy or a region; the rest belong to
// whoever holds the record.
inline constexpr uint32_t imageformat_packed12 = 0x1;  // 12-bit samples packed 3 bytes per 2 pixels
inline constexpr uint32_t imageformat_copied_flags = 0x7;

// Pixel layout of a frame, 20 bytes. The format code holds bits per sample (0-6), the container
// (8-9), the family (bit 7 with 10-15), the taps (16-23), the orientation (24-26) and the split
// arrangement of two-half sensors (28-31).
struct imageformat {
  uint32_t flags = 0;
  uint32_t code = 0;
  int32_t grabber_value = 0;  // further values of the grabber, kept with the descriptor
  int16_t short_value_a = 0;
  int16_t short_value_b = 0;
  int32_t kept_value = 0;
};

// A region in binned pixels with the transfer geometry that the driver computes for it, 76 bytes.
struct frameregion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t right_margin = 0;
  int32_t row_extra_pixels = 0;  // added to the width in the transfer ("grabber word", "vertical remainder")
  int32_t row_bytes = 0;
  int32_t leading_bytes = 0;
  int32_t lines = 0;
  int32_t gap_bytes = 0;
  imageformat format;  // of its flag word only the bits imageformat_copied_flags are the region's
  int32_t spare = 0;
  int32_t first_row_offset = 0;  // byte offset of the first image row, or the footer bytes
  int32_t footer_size = 0;
  int32_t frames_per_grabber_frame = 0;
};

// A copy of `from` that keeps the holder's own bits of the format flag word.
inline void copy_frameregion(frameregion& to, const frameregion& from) {
  const uint32_t holder_bits = to.format.flags & ~imageformat_copied_flags;
  to = from;
  to.format.flags = holder_bits | (from.format.flags & imageformat_copied_flags);
}

struct int_limits {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;
};

// Where and how large a subarray may be, 76 bytes.
struct subarraylimits {
  int_limits h_position;
  int_limits v_position;
  int_limits h_size;
  int_limits v_size;
  int32_t reserved = 0;  // drivers leave it 0
  int32_t width_alignment = 0;
  imageformat format;
};

static_assert(sizeof(imageformat) == 20);
static_assert(offsetof(imageformat, short_value_a) == 12 && offsetof(imageformat, kept_value) == 16);
static_assert(sizeof(frameregion) == 76);
static_assert(offsetof(frameregion, row_extra_pixels) == 20 && offsetof(frameregion, gap_bytes) == 36);
static_assert(offsetof(frameregion, format) == 40 && offsetof(frameregion, spare) == 60);
static_assert(offsetof(frameregion, first_row_offset) == 64 && offsetof(frameregion, frames_per_grabber_frame) == 72);
static_assert(sizeof(subarraylimits) == 76);
static_assert(offsetof(subarraylimits, reserved) == 48 && offsetof(subarraylimits, format) == 56);

}  // namespace zyra
