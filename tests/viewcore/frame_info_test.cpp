/*
 * Checks the size and offset arithmetic for recorded frame information, and the rule that decides
 * whether a frame is still far enough from being overwritten in its ring. The layout tests compare
 * fixed byte counts, while the ring test carries one retain_state through successive calls, so
 * their order matters.
 */
#include "viewcore/frame_info.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(record_fixed_bytes, counts_the_header_blocks_the_camera_block_and_further_frames) {
  for (uint32_t alignment : {0u, 8u}) {
    record_layout layout;
    recfile_set_alignment(layout, alignment);
    EXPECT_EQ(record_fixed_bytes(layout, 1), 1016) << alignment;
    // Two further frames add 176 bytes, 88 for each.
    EXPECT_EQ(record_fixed_bytes(layout, 3), 1016 + 176) << alignment;
  }
  record_layout sector;
  recfile_set_alignment(sector, 512);
  // Ten header blocks and the camera block, each a sector.
  EXPECT_EQ(record_fixed_bytes(sector, 1), 11 * 512);
}

TEST(layout_frameinfo, places_each_part_after_the_runs_before_it) {
  const frameinfo_layout two_views = layout_frameinfo(8, 2, false);
  EXPECT_EQ(two_views.bytes, 128);
  EXPECT_EQ(two_views.offset[part_frame_numbers], 0);
  EXPECT_EQ(two_views.offset[part_time_stamps], 32);
  EXPECT_FALSE(two_views.present[part_header_entries]);
  EXPECT_EQ(two_views.offset[part_values], 96);

  // The header entries take 16 bytes at 96, which moves the values from 96 to 112 and the end from
  // 128 to 144.
  const frameinfo_layout with_headers = layout_frameinfo(8, 2, true);
  EXPECT_TRUE(with_headers.present[part_header_entries]);
  EXPECT_EQ(with_headers.offset[part_header_entries], 96);
  EXPECT_EQ(with_headers.offset[part_values], 112);
  EXPECT_EQ(with_headers.bytes, 144);
}

TEST(retain_frame, refuses_frames_near_the_ring_end_with_a_growing_margin) {
  retain_state state;
  EXPECT_TRUE(retain_frame(state, 10, 3));
  EXPECT_EQ(state.margin, 1);
  // A host falling further behind: the margin grows, but never beyond half the ring.
  for (int32_t age = 9; age < 20; ++age) {
    EXPECT_FALSE(retain_frame(state, 10, age)) << age;
    EXPECT_LE(state.margin, 5);
  }
  EXPECT_EQ(state.margin, 5);
  // The results fit accepting a frame while age + margin is below the ring size: 5 + 5 reaches 10
  // and is refused, 4 + 5 is accepted and resets the margin.
  EXPECT_FALSE(retain_frame(state, 10, 5));  // inside the widened margin
  EXPECT_TRUE(retain_frame(state, 10, 4));
  EXPECT_EQ(state.margin, 1);
  EXPECT_EQ(state.last_age, 0);
}

}  // namespace
}  // namespace zyra
