// The count of a camera's requests in flight, which close waits for. A request enters and leaves
// with one atomic step while nobody closes; once a closer waits, every leave goes through the lock
// and wakes it there. The last request may end just before its camera is deleted: the count falls
// and the closer is woken under one lock, so a closer that sees the count low enough may delete the
// object at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zyra {

class request_count {
 public:
  void enter();
  // The request touches the object no more once the count has fallen, or the lock is released.
  void leave();
  // Blocks until no more than `own` requests run: a close inside a request counts itself.
  void wait_until_at_most(int32_t own);

 private:
  // The running requests in the low bits, and the bit that says a closer waits.
  static constexpr uint32_t k_closerWaits = 1u << 31;
  static constexpr uint32_t k_countBits = k_closerWaits - 1;

  std::atomic<uint32_t> m_word{0};
  std::mutex m_lock;
  std::condition_variable m_fallen;
  int32_t m_closers = 0;  // guarded by `m_lock`
};

}  // namespace zyra
