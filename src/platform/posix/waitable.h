// The waitable objects of the POSIX back end. Each object has its own lock and its own list of
// waiting threads; nothing is global, so an object made by one copy of this layer (the module, a
// test, a bridge) works in every other copy in the process: all copies share this one layout.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/handle.h"
#include "platform/posix/clock_scale.h"

namespace zyra::platform::posix {

// One thread blocked in a wait; the objects it waits for wake it.
struct waiter {
  std::mutex lock;
  std::condition_variable wake;
  bool woken = false;  // guarded by `lock`
};

enum class object_kind : uint32_t { event, mutex, timer, named_mutex };

struct held_mutexes;

}  // namespace zyra::platform::posix

namespace zyra::platform {

// The layout that every copy of the layer agrees on; `magic` tells a live object from anything else.
struct os_object {
  static constexpr uint32_t live_magic = 0x7A79776Fu;

  uint32_t magic = live_magic;
  posix::object_kind kind = posix::object_kind::event;
  std::atomic<int32_t> references{1};  // the handle, and a mutex's owner while it holds it
  bool manual_reset = false;

  std::mutex lock;  // guards everything below
  std::vector<posix::waiter*> waiters;
  bool signalled = false;  // events and timers

  // Timers: armed until the deadline has passed, then signalled.
  bool armed = false;
  posix::real_clock::time_point deadline{};

  // Mutexes: the owner thread, how often it took the mutex, and the list that abandons the
  // mutex when that thread ends.
  pthread_t owner{};
  uint32_t recursion = 0;
  posix::held_mutexes* owner_list = nullptr;
  bool abandoned = false;

  // Named mutexes: the lock file that other processes see, held while `recursion` is above 0,
  // and the presence file that tells them the name exists.
  int lock_fd = -1;
  int presence_fd = -1;
};

}  // namespace zyra::platform
