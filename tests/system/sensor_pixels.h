// What every simulated camera puts in a pixel, and where on its sensor a pixel of the host's frame
// lies: the host sees the subarray and binning its properties say, so each frame it locks can be
// checked pixel by pixel against the sensor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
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

// ---- How a frame holds its samples ----

// The samples of a pixel: their bytes, how many (one, or three colours), and whether blue comes
// first.
struct pixel_layout {
  int32_t sampleBytes = 1;
  int32_t samples = 1;
  bool blueFirst = false;
};

inline std::optional<pixel_layout> pixel_layout_of(int32_t pixelType) {
  constexpr int32_t k_colours = 3;
  switch (pixelType) {
    case k_pixelTypeMono8:
      return pixel_layout{};
    case k_pixelTypeMono16:
      return pixel_layout{.sampleBytes = 2};
    case k_pixelTypeRgb24:
      return pixel_layout{.samples = k_colours};
    case k_pixelTypeRgb48:
      return pixel_layout{.sampleBytes = 2, .samples = k_colours};
    case k_pixelTypeBgr24:
      return pixel_layout{.samples = k_colours, .blueFirst = true};
    case k_pixelTypeBgr48:
      return pixel_layout{.sampleBytes = 2, .samples = k_colours, .blueFirst = true};
    default:
      return std::nullopt;
  }
}

enum class colour { red, green, blue };

// The colour of the `index`-th sample of a pixel.
inline colour plane_at(const pixel_layout& layout, int32_t index) {
  constexpr colour k_rgb[] = {colour::red, colour::green, colour::blue};
  constexpr colour k_bgr[] = {colour::blue, colour::green, colour::red};
  return layout.blueFirst ? k_bgr[index] : k_rgb[index];
}

inline uint32_t read_sample(const uint8_t* at, int32_t bytes) {
  if (bytes == 1) return *at;
  uint16_t sample = 0;
  std::memcpy(&sample, at, sizeof sample);
  return sample;
}

// ---- What a sample shows ----

// Where a camera's colours come from: a sensor behind a colour filter mosaic, whose one sample a
// pixel the grabber makes three, or a colour head, which sends each pixel's three colours.
enum class colour_source { mosaic, colour_head };

// Where the host's image lies on the sensor: its first sensor pixel, and the bin whose first
// sensor pixel each host pixel shows; and where a colour frame's colours come from.
struct sensor_window {
  int32_t left = 0;
  int32_t top = 0;
  int32_t bin = 1;
  int32_t bits = 0;
  colour_source colours = colour_source::mosaic;
};

// A colour head's sample of colour `plane` at (x, y): its pixel moved by a third of the samples'
// span for each colour after red, so that a sample of another colour shows.
inline uint32_t sensor_colour(int64_t frame, int32_t x, int32_t y, int32_t bits, colour plane) {
  const uint64_t span = uint64_t{1} << bits;
  const auto steps = static_cast<uint64_t>(plane);
  return static_cast<uint32_t>((sensor_pixel(frame, x, y, bits) + steps * (span / 3)) & (span - 1));
}

// The sensor pixel at (x, y) on the sensor.
struct sensor_site {
  int32_t x = 0;
  int32_t y = 0;
};

// Behind a colour filter mosaic each cell of two by two sensor pixels gives every pixel in it its
// three colours: red from the cell's even column of its even line, green from its odd column of the
// even line, blue from its odd column of the odd line.
inline sensor_site mosaic_site(colour plane, int32_t x, int32_t y) {
  const sensor_site cell{.x = x - x % 2, .y = y - y % 2};
  switch (plane) {
    case colour::red:
      return cell;
    case colour::green:
      return {.x = cell.x + 1, .y = cell.y};
    case colour::blue:
      return {.x = cell.x + 1, .y = cell.y + 1};
  }
  return cell;
}

// The bits a sample of `layout` keeps of the camera's `bits`.
inline int32_t sample_bits(const pixel_layout& layout, int32_t bits) {
  constexpr int32_t k_bitsInOneByte = 8;
  return std::min(bits, layout.sampleBytes * k_bitsInOneByte);
}

// The value of sample `index` of the pixel of camera frame `frame` at sensor position (x, y): a
// grey pixel shows its own sensor pixel, a colour head's pixel its colour's value, and a mosaic's
// the sensor pixel of its colour in its cell, each kept to the bits the sample holds.
inline uint32_t expected_sample(const pixel_layout& layout, const sensor_window& window, int64_t frame, int32_t x,
                                int32_t y, int32_t index) {
  const int32_t bits = sample_bits(layout, window.bits);
  if (layout.samples == 1) return sensor_pixel(frame, x, y, bits);
  const colour plane = plane_at(layout, index);
  if (window.colours == colour_source::colour_head) return sensor_colour(frame, x, y, bits, plane);
  const sensor_site site = mosaic_site(plane, x, y);
  return sensor_pixel(frame, site.x, site.y, bits);
}

// The camera frame the locked frame `record` shows: `earliest` or a later one. A grabber whose host
// fell behind passes over the frames its ring lost, so the host's n-th frame may show a later camera
// frame. A camera that stamps each frame with its number from the capture's start names it; the stamp
// is taken where the first sample agrees with it, which passes over cameras whose stamps stay 0. Else
// the frame is read from the first sample, whose bits tell frames apart only within a span that wraps
// (sixteen frames for 8 bits): a lead of half that span or more is taken for an earlier frame, such as
// a buffer left stale, and the frame stays `earliest` for the pixels to be found wrong.
inline int64_t frame_shown(const zyraframe& record, int64_t earliest, const sensor_window& window) {
  const std::optional<pixel_layout> layout = pixel_layout_of(record.pixelType);
  if (record.data == nullptr || record.width < 1 || record.height < 1 || window.bits < 1 || !layout) return earliest;
  const uint32_t got = read_sample(static_cast<const uint8_t*>(record.data), layout->sampleBytes);
  const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << sample_bits(*layout, window.bits)) - 1);
  const uint32_t ahead = (got - expected_sample(*layout, window, earliest, window.left, window.top, 0)) & mask;
  constexpr uint32_t k_stepsAFrame = 16;
  const int64_t stamp = record.frameStamp;
  if (stamp >= earliest && (static_cast<uint64_t>(stamp - earliest) * k_stepsAFrame & mask) == ahead) return stamp;
  const uint32_t halfSpan = (mask / k_stepsAFrame + 1) / 2;
  const bool later = ahead % k_stepsAFrame == 0 && ahead / k_stepsAFrame < halfSpan;
  return later ? earliest + ahead / k_stepsAFrame : earliest;
}

// Every sample of the locked frame `record`, of `layout`, is the value its pixel's place in
// `window` shows in camera frame `frame`; what is wrong, or nothing.
inline std::string check_samples(const zyraframe& record, int64_t frame, const sensor_window& window,
                                 const pixel_layout& layout) {
  const std::string which = "frame " + std::to_string(record.frame) + " (camera frame " + std::to_string(frame) + ")";
  const int32_t pixelBytes = layout.samples * layout.sampleBytes;
  if (int64_t{record.rowBytes} < int64_t{record.width} * pixelBytes) return which + " has too few bytes a row; ";
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < record.height; ++y) {
    const uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * record.rowBytes;
    for (int32_t x = 0; x < record.width; ++x) {
      for (int32_t index = 0; index < layout.samples; ++index) {
        const uint32_t got = read_sample(row + static_cast<std::ptrdiff_t>(x) * pixelBytes + index * layout.sampleBytes,
                                         layout.sampleBytes);
        const uint32_t expected =
            expected_sample(layout, window, frame, window.left + x * window.bin, window.top + y * window.bin, index);
        if (got == expected) continue;
        if (wrong++ == 0)
          first = " (at " + std::to_string(x) + ", " + std::to_string(y) + ", sample " + std::to_string(index) + ": " +
                  std::to_string(got) + ", not " + std::to_string(expected) + ")";
      }
    }
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " samples of " + which + " are not the sensor's" + first + "; ";
}

// ---- Copies of a window ----

// A window of the host's image that a copy asks for, by name.
struct image_window {
  const char* name;
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

// The record of a copy of the window `asked` of frame `frame` into `destination`, `rowBytes` a row.
inline zyraframe copy_record(int32_t frame, const image_window& asked, void* destination, int32_t rowBytes) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = frame;
  record.data = destination;
  record.rowBytes = rowBytes;
  record.width = asked.width;
  record.height = asked.height;
  record.left = asked.left;
  record.top = asked.top;
  return record;
}

// Every pixel of the locked frame `record` is the sensor's pixel of camera frame `frame` at its
// place in `window`, each colour of a colour frame the value its colour source gives it there;
// what is wrong, or nothing.
inline std::string check_sensor_pixels(const zyraframe& record, int64_t frame, const sensor_window& window) {
  const std::string which = "frame " + std::to_string(record.frame) + " (camera frame " + std::to_string(frame) + ")";
  if (record.data == nullptr) return which + " has no pixels; ";
  const std::optional<pixel_layout> layout = pixel_layout_of(record.pixelType);
  if (!layout) return which + " has pixel type " + std::to_string(record.pixelType) + "; ";
  return check_samples(record, frame, window, *layout);
}

}  // namespace zyra::simulated
