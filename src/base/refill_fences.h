// Ordering between a thread that refills a buffer in place and one that reads it without a lock:
// the filler marks the buffer as being refilled before its first byte, the reader checks that mark
// after its last read, and a reader that met any byte of the refill finds the mark.
//
// The thread sanitizer does not model fences (the compiler refuses them there), so in its build
// they are left out, and the reads that race with a refill by design are hidden from it.
#pragma once

#include <atomic>

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace zyra {

// The reader's accesses while it lives, those that may meet a refill: the thread sanitizer does
// not track them. Its report of such a race, over a frame of several MiB, would take longer than
// the capture, and the check of the mark afterwards is what tells whether the reads met a refill.
class refill_racing_reads {
 public:
  refill_racing_reads() {
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
#endif
  }
  ~refill_racing_reads() {
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
  }
  refill_racing_reads(const refill_racing_reads&) = delete;
  refill_racing_reads& operator=(const refill_racing_reads&) = delete;
};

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
