// A calibration the camera runs by itself: the capture start asks the camera for it, the status
// worker looks every 100 ms how it stands and winds it up once, and a capture stop aborts it.
// Dark and shading sampling take two commands (16 asks, 17 samples once the control is idle
// again); the offset recalibration one, with BGR STATUS telling how it went.
//
// Locks: each look and the winding-up take the view mutex around their register traffic, never
// across a sleep; the worker is stopped with no lock held, since its look takes the mutex.
#include <optional>

#include "iidc2/gen2/view_base.h"
#include "platform/time.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/calibration_poller.h"
#include "viewcore/view_callback.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

// Control types of BGS, SHC and BGR CONTROL, for the register values 0, 8, 16, 17, 24, 25.
namespace control_type {
inline constexpr int32_t idle = 1;    // 0
inline constexpr int32_t abort = 2;   // 8
inline constexpr int32_t start = 3;   // 16
inline constexpr int32_t sample = 4;  // 17
}  // namespace control_type

// The correction modes' types: register 0 off, 1 on.
inline constexpr int32_t k_modeOn = 2;

// Combined trigger types: software with the calibration's own start, and plain software.
inline constexpr int32_t k_softwareCalibrationTrigger = 0x11;
inline constexpr int32_t k_softwareTrigger = 0x10;
inline constexpr uint32_t k_triggerRestoreBit = 0x1;

// The abort waits this long at most for the control to read idle, on the module's clock.
inline constexpr uint32_t k_controlWaitMs = 10000;

inline constexpr int32_t k_stopCommand = 2;  // ACQUISITION COMMAND type 2 stops the camera

// BGR STATUS types (register values 0, 1, 4 to 7, 17, 18 as the map answers them) and what OFFSET
// RECALIB STATUS shows for each; any other value shows NONE.
struct recalib_status_row {
  int32_t type;
  int32_t shown;
};
namespace ors = propvalue::offset_recalib_status;
constexpr recalib_status_row k_recalibStatuses[] = {
    {1, ors::good},       {2, ors::busy},      {5, ors::fail_get},  {6, ors::fail_make},
    {7, ors::fail_store}, {8, ors::fail_load}, {17, ors::not_dark}, {18, ors::unstable_temp},
};
constexpr int32_t k_recalibGoodType = 1;  // a status that cannot be read counts as register value 0

int32_t recalib_status_shown(int32_t type) {
  for (const recalib_status_row& row : k_recalibStatuses) {
    if (row.type == type) return row.shown;
  }
  return ors::none;
}

int32_t answer_of(uint32_t status) {
  const uint32_t state = status & gen2_calib::state_mask;
  if ((state & (gen2_calib::idle | gen2_calib::done)) != 0) return 1;
  return (state & gen2_calib::failed) != 0 ? -1 : 0;
}

const viewiidc2base::sampling_calibration k_dark{
    .kind = gen2_calib::dark,
    .captureMode = propvalue::capture_mode::dark_calibration,
    .control = &iidc2regmap::get_bgs_control,
    .run = &iidc2regmap::run_bgs_control,
    .setMode = &iidc2regmap::set_bgs_mode,
    .setBank = &iidc2regmap::set_bgs_bank,
    .correction = prop_index::subtract,
    .restore = calib_restore::subtract,
    .available = &viewgrab::m_darkCalibDone,
};
const viewiidc2base::sampling_calibration k_shading{
    .kind = gen2_calib::shading,
    .captureMode = propvalue::capture_mode::shading_calibration,
    .control = &iidc2regmap::get_shc_control,
    .run = &iidc2regmap::run_shc_control,
    .setMode = &iidc2regmap::set_shc_mode,
    .setBank = &iidc2regmap::set_shc_bank,
    .correction = prop_index::shading_correction,
    .restore = calib_restore::shading,
    .available = &viewgrab::m_shadingCalibDone,
};

}  // namespace

const gen2_calibration_row viewiidc2base::usb_calibration_row{.samples = true, .recalibStopWritten = true};
const gen2_calibration_row viewiidc2base::coax_calibration_row{.samples = false, .recalibStopWritten = false};

const viewiidc2base::sampling_calibration& viewiidc2base::dark_sampling() { return k_dark; }
const viewiidc2base::sampling_calibration& viewiidc2base::shading_sampling() { return k_shading; }

// ---- Start ----

result viewiidc2base::start_calibration(bool& writeCommand) {
  const gen2_calibration_row& row = calibration_row();
  writeCommand = !row.samples;  // the coaxial camera starts with the command, the USB grabber itself
  if (!is_readable(prop_index::capture_mode)) return ZYRA_OK;
  const int32_t mode = value_of(prop_index::capture_mode);
  m_calibRow = &row;  // the worker winds up by it without asking the view
  // The worker watches from here on; without one the camera's calibration is called off and what
  // the start switched off goes back, since nothing would wind it up.
  const auto watch = [this]() -> result {
    m_calibPending = 1;
    if (m_CalibStatThread->start()) return ZYRA_OK;
    abort_calibration();
    m_calibPending = 0;
    put_back_corrections();
    m_calibKind = (m_calibKind & ~gen2_calib::state_mask) | gen2_calib::idle;
    return ZYRAERR_NORESOURCE;
  };
  if (mode == propvalue::capture_mode::offset_recalib) {
    m_calibKind = gen2_calib::offset | gen2_calib::requested;
    if (!m_regmap->run_bgr_control(control_type::start, false)) {
      m_calibKind = gen2_calib::offset | gen2_calib::idle;
      return camera_write_failed();
    }
    writeCommand = false;
    return watch();
  }
  if (!row.samples) return ZYRA_OK;
  const sampling_calibration* kind = mode == propvalue::capture_mode::dark_calibration      ? &k_dark
                                     : mode == propvalue::capture_mode::shading_calibration ? &k_shading
                                                                                            : nullptr;
  if (kind == nullptr) return ZYRA_OK;
  m_calibKind = kind->kind | gen2_calib::requested;
  // Sampling sees the raw image: the corrections that are on go off until the calibration ends.
  const auto switch_off = [&](const sampling_calibration& correction) {
    if (!is_readable_as(correction.correction, propvalue::off_on::on)) return true;
    if (!(m_regmap.get()->*correction.setMode)(propvalue::off_on::off)) return false;
    m_calibRestore.set(correction.restore);
    return true;
  };
  bool started = (kind == &k_shading || switch_off(k_dark)) && switch_off(k_shading);
  if (started && is_readable_as(prop_index::trigger_source, propvalue::trigger_source::software) &&
      is_readable_as(prop_index::trigger_mode, propvalue::trigger_mode::normal)) {
    started = m_regmap->set_trigger_mode(k_softwareCalibrationTrigger);
    if (started) m_calibTriggerRestore |= k_triggerRestoreBit;
  }
  started = started && (kind == &k_dark ? start_darkcalib() : start_shadingcalib()).succeeded();
  if (!started) {
    put_back_corrections();
    m_calibKind = kind->kind | gen2_calib::idle;
    return ZYRAERR_CAMERAWRITEFAIL;
  }
  ZYRA_TRY(watch());
  writeCommand = true;
  return ZYRA_OK;
}

// What a calibration switched off goes back, however it ends: the corrections on and the plain
// software trigger.
void viewiidc2base::put_back_corrections() {
  if ((m_calibTriggerRestore.exchange(0) & k_triggerRestoreBit) != 0) {
    m_regmap->set_trigger_mode(k_softwareTrigger);  // what the camera refuses it shows at the next read
  }
  for (const sampling_calibration* kind : {&k_dark, &k_shading}) {
    if (!m_calibRestore.has(kind->restore)) continue;
    m_calibRestore.clear(kind->restore);
    (m_regmap.get()->*kind->setMode)(k_modeOn);
  }
}

bool viewiidc2base::is_capturing() {
  if (m_calibPending.load(std::memory_order_acquire) != 0) return true;
  return viewgrab::is_capturing();
}

// ---- The worker's look ----

int32_t viewiidc2base::poll_calibration() {
  sync_lock held(m_viewMutex);
  uint32_t status = m_calibKind;
  if (m_calibPending.load(std::memory_order_acquire) == 0) return answer_of(status);
  const int32_t mode = is_readable(prop_index::capture_mode) ? value_of(prop_index::capture_mode) : 0;
  if (m_calibRow->samples && mode == k_dark.captureMode) {
    step_sampling(k_dark, status);
  } else if (m_calibRow->samples && mode == k_shading.captureMode) {
    step_sampling(k_shading, status);
  } else if (mode == propvalue::capture_mode::offset_recalib) {
    step_recalibration(status);
  } else {
    status = gen2_calib::at_rest;
  }
  m_calibKind = status;
  return answer_of(status);
}

// While the control is busy, or cannot be read, nothing moves.
void viewiidc2base::step_sampling(const sampling_calibration& kind, uint32_t& status) {
  if ((m_regmap.get()->*kind.control)() != control_type::idle) return;
  if (status == (kind.kind | gen2_calib::requested)) {
    (m_regmap.get()->*kind.run)(control_type::sample, false, 0);  // a refusal shows as an idle control
    status = kind.kind | gen2_calib::running;
  } else if (status == (kind.kind | gen2_calib::running)) {
    status = kind.kind | gen2_calib::done;
  } else {
    status = kind.kind | gen2_calib::failed;
  }
}

void viewiidc2base::step_recalibration(uint32_t& status) {
  const std::optional<int32_t> control = m_regmap->get_bgr_control();
  if (!control.has_value()) return;
  zyra_property& shown = property_at(prop_index::offset_recalib_status);
  if (*control == control_type::abort || *control == control_type::start) {
    shown.set_value(ors::busy);
    return;
  }
  if (*control != control_type::idle) return;
  if (status == (gen2_calib::offset | gen2_calib::requested)) {
    shown.set_value(recalib_status_shown(m_regmap->get_bgr_status().value_or(k_recalibGoodType)));
    status = gen2_calib::offset | gen2_calib::done;
    return;
  }
  if (status != (gen2_calib::offset | gen2_calib::aborted)) status = gen2_calib::offset | gen2_calib::failed;
  shown.set_value(ors::none);
}

// ---- Winding up ----

void viewiidc2base::stop_camera_after_calibration() {
  if ((m_regmap->get_acquisition_command_caps().value_or(0) & k_acquisitionStopCap) == 0) return;
  const bool recalibrating = is_readable_as(prop_index::capture_mode, propvalue::capture_mode::offset_recalib);
  if (recalibrating && !m_calibRow->recalibStopWritten) {
    m_regmap->m_acqState = acquisition_stopped;
  } else {
    m_regmap->send_acquisition_command(k_stopCommand, false);  // a camera that refuses keeps its state
  }
}

void viewiidc2base::finish_calibration(int32_t /*success*/) {
  bool ended = false;
  {
    sync_lock held(m_viewMutex);
    stop_camera_after_calibration();
    put_back_corrections();
    ended = m_calibPending.exchange(0, std::memory_order_acq_rel) != 0;
    if (ended) {
      const uint32_t status = m_calibKind;
      for (const sampling_calibration* kind : {&k_dark, &k_shading}) {
        if (status == (kind->kind | gen2_calib::done)) (this->*kind->available) = 1;
      }
      m_changes.raise(prop_group::corrections | prop_group::camera_status);
      update_properties().ignore();  // a refresh that fails leaves its groups for the next one
    }
  }
  if (ended && m_owner != nullptr) m_owner->on_view_event(static_cast<uint32_t>(view_event::capture_stopped), 0);
}

// ---- Abort ----

// Polls the control until it reads idle or cannot be read, each look under the view mutex.
bool viewiidc2base::wait_control_idle(std::optional<int32_t> (iidc2regmap::*control)()) {
  const std::optional<bool> idle = poll_until(
      [&]() -> std::optional<bool> {
        sync_lock held(m_viewMutex);
        const std::optional<int32_t> type = (m_regmap.get()->*control)();
        if (!type.has_value()) return false;
        if (*type == control_type::idle) return true;
        return std::nullopt;
      },
      calibration_poll_interval_ms, k_controlWaitMs);
  return idle.value_or(false);
}

void viewiidc2base::abort_sampling(const sampling_calibration& kind) {
  bool sent = false;
  {
    sync_lock held(m_viewMutex);
    sent = (m_regmap.get()->*kind.run)(control_type::abort, false, 0);
  }
  if (sent) wait_control_idle(kind.control);
  m_calibKind = kind.kind | gen2_calib::aborted;
}

void viewiidc2base::abort_calibration() {
  const uint32_t status = m_calibKind;
  for (const sampling_calibration* kind : {&k_dark, &k_shading}) {
    if (status == (kind->kind | gen2_calib::requested) || status == (kind->kind | gen2_calib::running)) {
      abort_sampling(*kind);
      return;
    }
  }
  if (status != (gen2_calib::offset | gen2_calib::requested)) return;
  m_calibKind = gen2_calib::offset | gen2_calib::aborted;
  bool sent = false;
  {
    sync_lock held(m_viewMutex);
    sent = m_regmap->run_bgr_control(control_type::abort, false);
  }
  if (sent) wait_control_idle(&iidc2regmap::get_bgr_control);
}

// The worker's looks stop moving the calibration before the abort: one that saw the control idle
// after the abort command would take it for the camera ready to sample.
void viewiidc2base::end_calibration_for_stop() {
  bool pending = false;
  {
    sync_lock held(m_viewMutex);
    pending = m_calibPending.exchange(0, std::memory_order_acq_rel) != 0;
  }
  if (pending) abort_calibration();
  m_CalibStatThread->stop();
}

}  // namespace zyra
