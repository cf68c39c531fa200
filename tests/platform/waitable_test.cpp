#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "platform/handle.h"
#include "platform/thread.h"
#include "platform/time.h"

namespace zyra::platform {
namespace {

wait_status poll(os_handle handle) { return wait_one(handle, 0).status; }

TEST(Waitable, AutoResetEventWakesOnceAndManualEventStays) {
  unique_handle automatic{create_event(false)};
  unique_handle manual{create_event(true)};
  ASSERT_TRUE(automatic && manual);
  EXPECT_EQ(poll(automatic.get()), wait_status::timeout);

  // Two sets before a wait are seen once.
  set_event(automatic.get());
  set_event(automatic.get());
  set_event(manual.get());
  EXPECT_EQ(poll(automatic.get()), wait_status::signalled);
  EXPECT_EQ(poll(automatic.get()), wait_status::timeout);
  EXPECT_EQ(poll(manual.get()), wait_status::signalled);
  EXPECT_EQ(poll(manual.get()), wait_status::signalled);
  reset_event(manual.get());
  EXPECT_EQ(poll(manual.get()), wait_status::timeout);
}

TEST(Waitable, WaitForAnyTakesTheLowestIndexAndConsumesOnlyThat) {
  std::array<unique_handle, 22> owned;
  std::array<os_handle, 22> handles{};
  for (std::size_t i = 0; i < owned.size(); ++i) {
    owned[i].reset(create_event(false));
    handles[i] = owned[i].get();
  }
  set_event(handles[21]);
  set_event(handles[7]);
  set_event(handles[3]);

  std::array<std::size_t, 3> order{};
  for (std::size_t& index : order) {
    wait_outcome woken = wait_any(handles, 0);
    ASSERT_EQ(woken.status, wait_status::signalled);
    index = woken.index;
  }
  EXPECT_EQ(order, (std::array<std::size_t, 3>{3, 7, 21}));
  EXPECT_EQ(wait_any(handles, 0).status, wait_status::timeout);
}

TEST(Waitable, AnotherThreadWakesABlockedWaitForAny) {
  unique_handle quiet{create_event(false)};
  unique_handle woken{create_event(false)};
  std::array<os_handle, 2> handles{quiet.get(), woken.get()};
  std::thread setter([&] {
    sleep_ms(5);
    set_event(woken.get());
  });
  wait_outcome outcome = wait_any(handles, wait_infinite);
  setter.join();
  EXPECT_EQ(outcome.status, wait_status::signalled);
  EXPECT_EQ(outcome.index, 1u);
}

// Waits that end well within this much real time, unless a wake-up was lost.
constexpr uint32_t k_lostWakeMs = 5000;

// A wait's time-out counts module time, which these tests run faster than the real clock: the time-out
// that lasts `real_ms` of it.
uint32_t module_timeout(uint32_t real_ms) {
  const double module_ms = real_ms / time_scale();
  return module_ms < wait_infinite ? static_cast<uint32_t>(module_ms) : wait_infinite - 1;
}

// Each set lets one blocked waiter through, and no set is lost, however many wait.
TEST(Waitable, AutoResetEventReleasesOneBlockedWaiterForEachSet) {
  unique_handle event{create_event(false)};
  constexpr int waiters = 4;
  std::atomic<int> through{0};
  std::array<std::thread, waiters> threads;
  for (std::thread& waiter : threads) {
    waiter = std::thread([&] {
      // Long enough for every set's look below, one after the other.
      if (wait_one(event.get(), module_timeout(waiters * k_lostWakeMs)).status == wait_status::signalled) ++through;
    });
  }
  sleep_ms(20);  // let them block
  for (int set = 1; set <= waiters; ++set) {
    set_event(event.get());
    // A lost wake leaves the count short; the waiters' own time-out bounds the look.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_lostWakeMs);
    while (through < set && std::chrono::steady_clock::now() < deadline) yield_processor();
    EXPECT_EQ(through, set);
  }
  for (std::thread& waiter : threads) waiter.join();
  EXPECT_EQ(poll(event.get()), wait_status::timeout) << "every set was taken";
}

// A waiter woken for an auto-reset event that takes another of its objects instead leaves the
// event to the next waiter. The second waiter is freed by a rescue only when the event never
// reached it.
TEST(Waitable, WaiterThatTakesAnotherObjectPassesTheEventOn) {
  unique_handle other{create_event(false)};
  unique_handle shared{create_event(false)};
  unique_handle rescue{create_event(false)};
  unique_handle secondDone{create_event(true)};
  for (int round = 0; round < 20; ++round) {
    reset_event(secondDone.get());
    wait_outcome first{};
    wait_outcome second{};
    std::thread one([&] {
      std::array<os_handle, 2> both{other.get(), shared.get()};
      first = wait_any(both, wait_infinite);
    });
    sleep_ms(5);  // the first to block is the first woken
    std::thread two([&] {
      std::array<os_handle, 2> sharedOrRescue{shared.get(), rescue.get()};
      second = wait_any(sharedOrRescue, wait_infinite);
      set_event(secondDone.get());
    });
    sleep_ms(5);
    set_event(shared.get());
    set_event(other.get());
    one.join();
    ASSERT_EQ(first.status, wait_status::signalled);
    // The first took the shared event itself: the second waits for the next set.
    if (first.index == 1) {
      EXPECT_EQ(poll(other.get()), wait_status::signalled);
      set_event(shared.get());
    }
    if (wait_one(secondDone.get(), module_timeout(k_lostWakeMs)).status != wait_status::signalled)
      set_event(rescue.get());
    two.join();
    EXPECT_EQ(second.index, 0u) << "round " << round << ": the event was lost";
  }
}

// Two auto-reset events set once each a round, with blocked waiters on one or both of them in
// either order and a short-lived thread whose timed wait ends now and then just as it is chosen:
// each set lets exactly one waiter through, and none stays set while a waiter is blocked on it. A
// waiter that took one waits for the next round, so that it cannot take a set that was lost.
TEST(Waitable, AutoResetEventsLoseNoWakeAmongManyWaitersForAny) {
  unique_handle first{create_event(false)};
  unique_handle second{create_event(false)};
  unique_handle stop{create_event(true)};
  // The first set wakes a waiter of the first event that may take the second one instead.
  const std::array<std::vector<os_handle>, 4> lists{{{second.get(), first.get(), stop.get()},
                                                     {second.get(), first.get(), stop.get()},
                                                     {first.get(), stop.get()},
                                                     {second.get(), stop.get()}}};
  std::atomic<int> round{0};
  std::atomic<int> inWait{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> waiters;
  for (const std::vector<os_handle>& handles : lists) {
    waiters.emplace_back([&] {
      for (;;) {
        ++inWait;
        const wait_outcome outcome = wait_any(handles, wait_infinite);
        --inWait;
        if (outcome.status != wait_status::signalled || outcome.index + 1 == handles.size()) return;
        const int takenIn = round;
        ++taken;
        while (round == takenIn) yield_processor();
      }
    });
  }
  constexpr int rounds = 1000;
  std::minstd_rand random{1};
  for (int number = 1; number <= rounds; ++number) {
    round = number;
    while (inWait < static_cast<int>(lists.size())) yield_processor();
    // The order of the sets and the brief wait's length change from round to round without a
    // pattern, so that the waiters' order in each event's list does too.
    const uint32_t chance = random();
    std::thread brief([&] {
      const std::array<os_handle, 2> both{first.get(), second.get()};
      if (wait_any(both, chance % 2).status == wait_status::signalled) ++taken;
    });
    const bool firstFirst = (chance & 4u) != 0;
    set_event(firstFirst ? first.get() : second.get());
    set_event(firstFirst ? second.get() : first.get());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_lostWakeMs);
    while (taken < 2 * number && std::chrono::steady_clock::now() < deadline) yield_processor();
    brief.join();
    if (taken != 2 * number) {
      ADD_FAILURE() << "round " << number << ": " << taken << " taken, a set was lost or let two through";
      break;
    }
  }
  set_event(stop.get());
  round = rounds + 1;
  for (std::thread& waiter : waiters) waiter.join();
}

TEST(Waitable, BadHandlesFailTheWait) {
  EXPECT_EQ(poll(nullptr), wait_status::failed);
  EXPECT_EQ(wait_any({}, 0).status, wait_status::failed);
  std::array<os_handle, max_wait_objects + 1> too_many{};
  unique_handle event{create_event(true, true)};
  too_many.fill(event.get());
  EXPECT_EQ(wait_any(too_many, 0).status, wait_status::failed);
}

TEST(Waitable, TimerIsADeadline) {
  unique_handle timer{create_timer(false)};
  ASSERT_TRUE(timer);
  EXPECT_EQ(poll(timer.get()), wait_status::timeout) << "a timer never armed is not signalled";

  set_timer(timer.get(), 0);
  EXPECT_EQ(poll(timer.get()), wait_status::signalled);
  EXPECT_EQ(poll(timer.get()), wait_status::timeout) << "an auto-reset timer is consumed";

  // 10 ms from now: a blocked wait ends by itself when the deadline passes.
  set_timer(timer.get(), 100'000);
  EXPECT_EQ(wait_one(timer.get(), wait_infinite).status, wait_status::signalled);

  // Cancelling stops a pending expiry, but a timer that has fired stays signalled.
  set_timer(timer.get(), 10'000'000'000);
  cancel_timer(timer.get());
  EXPECT_EQ(poll(timer.get()), wait_status::timeout);
  set_timer(timer.get(), 0);
  cancel_timer(timer.get());
  EXPECT_EQ(poll(timer.get()), wait_status::signalled);
}

TEST(Waitable, ManualResetTimerStaysSignalledUntilArmedAgain) {
  unique_handle timer{create_timer(true)};
  set_timer(timer.get(), 0);
  EXPECT_EQ(poll(timer.get()), wait_status::signalled);
  EXPECT_EQ(poll(timer.get()), wait_status::signalled);
  set_timer(timer.get(), 10'000'000'000);
  EXPECT_EQ(poll(timer.get()), wait_status::timeout);
}

TEST(Waitable, MutexIsRecursiveForItsOwnerOnly) {
  unique_handle mutex{create_mutex()};
  ASSERT_EQ(poll(mutex.get()), wait_status::signalled);
  ASSERT_EQ(poll(mutex.get()), wait_status::signalled);
  wait_status other = wait_status::failed;
  std::thread([&] { other = poll(mutex.get()); }).join();
  EXPECT_EQ(other, wait_status::timeout);

  EXPECT_TRUE(release_mutex(mutex.get()));
  EXPECT_TRUE(release_mutex(mutex.get()));
  EXPECT_FALSE(release_mutex(mutex.get())) << "released more often than taken";
  std::thread([&] {
    other = poll(mutex.get());
    release_mutex(mutex.get());
  }).join();
  EXPECT_EQ(other, wait_status::signalled);
}

TEST(Waitable, MutexOfAThreadThatEndedIsAbandoned) {
  unique_handle mutex{create_mutex()};
  std::thread([&] { ASSERT_EQ(poll(mutex.get()), wait_status::signalled); }).join();
  EXPECT_EQ(poll(mutex.get()), wait_status::abandoned) << "the next waiter owns it and learns why";
  EXPECT_TRUE(release_mutex(mutex.get()));
  EXPECT_EQ(poll(mutex.get()), wait_status::signalled);
  release_mutex(mutex.get());
}

// A thread may hold more mutexes at once than its list keeps inline. Each one that it still holds
// when it ends is abandoned, the 65th and those after it too, and those it gave back from either
// part of the list are not. Giving back down to the inline slots and taking one more works again,
// and so does a list that outgrows its first heap block.
struct held_case {
  std::size_t held;
  std::vector<std::size_t> givenBack;
  std::vector<std::size_t> takenAgain;
};

TEST(Waitable, EveryMutexStillHeldByAnEndedThreadIsAbandoned) {
  const held_case cases[] = {
      {.held = 70, .givenBack = {9, 65, 66, 67, 68, 69}, .takenAgain = {69}},  // down to 64 held, then 65
      {.held = 200, .givenBack = {150, 3, 64, 199, 127, 128}, .takenAgain = {}},
  };
  for (const held_case& each : cases) {
    std::vector<unique_handle> mutexes;
    for (std::size_t index = 0; index < each.held; ++index) mutexes.emplace_back(create_mutex());
    std::thread([&] {
      for (const unique_handle& mutex : mutexes) ASSERT_EQ(poll(mutex.get()), wait_status::signalled);
      for (std::size_t index : each.givenBack) ASSERT_TRUE(release_mutex(mutexes[index].get()));
      for (std::size_t index : each.takenAgain) ASSERT_EQ(poll(mutexes[index].get()), wait_status::signalled);
    }).join();
    for (std::size_t index = 0; index < each.held; ++index) {
      const bool free = std::ranges::find(each.givenBack, index) != each.givenBack.end() &&
                        std::ranges::find(each.takenAgain, index) == each.takenAgain.end();
      EXPECT_EQ(poll(mutexes[index].get()), free ? wait_status::signalled : wait_status::abandoned)
          << each.held << " held, mutex " << index;
      release_mutex(mutexes[index].get());
    }
  }
}

TEST(Waitable, WaiterBlockedOnAMutexTakesItWhenReleased) {
  unique_handle mutex{create_mutex(true)};
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    taken = wait_one(mutex.get(), wait_infinite).status == wait_status::signalled;
    release_mutex(mutex.get());
  });
  sleep_ms(5);
  EXPECT_FALSE(taken);
  release_mutex(mutex.get());
  waiter.join();
  EXPECT_TRUE(taken);
}

// Threads that take the mutex in turn, each also once more inside, as the view's requests do: no
// two hold it at once, and every waiter is woken when it is given back.
TEST(Waitable, ContendedMutexExcludesAndWakesEveryWaiter) {
  unique_handle mutex{create_mutex()};
  constexpr int threads = 4;
  constexpr int rounds = 20'000;
  int inside = 0;
  int most_inside = 0;
  int64_t total = 0;
  std::array<std::thread, threads> workers;
  for (std::thread& worker : workers) {
    worker = std::thread([&] {
      for (int i = 0; i < rounds; ++i) {
        ASSERT_EQ(wait_one(mutex.get(), wait_infinite).status, wait_status::signalled);
        ASSERT_EQ(wait_one(mutex.get(), 0).status, wait_status::signalled);
        most_inside = std::max(most_inside, ++inside);
        ++total;
        --inside;
        ASSERT_TRUE(release_mutex(mutex.get()));
        ASSERT_TRUE(release_mutex(mutex.get()));
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(total, int64_t{threads} * rounds);
  EXPECT_EQ(most_inside, 1);
  EXPECT_EQ(poll(mutex.get()), wait_status::signalled) << "given back as often as taken";
  release_mutex(mutex.get());
}

// Mutexes keep their place in a wait for any: a free one wins over a later signalled event, which
// stays signalled, and one that another thread holds is passed over.
TEST(Waitable, WaitForAnyTakesMutexesInIndexOrder) {
  unique_handle held{create_mutex()};
  unique_handle free_mutex{create_mutex()};
  unique_handle event{create_event(false)};
  std::atomic<bool> taken{false};
  unique_handle release{create_event(false)};
  std::thread holder([&] {
    taken = poll(held.get()) == wait_status::signalled;
    wait_one(release.get(), wait_infinite);
    release_mutex(held.get());
  });
  while (!taken) sleep_ms(1);
  set_event(event.get());

  std::array<os_handle, 3> held_first{held.get(), event.get(), free_mutex.get()};
  wait_outcome outcome = wait_any(held_first, 0);
  EXPECT_EQ(outcome.status, wait_status::signalled);
  EXPECT_EQ(outcome.index, 1u) << "the held mutex is passed over";

  set_event(event.get());
  std::array<os_handle, 2> free_first{free_mutex.get(), event.get()};
  outcome = wait_any(free_first, 0);
  EXPECT_EQ(outcome.index, 0u);
  EXPECT_TRUE(release_mutex(free_mutex.get()));
  EXPECT_EQ(poll(event.get()), wait_status::signalled) << "only the winner is consumed";

  set_event(release.get());
  holder.join();
}

TEST(Waitable, NamedMutexTellsWhetherTheNameExisted) {
  const char* name = "zyra:test:named-mutex";
  EXPECT_EQ(open_named_mutex(name), nullptr) << "nobody holds the name yet";
  bool existed = true;
  unique_handle first{create_named_mutex(name, &existed)};
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  unique_handle second{create_named_mutex(name, &existed)};
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  unique_handle opened{open_named_mutex(name)};
  EXPECT_TRUE(opened);

  ASSERT_EQ(poll(first.get()), wait_status::signalled);
  wait_status other = wait_status::failed;
  std::thread([&] { other = poll(second.get()); }).join();
  EXPECT_EQ(other, wait_status::timeout);
  release_mutex(first.get());
  std::thread([&] {
    other = wait_one(second.get(), 1000).status;
    release_mutex(second.get());
  }).join();
  EXPECT_EQ(other, wait_status::signalled);

  first.reset();
  second.reset();
  opened.reset();
  EXPECT_EQ(open_named_mutex(name), nullptr) << "the name goes with its last handle";
}

}  // namespace
}  // namespace zyra::platform
