/*
 * Runs synthetic 16 by 8 frames of 16-bit pixels through a correction pipeline and checks the
 * changed frames, the property answers and the calibration files on disk. Dark and shading images
 * come out of calibration runs, go to numbered memories as files, and are loaded again by the same
 * or a new pipeline. Defect lists are written by hand as text files. The fixture points the common
 * data folder at a temporary one, so the pipeline and the tests share state through files there.
 * The last test changes memories and restarts calibrations while another thread processes frames.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "imageops/correction_pipeline.h"
#include "imageops/pixel_rules.h"
#include "platform/data_files.h"
#include "platform/process.h"

namespace zyra {
namespace {

constexpr int32_t width = 16;
constexpr int32_t height = 8;
constexpr int32_t rowbytes = width * 2;

// Every test gets its own machine-wide data folder.
class CorrectionPipeline : public testing::Test {
 protected:
  // The process id and the test name keep parallel runs apart. Process ids are reused, so a folder
  // left by an aborted run is removed first; an old memory file in it would otherwise look like a
  // stored calibration.
  void SetUp() override {
    m_root =
        std::filesystem::temp_directory_path() / ("zyra-calib-" + std::to_string(platform::current_process_id()) + "-" +
                                                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
    platform::set_environment(platform::common_data_variable, m_root.string().c_str());
  }
  void TearDown() override {
    platform::set_environment(platform::common_data_variable, nullptr);
    std::filesystem::remove_all(m_root);
  }
  // The folders must match what pipeline() passes to set_calib_names: "CAM1" is used as it is,
  // while "S/N: 42" ends up as "42". An empty name gives the folder itself with a trailing
  // separator.
  std::filesystem::path calib_file(const char* name) const {
    return m_root / "Vantrel" / "ZYRA" / "CalibData" / "CAM1" / "42" / name;
  }
  static std::unique_ptr<_vexa_imageop> pipeline(uint32_t features = _vexa_imageop::all_features) {
    auto p = std::make_unique<_vexa_imageop>(features);
    p->set_calib_names("CAM1", "S/N: 42");
    return p;
  }
  // ASSERT_TRUE returns only from this helper, so a caller carries on after a failure here.
  static void prepare(_vexa_imageop& p) { ASSERT_TRUE(p.setup_frameformat(width, height, 2, rowbytes, 0)); }
  // Runs a calibration of frames made by `pixel`; answers what finish_calibration said.
  static int32_t calibrate(_vexa_imageop& p, int32_t mode, uint16_t (*pixel)(int32_t x, int32_t y)) {
    EXPECT_TRUE(p.set_capturemode(mode));
    EXPECT_TRUE(mode == IMAGEOP_CAPTURE_DARKCALIB ? p.start_darkcalib() : p.start_shadingcalib());
    prepare(p);
    std::vector<uint16_t> frame(width * height);
    // One frame more than needed is sent: the frames before the last needed one ask for more, that
    // one completes the run, and the surplus one must still answer complete.
    for (int n = 1; n <= _vexa_imageop::calibration_frames + 1; ++n) {
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) frame[y * width + x] = pixel(x, y);
      const int32_t answer = p.process_frame(frame.data());
      EXPECT_EQ(answer, n < _vexa_imageop::calibration_frames ? IMAGEOP_CALIB_MOREFRAMES : IMAGEOP_CALIB_COMPLETE) << n;
    }
    return p.finish_calibration();
  }
  std::filesystem::path m_root;
};

uint16_t dark_pixel(int32_t x, int32_t y) { return static_cast<uint16_t>(100 + x + y); }
// Vignetted light on top of the dark signal: the centre is brightest.
uint16_t light_pixel(int32_t x, int32_t y) {
  // With the dark signal included, the corner (0, 0) gets 100 + 2000 - 640 - 480 = 980 and the
  // centre (8, 4) gets 112 + 2000 = 2112, so the subtraction never goes below zero.
  return static_cast<uint16_t>(dark_pixel(x, y) + 2000 - 40 * std::abs(2 * x - width) - 60 * std::abs(2 * y - height));
}

TEST_F(CorrectionPipeline, WithoutFeaturesFramesPassUntouched) {
  auto p = pipeline(0);
  int32_t bits = -1;
  EXPECT_FALSE(p->get_correction_support(bits));
  EXPECT_FALSE(p->set_capturemode(IMAGEOP_CAPTURE_SHADINGCALIB));
  // The refused mode change must leave the earlier mode in force.
  EXPECT_EQ(p->get_capturemode(), IMAGEOP_CAPTURE_NORMAL);
  prepare(*p);
  std::vector<uint16_t> frame(width * height, 1234);
  EXPECT_EQ(p->process_frame(frame.data()), IMAGEOP_FRAME_DONE);
  EXPECT_EQ(frame[5], 1234);
  EXPECT_EQ(p->update_correction_flags(), 0);
}

TEST_F(CorrectionPipeline, PropertiesAnswerTheirValuesAndAttributes) {
  auto p = pipeline();
  int32_t bits = 0;
  ASSERT_TRUE(p->get_correction_support(bits));
  EXPECT_EQ(bits, IMAGEOP_SUPPORT_SUBTRACT | IMAGEOP_SUPPORT_SHADING | IMAGEOP_SUPPORT_DEFECT);
  ASSERT_TRUE(p->get_subtract_values(bits));
  EXPECT_EQ(bits, 3);
  uint32_t attributes = 0;
  intset values;
  ASSERT_TRUE(p->get_subtractmemory_values(attributes, values));
  EXPECT_EQ(attributes, 0x32000u);
  EXPECT_EQ(values.count(), 8);
  ASSERT_TRUE(p->get_subtractstore_values(attributes, values));
  EXPECT_EQ(attributes, 0x32400u);
  imageop_range range;
  ASSERT_TRUE(p->get_subtractoffset_range(attributes, range));
  EXPECT_EQ(attributes, 0x33000u);
  EXPECT_EQ(range.maximum, 100);
  // The maximum of 100 is inclusive: 101 is refused and 100 is taken.
  EXPECT_FALSE(p->set_subtractoffset(101));
  EXPECT_TRUE(p->set_subtractoffset(100));
  EXPECT_FALSE(p->set_subtract(3));
  ASSERT_TRUE(p->get_defectcorrect_values(attributes, values));
  EXPECT_EQ(attributes, 0x10000u);
  int32_t mode = 0;
  ASSERT_TRUE(p->get_defectcorrect(mode));
  EXPECT_EQ(mode, 1);
  EXPECT_FALSE(p->has_subtractmemory());
  // Withdrawing works on a live pipeline: the getter that just answered 1 now refuses.
  p->withdraw_features(static_cast<uint32_t>(imageop_feature::defect_correction));
  EXPECT_FALSE(p->get_defectcorrect(mode));
}

TEST_F(CorrectionPipeline, DarkAndShadingCalibrationsFlattenAFrameOfANewPipeline) {
  {
    // This pipeline ends with the block, so the second one can get the images only from the files
    // of memory 3.
    auto p = pipeline();
    ASSERT_EQ(calibrate(*p, IMAGEOP_CAPTURE_DARKCALIB, dark_pixel), 0);
    ASSERT_TRUE(p->set_subtractstore(3));
    // Subtraction is on before the shading calibration starts, because the light frames contain
    // the dark signal too.
    ASSERT_TRUE(p->set_subtract(2));
    ASSERT_EQ(calibrate(*p, IMAGEOP_CAPTURE_SHADINGCALIB, light_pixel), 0);
    ASSERT_TRUE(p->set_shadingstore(3));
  }
  // The size is 194 bytes plus eight for each of the 128 pixels, 1218 in all.
  EXPECT_EQ(std::filesystem::file_size(calib_file("dark_3.dat")), 194u + width * height * 8);
  auto p = pipeline();
  ASSERT_TRUE(p->set_subtractmemory(3));
  ASSERT_TRUE(p->set_shadingmemory(3));
  ASSERT_TRUE(p->set_subtract(2));
  ASSERT_TRUE(p->set_shading(2));
  prepare(*p);
  std::vector<uint16_t> frame(width * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) frame[y * width + x] = light_pixel(x, y);
  ASSERT_EQ(p->process_frame(frame.data()), IMAGEOP_FRAME_DONE);
  const auto [low, high] = std::minmax_element(frame.begin(), frame.end());
  // The raw frame runs from 980 to 2112, so a spread of 2 needs both corrections. The lower bound
  // is checked as well because a frame of zeros would also be flat.
  EXPECT_LE(*high - *low, 2) << *low << " to " << *high;
  EXPECT_GT(*low, 1000);
}

TEST_F(CorrectionPipeline, AFrameAllocatesNothingButTheSumOfACalibration) {
  std::filesystem::create_directories(calib_file(""));
  // The list has the size of the frame, and its second defect sits in the last column and last
  // row, where neighbours are missing on two sides.
  std::ofstream(calib_file("defect_1.dat")) << "defect,16,8\n3,3\n15,7\n";
  auto p = pipeline();
  ASSERT_EQ(calibrate(*p, IMAGEOP_CAPTURE_SHADINGCALIB, light_pixel), 0);
  ASSERT_EQ(calibrate(*p, IMAGEOP_CAPTURE_DARKCALIB, dark_pixel), 0);
  // calibrate() leaves the pipeline in its calibration mode, so normal capture has to be chosen
  // before frames are corrected.
  ASSERT_TRUE(p->set_capturemode(IMAGEOP_CAPTURE_NORMAL));
  ASSERT_TRUE(p->set_subtract(2));
  ASSERT_TRUE(p->set_shading(2));
  p->set_sensorinfo({.defect_file = 1});
  prepare(*p);
  std::vector<uint16_t> frame(width * height, 700);
  {
    // The counter lives only in this block; the frame buffer, the images and the sensor
    // information were set up before it, so only the work of the three frames is counted.
    test::allocation_count count;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(p->process_frame(frame.data()), IMAGEOP_FRAME_DONE);
    EXPECT_EQ(count.made(), 0);
  }
  ASSERT_TRUE(p->set_capturemode(IMAGEOP_CAPTURE_DARKCALIB));
  ASSERT_TRUE(p->start_darkcalib());
  prepare(*p);
  // The first calibration frame runs before the next counter exists, since it may allocate the
  // sum. From the second frame on nothing may be allocated.
  ASSERT_EQ(p->process_frame(frame.data()), IMAGEOP_CALIB_MOREFRAMES);
  test::allocation_count count;
  ASSERT_EQ(p->process_frame(frame.data()), IMAGEOP_CALIB_MOREFRAMES);
  EXPECT_EQ(count.made(), 0);
}

TEST_F(CorrectionPipeline, MemoriesThatAreMissingAreEmptyAndDamagedOnesChangeNothing) {
  auto p = pipeline();
  ASSERT_EQ(calibrate(*p, IMAGEOP_CAPTURE_DARKCALIB, dark_pixel), 0);
  ASSERT_TRUE(p->set_subtractstore(1));
  // Storing memory 1 has already created the folder; without it this stream would write nothing,
  // and memory 2 would count as missing instead of damaged. The temporary stream closes the file
  // at the end of the statement, before it is read.
  std::ofstream(calib_file("dark_2.dat")) << "not a calibration";
  EXPECT_FALSE(p->set_subtractmemory(2));
  int32_t memory = 0;
  ASSERT_TRUE(p->get_subtractmemory(memory));
  EXPECT_EQ(memory, 1);
  EXPECT_TRUE(p->set_subtractstore(4));  // the image is still there
  // A missing file is no error: the memory is accepted and becomes an empty one, which replaces
  // the image held so far.
  EXPECT_TRUE(p->set_subtractmemory(5));
  EXPECT_FALSE(p->set_subtractstore(6));  // memory 5 had no file: nothing to store
  EXPECT_FALSE(p->set_subtractmemory(9));
}

TEST_F(CorrectionPipeline, AFailedSaveLeavesTheOldFile) {
  auto p = pipeline();
  ASSERT_EQ(calibrate(*p, IMAGEOP_CAPTURE_DARKCALIB, dark_pixel), 0);
  ASSERT_TRUE(p->set_subtractstore(1));
  const auto before = std::filesystem::file_size(calib_file("dark_1.dat"));
  // A folder that occupies the ".part" name makes the save fail before dark_1.dat is touched. An
  // equal size does not prove equal content, so memory 1 is also loaded again at the end.
  std::filesystem::create_directories(calib_file("dark_1.dat.part"));  // the new file cannot be written
  EXPECT_FALSE(p->set_subtractstore(1));
  EXPECT_EQ(std::filesystem::file_size(calib_file("dark_1.dat")), before);
  EXPECT_TRUE(p->set_subtractmemory(1));
}

TEST_F(CorrectionPipeline, ASubarrayMoveMovesTheDefectsAtOnce) {
  std::filesystem::create_directories(calib_file(""));
  // The list covers 64 by 64 pixels, more than the frame, so offsets can bring other parts of it
  // into view.
  std::ofstream(calib_file("defect_1.dat")) << "defect,64,64\n12,5\n";
  auto p = pipeline();
  prepare(*p);
  // With no offset and no binning the listed position is the frame position, and the defect takes
  // the 500 of its neighbours.
  p->set_sensorinfo({.x_offset = 0, .x_binning = 1, .y_offset = 0, .y_binning = 1, .defect_file = 1});
  std::vector<uint16_t> frame(width * height, 500);
  frame[5 * width + 12] = 9999;
  EXPECT_EQ(p->process_frame(frame.data()), IMAGEOP_FRAME_DONE);
  EXPECT_EQ(frame[5 * width + 12], 500);
  // The same list with the frame moved by (8, 2) binned by 2 in x: the defect is now at (8, 5).
  p->set_sensorinfo({.x_offset = 8, .x_binning = 2, .y_offset = 0, .y_binning = 1, .defect_file = 1});
  // No new prepare() comes in between: the next frame must already use the moved list. The
  // expected column agrees with 12 - 8 / 2 = 8, the offset divided by the binning while the listed
  // column stays; the row stays at 5 because y_offset is 0.
  std::fill(frame.begin(), frame.end(), 500);
  frame[5 * width + 8] = 9999;
  // The old position holds a good pixel now, so 7777 must survive. It is too far from column 8 to
  // enter the mean there.
  frame[5 * width + 12] = 7777;
  EXPECT_EQ(p->process_frame(frame.data()), IMAGEOP_FRAME_DONE);
  EXPECT_EQ(frame[5 * width + 8], 500);
  EXPECT_EQ(frame[5 * width + 12], 7777);
  char path[260];
  ASSERT_TRUE(p->make_defect_path(path, sizeof path, 0, 0));
  EXPECT_EQ(std::string(path), calib_file("defect_1.dat").string());
  // A buffer that is too small cuts the path instead of failing: size 6 leaves five characters and
  // the terminating zero.
  ASSERT_TRUE(p->make_defect_path(path, 6, 0, 2));
  EXPECT_EQ(std::string(path), calib_file("").string().substr(0, 5));
  EXPECT_FALSE(p->make_defect_path(path, sizeof path, 0, -1));
}

TEST_F(CorrectionPipeline, AListThatTheDefectModeReadIsOfferedAtTheNextSensorInformation) {
  auto p = pipeline();
  p->set_sensorinfo({.defect_file = 1});  // the camera has no list yet
  uint32_t attributes = 0;
  intset values;
  ASSERT_TRUE(p->get_defectcorrect_values(attributes, values));
  EXPECT_EQ(attributes, 0x10000u);
  std::filesystem::create_directories(calib_file(""));
  std::ofstream(calib_file("defect_1.dat")) << "defect,16,8\n4,4\n";
  ASSERT_TRUE(p->set_defectcorrect(2));
  // The same information is sent again on purpose: the attributes are compared only after this
  // call, and the chosen mode 2 must outlast it.
  p->set_sensorinfo({.defect_file = 1});
  ASSERT_TRUE(p->get_defectcorrect_values(attributes, values));
  EXPECT_EQ(attributes, 0x30000u);
  int32_t mode = 0;
  ASSERT_TRUE(p->get_defectcorrect(mode));
  EXPECT_EQ(mode, 2);
}

TEST_F(CorrectionPipeline, MemoriesAndCalibrationsChangeCleanlyWhileFramesRun) {
  auto p = pipeline();
  ASSERT_EQ(calibrate(*p, IMAGEOP_CAPTURE_DARKCALIB, dark_pixel), 0);
  ASSERT_TRUE(p->set_subtractstore(1));
  // The calibration mode is left first, so the thread starts out correcting frames.
  ASSERT_TRUE(p->set_capturemode(IMAGEOP_CAPTURE_NORMAL));
  ASSERT_TRUE(p->set_subtract(2));
  prepare(*p);
  std::atomic<bool> stop{false};
  // The thread has its own frame buffer and shares only the pipeline and the stop flag. Its
  // answers are not checked, because they depend on which change the frame meets.
  std::thread frames([&] {
    std::vector<uint16_t> frame(width * height, 300);
    while (!stop) p->process_frame(frame.data());
  });
  for (int i = 0; i < 20; ++i) {
    // The loop alternates between memory 1, which has a file, and memory 2, which has none, so the
    // image keeps appearing and vanishing under the running frames.
    EXPECT_TRUE(p->set_subtractmemory(1 + i % 2));
    EXPECT_TRUE(p->start_darkcalib());
    prepare(*p);
  }
  // The thread holds references to locals of this test, so it must be joined before they go.
  // Destroying a joinable std::thread would end the process, which is why the loop uses EXPECT and
  // not ASSERT.
  stop = true;
  frames.join();
}

}  // namespace
}  // namespace zyra
