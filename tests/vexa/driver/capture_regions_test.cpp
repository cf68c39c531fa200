// Where a VEXA frame lies in the camera's readout and where the image lies in the frame: the
// subarray and full-area forms, the mirror and flip of the grabber, the line modes, the bundle
// layouts and the packed layout, and the two-view frame.
#include <gtest/gtest.h>

#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "vexa/driver/frame_regions.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// A 2048 x 2048 readout without binning, padding or margins, mono 16.
region_inputs plain_inputs() {
  region_inputs in{};
  in.area = {.hpos = 0, .vpos = 0, .hsize = 2048, .vsize = 2048};
  in.format.code = pixelcode::mono16 | pixelcode::container_16bit;
  in.grabberOrientation = 0;
  in.sensorWidth = 2048;
  in.binningMax = 1;
  in.sensorMode = propvalue::sensor_mode::area;
  in.window = {.hpos = 0, .vpos = 0, .hsize = 2048, .vsize = 2048};
  return in;
}

subarraylimits steps_of(int32_t hpos_step, int32_t hsize_step, int32_t vpos_step, int32_t vsize_step) {
  subarraylimits limits{};
  limits.h_position = {.min = 0, .max = 2048, .step = hpos_step};
  limits.h_size = {.min = hsize_step, .max = 2048, .step = hsize_step};
  limits.v_position = {.min = 0, .max = 2048, .step = vpos_step};
  limits.v_size = {.min = vsize_step, .max = 2048, .step = vsize_step};
  return limits;
}

struct region_answer {
  bool fits = true;
  frameregion full;
  frameregion image;
};

region_answer regions(const region_inputs& in, const subarraylimits& limits) {
  region_answer answer;
  answer.fits = compute_single_view_regions(in, limits, answer.full, answer.image);
  return answer;
}

TEST(capture_regions, a_subarray_wider_than_the_readout_has_no_regions) {
  region_inputs in = plain_inputs();
  in.subarrayOn = true;
  in.window = {.hpos = 0, .vpos = 0, .hsize = 4096, .vsize = 16};
  EXPECT_FALSE(regions(in, steps_of(16, 16, 1, 1)).fits);
}

TEST(capture_regions, the_line_width_multiple_leaves_a_right_remainder_that_only_a_mirror_adds_to_the_frame) {
  region_inputs in = plain_inputs();
  in.area.hsize = 1000;
  in.lineWidthMultiple = 128;
  const region_answer plain = regions(in, steps_of(16, 16, 1, 1));
  ASSERT_TRUE(plain.fits);
  EXPECT_EQ(plain.full.right_margin, 24);
  EXPECT_EQ(plain.full.width, 1000);

  // 1000 + 10 columns of remainder, rounded up to the size step 16, run 14 past the readout.
  in.lineWidthMultiple = 1010;
  in.format.code |= pixelcode::mirrored;
  in.grabberOrientation = 0x2;
  const region_answer mirrored = regions(in, steps_of(16, 16, 1, 1));
  ASSERT_TRUE(mirrored.fits);
  EXPECT_EQ(mirrored.full.width, 1024);
  EXPECT_EQ(mirrored.full.x, -14);
  EXPECT_EQ(mirrored.image.x, 14);
}

// A window at 100, 500 wide, of a 2048 wide readout lies at 2048 - 500 - 100 = 1448 in a line
// turned end to end: by a grabber that mirrors columns while the format carries the mirror, or by
// a camera that sends its lines mirrored. Turned twice, the line is in the sensor's order again.
TEST(capture_regions, the_image_lies_mirrored_in_the_line_when_the_grabber_or_the_camera_alone_mirrors_it) {
  struct mirror_case {
    const char* name;
    bool formatMirrored;
    int32_t grabberOrientation;
    bool cameraMirrors;
    int32_t imageX;
  };
  const mirror_case cases[] = {
      {"no mirror", false, 0x2, false, 100},
      {"the grabber mirrors", true, 0x2, false, 1448},
      {"a grabber that cannot mirror leaves it to the copy", true, 0, false, 100},
      {"the camera mirrors, the grabber turns it back", true, 0x2, true, 100},
      {"the camera mirrors alone", false, 0x2, true, 1448},
      {"the camera mirrors, the grabber cannot", true, 0, true, 1448},
  };
  for (const mirror_case& each : cases) {
    region_inputs in = plain_inputs();
    in.subarrayOn = true;
    in.window = {.hpos = 100, .vpos = 0, .hsize = 500, .vsize = 2048};
    if (each.formatMirrored) in.format.code |= pixelcode::mirrored;
    in.grabberOrientation = each.grabberOrientation;
    in.cameraCode = each.cameraMirrors ? pixelcode::mirrored | pixelcode::mono16 : pixelcode::mono16;
    const region_answer answer = regions(in, steps_of(0, 0, 0, 0));
    ASSERT_TRUE(answer.fits) << each.name;
    EXPECT_EQ(answer.full.x, 0) << each.name;
    EXPECT_EQ(answer.image.x, each.imageX) << each.name;
    EXPECT_EQ(answer.image.width, 500) << each.name;
  }
}

TEST(capture_regions, a_flipped_subarray_keeps_its_lines_when_the_frame_starts_at_the_readout_s_top) {
  region_inputs in = plain_inputs();
  in.subarrayOn = true;
  in.window = {.hpos = 0, .vpos = 200, .hsize = 2048, .vsize = 100};
  in.format.code |= pixelcode::flipped;
  in.grabberOrientation = 0x4;
  const region_answer answer = regions(in, steps_of(0, 0, 16, 0));
  ASSERT_TRUE(answer.fits);
  // Flipped, the image's lines are 1748 to 1847 of the readout; the frame is the whole readout.
  EXPECT_EQ(answer.full.y, 0);
  EXPECT_EQ(answer.full.height, 2048);
  EXPECT_EQ(answer.image.y, 1748);
  EXPECT_EQ(answer.image.height, 100);
}

TEST(capture_regions, a_line_mode_frame_is_one_line_bundle_high_whatever_the_subarray) {
  for (const int32_t mode : {propvalue::sensor_mode::line, propvalue::sensor_mode::tdi}) {
    region_inputs in = plain_inputs();
    in.sensorMode = mode;
    in.lineBundleHeight = 64;
    in.subarrayOn = true;
    in.window = {.hpos = 0, .vpos = 512, .hsize = 1024, .vsize = 512};
    const region_answer answer = regions(in, steps_of(16, 16, 1, 1));
    ASSERT_TRUE(answer.fits) << mode;
    EXPECT_EQ(answer.full.height, 64) << mode;
    EXPECT_EQ(answer.image.height, 64) << mode;
  }
}

TEST(capture_regions, a_stacked_bundle_frame_leaves_the_unused_lines_of_each_frame_as_a_gap) {
  region_inputs in = plain_inputs();
  in.format.code |= pixelcode::layout_bundle_stacked;
  in.subarrayOn = true;
  in.bundleNumber = 4;
  in.window = {.hpos = 0, .vpos = 0, .hsize = 2048, .vsize = 512};
  const region_answer answer = regions(in, steps_of(16, 16, 1, 1));
  ASSERT_TRUE(answer.fits);
  const int32_t row = static_cast<int32_t>(imageformat_transfer_rowbytes(in.format, answer.full.width));
  EXPECT_EQ(answer.full.row_bytes, row);
  EXPECT_EQ(answer.full.lines, 512);
  EXPECT_EQ(answer.full.gap_bytes, 1536 * row);
  EXPECT_EQ(answer.full.height, 8192 - answer.full.y);
}

TEST(capture_regions, the_packed_layout_carries_seven_eighths_of_the_pixels_in_sensor_wide_lines) {
  region_inputs in = plain_inputs();
  in.format.code = (in.format.code & ~pixelcode::layout_mask) | pixelcode::layout_extracted;
  const region_answer answer = regions(in, steps_of(16, 16, 1, 1));
  ASSERT_TRUE(answer.fits);
  EXPECT_EQ(answer.full.width, 2048);
  EXPECT_EQ(answer.full.height, 1792);
}

TEST(capture_regions, binning_and_digital_binning_divide_the_image) {
  region_inputs in = plain_inputs();
  in.hbinning = 2;
  in.vbinning = 2;
  in.digitalH = 2;
  in.digitalV = 2;
  in.subarrayOn = true;
  in.window = {.hpos = 512, .vpos = 256, .hsize = 1024, .vsize = 512};
  const region_answer answer = regions(in, steps_of(0, 0, 0, 0));
  ASSERT_TRUE(answer.fits);
  EXPECT_EQ(answer.full.width, 1024);  // the whole binned line
  EXPECT_EQ(answer.full.height, 1024);
  EXPECT_EQ(answer.image.x, 128);
  EXPECT_EQ(answer.image.y, 64);
  EXPECT_EQ(answer.image.width, 256);
  EXPECT_EQ(answer.image.height, 128);
}

// A border of 6 columns and lines on each side of a 2048 x 2048 sensor: the full-area image is
// the sensor alone, unbinned and binned 2 x 2.
TEST(capture_regions, the_full_area_image_leaves_out_the_border_on_both_sides) {
  struct row {
    int32_t binning;
    int32_t start;
    int32_t size;
  };
  for (const row& each : {row{1, 6, 2048}, row{2, 3, 1024}}) {
    region_inputs in = plain_inputs();
    in.margin = 6;
    in.binningMax = 2;
    in.area.hsize = 2048 + 2 * 6;
    in.area.vsize = 2048 + 2 * 6;
    in.hbinning = each.binning;
    in.vbinning = each.binning;
    const region_answer answer = regions(in, steps_of(0, 0, 0, 0));
    ASSERT_TRUE(answer.fits);
    EXPECT_EQ(answer.full.width, 2060 / each.binning);
    EXPECT_EQ(answer.image.x, each.start);
    EXPECT_EQ(answer.image.y, each.start);
    EXPECT_EQ(answer.image.width, each.size);
    EXPECT_EQ(answer.image.height, each.size);
  }
}

TEST(capture_regions, two_views_stack_in_one_frame_and_a_second_window_past_the_frame_has_no_regions) {
  region_inputs in = plain_inputs();
  in.area.vsize = 1024;
  in.subarrayOn = true;
  in.window = {.hpos = 0, .vpos = 100, .hsize = 2048, .vsize = 200};
  frameregion full;
  frameregion image;
  ASSERT_TRUE(compute_two_view_regions(in, steps_of(0, 0, 0, 0), full, image));
  EXPECT_EQ(full.height, 2048);
  EXPECT_EQ(image.y, 100);
  EXPECT_EQ(image.height, 200);

  // The frame's lines stop at the size step's round-up of the first view, below the second.
  subarraylimits short_frame = steps_of(0, 0, 16, 16);
  short_frame.v_size.max = 512;
  frameregion full2;
  frameregion image2;
  EXPECT_FALSE(compute_two_view_regions(in, short_frame, full2, image2));
}

}  // namespace
}  // namespace zyra
