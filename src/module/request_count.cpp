#include "module/request_count.h"

namespace zyra {

void request_count::enter() {
  std::lock_guard guard(m_lock);
  ++m_running;
}

void request_count::leave() {
  std::lock_guard guard(m_lock);
  --m_running;
  m_fallen.notify_all();
}

void request_count::wait_until_at_most(int32_t own) {
  std::unique_lock lock(m_lock);
  m_fallen.wait(lock, [&] { return m_running <= own; });
}

}  // namespace zyra
