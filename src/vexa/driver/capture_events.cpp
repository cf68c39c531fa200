// The grabber's two events per frame, the end of the exposure and the end of the transfer, and the
// frame processing after them. They run on the event thread and the capture worker, from the
// counters and settings that the capture start prepared; the end of a calibration is the one step
// that sends commands from here.
#include <cstring>

#include "base/api_trace.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/capture_workers.h"
#include "viewcore/toolkit/host_stamps.h"

namespace zyra {
namespace {

namespace cm = propvalue::capture_mode;

// Answers of the transfer hook.
constexpr int32_t k_frameReady = 1;
constexpr int32_t k_frameTraced = 2;
constexpr int32_t k_calibEnded = static_cast<int32_t>(0x90000001u);
constexpr int32_t k_frameDropped = static_cast<int32_t>(0x90000002u);
// What the capture worker hands the host.
constexpr int32_t k_frameToHost = 2;
// The API trace of a point-trigger frame.
constexpr int32_t k_tracePointFrame = 0x1000E;
// The type whose point-trigger frames carry a marker in the first sample of their last row.
constexpr int32_t k_typeMarkerFrames = 92;
constexpr uint16_t k_markerSample = 1;

}  // namespace

bool is_marker_frame(const uint8_t* frame, int32_t width, int32_t height) {
  if (frame == nullptr || width <= 0 || height <= 0) return false;
  uint16_t sample = 0;
  std::memcpy(&sample, frame + (int64_t{height - 1} * width) * static_cast<int64_t>(sizeof sample), sizeof sample);
  return sample == k_markerSample;
}

void viewvexa::stamp_frame_event(int32_t event_bit) {
  const int32_t frames = m_captureSnapshot.bundle_in_one_buffer ? 1 : m_bufferLayoutB;
  m_hostStamps.on_event(*this, static_cast<host_event>(event_bit), frames);
}

void viewvexa::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

// ---- exposure end ----

bool viewvexa::exposure_matches_trigger() { return m_captureSync.intqueue_count_and_check(); }

result viewvexa::on_exposureend(int32_t /*argument*/, double /*value*/) {
  stamp_frame_event(static_cast<int32_t>(host_event::exposure_end));
  vexa_camstate& c = m_camstate;
  c.clear_capturing();
  // The first exposure of the capture: the next frames are timed from now.
  c.note_first_frame();
  if (m_usesReadoutGate && c.m_captureArmed != 0) m_readoutGate.enter();
  if (m_counters.pointTrigger) return result{0};
  if (m_counters.settings.readoutFormD && c.m_workBufferMode == 1) return result{0};
  if (is_counted_calibration()) return result{0};
  if (m_captureSync.m_enabled) return result{exposure_matches_trigger() ? 1 : 0};
  const bool passes = m_counters.bundle.frames == 0 ||
                      bundle_divider::pass(m_counters.bundle.exposureCountdown, m_counters.bundle.frames);
  return result{passes ? 1 : 0};
}

// ---- transfer ----

void viewvexa::check_calibration_memory(calib_target target) {
  vexa_camstate& c = m_camstate;
  // With a finish command the base view's delayed step finishes the calibration.
  if ((target == calib_target::dark ? c.m_cmdBGM : c.m_cmdSHM).is_writable()) return;
  if (target == calib_target::dark) {
    m_calibration.switch_corrections_on();
    m_calibration.set_state(calib_word(target, calib_step::done));
    return;
  }
  m_calibration.set_state(calib_word(target, calib_step::done));
  m_calibration.switch_corrections_on();
}

result viewvexa::end_calibration_frames(calib_target target, result r) {
  static_cast<void>(r);
  m_calibration.set_running(target, false);
  m_calibration.set_capture_active(false);
  m_calibration.advance(calib_word(target, calib_step::running), calib_word(target, calib_step::all_frames));
  check_calibration_memory(target);
  return result{k_calibEnded};
}

result viewvexa::repeat_rule() {
  if (m_counters.calibRepeatsLeft <= 0) return result{k_frameDropped};
  if (--m_counters.calibRepeatsLeft > 0) return result{k_frameDropped};
  m_counters.calibFramesLeft = -1;
  return result{k_calibEnded};
}

result viewvexa::account_shading_frame(result r) {
  const vexa_camstate& c = m_camstate;
  const capture_kind kind = c.m_captureKind;
  if (!m_calibration.is_running(calib_target::shading)) return result{k_frameDropped};
  if (kind == capture_kind::act_first) {
    check_calibration_memory(calib_target::shading);
    return r;
  }
  if (kind == capture_kind::host_counted_calib || kind == capture_kind::host_counted_calib_b ||
      kind == capture_kind::reconfigured_start || kind == capture_kind::host_counted_calib_c ||
      kind == capture_kind::sampled_calib || kind == capture_kind::counted_start_extra_time ||
      kind == capture_kind::calib_first) {
    if (c.m_captureOptionBits.has(capture_option::calib_repeat_counting)) return repeat_rule();
    if (--m_counters.calibFramesLeft > 0) return result{k_frameDropped};
  }
  return end_calibration_frames(calib_target::shading, r);
}

result viewvexa::account_dark_frame(result r) {
  vexa_camstate& c = m_camstate;
  const capture_kind kind = c.m_captureKind;
  if (!m_calibration.is_running(calib_target::dark)) {
    // The camera calibrated on its start command.
    if (m_calibration.advance(calib_word(calib_target::dark, calib_step::running),
                              calib_word(calib_target::dark, calib_step::done))) {
      if (kind == capture_kind::reconfigured_start) m_commands.set_command_char(c.m_cmdACT, 'S').ignore();
    } else {
      r = result{k_frameDropped};
    }
    m_changes.raise({}, prop_group::corrections);
    // Only a calibration that ended well has data to offer.
    if (m_calibration.state() == calib_word(calib_target::dark, calib_step::done)) m_darkCalibDone = 1;
    // The groups are updated by the host's next request, which applies the raised group under the
    // view's lock before it reads or sets anything: here the start hook may still be sending
    // commands and reading properties.
    return r;
  }
  if (kind == capture_kind::act_first) {
    check_calibration_memory(calib_target::dark);
    return r;
  }
  if (kind == capture_kind::host_counted_calib || kind == capture_kind::host_counted_calib_b ||
      kind == capture_kind::host_counted_calib_c || kind == capture_kind::sampled_calib ||
      kind == capture_kind::counted_start || kind == capture_kind::counted_start_extra_time ||
      kind == capture_kind::calib_first) {
    if (c.m_captureOptionBits.has(capture_option::calib_repeat_counting)) return repeat_rule();
    if (--m_counters.calibFramesLeft > 0) return result{k_frameDropped};
  } else if (kind == capture_kind::reconfigured_start) {
    m_commands.set_command_char(c.m_cmdACT, 'S').ignore();  // the calibration has its frame
  }
  return end_calibration_frames(calib_target::dark, r);
}

result viewvexa::account_calibration_frame(result r) {
  const std::optional<int32_t> mode = m_counters.settings.captureMode;
  if (mode == cm::shading_calibration) return account_shading_frame(r);
  if (mode == cm::dark_calibration) return account_dark_frame(r);
  return r;
}

result viewvexa::on_frametransferred(viewbase* /*source*/, uint32_t /*event_word*/, double /*value*/) {
  stamp_frame_event(static_cast<int32_t>(host_event::frame_transferred));
  vexa_camstate& c = m_camstate;
  // While device frames are announced on their own, their event ends the capturing state.
  if (!(m_settings.deviceFrameSwitch && !m_viewFlags.has(grab_view_flag::device_frame_events))) c.clear_capturing();
  c.note_periodic_frame();
  m_readoutGate.leave();
  result r{k_frameReady};
  if (m_counters.settings.captureMode) r = account_calibration_frame(r);
  if (m_counters.pointTrigger || (m_counters.settings.readoutFormD && c.m_workBufferMode != 0) ||
      m_captureSync.m_enabled) {
    r = result{k_frameTraced};
  }
  if (m_counters.bundle.frames == 0) return r;
  if (bundle_divider::pass(m_counters.bundle.transferCountdown, m_counters.bundle.frames)) return result{k_frameReady};
  return result{k_frameDropped};
}

// ---- frame processing ----

bool viewvexa::check_marker_frame(const uint8_t* frame) {
  apitrace_event(this, k_tracePointFrame);
  if (m_counters.pointSkipNext) {
    m_counters.pointSkipNext = false;
    return true;
  }
  if (m_camstate.m_typeCode != k_typeMarkerFrames) return false;
  if (!is_marker_frame(frame, m_counters.settings.imageWidth, m_counters.settings.imageHeight)) return false;
  m_counters.pointSkipNext = true;
  return true;
}

result viewvexa::process_calibframe(uint8_t* frame) {
  if (is_counted_calibration()) {
    if (m_counters.calibFramesLeft > 0) return result{calib_more_frames};
    m_calibration.wait_until_ended();
    return result{calib_capture_complete};
  }
  if (m_counters.pointTrigger) return result{check_marker_frame(frame) ? k_frameToHost : calib_more_frames};
  if (m_captureSync.m_enabled)
    return result{m_captureSync.intqueue_count_and_take() ? k_frameToHost : calib_more_frames};
  bundle_divider& bundle = m_counters.bundle;
  if (bundle.frames != 0) {
    if (bundle.processCountdown >= 1) {
      --bundle.processCountdown;
      return result{calib_more_frames};
    }
    bundle.processCountdown = bundle.frames - 1;
    if (frame == nullptr) return ZYRA_OK;
  }
  // A frame without pixels has nothing to combine or correct.
  if (frame == nullptr) return viewgrab::process_calibframe(frame);
  const vexa_camstate& c = m_camstate;
  const bool host_corrects = c.m_hostCorrectionBits.has(host_correction::driver_correction);
  if (m_counters.settings.readoutFormD) {
    if (c.m_workBufferMode == 0) return viewgrab::process_calibframe(frame);
    if (!combine_frames(frame)) return result{calib_more_frames};
    if (host_corrects) apply_host_correction(frame, correction_form::combined_frame);
    return result{k_frameToHost};
  }
  if (host_corrects) apply_host_correction(frame, correction_form::single_frame);
  return viewgrab::process_calibframe(frame);
}

void viewvexa::on_frameprocessed(bool sequence) {
  if (m_camstate.m_captureKind != capture_kind::count_and_acquire || !sequence) return;
  if (m_counters.settings.triggerInternal) return;
  m_commands.send_command_noparam(m_camstate.m_cmdACQ).ignore();  // the next trigger shows whether it was armed
}

// ---- the calibration's commands and the watch of its status ----

result viewvexa::start_darkcalib() {
  bool was_running = false;
  ZYRA_TRY(m_calibration.send_start(calib_target::dark, was_running));
  if (was_running) m_counters.calibFramesLeft = 0;
  return ZYRA_OK;
}

result viewvexa::start_shadingcalib() {
  bool was_running = false;
  ZYRA_TRY(m_calibration.send_start(calib_target::shading, was_running));
  if (was_running) m_counters.calibFramesLeft = 0;
  return ZYRA_OK;
}

result viewvexa::finish_darkcalib() { return m_calibration.finish_dark(); }

result viewvexa::finish_shadingcalib() { return m_calibration.finish_shading(m_counters.settings.shadingChannel); }

// One look at the camera's calibration status: 'F' finished, 'S' and 'B' still busy, anything
// else, and a status the camera does not give, ended without success.
calibration_poll viewvexa::poll_calibration_status() {
  const std::optional<calib_target> target = calib_target_of(m_counters.settings.captureMode);
  if (!target) return calibration_poll::failed;
  cmd_char& status = *target == calib_target::dark ? m_camstate.m_cmdBGQ : m_camstate.m_cmdSHQ;
  if (m_commands.query_command(status).failed()) return calibration_poll::failed;
  switch (status.get_value()) {
    case 'F':
      return calibration_poll::done;
    case 'S':
    case 'B':
      return calibration_poll::running;
    default:
      return calibration_poll::failed;
  }
}

void viewvexa::finish_watched_calibration(calibration_poll state) {
  const calib_target target = calib_target_of(m_counters.settings.captureMode).value_or(calib_target::shading);
  m_calibration.end_calibration(target, state == calibration_poll::done);
}

}  // namespace zyra
