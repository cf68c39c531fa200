#include "module/capture_guards.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/process.h"

namespace zyra {
namespace {

TEST(capture_priority, overlapping_captures_restore_the_class_once_the_last_one_ends) {
  const platform::priority_class before = platform::get_priority_class();
  ASSERT_EQ(capture_priority::outstanding(), 0);
  capture_priority::give_back();  // a stop without a start gives back nothing
  EXPECT_EQ(capture_priority::outstanding(), 0);

  EXPECT_TRUE(capture_priority::raise());
  EXPECT_TRUE(capture_priority::raise());
  capture_priority::give_back();
  EXPECT_EQ(capture_priority::outstanding(), 1);
  capture_priority::give_back();
  EXPECT_EQ(capture_priority::outstanding(), 0);
  EXPECT_EQ(platform::get_priority_class(), before);
}

struct exclusion_fixture {
  syncMutex mutex;
  capture_exclusion exclusion{mutex};
  exclusion_fixture() { mutex.create(); }

  // An internal stop from another thread, as the view's workers make it.
  bool internal_stop_elsewhere(uint32_t capture) {
    bool entered = false;
    std::thread worker([&] {
      entered = exclusion.try_enter_internal_stop(capture);
      if (entered) exclusion.leave(true).reset();
    });
    worker.join();
    return entered;
  }
};

TEST(capture_exclusion, an_internal_stop_that_finds_the_mutex_held_is_run_by_the_holder) {
  exclusion_fixture f;
  f.exclusion.enter();
  EXPECT_FALSE(f.internal_stop_elsewhere(7));
  EXPECT_EQ(f.exclusion.leave(false), std::optional<uint32_t>{7});
  // Once handed over, it is not handed over again.
  f.exclusion.enter();
  EXPECT_EQ(f.exclusion.leave(false), std::nullopt);
  EXPECT_TRUE(f.internal_stop_elsewhere(8));
}

TEST(capture_exclusion, a_holder_that_is_a_stop_drops_the_deferred_one) {
  exclusion_fixture f;
  f.exclusion.enter();
  EXPECT_FALSE(f.internal_stop_elsewhere(3));
  EXPECT_EQ(f.exclusion.leave(true), std::nullopt);
  f.exclusion.enter();
  EXPECT_EQ(f.exclusion.leave(false), std::nullopt);
}

TEST(capture_exclusion, a_nested_hold_hands_the_stop_over_only_at_the_outermost_leave) {
  exclusion_fixture f;
  f.exclusion.enter();
  ASSERT_TRUE(f.exclusion.try_enter());
  EXPECT_FALSE(f.internal_stop_elsewhere(5));
  EXPECT_EQ(f.exclusion.leave(false), std::nullopt);
  EXPECT_FALSE(f.internal_stop_elsewhere(6));  // still held by the outer scope
  EXPECT_EQ(f.exclusion.leave(false), std::optional<uint32_t>{6});
}

TEST(capture_exclusion, no_internal_stop_is_lost_while_holders_come_and_go) {
  exclusion_fixture f;
  constexpr int rounds = 200;
  int handed_over = 0;
  int entered = 0;
  for (int round = 0; round < rounds; ++round) {
    f.exclusion.enter();
    std::thread worker([&] {
      if (f.exclusion.try_enter_internal_stop(1)) {
        ++entered;
        f.exclusion.leave(true).reset();
      }
    });
    if (f.exclusion.leave(false)) ++handed_over;
    worker.join();
  }
  // Every stop either ran itself or was handed to the holder.
  EXPECT_EQ(handed_over + entered, rounds);
}

TEST(apiblock_handle, a_released_guard_is_taken_again_at_once) {
  apiblock_handle guard;
  { apiblock_scope first(guard); }
  apiblock_scope second(guard);
  EXPECT_EQ(guard.wait(0), sync_wait::timed_out);
}

// A start that runs a snap's stop for the view takes the guard again on its own thread: the stop
// goes on at once, and the guard stays taken until the start lets it go.
TEST(apiblock_handle, its_holder_takes_it_again_at_once_and_keeps_it_until_the_outer_release) {
  apiblock_handle guard;
  {
    apiblock_scope start(guard);
    { apiblock_scope stop(guard); }
    std::thread other([&guard] { EXPECT_EQ(guard.wait(0), sync_wait::timed_out) << "the inner release let it go"; });
    other.join();
  }
  EXPECT_EQ(guard.wait(0), sync_wait::done);
}

}  // namespace
}  // namespace zyra
