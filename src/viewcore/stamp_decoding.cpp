// The stamp blocks and pixel counters that cameras write into their frames, read against the real
// size of the frame that carries them.
#include "viewcore/stamp_decoding.h"

#include <array>

namespace zyra {
namespace {

constexpr std::array<uint16_t, 4> stamp_marker = {0x0000, 0xFFFF, 0x0000, 0xFFFF};

// Counter pattern of 8-bit samples: the second byte carries the counter above 128.
constexpr int32_t counter_flag = 128;

uint16_t read_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint16_t read_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool fits(std::span<const uint8_t> frame, int64_t offset, int64_t bytes) {
  return offset >= 0 && bytes >= 0 && offset <= static_cast<int64_t>(frame.size()) &&
         bytes <= static_cast<int64_t>(frame.size()) - offset;
}

uint8_t low8(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// Low 8 bits of the first four 12-bit samples, packed two in three bytes with the even sample's
// low byte first.
std::array<uint8_t, 4> packed12_low_bytes(const uint8_t* p) {
  return {p[0], low8((p[1] >> 4) | (p[2] << 4)), p[3], low8((p[4] >> 4) | (p[5] << 4))};
}

// The half-width pattern: s1 = s0 - 128, s2 = s0, s3 = s1, all modulo 256; s0 is the counter.
int32_t halfwidth_pattern(uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3) {
  if (s1 == low8(s0 - counter_flag) && s2 == s0 && s3 == s1) return s0;
  return -1;
}

int32_t decode_8bit(const uint8_t* b, bool half_width) {
  if (half_width) return halfwidth_pattern(b[0], b[1], b[2], b[3]);
  return b[1] > counter_flag ? b[1] - counter_flag : -1;
}

int32_t decode_12bit(const uint8_t* b, bool half_width) {
  const std::array<uint8_t, 4> s = packed12_low_bytes(b);
  if (half_width) return halfwidth_pattern(s[0], s[1], s[2], s[3]);
  return (s[0] == s[1] && s[1] == s[2] && s[2] == s[3]) ? s[0] : -1;
}

int32_t decode_16bit(const uint8_t* b, bool half_width) {
  if (half_width) return halfwidth_pattern(b[1], b[3], b[5], b[7]);
  if (b[0] != 0 || b[1] != 0 || b[3] < counter_flag) return -1;
  return (b[3] - counter_flag) * 256 + b[2];
}

// Bytes the counter check reads: four samples of a half-width pattern, else two.
int64_t counter_bytes(int32_t bits, bool half_width) {
  if (bits == 12) return 6;
  const int64_t sample_bytes = bits == 8 ? 1 : 2;
  return sample_bytes * (half_width ? 4 : 2);
}

}  // namespace

std::optional<decoded_stamp> parse_embedded_framestamp(std::span<const uint8_t> frame, int64_t offset,
                                                       stamp_byte_order order) {
  if (!fits(frame, offset, stamp_block_bytes)) return std::nullopt;
  const uint8_t* p = frame.data() + offset;
  const auto word = [&](int32_t i) {
    return order == stamp_byte_order::big_endian ? read_be16(p + 2 * i) : read_le16(p + 2 * i);
  };
  for (int32_t i = 0; i < 4; ++i)
    if (word(i) != stamp_marker[i]) return std::nullopt;
  return decoded_stamp{
      .counter = (static_cast<uint32_t>(word(4)) << 16) | word(5), .value_a = word(6), .value_b = word(7)};
}

int32_t decode_pixel_framecount(std::span<const uint8_t> frame, int64_t offset, int32_t bits, bool half_width) {
  if (!fits(frame, offset, counter_bytes(bits, half_width))) return -1;
  const uint8_t* b = frame.data() + offset;
  if (bits == 8) return decode_8bit(b, half_width);
  if (bits == 12) return decode_12bit(b, half_width);
  return decode_16bit(b, half_width);
}

}  // namespace zyra
