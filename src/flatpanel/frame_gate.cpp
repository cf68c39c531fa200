#include "flatpanel/frame_gate.h"

namespace zyra {

void frame_gate::start(bool softwareSource) {
  m_transferCount = 0;
  m_uncountedTransfers = 0;
  m_processedCount = 0;
  m_counting = 1;
  m_exposureCount = 0;
  m_skipFrames = softwareSource ? k_awaiting_trigger : k_skip_after_start;
  m_awaitsTriggers = softwareSource;
  m_transferPlace = 0;
  m_processedPlace = 0;
  m_passedPlace = 0;
}

// On the copy worker, once the triggered frame is delivered. The gate awaits the next trigger
// before the counts go back, and the event path's counts go back when it arms for that trigger:
// an event counted meanwhile cannot make the old counting pass a second frame.
void frame_gate::restart_counting() {
  m_skipFrames = k_awaiting_trigger;
  m_counting = 1;
  m_processedCount = 0;
}

// On the event path: a pending trigger starts the counting of its frames. Only the event path
// leaves the awaiting state, so nothing else moves it meanwhile. A pass left from a trigger given
// up is not this trigger's.
void frame_gate::arm_for_trigger() {
  if (m_skipFrames != k_awaiting_trigger) return;
  m_exposureCount = 0;
  m_transferCount = 0;
  m_passedPlace = 0;
  m_skipFrames = k_skip_after_start;
}

void frame_gate::abandon_trigger() {
  m_triggerPending = 0;
  if (!m_awaitsTriggers) return;
  int32_t armed = k_skip_after_start;
  m_skipFrames.compare_exchange_strong(armed, k_awaiting_trigger);
}

bool frame_gate::on_exposureend(const frame_gate_state& state) {
  const int32_t skip = m_skipFrames;
  if (skip < 0) return false;
  if (m_counting != 0) {
    const int32_t exposures = ++m_exposureCount;
    if (m_triggerPending != 0 && skip - m_processedCount == 1)
      if (m_waiter != nullptr) m_waiter->on_trigger_exposure();
    if (state.softwareSource) {
      if (exposures != skip + 1) return false;
    } else if (exposures <= skip) {
      return false;
    }
  }
  return !state.calibrationActive;
}

bool frame_gate::on_frametransferred(const frame_gate_state& state) {
  const int64_t place = ++m_transferPlace;
  if (state.softwareSource && m_triggerPending != 0) {
    arm_for_trigger();
    if (state.transfersCountAsExposures && m_skipFrames - m_processedCount == 1)
      if (m_waiter != nullptr) m_waiter->on_trigger_frame();
  }
  const int32_t skip = m_skipFrames;
  if (skip < 0) return false;
  if (m_counting != 0) {
    // A transfer counts once an exposure preceded it.
    int32_t transfers = m_transferCount;
    if (state.deviceExposure || state.transfersCountAsExposures || m_exposureCount != 0)
      transfers = ++m_transferCount;
    else
      ++m_uncountedTransfers;
    if (state.softwareSource) {
      if (transfers != skip + 1) return false;
    } else if (transfers <= skip) {
      return false;
    }
  }
  const bool pending = m_triggerPending.exchange(0) != 0;
  if (state.softwareSource) {
    // The triggered frame is here: whoever waits for it is told, also where a device that counts
    // its transfers ahead of its exposures gave no exposure signal for it; processing delivers it.
    if (pending && m_waiter != nullptr) {
      m_waiter->on_trigger_exposure();
      m_waiter->on_trigger_frame();
    }
    m_passedPlace = place;
  }
  return !state.calibrationActive;
}

gate_processing frame_gate::on_processframe(const frame_gate_state& state, bool imageopFrames) {
  const int64_t place = ++m_processedPlace;
  if (m_skipFrames < 0) return imageopFrames ? gate_processing::imageop : gate_processing::drop;
  if (m_counting != 0) {
    if (m_transferCount > 0) ++m_processedCount;
    if (state.softwareSource) return take_triggered_frame(place);
    if (!is_first_passed_frame(place)) return gate_processing::drop;
    m_counting = 0;
  }
  return gate_processing::process;
}

// After a start, the frames that the transfer hook drops are the first `m_skipFrames` transfers it
// counts and those it could not count; the first frame after them is delivered. By the frame's
// place among the capture's frames, so that a copy running behind or ahead of the events drops
// exactly the frames whose transfers the hook drops: a frame copied before its transfer came is
// taken to be counted, as every transfer after the first counted exposure is.
bool frame_gate::is_first_passed_frame(int64_t place) const { return place > m_skipFrames + m_uncountedTransfers; }

// In order, the frame that the transfer hook passed is the one that the processed count reaches;
// a copy that lags or leads counts frames of the wrong side of the trigger, so the place decides.
// A frame before the passed one, or any frame before a frame was passed, is not the triggered one.
gate_processing frame_gate::take_triggered_frame(int64_t place) {
  const int64_t passed = m_passedPlace;
  if (passed == 0 || place < passed) return gate_processing::drop;
  m_passedPlace = 0;
  restart_counting();
  return gate_processing::process;
}

}  // namespace zyra
