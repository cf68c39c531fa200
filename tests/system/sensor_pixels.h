// What every simulated camera puts in a pixel, and where on its sensor a pixel of the host's frame
// lies: the host sees the subarray and binning its properties say, so each frame it locks can be
// checked pixel by pixel against the sensor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "zyra/host.h"

namespace zyra::simulated {

inline constexpr int32_t k_pixelTypeMono8 = 1;
inline constexpr int32_t k_pixelTypeMono16 = 2;
inline constexpr int32_t k_pixelTypeRgb24 = 33;
inline constexpr int32_t k_pixelTypeRgb48 = 34;
inline constexpr int32_t k_pixelTypeBgr24 = 41;
inline constexpr int32_t k_pixelTypeBgr48 = 42;

// A simulated sensor's pixel at (x, y) of frame `frame` since the capture started: sixteen steps a
// frame, one a column and three a line, kept to the camera's bits.
inline uint32_t sensor_pixel(int64_t frame, int32_t x, int32_t y, int32_t bits) {
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  return static_cast<uint32_t>(
      (static_cast<uint64_t>(frame) * 16 + static_cast<uint64_t>(x) + 3 * static_cast<uint64_t>(y)) & mask);
}

// A colour head's sample of colour `colour` (0 red, 1 green, 2 blue) at (x, y): its pixel moved by a
// third of the samples' span for each colour, so that a sample of another colour shows.
inline uint32_t sensor_colour(int64_t frame, int32_t x, int32_t y, int32_t bits, int32_t colour) {
  const uint64_t span = uint64_t{1} << bits;
  return static_cast<uint32_t>((sensor_pixel(frame, x, y, bits) + static_cast<uint64_t>(colour) * (span / 3)) &
                               (span - 1));
}

// How a pixel type lays out its samples: their count and bytes, and blue first.
struct pixel_layout {
  int32_t samples = 0;
  int32_t sampleBytes = 0;
  bool blueFirst = false;
};

inline pixel_layout layout_of(int32_t pixelType) {
  switch (pixelType) {
    case k_pixelTypeMono8:
      return {1, 1, false};
    case k_pixelTypeMono16:
      return {1, 2, false};
    case k_pixelTypeRgb24:
      return {3, 1, false};
    case k_pixelTypeRgb48:
      return {3, 2, false};
    case k_pixelTypeBgr24:
      return {3, 1, true};
    case k_pixelTypeBgr48:
      return {3, 2, true};
    default:
      return {};
  }
}

inline uint32_t sample_at(const uint8_t* at, int32_t sampleBytes) {
  if (sampleBytes == 1) return *at;
  uint16_t sample = 0;
  std::memcpy(&sample, at, sizeof sample);
  return sample;
}

// The value the sample `each` of a pixel of `layout` at sensor (x, y) has: a grey pixel's, or of a
// colour pixel its colour's, kept to the bits the sample holds.
inline uint32_t expected_sample(const pixel_layout& layout, int64_t frame, int32_t x, int32_t y, int32_t bits,
                                int32_t each) {
  if (layout.samples == 1) return sensor_pixel(frame, x, y, bits);
  const int32_t colour = layout.blueFirst ? layout.samples - 1 - each : each;
  return sensor_colour(frame, x, y, std::min(bits, layout.sampleBytes * 8), colour);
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
  const pixel_layout layout = layout_of(record.pixelType);
  if (record.data == nullptr || record.width < 1 || record.height < 1 || window.bits < 1 || layout.samples == 0)
    return earliest;
  const uint32_t got = sample_at(static_cast<const uint8_t*>(record.data), layout.sampleBytes);
  const int32_t bits = layout.samples == 1 ? window.bits : std::min(window.bits, layout.sampleBytes * 8);
  const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << bits) - 1);
  const uint32_t ahead = (got - expected_sample(layout, earliest, window.left, window.top, window.bits, 0)) & mask;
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
  const pixel_layout layout = layout_of(record.pixelType);
  if (layout.samples == 0) return which + " has pixel type " + std::to_string(record.pixelType) + "; ";
  const int32_t pixelBytes = layout.samples * layout.sampleBytes;
  if (int64_t{record.rowBytes} < int64_t{record.width} * pixelBytes) return which + " has too few bytes a row; ";
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < record.height; ++y) {
    const uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * record.rowBytes;
    for (int32_t x = 0; x < record.width; ++x) {
      for (int32_t each = 0; each < layout.samples; ++each) {
        const uint32_t got = sample_at(
            row + (static_cast<std::ptrdiff_t>(x) * layout.samples + each) * layout.sampleBytes, layout.sampleBytes);
        const uint32_t expected = expected_sample(layout, frame, window.left + x * window.bin,
                                                  window.top + y * window.bin, window.bits, each);
        if (got == expected) continue;
        if (wrong++ == 0)
          first = " (at " + std::to_string(x) + ", " + std::to_string(y) + ", sample " + std::to_string(each) + ": " +
                  std::to_string(got) + ", not " + std::to_string(expected) + ")";
      }
    }
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " samples of " + which + " are not the sensor's" + first + "; ";
}

}  // namespace zyra::simulated
