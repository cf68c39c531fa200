/*
 * Checks how dark and shading calibrations are built from frames and applied to images. Frames are
 * summed by add_frame, finish turns the sum into an image of doubles, and apply uses that image,
 * so the order of the calls matters. An image can also be installed ready-made, and users share it
 * through a pointer. Small images with hand-computed values keep the expected numbers exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/debug_trace.h"
#include "image_fixture.h"
#include "imageops/calibration_data.h"
#include "imageops/image_statistics.h"
#include "tests/base/debugger_output.h"

namespace zyra {
namespace {

using test::test_image;

TEST(CalibrationData, ADarkCalibrationIsTheMeanOfItsFrames) {
  calibration_data dark(calibration_kind::dark);
  for (uint16_t v : {10, 20, 30}) {
    test_image<uint16_t> frame(2, 1, {v, 7});
    ASSERT_EQ(dark.add_frame(frame.image).code(), IMGERR_OK);
  }
  ASSERT_EQ(dark.finish().code(), IMGERR_OK);
  ASSERT_TRUE(dark.get_image());
  EXPECT_EQ(load_pixel<double>(dark.get_image()->row(0)), 20.0);
  test_image<uint16_t> frame(2, 1, {1, 1});
  // The sum is closed by finish, so another frame or another finish is refused, while the finished
  // image stays usable.
  EXPECT_EQ(dark.add_frame(frame.image).code(), CALIBERR_NOFRAMES);
  EXPECT_EQ(dark.finish().code(), CALIBERR_NOFRAMES);
  // Signed pixels, because subtracting the dark mean can go below zero: 1 - 20 = -19.
  test_image<int32_t> corrected(2, 1);
  ASSERT_EQ(dark.apply(corrected.image, frame.image).code(), IMGERR_OK);
  EXPECT_EQ(corrected.at(0, 0), -19);
}

TEST(CalibrationData, TheDarkImageTracesHowManyFramesItAverages) {
  calibration_data dark(calibration_kind::dark);
  test_image<uint16_t> frame(1, 1, {5});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dark.add_frame(frame.image).code(), IMGERR_OK);
  // Listening starts after the frames are added, so the captured text begins with what finish
  // writes.
  testing_support::debugger_output debugger;
  ASSERT_TRUE(debugger.listening());
  calibration_trace().set_level(0);
  ASSERT_EQ(dark.finish().code(), IMGERR_OK);
  const std::string trace = debugger.take();
  // The level is set back before the checks so that later tests do not inherit it.
  calibration_trace().set_level(vanqTracex::initial_level);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(trace.rfind("[rzbCalibData]:RZB::DarkCalibData::calc_calibdata(", 0), 0u) << trace;
  EXPECT_NE(trace.find("), sum_count = 3\n"), std::string::npos) << trace;
}

TEST(CalibrationData, AnInvalidFrameIsNotCounted) {
  calibration_data dark(calibration_kind::dark);
  test_image<uint16_t> frame(2, 1, {1, 1});
  ASSERT_EQ(dark.add_frame(frame.image).code(), IMGERR_OK);
  EXPECT_EQ(dark.add_frame(imagebuf{}).code(), IMGERR_BADSRC2);
  EXPECT_EQ(dark.sum_count(), 1);
  // A calibration that has not been finished has no image to apply.
  EXPECT_EQ(calibration_data(calibration_kind::shading).apply(frame.image, frame.image).code(), CALIBERR_NOIMAGE);
}

TEST(CalibrationData, AFlatShadingSumGivesUnitGainsAndAZeroPixelAnInfiniteOne) {
  calibration_data shading(calibration_kind::shading);
  test_image<uint16_t> frame(3, 1, {1000, 1000, 0});
  ASSERT_EQ(shading.add_frame(frame.image).code(), IMGERR_OK);
  ASSERT_EQ(shading.finish().code(), IMGERR_OK);
  const double* gain = reinterpret_cast<const double*>(shading.get_image()->data);
  // mean 666.7, deviation 471.4: the level lies above the brightest pixel, so 0.8 x 1000 + 0.2 x 0.
  EXPECT_DOUBLE_EQ(gain[0], 0.8);
  // The level of 800 is divided by the pixel: 800 / 1000 = 0.8, and 800 / 0 is infinity in
  // floating point.
  EXPECT_TRUE(std::isinf(gain[2]));
}

TEST(CalibrationData, TheShadingLevelFallsBackBelowTheBrightestPixel) {
  imagestats stats{.max = 1200, .min = 800, .mean = 1000, .stddev = 100};
  // This is 960 + 160 = 1120. The long constant is 1 - 0.8 as a double holds it.
  EXPECT_DOUBLE_EQ(shading_level(stats), 0.8 * 1200 + 0.19999999999999996 * 800);
  stats = {.max = 1000, .min = 1000, .mean = 1000, .stddev = 0};
  EXPECT_EQ(shading_level(stats), 1000);
}

TEST(CalibrationData, AnInstalledImageReplacesTheCalibrationButNotAUsersCopy) {
  calibration_data dark(calibration_kind::dark);
  auto first = std::make_shared<calibimage>();
  ASSERT_EQ(first->alloc_f64(1, 1).code(), IMGERR_OK);
  dark.install(first);
  // Shares ownership, so clear() drops the calibration's pointer without destroying the image.
  std::shared_ptr<const calibimage> held = dark.get_image();
  dark.clear();
  EXPECT_FALSE(dark.get_image());
  EXPECT_EQ(held->width, 1);
}

}  // namespace
}  // namespace zyra
