#include "linesensor/gen1/tap_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linesensor/gen1/commands/command_set.h"

namespace zyra {
namespace {

// Reads one value of a per-tap command, as the camera answered it.
void answer(cmd_xZigzag& command, int32_t tap, int32_t value) {
  command.select_tap(tap);
  ASSERT_TRUE(command.parse_reply(std::to_string(value)).succeeded());
}

// A sensor 8 wide with two taps of 4 pixels: starts 1 and 0, used widths 2 and 3.
void two_taps(xcmdset& set) {
  set.m_sensorWidth = 8;
  set.m_pixelsPerTap = 4;
  set.m_tapCount = 2;
  answer(set.m_cmdPS, 0, 1);
  answer(set.m_cmdPS, 1, 0);
  answer(set.m_cmdPL, 0, 2);
  answer(set.m_cmdPL, 1, 3);
  answer(set.m_cmdPY, 0, 2);
  answer(set.m_cmdPY, 1, 0);
}

TEST(gen1_tap_layout, the_map_and_its_conversions) {
  xcmdset set;
  two_taps(set);
  tap_layout layout;
  layout.build(set);
  EXPECT_EQ(layout.pixel_map(), (std::vector<int32_t>{-1, 0, 1, -1, 2, 3, 4, -1}));
  EXPECT_EQ(layout.width_sum(), 5);
  const position_span mask = layout.to_sensor(1, 3);
  EXPECT_EQ(mask.start, 2);
  EXPECT_EQ(mask.size, 4);
  EXPECT_EQ(layout.to_sensor(9, 1).start, -1);
  const position_span between = layout.map_sensor_range(3, 1);
  EXPECT_EQ(between.start, 2);
  EXPECT_EQ(between.size, 0);
  const position_span covered = layout.map_sensor_range(0, 5);
  EXPECT_EQ(covered.start, 0);
  EXPECT_EQ(covered.size, 3);
  EXPECT_EQ(layout.map_sensor_range(7, 1).start, 4);  // nothing after it: the last before it
  const auto block = layout.layout_block(1, set.m_pixelsPerTap, 2);
  EXPECT_EQ(std::vector<int32_t>(block.begin(), block.begin() + 7), (std::vector<int32_t>{1, 2, 2, 0, 1, 0, 1}));
  EXPECT_EQ(block[7], 0);
}

TEST(gen1_tap_layout, line_offsets_start_at_zero_and_wild_taps_stay_inside) {
  xcmdset set;
  set.m_sensorWidth = 8;
  set.m_pixelsPerTap = 4;
  set.m_tapCount = 3;
  for (auto [tap, offset] : {std::pair{0, 2}, {1, -1}, {2, 0}}) answer(set.m_cmdPY, tap, offset);
  tap_layout layout;
  layout.build(set);
  ASSERT_EQ(layout.tap_count(), 3);
  EXPECT_EQ(layout.taps()[0].offset, 3);
  EXPECT_EQ(layout.taps()[1].offset, 0);
  EXPECT_EQ(layout.taps()[2].offset, 1);

  // Twelve taps, one reaching past the sensor, widths and starts never read.
  xcmdset wild;
  wild.m_sensorWidth = 8;
  wild.m_pixelsPerTap = 4;
  wild.m_tapCount = 12;
  answer(wild.m_cmdPS, 1, 2);
  answer(wild.m_cmdPL, 1, 40);
  layout.build(wild);
  EXPECT_EQ(layout.tap_count(), tap_layout::k_tapsMax);
  EXPECT_EQ(layout.taps()[0].start, 0);
  EXPECT_EQ(layout.taps()[0].width, 0);
  EXPECT_EQ(layout.pixel_map(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1, 0, 1}));
}

TEST(gen1_tap_layout, binning_by_bg_and_the_digital_method) {
  xcmdset set;
  set.m_cmdOM.set_range(0, 6, 1);
  EXPECT_EQ(current_binning(set).h, 1);
  set.m_cmdOM.set_value(3);
  EXPECT_EQ(current_binning(set).h, 2);
  set.m_cmdBG.add_listvalues(0, std::vector<int32_t>{1, 2});
  set.m_cmdBG.add_listvalues(1, std::vector<int32_t>{1, 2});
  set.m_cmdBG.set_values(2, 1);
  EXPECT_EQ(current_binning(set).h, 4);
  EXPECT_EQ(current_binning(set).v, 1);
}

TEST(gen1_tap_layout, aligned_rows_come_from_the_previous_and_the_current_frame) {
  // Four rows of two one-byte pixels: previous rows hold 10 + row, current rows 20 + row.
  constexpr int32_t k_rows = 4;
  std::vector<uint8_t> previous;
  std::vector<uint8_t> current;
  for (uint8_t row = 0; row < k_rows; ++row) {
    previous.insert(previous.end(), {static_cast<uint8_t>(10 + row), static_cast<uint8_t>(10 + row)});
    current.insert(current.end(), {static_cast<uint8_t>(20 + row), static_cast<uint8_t>(20 + row)});
  }
  const aligned_geometry geometry{.height = k_rows, .rowBytes = 2, .pixelBytes = 1, .binning = {}};
  struct row {
    int32_t lag;
    std::vector<uint8_t> column;  // the second tap's column, rows 0 to 3
  } rows[] = {
      {1, {11, 12, 13, 20}}, {0, {10, 11, 12, 13}}, {9, {20, 21, 22, 23}},  // a lag beyond the frame is the whole frame
  };
  for (const row& r : rows) {
    std::vector<uint8_t> frame = current;
    const std::vector<line_tap_record> taps{{.start = 0, .width = 1, .offset = 0, .extra = 0},
                                            {.start = 0, .width = 1, .offset = r.lag, .extra = 0}};
    assemble_aligned_rows(frame, previous, current, geometry, taps);
    for (int32_t y = 0; y < k_rows; ++y) {
      EXPECT_EQ(frame[static_cast<size_t>(2 * y)], 10 + y) << r.lag;  // no lag: the previous frame
      EXPECT_EQ(frame[static_cast<size_t>(2 * y + 1)], r.column[static_cast<size_t>(y)]) << r.lag;
    }
  }
  // A tap wider than the row copies only what the row holds.
  std::vector<uint8_t> frame = current;
  const std::vector<line_tap_record> wide{{.start = 0, .width = 5, .offset = 1, .extra = 0}};
  assemble_aligned_rows(frame, previous, current, geometry, wide);
  EXPECT_EQ(frame[0], 11);
  EXPECT_EQ(frame[1], 11);
}

}  // namespace
}  // namespace zyra
