// The frame check that the whole-module tests rely on tells the colour planes apart: a frame laid
// out by the colour rules passes, while the same frame with its red and blue exchanged, or with one
// value in all three samples, is found wrong and is not taken for a later camera frame either. It
// tells the frames of a run apart at every sample width: a buffer that holds another frame than the
// one it should, or rows of two frames, is found wrong, even where sixteen steps a frame wrap round
// the samples' span.
#include "sensor_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zyra::simulated {
namespace {

constexpr int32_t k_width = 5;
constexpr int32_t k_height = 4;
constexpr int32_t k_colours = 3;
constexpr int64_t k_cameraFrame = 3;
constexpr int64_t k_earliest = 1;

// Colour `c` (0 red, 1 green, 2 blue) of the sensor pixel at (x, y), or the grey pixel where the
// frame has one sample, as the rules say: one a column, three a line, sixteen a frame, and at site
// k = (x + y) mod 5 sixteen more for every 16^k frames; a colour head moves each colour after red by
// a third of the span; a mosaic cell of two by two takes red from its even column of its even line,
// green from its odd column of that line and blue from its odd column of its odd line.
uint32_t by_rule(colour_source source, int32_t samples, int64_t frame, int32_t x, int32_t y, int32_t bits, int32_t c) {
  const uint64_t span = uint64_t{1} << bits;
  const auto grey = [&](int32_t px, int32_t py) {
    const int32_t site = (px + py) % 5;
    const auto count = static_cast<uint64_t>(frame);
    const uint64_t steps = count + (site == 0 ? 0 : count >> (4 * site));
    return (steps * 16 + static_cast<uint64_t>(px) + 3 * static_cast<uint64_t>(py)) % span;
  };
  if (samples == 1) return static_cast<uint32_t>(grey(x, y));
  if (source == colour_source::colour_head) return static_cast<uint32_t>((grey(x, y) + c * (span / 3)) % span);
  const int32_t cellX = x - x % 2;
  const int32_t cellY = y - y % 2;
  return static_cast<uint32_t>(grey(c == 0 ? cellX : cellX + 1, c == 2 ? cellY + 1 : cellY));
}

struct plane_case {
  const char* name;
  int32_t pixelType;
  int32_t samples;
  int32_t sampleBytes;
  bool blueFirst;
  colour_source source;
  int32_t bits;
};

constexpr plane_case k_colourCases[] = {
    {"colour head RGB24", k_pixelTypeRgb24, 3, 1, false, colour_source::colour_head, 8},
    {"colour head BGR48, 12 bits", k_pixelTypeBgr48, 3, 2, true, colour_source::colour_head, 12},
    {"colour head RGB48, 16 bits", k_pixelTypeRgb48, 3, 2, false, colour_source::colour_head, 16},
    {"mosaic BGR24", k_pixelTypeBgr24, 3, 1, true, colour_source::mosaic, 8},
    {"mosaic RGB48, 14 bits", k_pixelTypeRgb48, 3, 2, false, colour_source::mosaic, 14},
};

constexpr plane_case k_greyCases[] = {
    {"grey, 8 bits", k_pixelTypeMono8, 1, 1, false, colour_source::mosaic, 8},
    {"grey, 10 bits", k_pixelTypeMono16, 1, 2, false, colour_source::mosaic, 10},
    {"grey, 12 bits", k_pixelTypeMono16, 1, 2, false, colour_source::mosaic, 12},
    {"grey, 14 bits", k_pixelTypeMono16, 1, 2, false, colour_source::mosaic, 14},
    {"grey, 16 bits", k_pixelTypeMono16, 1, 2, false, colour_source::mosaic, 16},
};

// A frame of camera frame `frame` whose image begins at sensor pixel (1, 1), so that the first
// mosaic cells are cut, each pixel showing the first sensor pixel of its bin.
struct sensor_frame {
  const plane_case& each;
  sensor_window window;
  std::vector<uint8_t> bytes;

  explicit sensor_frame(const plane_case& c, int64_t frame = k_cameraFrame, int32_t bin = 1)
      : each(c),
        window{.left = 1, .top = 1, .bin = bin, .bits = c.bits, .colours = c.source},
        bytes(static_cast<size_t>(k_width * k_height * c.samples * c.sampleBytes)) {
    for (int32_t y = 0; y < k_height; ++y) fill_row(y, frame);
  }
  void fill_row(int32_t y, int64_t frame) {
    for (int32_t x = 0; x < k_width; ++x)
      for (int32_t index = 0; index < each.samples; ++index) {
        const int32_t colour = each.blueFirst ? k_colours - 1 - index : index;
        put(x, y, index,
            by_rule(each.source, each.samples, frame, 1 + x * window.bin, 1 + y * window.bin, each.bits, colour));
      }
  }
  size_t at(int32_t x, int32_t y, int32_t index) const {
    return static_cast<size_t>(((y * k_width + x) * each.samples + index) * each.sampleBytes);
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
    r.rowBytes = k_width * each.samples * each.sampleBytes;
    r.pixelType = each.pixelType;
    r.width = k_width;
    r.height = k_height;
    return r;
  }
  // What the check finds wrong, with the camera frame read from the frame as the suite does.
  std::string check(int32_t stamp = 0, int64_t earliest = k_earliest) {
    const zyraframe r = record(stamp);
    return check_sensor_pixels(r, frame_shown(r, earliest, window), window);
  }
};

TEST(sensor_pixels, a_colour_frame_passes_only_with_each_colour_in_its_own_sample) {
  for (const plane_case& each : k_colourCases) {
    SCOPED_TRACE(each.name);
    sensor_frame exact(each);
    EXPECT_EQ(frame_shown(exact.record(), k_earliest, exact.window), k_cameraFrame);
    EXPECT_EQ(exact.check(), "");

    sensor_frame swapped(each);
    for (int32_t y = 0; y < k_height; ++y)
      for (int32_t x = 0; x < k_width; ++x) {
        const uint32_t first = swapped.get(x, y, 0);
        swapped.put(x, y, 0, swapped.get(x, y, 2));
        swapped.put(x, y, 2, first);
      }
    EXPECT_NE(swapped.check(), "") << "red and blue exchanged";

    sensor_frame grey(each);
    for (int32_t y = 0; y < k_height; ++y)
      for (int32_t x = 0; x < k_width; ++x)
        for (int32_t index : {0, 2}) grey.put(x, y, index, grey.get(x, y, 1));
    EXPECT_NE(grey.check(), "") << "one value in all three samples";
  }
}

// A host that fell behind gets a later frame: the camera's frame stamp names it, and without a
// stamp the frame's own pixels do, at every width. A stamp that the samples contradict, or one
// before the earliest frame, is not taken.
TEST(sensor_pixels, a_later_frame_is_named_by_its_stamp_or_found_from_its_pixels) {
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
      {"unstamped, a whole 8-bit span ahead", k_earliest + 16, 0, k_earliest + 16},
      {"unstamped, far ahead", k_earliest + 5000, 0, k_earliest + 5000},
  };
  for (const plane_case& each : k_colourCases) {
    for (const stamp_case& c : k_stamps) {
      SCOPED_TRACE(testing::Message() << each.name << ", " << c.name);
      sensor_frame frame(each, c.shows);
      EXPECT_EQ(frame_shown(frame.record(c.stamp), k_earliest, frame.window), c.taken);
      EXPECT_EQ(frame.check(c.stamp), "");
    }
    // A buffer left holding a frame before the earliest is found wrong, whatever later frame its
    // stamp names.
    sensor_frame stale(each, k_earliest - 1);
    EXPECT_NE(stale.check(static_cast<int32_t>(k_cameraFrame)), "") << "a stale buffer with a later stamp";
  }
}

// A buffer that should hold camera frame `k_due` but holds a frame some way before it, or after it,
// or whose last rows are of an earlier frame, is found wrong: handed to the check as frame `k_due`,
// and read as the suite reads a sequence's frames, stamped `k_due` with `k_due` the earliest.
// Multiples of sixteen frames are where the frame's own steps wrap round 8-bit samples, and of 64,
// 256, 1024 and 4096 round 10 to 16 bits.
TEST(sensor_pixels, a_buffer_holding_another_frame_of_the_run_is_found_wrong_at_every_width) {
  constexpr int64_t k_due = 200000;
  constexpr int64_t k_distances[] = {1, 16, 64, 256, 1024, 4096, 65536, 65536 * 2 + 16};
  constexpr int32_t k_tornFrom = 2;  // the first row of the earlier frame
  std::vector<plane_case> cases(std::begin(k_greyCases), std::end(k_greyCases));
  cases.insert(cases.end(), std::begin(k_colourCases), std::end(k_colourCases));
  for (const plane_case& each : cases) {
    for (const int32_t bin : {1, 2, 4}) {
      for (const int64_t distance : k_distances) {
        SCOPED_TRACE(testing::Message() << each.name << ", binned by " << bin << ", " << distance << " frames");
        sensor_frame due(each, k_due, bin);
        EXPECT_EQ(due.check(static_cast<int32_t>(k_due), k_due), "") << "the frame due";
        sensor_frame stale(each, k_due - distance, bin);
        EXPECT_NE(check_sensor_pixels(stale.record(), k_due, stale.window), "") << "earlier";
        EXPECT_EQ(frame_shown(stale.record(static_cast<int32_t>(k_due)), k_due, stale.window), k_due) << "earlier";
        EXPECT_NE(stale.check(static_cast<int32_t>(k_due), k_due), "") << "earlier, read as a sequence's";
        sensor_frame ahead(each, k_due + distance, bin);
        EXPECT_NE(check_sensor_pixels(ahead.record(), k_due, ahead.window), "") << "later";
        sensor_frame torn(each, k_due, bin);
        for (int32_t y = k_tornFrom; y < k_height; ++y) torn.fill_row(y, k_due - distance);
        EXPECT_NE(check_sensor_pixels(torn.record(), k_due, torn.window), "") << "torn";
        EXPECT_NE(torn.check(static_cast<int32_t>(k_due), k_due), "") << "torn, read as a sequence's";
      }
    }
  }
}

// Five pixels along a row, binned by four so that they lie four sensor columns apart, are different
// in every frame the pattern tells apart, at every width.
TEST(sensor_pixels, five_pixels_of_a_row_tell_every_frame_of_a_long_run_apart) {
  constexpr int32_t k_pixels = 5;
  constexpr int32_t k_bin = 4;
  constexpr int32_t k_left = 7;
  constexpr int32_t k_top = 2;
  using row = std::array<uint16_t, k_pixels>;
  for (const int32_t bits : {8, 10, 12, 14, 16}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    std::vector<row> rows(static_cast<size_t>(sim::k_framesTold));
    for (int64_t frame = 0; frame < sim::k_framesTold; ++frame)
      for (int32_t x = 0; x < k_pixels; ++x)
        rows[static_cast<size_t>(frame)][static_cast<size_t>(x)] =
            static_cast<uint16_t>(sensor_value(frame, k_left + x * k_bin, k_top, bits));
    if (bits == 8) {
      // Sites 4, 3, 2, 1 and 0: sixteen frames wrap round 8 bits, and site 1 alone tells them apart.
      EXPECT_EQ(rows[0], (row{7 + 6, 11 + 6, 15 + 6, 19 + 6, 23 + 6}));
      EXPECT_EQ(rows[16], (row{7 + 6, 11 + 6, 15 + 6, 16 + 19 + 6, 23 + 6}));
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
  }
}

}  // namespace
}  // namespace zyra::simulated
