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

inline int32_t bytes_per_pixel(const zyraframe& record) {
  return record.pixelType == k_pixelTypeMono8 ? 1 : record.pixelType == k_pixelTypeMono16 ? 2 : 0;
}

// The sample at (x, y) of a locked frame of `pixelBytes` bytes a pixel.
inline uint32_t sample_at(const zyraframe& record, int32_t pixelBytes, int32_t x, int32_t y) {
  const uint8_t* row = static_cast<const uint8_t*>(record.data) + static_cast<std::ptrdiff_t>(y) * record.rowBytes;
  if (pixelBytes == 1) return row[x];
  uint16_t sample = 0;
  std::memcpy(&sample, row + static_cast<std::ptrdiff_t>(x) * 2, sizeof sample);
  return sample;
}

// Every pixel of the locked frame `record` is the sensor's pixel of camera frame `frame` at its
// place in `window`; what is wrong, or nothing.
inline std::string check_sensor_pixels(const zyraframe& record, int64_t frame, const sensor_window& window) {
  const std::string which = "frame " + std::to_string(record.frame) + " (camera frame " + std::to_string(frame) + ")";
  if (record.data == nullptr) return which + " has no pixels; ";
  const int32_t pixelBytes = bytes_per_pixel(record);
  if (pixelBytes == 0) return which + " has pixel type " + std::to_string(record.pixelType) + "; ";
  if (int64_t{record.rowBytes} < int64_t{record.width} * pixelBytes) return which + " has too few bytes a row; ";
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < record.height; ++y) {
    for (int32_t x = 0; x < record.width; ++x) {
      const uint32_t got = sample_at(record, pixelBytes, x, y);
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

// The first camera frame from `earliest` on whose pixel the locked frame `record` begins with.
// A host that falls behind a running camera is passed over the frames that the grabber's ring
// overwrote before they were copied, so a frame of a sequence may hold a later camera frame than
// the host's count names. A pixel comes back every 2^bits / 16 frames; `earliest` when the frame
// has no pixel to tell.
inline int64_t first_frame_shown(const zyraframe& record, int64_t earliest, const sensor_window& window) {
  const int32_t pixelBytes = bytes_per_pixel(record);
  if (record.data == nullptr || pixelBytes == 0 || record.width < 1 || record.height < 1) return earliest;
  const uint32_t first = sample_at(record, pixelBytes, 0, 0);
  constexpr int32_t k_frameStepBits = 4;  // sixteen steps a frame
  const int64_t period = window.bits > k_frameStepBits ? int64_t{1} << (window.bits - k_frameStepBits) : 1;
  for (int64_t frame = earliest; frame < earliest + period; ++frame)
    if (sensor_pixel(frame, window.left, window.top, window.bits) == first) return frame;
  return earliest;
}

}  // namespace zyra::simulated
