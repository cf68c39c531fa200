#include "flatpanel/frame_gate.h"

namespace zyra {

void frame_gate::start(bool softwareSource) {
  m_transferCount = 0;
  m_processedCount = 0;
  m_counting = 1;
  m_exposureCount = 0;
  m_skipFrames = softwareSource ? k_awaiting_trigger : k_skip_after_start;
}

void frame_gate::restart_counting() {
  m_counting = 1;
  m_exposureCount = 0;
  m_transferCount = 0;
  m_processedCount = 0;
  m_skipFrames = k_awaiting_trigger;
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
  if (state.softwareSource && m_triggerPending != 0) {
    int32_t awaiting = k_awaiting_trigger;
    m_skipFrames.compare_exchange_strong(awaiting, k_skip_after_start);
    if (state.transfersCountAsExposures && m_skipFrames - m_processedCount == 1)
      if (m_waiter != nullptr) m_waiter->on_trigger_frame();
  }
  const int32_t skip = m_skipFrames;
  if (skip < 0) return false;
  if (m_counting != 0) {
    // A transfer counts once an exposure preceded it.
    int32_t transfers = m_transferCount;
    if (state.deviceExposure || state.transfersCountAsExposures || m_exposureCount != 0) transfers = ++m_transferCount;
    if (state.softwareSource) {
      if (transfers != skip + 1) return false;
    } else if (transfers <= skip) {
      return false;
    }
  }
  // The triggered frame is here: whoever waits for it is told, also where a device that counts its
  // transfers ahead of its exposures gave no exposure signal for it.
  if (state.softwareSource && m_triggerPending != 0 && m_waiter != nullptr) {
    m_waiter->on_trigger_exposure();
    m_waiter->on_trigger_frame();
  }
  m_triggerPending = 0;
  return !state.calibrationActive;
}

gate_processing frame_gate::on_processframe(const frame_gate_state& state, bool imageopFrames) {
  if (m_skipFrames < 0) return imageopFrames ? gate_processing::imageop : gate_processing::drop;
  if (m_counting != 0) {
    int32_t processed = m_processedCount;
    if (m_transferCount > 0) processed = ++m_processedCount;
    if (processed <= m_skipFrames) return gate_processing::drop;
    m_counting = 0;
    if (state.softwareSource) restart_counting();
  }
  return gate_processing::process;
}

}  // namespace zyra
