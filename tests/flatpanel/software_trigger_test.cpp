#include "flatpanel/software_trigger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zyra {
namespace {

// A millisecond clock that the test sets, and that moves on by `step` at each reading.
struct test_clock {
  int64_t read(bool) {
    const int64_t now = ms;
    ms += step;
    return now;
  }
  std::atomic<int64_t> ms{1000};
  int64_t step = 0;
};

struct trigger_fixture {
  trigger_fixture() : trigger(gate, [this](bool up) { return clock.read(up); }) {}

  // Fires while another thread plays the panel: once the trigger is pending, its exposure begins.
  result fire_with_frame(const software_trigger::exposure_now& now) {
    std::thread panel([this] {
      while (!gate.is_trigger_pending()) std::this_thread::yield();
      trigger.on_trigger_exposure();
    });
    const result fired = trigger.fire(0, now, [] { return true; });
    panel.join();
    return fired;
  }

  struct idle_waiter : trigger_waiter {
    void on_trigger_exposure() override {}
    void on_trigger_frame() override {}
  } unused;
  frame_gate gate{unused};
  test_clock clock;
  software_trigger trigger;
};

TEST(fps_software_trigger, kinds_other_than_zero) {
  trigger_fixture f;
  EXPECT_EQ(f.trigger.fire(-1, {}, [] { return true; }).code(), 1);
  EXPECT_FALSE(f.gate.is_trigger_pending());
  EXPECT_EQ(f.trigger.fire(1, {}, [] { return true; }).code(), ZYRAERR_INVALIDPARAM);
}

TEST(fps_software_trigger, a_trigger_waits_for_its_frame) {
  trigger_fixture f;
  const software_trigger::exposure_now now{.minimum = 0.0333, .exposure = 0.05};
  EXPECT_EQ(f.fire_with_frame(now).code(), 1);
  // ceil((0.05 + 0.0333 + 0.1) x 1000) ms.
  EXPECT_DOUBLE_EQ(f.trigger.frame_period_s(), 0.184);
  // After the frame the window is the exposure and 5 ms: ceil(55) from the frame's arrival.
  EXPECT_EQ(f.trigger.remaining_ms(), 55);
  f.clock.ms += 50;
  EXPECT_EQ(f.trigger.remaining_ms(), 5);
  f.clock.ms += 10;
  EXPECT_EQ(f.trigger.remaining_ms(), 0);
}

TEST(fps_software_trigger, no_frame_within_the_period) {
  trigger_fixture f;
  const software_trigger::exposure_now now{.minimum = 0.001, .exposure = 0.001};
  EXPECT_EQ(f.trigger.fire(0, now, [] { return true; }).code(), ZYRAERR_NOTRIGGER);
  EXPECT_FALSE(f.gate.is_trigger_pending());
  EXPECT_EQ(f.trigger.remaining_ms(), 0);
  // Without capture the trigger stays pending until the next one is prepared.
  f.trigger.wake();
  EXPECT_EQ(f.trigger.fire(0, now, [] { return false; }).code(), ZYRAERR_NOTBUSY);
  EXPECT_TRUE(f.gate.is_trigger_pending());
  f.clock.step = 1;
  EXPECT_EQ(f.trigger.prepare().code(), 1);
  EXPECT_FALSE(f.gate.is_trigger_pending());
}

TEST(fps_software_trigger, a_stale_signal_does_not_answer_the_next_trigger) {
  trigger_fixture f;
  f.trigger.on_trigger_exposure();
  EXPECT_EQ(f.trigger.fire(0, {.minimum = 0.001, .exposure = 0.001}, [] { return true; }).code(), ZYRAERR_NOTRIGGER);
}

TEST(fps_software_trigger, prepare_waits_out_the_window) {
  trigger_fixture f;
  ASSERT_EQ(f.fire_with_frame({.minimum = 0.001, .exposure = 0.002}).code(), 1);
  f.clock.step = 1;
  EXPECT_GT(f.trigger.remaining_ms(), 0);
  EXPECT_EQ(f.trigger.prepare().code(), 1);
  EXPECT_EQ(f.trigger.remaining_ms(), 0);
  EXPECT_FALSE(f.gate.is_trigger_pending());
}

}  // namespace
}  // namespace zyra
