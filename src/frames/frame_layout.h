// How a frame is laid out between grabber, view, copier and host: the row-byte arithmetic of the
// image formats, the view's image-format cache, the per-view image record of record files and the
// size of the per-frame header that a host buffer entry reserves.
#pragma once

#include <cstdint>

#include "frames/image_format.h"

namespace zyra {

// Bits per sample: 8, 12 or 16 from the container bits, else bits 0–6 of the code.
int32_t imageformat_bits(uint32_t code);
// Bits a sample takes in the grabber's transfer: as `imageformat_bits`, except the four codes
// whose 8-bit samples travel in a byte each.
int32_t imageformat_transfer_bits(uint32_t code);
// Taps of the grabber transfer, from the tap code in bits 16–23.
int32_t imageformat_tap_count(uint32_t code);
// True for the families with three samples a pixel.
bool imageformat_is_colour(uint32_t code);
// True for the families with half a sample a pixel.
bool imageformat_is_halfwidth(uint32_t code);
// Bytes a row of `pixels` takes in the grabber's transfer buffer.
int64_t imageformat_transfer_rowbytes(uint32_t code, int64_t pixels);
// Bytes a row of `pixels` takes in an image delivered to the host; `packed12` is bit 0 of the
// format's flag word.
int64_t imageformat_rowbytes(uint32_t code, bool packed12, int64_t pixels);

// The same of a whole descriptor.
inline int32_t imageformat_bits(const imageformat& format) { return imageformat_bits(format.code); }
inline int32_t imageformat_tap_count(const imageformat& format) { return imageformat_tap_count(format.code); }
inline int64_t imageformat_transfer_rowbytes(const imageformat& format, int64_t pixels) {
  return imageformat_transfer_rowbytes(format.code, pixels);
}
inline int64_t imageformat_rowbytes(const imageformat& format, int64_t pixels) {
  return imageformat_rowbytes(format.code, (format.flags & imageformat_packed12) != 0, pixels);
}

// Rounds `size` up to a multiple of `alignment`; an alignment of 0 leaves it unchanged.
constexpr int64_t round_up_to(int64_t size, int64_t alignment) {
  if (alignment <= 0 || size % alignment == 0) return size;
  return alignment * (size / alignment + 1);
}

// A rectangle of the cache, in binned pixels.
struct cache_rect {
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t height;
};

// One view of a two-view sensor, filled by its driver.
struct cache_view {
  uint32_t width;
  uint32_t height;
  uint32_t row_bytes;
  uint32_t frame_bytes;
  uint32_t x;
  uint32_t y;
  uint32_t driver_words[2];  // not read by the base
};

// The view's image-format cache (`m_imageFormatCache`), 42 words, written by `store_imageformat`.
struct imageformat_cache {
  cache_rect full;                 // words 0–3: the full frame
  uint32_t transfer_header_bytes;  // 4: bytes before the first row in the transfer
  uint32_t transfer_row_bytes;     // 5: of the full width plus the full frame's extra pixels
  uint32_t transfer_frame_bytes;   // 6: header + row bytes × full height
  cache_rect region;               // 7–10: the acquisition region
  uint32_t image_width;            // 11: after orientation
  uint32_t image_height;           // 12
  uint32_t image_row_bytes;        // 13
  uint32_t image_frame_bytes;      // 14
  uint32_t buffer_row_bytes;       // 15: the host buffer's rows, 13 unless a driver lays the buffer out
  uint32_t buffer_frame_bytes;     // 16: and its frame, 14 unless a driver lays the buffer out
  uint32_t buffer_top_offset;      // 17: where the image starts in the host buffer, 0 unless a driver says
  uint32_t bundle_row_bytes;       // 18: 13 and 14 for frame bundles
  uint32_t bundle_frame_bytes;     // 19
  uint32_t output_width;           // 20: copies of 11 and 12, the image the copier fills
  uint32_t output_height;          // 21
  uint32_t output_row_bytes;       // 22: copies of 13 and 14
  uint32_t output_frame_bytes;     // 23
  uint32_t frames_per_entry;       // 24: images in one buffer entry, set by drivers (0 or less: 1)
  uint32_t spare;                  // 25
  cache_view views[2];             // 26–41: the two views of a two-view sensor
};
static_assert(sizeof(imageformat_cache) == 42 * 4);

// Per-view image record of a record file (44 bytes, written as it stands).
struct viewimageinfo {
  int32_t size;  // 44
  int32_t reserved1;
  int32_t reserved2;
  int32_t pixel_type;  // IMAGE PIXEL TYPE code; 2 when the view reports none
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t row_bytes;
  int32_t frame_bytes;
  int32_t header_bytes;
};
static_assert(sizeof(viewimageinfo) == 44);

// The host's frame record of the lock-frame and copy-frame requests, as the views fill it. The host
// block may be shorter or longer; callers copy its first min(size, 64) bytes in and out.
struct host_framerecord {
  int32_t size;
  int32_t passthrough;  // handed back unchanged
  uint32_t options;     // host_frame_option bits
  int32_t frame_index;  // −1: the newest frame
  uint8_t* frame;       // lock: out, the frame data; copy: in, the destination
  int32_t row_bytes;
  int32_t pixel_type;
  int32_t width;
  int32_t height;
  int32_t left;
  int32_t top;
  int32_t stamp_seconds;
  int32_t stamp_microseconds;
  int32_t frame_stamp;
  int32_t camera_stamp;
};
static_assert(sizeof(host_framerecord) == 64);

// Option word of the host frame record.
enum class host_frame_option : uint32_t {
  host_filter = 0x10,            // the first host-side processing (code 16)
  host_processing2 = 0x20,       // the second host-side processing (code 32)
  second_camera_stamp = 0x1000,  // report the second per-frame stamp table as camera stamp
  first_view = 0x100000,         // views of a two-view sensor; 0 both
  second_view = 0x200000,
  data_reduced = 0x10000000,       // the frame is a data-reduced block
  accept_bad_header = 0x80000000,  // deliver a frame whose header check fails
};
inline constexpr uint32_t host_frame_view_mask = 0x00F00000;
inline constexpr uint32_t host_frame_processing_mask = 0x00000FF0;

// Per-frame header of a host buffer entry: an entry of 12 bytes (20 with direct-capture header
// entries) plus 4, rounded up to 16, or to the record alignment when that does not divide 16.
inline constexpr int32_t frame_header_entry_bytes = 12;
inline constexpr int32_t frame_header_direct_entry_bytes = 20;
inline constexpr int32_t frame_header_alignment = 16;
constexpr int32_t frame_header_bytes(bool direct_entries, int32_t record_alignment) {
  int64_t alignment = frame_header_alignment;
  if (record_alignment > 0 && frame_header_alignment % record_alignment != 0)
    alignment = round_up_to(frame_header_alignment, record_alignment);
  const int32_t entry = direct_entries ? frame_header_direct_entry_bytes : frame_header_entry_bytes;
  return static_cast<int32_t>(round_up_to(entry + 4, alignment));
}

}  // namespace zyra
