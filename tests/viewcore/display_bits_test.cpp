/*
 * Checks the tables that map 16-bit samples to display bytes and the converters that write whole
 * frames through them. The tests build a table with ramp_of, then either read its entries directly
 * or pass it to a converter together with a display_rows that describes both buffers. The expected
 * bytes pin down two rules: fractions are cut off, and source rows come out bottom-up.
 */
#include "viewcore/display_bits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zyra {
namespace {

display_table ramp_of(int32_t low, int32_t high, uint8_t out_low = 0x00, uint8_t out_high = 0xFF) {
  display_table table{};
  build_display_ramp(table, {.input_low = low, .input_high = high, .output_low = out_low, .output_high = out_high});
  return table;
}

TEST(display_ramp, maps_the_input_range_linearly_and_clamps_outside_it) {
  // 2048 * 255 / 4095 is 127.53, so the 127 below holds only while the ramp truncates instead of
  // rounding.
  const display_table twelve_bit = ramp_of(0, 4095);
  EXPECT_EQ(twelve_bit[0], 0);
  EXPECT_EQ(twelve_bit[2048], 127);
  EXPECT_EQ(twelve_bit[4095], 255);
  EXPECT_EQ(twelve_bit[60000], 255);

  // With a non-zero low output the slope is added to it: entry 150 is 10 + 50 * 100 / 100 = 60.
  const display_table window = ramp_of(100, 200, 10, 110);
  EXPECT_EQ(window[0], 10);
  EXPECT_EQ(window[99], 10);
  EXPECT_EQ(window[150], 60);
  EXPECT_EQ(window[200], 110);
  EXPECT_EQ(window[65535], 110);
}

// Ranges reaching beyond the table are any 32-bit values; only the entries that exist are written
// and the slope is taken in 64 bits.
TEST(display_ramp, takes_ranges_far_outside_the_table) {
  // The span of 4,000,000,000 does not fit in int32_t. Entry 0 lies halfway, at 127.5, and the
  // 65535 steps to the last entry add only about 0.004, so both give 127.
  const display_table wide = ramp_of(-2'000'000'000, 2'000'000'000);
  EXPECT_EQ(wide[0], 127);
  EXPECT_EQ(wide[65535], 127);
  const display_table above = ramp_of(70000, 80000, 5, 9);
  EXPECT_EQ(above[65535], 5);
  const display_table below = ramp_of(-80000, -70000, 5, 9);
  EXPECT_EQ(below[0], 9);
}

TEST(display_converters, write_bottom_up_in_the_pixel_layout_asked_for) {
  // 65535 / 255 is 257, so an entry is the sample divided by 257 and cut: 0x1000 gives 15 (0x0F).
  const display_table table = ramp_of(0, 65535);  // sample >> 8
  // Two rows of two 16-bit pixels of three samples: row 0 then row 1.
  const std::vector<uint16_t> rgb = {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000,
                                     0x7000, 0x8000, 0x9000, 0xA000, 0xB000, 0xC000};
  std::vector<uint8_t> out(2 * 6, 0);
  // Width counts pixels and the strides count bytes: 2 pixels * 3 samples take 6 bytes here and 12
  // in the source.
  const display_rows rows{.destination = out.data(),
                          .destination_row_bytes = 6,
                          .source = reinterpret_cast<const uint8_t*>(rgb.data()),
                          .source_row_bytes = 12,
                          .width = 2,
                          .height = 2};
  display_rgb16_swap(rows, table);
  // The first source row lands in the last destination row, colours reversed.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x8F, 0x7F, 0x6F, 0xBF, 0xAF, 0x9F, 0x2F, 0x1F, 0x0F, 0x5F, 0x4F, 0x3F}));

  display_rgb16(rows, table);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x6F, 0x7F, 0x8F, 0x9F, 0xAF, 0xBF, 0x0F, 0x1F, 0x2F, 0x3F, 0x4F, 0x5F}));
}

TEST(display_converters, grey_frames_become_one_or_three_equal_bytes) {
  const display_table table = ramp_of(0, 4095);
  // A 4 x 2 frame of 16-bit samples.
  const std::vector<uint16_t> grey = {0, 4095, 2048, 100, 4095, 4095, 0, 0};
  const uint8_t* source = reinterpret_cast<const uint8_t*>(grey.data());
  std::vector<uint8_t> three(2 * 12, 0);
  display_grey16_rgb({.destination = three.data(),
                      .destination_row_bytes = 12,
                      .source = source,
                      .source_row_bytes = 8,
                      .width = 4,
                      .height = 2},
                     table);
  // Source row 0 fills the second half; its sample 100 gives 6.2, hence three bytes of 6.
  const std::vector<uint8_t> last_row(three.begin() + 12, three.end());
  EXPECT_EQ(last_row, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 127, 127, 127, 6, 6, 6}));

  std::vector<uint8_t> one(2 * 4, 0);
  display_grey16({.destination = one.data(),
                  .destination_row_bytes = 4,
                  .source = source,
                  .source_row_bytes = 8,
                  .width = 4,
                  .height = 2},
                 table);
  EXPECT_EQ(one, (std::vector<uint8_t>{255, 255, 0, 0, 0, 255, 127, 6}));

  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  std::vector<uint8_t> copied(4, 0);
  // Bytes 1 to 4 would all become 0 through this table, so the expected result shows 8-bit samples
  // being copied unmapped, with only the rows reversed.
  display_grey8({.destination = copied.data(),
                 .destination_row_bytes = 2,
                 .source = bytes.data(),
                 .source_row_bytes = 2,
                 .width = 2,
                 .height = 2},
                table);
  EXPECT_EQ(copied, (std::vector<uint8_t>{3, 4, 1, 2}));
}

}  // namespace
}  // namespace zyra
