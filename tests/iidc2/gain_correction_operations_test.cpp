// LUT segments and their undo, calibration waits, BGR per readout speed and processing answers.
#include <gtest/gtest.h>

#include "iidc2/regmap/register_map.h"
#include "register_space.h"

namespace zyra::test {
namespace {

constexpr int32_t lut_group = 6;

// The array of eight elements holds points as input and output pairs, so point n starts at first +
// 8 * n. It is filled with 100 to 107 to make an undo visible.
class iidc2_lut : public ::testing::Test {
 protected:
  void SetUp() override {
    enable = camera.add_enum(lut_group, 0x20, cam::rw, {0, 1}, 1);
    bank = camera.add_enum(lut_group, 0x40, cam::rw, {0, 1, 2, 3}, 0);
    segments = camera.add_numeric(lut_group, 0x1000, cam::rw, 1, 1, 1, 64, 2);
    control = camera.add_enum(lut_group, 0x1020, cam::rw, {0, 1, 8}, 0);
    const uint64_t values = camera.add_block(lut_group, 0x1100, cam::kind_array, cam::rw, {8, 1, 1, 0, 4095});
    first = values + 16 + 16;
    for (uint32_t i = 0; i < 8; ++i) camera.set(first + 4 * i, 100 + i);
  }
  register_space camera;
  uint64_t enable = 0, bank = 0, segments = 0, control = 0, first = 0;
};

TEST_F(iidc2_lut, failed_point_leaves_the_earlier_points_and_sends_no_commit) {
  iidc2regmap map(&camera, false);
  camera.fault = [&](const transfer& t) {
    // Rejects only the new output of the second point. Writing the old 103 to the same element
    // passes, so the undo can finish.
    return t.write && t.address == first + 12 && t.words.front() == 255
               ? std::optional<int32_t>(ZYRAERR_CAMERAWRITEFAIL)
               : std::nullopt;
  };
  camera.log.clear();
  const std::array<iidc2lutpoint, 2> points = {{{0, 0}, {4095, 255}}};
  EXPECT_FALSE(map.set_lut_segments(2, points, false));
  // The three elements written before the failure are back at their old values too.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(camera.word(first + 4 * i), 100 + i);
  EXPECT_EQ(camera.reads_of(control + 28), 0u);
  // The bank chosen for mode 2 is register value 1, and the undo leaves it selected.
  EXPECT_EQ(camera.word(bank + 28), 1u);
}

TEST_F(iidc2_lut, finished_full_range_lut_only_rewrites_its_switch) {
  iidc2regmap map(&camera, false);
  camera.log.clear();
  const std::array<iidc2lutpoint, 2> points = {{{0, 0}, {1, 255}}};
  ASSERT_TRUE(map.set_lut_segments(1, points, true));
  // The switch was already 1 and is written again all the same; no commit follows.
  EXPECT_EQ(camera.writes_to(enable + 28), (std::vector<uint32_t>{1}));
  EXPECT_EQ(camera.reads_of(control + 28), 0u);

  // This curve ends at an output of 100, where the accepted one ended at 255.
  const std::array<iidc2lutpoint, 2> narrow = {{{0, 0}, {100, 100}}};
  EXPECT_FALSE(map.set_lut_segments(1, narrow, true));
  EXPECT_EQ(camera.word(first + 4 * 2), 1u);  // the points of the first call are back
  EXPECT_EQ(camera.word(first + 4 * 3), 255u);
}

TEST(iidc2_corrections, calibration_that_never_ends_fails_after_its_time_out) {
  register_space camera;
  const uint64_t shc = camera.add_enum(29, 0x200, cam::rw, {0, 8, 16, 17}, 0);
  iidc2regmap map(&camera, false);
  // Without waiting, sending the command is enough: control 3 goes out as 16.
  EXPECT_TRUE(map.run_shc_control(3, false, 0));
  EXPECT_EQ(camera.writes_to(shc + 28), (std::vector<uint32_t>{16}));
  // The register keeps its 16, so the wait runs until the 300 are used up and fails.
  EXPECT_FALSE(map.run_shc_control(3, true, 300));
  // Each write now finishes at once, which is why a time-out of 0 is enough below.
  camera.onWrite = [&](uint64_t address, uint32_t) { camera.set(address, 0); };
  EXPECT_TRUE(map.run_shc_control(4, true, 0));
  // Register value 0 is answered as 1.
  EXPECT_EQ(map.get_shc_control(), 1);
  // Control 1 is refused even though this camera would finish at once.
  EXPECT_FALSE(map.run_shc_control(1, true, 0));
}

TEST(iidc2_corrections, bgr_mode_follows_the_readout_speed) {
  register_space camera;
  camera.add_enum(66, 0x20, cam::rw, {1, 2, 3}, 3);
  const uint64_t bgr = camera.add_bitfield(29, 0x5A0, cam::rw, 0x7, 0x1);
  iidc2regmap map(&camera, false);
  ASSERT_TRUE(map.set_bgr_mode(2));
  // Each readout speed has its own bit. Speed 3 uses bit 2, so mode 2 adds 0x4 to the 0x1 already
  // there and the bit of speed 1 survives.
  EXPECT_EQ(camera.word(bgr + 16), 0x5u);
  EXPECT_EQ(camera.writes().back().timeoutMs, 10000);
  EXPECT_EQ(map.get_bgr_mode(), 2);
}

TEST(iidc2_corrections, processing_method_answers_one_or_three) {
  register_space camera;
  const uint64_t method = camera.add_bitfield(26, 0x40, cam::rw, 0x2, 0x1);
  iidc2regmap map(&camera, false);
  EXPECT_EQ(map.get_processing_method(), 1);
  ASSERT_TRUE(map.set_processing_method(3));
  // Method 3 is bit 1 set and method 1 is bit 1 clear. The unrelated bit 0 is kept: 0x1 | 0x2 =
  // 0x3.
  EXPECT_EQ(camera.word(method + 16), 0x3u);
  EXPECT_EQ(map.get_processing_method(), 3);
  EXPECT_EQ(map.get_processing_method_support(), 2u);
}

}  // namespace
}  // namespace zyra::test
