// The frame check that the whole-module tests rely on tells the colour planes apart: a frame laid
// out by the colour rules passes, while the same frame with its red and blue exchanged, or with one
// value in all three samples, is found wrong and is not taken for a later camera frame either.
#include "sensor_pixels.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zyra::simulated {
namespace {

constexpr int32_t k_width = 5;
constexpr int32_t k_height = 4;
constexpr int32_t k_colours = 3;
constexpr int64_t k_cameraFrame = 3;
constexpr int64_t k_earliest = 1;

// Colour `c` (0 red, 1 green, 2 blue) of the sensor pixel at (x, y), as the rules say: sixteen steps
// a frame, one a column, three a line; a colour head moves each colour after red by a third of the
// span; a mosaic cell of two by two takes red from its even column of its even line, green from its
// odd column of that line and blue from its odd column of its odd line.
uint32_t by_rule(colour_source source, int64_t frame, int32_t x, int32_t y, int32_t bits, int32_t c) {
  const uint64_t span = uint64_t{1} << bits;
  const auto grey = [&](int32_t px, int32_t py) {
    return (static_cast<uint64_t>(frame) * 16 + static_cast<uint64_t>(px) + 3 * static_cast<uint64_t>(py)) % span;
  };
  if (source == colour_source::colour_head) return static_cast<uint32_t>((grey(x, y) + c * (span / 3)) % span);
  const int32_t cellX = x - x % 2;
  const int32_t cellY = y - y % 2;
  return static_cast<uint32_t>(grey(c == 0 ? cellX : cellX + 1, c == 2 ? cellY + 1 : cellY));
}

struct plane_case {
  const char* name;
  int32_t pixelType;
  int32_t sampleBytes;
  bool blueFirst;
  colour_source source;
  int32_t bits;
};

constexpr plane_case k_cases[] = {
    {"colour head RGB24", k_pixelTypeRgb24, 1, false, colour_source::colour_head, 8},
    {"colour head BGR48, 12 bits", k_pixelTypeBgr48, 2, true, colour_source::colour_head, 12},
    {"colour head RGB48, 16 bits", k_pixelTypeRgb48, 2, false, colour_source::colour_head, 16},
    {"mosaic BGR24", k_pixelTypeBgr24, 1, true, colour_source::mosaic, 8},
    {"mosaic RGB48, 14 bits", k_pixelTypeRgb48, 2, false, colour_source::mosaic, 14},
};

// A frame of camera frame `k_cameraFrame` whose image begins at sensor pixel (1, 1), so that the
// first mosaic cells are cut.
struct colour_frame {
  const plane_case& each;
  sensor_window window;
  std::vector<uint8_t> bytes;

  explicit colour_frame(const plane_case& c, int64_t frame = k_cameraFrame)
      : each(c),
        window{.left = 1, .top = 1, .bin = 1, .bits = c.bits, .colours = c.source},
        bytes(static_cast<size_t>(k_width * k_height * k_colours * c.sampleBytes)) {
    for (int32_t y = 0; y < k_height; ++y)
      for (int32_t x = 0; x < k_width; ++x)
        for (int32_t index = 0; index < k_colours; ++index) {
          const int32_t colour = each.blueFirst ? k_colours - 1 - index : index;
          put(x, y, index, by_rule(each.source, frame, x + 1, y + 1, each.bits, colour));
        }
  }
  size_t at(int32_t x, int32_t y, int32_t index) const {
    return static_cast<size_t>(((y * k_width + x) * k_colours + index) * each.sampleBytes);
  }
  uint32_t get(int32_t x, int32_t y, int32_t index) const {
    return each.sampleBytes == 1 ? bytes[at(x, y, index)]
                                 : bytes[at(x, y, index)] | (uint32_t{bytes[at(x, y, index) + 1]} << 8);
  }
  void put(int32_t x, int32_t y, int32_t index, uint32_t value) {
    bytes[at(x, y, index)] = static_cast<uint8_t>(value);
    if (each.sampleBytes == 2) bytes[at(x, y, index) + 1] = static_cast<uint8_t>(value >> 8);
  }
  zyraframe record(int32_t stamp = 0) {
    zyraframe r{};
    r.frameStamp = stamp;
    r.data = bytes.data();
    r.rowBytes = k_width * k_colours * each.sampleBytes;
    r.pixelType = each.pixelType;
    r.width = k_width;
    r.height = k_height;
    return r;
  }
  // What the check finds wrong, with the camera frame read from the frame as the suite does.
  std::string check(int32_t stamp = 0) {
    const zyraframe r = record(stamp);
    return check_sensor_pixels(r, frame_shown(r, k_earliest, window), window);
  }
};

TEST(sensor_pixels, a_colour_frame_passes_only_with_each_colour_in_its_own_sample) {
  for (const plane_case& each : k_cases) {
    SCOPED_TRACE(each.name);
    colour_frame exact(each);
    EXPECT_EQ(frame_shown(exact.record(), k_earliest, exact.window), k_cameraFrame);
    EXPECT_EQ(exact.check(), "");

    colour_frame swapped(each);
    for (int32_t y = 0; y < k_height; ++y)
      for (int32_t x = 0; x < k_width; ++x) {
        const uint32_t first = swapped.get(x, y, 0);
        swapped.put(x, y, 0, swapped.get(x, y, 2));
        swapped.put(x, y, 2, first);
      }
    EXPECT_NE(swapped.check(), "") << "red and blue exchanged";

    colour_frame grey(each);
    for (int32_t y = 0; y < k_height; ++y)
      for (int32_t x = 0; x < k_width; ++x)
        for (int32_t index : {0, 2}) grey.put(x, y, index, grey.get(x, y, 1));
    EXPECT_NE(grey.check(), "") << "one value in all three samples";
  }
}

// A host that fell behind by half the span of 8-bit samples or more gets a later frame that the
// samples alone take for a stale one; the camera's frame stamp names it. A stamp that the samples
// contradict, or one before the earliest frame, is not taken.
TEST(sensor_pixels, a_frame_stamp_names_a_later_frame_beyond_what_the_samples_tell) {
  struct stamp_case {
    const char* name;
    int64_t shows;
    int32_t stamp;
    int64_t taken;
  };
  constexpr int64_t k_farAhead = k_earliest + 9;
  constexpr stamp_case k_stamps[] = {
      {"stamped far ahead", k_farAhead, static_cast<int32_t>(k_farAhead), k_farAhead},
      {"stamped a whole 8-bit span ahead", k_earliest + 16, static_cast<int32_t>(k_earliest + 16), k_earliest + 16},
      {"stamped near", k_cameraFrame, static_cast<int32_t>(k_cameraFrame), k_cameraFrame},
      {"a stamp the samples contradict", k_cameraFrame, static_cast<int32_t>(k_cameraFrame + 1), k_cameraFrame},
      {"a stamp before the earliest frame", k_earliest, static_cast<int32_t>(k_earliest - 1), k_earliest},
  };
  for (const plane_case& each : k_cases) {
    for (const stamp_case& c : k_stamps) {
      SCOPED_TRACE(testing::Message() << each.name << ", " << c.name);
      colour_frame frame(each, c.shows);
      EXPECT_EQ(frame_shown(frame.record(c.stamp), k_earliest, frame.window), c.taken);
      EXPECT_EQ(frame.check(c.stamp), "");
    }
    // A buffer left holding a frame before the earliest is found wrong, whatever later frame its
    // stamp names.
    colour_frame stale(each, k_earliest - 1);
    EXPECT_NE(stale.check(static_cast<int32_t>(k_cameraFrame)), "") << "a stale buffer with a later stamp";
    // Without a stamp, 8-bit samples of a frame nine ahead are taken for a stale frame.
    colour_frame far(each, k_farAhead);
    if (each.bits == 8) {
      EXPECT_NE(far.check(), "");
    } else {
      EXPECT_EQ(far.check(), "");
    }
  }
}

}  // namespace
}  // namespace zyra::simulated
