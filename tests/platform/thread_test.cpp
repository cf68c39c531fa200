/*
 * Runs real threads through the thread wrapper and checks start, join, exit code and what happens
 * when the wrapper goes first. Events hold each worker at a known point, so the checks made while
 * it runs do not depend on timing.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/handle.h"
#include "platform/thread.h"

namespace zyra::platform {
namespace {

struct gate {
  unique_handle release{create_event(true)};
  std::atomic<uint32_t> seen_id{0};
};

// Stores its id before blocking, so the id can be compared after the join; the returned 42 becomes
// the exit code.
uint32_t wait_for_release(void* context) {
  auto* shared = static_cast<gate*>(context);
  shared->seen_id = current_thread_id();
  wait_one(shared->release.get(), wait_infinite);
  return 42;
}

TEST(Thread, RunsJoinsAndReportsItsExitCode) {
  gate shared;
  thread worker;
  ASSERT_TRUE(worker.start(wait_for_release, &shared));
  EXPECT_NE(worker.id(), 0u);
  // The gate is still shut, so the worker cannot have ended: the join times out and there is no
  // exit code yet.
  EXPECT_EQ(worker.join(0), wait_status::timeout);
  EXPECT_FALSE(worker.exit_code());
  set_event(shared.release.get());
  EXPECT_EQ(worker.join(wait_infinite), wait_status::signalled);
  EXPECT_TRUE(worker.has_ended());
  EXPECT_EQ(worker.exit_code(), 42u);
  EXPECT_EQ(shared.seen_id.load(), worker.id()) << "the id known at start is the thread's own";
}

TEST(Thread, ClosedWhileRunningGoesOnDetached) {
  auto shared = std::make_unique<gate>();
  unique_handle done{create_event(true)};
  // Declared outside the inner block because the thread still reads it after the worker object is
  // destroyed.
  struct context {
    gate* shared;
    os_handle done;
  } handed{shared.get(), done.get()};
  {
    thread worker;
    ASSERT_TRUE(worker.start(
        [](void* raw) -> uint32_t {
          auto* c = static_cast<context*>(raw);
          wait_one(c->shared->release.get(), wait_infinite);
          set_event(c->done);
          return 0;
        },
        &handed));
    worker.set_priority(thread_priority::highest);
    worker.set_affinity(process_affinity_mask());
  }
  // Opened only after the worker object is gone, so the thread was certainly still running when
  // its wrapper closed.
  set_event(shared->release.get());
  EXPECT_EQ(wait_one(done.get(), wait_infinite).status, wait_status::signalled);
}

TEST(Thread, AffinityMaskHasAProcessor) { EXPECT_NE(process_affinity_mask(), 0u); }

}  // namespace
}  // namespace zyra::platform
