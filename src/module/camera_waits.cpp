// The camera object's side of its wait set: made ready at open, emptied at close, and the host's
// wait for capture events.
#include "module/camera_object.h"
#include "module/wait_set.h"
#include "viewcore/view_base.h"

namespace zyra {

result zyraview::create_waitset(bool trigger_emulation) {
  // A view that reports exposure ends itself needs no lost-frame watchdog.
  return m_waitSet->open(trigger_emulation, !m_view->has_deviceexposureevent());
}

void zyraview::destroy_waitset() { m_waitSet->close(); }

void zyraview::reset_waits(double emulation_interval) { m_waitSet->reset(emulation_interval); }

// The view names the report that shows its frame arrived; 0 leaves the wait set's own choice.
void zyraview::arm_watchdog(double period) { m_waitSet->arm_watchdog(period, m_view->m_watchdogEventBit); }

watchdog_indices zyraview::remember_watchdog() { return m_waitSet->watchdog_state(); }

void zyraview::restore_watchdog(watchdog_indices remembered) { m_waitSet->restore_watchdog(remembered); }

void zyraview::abort_waits(result reason) { m_waitSet->abort(reason); }

result zyraview::wait_event(uint32_t& mask, uint32_t timeout_ms, void* abort_handle) {
  if (mask == 0) return ZYRAERR_INVALIDPARAM;
  return m_waitSet->wait(mask, timeout_ms, static_cast<platform::os_handle>(abort_handle),
                         [this] { return m_view->has_missingframe_trouble(); });
}

}  // namespace zyra
