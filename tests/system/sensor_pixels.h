// What every simulated camera puts in a pixel, and where on its sensor a pixel of the host's frame
// lies: the host sees the subarray and binning its properties say, so each frame it locks can be
// checked pixel by pixel against the sensor.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "zyra/host.h"

namespace zyra::simulated {

inline constexpr int32_t k_pixelTypeMono8 = 1;
inline constexpr int32_t k_pixelTypeMono16 = 2;

// A simulated sensor's pixel at (x, y) of frame `frame` since the capture started: sixteen steps a
// frame, one a column and three a line, kept to the camera's bits.
inline uint32_t sensor_pixel(int64_t frame, int32_t x, int32_t y, int32_t bits) {
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  return static_cast<uint32_t>(
      (static_cast<uint64_t>(frame) * 16 + static_cast<uint64_t>(x) + 3 * static_cast<uint64_t>(y)) & mask);
}

// Where the host's image lies on the sensor: its first sensor pixel, and the bin whose first
// sensor pixel each host pixel shows.
struct sensor_window {
  int32_t left = 0;
  int32_t top = 0;
  int32_t bin = 1;
  int32_t bits = 0;
};

// The camera frame the locked frame `record` shows, read from its first pixel: `earliest` or a later
// one. A grabber whose host fell behind passes over the frames its ring lost, so the host's n-th
// frame may show a later camera frame. The pixel's bits tell frames apart only within a span that
// wraps, so a lead of half that span or more is an earlier frame, such as a buffer left stale, and
// the frame stays `earliest` for the pixels to be found wrong.
inline int64_t frame_shown(const zyraframe& record, int64_t earliest, const sensor_window& window) {
  if (record.data == nullptr || record.width < 1 || record.height < 1 || window.bits < 1) return earliest;
  uint32_t got = *static_cast<const uint8_t*>(record.data);
  if (record.pixelType == k_pixelTypeMono16) {
    uint16_t sample = 0;
    std::memcpy(&sample, record.data, sizeof sample);
    got = sample;
  }
  const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << window.bits) - 1);
  const uint32_t ahead = (got - sensor_pixel(earliest, window.left, window.top, window.bits)) & mask;
  constexpr uint32_t k_stepsAFrame = 16;
  const uint32_t halfSpan = (mask / k_stepsAFrame + 1) / 2;
  const bool later = ahead % k_stepsAFrame == 0 && ahead / k_stepsAFrame < halfSpan;
  return later ? earliest + ahead / k_stepsAFrame : earliest;
}

// Every pixel of the locked frame `record` is the sensor's pixel of camera frame `frame` at its
// place in `window`; what is wrong, or nothing.
inline std::string check_sensor_pixels(const zyraframe& record, int64_t frame, const sensor_window& window) {
  const std::string which = "frame " + std::to_string(record.frame) + " (camera frame " + std::to_string(frame) + ")";
  if (record.data == nullptr) return which + " has no pixels; ";
  const int32_t pixelBytes = record.pixelType == k_pixelTypeMono8 ? 1 : record.pixelType == k_pixelTypeMono16 ? 2 : 0;
  if (pixelBytes == 0) return which + " has pixel type " + std::to_string(record.pixelType) + "; ";
  if (int64_t{record.rowBytes} < int64_t{record.width} * pixelBytes) return which + " has too few bytes a row; ";
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < record.height; ++y) {
    const uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * record.rowBytes;
    for (int32_t x = 0; x < record.width; ++x) {
      uint32_t got = row[x];
      if (pixelBytes == 2) {
        uint16_t sample = 0;
        std::memcpy(&sample, row + static_cast<std::ptrdiff_t>(x) * 2, sizeof sample);
        got = sample;
      }
      const uint32_t expected =
          sensor_pixel(frame, window.left + x * window.bin, window.top + y * window.bin, window.bits);
      if (got == expected) continue;
      if (wrong++ == 0)
        first = " (at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(got) + ", not " +
                std::to_string(expected) + ")";
    }
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " pixels of " + which + " are not the sensor's" + first + "; ";
}

}  // namespace zyra::simulated
