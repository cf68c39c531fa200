// Trigger modes, the software trigger, IO line sources and inverters as the camera sees them.
#include <gtest/gtest.h>

#include "iidc2/regmap/register_map.h"
#include "register_space.h"

namespace zyra::test {
namespace {

constexpr int32_t trigger_group = 7;
constexpr int32_t io_group = 9;

// Mode 17 is made up of three registers: mode 1, sequence 126 and source 64. The camera already
// holds the first two, so only the source is written.
TEST(iidc2_trigger, combined_mode_writes_only_what_differs) {
  register_space camera;
  const uint64_t mode = camera.add_enum(trigger_group, 0x20, cam::rw, {0, 1}, 1);
  const uint64_t sequence = camera.add_enum(trigger_group, 0x40, cam::rw, {0, 126}, 126);
  const uint64_t source = camera.add_enum(trigger_group, 0x60, cam::rw, {0, 64}, 0);
  iidc2regmap map(&camera, false);
  camera.log.clear();
  EXPECT_FALSE(map.set_trigger_mode(6));
  // An unsupported mode is turned down before anything reaches the camera.
  EXPECT_TRUE(camera.log.empty());
  ASSERT_TRUE(map.set_trigger_mode(17));
  EXPECT_EQ(camera.writes().size(), 1u);
  EXPECT_EQ(camera.writes_to(source + 28), (std::vector<uint32_t>{64}));
  EXPECT_EQ(map.get_trigger_mode(), 17);

  // A refused source puts back the sequence that was changed.
  camera.fault = [&](const transfer& t) {
    // Only the write of 0 is refused, so putting 64 back into the same register would still work.
    return t.write && t.address == source + 28 && t.words.front() == 0 ? std::optional<int32_t>(ZYRAERR_CAMERAWRITEFAIL)
                                                                       : std::nullopt;
  };
  EXPECT_FALSE(map.set_trigger_mode(2));
  EXPECT_EQ(camera.word(sequence + 28), 126u);
  EXPECT_EQ(camera.word(mode + 28), 1u);
}

TEST(iidc2_trigger, caps_without_a_sequence_feature) {
  // Nothing is published at 0x40, where the test above has its sequence block, and the caps must
  // still list the modes that the other two blocks allow.
  register_space camera;
  camera.add_enum(trigger_group, 0x20, cam::rw, {0, 1}, 0);
  camera.add_enum(trigger_group, 0x60, cam::rw, {0, 127}, 0);
  iidc2regmap map(&camera, false);
  EXPECT_EQ(map.get_trigger_mode_caps(), 0x1000000u | 0x10001u | 0x2000000u | 0x8000000u);
}

TEST(iidc2_trigger, software_trigger_waits_for_the_camera_to_clear_it) {
  register_space camera;
  const uint64_t trigger = camera.add_enum(trigger_group, 0xC0, cam::rw, {0, 8}, 0);
  iidc2regmap map(&camera, false);
  // Plays a camera that takes the trigger at once: the register is back at 0 before the write
  // returns. set() neither logs nor calls onWrite, so this does not recurse.
  camera.onWrite = [&](uint64_t address, uint32_t) { camera.set(address, 0); };
  EXPECT_TRUE(map.fire_software_trigger(0));
  // Without the hook the written value stays in the register, so the wait never sees it cleared
  // and the call has to give up.
  camera.onWrite = nullptr;
  EXPECT_FALSE(map.fire_software_trigger(50));
  EXPECT_GE(camera.reads_of(trigger + 28), 2u);
}

// Two output lines behind one selector. The space does not keep separate registers per selected
// line, so source and expanded hold a single value whichever line is chosen.
class iidc2_lines : public ::testing::Test {
 protected:
  void SetUp() override {
    selector = camera.add_enum(io_group, 0xA0, cam::rw, {0, 1, 2}, 0);
    source = camera.add_enum(io_group, 0xC0, cam::rw, {64, 65, 123, 106}, 123);
    expanded = camera.add_enum(io_group, 0x1000, cam::rw, {0, 1}, 1);
    // A bitfield block is a mask at +12 and a value at +16, unlike the enums with their value at
    // +28.
    inverter = camera.add_bitfield(io_group, 0x40, cam::rw, 0x7, 0);
    timers = camera.add_enum(10, 0x20, cam::rw, {0, 1, 2}, 0);
  }
  register_space camera;
  uint64_t selector = 0, source = 0, expanded = 0, inverter = 0, timers = 0;
};

TEST_F(iidc2_lines, simple_source_clears_the_companion_and_restores_it_on_failure) {
  iidc2regmap map(&camera, false);
  camera.fault = [&](const transfer& t) {
    return t.write && t.address == source + 28 ? std::optional<int32_t>(ZYRAERR_CAMERAWRITEFAIL) : std::nullopt;
  };
  camera.log.clear();
  EXPECT_FALSE(map.set_io_line_source(2, 0));
  EXPECT_EQ(camera.writes_to(selector + 28), (std::vector<uint32_t>{1}));
  // The companion starts at 1, is cleared before the source is written, and goes back to 1 when
  // that write is refused.
  EXPECT_EQ(camera.writes_to(expanded + 28), (std::vector<uint32_t>{0, 1}));
  camera.fault = nullptr;
  ASSERT_TRUE(map.set_io_line_source(3, 1));
  EXPECT_EQ(camera.word(source + 28), 106u);
  EXPECT_EQ(map.get_io_line_source(1), 3);
  EXPECT_FALSE(map.set_io_line_source(2, 2));  // only two output lines
}

TEST_F(iidc2_lines, timer_sources_count_only_one_per_timer) {
  iidc2regmap map(&camera, false);
  EXPECT_EQ(map.m_timerCount, 3u);
  // Three timers need three timer sources, but only 64 and 65 are offered, so neither is reported.
  // The 0x2 and 0x4 come from 123 and 106.
  EXPECT_EQ(map.get_io_line_source_caps(0), 0x1u | 0x2u | 0x4u);
  // The same map answers differently after this, so the caps come from the camera at each call and
  // not from a copy made at construction. Now 64, 65 and 66 match the three timers and give 0x10,
  // 0x20 and 0x40.
  camera.add_enum(io_group, 0xC0, cam::rw, {64, 65, 66}, 64);
  EXPECT_EQ(map.get_io_line_source_caps(0), 0x1u | 0x10u | 0x20u | 0x40u);
}

// Kinds 1, 2, 8 and 9 are the register values 0, 1, 32 and 33; the caps of 32 and 33 are 0x10
// and 0x20, as in the line sources.
TEST_F(iidc2_lines, exposure_timing_kinds_and_caps) {
  const uint64_t timing = camera.add_enum(io_group, 0x1020, cam::rw, {0, 32, 33}, 0);
  iidc2regmap map(&camera, false);
  // Register value 1 is not offered by the block, so the bit of kind 2 is missing.
  EXPECT_EQ(map.get_io_line_exposure_timing_caps(0), 0x1u | 0x10u | 0x20u);
  ASSERT_TRUE(map.set_io_line_exposure_timing(9, 1));
  EXPECT_EQ(camera.word(timing + 28), 33u);
  EXPECT_EQ(map.get_io_line_exposure_timing(1), 9);
  EXPECT_FALSE(map.set_io_line_exposure_timing(3, 0));
}

TEST_F(iidc2_lines, all_output_lines_inverted) {
  iidc2regmap map(&camera, false);
  ASSERT_TRUE(map.set_all_io_lines_inverted(1));
  EXPECT_EQ(camera.word(inverter + 16), 0x6u);
  EXPECT_EQ(map.get_io_line_inverter(1), 1);
  // The getters answer 1 for inverted and 2 for not inverted.
  EXPECT_EQ(map.get_input_line_inverter(), 2);
}

}  // namespace
}  // namespace zyra::test
