#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/handle.h"

namespace zyra::platform {
namespace {

wait_status try_take(os_handle handle) { return wait_one(handle, 0).status; }

// A thread that ends the process runs its exit handlers after its thread-local objects are gone,
// among them the list of mutexes the thread holds: a mutex taken and given back then must still
// work, for the thread and for the next waiter. (Windows mutexes keep no such list.)
struct late_mutex_user {
  os_handle mutex = nullptr;
  std::atomic<bool>* workedLate = nullptr;
  ~late_mutex_user() {
    if (mutex == nullptr) return;
    *workedLate = try_take(mutex) == wait_status::signalled && release_mutex(mutex);
  }
};

TEST(Waitable, MutexTakenAfterTheThreadsLocalObjectsAreGoneStillWorks) {
  unique_handle mutex{create_mutex()};
  std::atomic<bool> workedLate{false};
  std::thread([&] {
    static thread_local late_mutex_user late;  // made first, so destroyed last
    late.workedLate = &workedLate;
    ASSERT_EQ(try_take(mutex.get()), wait_status::signalled);
    ASSERT_TRUE(release_mutex(mutex.get()));
    late.mutex = mutex.get();
  }).join();
  EXPECT_TRUE(workedLate);
  EXPECT_EQ(try_take(mutex.get()), wait_status::signalled) << "given back, not abandoned";
  release_mutex(mutex.get());
}

}  // namespace
}  // namespace zyra::platform
