// The register line camera's own calibrations: CAPTURE MODE DARK or SHADING CALIBRATION and a
// capture start switch the camera's corrections off and start the calibration in the camera; a
// thread watches the status until the camera reports the new data, then ends the "capture",
// records the outcome and switches the corrections back on. SUBTRACT and SHADING CORRECTION
// switch the corrections.
#include "specialline/register_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_callback.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Drives a calibration that the camera performs itself, with the poller standing in for the
// grabber. set_capturemode records the request, start_capture_hook passes it to start_calibration,
// and that method arms m_calibPoller; poll_calibration turns the status register into a verdict
// and finish_calibration acts on it. The steps share m_calibState for the outcome, m_calibPending
// for "still running" and m_calibRestore for the correction bits to switch back on. The correction
// setters change one bit of the same corrections register, so they and the calibration work on one
// held value.
constexpr uint32_t k_dark_bit = static_cast<uint32_t>(d46_correction::dark_subtraction);
constexpr uint32_t k_shading_bit = static_cast<uint32_t>(d46_correction::shading);

bool is_calibration(int32_t mode) {
  return mode == propvalue::capture_mode::dark_calibration || mode == propvalue::capture_mode::shading_calibration;
}

}  // namespace

// Nothing is sent to the camera here. The snapshot is what the later steps read to tell a dark
// from a shading calibration, so it must change together with the property.
result viewdept46::set_capturemode(int32_t mode) {
  property_at(prop_index::capture_mode).set_value(mode);
  m_captureModeSnapshot = mode;
  calib_state state = calib_state::normal;
  if (mode == propvalue::capture_mode::dark_calibration) state = calib_state::dark_requested;
  if (mode == propvalue::capture_mode::shading_calibration) state = calib_state::shading_requested;
  m_calibState = static_cast<uint32_t>(state);
  static_cast<void>(update_interframe_state());
  return ZYRA_OK;
}

result viewdept46::start_capture(int32_t frames) {
  // The camera calibrates by itself: the grabber takes no frames.
  if (is_calibration(m_captureModeSnapshot)) return ZYRA_OK;
  return viewgrab::start_capture(frames);
}

// A pending calibration counts as a capture although start_capture left the grabber idle, so the
// answer stays true until finish_calibration or a failed poller start clears m_calibPending.
bool viewdept46::is_capturing() { return m_calibPending != 0 || viewgrab::is_capturing(); }

result viewdept46::start_capture_hook(int32_t frames) {
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  const zyra_property& mode = property_at(prop_index::capture_mode);
  if (!mode.is_readable()) return ZYRAERR_UNREACH;
  const int32_t capture = m_captureModeSnapshot;
  if (capture == propvalue::capture_mode::dark_calibration) return start_calibration(true);
  if (capture == propvalue::capture_mode::shading_calibration) return start_calibration(false);
  return set(d46reg::capture_start, k_d46_command_go);
}

// Corrections go off first, then the calibration command goes out. If the register held both bits,
// a dark run writes 0 and remembers both, while a shading run writes the subtraction bit alone and
// remembers shading.
result viewdept46::start_calibration(bool dark) {
  m_calibState = static_cast<uint32_t>(dark ? calib_state::dark_running : calib_state::shading_running);
  const auto held = static_cast<uint32_t>(m_cmds.value(d46reg::corrections));
  // A dark calibration runs with both corrections off, a shading calibration keeps the subtraction.
  const uint32_t during = dark ? 0u : held & ~k_shading_bit;
  result started = set(d46reg::corrections, static_cast<int32_t>(during));
  if (started.succeeded()) {
    if (dark && (held & k_dark_bit) != 0) m_calibRestore.set(calib_restore::subtract);
    if ((held & k_shading_bit) != 0) m_calibRestore.set(calib_restore::shading);
    started = set(d46reg::calibration_command, dark ? k_d46_calibrate_dark : k_d46_calibrate_shading);
  }
  if (started.succeeded()) {
    // Set before the poller starts, because finish_calibration returns at once when nothing is
    // pending: a poll that ended quickly would otherwise be dropped.
    m_calibPending = 1;
    if (!m_calibPoller.start()) m_calibPending = 0;
    return started;
  }
  m_calibState = static_cast<uint32_t>(dark ? calib_state::dark_requested : calib_state::shading_requested);
  uint32_t back = during;
  if (m_calibRestore.has(calib_restore::subtract)) back |= k_dark_bit;
  if (m_calibRestore.has(calib_restore::shading)) back |= k_shading_bit;
  // Cleared here so that a later restore_corrections does not switch on bits left over from this
  // failed start.
  m_calibRestore = {};
  set(d46reg::corrections, static_cast<int32_t>(back)).ignore();  // the start's failure is the answer
  return started;
}

// No value means that there is no answer, either because the mode is not a calibration or because
// the status read failed; false means that the camera answered and the data is not there yet.
std::optional<bool> viewdept46::get_calibration_bit() {
  const int32_t mode = m_captureModeSnapshot;
  if (!is_calibration(mode)) return std::nullopt;
  if (query(d46reg::status).failed()) return std::nullopt;
  const auto status = static_cast<uint32_t>(m_cmds.value(d46reg::status));
  const uint32_t bit = mode == propvalue::capture_mode::dark_calibration
                           ? static_cast<uint32_t>(d46_status::dark_data)
                           : static_cast<uint32_t>(d46_status::shading_data);
  return (status & bit) != 0;
}

calibration_poll viewdept46::poll_calibration() {
  const std::optional<bool> confirmed = get_calibration_bit();
  // A status read that fails is reported as a failure, not as still running.
  if (!confirmed) return calibration_poll::failed;
  return *confirmed ? calibration_poll::done : calibration_poll::running;
}

// The remembered bits are added to the value held now, so other bits in the register survive. With
// nothing remembered, no write goes out.
void viewdept46::restore_corrections() {
  auto value = static_cast<uint32_t>(m_cmds.value(d46reg::corrections));
  const bool restore = !m_calibRestore.none();
  if (m_calibRestore.has(calib_restore::subtract)) value |= k_dark_bit;
  if (m_calibRestore.has(calib_restore::shading)) value |= k_shading_bit;
  m_calibRestore = {};
  if (restore) set(d46reg::corrections, static_cast<int32_t>(value)).ignore();  // nothing to tell the host
}

void viewdept46::finish_calibration(calibration_poll state) {
  if (m_calibPending == 0) return;
  {
    sync_lock held(m_viewMutex);
    const int32_t mode = m_captureModeSnapshot;
    const bool done = state == calibration_poll::done;
    if (mode == propvalue::capture_mode::dark_calibration) {
      if (done) {
        // Makes update_imageproc publish its choices again, since the new data decides whether a
        // correction can be switched on.
        m_changes.raise(prop_group::corrections);
        m_darkCalibDone = 1;
      }
      m_calibState = static_cast<uint32_t>(done ? calib_state::dark_done : calib_state::dark_failed);
    } else if (mode == propvalue::capture_mode::shading_calibration) {
      if (done) {
        m_changes.raise(prop_group::corrections);
        m_shadingCalibDone = 1;
      }
      m_calibState = static_cast<uint32_t>(done ? calib_state::shading_done : calib_state::shading_failed);
    }
    // Runs while m_calibPending is still set, so is_capturing does not turn false before the
    // corrections are back.
    restore_corrections();
    m_calibPending = 0;
  }
  // Last, so that the host the event wakes finds the calibration ended and its outcome recorded.
  if (m_owner != nullptr) m_owner->on_view_event(make_view_event(view_event::capture_stopped), 0.0);
}

result viewdept46::set_subtract(int32_t value) {
  d46cmd_long& corrections = m_cmds.number(d46reg::corrections);
  if (!corrections.is_writable() || !corrections.is_validvalue(static_cast<int32_t>(k_dark_bit)))
    return ZYRAERR_NOTSUPPORT;
  const auto held = static_cast<uint32_t>(corrections.get_value());
  // Read, change one bit, write back: the shading bit keeps its state. The property follows only
  // after the camera has accepted the write.
  const uint32_t next = value == propvalue::off_on::on ? held | k_dark_bit : held & ~k_dark_bit;
  ZYRA_TRY(set(d46reg::corrections, static_cast<int32_t>(next)));
  property_at(prop_index::subtract).set_value(value);
  return ZYRA_OK;
}

result viewdept46::set_shading(int32_t value) {
  d46cmd_long& corrections = m_cmds.number(d46reg::corrections);
  if (!corrections.is_writable() || !corrections.is_validvalue(static_cast<int32_t>(k_shading_bit)))
    return ZYRAERR_NOTSUPPORT;
  const auto held = static_cast<uint32_t>(corrections.get_value());
  const uint32_t next = value == propvalue::off_on::on ? held | k_shading_bit : held & ~k_shading_bit;
  ZYRA_TRY(set(d46reg::corrections, static_cast<int32_t>(next)));
  property_at(prop_index::shading_correction).set_value(value);
  return ZYRA_OK;
}

}  // namespace zyra
