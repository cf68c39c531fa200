/*
 * Checks the filter and remap copies of framecopier against sums worked out by hand. A test sets
 * the geometry first, then the filter or the remap tables, and for packed samples a lookup table,
 * before it calls copy_region. These settings stay with the copier between copies, so a test
 * changes just the one it is about. Where nothing should be written, the output is filled with
 * 0xEE beforehand and must still hold it.
 */
#include "frames/copy_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "frames/frame_copier.h"

namespace zyra {
namespace {

constexpr uint32_t plain_form = static_cast<uint32_t>(frame_path::plain);
// Names no edges, so pixels beyond the window do not count even where the source has them.
const copy_options filtered{.processing = copy_processing::filter};

// The assertion in geometry is fatal only to that helper: after a refused geometry the test body
// still runs on.
struct filter_test : ::testing::Test {
  framecopier copier;
  void geometry(int32_t kind, int32_t width, int32_t height) {
    ASSERT_EQ(copier.set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = kind}),
              ZYRA_OK);
  }
};

// The 8-bit box sum with gain 256 does not wrap in 16 bits: 256 x 256 saturates at 255.
TEST_F(filter_test, NarrowSumSaturates) {
  geometry(1, 3, 3);
  std::vector<uint8_t> frame(9, 0);
  frame[4] = 200;
  // 200 + 56 = 256, and 256 x 256 = 65536 is one more than 16 bits hold: a wrapped product would
  // store 0.
  frame[0] = 56;
  copier.set_filter(3, {}, 0, 256.0);
  std::vector<uint8_t> out(9, 0xEE);
  copier.copy_region(plain_form, out.data(), 3, frame.data(), 3, {.width = 3, .height = 3}, filtered);
  EXPECT_EQ(out[4], 255);
  copier.set_filter(3, {}, 250, 1.9);  // gain's whole part: 1
  copier.copy_region(plain_form, out.data(), 3, frame.data(), 3, {.width = 3, .height = 3}, filtered);
  // (256 - 250) x 1 = 6; with the full gain of 1.9 it would be 11.
  EXPECT_EQ(out[4], 6);
  EXPECT_EQ(out[8], 0);  // 200 only: not above the offset
}

// At an edge without real neighbours the edge pixel repeats; with the flag the source's own
// neighbours count.
TEST_F(filter_test, EdgesRepeatUnlessTheSourceHasNeighbours) {
  geometry(2, 4, 3);
  std::vector<uint8_t> frame(24);
  // Pixel (x, y) holds 10 x (4y + x), so a wrong sum hints at which neighbours were taken.
  for (int32_t i = 0; i < 12; ++i) store_u16(frame.data() + 2 * i, static_cast<uint16_t>(i * 10));
  copier.set_filter(3, {}, 0, 1.0);
  const copy_window window{.x = 1, .y = 1, .width = 2, .height = 1};
  std::vector<uint8_t> out(4);
  copier.copy_region(plain_form, out.data(), 4, frame.data(), 8, window, filtered);
  // Pixel (1,1) = 50; rows 0 and 2 repeat row 1, column 0 repeats column 1: 3 x (50 + 50 + 60).
  EXPECT_EQ(load_u16(out.data()), 3 * (50 + 50 + 60));
  copy_options all = filtered;
  // The window with one pixel around it covers rows 0 to 2 and columns 0 to 3, the whole frame, so
  // real neighbours exist on all four sides.
  all.edges = window_edge::top | window_edge::bottom | window_edge::left | window_edge::right;
  copier.copy_region(plain_form, out.data(), 4, frame.data(), 8, window, all);
  EXPECT_EQ(load_u16(out.data()), 0 + 10 + 20 + 40 + 50 + 60 + 80 + 90 + 100);
  EXPECT_EQ(load_u16(out.data() + 2), 10 + 20 + 30 + 50 + 60 + 70 + 90 + 100 + 110);
}

TEST_F(filter_test, WeightedKernelTruncatesAndSaturates) {
  geometry(2, 3, 3);
  std::vector<uint8_t> frame(18);
  for (int32_t i = 0; i < 9; ++i) store_u16(frame.data() + 2 * i, 1000);
  // The weights add up to 9.1, so a flat frame of 1000 gives 9100 at the centre.
  const std::vector<double> kernel{0.25, 1, 0.25, 1, 4.1, 1, 0.25, 1, 0.25};
  copier.set_filter(3, kernel, 100, 4.0);
  std::vector<uint8_t> out(18);
  copier.copy_region(plain_form, out.data(), 6, frame.data(), 6, {.width = 3, .height = 3}, filtered);
  EXPECT_EQ(load_u16(out.data() + 8), 36000);  // (9100 - 100) x 4
  copier.set_filter(3, kernel, 100, 8.0);
  copier.copy_region(plain_form, out.data(), 6, frame.data(), 6, {.width = 3, .height = 3}, filtered);
  // (9100 - 100) x 8 = 72000, above what 16 bits hold.
  EXPECT_EQ(load_u16(out.data() + 8), 65535);
  copier.set_filter(3, kernel, 100, 1.0);
  copier.copy_region(plain_form, out.data(), 6, frame.data(), 6, {.width = 3, .height = 3}, filtered);
  EXPECT_EQ(load_u16(out.data() + 8), 9000);  // 9100 - 100, truncated
}

TEST_F(filter_test, UnsupportedFilterCopiesCopyNothing) {
  geometry(2, 3, 3);
  std::vector<uint8_t> frame(18, 1);
  std::vector<uint8_t> out(18, 0xEE);
  copier.set_filter(3, {}, 0, 1.0);
  copier.copy_region(plain_form | 0x10000, out.data(), 6, frame.data(), 6, {.width = 3, .height = 3}, filtered);
  EXPECT_EQ(out, std::vector<uint8_t>(18, 0xEE)) << "with an orientation";
  // Four 12-bit samples take 6 bytes, so the same 18 bytes now make three packed rows.
  geometry(5, 4, 3);
  ASSERT_EQ(copier.build_lut({.flags = 0xA000000F, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  copier.set_filter(5, {}, 0, 1.0);
  const uint32_t mono12 = static_cast<uint32_t>(frame_path::packed12) | static_cast<uint32_t>(unpack_mode::mono12);
  copier.copy_region(mono12, out.data(), 6, frame.data(), 6, {.width = 3, .height = 3}, filtered);
  EXPECT_EQ(out, std::vector<uint8_t>(18, 0xEE)) << "a kernel size other than 3";
  copier.set_filter(3, {}, 0, 1.0);
  copier.copy_region(mono12, out.data(), 6, frame.data(), 6, {.width = 3, .height = 3}, filtered);
  // Bytes 01 01 01 unpack to 0x101 (even) and 0x10 (odd): three rows of even, odd, even.
  EXPECT_EQ(load_u16(out.data() + 8), 3 * (0x101 + 0x10 + 0x101)) << "packed samples through the tables";
}

// Resampling: a sample outside the source counts as 0, the pixel's others still count.
TEST_F(filter_test, RemapMixesFourSamplesAndZeroesOutsideTheSource) {
  geometry(2, 2, 2);
  std::vector<uint8_t> frame(8);
  for (int32_t i = 0; i < 4; ++i) store_u16(frame.data() + 2 * i, static_cast<uint16_t>(100 * (i + 1)));
  // The tables are never handed back to the copier: what is written through them is what the next
  // remap copy reads.
  remap_tables tables;
  ASSERT_EQ(copier.alloc_remap(2, 2, {0, 0, 0}, tables), ZYRA_OK);
  ASSERT_EQ(tables.weights.size(), 16u);
  // Four weights for each of the four pixels; at 0.5 each, a pixel is half the sum of its samples,
  // (100 + 200 + 300 + 400) / 2 = 500 for the first.
  for (double& w : tables.weights) w = 0.5;
  // The first index is the destination column, the second its row; the value is the source index
  // of the first sample, and the others lie 1, 2 and 3 further on here.
  tables.columns[0][0] = 0;   // 100, 200, 300, 400
  tables.columns[1][0] = 1;   // 200, (beyond row) 300, 400, outside
  tables.columns[0][1] = 3;   // 400 and three outside
  tables.columns[1][1] = -1;  // outside, 100, 200, 300 (the pitch is the destination's, 2 samples)
  std::vector<uint8_t> out(8);
  const copy_options remap{.processing = copy_processing::remap};
  copier.copy_region(plain_form, out.data(), 4, frame.data(), 4, {.width = 2, .height = 2}, remap);
  EXPECT_EQ(load_u16(out.data()), 500);
  EXPECT_EQ(load_u16(out.data() + 2), 450);
  EXPECT_EQ(load_u16(out.data() + 4), 200);
  EXPECT_EQ(load_u16(out.data() + 6), 300);
}

}  // namespace
}  // namespace zyra
