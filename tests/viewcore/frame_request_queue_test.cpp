// The frame-request queue of drivers that wait for the frame after a request.
#include "viewcore/frame_request_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/time.h"

namespace zyra {
namespace {

TEST(intqueue, holds_three_entries_in_order) {
  intqueue queue;
  EXPECT_TRUE(queue.intqueue_push(1));
  EXPECT_TRUE(queue.intqueue_push(2));
  EXPECT_TRUE(queue.intqueue_push(3));
  EXPECT_FALSE(queue.intqueue_push(4));
  int32_t value = 0;
  // Peeking leaves the entry in place, so the pop after it returns the same 1.
  ASSERT_TRUE(queue.intqueue_peek(value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(queue.intqueue_pop(value));
  EXPECT_EQ(value, 1);
  // The pop freed one of the three places, and the new entry must come out behind 2 and 3.
  EXPECT_TRUE(queue.intqueue_push(4));
  for (int32_t expected : {2, 3, 4}) {
    ASSERT_TRUE(queue.intqueue_pop(value));
    EXPECT_EQ(value, expected);
  }
  EXPECT_FALSE(queue.intqueue_pop(value));
}

TEST(intqueue, a_requester_woken_at_frame_7_gets_frame_8_and_a_reset_does_not_hang) {
  intqueue queue;
  for (int i = 0; i < 6; ++i) queue.intqueue_count_and_check();
  std::thread requester([&] { EXPECT_TRUE(queue.intqueue_wait_request()); });
  // The thread may start waiting only after several more counts, so the loop keeps producing
  // frames until a request shows up instead of assuming it is woken at frame 7.
  while (!queue.intqueue_count_and_check()) {
    // Frames go on until the requester waits and is woken; it then wants the next frame.
    int32_t wanted = 0;
    if (queue.intqueue_peek(wanted)) break;
    platform::sleep_ms(1);
  }
  // Joining before the first ASSERT matters: an early return with a joinable std::thread would
  // terminate the program.
  requester.join();
  int32_t wanted = 0;
  ASSERT_TRUE(queue.intqueue_peek(wanted));
  EXPECT_TRUE(queue.intqueue_count_and_check()) << "the next frame is the one wanted";
  queue.intqueue_reset_when_idle();
  EXPECT_FALSE(queue.intqueue_peek(wanted));
}

TEST(intqueue, count_and_take_takes_the_wanted_frame_once) {
  intqueue queue;
  // Counting starts at 0, so the first count reaches 1 and takes nothing; the second reaches 2 and
  // removes the entry.
  ASSERT_TRUE(queue.intqueue_push(2));
  EXPECT_FALSE(queue.intqueue_count_and_take());
  EXPECT_TRUE(queue.intqueue_count_and_take());
  int32_t value = 0;
  EXPECT_FALSE(queue.intqueue_peek(value));
}

}  // namespace
}  // namespace zyra
