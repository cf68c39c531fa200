// Values by kind: reals to raw words and back, ranges, read-only writes, regions and rectangles in
// the order the camera needs, and the packing of region masks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "iidc2/common/group_bits.h"
#include "iidc2/regmap/register_map.h"
#include "register_space.h"

namespace zyra::test {
namespace {

constexpr int32_t gain_group = 4;
constexpr uint32_t gain_offset = 0x60;
constexpr uint32_t gain_array_offset = 0x1400;

// The limits are raw register counts, while `value` is in the caller's unit: raw = value *
// denominator / numerator.
struct real_case {
  int32_t numerator, denominator, limitA, limitB;
  double value;
  std::optional<int32_t> raw;  // none: nothing is written
};

TEST(iidc2_access, set_real_rounds_up_to_the_grid_and_clamps_scaled_values) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // With a scale, the raw value goes up to the next whole count and is then held to the limits:
  // 2.55 at 1/10 is 25.5 and goes out as 26, 50.0 is 500 and goes out as 100. There is no
  // tolerance, so 4.00000000005 at 2/1 becomes 3. With equal numerator and denominator the
  // fraction is dropped and the limits are not applied: 7.9 goes out as 7 past a limit of 5, and
  // 1e12 stops at the int32 range. NaN and infinity are refused.
  const real_case cases[] = {
      {1, 10, 0, 100, 2.5, 25},
      {1, 10, 0, 100, 2.55, 26},
      {1, 10, 0, 100, 50.0, 100},
      {1, 10, 10, 100, -3.0, 10},
      {2, 1, 0, 100, 4.00000000005, 3},
      {1, 10, 0, 100, 1e300, 100},
      {1, 1, -5, 5, 7.9, 7},
      {1, 1, 0, 5, 1e12, std::numeric_limits<int32_t>::max()},
      {1, 1, 0, 5, -1e12, std::numeric_limits<int32_t>::min()},
      {1, 10, 0, 100, nan, std::nullopt},
      {1, 1, 0, 100, std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const real_case& c : cases) {
    register_space camera;
    const uint64_t at =
        camera.add_numeric(gain_group, gain_offset, cam::rw, c.numerator, c.denominator, c.limitA, c.limitB, 0);
    iidc2regmap map(&camera, false);
    // Loading in the constructor causes traffic of its own, which must not count as writes of the
    // value.
    camera.log.clear();
    EXPECT_EQ(map.set_value(feature_id::gain, c.value), c.raw.has_value()) << c.value;
    if (c.raw) {
      // Registers are compared as unsigned words, so a negative raw value appears in two's
      // complement.
      EXPECT_EQ(camera.writes_to(at + 28), (std::vector<uint32_t>{static_cast<uint32_t>(*c.raw)})) << c.value;
    } else {
      EXPECT_TRUE(camera.writes().empty());
    }
  }
}

// Unlike a single value, an element tolerates a tiny excess: 4.00000000005 at 2/1 is
// 2.000000000025 raw and is stored as 2, not 3.
TEST(iidc2_access, array_elements_take_the_slack_on_whole_scales_too) {
  register_space camera;
  const uint64_t at = camera.add_block(gain_group, gain_array_offset, cam::kind_array, cam::rw, {4, 2, 1, 0, 100});
  // Elements start 32 bytes into the block, behind the count, the scale pair and the two limits;
  // element 2 is therefore at +40.
  for (uint32_t i = 0; i < 4; ++i) camera.set(at + 16 + 16 + 4 * i, 0);
  iidc2regmap map(&camera, false);
  iidc2feature& array = *map.feature(feature_id::array_of_gain);
  ASSERT_TRUE(map.set_array_element(array, 4.00000000005, 2));
  EXPECT_EQ(camera.word(at + 32 + 8), 2u);
  EXPECT_FALSE(map.set_array_element(array, std::nan(""), 2));
  // The refused NaN left the element alone: raw 2 times the scale of 2 is 4.0.
  EXPECT_DOUBLE_EQ(map.get_array_element(array, 2).value_or(0), 4.0);
}

TEST(iidc2_access, numeric_range_orders_its_limits) {
  register_space camera;
  // The limits are published high first, 100 then 1. At a scale of 1/2 they become 0.5 to 50 once
  // ordered, and the step is one raw count, 0.5.
  camera.add_numeric(gain_group, gain_offset, cam::rw, 1, 2, 100, 1, 40);
  iidc2regmap map(&camera, false);
  std::optional<iidc2rangeinfo> range = map.get_range(feature_id::gain);
  ASSERT_TRUE(range);
  EXPECT_DOUBLE_EQ(range->minimum, 0.5);
  EXPECT_DOUBLE_EQ(range->maximum, 50);
  EXPECT_DOUBLE_EQ(range->step, 0.5);
  EXPECT_DOUBLE_EQ(range->value, 0.5);  // no current value reported
}

// Asking for the value already held succeeds without a transfer to the camera. Value 0 is among
// the allowed ones and is still refused, because the entry can't be written.
TEST(iidc2_access, read_only_value_is_taken_only_when_it_is_already_held) {
  register_space camera;
  const uint64_t at = camera.add_enum(2, 0xC0, cam::ro, {0, 2}, 2);
  iidc2regmap map(&camera, false);
  iidc2feature& coding = *map.feature(feature_id::pixel_coding);
  EXPECT_TRUE(map.set_int(coding, 2));
  EXPECT_FALSE(map.set_int(coding, 0));
  EXPECT_TRUE(camera.writes_to(at + 28).empty());
}

TEST(iidc2_access, region_write_order_and_its_undo) {
  register_space camera;
  const uint64_t at = camera.add_block(2, 0x1020, cam::kind_regions, cam::rw, {2});
  const uint64_t base = at + 16;
  // Ten words come before the regions, then four words for each of the two, so region 0 starts at
  // offset 40.
  for (uint32_t i = 0; i < 10 + 8; ++i) camera.set(base + 4 * i, 0);
  for (uint32_t i = 0; i < 4; ++i) camera.set(base + 40 + 4 * i, 10 + i);
  iidc2regmap map(&camera, false);
  iidc2feature& areas = *map.feature(feature_id::array_of_image_size);
  camera.log.clear();
  ASSERT_TRUE(map.set_region(areas, {.w0 = 1, .w1 = 2, .w2 = 3, .w3 = 4}, 0));
  std::vector<uint64_t> order;
  for (const transfer& t : camera.writes()) order.push_back(t.address - base);
  // Within each pair the second word goes first: w1 at 44, w0 at 40, then w3 at 52 and w2 at 48.
  EXPECT_EQ(order, (std::vector<uint64_t>{44, 40, 52, 48}));

  // The third write fails: what was read goes back, last word first.
  camera.fault = [&](const transfer& t) {
    // The fault stays on, so an undo write to offset 52 fails too. The words at 40 and 44 must
    // come back regardless.
    return t.write && t.address == base + 52 ? std::optional<int32_t>(ZYRAERR_CAMERAWRITEFAIL) : std::nullopt;
  };
  camera.log.clear();
  EXPECT_FALSE(map.set_region(areas, {.w0 = 5, .w1 = 6, .w2 = 7, .w3 = 8}, 0));
  EXPECT_EQ(camera.word(base + 40), 1u);
  EXPECT_EQ(camera.word(base + 44), 2u);
  EXPECT_EQ(camera.word(base + 48), 3u);
}

class iidc2_rect : public ::testing::Test {
 protected:
  void SetUp() override {
    apply = camera.add_enum(2, 0x40, cam::rw, {0, 1, 8}, 0);
    size = camera.add_rect(2, 0x60, cam::rw, {}, {100, 200, 50, 60});
    // The map loads its features when it is built, so the registers have to be in place before
    // this line.
    map = std::make_unique<iidc2regmap>(&camera, false);
    camera.log.clear();
  }
  // Commits to the apply register are left out, which leaves the rectangle's own words: 52 hpos,
  // 56 hsize, 60 vpos, 64 vsize.
  std::vector<uint64_t> written_offsets() const {
    std::vector<uint64_t> order;
    for (const transfer& t : camera.writes()) {
      if (t.address != apply + 28) order.push_back(t.address - size);
    }
    return order;
  }
  register_space camera;
  uint64_t apply = 0;
  uint64_t size = 0;
  std::unique_ptr<iidc2regmap> map;
};

TEST_F(iidc2_rect, positions_move_in_before_sizes_grow) {
  ASSERT_TRUE(
      map->set_rect(*map->feature(feature_id::image_size), {.hpos = 20, .hsize = 400, .vpos = 80, .vsize = 30}));
  // The order is chosen per axis so that no intermediate rectangle reaches too far. Horizontally
  // the position drops from 100 to 20 first, since 100 + 400 would end at 500 instead of 420.
  // Vertically the size shrinks from 60 to 30 first, since 80 + 60 would end at 140 instead of
  // 110.
  EXPECT_EQ(written_offsets(), (std::vector<uint64_t>{52, 56, 64, 60}));
  camera.log.clear();
  ASSERT_TRUE(
      map->set_rect(*map->feature(feature_id::image_size), {.hpos = 20, .hsize = 400, .vpos = 80, .vsize = 30}));
  // An unchanged rectangle costs four reads, one per word, with no write and no commit.
  EXPECT_TRUE(camera.log.size() == 4 && camera.writes().empty());
}

TEST_F(iidc2_rect, failed_write_puts_back_what_was_read) {
  camera.fault = [&](const transfer& t) {
    // Only the new height of 30 is rejected, so putting the old 60 back through the same register
    // can succeed.
    return t.write && t.address == size + 64 && t.words.front() == 30 ? std::optional<int32_t>(ZYRAERR_CAMERAWRITEFAIL)
                                                                      : std::nullopt;
  };
  EXPECT_FALSE(
      map->set_rect(*map->feature(feature_id::image_size), {.hpos = 20, .hsize = 400, .vpos = 80, .vsize = 30}));
  // hpos and hsize had already been written as 20 and 400 when the height failed; they are back at
  // 100 and 200.
  EXPECT_EQ(map->get_rect(*map->feature(feature_id::image_size)),
            (iidc2rect{.hpos = 100, .hsize = 200, .vpos = 50, .vsize = 60}));
}

TEST_F(iidc2_rect, unread_rectangle_is_never_written_back_as_zeros) {
  // The width can't be read and a later write fails, which starts the undo with one word unknown.
  camera.fault = [&](const transfer& t) -> std::optional<int32_t> {
    if (!t.write && t.address == size + 56) return ZYRAERR_CAMERAREADFAIL;
    if (t.write && t.address == size + 60) return ZYRAERR_CAMERAWRITEFAIL;
    return std::nullopt;
  };
  EXPECT_FALSE(
      map->set_rect(*map->feature(feature_id::image_size), {.hpos = 20, .hsize = 400, .vpos = 80, .vsize = 30}));
  // None of the requested values is 0, so a zero on the wire could only come from restoring a word
  // that was never read.
  for (const transfer& t : camera.writes()) EXPECT_NE(t.words.front(), 0u) << t.address - size;
}

TEST(iidc2_group_bits, every_row_starts_at_the_first_bit) {
  // Twelve groups of two: not a multiple of eight, so the bits of row 1 must meet those of row 0.
  constexpr uint32_t row_length = 24;
  constexpr uint32_t group = 2;
  std::vector<uint8_t> mask(row_length * group, 0);
  mask[0] = 1;                       // row 0, group 0
  // Column 19 of the second row: two columns a group puts it in group 9.
  mask[row_length + 2 * 9 + 1] = 1;  // row 1, group 9
  mask[2 * 11] = 1;                  // row 0, group 11
  std::vector<uint8_t> packed(packed_group_bytes(row_length, group), 0);
  ASSERT_EQ(packed.size(), 2u);
  pack_group_bits(packed, mask, row_length, group);
  // Both rows merge into one packed row, most significant bit first. Group 0 gives 0x80 in the
  // first byte; groups 9 and 11 are bits 1 and 3 of the second, 0x40 + 0x10 = 0x50.
  EXPECT_EQ(packed, (std::vector<uint8_t>{0x80, 0x50}));
}

}  // namespace
}  // namespace zyra::test
