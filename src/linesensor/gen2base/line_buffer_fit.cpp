/*
 * Computes the byte length of a device line, and puts wanted frame heights with such a length to
 * the grabber, which overwrites them with its own.
 */
#include "linesensor/gen2base/line_buffer_fit.h"

#include <algorithm>
#include <array>

#include "frames/frame_layout.h"
#include "frames/image_format.h"

namespace zyra {

int64_t device_line_bytes(uint32_t code, uint32_t formatFlags, int64_t width) {
  // Two pixels share three bytes, whatever the pixel code says: 1000 pixels take 1500 bytes.
  if ((formatFlags & imageformat_packed12) != 0) return width / 2 * 3;
  // Sample bits round up to whole bytes, so 12 bits take 2.
  const int64_t sampleBytes = ((code & pixelcode::sample_bits_mask) + 7) / 8;
  int64_t bytes = width * sampleBytes;
  if (imageformat_is_colour(code)) bytes *= 3;
  if (imageformat_is_halfwidth(code)) bytes /= 2;
  return bytes;
}

std::optional<line_buffer_heights> ask_line_buffer(grabbase3* grabber, const line_buffer_heights& asked,
                                                   int64_t lineBytes) {
  if (grabber == nullptr) return std::nullopt;
  // The block is {lines minimum, maximum, step, line bytes}, answered in place.
  std::array<int32_t, 4> layout{asked.minimum, asked.maximum, asked.step,
                                static_cast<int32_t>(std::clamp<int64_t>(lineBytes, 0, INT32_MAX))};
  if (!grabber->getblock_item2002042(layout.data())) return std::nullopt;
  return line_buffer_heights{.minimum = layout[0], .maximum = layout[1], .step = layout[2]};
}

}  // namespace zyra
