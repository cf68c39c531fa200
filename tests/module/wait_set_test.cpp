// The wait set: which object a mask waits for, which answer wins when several fired, the watchdog's
// two timers, trigger emulation, and waiters that a close or their own abort handle wakes.
#include "module/wait_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/time.h"

namespace zyra {
namespace {

// A wait with no time only polls: it answers from what is already raised and otherwise times out.
constexpr uint32_t k_now = 0;
constexpr uint32_t k_bounded = 10'000;  // only ever reached when a test fails

uint32_t bit(wait_bit b) { return static_cast<uint32_t>(b); }

class wait_set_test : public ::testing::Test {
 protected:
  // The first flag turns trigger emulation on and the second enables the watchdog. Tests that need
  // another combination open the set again.
  void SetUp() override { ASSERT_EQ(waits.open(false, true), ZYRA_OK); }

  // The answer of one wait, and the mask it leaves.
  // The view's missing-frame answer is counted: the wait asks it only when a watchdog woke it.
  result wait_for(uint32_t mask, uint32_t timeout = k_now, bool missing_frame_trouble = false) {
    // The mask goes in as the bits to wait for and comes back as the bit that answered. It is a
    // member shared by the whole test, so waits on other threads use a local mask of their own.
    last_mask = mask;
    return waits.wait(last_mask, timeout, nullptr, [this, missing_frame_trouble] {
      ++trouble_asked;
      return missing_frame_trouble;
    });
  }

  int camera = 0;  // the address the trace records carry
  waitset waits{&camera};
  uint32_t last_mask = 0;
  int trouble_asked = 0;
};

// Each event is polled three times: a mask without its bit times out and must not consume it, the
// full mask takes it, and the next poll finds nothing. Event_10000 is absent from the list because
// it stays raised after a wake and would fail the third poll.
TEST_F(wait_set_test, each_event_wakes_a_wait_for_its_bit_alone_and_once) {
  constexpr wait_bit k_events[] = {
      wait_bit::frame_transferred,
      wait_bit::frame_ready,
      wait_bit::capture_end,
      wait_bit::exposure_end,
      wait_bit::capture_stopped,
      wait_bit::frames_published,
      wait_bit::record_frame,
      wait_bit::writer_ended,
      wait_bit::writer_nearly_full,
      wait_bit::writer_frame_lost,
      wait_bit::writer_out_of_resources,
      wait_bit::writer_failed,
      wait_bit::writer_lost_marker,
      wait_bit::frame_recorded,
      wait_bit::event_20000,
  };
  constexpr uint32_t k_everything = 0x3FFFF;
  for (wait_bit event : k_events) {
    SCOPED_TRACE(bit(event));
    waits.raise(event);
    EXPECT_EQ(wait_for(k_everything & ~bit(event)), ZYRAERR_TIMEOUT) << "another mask leaves it raised";
    ASSERT_EQ(wait_for(k_everything), ZYRA_OK);
    EXPECT_EQ(last_mask, bit(event));
    EXPECT_EQ(wait_for(k_everything), ZYRAERR_TIMEOUT) << "an auto-reset event wakes one wait";
  }
  EXPECT_EQ(trouble_asked, 0) << "an event's wake asks the grabber nothing";
}

// The order of the answers comes from the position in the wait list, not from the time of the
// raise. The events are raised as ready, transferred, exposure end and watchdog, and come back in
// the reverse order. Each wait takes one object and leaves the others raised for the next.
TEST_F(wait_set_test, the_earliest_object_of_the_list_answers_first) {
  waits.raise(wait_bit::frame_ready);
  waits.raise(wait_bit::frame_transferred);
  waits.raise(wait_bit::exposure_end);
  waits.fire_watchdog_now();
  const uint32_t frames = bit(wait_bit::frame_ready) | bit(wait_bit::frame_transferred) | bit(wait_bit::exposure_end);
  EXPECT_EQ(wait_for(frames), ZYRAERR_LOSTFRAME);
  ASSERT_EQ(wait_for(frames), ZYRA_OK);
  EXPECT_EQ(last_mask, bit(wait_bit::exposure_end));
  ASSERT_EQ(wait_for(frames), ZYRA_OK);
  EXPECT_EQ(last_mask, bit(wait_bit::frame_transferred));
  ASSERT_EQ(wait_for(frames), ZYRA_OK);
  EXPECT_EQ(last_mask, bit(wait_bit::frame_ready));
}

TEST_F(wait_set_test, failures_end_any_wait_even_one_for_bits_without_objects) {
  // This bit has no event behind it, so only a failure or the time-out can end such a wait.
  constexpr uint32_t k_noObject = 0x80;
  EXPECT_EQ(wait_for(k_noObject), ZYRAERR_TIMEOUT);

  waits.set_wait_error(ZYRAERR_DELAYEDFRAME);
  EXPECT_EQ(wait_for(k_noObject), ZYRAERR_DELAYEDFRAME);
  waits.raise_invalid_image();
  EXPECT_EQ(wait_for(k_noObject), ZYRAERR_INVALIDIMAGE);
  waits.raise_no_connection();
  EXPECT_EQ(wait_for(k_noObject), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(trouble_asked, 0) << "only a watchdog's wake asks the grabber about missing frames";
  waits.fire_watchdog_now();
  // A watchdog wake answers ZYRAERR_LOSTFRAME unless the callback reports missing-frame trouble,
  // which changes the answer to ZYRAERR_MISSINGFRAME. The time-out that follows shows that every
  // failure raised above was used up by its wait.
  EXPECT_EQ(wait_for(k_noObject, k_now, true), ZYRAERR_MISSINGFRAME) << "for a view with missing-frame trouble";
  EXPECT_EQ(trouble_asked, 1);
  EXPECT_EQ(wait_for(k_noObject), ZYRAERR_TIMEOUT);
}

TEST_F(wait_set_test, event_10000_stays_raised_until_lowered) {
  waits.raise(wait_bit::event_10000);
  // Two waits in a row see the same raise, since a wake does not reset this event; only lower or
  // reset does.
  for (int waiter = 0; waiter < 2; ++waiter) {
    ASSERT_EQ(wait_for(bit(wait_bit::event_10000)), ZYRA_OK);
    EXPECT_EQ(last_mask, bit(wait_bit::event_10000));
  }
  waits.lower(wait_bit::event_10000);
  EXPECT_EQ(wait_for(bit(wait_bit::event_10000)), ZYRAERR_TIMEOUT);
}

// Read as signed numbers these time-outs are negative: 0xFFFFFFFE is -2. Taken literally,
// 0x80000000 milliseconds would block for more than 24 days.
TEST_F(wait_set_test, a_time_out_of_the_top_half_is_no_time_at_all) {
  EXPECT_EQ(wait_for(bit(wait_bit::frame_ready), 0x80000000u), ZYRAERR_TIMEOUT);
  EXPECT_EQ(wait_for(bit(wait_bit::frame_ready), 0xFFFFFFFEu), ZYRAERR_TIMEOUT);
}

// The raise comes after 300 ms, so the first slice of 200 ms ends empty and the wait has to start
// another. This must hold for a bounded wait and for an endless one, whose slices must not be
// reported as time-outs.
TEST_F(wait_set_test, a_wait_goes_on_past_its_first_slice_until_the_event_comes) {
  constexpr uint32_t k_pastOneSlice = 300;  // the waits are cut into slices of 200 ms
  for (uint32_t timeout : {k_bounded, platform::wait_infinite}) {
    SCOPED_TRACE(timeout);
    std::thread raiser([&] {
      platform::sleep_ms(k_pastOneSlice);
      waits.raise(wait_bit::capture_end);
    });
    EXPECT_EQ(wait_for(bit(wait_bit::capture_end), timeout), ZYRA_OK);
    raiser.join();
  }
}

// Reset also clears event_10000, which no wait would clear, as well as a stored wait error. Its
// argument becomes the new emulation interval.
TEST_F(wait_set_test, reset_lowers_every_event_and_disarms_the_watchdog) {
  waits.raise(wait_bit::frame_ready);
  waits.raise(wait_bit::event_10000);
  waits.set_wait_error(ZYRAERR_DELAYEDFRAME);
  waits.arm_watchdog(1000, 0);
  waits.reset(0.5);
  EXPECT_EQ(wait_for(0x3FFFF), ZYRAERR_TIMEOUT);
  EXPECT_EQ(waits.watchdog_state().armed, watchdog_timer::none);
  EXPECT_EQ(waits.emulation_interval(), 0.5);
}

// ---- Closing and aborting ----

TEST(wait_set, a_wait_set_never_opened_answers_aborted) {
  // The wait is endless, so the test would hang if a set without an open blocked and did not
  // answer.
  int camera = 0;
  waitset waits(&camera);
  uint32_t mask = bit(wait_bit::frame_ready);
  EXPECT_EQ(waits.wait(mask, platform::wait_infinite, nullptr, {}), ZYRAERR_ABORT);
}

// The abort is a lasting state and not a pulse. A thread that reaches its wait only after the
// abort still gets ZYRAERR_NOCAMERA, so the test needs no delay to be sure that all three are
// blocked. Only the next open clears the state.
TEST_F(wait_set_test, an_abort_wakes_every_blocked_waiter_with_its_reason_until_the_next_open) {
  std::vector<std::thread> waiters;
  std::atomic<int> aborted{0};
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      uint32_t mask = bit(wait_bit::frame_ready);
      if (waits.wait(mask, platform::wait_infinite, nullptr, {}) == ZYRAERR_NOCAMERA) ++aborted;
    });
  }
  waits.abort(ZYRAERR_NOCAMERA);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(aborted, 3);
  EXPECT_EQ(wait_for(bit(wait_bit::frame_ready), platform::wait_infinite), ZYRAERR_NOCAMERA);

  ASSERT_EQ(waits.open(false, true), ZYRA_OK);
  EXPECT_EQ(wait_for(bit(wait_bit::frame_ready)), ZYRAERR_TIMEOUT);
}

TEST_F(wait_set_test, close_returns_once_the_blocked_waiter_has_left) {
  std::atomic<int32_t> answer{ZYRA_OK};
  std::thread waiter([&] {
    uint32_t mask = bit(wait_bit::capture_end);
    answer = waits.wait(mask, platform::wait_infinite, nullptr, {});
  });
  // The close may run before the waiter has entered its wait. Both orders give ZYRAERR_ABORT,
  // because a closed set also answers that.
  waits.close();
  waiter.join();
  EXPECT_EQ(answer, ZYRAERR_ABORT);
  EXPECT_EQ(wait_for(bit(wait_bit::capture_end)), ZYRAERR_ABORT) << "a closed camera answers at once";
}

TEST_F(wait_set_test, the_callers_abort_handle_ends_an_endless_wait) {
  platform::unique_handle abort_event(platform::create_event(false));
  std::atomic<int32_t> answer{ZYRA_OK};
  std::thread waiter([&] {
    uint32_t mask = bit(wait_bit::frame_ready);
    answer = waits.wait(mask, platform::wait_infinite, abort_event.get(), {});
  });
  // The event may be set before the waiter starts to wait. It stays signalled until a wait takes
  // it, so the wake is not lost.
  platform::set_event(abort_event.get());
  waiter.join();
  EXPECT_EQ(answer, ZYRAERR_ABORT);
}

// Four raises must give exactly four wakes. The final poll times out, which shows that no raise is
// left over.
TEST_F(wait_set_test, each_raise_of_an_auto_event_wakes_exactly_one_of_several_waiters) {
  constexpr int k_waiters = 4;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < k_waiters; ++i) {
    waiters.emplace_back([&] {
      uint32_t mask = bit(wait_bit::frames_published);
      if (waits.wait(mask, platform::wait_infinite, nullptr, {}) == ZYRA_OK) ++woken;
    });
  }
  // An event raised twice before anyone takes it is raised once: raise again only after a wake.
  for (int i = 1; i <= k_waiters; ++i) {
    waits.raise(wait_bit::frames_published);
    while (woken < i) std::this_thread::yield();
  }
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, k_waiters);
  EXPECT_EQ(wait_for(bit(wait_bit::frames_published)), ZYRAERR_TIMEOUT);
}

// ---- Trigger emulation ----

TEST_F(wait_set_test, with_trigger_emulation_the_frame_events_come_one_interval_later) {
  // The fixture has already opened the set without emulation, so it is opened again with it.
  ASSERT_EQ(waits.open(true, true), ZYRA_OK);
  waits.reset(1000.0);  // far beyond the test
  waits.on_frame_ready();
  waits.on_frame_transferred(false);
  const uint32_t frames = bit(wait_bit::frame_ready) | bit(wait_bit::frame_transferred);
  EXPECT_EQ(wait_for(frames), ZYRAERR_TIMEOUT) << "the interval has not passed";

  waits.reset(0.0);
  waits.on_frame_ready();
  // Even with an interval of zero the wait is bounded and not a poll, so the test does not rely on
  // the event being raised before on_frame_ready returns.
  ASSERT_EQ(wait_for(frames, k_bounded), ZYRA_OK);
  EXPECT_EQ(last_mask, bit(wait_bit::frame_ready));
}

// ---- The lost-frame watchdog ----

TEST_F(wait_set_test, a_second_trigger_arms_timer_b_and_the_first_frame_leaves_b_pending) {
  waits.arm_watchdog(1000, 0);
  EXPECT_EQ(waits.watchdog_state().armed, watchdog_timer::a);
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::a);
  waits.arm_watchdog(1000, 0);
  EXPECT_EQ(waits.watchdog_state().armed, watchdog_timer::b);
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::a);

  waits.on_frame_transferred(false);
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::b);
  waits.on_frame_transferred(false);
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::none);
  waits.on_frame_transferred(false);
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::none) << "a frame nobody triggered arms nothing";
  EXPECT_EQ(wait_for(0x80), ZYRAERR_TIMEOUT);
}

// No frame event is raised here, so only the expiry of the short period can end the wait before
// its bound.
TEST_F(wait_set_test, an_armed_watchdog_that_expires_reports_the_lost_frame) {
  waits.arm_watchdog(0.001, 0);
  EXPECT_EQ(wait_for(bit(wait_bit::frame_transferred), k_bounded), ZYRAERR_LOSTFRAME);
}

// The second argument of arm_watchdog selects the event that cancels the timer. Once the exposure
// end is chosen, a plain frame leaves timer A pending, while a frame reported with true counts as
// an exposure end too.
TEST_F(wait_set_test, with_exposure_end_as_its_event_only_the_exposure_end_cancels_the_watchdog) {
  waits.arm_watchdog(1000, bit(wait_bit::exposure_end));
  waits.on_frame_transferred(false);
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::a);
  waits.on_exposure_end();
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::none);

  waits.arm_watchdog(1000, 0);  // 0 keeps the exposure end
  waits.on_frame_transferred(true);
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::none) << "an exposure end that comes with the frame";
}

// Zero and negative periods arm nothing even while the watchdog is enabled, and a period of 1 arms
// nothing once the set is opened with it disabled.
TEST_F(wait_set_test, a_disabled_watchdog_or_a_period_of_zero_arms_nothing) {
  waits.arm_watchdog(0, 0);
  waits.arm_watchdog(-1, 0);
  EXPECT_EQ(waits.watchdog_state().armed, watchdog_timer::none);
  ASSERT_EQ(waits.open(false, false), ZYRA_OK);
  waits.arm_watchdog(1, 0);
  EXPECT_EQ(waits.watchdog_state().armed, watchdog_timer::none);
}

TEST_F(wait_set_test, a_failed_trigger_puts_the_remembered_indices_back) {
  waits.arm_watchdog(1000, 0);
  // The copy has to be taken before the second arm, which moves armed from A to B while pending
  // stays A. Restoring it makes A the armed timer again, as if the second trigger had not
  // happened.
  const watchdog_indices before = waits.watchdog_state();
  waits.arm_watchdog(1000, 0);
  waits.restore_watchdog(before);
  EXPECT_EQ(waits.watchdog_state().armed, watchdog_timer::a);
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::a);
}

// A pending timer can end without a frame in three ways: a drop clears it silently, a fire makes
// the next wait answer ZYRAERR_LOSTFRAME and leaves no timer armed, and forgetting it clears
// pending. The drop leaves the armed index at A, which is why the next arm takes timer B.
TEST_F(wait_set_test, the_pending_timer_fires_or_is_dropped_by_the_views_reports) {
  waits.arm_watchdog(1000, 0);
  waits.drop_pending_watchdog();
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::none);
  EXPECT_EQ(wait_for(0x80), ZYRAERR_TIMEOUT) << "dropped without firing";

  waits.arm_watchdog(1000, 0);  // timer B, now pending
  waits.fire_watchdog_for_trigger();
  EXPECT_EQ(waits.watchdog_state().armed, watchdog_timer::none);
  EXPECT_EQ(wait_for(0x80, k_bounded), ZYRAERR_LOSTFRAME);

  waits.arm_watchdog(1000, 0);
  waits.forget_watchdog();
  EXPECT_EQ(waits.watchdog_state().pending, watchdog_timer::none);
}

}  // namespace
}  // namespace zyra
