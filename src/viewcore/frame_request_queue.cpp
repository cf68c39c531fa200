#include "viewcore/frame_request_queue.h"

#include "platform/handle.h"
#include "platform/time.h"

namespace zyra {

intqueue::intqueue() {
  m_wake.set_manualreset(true);
  m_wake.create();
}

bool intqueue::push_locked(int32_t value) {
  if (m_full) return false;
  m_entries[static_cast<size_t>(m_write)] = value;
  m_write = (m_write + 1) % capacity;
  m_full = m_write == m_read;
  return true;
}

bool intqueue::intqueue_push(int32_t value) {
  std::lock_guard<std::mutex> held(m_mutex);
  return push_locked(value);
}

bool intqueue::intqueue_pop(int32_t& value) {
  std::lock_guard<std::mutex> held(m_mutex);
  if (is_empty()) return false;
  value = m_entries[static_cast<size_t>(m_read)];
  m_read = (m_read + 1) % capacity;
  m_full = false;
  return true;
}

bool intqueue::intqueue_peek(int32_t& value) {
  std::lock_guard<std::mutex> held(m_mutex);
  if (is_empty()) return false;
  value = m_entries[static_cast<size_t>(m_read)];
  return true;
}

bool intqueue::intqueue_wait_request() {
  m_wake.reset();
  m_waiting = true;
  const bool woken = m_wake.wait(platform::wait_infinite) == sync_wait::done;
  // Cleared on every return, so that a reset waiting for the requester to leave ends.
  m_waiting = false;
  return woken;
}

bool intqueue::first_is(int32_t frame) {
  std::lock_guard<std::mutex> held(m_mutex);
  return !is_empty() && m_entries[static_cast<size_t>(m_read)] == frame;
}

bool intqueue::intqueue_count_and_check() {
  const int32_t frame = ++m_frameCounter;
  if (m_waiting.exchange(false)) {
    m_wake.set();
    std::lock_guard<std::mutex> held(m_mutex);
    push_locked(frame + 1);
  }
  return first_is(frame);
}

bool intqueue::intqueue_count_and_take() {
  const int32_t frame = ++m_secondCounter;
  std::lock_guard<std::mutex> held(m_mutex);
  if (is_empty() || m_entries[static_cast<size_t>(m_read)] != frame) return false;
  m_read = (m_read + 1) % capacity;
  m_full = false;
  return true;
}

void intqueue::intqueue_reset_when_idle() {
  if (m_waiting) {
    m_wake.set();
    while (m_waiting) platform::sleep_ms(request_queue_poll_ms);
  }
  // The flag is left to the requester, which clears it on its way out: cleared here, it would hide
  // a requester that began to wait since the look above, and no later reset would wake it.
  {
    std::lock_guard<std::mutex> held(m_mutex);
    m_entries = {};
    m_read = 0;
    m_write = 0;
    m_full = false;
  }
  m_frameCounter = 0;
  m_secondCounter = 0;
  m_wake.reset();
}

}  // namespace zyra
