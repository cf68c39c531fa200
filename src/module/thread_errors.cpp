/*
 * Keeps one error per thread id, found by linear search under the table's own lock.
 */
#include "module/thread_errors.h"

#include <algorithm>

#include "platform/thread.h"

namespace zyra {

int32_t threaderrortable::get() const {
  const uint32_t thread = platform::current_thread_id();
  std::lock_guard guard(m_lock);
  auto found =
      std::find_if(m_entries.begin(), m_entries.end(), [thread](const entry& e) { return e.threadId == thread; });
  // The code is copied out while the lock is held, because another thread's first failure may
  // reallocate the vector and invalidate `found`.
  return found == m_entries.end() ? ZYRAERR_NONE : found->error;
}

void threaderrortable::set(result code) {
  if (code.succeeded()) return;
  const uint32_t thread = platform::current_thread_id();
  std::lock_guard guard(m_lock);
  auto found =
      std::find_if(m_entries.begin(), m_entries.end(), [thread](const entry& e) { return e.threadId == thread; });
  if (found != m_entries.end()) {
    // Overwriting keeps one entry per thread: failures -2 then -5 leave a single entry holding -5.
    found->error = code.code();
  } else {
    m_entries.push_back({thread, code.code()});
  }
}

std::size_t threaderrortable::size() const {
  std::lock_guard guard(m_lock);
  return m_entries.size();
}

}  // namespace zyra
