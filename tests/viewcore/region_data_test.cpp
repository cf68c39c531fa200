#include "viewcore/region_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zyra {
namespace {

std::vector<uint8_t> rectangles(std::initializer_list<std::array<int16_t, 4>> list) {
  std::vector<uint8_t> bytes(list.size() * region_rectangle_bytes);
  size_t at = 0;
  for (const auto& r : list) {
    std::memcpy(bytes.data() + at, r.data(), region_rectangle_bytes);
    at += region_rectangle_bytes;
  }
  return bytes;
}

TEST(paint_rectangles, sets_the_inclusive_rectangles_of_the_frame) {
  std::vector<uint8_t> mask(4 * 3, 0);
  ASSERT_EQ(paint_rectangles(mask, 4, 3, rectangles({{1, 0, 2, 1}, {3, 2, 3, 2}})).code(), ZYRA_OK);
  EXPECT_EQ(mask, (std::vector<uint8_t>{0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1}));
}

TEST(paint_rectangles, refuses_a_rectangle_outside_the_frame_after_painting_the_ones_before) {
  struct bad_case {
    const char* what;
    std::array<int16_t, 4> rectangle;
  };
  const bad_case cases[] = {
      {"right at the width", {0, 0, 4, 0}}, {"bottom at the height", {0, 0, 0, 3}}, {"negative left", {-1, 0, 0, 0}},
      {"negative top", {0, -1, 0, 0}},      {"left beyond right", {2, 0, 1, 0}},    {"top below bottom", {0, 2, 0, 1}},
  };
  for (const bad_case& c : cases) {
    std::vector<uint8_t> mask(4 * 3, 0);
    EXPECT_EQ(paint_rectangles(mask, 4, 3, rectangles({{0, 0, 0, 0}, c.rectangle})).code(), ZYRAERR_INVALIDVALUE)
        << c.what;
    EXPECT_EQ(mask[0], 1) << c.what;
  }
  std::vector<uint8_t> mask(4 * 3, 0);
  EXPECT_EQ(paint_rectangles(mask, 4, 3, rectangles({{3, 2, 3, 2}})).code(), ZYRA_OK);  // width - 1 is inside
  std::vector<uint8_t> short_mask(4, 0);
  EXPECT_EQ(paint_rectangles(short_mask, 4, 3, rectangles({{0, 0, 0, 0}})).code(), ZYRAERR_INVALIDPARAM);
}

TEST(keep_rectangles, drops_repeats_and_orders_by_top_and_left) {
  const std::vector<region_entry> kept =
      keep_rectangles(rectangles({{5, 5, 6, 6}, {5, 5, 6, 6}, {1, 1, 2, 2}, {8, 0, 9, 1}}));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].position, 3);  // top 0 goes first
  EXPECT_EQ(kept[1].position, 2);
  EXPECT_EQ(kept[2].position, 0);
  EXPECT_EQ(kept[2].left, 5);
  EXPECT_EQ(kept[2].bottom, 6);
}

}  // namespace
}  // namespace zyra
