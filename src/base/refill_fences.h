// Ordering between a thread that refills a buffer in place and one that reads it without a lock:
// the filler marks the buffer as being refilled before its first byte, the reader checks that mark
// after its last read, and a reader that met any byte of the refill finds the mark.
//
// The thread sanitizer does not model fences (the compiler refuses them there), so in its build
// they are left out, and the reads that race with a refill by design are left out of its reports.
#pragma once

#include <atomic>

namespace zyra {

// After the mark is stored, before the refill's first byte.
inline void fence_after_refill_mark() {
#if !defined(__SANITIZE_THREAD__)
  std::atomic_thread_fence(std::memory_order_release);
#endif
}

// After the reader's last read, before it checks the mark.
inline void fence_before_refill_check() {
#if !defined(__SANITIZE_THREAD__)
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

}  // namespace zyra
