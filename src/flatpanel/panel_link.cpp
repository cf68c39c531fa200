/*
 * Forwards each call on the panel's line to the grab object's serial port, keeping no state but
 * that reference.
 */
#include "flatpanel/panel_link.h"

#include "bridge/grab_object.h"
#include "bridge/serial_transaction.h"

namespace zyra {

result grab_panel_link::set_serial_settings(const char* settings) { return m_port.set_serial_settings(settings); }

result grab_panel_link::begin_channel() { return m_port.begin_channel(); }

// The port's result is dropped, so callers cannot learn whether closing failed.
void grab_panel_link::end_channel() { static_cast<void>(m_port.end_channel(false)); }

void grab_panel_link::set_serial_timeout(int32_t ms) { static_cast<void>(m_port.exchange_serial_timeout(ms)); }

result grab_panel_link::exchange(int32_t timeoutMs, const char* line, std::span<char> reply) {
  // The reply buffer goes before the text here, the reverse of this method's own parameters.
  return serial_sendrecv(m_port, timeoutMs, reply, line);
}

}  // namespace zyra
