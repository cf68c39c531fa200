/*
 * Checks the sizes worked out before buffers are allocated: the frames in a direct capture's ring,
 * whether the frames fit the machine's memory, and the bytes of the display bitmap. All are plain
 * calculations on literal values.
 */
#include "module/buffer_plan.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(buffer_plan, direct_capture_rings_leave_room_ahead_of_the_host) {
  struct row {
    int32_t frames;
    ring_room room;
    int32_t ring;
  };
  // A sequence gets one frame more and at least 8, a snap 5 more unless its own extra is given.
  // Recording raises this to 30 more and at least 100: 50 gives 100, 80 gives 110. A given minimum
  // and extra replace the usual ones: 3 gives 20, 30 gives 34.
  const row rows[] = {
      {.frames = 50, .room = {.sequence = true}, .ring = 51},
      {.frames = 5, .room = {.sequence = true}, .ring = 8},
      {.frames = 7, .room = {.sequence = true}, .ring = 8},
      {.frames = 10, .room = {.sequence = false}, .ring = 15},
      {.frames = 10, .room = {.sequence = false, .snap_frames_extra = 2}, .ring = 12},
      {.frames = 50, .room = {.sequence = true, .recording = true}, .ring = 100},
      {.frames = 80, .room = {.sequence = true, .recording = true}, .ring = 110},
      {.frames = 3, .room = {.sequence = true, .seq_frames_min = 20, .seq_frames_extra = 4}, .ring = 20},
      {.frames = 30, .room = {.sequence = true, .seq_frames_min = 20, .seq_frames_extra = 4}, .ring = 34},
  };
  for (const row& r : rows) EXPECT_EQ(direct_ring_count(r.frames, r.room), r.ring) << r.frames;
}

TEST(buffer_plan, frame_memory_stays_within_four_fifths_of_the_machine) {
  // 1 MiB frames, 2 extra, 5 in the ring and 3 more: 10 MiB against 80 % of the memory.
  constexpr int64_t mib = 1 << 20;
  // Four fifths of 13 MiB is 10.4 and holds the 10 MiB; of 12 MiB it is 9.6 and does not.
  EXPECT_TRUE(fits_physical_memory(mib, 2, 5, 13 * mib));
  EXPECT_FALSE(fits_physical_memory(mib, 2, 5, 12 * mib));
  EXPECT_FALSE(fits_physical_memory(int64_t{1} << 40, 0, 1000, uint64_t{1} << 40));
}

TEST(buffer_plan, the_display_bitmap_follows_the_bits_type_in_force) {
  // Rows are padded to a multiple of 4 bytes, so 641 becomes 644.
  EXPECT_EQ(display_size_for(1, 641, 10, 1).row_bytes, 644);
  EXPECT_EQ(display_size_for(1, 641, 10, 1).bytes, 6440);
  // A colour type takes three bytes a pixel: switching to it after allocation needs a larger bitmap.
  EXPECT_EQ(display_size_for(4, 641, 10, 1).row_bytes, 1924);
  EXPECT_EQ(display_size_for(4, 641, 10, 1).bytes, 19240);
  // The last argument multiplies the rows: 10 x 3 = 30.
  EXPECT_EQ(display_size_for(2, 640, 10, 3).bytes, 1920 * 30);
  EXPECT_EQ(display_size_for(8, 1, 1, 0).row_bytes, 4);
  EXPECT_EQ(display_size_for(1, 0, 10, 1).bytes, 0);
}

}  // namespace
}  // namespace zyra
