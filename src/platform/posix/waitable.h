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

  // Mutexes: the owner thread's id, 0 while nobody holds it. An unnamed mutex changes hands by
  // compare-and-swap on this word alone, so taking and giving back a free one touches no lock;
  // the waiter list below is looked at only when `waiting` says someone waits. The thread id is
  // the system's, so every copy of the layer tells the same owner.
  std::atomic<uintptr_t> owner{0};
  // The owner's alone: how often it took the mutex, and the list that abandons the mutex when
  // that thread ends.
  uint32_t recursion = 0;
  posix::held_mutexes* owner_list = nullptr;
  // Set when the owner thread ended holding the mutex; the next owner learns it.
  std::atomic<bool> abandoned{false};
  // How many waits have this object in their list; changed under `lock`.
  std::atomic<uint32_t> waiting{0};

  std::mutex lock;  // guards everything below
  std::vector<posix::waiter*> waiters;
  bool signalled = false;  // events and timers

  // Timers: armed until the deadline has passed, then signalled.
  bool armed = false;
  posix::real_clock::time_point deadline{};

  // Named mutexes: the lock file that other processes see, held while `recursion` is above 0,
  // and the presence file that tells them the name exists.
  int lock_fd = -1;
  int presence_fd = -1;
};

}  // namespace zyra::platform
