/*
 * Runs real qThread objects through their life and event loop, with subclasses whose overridden
 * hooks record what the base class calls on the worker thread. The tests act from outside with
 * start, signal and stop, and meet the worker at sync events, so they need no sleeps. State shared
 * between the two threads is either atomic or guarded by a mutex. A handler can be held on demand,
 * which lets a test arrange what is pending before the loop looks again.
 */
#include "base/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/sync_objects.h"
#include "platform/thread.h"

namespace zyra {
namespace {

// Records what the loop calls; worker event 0 may be told to hold the thread until released.
class recording_thread : public qThread {
 public:
  // The sync objects exist before start() because the hooks use them on the new thread. m_release
  // is manual reset, so one release() lets every later held handler through as well.
  explicit recording_thread(int32_t worker_events) : qThread(worker_events) {
    m_release.set_manualreset(true);
    m_release.create();
    m_handled.create();
    m_idle.create();
    m_lock.create();
  }
  // The thread is stopped here because the hooks use members of this class, which are gone by the
  // time the base destructor runs. m_release is set first: a held handler waits without limit and
  // would not look at the stop event.
  ~recording_thread() override {
    m_release.set();
    bool forced = false;
    stop(&forced, false);
  }

  // Returns a copy made under the lock, since the worker may append meanwhile.
  std::vector<int32_t> events() {
    sync_lock guard{m_lock};
    return m_events;
  }
  int32_t timeouts() const { return m_timeouts; }
  int32_t runs() const { return m_runs; }
  bool exited() const { return m_exited; }
  void hold_on_event(bool hold) { m_hold = hold; }
  void end_after_event(bool end) { m_endAfterEvent = end; }
  void release() { m_release.set(); }
  bool wait_handled() { return m_handled.wait(10'000) == sync_wait::done; }
  bool wait_idle() { return m_idle.wait(10'000) == sync_wait::done; }

 protected:
  void on_exit() override { m_exited = true; }
  void run() override {
    ++m_runs;
    qThread::run();
  }
  // The index is stored before m_handled is set, so a test returning from wait_handled() finds it
  // in events(). The lock is dropped before the hold, which keeps events() callable while the
  // handler waits.
  bool on_event(int32_t index) override {
    {
      sync_lock guard{m_lock};
      m_events.push_back(index);
    }
    m_handled.set();
    if (m_hold) m_release.wait(platform::wait_infinite);
    return !m_endAfterEvent;
  }
  bool on_timeout(uint32_t wait_result) override {
    EXPECT_EQ(wait_result, 258u);
    ++m_timeouts;
    m_idle.set();
    return true;
  }

 private:
  syncMutex m_lock;
  std::vector<int32_t> m_events;
  std::atomic<int32_t> m_timeouts{0};
  std::atomic<int32_t> m_runs{0};
  std::atomic<bool> m_exited{false};
  std::atomic<bool> m_hold{false};
  std::atomic<bool> m_endAfterEvent{false};
  syncEvent m_release;
  syncEvent m_handled;
  syncEvent m_idle;
};

TEST(WorkerThread, NeverStartedThreadIsStoppedAndEnded) {
  recording_thread thread{1};
  EXPECT_TRUE(thread.is_stopped());
  EXPECT_TRUE(thread.wait_ended(0));
  uint32_t code = 0;
  EXPECT_FALSE(thread.get_exitcode(code));
  // Seeded with the opposite of the expected answer, to show that stop() writes it even when there
  // is nothing to stop.
  bool forced = true;
  EXPECT_TRUE(thread.stop(&forced, true));
  EXPECT_FALSE(forced);
}

TEST(WorkerThread, WithoutWorkerEventsRunIsTheBodyUntilStopped) {
  recording_thread thread{0};
  thread.set_name("qThreadTest");
  ASSERT_TRUE(thread.start());
  EXPECT_FALSE(thread.is_stopped());
  ASSERT_TRUE(thread.wait_started(10'000));
  EXPECT_FALSE(thread.wait_ended(0));
  uint32_t code = 0;
  ASSERT_TRUE(thread.get_exitcode(code));
  // A running thread has an exit code to report, thread_still_active, while one never started has
  // none.
  EXPECT_EQ(code, thread_still_active);
  EXPECT_NE(thread.thread_id(), 0u);

  bool forced = true;
  EXPECT_TRUE(thread.stop(&forced, true));
  EXPECT_FALSE(forced);
  EXPECT_TRUE(thread.wait_ended(0));
  EXPECT_TRUE(thread.is_stopped());
  EXPECT_TRUE(thread.exited());
  EXPECT_EQ(thread.runs(), 1);
}

TEST(WorkerThread, EventsReachTheirHandlerOnceAndTimeoutsMarkAnEmptyQueue) {
  recording_thread thread{3};
  ASSERT_TRUE(thread.start());
  ASSERT_TRUE(thread.wait_idle()) << "the loop looks for work before it blocks";
  EXPECT_FALSE(thread.signal(3)) << "only three worker events";
  EXPECT_FALSE(thread.signal(-1));

  // Held inside the handler of event 0, the thread sees event 2 signalled twice as one.
  thread.hold_on_event(true);
  ASSERT_TRUE(thread.signal(0));
  ASSERT_TRUE(thread.wait_handled());
  thread.signal(2);
  thread.signal(2);
  thread.hold_on_event(false);
  thread.release();
  ASSERT_TRUE(thread.wait_handled());
  // Event 1 is sent only after 2 was handled, so the expected order 0, 2, 1 does not depend on
  // which of two pending events the loop takes first.
  thread.signal(1);
  ASSERT_TRUE(thread.wait_handled());
  ASSERT_TRUE(thread.wait_idle());

  bool forced = true;
  thread.stop(&forced, false);
  EXPECT_EQ(thread.events(), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_GE(thread.timeouts(), 2) << "before the first event and after the queue ran dry";
}

TEST(WorkerThread, StopWinsOverPendingWork) {
  recording_thread thread{1};
  thread.hold_on_event(true);
  ASSERT_TRUE(thread.start());
  thread.signal(0);
  ASSERT_TRUE(thread.wait_handled());
  // The stop event and a worker event are both set when the handler returns.
  thread.signal(0);
  // The stop event is set directly because stop() would also wait for a thread that is still held.
  platform::set_event(thread.get_stop_event());
  thread.release();
  bool forced = true;
  thread.stop(&forced, false);
  EXPECT_FALSE(forced);
  EXPECT_EQ(thread.events(), (std::vector<int32_t>{0}));
}

TEST(WorkerThread, HandlerAnsweringFalseEndsTheThread) {
  recording_thread thread{1};
  thread.end_after_event(true);
  ASSERT_TRUE(thread.start());
  thread.signal(0);
  ASSERT_TRUE(thread.wait_ended(10'000));
  EXPECT_TRUE(thread.is_stopped());
  EXPECT_TRUE(thread.exited());
}

TEST(WorkerThread, ThreadThatWillNotEndIsGivenUpWhenAllowed) {
  recording_thread thread{1};
  thread.hold_on_event(true);
  ASSERT_TRUE(thread.start());
  thread.signal(0);
  ASSERT_TRUE(thread.wait_handled());
  bool forced = false;
  // stop() returns true here as well, so only the forced flag tells that the thread was given up.
  EXPECT_TRUE(thread.stop(&forced, true));
  EXPECT_TRUE(forced);
  // Wherever it still runs, it ends cleanly once it may.
  thread.release();
}

TEST(WorkerThread, ThreadStillRunningWhenNotAllowedToTerminateRunsOnDetached) {
  recording_thread thread{1};
  thread.hold_on_event(true);
  ASSERT_TRUE(thread.start());
  thread.signal(0);
  ASSERT_TRUE(thread.wait_handled());
  bool forced = true;
  EXPECT_TRUE(thread.stop(&forced, false));
  EXPECT_FALSE(forced);
  thread.release();
  // The thread can still be waited for after stop() has returned without it.
  EXPECT_TRUE(thread.wait_ended(10'000));
}

// A thread that binds itself as it begins, as the capture workers set their priority.
class self_binding_thread : public qThread {
 public:
  self_binding_thread() : qThread(1) {}
  ~self_binding_thread() override { stop(nullptr, false); }
  std::atomic<bool> bound{false};

 protected:
  void on_start() override {
    set_priority(qthread_priority::time_critical);
    // The result is stored before the base on_start() is called, and the test reads it after
    // wait_started().
    bound = set_affinity(platform::process_affinity_mask());
    qThread::on_start();
  }
};

TEST(WorkerThread, OnStartFindsItsThreadStoredAlready) {
  // Whether the new thread overtakes start() is a matter of timing, so a fresh thread is tried
  // twenty times.
  for (int round = 0; round < 20; ++round) {
    self_binding_thread thread;
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(thread.wait_started(10'000));
    EXPECT_TRUE(thread.bound) << "round " << round;
  }
}

TEST(WorkerThread, PriorityCodesAlwaysSucceed) {
  recording_thread thread{0};
  ASSERT_TRUE(thread.start());
  for (int32_t code = 0; code <= 7; ++code) EXPECT_TRUE(thread.set_priority(static_cast<qthread_priority>(code)));
  bool forced = false;
  thread.stop(&forced, false);
}

}  // namespace
}  // namespace zyra
