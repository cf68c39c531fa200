// The software trigger of a VEXA camera. Who may fire depends on where the trigger comes from,
// and how it fires depends on the capture kind: most cameras take the grabber's trigger, the
// counted ones an "ACN" 1 with "ACQ", and a trigger-matching camera waits for the exposure that
// the trigger started.
#include "vexa/driver/capture_start.h"
#include "vexa/driver/vexa_view.h"

namespace zyra {
namespace {

// The answer of a kind-12 trigger during a calibration capture: fired, and the frame timer stays.
constexpr int32_t k_firedWithoutTimer = 3;

}  // namespace

bool viewvexa::may_fire_trigger(int32_t kind, bool& timer_only) {
  timer_only = false;
  const bool source_fires = is_triggersource_software() || is_masterpulse_software();
  const bool emulated = m_vexaFlags.has(vexa_driver_flag::internal_trigger_emulated);
  if (kind == k_hostTrigger && source_fires) return true;
  if (kind == k_firstTrigger && emulated) return true;
  if (m_vexaFlags.has(vexa_driver_flag::direct_fire_trigger)) {
    timer_only = kind == k_timerOnlyTrigger;
    return kind != k_unsupportedTrigger;
  }
  if (kind == k_softwareStartTrigger) return true;
  timer_only = kind == k_timerOnlyTrigger && m_viewFlags.has(grab_view_flag::frame_event_mode);
  return timer_only;
}

result viewvexa::fire_trigger(int32_t kind, int32_t argument) {
  if (argument != 0) return argument < 0 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  bool timer_only = false;
  if (!may_fire_trigger(kind, timer_only)) return ZYRAERR_NOTSUPPORT;
  if (!timer_only) {
    m_triggerPending = true;
    const result fired = fire_by_capture_kind();
    m_triggerPending = false;
    if (fired.failed() || fired.code() == k_firedWithoutTimer) return fired;
  }
  // The frames expected from now on count from this trigger.
  if (kind != k_firstTrigger) m_camstate.start_frame_timer();
  return ZYRA_OK;
}

result viewvexa::fire_by_capture_kind() {
  vexa_camstate& c = m_camstate;
  switch (c.m_captureKind) {
    case capture_kind::count_and_acquire:
      return send_count_and_acquire(1);
    case capture_kind::trigger_matching:
      // The next exposure end, or the stop, lets the trigger go.
      if (!m_captureSync.m_enabled) return ZYRAERR_NOTSUPPORT;
      m_captureSync.intqueue_wait_request();
      return ZYRA_OK;
    case capture_kind::sampled_calib:
      return fire_sampled_calib_trigger();
    case capture_kind::mon_start:
      return fire_monitor_trigger();
    default:
      m_grabber->fire_trigger(0).ignore();  // the camera's frame shows whether it took the trigger
      return ZYRA_OK;
  }
}

result viewvexa::fire_sampled_calib_trigger() {
  vexa_camstate& c = m_camstate;
  result fired = ZYRA_OK;
  if (c.m_cmdCC1.is_writable()) {
    fired = m_commands.send_command_noparam(c.m_cmdCC1);
  } else if (acquisition_start_suppressed()) {
    c.m_cmdACT.m_state |= cmd_state::dirty;
    fired = acquisition_start();
  } else {
    m_grabber->fire_trigger(0).ignore();
  }
  ZYRA_TRY(fired);
  const std::optional<int32_t> mode = capture_mode_of(m_properties);
  if (mode && *mode != propvalue::capture_mode::normal_data) {
    m_counters.softTriggerRearm = true;
    return result{k_firedWithoutTimer};
  }
  return ZYRA_OK;
}

result viewvexa::fire_monitor_trigger() {
  vexa_camstate& c = m_camstate;
  if (current_int(m_properties, prop_index::cmos_mode) == propvalue::cmos_mode::normal) {
    if (!c.m_cmdAMD.is_readable()) return send_count_and_acquire(1);
    if (c.m_startControlBits.has(start_control::software_start)) {
      ZYRA_TRY(m_commands.send_command_noparam(c.m_cmdMON));
      c.m_startControlBits.clear(start_control::software_start);
      return ZYRA_OK;
    }
    m_grabber->fire_trigger(0).ignore();
    return ZYRA_OK;
  }
  // The non-destructive readout: one trigger takes the frames skipped and those of one result.
  if (c.m_workBufferMode == 1) return send_count_and_acquire(c.m_workSkipFrames + c.m_ndReadCount);
  return ZYRA_OK;
}

}  // namespace zyra
