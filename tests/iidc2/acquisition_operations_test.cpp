// Acquisition commands, frame count and interval limits, and the exposure control byte.
#include <gtest/gtest.h>

#include "iidc2/regmap/register_map.h"
#include "register_space.h"

namespace zyra::test {
namespace {

constexpr int32_t acquisition_group = 3;

TEST(iidc2_acquisition, commands_need_their_capability_and_set_the_state) {
  register_space camera;
  // The value word sits 28 bytes into a feature block, for enumerations and numeric features
  // alike, hence the `+ 28` in the write checks.
  const uint64_t command = camera.add_enum(acquisition_group, 0x20, cam::rw, {1, 8, 10}, 1);
  iidc2regmap map(&camera, false);
  // The capability bits are numbered by the raw entries: 1 and 8 give 0x2 | 0x100. Entry 10 is
  // left out here, although the enumeration lists it.
  EXPECT_EQ(map.get_acquisition_command_caps(), 0x102u);
  EXPECT_FALSE(map.send_acquisition_command(9, false));
  // With true as the second argument the map only moves its own state: nothing reaches the value
  // word, yet it counts as acquiring.
  ASSERT_TRUE(map.send_acquisition_command(8, true));
  EXPECT_TRUE(camera.writes_to(command + 28).empty());
  EXPECT_TRUE(map.is_acquiring());
  // With false the command is written, and command 2 arrives in the register as raw value 1.
  ASSERT_TRUE(map.send_acquisition_command(2, false));
  EXPECT_EQ(camera.writes_to(command + 28), (std::vector<uint32_t>{1}));
  EXPECT_EQ(map.m_acqState, acquisition_stopped);

  // With a feature at 0x60 present, entry 10 counts too: 0x102 | 0x400 is 0x502.
  camera.add_enum(acquisition_group, 0x60, cam::rw, {0}, 0);
  iidc2regmap buffered(&camera, false);
  EXPECT_EQ(buffered.get_acquisition_command_caps(), 0x502u);
}

TEST(iidc2_acquisition, frame_count_outside_the_limits_is_refused) {
  register_space camera;
  const uint64_t count = camera.add_numeric(acquisition_group, 0x40, cam::rw, 1, 1, 1, 100, 1);
  iidc2regmap map(&camera, false);
  // The refusal comes before any write; the maximum itself, 100, is still accepted.
  EXPECT_FALSE(map.set_acquisition_frame_count(101));
  EXPECT_TRUE(camera.writes_to(count + 28).empty());
  EXPECT_TRUE(map.set_acquisition_frame_count(100));
}

TEST(iidc2_acquisition, bundled_lines_multiply_the_minimum_frame_interval) {
  register_space camera;
  camera.add_numeric(acquisition_group, 0xC0, cam::rw, 1, 1000000, 1000, 100000, 1000);
  camera.add_rect(2, 0x60, cam::rw, {}, {0, 64, 0, 4});
  iidc2regmap map(&camera, false);
  EXPECT_DOUBLE_EQ(map.get_min_frame_interval().value_or(0), 0.001);
  // The false answer does not mean that bundling stayed off: the minimum goes from 1000 / 1000000
  // = 0.001 to four times that, by the 4 in the rectangle above.
  EXPECT_FALSE(map.enable_line_bundle_mode());
  EXPECT_DOUBLE_EQ(map.get_min_frame_interval().value_or(0), 0.004);
}

TEST(iidc2_acquisition, exposure_control_byte_only_where_offered) {
  register_space camera;
  const uint64_t exposure = camera.add_numeric(4, 0x20, cam::rw, 1, 1000, 1, 1000, 10);
  iidc2regmap map(&camera, false);
  // Drops whatever construction logged, so the empty log below proves that the getter answers
  // without touching the camera.
  camera.log.clear();
  EXPECT_FALSE(map.get_exposure_time_control());
  EXPECT_TRUE(camera.log.empty());
  EXPECT_EQ(map.get_exposure_time_control_caps(), 2u);

  // This replaces the whole inquiry word, so the access flags and the kind in the upper half must
  // be given again beside the new flag.
  camera.set(exposure, cam::rw | cam::control_byte | (cam::kind_numeric << 16));
  iidc2regmap offered(&camera, false);
  ASSERT_TRUE(offered.set_exposure_time_control(2));
  // Mode 2 is stored as 1 in the word at offset 8 and reads back as 2.
  EXPECT_EQ(camera.word(exposure + 8), 1u);
  EXPECT_EQ(offered.get_exposure_time_control(), 2);
  EXPECT_EQ(offered.get_exposure_time_control_caps(), 3u);
}

// The camera recomputes its frame interval from the exposure; the map reads the new limits.
TEST(iidc2_acquisition, exposure_write_reloads_the_timing_features) {
  register_space camera;
  const uint64_t interval = camera.add_numeric(acquisition_group, 0xC0, cam::rw, 1, 1000000, 1000, 100000, 1000);
  camera.add_numeric(4, 0x20, cam::rw, 1, 1000000, 10, 10000000, 10);
  iidc2regmap map(&camera, false);
  // Offset 20 holds the raw minimum. Both features count in 1/1000000, so the written exposure can
  // be copied unchanged: 0.05 becomes 50000, and a map that kept its old limits would still answer
  // 0.001.
  camera.onWrite = [&](uint64_t, uint32_t value) { camera.set(interval + 20, value); };
  ASSERT_TRUE(map.set_exposure_time(0.05, false));
  EXPECT_DOUBLE_EQ(map.get_frame_interval_range()->minimum, 0.05);
}

// Bundling exists only where the inquiry word's gate bit says so; the caps read the block once.
TEST(iidc2_acquisition, frame_bundle_mode_needs_the_gate_bit) {
  constexpr int32_t bundle_group = 68;
  struct bundle_case {
    uint32_t inquiry;
    std::optional<int32_t> mode;
    std::optional<uint32_t> caps;
  };
  // Both rows hold raw value 1. With the gate bit it reads as mode 2; without it the answer is
  // mode 1 and a single capability, whatever the register holds.
  const bundle_case cases[] = {
      {cam::rw | cam::gate, 2, 0x3u},
      {cam::rw, 1, 0x1u},
  };
  for (const bundle_case& each : cases) {
    register_space camera;
    const uint64_t bundle = camera.add_enum(bundle_group, 0x20, each.inquiry, {0, 1}, 1);
    iidc2regmap map(&camera, false);
    camera.log.clear();
    EXPECT_EQ(map.get_frame_bundle_mode_caps(), each.caps) << std::hex << each.inquiry;
    // Checked before the mode is queried, so the count covers the capability call alone.
    EXPECT_EQ(camera.reads_of(bundle), 1u) << std::hex << each.inquiry;
    EXPECT_EQ(map.get_frame_bundle_mode(), each.mode) << std::hex << each.inquiry;
  }
}

}  // namespace
}  // namespace zyra::test
