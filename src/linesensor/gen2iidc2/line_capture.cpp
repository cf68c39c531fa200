/*
 * Turns a frame request into a line count and start command for one camera, or into mode words and
 * a recorded state for the other, without touching a device.
 */
#include "linesensor/gen2iidc2/line_capture.h"

#include <cmath>
#include <limits>

#include "iidc2/regmap/register_map.h"

namespace zyra {
namespace {

constexpr uint32_t k_finiteCount = 0x100;
constexpr uint32_t k_imageBufferMode = 0x2;
constexpr uint32_t k_extraCapability = 0x1000;
constexpr uint32_t k_modeLowByte = 0xFF;

constexpr uint32_t command_cap(int32_t command) { return 1u << command; }

}  // namespace

std::optional<double> coax_frame_count(int32_t frames, bool bundled, double bundleHeight) {
  if (frames < 0) return std::nullopt;
  int64_t count = frames;
  if (bundled) {
    // The negated test also refuses NaN, and the upper bound keeps the cast and the 64-bit product
    // from overflowing.
    if (!(bundleHeight >= 0) || bundleHeight > static_cast<double>(std::numeric_limits<int32_t>::max()))
      return std::nullopt;
    // The fraction goes before multiplying: 10 frames of height 2.9 count 20, not 29.
    count *= static_cast<int64_t>(std::trunc(bundleHeight));
  }
  if (count > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) return std::nullopt;
  return static_cast<double>(count);
}

int32_t coax_start_command(bool frameCountSet) { return frameCountSet ? acquisition_multi : acquisition_continuous; }

usb_acquisition_words usb_acquisition_mode(int32_t frames, bool imageBufferMode, bool extraCapability) {
  uint32_t base = frames >= 0 ? k_finiteCount : 0;
  if (imageBufferMode) base |= k_imageBufferMode;
  const uint32_t mode = extraCapability ? base | k_extraCapability : base;
  // With 5 frames and both flags set, mode is 0x1102, finite 0x100 and base 0x102.
  return {.mode = mode, .finite = base & k_finiteCount, .base = base};
}

std::optional<int32_t> usb_acquisition_state(uint32_t mode, uint32_t commandCaps) {
  // Comparing the low byte alone ignores the finite and extra bits, so 0x1102 still selects
  // buffered.
  const int32_t state = (mode & k_modeLowByte) == k_imageBufferMode ? acquisition_buffered : acquisition_continuous;
  if ((commandCaps & command_cap(state)) == 0) return std::nullopt;
  return state;
}

}  // namespace zyra
