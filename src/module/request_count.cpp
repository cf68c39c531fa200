#include "module/request_count.h"

namespace zyra {

void request_count::enter() { m_word.fetch_add(1, std::memory_order_acq_rel); }

void request_count::leave() {
  uint32_t word = m_word.load(std::memory_order_acquire);
  while ((word & k_closerWaits) == 0) {
    // Once this succeeds the object may be gone.
    if (m_word.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel, std::memory_order_acquire)) return;
  }
  std::lock_guard guard(m_lock);
  m_word.fetch_sub(1, std::memory_order_acq_rel);
  m_fallen.notify_all();
}

void request_count::wait_until_at_most(int32_t own) {
  std::unique_lock lock(m_lock);
  ++m_closers;
  // From here on no request leaves without the lock, so none falls unseen between the look and
  // the sleep.
  m_word.fetch_or(k_closerWaits, std::memory_order_acq_rel);
  m_fallen.wait(lock,
                [&] { return static_cast<int64_t>(m_word.load(std::memory_order_acquire) & k_countBits) <= own; });
  if (--m_closers == 0) m_word.fetch_and(k_countBits, std::memory_order_acq_rel);
}

}  // namespace zyra
