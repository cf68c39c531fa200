// A line sensor's capture: the setup sends what waits (pending settings, regions), the format step
// stops the line, waits for the camera to report ready and decides whether the capture-start
// command "CP" goes now or at the start. A calibration capture mode starts the camera's own
// calibration instead of the grabber. The frame hooks restart the line after each frame of the
// paced modes from what the setup took, never from a property.
#include <algorithm>
#include <array>

#include "base/clock.h"
#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/host_stamps.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;

constexpr int64_t k_readyWaitMs = 10000;
constexpr int32_t k_statusReady = 2;
constexpr int32_t k_statusNoTrigger = 21;
constexpr int32_t k_statusTooFrequent = 3;
constexpr int32_t k_restartTries = 3;
constexpr int64_t k_settleAfterErrorMs = 100;

bool calibrates(int32_t captureMode) {
  return captureMode == cm::dark_calibration || captureMode == cm::shading_calibration ||
         captureMode == cm::tap_gain_calibration;
}

}  // namespace

result viewxline::setup_capture(int32_t kind, int32_t frames) {
  if (is_capturing()) return ZYRAERR_BUSY;
  if (const result pending = apply_pending_settings(); pending.failed()) return pending;
  if (m_grabber->get_camera_kind() == GRABKIND_LINESENSOR) {
    const bool running = operating_mode() != 0 || m_cmdset.get_linerate_direction() != line_direction::forward;
    const bool paced = m_cmdset.m_sensorClass == sensor_class::tdi_paced;
    m_grabber->set_item1004063(paced && running ? 0 : 1).ignore();
  }
  return viewgrab::setup_capture(kind, frames);
}

result viewxline::setup_captureformat(int32_t& frames) {
  apply_pending_settings().ignore();  // the setup answered these already; a second refusal shows there
  if (const result regions = send_capture_regions(); regions.failed()) return regions;
  xcmdset& s = m_cmdset;
  const int32_t m = operating_mode();
  const line_direction d = s.get_linerate_direction();
  const sensor_class w = s.m_sensorClass;
  bool sendNow = false;
  bool sendAtStart = false;
  if (!s.is_tdi()) {
    sendNow = s.m_modelApiLevel >= xcmdset::k_apiLevel320;
  } else {
    m_triggerPending.store(0);
    const double exposure = s.m_cmdET.effective_value();
    if (w == sensor_class::tdi_paced) {
      if (m == line_mode::external_lines) {
        sendAtStart = true;
      } else if (m == line_mode::paced || m == line_mode::paced_software) {
        for (const pace_entry& entry : pace_table())
          if (exposure > entry.interval) return ZYRAERR_WRONGPROPERTYVALUE;
        sendNow = true;
      } else if (m == line_mode::area_paced) {
        if (d == line_direction::stopped) return ZYRAERR_WRONGPROPERTYVALUE;
        sendNow = true;
      } else {
        sendNow = true;
      }
    } else if (m == line_mode::area) {
      if (w == sensor_class::tdi) {
        sendAtStart = true;
      } else if (d != line_direction::forward) {
        return ZYRAERR_WRONGPROPERTYVALUE;
      } else {
        sendNow = true;
      }
    } else if (m == line_mode::start_enabled) {
      sendNow = true;
    }
  }
  result last = m_transport.send_command(s.m_cmdSP);
  // The camera reports ready (or waiting for a trigger) once the line has stopped.
  const int64_t until = clock_ms(false) + k_readyWaitMs;
  while (true) {
    if (clock_ms(false) >= until) return ZYRAERR_UNREACH;
    const std::optional<int32_t> status = status_value();
    if (!status.has_value()) continue;
    if (*status == k_statusReady || *status == k_statusNoTrigger) break;
    if (*status == k_statusTooFrequent) return ZYRAERR_TOOFREQUENTTRIGGER;
  }
  if (s.m_cmdGM.is_writable()) last = m_transport.set_xGM(s.m_cmdGM, m);
  if (sendAtStart) m_sendCpAtStart.store(1);
  if (sendNow) last = m_transport.send_command(s.m_cmdCP);
  if (last.failed()) return last;
  m_capture = {.cls = w,
               .operatingMode = m,
               .paced = is_readable(pi::pace_control_mode),
               .cameraRecord = m_grabber->get_camera_kind() == GRABKIND_LINESENSOR,
               .aligned = is_aligned_output()};
  ZYRA_TRY(viewgrab::setup_captureformat(frames));
  // The aligned output withholds the capture's first frame: a snap takes one camera frame more
  // than it delivers, or it would wait for a frame that never comes.
  if (m_capture.aligned && frames > 0) ++frames;
  return ZYRA_OK;
}

result viewxline::start_capture(int32_t frames) {
  // Before the grabber runs: its first frame may be copied before the start returns.
  if (is_aligned_output()) {
    sync_lock hold(m_lineBuffer.mutex());  // the copy thread assembles under it
    m_lineBufferIndex = -1;                // the first frame only fills the line buffer
  }
  // The camera calibrates by itself; the grabber has nothing to capture meanwhile.
  if (calibrates(value_of(pi::capture_mode, cm::normal_data))) return ZYRA_OK;
  return viewgrab::start_capture(frames);
}

bool viewxline::is_capturing() { return m_calibPending.load() != 0 || viewgrab::is_capturing(); }

result viewxline::start_capture_hook(int32_t frames) {
  if (m_sendCpAtStart.exchange(0) != 0)
    static_cast<void>(m_transport.send_command(m_cmdset.m_cmdCP));  // the camera may run already
  const int32_t mode = value_of(pi::capture_mode, cm::normal_data);
  if (!calibrates(mode)) return viewgrab::start_capture_hook(frames);
  xcmdset& s = m_cmdset;
  result sent = ZYRA_OK;
  if (mode == cm::dark_calibration) {
    const bool analog = value_of(pi::darkcalib_target, 0) == propvalue::darkcalib_target::analog;
    sent = m_transport.send_command(analog ? s.m_cmdAA : s.m_cmdDB);
  } else if (mode == cm::shading_calibration) {
    sent = m_transport.send_command(s.m_cmdBA);
  } else {
    const int32_t method = value_of(pi::tap_gain_calib_method, 1) - 1;
    const zyra_property* memory = prop(pi::tap_calib_base_data_memory);
    if (s.m_cmdGA2.is_available()) {
      sent = m_transport.set_xlong2(s.m_cmdGA2, value_of(pi::tap_calib_base_data_memory, 0), method);
    } else {
      const auto first = memory != nullptr ? static_cast<int32_t>(memory->get_elementvalue(1)) : 0;
      const auto second = memory != nullptr ? static_cast<int32_t>(memory->get_elementvalue(2)) : 0;
      sent = m_transport.set_xlongs(s.m_cmdGA3, {first, second, method});
    }
    if (sent.succeeded()) m_correctionLoaded = 0;
  }
  if (sent.failed()) {
    const std::optional<int32_t> status = status_value();
    const auto show = [&](int32_t trigger, int32_t calibration) {
      if (zyra_property* p = prop(pi::camera_status_input_trigger)) p->set_value(trigger);
      if (zyra_property* p = prop(pi::camera_status_calibration)) p->set_value(calibration);
    };
    namespace trig = propvalue::camera_status_input_trigger;
    namespace cal = propvalue::camera_status_calibration;
    if (status == k_statusNoTrigger) {
      show(trig::none, cal::no_trigger);
      return ZYRAERR_NOTRIGGER;
    }
    if (status == k_statusTooFrequent) {
      show(trig::too_frequent, cal::too_frequent_trigger);
      return ZYRAERR_TOOFREQUENTTRIGGER;
    }
    show(trig::good, cal::not_yet);
    return ZYRAERR_NOTIMPLEMENT;
  }
  const int32_t status = begin_calibration();
  constexpr std::array<int32_t, 3> k_tableFailures{30, 31, 32};
  if (std::ranges::find(k_tableFailures, status) != k_tableFailures.end()) {
    show_camera_status(status);
    end_calibration(false);
  } else {
    m_StatusThread->start();
  }
  return viewgrab::start_capture_hook(frames);
}

result viewxline::stop_capture_hook(int32_t reason) {
  xcmdset& s = m_cmdset;
  if (m_calibPending.load() != 0) {
    static_cast<void>(m_transport.send_command(s.m_cmdSP));
    abort_calibration();
  } else if (s.m_sensorClass == sensor_class::tdi_paced) {
    m_triggerPending.store(0);
    static_cast<void>(m_transport.send_command(s.m_cmdSP));
  } else if (s.m_modelApiLevel >= xcmdset::k_apiLevel320) {
    if (s.is_frame_mode() || s.m_cmdGM.value() == line_mode::start_enabled)
      static_cast<void>(m_transport.send_command(s.m_cmdSP));
  }
  return viewgrab::stop_capture_hook(reason);
}

result viewxline::on_exposureend(int32_t, double) {
  m_hostStamps.on_event(*this, host_event::exposure_end, is_bundle_inonebuffer() ? 1 : m_bufferLayoutB);
  return ZYRA_OK;
}

result viewxline::on_frametransferred(viewbase*, uint32_t, double) {
  result answer = ZYRA_OK;
  if (m_capture.paced && m_capture.operatingMode != line_mode::free_run) {
    m_triggerPending.store(0);
    answer = m_transport.send_command(m_cmdset.m_cmdSP);
  }
  m_hostStamps.on_event(*this, host_event::frame_transferred, is_bundle_inonebuffer() ? 1 : m_bufferLayoutB);
  return answer;
}

void viewxline::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

result viewxline::copy_grabberframe(uint8_t* destination, int32_t frame, int32_t buffer, bool last_of_snap) {
  const result copied = viewgrab::copy_grabberframe(destination, frame, buffer, last_of_snap);
  if (last_of_snap) return copied;
  if (m_capture.cls == sensor_class::tdi_paced && m_capture.cameraRecord) {
    m_grabber->suspend_acquisition(0).ignore();
    m_grabber->resume_acquisition().ignore();
  }
  if (m_capture.paced && m_capture.operatingMode != line_mode::free_run) restart_line();
  return copied;
}

void viewxline::restart_line() {
  for (int32_t attempt = 0; attempt < k_restartTries; ++attempt)
    if (m_transport.send_command(m_cmdset.m_cmdCP).succeeded()) return;
}

// A paced sensor on its own channel that free-runs stops its line when a transfer fails: the
// grabber pauses, the camera settles and takes "CP" again.
void viewxline::on_capture_error() {
  if (m_capture.cls != sensor_class::tdi_paced || !m_capture.paced || !m_capture.cameraRecord ||
      m_capture.operatingMode != line_mode::free_run)
    return;
  m_grabber->suspend_acquisition(0).ignore();
  sleep_ms(k_settleAfterErrorMs);
  restart_line();
  m_grabber->resume_acquisition().ignore();
}

}  // namespace zyra
