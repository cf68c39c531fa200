#include "frames/frame_layout.h"

#include <algorithm>
#include <array>

namespace zyra {

namespace {

using pixelcode::sample_bits_mask;

struct container_row {
  uint32_t container;
  int32_t bits;
};
constexpr std::array<container_row, 3> containers = {{
    {.container = pixelcode::container_8bit, .bits = 8},
    {.container = pixelcode::container_12bit, .bits = 12},
    {.container = pixelcode::container_16bit, .bits = 16},
}};

struct tap_row {
  uint32_t tap_code;
  int32_t taps;
};
constexpr std::array<tap_row, 9> tap_codes = {{
    {.tap_code = 0x20, .taps = 2},
    {.tap_code = 0x24, .taps = 2},
    {.tap_code = 0x28, .taps = 2},
    {.tap_code = 0x2C, .taps = 2},
    {.tap_code = 0x40, .taps = 4},
    {.tap_code = 0x48, .taps = 4},
    {.tap_code = 0x80, .taps = 8},
    {.tap_code = 0x88, .taps = 8},
    {.tap_code = 0xA0, .taps = 10},
}};

// Codes whose 8-bit samples travel one byte each, whatever their container says.
constexpr std::array<uint32_t, 4> byte_sample_codes = {
    pixelcode::family_rgb | pixelcode::container_12bit | pixelcode::mono8,
    pixelcode::family_bgr | pixelcode::container_12bit | pixelcode::mono8,
    pixelcode::line_mode | pixelcode::family_rgb | pixelcode::mono8,
    pixelcode::line_mode | pixelcode::family_bgr | pixelcode::mono8,
};

// Families of three samples a pixel; the first four are laid out as three samples in the transfer too.
constexpr std::array<uint32_t, 4> rgb_transfer_families = {0x8000, 0x8800, 0x9000, 0x9800};
constexpr std::array<uint32_t, 8> further_colour_families = {0xE000, 0xE400, 0xE800, 0xEC00,
                                                             0xF000, 0xF400, 0xF800, 0xFC00};
constexpr std::array<uint32_t, 4> halfwidth_families = {0x4000, 0x4400, 0x7000, 0x7400};
// Families whose odd sample widths pack two samples into three bytes of the transfer.
constexpr std::array<uint32_t, 3> packed_transfer_families = {0x3000, 0x7000, 0x7400};
// Ten-bit samples, four pixels in five bytes, as rows of whole groups of five pixels in eight bytes.
constexpr uint32_t ten_bit_group_family = 0xD000;
constexpr int64_t ten_bit_group_pixels = 5;
constexpr int64_t ten_bit_group_bytes = 8;

constexpr uint32_t family_of(uint32_t code) { return code & pixelcode::family_mask; }

template <size_t n>
constexpr bool is_one_of(uint32_t value, const std::array<uint32_t, n>& values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

constexpr int64_t whole_bytes(int32_t bits) { return bits / 8 + (bits % 8 != 0 ? 1 : 0); }

}  // namespace

int32_t imageformat_bits(uint32_t code) {
  for (const container_row& row : containers)
    if ((code & pixelcode::container_mask) == row.container) return row.bits;
  return static_cast<int32_t>(code & sample_bits_mask);
}

int32_t imageformat_transfer_bits(uint32_t code) {
  return is_one_of(code, byte_sample_codes) ? 8 : imageformat_bits(code);
}

int32_t imageformat_tap_count(uint32_t code) {
  const uint32_t tap_code = (code >> pixelcode::tap_code_shift) & pixelcode::tap_code_mask;
  for (const tap_row& row : tap_codes)
    if (row.tap_code == tap_code) return row.taps;
  return 1;
}

bool imageformat_is_colour(uint32_t code) {
  return is_one_of(family_of(code), rgb_transfer_families) || is_one_of(family_of(code), further_colour_families);
}

bool imageformat_is_halfwidth(uint32_t code) { return is_one_of(family_of(code), halfwidth_families); }

int64_t imageformat_transfer_rowbytes(uint32_t code, int64_t pixels) {
  const uint32_t family = family_of(code);
  int64_t sample_bytes = 1;
  if (!is_one_of(code, byte_sample_codes)) {
    const int32_t bits = imageformat_bits(code);
    sample_bytes = bits / 8;
    if (bits % 8 != 0) {
      if (is_one_of(family, packed_transfer_families)) return sample_bytes * pixels * 3 / 2;
      if (family == ten_bit_group_family) return pixels / ten_bit_group_pixels * ten_bit_group_bytes;
      sample_bytes += 1;
    }
  }
  if (is_one_of(family, rgb_transfer_families)) sample_bytes *= 3;
  const int32_t taps = imageformat_tap_count(code);
  if ((taps == 8 || taps == 10) && family == pixelcode::family_packed) {
    // Eight and ten taps carry 12-bit samples two pixels in three sample widths.
    return (code & sample_bits_mask) == 12 ? pixels / 2 * sample_bytes * 3 : 2 * sample_bytes * pixels;
  }
  return sample_bytes * pixels;
}

int64_t imageformat_rowbytes(uint32_t code, bool packed12, int64_t pixels) {
  int64_t sample_bytes = whole_bytes(static_cast<int32_t>(code & sample_bits_mask));
  if (imageformat_is_colour(code)) sample_bytes *= 3;
  if (imageformat_is_halfwidth(code)) return sample_bytes * pixels / 2;
  // Packed 12-bit rows drop an odd last pixel.
  if (packed12) return pixels / 2 * 3;
  return sample_bytes * pixels;
}

}  // namespace zyra
