/*
 * Checks how a camera's region words become the position and size limits of a subarray, with and
 * without binning. A test builds the raw words, size_info_of decodes them, one of the two fill
 * functions writes the limits, and expect_limits compares a minimum, maximum and step at a time.
 * The optional last argument is a line camera's bundle height, which takes the place of the
 * vertical maximum from the words.
 */
#include "linesensor/gen2iidc2/line_limits.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

// Words 1 to 9: hpos step, hsize min, step, max, -, vpos step, vsize min, step, max.
iidc2regionlimits words(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w6, uint32_t w7, uint32_t w8,
                        uint32_t w9) {
  // The braces zero the words that are not set here. The parameters skip word 5, so the fifth
  // argument is word 6.
  iidc2regionlimits out{};
  out[1] = w1;
  out[2] = w2;
  out[3] = w3;
  out[4] = w4;
  out[6] = w6;
  out[7] = w7;
  out[8] = w8;
  out[9] = w9;
  return out;
}

void expect_limits(const int_limits& got, int_limits expected, const char* what) {
  EXPECT_EQ(got.min, expected.min) << what;
  EXPECT_EQ(got.max, expected.max) << what;
  EXPECT_EQ(got.step, expected.step) << what;
}

TEST(camera_limits, an_area_camera_offers_its_width_grid_and_two_vertical_positions) {
  subarraylimits limits{};
  // A position ends where the smallest size still fits: 4096 - 64 = 4032 across. Vertically the
  // step equals the whole range, 1024 - 16 = 1008, which leaves just the two ends.
  fill_camera_limits(limits, size_info_of(words(8, 64, 8, 4096, 2, 16, 4, 1024)), std::nullopt);
  expect_limits(limits.h_position, {0, 4032, 8}, "h position");
  expect_limits(limits.h_size, {64, 4096, 8}, "h size");
  expect_limits(limits.v_position, {0, 1008, 1008}, "v position: 0 and w9 - w7");
  expect_limits(limits.v_size, {16, 1024, 4}, "v size");
}

TEST(camera_limits, a_fixed_size_cannot_move) {
  subarraylimits limits{};
  // Equal smallest and largest sizes force the steps to 0, although the words give a width step of
  // 8.
  fill_camera_limits(limits, size_info_of(words(8, 4096, 8, 4096, 2, 1, 1, 1)), std::nullopt);
  expect_limits(limits.h_position, {0, 0, 0}, "h position");
  expect_limits(limits.h_size, {4096, 4096, 0}, "h size");
  expect_limits(limits.v_position, {0, 0, 0}, "v position");
  expect_limits(limits.v_size, {1, 1, 0}, "v size");
}

TEST(camera_limits, a_line_camera_frames_a_bundle) {
  subarraylimits limits{};
  fill_camera_limits(limits, size_info_of(words(8, 64, 8, 4096, 0, 1, 1, 1)), 65536);
  expect_limits(limits.v_position, {0, 0, 0}, "v position");
  expect_limits(limits.v_size, {1, 65536, 1}, "v size");
  // A height of 0 still counts as given and becomes the maximum, unlike nullopt, which leaves the
  // vertical size to the words.
  fill_camera_limits(limits, size_info_of(words(8, 64, 8, 4096, 0, 1, 1, 1)), 0);
  expect_limits(limits.v_size, {1, 0, 1}, "no bundle height");
}

TEST(camera_limits, binned_limits_scale_and_move_by_the_position_step) {
  subarraylimits limits{};
  // Starts at a value other than 0 so that the reset below can be seen.
  limits.width_alignment = 4;
  // Sizes are scaled by the binning: width 64 to 2048 becomes 128 to 4096, and the last position
  // 4096 - 128 = 3968. The vertical position moves by 2 x 2 = 4 here, not by its whole range.
  fill_binned_camera_limits(limits, size_info_of(words(8, 64, 8, 2048, 2, 16, 4, 512)), 2, 2, std::nullopt);
  expect_limits(limits.h_position, {0, 3968, 16}, "h position");
  expect_limits(limits.h_size, {128, 4096, 16}, "h size");
  expect_limits(limits.v_position, {0, 992, 4}, "v position: binning x w6");
  expect_limits(limits.v_size, {32, 1024, 0}, "v size");
  EXPECT_EQ(limits.width_alignment, 0);
  fill_binned_camera_limits(limits, size_info_of(words(8, 64, 8, 2048, 2, 1, 1, 1)), 1, 1, 1024);
  expect_limits(limits.v_size, {1, 1024, 0}, "bundle");
}

}  // namespace
}  // namespace zyra
