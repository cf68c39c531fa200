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

// The fields of a format code. A code is one value of each field or-ed together; a field left 0 has its
// plain meaning: the sample bits say the width, mono, one tap, as read, one frame.
namespace pixelcode {

// Bits per sample, bits 0-6.
inline constexpr uint32_t sample_bits_mask = 0x7F;

// The width a sample travels in, bits 8-9.
inline constexpr uint32_t container_mask = 0x300;
inline constexpr uint32_t container_8bit = 0x100;
inline constexpr uint32_t container_12bit = 0x200;
inline constexpr uint32_t container_16bit = 0x300;

// The family, bit 7 with bits 10-15.
inline constexpr uint32_t family_mask = 0xFC80;
inline constexpr uint32_t family_i_readout = 0x1000;   // one sample a pixel, as a camera's "I" readout sends it
inline constexpr uint32_t family_packed = 0x3000;      // samples that do not fill whole bytes travel packed
inline constexpr uint32_t family_rgb = 0x8000;         // three samples a pixel, in the transfer too
inline constexpr uint32_t family_bgr = 0x8800;         // the same with the colours in the other order
inline constexpr uint32_t family_rgb_serial = 0x9000;  // the colours in a camera's serial output order
inline constexpr uint32_t family_bgr_serial = 0x9800;  // the same with the colours in the other order
inline constexpr uint32_t family_mosaic = 0xE400;      // one sample a pixel in the transfer, three in the image

// The taps of the transfer, bits 16-23: their count in the high nibble, their arrangement in the low one.
inline constexpr uint32_t tap_code_shift = 16;
inline constexpr uint32_t tap_code_mask = 0xFF;
inline constexpr uint32_t taps_2 = 0x20'0000;
inline constexpr uint32_t taps_2_selected = 0x24'0000;  // the two-tap readout a camera offers besides one tap
inline constexpr uint32_t taps_2_halves = 0x28'0000;    // each tap reads one half of the row
inline constexpr uint32_t taps_4 = 0x40'0000;
inline constexpr uint32_t taps_4_halves = 0x48'0000;
inline constexpr uint32_t taps_8 = 0x80'0000;
inline constexpr uint32_t taps_8_halves = 0x88'0000;
inline constexpr uint32_t taps_10 = 0xA0'0000;

// The orientation of the image, bits 24-26.
inline constexpr uint32_t orientation_mask = 0x0700'0000;
inline constexpr uint32_t mirrored = 0x0100'0000;
inline constexpr uint32_t flipped = 0x0200'0000;
inline constexpr uint32_t transposed = 0x0400'0000;  // width and height swap

// How the frame lies in the transfer, bits 28-31, one value of the field. Two-half sensors interleave
// the rows of their halves, each half read forward or reversed.
inline constexpr uint32_t layout_mask = 0xF000'0000;
inline constexpr uint32_t layout_split_second_reversed = 0x2000'0000;
inline constexpr uint32_t layout_split_first_reversed = 0x3000'0000;
inline constexpr uint32_t line_mode = 0x4000'0000;              // the frame is built from the lines of a line mode
inline constexpr uint32_t layout_bundle_rows = 0x5000'0000;     // a frame bundle in one buffer frame, a frame a row
inline constexpr uint32_t layout_bundle_stacked = 0x7000'0000;  // a frame bundle in one buffer frame, frame below frame
inline constexpr uint32_t layout_split_forward = 0x8000'0000;
inline constexpr uint32_t layout_split_reversed = 0x9000'0000;
inline constexpr uint32_t layout_extracted = 0xA000'0000;  // the camera's data extraction: 7/8 of the pixels' bytes

// Plain mono codes, one tap.
inline constexpr uint32_t mono8 = 8;
inline constexpr uint32_t mono10 = 10;
inline constexpr uint32_t mono12 = 12;
inline constexpr uint32_t mono14 = 14;
inline constexpr uint32_t mono16 = 16;

}  // namespace pixelcode

// Pixel layout of a frame, 20 bytes; `code` is made of the fields of `pixelcode`.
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
