#include "bridge/serial_port.h"

#include "base/clock.h"
#include "platform/time.h"

namespace zyra {

portbase3::portbase3() : m_timeoutStampMs(clock_ms(false)) {}

result portbase3::arm_delay(const char*) { return rearm_delay(); }

result portbase3::rearm_delay() {
  m_pendingDelayMs = m_delayMs;
  return ZYRA_OK;
}

result portbase3::mark_open(const char*) {
  m_pendingDelayMs = m_delayMs;
  m_opened = true;
  return ZYRA_OK;
}

result portbase3::wait_input() {
  if (m_pendingDelayMs != 0) platform::sleep_ms(static_cast<uint32_t>(m_pendingDelayMs));
  m_pendingDelayMs = 0;
  return ZYRA_OK;
}

int32_t portbase3::set_timeout(int32_t milliseconds) {
  const int32_t previous = m_timeoutMs;
  m_timeoutMs = milliseconds;
  m_timeoutStampMs = clock_ms(false);
  return previous;
}

int32_t portbase3::set_delay(int32_t milliseconds) {
  const int32_t previous = m_delayMs;
  m_delayMs = milliseconds;
  if (m_pendingDelayMs != 0) m_pendingDelayMs = milliseconds;
  return previous;
}

}  // namespace zyra
