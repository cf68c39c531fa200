// The driver's own correction of a frame from its calibration data, and the frames it combines
// into one: small frames whose expected samples follow from the rules, in 8 and 16 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vexa/driver/frame_combination.h"
#include "vexa/driver/host_correction.h"

namespace zyra {
namespace {

constexpr int32_t k_side = 4;  // a 4 x 4 sensor

// A record with the same dark sample and gain at every pixel of the sensor.
host_calibration uniform_data(uint16_t dark, double gain, int32_t offset, int32_t sample_bytes) {
  host_calibration data;
  // All records get the same content. A test that cares which record is used changes one of them
  // afterwards.
  for (host_calib_record& record : data.records) {
    // Room for two bytes per pixel in either case: 8-bit data fills the first 16 of the 32 bytes
    // and leaves the rest zero.
    record.dark.assign(k_side * k_side * 2, 0);
    for (size_t i = 0; i < k_side * k_side; ++i) {
      if (sample_bytes == 1) {
        record.dark[i] = static_cast<uint8_t>(dark);
      } else {
        // Copied as bytes, since the buffer is a byte vector; the sample lands in the machine's
        // own byte order, as in frame_of.
        std::memcpy(record.dark.data() + 2 * i, &dark, 2);
      }
    }
    record.gains.assign(k_side * k_side, gain);
    record.offset = offset;
  }
  return data;
}

// Turns samples into the raw bytes that the correction works on in place; samples_of turns them
// back for comparison.
template <typename T>
std::vector<uint8_t> frame_of(const std::vector<T>& samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(T));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// The byte count must be a multiple of the sample size, because all bytes are copied into a vector
// sized by whole samples.
template <typename T>
std::vector<T> samples_of(const std::vector<uint8_t>& bytes) {
  std::vector<T> samples(bytes.size() / sizeof(T));
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  return samples;
}

// Covers the full sensor: the subarray origin is left at its default, and a calibration row is as
// long as a frame row.
const host_correction_shape k_whole16{.width = k_side, .height = k_side, .bits = 12, .calibWidth = k_side};

// Single frame with shading: (300 - 100) x 1.5 + 100 = 400. A combined frame does not have the
// dark taken off: 300 x 1.5 + 100 = 550. Without shading the gain drops out but the offset stays:
// 300 - 100 + 100 = 300, or 300 + 100 = 400 when combined. At the ends, sample 0 gives -50, held
// at 0, and sample 4000 gives 5950, held at 4095.
struct pixel_case {
  const char* name;
  host_correction_switches switches;
  correction_form form;
  uint16_t sample;
  uint16_t expected;
};

// Dark 100, gain 1.5, offset 100, 12 bits (top 4095).
constexpr pixel_case k_pixelCases[] = {
    {"dark and shading", {.dark = true, .shading = true}, correction_form::single_frame, 300, 400},
    {"shading of a combined frame", {.dark = true, .shading = true}, correction_form::combined_frame, 300, 550},
    {"dark without shading", {.dark = true}, correction_form::single_frame, 300, 300},
    {"offset alone on a combined frame", {.dark = true}, correction_form::combined_frame, 300, 400},
    {"below zero", {.dark = true, .shading = true}, correction_form::single_frame, 0, 0},
    {"above the top", {.dark = true, .shading = true}, correction_form::single_frame, 4000, 4095},
    {"switched off", {}, correction_form::single_frame, 300, 300},
};

TEST(host_correction, each_sample_takes_off_the_dark_and_takes_on_the_gain_and_offset_within_the_depth) {
  const host_calibration data = uniform_data(100, 1.5, 100, 2);
  for (const pixel_case& each : k_pixelCases) {
    std::vector<uint8_t> frame = frame_of(std::vector<uint16_t>(k_side * k_side, each.sample));
    apply_host_correction(frame.data(), k_whole16, data, each.switches, each.form);
    // Any position would do, since samples, dark and gain are the same at every pixel.
    EXPECT_EQ(samples_of<uint16_t>(frame)[5], each.expected) << each.name;
  }
}

// (s - dark) x gain + offset truncated toward zero: (151 - 100) x 2.5 + 10 = 137.5 gives 137, and
// (201 - 100) x 2.5 + 10 = 262.5 stops at 255.
TEST(host_correction, an_eight_bit_frame_truncates_and_stops_at_255) {
  const host_correction_shape shape{.width = k_side, .height = k_side, .bits = 8, .calibWidth = k_side};
  const host_calibration data = uniform_data(100, 2.5, 10, 1);
  std::vector<uint8_t> frame(k_side * k_side, 151);
  frame[3] = 201;
  apply_host_correction(frame.data(), shape, data, {.dark = true, .shading = true}, correction_form::single_frame);
  EXPECT_EQ(frame[0], 137);
  EXPECT_EQ(frame[3], 255);
}

// A 2 x 2 subarray at (1, 2) of the 4-wide sensor reads calibration row 2 from column 1 on; with
// the subarray off the image width is the row length.
TEST(host_correction, a_subarray_is_corrected_with_the_calibration_data_under_it) {
  host_calibration data = uniform_data(0, 1.0, 0, 2);
  // Each dark sample equals its own index, so the amount taken off tells which calibration pixel
  // was used.
  for (size_t i = 0; i < k_side * k_side; ++i) {
    const auto dark = static_cast<uint16_t>(i);
    std::memcpy(data.records[0].dark.data() + 2 * i, &dark, 2);
  }
  // The first pixel uses index 2 x 4 + 1 = 9, the next one 10; the second row starts one
  // calibration row later, at 13.
  const host_correction_shape window{.width = 2, .height = 2, .bits = 16, .x0 = 1, .y0 = 2, .calibWidth = k_side};
  std::vector<uint8_t> frame = frame_of(std::vector<uint16_t>(4, 100));
  apply_host_correction(frame.data(), window, data, {.dark = true}, correction_form::single_frame);
  EXPECT_EQ(samples_of<uint16_t>(frame), (std::vector<uint16_t>{100 - 9, 100 - 10, 100 - 13, 100 - 14}));

  // With a row length of 2 the second row starts at index 2, so 0 to 3 are taken off in turn. A
  // row length of 4 would have given 96 and 95 there.
  const host_correction_shape narrow{.width = 2, .height = 2, .bits = 16, .calibWidth = 2};
  frame = frame_of(std::vector<uint16_t>(4, 100));
  apply_host_correction(frame.data(), narrow, data, {.dark = true}, correction_form::single_frame);
  EXPECT_EQ(samples_of<uint16_t>(frame), (std::vector<uint16_t>{100, 99, 98, 97}));
}

TEST(host_correction, a_defect_is_the_weighted_mean_of_its_neighbours_inside_the_frame) {
  host_calibration data = uniform_data(0, 1.0, 0, 1);
  // Weights 1, 1, 2 on samples 200, 220, 250: (200 + 220 + 500) / 4 = 230.
  weighted_defect weighted{.x = 1, .y = 1, .weight = {1, 1, 2, 0}, .neighbour = {{{0, 1}, {2, 1}, {1, 0}, {0, 0}}}};
  // Every neighbour of (3, 3) lies outside the 3 x 3 subarray at (1, 1).
  weighted_defect cut_off{.x = 3, .y = 3, .weight = {255, 0, 0, 0}, .neighbour = {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}};
  data.records[0].defects = {weighted};
  std::vector<uint8_t> frame(k_side * k_side, 0);
  frame[1 * k_side + 0] = 200;
  frame[1 * k_side + 2] = 220;
  frame[0 * k_side + 1] = 250;
  // A value that is not the mean, so the 230 below can only come from the repair.
  frame[1 * k_side + 1] = 7;
  const host_correction_shape whole{.width = k_side, .height = k_side, .bits = 8, .calibWidth = k_side};
  apply_host_correction(frame.data(), whole, data, {.defect = true}, correction_form::single_frame);
  EXPECT_EQ(frame[1 * k_side + 1], 230);

  data.records[0].defects = {cut_off};
  // Defects are given in sensor coordinates: (3, 3) minus the origin (1, 1) is frame pixel (2, 2),
  // index 8. Its neighbour (0, 0) falls at (-1, -1), so no sample is left to average and the pixel
  // keeps its 9.
  const host_correction_shape window{.width = 3, .height = 3, .bits = 8, .x0 = 1, .y0 = 1, .calibWidth = k_side};
  std::vector<uint8_t> part(9, 50);
  part[8] = 9;
  apply_host_correction(part.data(), window, data, {.defect = true}, correction_form::single_frame);
  EXPECT_EQ(part[8], 9);
}

TEST(host_correction, non_destructive_frames_take_the_second_record) {
  host_calibration data = uniform_data(0, 1.0, 0, 2);
  // Only the second record has an offset: 10 - 0 + 40 = 50, where the first record would leave 10.
  data.records[1].offset = 40;
  host_correction_shape shape = k_whole16;
  shape.nonDestructive = true;
  std::vector<uint8_t> frame = frame_of(std::vector<uint16_t>(k_side * k_side, 10));
  apply_host_correction(frame.data(), shape, data, {.dark = true}, correction_form::single_frame);
  EXPECT_EQ(samples_of<uint16_t>(frame)[0], 50);
}

// Calibration data smaller than the frame's place on the sensor is not read past its end.
TEST(host_correction, a_frame_beyond_the_calibration_data_is_left_as_it_is) {
  const host_calibration data = uniform_data(100, 1.5, 100, 2);
  // The frame covers sensor rows 3 and 4, and the data ends with row 3. Even the row that has data
  // is left alone; corrected, it would read (300 - 100) x 1.5 + 100 = 400.
  const host_correction_shape beyond{.width = 2, .height = 2, .bits = 12, .x0 = 0, .y0 = 3, .calibWidth = k_side};
  std::vector<uint8_t> frame = frame_of(std::vector<uint16_t>(4, 300));
  apply_host_correction(frame.data(), beyond, data, {.dark = true, .shading = true}, correction_form::single_frame);
  EXPECT_EQ(samples_of<uint16_t>(frame), std::vector<uint16_t>(4, 300));
}

// ---- frame combination ----

class frame_combination : public ::testing::Test {
 protected:
  // Prepares a run of n frames with one frame skipped after it. Resetting the frame count lets a
  // test call it again for a new run. The ASSERT leaves only this helper, not the test that called
  // it.
  void set_halves(int32_t n, int32_t bits, int32_t pixels) {
    camera.m_workBufferMode = 1;
    camera.m_ndReadCount = n;
    camera.m_workSkipFrames = 1;
    camera.m_workFrameCount = 0;
    ASSERT_TRUE(camera.alloc_work_buffers(pixels, 1, bits));
  }
  // Works out the pixel count from the byte count, two bytes per sample above 8 bits. The frame is
  // not const because absorb_frame may rewrite it in place.
  combination_step take(std::vector<uint8_t>& frame, int32_t bits) {
    return absorb_frame(camera, frame.data(), static_cast<int32_t>(frame.size() / (bits > 8 ? 2 : 1)), bits);
  }
  vexa_camstate camera;
};

// N = 4: frames 0 and 1 are the first half, 2 and 3 the second; the fourth frame is
// ((f2 + f3) - (f0 + f1)) x 4 / 4, none where the second half is darker, at most the top.
TEST_F(frame_combination, a_run_of_four_gives_the_second_half_less_the_first) {
  set_halves(4, 12, 3);
  // Pixel by pixel: 110 - 30 = 80; 100 - 200 is negative and gives 0; 6000 - 0 exceeds 12 bits and
  // gives 4095.
  const std::vector<uint16_t> run[4] = {{10, 100, 0}, {20, 100, 0}, {50, 50, 3000}, {60, 50, 3000}};
  std::vector<uint8_t> frame;
  for (int32_t k = 0; k < 4; ++k) {
    frame = frame_of(run[k]);
    EXPECT_EQ(take(frame, 12), k < 3 ? combination_step::absorbed : combination_step::run_complete) << k;
  }
  // Written over the buffer of the fourth frame, so that frame's own samples are gone afterwards.
  write_combined_frame(camera, frame.data(), 3, 12);
  EXPECT_EQ(samples_of<uint16_t>(frame), (std::vector<uint16_t>{80, 0, 4095}));
  // The next frame is skipped, and the run starts again.
  EXPECT_EQ(camera.m_workFrameCount, -1);
  // The skipped frame moves the count from -1 to 0 and is reported as absorbed like any other; the
  // new run starts with the frame after it.
  camera.clear_work_buffers();
  EXPECT_EQ(take(frame, 12), combination_step::absorbed);
  EXPECT_EQ(camera.m_workFrameCount, 0);
}

TEST_F(frame_combination, a_run_of_one_gives_four_times_the_frame_and_an_odd_run_leaves_its_middle_out) {
  // With a single frame nothing is subtracted and the factor is 4 / 1: 30 gives 120, and 70 gives
  // 280, held at 255.
  set_halves(1, 8, 2);
  std::vector<uint8_t> frame{30, 70};
  EXPECT_EQ(take(frame, 8), combination_step::run_complete);
  write_combined_frame(camera, frame.data(), 2, 8);
  EXPECT_EQ(frame, (std::vector<uint8_t>{120, 255}));

  set_halves(3, 8, 1);
  std::vector<uint8_t> f0{10};
  std::vector<uint8_t> f1{200};  // the middle frame counts in neither half
  std::vector<uint8_t> f2{40};
  take(f0, 8);
  take(f1, 8);
  ASSERT_EQ(take(f2, 8), combination_step::run_complete);
  write_combined_frame(camera, f2.data(), 1, 8);
  // (40 - 10) x 4 / 3 = 40. Had the 200 counted in either half, the result would be 0 or 255.
  EXPECT_EQ(f2[0], (40 - 10) * 4 / 3);
}

TEST_F(frame_combination, later_frames_have_the_first_frame_of_the_run_taken_off) {
  // In this mode the first frame serves as the reference and is not delivered. Each later one is
  // changed in place: 150 - 100 = 50, and 400 - 500 stops at 0.
  camera.m_workBufferMode = 2;
  ASSERT_TRUE(camera.alloc_work_buffers(2, 1, 12));
  std::vector<uint8_t> first = frame_of(std::vector<uint16_t>{100, 500});
  EXPECT_EQ(take(first, 12), combination_step::absorbed);
  std::vector<uint8_t> later = frame_of(std::vector<uint16_t>{150, 400});
  EXPECT_EQ(take(later, 12), combination_step::delivered);
  EXPECT_EQ(samples_of<uint16_t>(later), (std::vector<uint16_t>{50, 0}));
}

}  // namespace
}  // namespace zyra
