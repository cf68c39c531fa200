// The thread that watches a calibration the camera runs: it winds up once, on its own or at a stop
// as the driver chose, and a new start begins a new run.
#include "viewcore/toolkit/calibration_poller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zyra {
namespace {

struct script {
  std::atomic<int32_t> looks{0};
  std::atomic<int32_t> doneAfter{1000000};  // looks before the calibration ends
  std::atomic<int32_t> finishes{0};
  std::atomic<int32_t> lastState{-1};
};

void wait_until_ended(const calibration_poller& poller) {
  for (int i = 0; i < 2000 && poller.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(calibration_poller, an_ended_calibration_is_wound_up_once_and_a_stop_adds_nothing) {
  script s;
  s.doneAfter = 2;
  calibration_poller poller(
      [&] { return ++s.looks >= s.doneAfter ? calibration_poll::done : calibration_poll::running; },
      [&](calibration_poll state) {
        ++s.finishes;
        s.lastState = static_cast<int32_t>(state);
      },
      poller_stop::poll_and_finish);
  ASSERT_TRUE(poller.start());
  wait_until_ended(poller);
  poller.stop();
  EXPECT_EQ(s.finishes, 1);
  EXPECT_EQ(s.lastState, static_cast<int32_t>(calibration_poll::done));
  EXPECT_EQ(s.looks, 2);

  // A second start is a new run.
  s.looks = 0;
  ASSERT_TRUE(poller.start());
  wait_until_ended(poller);
  poller.stop();
  EXPECT_EQ(s.finishes, 2);
}

TEST(calibration_poller, a_stop_does_what_the_driver_chose) {
  struct stop_case {
    poller_stop onStop;
    int32_t finishes;
    int32_t extraLooks;
    calibration_poll state;
  };
  for (const stop_case c : {stop_case{poller_stop::poll_and_finish, 1, 1, calibration_poll::running},
                            stop_case{poller_stop::finish, 1, 0, calibration_poll::running},
                            stop_case{poller_stop::leave_to_stop, 0, 0, calibration_poll::running}}) {
    script s;
    calibration_poller poller(
        [&] { return ++s.looks >= s.doneAfter ? calibration_poll::done : calibration_poll::running; },
        [&](calibration_poll state) {
          ++s.finishes;
          s.lastState = static_cast<int32_t>(state);
        },
        c.onStop);
    ASSERT_TRUE(poller.start());
    poller.stop();
    const int32_t looks_at_stop = s.looks;
    EXPECT_EQ(s.finishes, c.finishes);
    EXPECT_FALSE(poller.running());
    if (c.finishes == 1) {
      EXPECT_EQ(s.lastState, static_cast<int32_t>(c.state));
    }
    poller.stop();  // a second stop finds nothing to do
    EXPECT_EQ(s.finishes, c.finishes);
    EXPECT_EQ(s.looks, looks_at_stop);
    EXPECT_GE(looks_at_stop, c.extraLooks);
  }
}

// A poller that looks as it starts has looked once even when stopped at once; an answer that the
// calibration ended is still wound up, a running one is left to the stop.
TEST(calibration_poller, one_that_looks_at_once_looks_before_a_stop_and_winds_up_an_ended_calibration) {
  struct first_look_case {
    poller_first_look firstLook;
    calibration_poll answer;
    int32_t looks;
    int32_t finishes;
  };
  for (const first_look_case c : {first_look_case{poller_first_look::at_once, calibration_poll::running, 1, 0},
                                  first_look_case{poller_first_look::at_once, calibration_poll::failed, 1, 1},
                                  first_look_case{poller_first_look::after_interval, calibration_poll::failed, 0, 0}}) {
    script s;
    calibration_poller poller(
        [&] {
          ++s.looks;
          return c.answer;
        },
        [&](calibration_poll state) {
          ++s.finishes;
          s.lastState = static_cast<int32_t>(state);
        },
        poller_stop::leave_to_stop, c.firstLook);
    ASSERT_TRUE(poller.start());
    poller.stop();
    EXPECT_EQ(s.looks, c.looks);
    EXPECT_EQ(s.finishes, c.finishes);
    if (c.finishes == 1) {
      EXPECT_EQ(s.lastState, static_cast<int32_t>(c.answer));
    }
    EXPECT_FALSE(poller.running());
  }
}

TEST(poll_until, gives_the_first_answer_or_none_at_the_limit) {
  int32_t looks = 0;
  EXPECT_EQ(
      poll_until([&]() -> std::optional<bool> { return ++looks == 3 ? std::optional(true) : std::nullopt; }, 1, 10000),
      true);
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(poll_until([]() -> std::optional<bool> { return false; }, 1, 10000), false);
  EXPECT_EQ(poll_until([]() -> std::optional<bool> { return std::nullopt; }, 1, 20), std::nullopt);
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// The line sensors' form: the first look as it starts, an ended calibration wound up at once, and a
// look under way can tell that a stop was asked for.
TEST(calibration_poller, a_first_look_that_tells_the_end_winds_up_before_any_interval) {
  std::atomic<int32_t> looks{0};
  std::atomic<int32_t> finishes{0};
  std::atomic<bool> sawStop{false};
  calibration_poller* self = nullptr;
  calibration_poller poller(
      [&] {
        ++looks;
        if (self != nullptr && self->stop_requested()) sawStop = true;
        return calibration_poll::done;
      },
      [&](calibration_poll) { ++finishes; }, poller_stop::poll_and_finish, poller_first_look::at_once_ends_on_answer);
  self = &poller;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(poller.start());
  while (poller.running() && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(poller.running());
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(looks, 1);
  EXPECT_FALSE(sawStop);

  // A run stopped while the camera still calibrates: the stop's own look sees the request.
  std::atomic<bool> calibrating{true};
  calibration_poller slow(
      [&] {
        if (self != nullptr && self->stop_requested()) sawStop = true;
        return calibrating ? calibration_poll::running : calibration_poll::done;
      },
      [&](calibration_poll state) {
        ++finishes;
        EXPECT_EQ(state, calibration_poll::running);
      },
      poller_stop::poll_and_finish, poller_first_look::at_once_ends_on_answer);
  self = &slow;
  ASSERT_TRUE(slow.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  slow.stop();
  EXPECT_EQ(finishes, 2);
  EXPECT_TRUE(sawStop);
}

}  // namespace
}  // namespace zyra
