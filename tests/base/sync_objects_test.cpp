#include "base/sync_objects.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace zyra {
namespace {

TEST(SyncObjects, WaitTellsAMissingObjectFromATimeOut) {
  syncEvent never_created;
  EXPECT_EQ(never_created.wait(0), sync_wait::no_object);
  syncTimer timer;
  ASSERT_TRUE(timer.create());
  EXPECT_EQ(timer.wait(0), sync_wait::timed_out) << "a timer never armed";
  timer.close();
  EXPECT_EQ(timer.wait(0), sync_wait::no_object);
  EXPECT_EQ(timer.get_handle(), nullptr);
}

TEST(SyncObjects, EventResetModeIsChosenBeforeCreate) {
  syncEvent automatic;
  syncEvent manual;
  manual.set_manualreset(true);
  ASSERT_TRUE(automatic.create() && manual.create());
  ASSERT_TRUE(automatic.set() && manual.set());
  EXPECT_EQ(automatic.wait(0), sync_wait::done);
  EXPECT_EQ(automatic.wait(0), sync_wait::timed_out);
  EXPECT_EQ(manual.wait(0), sync_wait::done);
  EXPECT_EQ(manual.wait(0), sync_wait::done);
  ASSERT_TRUE(manual.reset());
  EXPECT_EQ(manual.wait(0), sync_wait::timed_out);
}

TEST(SyncObjects, MutexLocksRecursivelyAndOnlyWithAHandle) {
  syncMutex mutex;
  EXPECT_FALSE(mutex.lock());
  EXPECT_FALSE(mutex.try_lock());
  ASSERT_TRUE(mutex.create());
  platform::os_handle first = mutex.get_handle();
  ASSERT_TRUE(mutex.create());
  EXPECT_EQ(mutex.get_handle(), first) << "a second create keeps the mutex";
  {
    sync_lock outer{mutex};
    sync_lock inner{mutex};
    EXPECT_TRUE(outer.locked() && inner.locked());
    bool other = true;
    std::thread([&] { other = mutex.try_lock(); }).join();
    EXPECT_FALSE(other);
  }
  bool other = false;
  std::thread([&] {
    other = mutex.try_lock();
    mutex.unlock();
  }).join();
  EXPECT_TRUE(other);
}

TEST(SyncObjects, AbandonedMutexCountsAsTaken) {
  syncMutex mutex;
  ASSERT_TRUE(mutex.create());
  std::thread([&] { ASSERT_TRUE(mutex.lock()); }).join();
  EXPECT_TRUE(mutex.lock());
  mutex.unlock();
}

TEST(SyncObjects, TimerFiresOnceAndCancelStopsIt) {
  syncTimer timer;
  ASSERT_TRUE(timer.create());
  timer.set_now();
  EXPECT_EQ(timer.wait(0), sync_wait::done);
  EXPECT_EQ(timer.wait(0), sync_wait::timed_out);
  timer.set_ms(5);
  EXPECT_EQ(timer.wait(platform::wait_infinite), sync_wait::done);
  timer.set_ms(1'000'000);
  timer.cancel();
  EXPECT_EQ(timer.wait(0), sync_wait::timed_out);
  timer.set_ms(-5);
  EXPECT_EQ(timer.wait(0), sync_wait::done) << "a time in the past fires at once";
}

TEST(SyncObjects, WaitForAnyConsumesOnlyTheWinner) {
  std::array<syncEvent, 3> events;
  for (syncEvent& event : events) ASSERT_TRUE(event.create());
  events[2].set();
  events[1].set();
  std::array<platform::os_handle, 3> handles{events[0].get_handle(), events[1].get_handle(), events[2].get_handle()};
  platform::wait_outcome first = wait_for_any(handles, 0);
  EXPECT_EQ(first.status, platform::wait_status::signalled);
  EXPECT_EQ(first.index, 1u);
  EXPECT_EQ(events[2].wait(0), sync_wait::done) << "the later event is still pending";
}

TEST(SyncObjects, GateTestsSignalledAbandonedAndClosed) {
  syncEvent gate;
  gate.set_manualreset(true);
  ASSERT_TRUE(gate.create());
  EXPECT_EQ(test_gate(gate.get_handle()), gate_state::closed);
  gate.set();
  EXPECT_EQ(test_gate(gate.get_handle()), gate_state::signalled);

  syncMutex abandoned;
  ASSERT_TRUE(abandoned.create());
  std::thread([&] { ASSERT_TRUE(abandoned.lock()); }).join();
  EXPECT_EQ(test_gate(abandoned.get_handle()), gate_state::abandoned);
  abandoned.unlock();
  EXPECT_EQ(test_gate(nullptr), gate_state::closed);
}

TEST(SyncObjects, GlobalMutexIsSeenByName) {
  globalMutex first{"zyra:test:global"};
  globalMutex second{"zyra:test:global"};
  EXPECT_FALSE(first.existed_already());
  EXPECT_TRUE(second.existed_already());
  EXPECT_EQ(second.name(), "zyra:test:global");
  ASSERT_TRUE(first.try_lock());
  bool other = true;
  std::thread([&] { other = second.try_lock(); }).join();
  EXPECT_FALSE(other);
  first.unlock();
  std::thread([&] {
    other = second.lock_timed(1000);
    second.unlock();
  }).join();
  EXPECT_TRUE(other);
}

}  // namespace
}  // namespace zyra
