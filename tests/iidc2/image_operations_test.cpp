// Image format, binning, pixel format, test patterns, image size and areas, as a camera sees them.
#include <gtest/gtest.h>

#include "iidc2/regmap/register_map.h"
#include "register_space.h"

namespace zyra::test {
namespace {

// Group 2 as this camera publishes it.
constexpr int32_t image_group = 2;

// The tests reach a block's registers by adding to the address its add_ helper returned. The body
// starts at +12, so the fifth body word, the current value of an enum or numeric block, is at +28,
// and the rectangle's four words lie at +52 to +64.
class image_camera : public ::testing::Test {
 protected:
  void SetUp() override {
    apply = camera.add_enum(image_group, 0x40, cam::rw, {0, 1, 8}, 0);
    size = camera.add_rect(image_group, 0x60, cam::rw, {}, {0, 640, 0, 480});
    coding = camera.add_enum(image_group, 0xC0, cam::rw, {0, 2}, 0);
    pixels = camera.add_enum(image_group, 0xE0, cam::rw, {8, 12, 16}, 16);
    binH = camera.add_numeric(image_group, 0x120, cam::rw, 1, 1, 1, 4, 1);
    binV = camera.add_numeric(image_group, 0x140, cam::rw, 1, 1, 1, 4, 1);
  }
  // Blocks must be published before this call if the map is to find them while it is built. The
  // log is cleared afterwards, so the tests see only the transfers of their own calls. A second
  // call destroys the first map and leaves earlier references dangling.
  iidc2regmap& open() {
    map = std::make_unique<iidc2regmap>(&camera, false);
    camera.log.clear();
    return *map;
  }
  // The commit fails from now on.
  void refuse_commits() {
    // A commit is recognised by the read of the apply block's value register, so that read is what
    // fails, and writes still succeed.
    camera.fault = [this](const transfer& t) {
      return !t.write && t.address == apply + 28 ? std::optional<int32_t>(ZYRAERR_CAMERAREADFAIL) : std::nullopt;
    };
  }
  // Refused reads count too, because the space logs a transfer before it returns the fault's code.
  size_t commits() const { return camera.reads_of(apply + 28); }

  // Declared before the map, which holds its address, so that it is destroyed after the map.
  register_space camera;
  uint64_t apply = 0, size = 0, coding = 0, pixels = 0, binH = 0, binV = 0;
  std::unique_ptr<iidc2regmap> map;
};

TEST_F(image_camera, binning_already_set_sends_nothing) {
  iidc2regmap& m = open();
  EXPECT_TRUE(m.set_binning(1, 1));
  EXPECT_TRUE(camera.writes().empty());
  EXPECT_TRUE(m.set_binning(2, 4));
  EXPECT_EQ(camera.word(binH + 28), 2u);
  EXPECT_EQ(camera.word(binV + 28), 4u);
}

TEST_F(image_camera, half_applied_binning_is_taken_back) {
  iidc2regmap& m = open();
  // Only the horizontal write is refused. The vertical factor has already gone out as 2 and has to
  // be written back to 1, which gives the pair 2, 1 below.
  camera.fault = [this](const transfer& t) {
    return t.write && t.address == binH + 28 ? std::optional<int32_t>(ZYRAERR_CAMERAWRITEFAIL) : std::nullopt;
  };
  EXPECT_FALSE(m.set_binning(2, 2));
  EXPECT_EQ(camera.writes_to(binV + 28), (std::vector<uint32_t>{2, 1}));
  EXPECT_GE(commits(), 1u);
}

TEST_F(image_camera, binning_caps_walk_by_arithmetic) {
  // Bit n of the mask stands for the factor 2 to the power n. Raw values 1 to 4 at 2/1 give 2, 4,
  // 6 and 8: bits 1, 2 and 3 are set, and 6 has no bit. A range of 3 to 3 therefore gives 0.
  struct caps_case {
    int32_t numerator, denominator, limitA, limitB;
    uint32_t mask;
  };
  for (const caps_case& c : {caps_case{1, 1, 1, 4, 0x7},
                             {2, 1, 1, 4, 0x2 | 0x4 | 0x8},
                             {1, 1, 1, 8, 0xF},
                             {1, 1, 3, 3, 0},
                             {1, 1, 2, 2, 0x2}}) {
    // Writing the block again at the same offset replaces the fixture's horizontal binning, and a
    // new map for each case keeps nothing from the one before.
    camera.add_numeric(image_group, 0x120, cam::rw, c.numerator, c.denominator, c.limitA, c.limitB, c.limitA);
    iidc2regmap& m = open();
    EXPECT_EQ(m.get_binning_caps()[0], c.mask) << c.numerator << " " << c.limitA << ".." << c.limitB;
  }
}

TEST_F(image_camera, binning_is_reset_under_each_offered_format_but_the_fifth) {
  const uint64_t selector = camera.add_enum(image_group, 0x20, cam::rw, {0, 19, 65}, 65);
  camera.set(binH + 28, 2);
  // Built directly, because open() would clear the log and with it the selector writes made during
  // construction.
  iidc2regmap m(&camera, false);
  std::vector<uint32_t> selected = camera.writes_to(selector + 28);
  // Format 0 is visited, 19 is passed over, 65 is visited, and the last write leaves the selector
  // at the 65 it started with.
  EXPECT_EQ(selected, (std::vector<uint32_t>{0, 65, 65}));
  EXPECT_EQ(camera.word(binH + 28), 1u);
}

TEST_F(image_camera, pixel_format_caps_and_a_failed_commit) {
  iidc2regmap& m = open();
  // Codings 0 and 2, sizes 8, 12, 16: types 1, 2, 3 and 4.
  EXPECT_EQ(m.get_pixel_format_caps(), 0xFu);
  ASSERT_TRUE(m.set_pixel_format(3));
  EXPECT_EQ(m.get_pixel_format(), 3);
  refuse_commits();
  EXPECT_FALSE(m.set_pixel_format(1));
  // Type 3 was coding 2 with size 12, and both registers must hold that pair again after the
  // refused change.
  EXPECT_EQ(camera.word(coding + 28), 2u);
  EXPECT_EQ(camera.word(pixels + 28), 12u);

  register_space bare;
  bare.add_enum(image_group, 0xC0, cam::rw, {2}, 2);
  bare.add_enum(image_group, 0xE0, cam::rw, {12}, 12);
  // Coding 2 with size 12 alone is type 3, which is bit 2 of the caps.
  EXPECT_EQ(iidc2regmap(&bare, false).get_pixel_format_caps(), 0x4u);
}

TEST_F(image_camera, camera_test_pattern_leaves_the_inverter_to_the_camera) {
  const uint64_t pattern = camera.add_enum(image_group, 0x1E0, cam::rw, {0, 120, 125}, 0);
  const uint64_t inverter = camera.add_enum(image_group, 0x1400, cam::rw, {0, 1}, 0);
  iidc2regmap& m = open();
  ASSERT_TRUE(m.set_test_pattern(1000));
  EXPECT_EQ(camera.writes_to(pattern + 28), (std::vector<uint32_t>{120}));
  // The space stores any word sent to a mapped address without checking the allowed list, so this
  // value arrives although the block offers only 0 and 1.
  EXPECT_EQ(camera.writes_to(inverter + 28), (std::vector<uint32_t>{0xFFFFFFFFu}));
  ASSERT_TRUE(m.set_test_pattern(3));
  EXPECT_EQ(m.get_test_pattern(), 3);
  EXPECT_EQ(m.get_test_pattern_caps(), 0x1u | 0x2u | 0x100000u | 0x1000000u);
  EXPECT_FALSE(m.set_test_pattern(10));
}

TEST_F(image_camera, output_channels_fixed_or_free) {
  camera.add_bitfield(image_group, 0x2060, cam::rw, 0x1, 0x3);
  iidc2regmap& m = open();
  EXPECT_EQ(m.get_output_channel_count(), 2u);
  EXPECT_EQ(m.get_output_channel_enable_caps(0), 0x3u);
  // Channel 0 is in the mask and can be switched, hence 0x3. Channel 1 is set in the value but
  // missing from the mask, so it is fixed and reports 0x80000000 instead.
  EXPECT_EQ(m.get_output_channel_enable_caps(1), 0x80000000u);
  EXPECT_FALSE(m.get_output_channel_enable_caps(4));
}

TEST_F(image_camera, read_only_image_size_takes_any_rectangle_silently) {
  // Drops the writable bit and keeps the kind, before the map loads the inquiry word.
  camera.set(size, cam::ro | (cam::kind_rect << 16));
  iidc2regmap& m = open();
  EXPECT_TRUE(m.set_image_rect({.hpos = 8, .hsize = 8, .vpos = 8, .vsize = 8}));
  // Not even a read is sent, so the decision rests on what the map loaded while it was built.
  EXPECT_TRUE(camera.log.empty());
}

TEST_F(image_camera, vertical_size_goes_back_when_the_commit_fails) {
  iidc2regmap& m = open();
  refuse_commits();
  EXPECT_FALSE(m.set_image_vsize(100));
  EXPECT_EQ(camera.writes_to(size + 64), (std::vector<uint32_t>{100, 480}));
  EXPECT_EQ(commits(), 2u);  // once for the new size, once for the old
}

TEST_F(image_camera, size_record_takes_the_unit_where_the_step_repeats_the_minimum) {
  camera.add_rect(image_group, 0x60, cam::rw, {4, 8, 16, 8, 32, 0, 0, 0, 0}, {0, 640, 0, 480});
  iidc2regmap& m = open();
  std::optional<iidc2regionlimits> info = m.get_image_size_info();
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)[0], 32u);
  EXPECT_EQ((*info)[1], 8u);
  EXPECT_EQ((*info)[2], 8u);
  EXPECT_EQ((*info)[3], 8u);
}

TEST_F(image_camera, image_areas_fall_back_together) {
  const uint64_t areas = camera.add_block(image_group, 0x1020, cam::kind_regions, cam::rw, {2});
  const uint64_t base = areas + 16;
  // Unmapped addresses fail with an error, so all words up to the end of the second area, base +
  // 68, are given a value first.
  for (uint32_t i = 0; i < 18; ++i) camera.set(base + 4 * i, 0);
  for (uint32_t i = 0; i < 4; ++i) camera.set(base + 40 + 4 * i, 7);
  iidc2regmap& m = open();
  camera.fault = [&](const transfer& t) {
    return t.write && t.address == base + 40 ? std::optional<int32_t>(ZYRAERR_CAMERAWRITEFAIL) : std::nullopt;
  };
  EXPECT_FALSE(m.set_image_areas({1, 1, 1, 1}, {2, 2, 2, 2}));
  EXPECT_EQ(commits(), 0u);

  // The areas start at base + 40 and base + 56. This refuses the second word of the second area,
  // when the first area has already been overwritten and must get its 7s back.
  camera.fault = [&](const transfer& t) {
    return t.write && t.address == base + 56 + 4 ? std::optional<int32_t>(ZYRAERR_CAMERAWRITEFAIL) : std::nullopt;
  };
  EXPECT_FALSE(m.set_image_areas({1, 1, 1, 1}, {2, 2, 2, 2}));
  EXPECT_EQ(m.get_image_area(0), (iidc2region{7, 7, 7, 7}));
}

}  // namespace
}  // namespace zyra::test
