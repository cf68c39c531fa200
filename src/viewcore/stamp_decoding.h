// What a camera writes into its own frames besides the image: a marked stamp block at a known byte
// position, or a frame counter coded into the first pixels. Both come from the device, so every read
// is held against the real size of the frame that carries it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zyra {

// A marked stamp block: four marker words, then a 32-bit counter and two 16-bit values.
inline constexpr int32_t stamp_block_bytes = 16;

// The two ways a camera orders the words of its stamp block.
enum class stamp_byte_order : int32_t {
  little_words = 1,  // the counter as two little-endian words, high word first
  big_endian = 2,    // every field big-endian
};

struct decoded_stamp {
  uint32_t counter = 0;
  uint16_t value_a = 0;
  uint16_t value_b = 0;
};

// The block at `offset` of `frame`; none without the marker or where the block would leave the frame.
std::optional<decoded_stamp> parse_embedded_framestamp(std::span<const uint8_t> frame, int64_t offset,
                                                       stamp_byte_order order);

// The counter that the camera codes into the first samples at `offset`: 8-bit or 15-bit, checked by
// its redundancy; -1 when the check fails or the samples leave the frame.
int32_t decode_pixel_framecount(std::span<const uint8_t> frame, int64_t offset, int32_t bits, bool half_width);

}  // namespace zyra
