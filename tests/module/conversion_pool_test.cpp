#include "module/conversion_pool.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zyra {
namespace {

TEST(conversion_pool, each_thread_keeps_its_buffer_and_the_least_recent_one_changes_hands) {
  conversion_pool pool;
  ASSERT_TRUE(pool.allocate(2, 64));
  const auto first = pool.acquire_for(11, 100);
  const auto second = pool.acquire_for(22, 200);
  ASSERT_NE(first.first, nullptr);
  EXPECT_NE(first.first, second.first);
  EXPECT_EQ(first.second, nullptr);
  EXPECT_EQ(pool.acquire_for(11, 300).first, first.first);
  // Thread 22 used its buffer least recently, so a third thread takes that one.
  EXPECT_EQ(pool.acquire_for(33, 400).first, second.first);

  pool.clear();
  EXPECT_EQ(pool.acquire_for(44, 500).first != nullptr, true);
}

TEST(conversion_pool, a_single_buffer_or_none_is_never_handed_out) {
  conversion_pool pool;
  EXPECT_EQ(pool.acquire_for(1, 1).first, nullptr);
  EXPECT_FALSE(pool.allocate(0, 64));
  ASSERT_TRUE(pool.allocate(1, 64));
  EXPECT_EQ(pool.acquire_for(1, 1).first, nullptr);
  pool.free();
  EXPECT_EQ(pool.entry_count(), 0);
}

// A pool allocated again at its size while its block is kept gets that block back, zeroed like a
// fresh one; another size gets its own.
TEST(conversion_pool, a_kept_block_comes_back_zeroed_for_the_same_size) {
  conversion_pool pool;
  ASSERT_TRUE(pool.allocate(2, 64));
  const auto used = pool.acquire_for(11, 100);
  std::fill_n(used.first, 64, uint8_t{0xAB});
  pool.keep_block(true);
  pool.free();
  ASSERT_TRUE(pool.allocate(2, 64));
  const auto again = pool.acquire_for(11, 200);
  EXPECT_EQ(again.first, used.first);
  EXPECT_TRUE(std::all_of(again.first, again.first + 64, [](uint8_t b) { return b == 0; }));

  pool.free();
  ASSERT_TRUE(pool.allocate(4, 64));
  const auto other = pool.acquire_for(11, 300);
  EXPECT_TRUE(std::all_of(other.first, other.first + 4 * 64, [](uint8_t b) { return b == 0; }));
  pool.keep_block(false);
  EXPECT_EQ(pool.entry_count(), 4);
}

// Only the buffers handed out are zeroed again: the bytes a host wrote are found wherever the
// pool's ordering moved their entry, and are zero in whatever layout takes the block again.
TEST(conversion_pool, every_buffer_a_host_wrote_is_zero_in_the_block_taken_again) {
  conversion_pool pool;
  pool.keep_block(true);
  ASSERT_TRUE(pool.allocate(4, 64));
  pool.acquire_for(11, 100);
  const auto later = pool.acquire_for(22, 200);  // now ordered before the first
  std::fill_n(later.first, 64, uint8_t{0xAB});
  pool.free();
  ASSERT_TRUE(pool.allocate(2, 128));
  const auto block = pool.acquire_for(11, 300);
  EXPECT_TRUE(std::all_of(block.first, block.first + 2 * 128, [](uint8_t b) { return b == 0; }));
  pool.keep_block(false);
}

}  // namespace
}  // namespace zyra
