#include "flatpanel/software_trigger.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "platform/time.h"

namespace zyra {

namespace {

// The window's margin over an exposure, and the readout time a frame period allows for.
constexpr double k_window_margin_ms = 5;
constexpr double k_readout_allowance_s = 0.1;
constexpr uint32_t k_poll_ms = 1;

}  // namespace

software_trigger::software_trigger(frame_gate& gate, clock_source clock)
    : m_gate(gate), m_clock(clock ? std::move(clock) : clock_source(clock_ms)) {
  m_startEvent.create();
  m_endEvent.create();
  m_timer.set_manualreset(true);
  m_timer.create();
}

result software_trigger::fire(int32_t kind, const exposure_now& now, const std::function<bool()>& isCapturing) {
  if (kind < 0) return 1;
  if (kind > 0) return ZYRAERR_INVALIDPARAM;
  // A set left from an earlier trigger must not answer this one.
  m_startEvent.reset();
  m_endEvent.reset();
  m_gate.mark_trigger_pending();
  m_requestMs = now_ms(true);
  const double m = now.minimum;
  const double e = now.exposure;
  double window = std::ceil((2 * e + m) * k_ms_per_s + k_window_margin_ms);
  if (now.transfersCountAsExposures) window += std::trunc(m * k_ms_per_s);
  m_windowMs = static_cast<int32_t>(std::clamp(window, 0.0, double{INT32_MAX}));
  const double period = std::ceil((e + m + k_readout_allowance_s) * k_ms_per_s);
  m_framePeriodMs = period;
  syncEvent& awaited = now.transfersCountAsExposures ? m_endEvent : m_startEvent;
  const auto waitMs = static_cast<uint32_t>(std::clamp(period, 0.0, double{INT32_MAX}));
  const bool signalled = awaited.wait(waitMs) == sync_wait::done;
  if (!isCapturing()) return ZYRAERR_NOTBUSY;
  if (!signalled) {
    m_gate.abandon_trigger();
    m_windowMs = 0;
    return ZYRAERR_NOTRIGGER;
  }
  m_doneMs = now_ms(true);
  m_windowMs = static_cast<int32_t>(std::clamp(std::ceil(e * k_ms_per_s + k_window_margin_ms), 0.0, double{INT32_MAX}));
  return 1;
}

int32_t software_trigger::remaining_ms() {
  const int32_t window = m_windowMs;
  if (window == 0) return 0;
  const int64_t since = int64_t{now_ms(false)} - std::max(m_doneMs.load(), m_requestMs.load());
  return since < window ? static_cast<int32_t>(window - since) : 0;
}

result software_trigger::prepare() {
  if (remaining_ms() > 0) {
    for (;;) {
      const int32_t window = m_windowMs;
      if (m_requestMs > m_doneMs) {
        // The last trigger's frame has not come yet.
        if (int64_t{now_ms(false)} - m_requestMs > window) break;
        if (window == 0) {
          platform::yield_processor();
        } else {
          platform::sleep_ms(k_poll_ms);
        }
        continue;
      }
      m_timer.set_ms(remaining_ms());
      static_cast<void>(m_timer.wait(platform::wait_infinite));
      if (remaining_ms() == 0 || int64_t{now_ms(false)} - m_doneMs > window) break;
    }
  }
  m_windowMs = 0;
  m_gate.clear_trigger_pending();
  return 1;
}

void software_trigger::wake() {
  m_startEvent.set();
  m_endEvent.set();
}

}  // namespace zyra
