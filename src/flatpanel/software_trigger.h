// The software trigger of a free-running panel: a trigger marks the next frame that starts after
// it as the one to deliver, and the caller waits for that frame's exposure (or, without an
// exposure-end event, its transfer) for at most a frame period. A window after each trigger keeps
// the next one from coming before the previous frame can have been read out.
//
// `fire` blocks the caller's thread on an event that the capture hooks set; it holds no view lock,
// and a stop wakes it. `prepare` waits out the window on a timer by the platform clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/result.h"
#include "base/sync_objects.h"
#include "flatpanel/frame_gate.h"

namespace zyra {

class software_trigger final : public trigger_waiter {
 public:
  using clock_source = std::function<int64_t(bool roundUp)>;  // milliseconds

  explicit software_trigger(frame_gate& gate, clock_source clock = {});
  software_trigger(const software_trigger&) = delete;
  software_trigger& operator=(const software_trigger&) = delete;

  struct exposure_now {
    double minimum = 0;   // the shortest exposure, s
    double exposure = 0;  // EXPOSURE TIME, s
    bool transfersCountAsExposures = false;
  };
  // Fires a trigger of `kind` (0; a negative kind does nothing) and waits for its frame.
  result fire(int32_t kind, const exposure_now& now, const std::function<bool()>& isCapturing);
  // Waits until the window of the last trigger has passed; answers 1.
  result prepare();
  // Ms left of the window; 0 when none.
  int32_t remaining_ms();
  double frame_period_s() const { return m_framePeriodMs / k_ms_per_s; }
  // Wakes a caller waiting in `fire`; at stop.
  void wake();

  void on_trigger_exposure() override { m_startEvent.set(); }
  void on_trigger_frame() override { m_endEvent.set(); }

 private:
  static constexpr double k_ms_per_s = 1000.0;
  int32_t now_ms(bool roundUp) const { return static_cast<int32_t>(m_clock(roundUp)); }

  frame_gate& m_gate;
  clock_source m_clock;
  syncEvent m_startEvent;  // auto-reset
  syncEvent m_endEvent;
  syncTimer m_timer;  // manual-reset
  std::atomic<double> m_framePeriodMs{0};
  std::atomic<int32_t> m_requestMs{0};
  std::atomic<int32_t> m_doneMs{0};
  std::atomic<int32_t> m_windowMs{0};  // 0: no trigger pending
};

}  // namespace zyra
