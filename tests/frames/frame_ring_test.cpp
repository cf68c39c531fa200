/*
 * Checks the memory block behind a ring of frames, and how one frame region is copied over
 * another. An allocation lays its frames end to end, zeroed, and drops whatever the ring held,
 * even when the new request is refused.
 */
#include "frames/frame_ring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frames/image_format.h"

namespace zyra {
namespace {

TEST(frame_ring, frames_lie_in_one_zeroed_block) {
  frame_ring ring;
  ASSERT_EQ(ring.alloc(1000, 4).code(), ZYRA_OK);
  ASSERT_EQ(ring.count(), 4);
  ASSERT_EQ(ring.frames().size(), 4u);
  for (int32_t i = 0; i < 4; ++i) {
    // The stride is exactly the requested size, with no padding between frames.
    EXPECT_EQ(ring.frame(i), ring.frame(0) + 1000 * i);
    EXPECT_TRUE(std::all_of(ring.frame(i), ring.frame(i) + 1000, [](uint8_t b) { return b == 0; }));
  }
}

TEST(frame_ring, a_new_allocation_replaces_the_old_and_a_refused_one_leaves_it_empty) {
  frame_ring ring;
  ASSERT_EQ(ring.alloc(16, 2).code(), ZYRA_OK);
  // Marks the last byte of the old block, so a reused block that was not cleared would show up.
  ring.frame(1)[15] = 7;
  ASSERT_EQ(ring.alloc(16, 3).code(), ZYRA_OK);
  EXPECT_EQ(ring.frame(1)[15], 0);

  EXPECT_EQ(ring.alloc(16, -1).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(ring.count(), 0);
  EXPECT_TRUE(ring.frames().empty());

  // Zero frames is a valid request that yields an empty ring, unlike a negative count.
  EXPECT_EQ(ring.alloc(16, 0).code(), ZYRA_OK);
  EXPECT_TRUE(ring.frames().empty());
}

// Two frames of 2 GiB and a byte need more than 32 bits: the ring holds all of them or none, never
// a block of the product cut to 32 bits.
TEST(frame_ring, a_ring_beyond_four_gigabytes_is_whole_or_refused) {
  // Twice this size is 0x100000002, which cut to 32 bits would be a block of only 2 bytes.
  constexpr uint32_t frame_bytes = 0x80000001u;
  frame_ring ring;
  const result answer = ring.alloc(frame_bytes, 2);
  // Either answer passes, since it depends on the memory the host can give.
  if (answer.code() == ZYRAERR_NOMEMORY) {
    EXPECT_EQ(ring.count(), 0);
    EXPECT_TRUE(ring.frames().empty());
    return;
  }
  ASSERT_EQ(answer.code(), ZYRA_OK);
  ASSERT_EQ(ring.count(), 2);
  ASSERT_EQ(ring.frame(1), ring.frame(0) + frame_bytes);
  // Offset 0x100000001 from the first frame; reading and writing it shows that the block reaches
  // its full length.
  uint8_t& last = ring.frame(1)[frame_bytes - 1];
  EXPECT_EQ(last, 0);
  last = 1;
  ring.clear();
}

TEST(frameregion, a_copy_keeps_the_holders_own_flag_bits) {
  frameregion held{.width = 1, .format = {.flags = 0xF0}};
  const frameregion source{.x = 8, .width = 640, .height = 480, .format = {.flags = 0xFF05, .code = 0x310}};
  copy_frameregion(held, source);
  EXPECT_EQ(held.x, 8);
  EXPECT_EQ(held.width, 640);
  EXPECT_EQ(held.format.code, 0x310u);
  // The 0xF0 bits stay the holder's, the 5 comes from the source, and the source's 0xFF00 bits are
  // left out.
  EXPECT_EQ(held.format.flags, 0xF5u);
}

}  // namespace
}  // namespace zyra
