// What every simulated camera puts in a pixel, and where on its sensor a pixel of the host's frame
// lies: the host sees the subarray and binning its properties say, so each frame it locks can be
// checked pixel by pixel against the sensor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "sim/bridge/sensor_pattern.h"
#include "zyra/host.h"

namespace zyra::simulated {

inline constexpr int32_t k_pixelTypeMono8 = 1;
inline constexpr int32_t k_pixelTypeMono16 = 2;
inline constexpr int32_t k_pixelTypeMono12Packed = 3;
inline constexpr int32_t k_pixelTypeRgb24 = 33;
inline constexpr int32_t k_pixelTypeRgb48 = 34;
inline constexpr int32_t k_pixelTypeBgr24 = 41;
inline constexpr int32_t k_pixelTypeBgr48 = 42;

// The simulated sensor's pixel at (x, y) of frame `frame` since the capture started, kept to the
// camera's bits: the rule the simulated grabber writes by.
using sim::sensor_value;

// ---- How a frame holds its samples ----

// The samples of a pixel: their bytes, how many (one, or three colours), and whether blue comes
// first; or 12-bit samples packed two in three bytes b0 b1 b2, the even one b0 x 16 + (b1 & 0xF)
// and the odd one (b1 >> 4) + b2 x 16.
struct pixel_layout {
  int32_t sampleBytes = 1;
  int32_t samples = 1;
  bool blueFirst = false;
  bool packed12 = false;
};

inline std::optional<pixel_layout> pixel_layout_of(int32_t pixelType) {
  constexpr int32_t k_colours = 3;
  switch (pixelType) {
    case k_pixelTypeMono8:
      return pixel_layout{};
    case k_pixelTypeMono16:
      return pixel_layout{.sampleBytes = 2};
    case k_pixelTypeMono12Packed:
      return pixel_layout{.sampleBytes = 2, .packed12 = true};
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

// Sample `index` of pixel `x` of the row at `row`.
inline uint32_t pixel_sample(const uint8_t* row, int32_t x, int32_t index, const pixel_layout& layout) {
  if (layout.packed12) {
    const uint8_t* group = row + static_cast<std::ptrdiff_t>(x / 2) * 3;
    return x % 2 == 0 ? uint32_t{group[0]} << 4 | (group[1] & 0xFu) : uint32_t{group[1]} >> 4 | uint32_t{group[2]} << 4;
  }
  const int32_t pixelBytes = layout.samples * layout.sampleBytes;
  return read_sample(row + static_cast<std::ptrdiff_t>(x) * pixelBytes + index * layout.sampleBytes,
                     layout.sampleBytes);
}

// The bytes a row of `width` pixels needs.
inline int64_t row_bytes_needed(const pixel_layout& layout, int32_t width) {
  if (layout.packed12) return int64_t{width} / 2 * 3;
  return int64_t{width} * layout.samples * layout.sampleBytes;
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
  int32_t vbin = 0;  // the vertical bin where it is not `bin`; 0: `bin`
  int32_t vertical_bin() const { return vbin > 0 ? vbin : bin; }
};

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
  if (layout.samples == 1) return sensor_value(frame, x, y, bits);
  const auto plane = static_cast<int32_t>(plane_at(layout, index));
  if (window.colours == colour_source::colour_head) return sim::colour_head_value(frame, x, y, bits, plane);
  const sim::sensor_site site = sim::mosaic_site(plane, x, y);
  return sensor_value(frame, site.x, site.y, bits);
}

// Whether every sample of the first row and the first column of the locked frame `record`, of
// `layout`, is camera frame `frame`'s. In a window five pixels wide or high, binned by a factor
// that five does not divide, each site of the sensor's pattern shows along them, so no other frame
// of a run agrees at 8 bits or more; most differ at the first pixel, so that a search over many
// frames reads little of each.
inline bool edges_show(const zyraframe& record, const pixel_layout& layout, const sensor_window& window,
                       int64_t frame) {
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  const auto agrees = [&](int32_t x, int32_t y) {
    const uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * record.rowBytes;
    for (int32_t index = 0; index < layout.samples; ++index) {
      const uint32_t expected = expected_sample(layout, window, frame, window.left + x * window.bin,
                                                window.top + y * window.vertical_bin(), index);
      if (pixel_sample(row, x, index, layout) != expected) return false;
    }
    return true;
  };
  for (int32_t x = 0; x < record.width; ++x)
    if (!agrees(x, 0)) return false;
  for (int32_t y = 1; y < record.height; ++y)
    if (!agrees(0, y)) return false;
  return true;
}

// How far past the earliest frame a locked frame is looked for, 65536 frames: a sixteenth of the
// frames the pattern tells apart, so that a frame from before the earliest is taken for none of
// them unless the two lie nearly a million frames apart.
inline constexpr int64_t k_longestLead = int64_t{1} << 16;
static_assert(k_longestLead < sim::k_framesTold);

// The camera frame the locked frame `record` shows: `earliest` or a later one. A grabber whose host
// fell behind passes over the frames its ring lost, so the host's n-th frame may show a later camera
// frame. A camera that stamps each frame with its number from the capture's start names it, taken
// where the frame's edges agree with it, which passes over cameras whose stamps stay 0; else it is
// the first frame from `earliest` whose edges agree, up to `k_longestLead` later. A buffer left
// holding an earlier frame, or never written, agrees with none of them, and the frame stays
// `earliest` for its pixels to be found wrong; a frame made of two is found wrong either way.
inline int64_t frame_shown(const zyraframe& record, int64_t earliest, const sensor_window& window) {
  const std::optional<pixel_layout> layout = pixel_layout_of(record.pixelType);
  if (record.data == nullptr || record.width < 1 || record.height < 1 || window.bits < 1 || !layout) return earliest;
  if (record.rowBytes < row_bytes_needed(*layout, record.width)) return earliest;
  const int64_t stamp = record.frameStamp;
  if (stamp >= earliest && edges_show(record, *layout, window, stamp)) return stamp;
  for (int64_t frame = earliest; frame < earliest + k_longestLead; ++frame)
    if (edges_show(record, *layout, window, frame)) return frame;
  return earliest;
}

// Every sample of the locked frame `record`, of `layout`, is the value its pixel's place in
// `window` shows in camera frame `frame`; what is wrong, or nothing.
inline std::string check_samples(const zyraframe& record, int64_t frame, const sensor_window& window,
                                 const pixel_layout& layout) {
  const std::string which = "frame " + std::to_string(record.frame) + " (camera frame " + std::to_string(frame) + ")";
  if (record.rowBytes < row_bytes_needed(layout, record.width)) return which + " has too few bytes a row; ";
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < record.height; ++y) {
    const uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * record.rowBytes;
    for (int32_t x = 0; x < record.width; ++x) {
      for (int32_t index = 0; index < layout.samples; ++index) {
        const uint32_t got = pixel_sample(row, x, index, layout);
        const uint32_t expected = expected_sample(layout, window, frame, window.left + x * window.bin,
                                                  window.top + y * window.vertical_bin(), index);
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
