/*
 * Checks the eight orientation codes in three steps: choosing a code from a mirror choice and a
 * rotation, composing two codes, and mapping source pixels to destination positions. Codes from 4
 * up swap rows and columns, so the destination then has the source's width as its height.
 */
#include "frames/orientation.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(Orientation, ChoiceAndRotationGiveTheCode) {
  struct row {
    int32_t choice, degrees;
    orientation code;
  };
  // Choice 3 at 180 degrees gives mirror, since a half turn reverses both axes and cancels the row
  // reversal. An angle that is not a quarter turn, such as 45, falls back to normal.
  for (const row& r :
       {row{1, 0, orientation::normal}, row{1, 90, orientation::turn_right}, row{1, 180, orientation::half_turn},
        row{1, 270, orientation::turn_left}, row{2, 0, orientation::mirror}, row{2, 90, orientation::turn_right_flip},
        row{3, 90, orientation::transpose}, row{3, 180, orientation::mirror}, row{4, 0, orientation::normal},
        row{1, 45, orientation::normal}})
    EXPECT_EQ(orientation_from_choice(r.choice, r.degrees), r.code) << r.choice << " " << r.degrees;
}

TEST(Orientation, RequestComposesWithTheDeliveredImage) {
  EXPECT_EQ(compose_orientation(orientation::normal, orientation::turn_right_flip), orientation::turn_right_flip);
  EXPECT_EQ(compose_orientation(orientation::half_turn, orientation::transpose), orientation::turn_right_flip);
  EXPECT_EQ(compose_orientation(orientation::flip, orientation::turn_right), orientation::transpose);
  EXPECT_EQ(compose_orientation(orientation::turn_left, orientation::mirror), orientation::turn_left);
}

// Every code moves a pixel as the orientation rule says, for a window of 5 x 3.
TEST(Orientation, MapsFollowTheRule) {
  // Unequal sides expose a width used where the height belongs.
  const int32_t w = 5, h = 3;
  for (int32_t code = 0; code < orientation_count; ++code) {
    const orientation_map map = map_orientation(static_cast<orientation>(code), w, h);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        // Both tables are indexed by code. For code 4, pixel (0, 1) goes to row 1, column 3 - 1 -
        // 0 = 2.
        const int64_t rows[] = {r, r, h - 1 - r, h - 1 - r, c, w - 1 - c, w - 1 - c, c};
        const int64_t cols[] = {c, w - 1 - c, c, w - 1 - c, h - 1 - r, h - 1 - r, r, r};
        EXPECT_EQ(map.dest_row(r, c), rows[code]) << code;
        EXPECT_EQ(map.dest_col(r, c), cols[code]) << code;
      }
    const orientation_map up = map_orientation_bottom_up(static_cast<orientation>(code), w, h);
    const int64_t dest_height = code >= 4 ? w : h;
    // Bottom-up storage reverses the destination rows within the destination height and keeps the
    // columns.
    EXPECT_EQ(up.dest_row(1, 2), dest_height - 1 - map.dest_row(1, 2));
    EXPECT_EQ(up.dest_col(1, 2), map.dest_col(1, 2));
  }
}

}  // namespace
}  // namespace zyra
