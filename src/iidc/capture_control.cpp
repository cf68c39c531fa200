// Capture of an IIDC camera: the subarray written before each capture, the calibration capture
// modes, software triggers and their synchronisation, the frame events and the stamps they take.
// The frame events run on the bridge's thread and take no view mutex.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/model_match.h"
#include "base/sync_objects.h"
#include "iidc/iidc_view.h"
#include "platform/time.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/host_stamps.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace capmode = propvalue::capture_mode;

constexpr int32_t k_forwardCalibrationFrames = static_cast<int32_t>(0x80000000u);
constexpr int32_t k_sweepFrameForwarding = 1;
constexpr int32_t k_correctionOff = 1;
constexpr int32_t k_correctionOn = 2;
constexpr int32_t k_bridgeTriggerNormal = 1;
constexpr int32_t k_exposureByReadout = 0x2000000;
constexpr int32_t k_specialTriggerCode = static_cast<int32_t>(0xFE011428u);
constexpr int32_t k_triggerFiredAndDone = 3;
constexpr int32_t k_softwareKindSync = 4;
constexpr int32_t k_softwareKindStart = 3;
constexpr int32_t k_frameEventModeHead = 2;
constexpr int32_t k_triggerSourceInternal = 1;
constexpr double k_emulationInterval = 0.005;
constexpr int32_t k_timestampByModule = 2;
constexpr int32_t k_lineSensorWindow = 1;

// The extension blocks the bridge serves itself.
constexpr std::array<uint32_t, 3> k_bridgeExtensions{0x40108161, 0x80108161, 0x80108162};

int32_t capture_mode(const property_table& table) { return readable_int(table, prop_index::capture_mode).value_or(1); }

}  // namespace

int32_t viewiidc::subarray_mode() { return readable_int(m_properties, prop_index::subarray_mode).value_or(1); }

result viewiidc::setup_capture(int32_t kind, int32_t frames) {
  ZYRA_TRY(apply_subarray());
  iidc_rect rect;
  if (!calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
  const int32_t key = current_binning_key();
  if (!is_variant_split_binning(key)) {
    if (is_variant_uniform_binning(key)) ZYRA_TRY(m_grabber->clear_item20072e3());
    if (m_isZ6120 != 0 && is_sensormode_line()) {
      rect.top = 0;
      rect.height = k_lineSensorWindow;
    }
    if (m_modelFlags.has(iidc_model_flag::auto_corner_readout)) {
      ZYRA_TRY(apply_auto_cornerreadout(rect.left, rect.top, rect.height));
    }
    ZYRA_TRY(write_subarray(rect));
  }
  ZYRA_TRY(m_grabber->set_item1007051(m_frameEventMode != 0 ? 1 : kind));
  return viewgrab::setup_capture(kind, frames);
}

result viewiidc::start_capture(int32_t frames) {
  m_stopMarked = false;
  if (capture_mode(m_properties) == capmode::back_focus_calibration) {
    ZYRA_TRY(m_grabber->set_item1007061(k_sweepFrameForwarding));
    m_backFocus->begin_capture();
    m_viewFlags.set(grab_view_flag::device_frame_events);  // with or without a sweep
  } else {
    m_backFocus->clear();
    clear_deviceeventforwarding();  // exposure ends go to the host again
  }
  // An emulated internal trigger waits on the external edge until a capture starts; then the
  // camera runs on its own clock. Every camera that emulates it does so, not only those with the
  // area trigger interface.
  constexpr int32_t k_syncReadoutMode = 128;
  const bool areaInterface = is_sensormode_area() && m_modelFlags4.has(iidc_model_flag4::area_trigger_interface);
  if (m_trigger && areaInterface && is_syncreadout()) {
    ZYRA_TRY(m_trigger->apply_triggermode(k_syncReadoutMode, k_syncReadoutMode));
    ZYRA_TRY(m_trigger->apply_tdi_triggerinterface());
  } else if (m_trigger && m_trigger->emulates_internal_trigger()) {
    ZYRA_TRY(m_trigger->apply_bridgemode(k_bridgeTriggerNormal));
  }
  return viewgrab::start_capture(frames);
}

result viewiidc::setup_captureformat(int32_t& frames) {
  switch (capture_mode(m_properties)) {
    case capmode::dark_calibration:
      frames = readable_int(m_properties, prop_index::darkcalib_samples).value_or(1);
      if (readable_equals(m_properties, prop_index::subtract, k_correctionOn)) {
        m_calibRestore.set(calib_restore::subtract);
        set_subtract(k_correctionOff).ignore();  // the calibration runs on uncorrected frames either way
      }
      if (readable_equals(m_properties, prop_index::shading_correction, k_correctionOn)) {
        m_calibRestore.set(calib_restore::shading);
        set_shading(k_correctionOff).ignore();
      }
      // A calibration that does not start leaves the corrections as the host had them, and no
      // frame is taken for a calibration sample.
      if (result ready = begin_calibration_frames(); ready.failed()) return ready;
      if (result started = start_darkcalib(); started.failed()) return abandon_calibration(started);
      m_calibState = static_cast<uint32_t>(calib_state::dark_running);
      break;
    case capmode::shading_calibration:
      frames = readable_int(m_properties, prop_index::shading_calib_samples).value_or(1);
      if (readable_equals(m_properties, prop_index::shading_correction, k_correctionOn)) {
        m_calibRestore.set(calib_restore::shading);
        set_shading(k_correctionOff).ignore();
      }
      if (result ready = begin_calibration_frames(); ready.failed()) return ready;
      if (result started = start_shadingcalib(); started.failed()) return abandon_calibration(started);
      m_calibState = static_cast<uint32_t>(calib_state::shading_running);
      break;
    case capmode::kvx_focus:
    case capmode::kvx_focus_imaging:
      frames = 1;
      ZYRA_TRY(m_grabber->set_item1007061(k_forwardCalibrationFrames));
      m_calibState = static_cast<uint32_t>(calib_state::focus_running);
      write_usbmode_register(1).ignore();  // only the USB view has the register
      break;
    default:
      break;
  }
  return viewgrab::setup_captureformat(frames);
}

result viewiidc::write_usbmode_register(int32_t) { return ZYRAERR_UNREACH; }

result viewiidc::begin_calibration_frames() {
  const result forwarded = m_grabber->set_item1007061(k_forwardCalibrationFrames);
  return forwarded.failed() ? abandon_calibration(forwarded) : forwarded;
}

result viewiidc::abandon_calibration(result failure) {
  switch_corrections_back();
  return failure;
}

// The corrections a calibration capture switched off go on again.
void viewiidc::switch_corrections_back() {
  if (m_calibRestore.has(calib_restore::subtract)) set_subtract(k_correctionOn).ignore();  // as it was before
  if (m_calibRestore.has(calib_restore::shading)) set_shading(k_correctionOn).ignore();
  m_calibRestore = {};
}

// A calibration or focus capture runs with the camera's trigger and exposure set for it: they are
// taken back around the wait for the camera's calibration. The first failed restore is answered.
result viewiidc::end_calibration_capture() {
  result answer = ZYRA_OK;
  constexpr int32_t k_exposureFeature = iidc_feature::exposure;
  constexpr int32_t k_exposureByShutter = 0x1000000;
  bool restoreControl = false;
  // The exposure the camera had, when it must be put back (a plain value: the thread sanitizer's
  // build cannot follow an optional through the calls below).
  double savedExposure = 0;
  bool exposureSaved = false;
  const zyra_property* control = m_properties.device(prop_index::exposure_time_control);
  if (control != nullptr && control->is_writable()) {
    restoreControl = control->get_int() != 1;
  } else if (m_exposureAccess && m_exposureAccess->exposure_feature() == k_exposureFeature) {
    double exposure = 0;
    exposureSaved = m_grabber->get_feature_value_by_index(k_exposureFeature, &exposure).succeeded();
    savedExposure = exposure;
  }
  int32_t savedMode = 0;
  if (!is_triggersource_internal() && m_grabber->get_trigger_mode(&savedMode).succeeded()) {
    m_grabber->set_trigger_mode(k_bridgeTriggerNormal).ignore();  // restored below
  }
  if (restoreControl) restoreControl = m_grabber->set_item20071b3(k_exposureByReadout).succeeded();
  if (exposureSaved) {
    double initial = 0;
    const bool written =
        m_grabber->get_feature_attr_by_index(k_exposureFeature, nullptr, nullptr, nullptr, nullptr, &initial)
            .succeeded() &&
        m_exposureAccess->write_exposure_feature(initial).succeeded();
    exposureSaved = written;
  }
  // A calibration stopped while it runs ends on the camera first, and then counts as failed.
  if (m_calibState.load() == static_cast<uint32_t>(calib_state::dark_running) && wait_darkcalib_ready().succeeded()) {
    m_calibState = static_cast<uint32_t>(calib_state::dark_failed);
  } else if (m_calibState.load() == static_cast<uint32_t>(calib_state::shading_running) &&
             wait_shadingcalib_ready().succeeded()) {
    m_calibState = static_cast<uint32_t>(calib_state::shading_failed);
  }
  const auto keep_first = [&answer](result done) {
    if (done.failed() && !answer.failed()) answer = done;
  };
  if (savedMode != 0) keep_first(m_grabber->set_trigger_mode(savedMode));
  if (exposureSaved) keep_first(m_exposureAccess->write_exposure_feature(savedExposure));
  if (restoreControl) keep_first(m_grabber->set_item20071b3(k_exposureByShutter));
  return answer;
}

// A failed restore after a calibration is answered, but the grabber is stopped all the same.
result viewiidc::stop_capture() {
  result answer = ZYRA_OK;
  if ((m_calibState.load() & calib_state_step_mask) == calib_state_running_step) answer = end_calibration_capture();
  m_stopMarked = true;  // a register wait on the frame path gives up now
  const result stopped = viewgrab::stop_capture();
  if (stopped.succeeded() && m_softTrigger != 0) m_firstTriggerTime = 0;
  return answer.failed() ? answer : stopped;
}

// The grabber's events may already be arriving and read the flag word: it is written only when the
// forwarding was on.
void viewiidc::clear_deviceeventforwarding() {
  if (m_viewFlags.has(grab_view_flag::device_frame_events)) m_viewFlags.clear(grab_view_flag::device_frame_events);
}

result viewiidc::prepare_firetrigger() { return ZYRA_OK; }

result viewiidc::fire_trigger(int32_t mode, int32_t argument) {
  // The bridge's special code is itself negative; any other negative code fires nothing.
  if (argument != k_specialTriggerCode && argument < 0) return ZYRA_OK;
  if (argument != 0 && argument != k_specialTriggerCode) return ZYRAERR_INVALIDPARAM;
  const bool sync = m_softTrigger != 0;
  if (mode == k_softwareKindSync && sync && m_softTriggerTarget != 0 && m_softTriggerArmed == 0 &&
      m_softTriggerDone == 0) {
    m_softTriggerDone = 1;
    reread_trigger_group();
    return ZYRA_OK;
  }
  if (sync && m_softTriggerTarget != 0 && m_softTriggerArmed != 0 && m_softTriggerDone == 0) {
    ZYRA_TRY(m_grabber->start_capture(m_softTriggerCount));
    if (m_softTriggerMode == 1 && m_trigger) m_trigger->apply_bridgemode(k_bridgeTriggerNormal).ignore();
    m_softTriggerDone = 1;
    reread_trigger_group();
    return ZYRA_OK;
  }
  if (m_secondHead != 0 && m_frameEventMode == k_frameEventModeHead && mode != k_softwareKindStart) return ZYRA_OK;
  result answer = ZYRA_OK;
  if (trigger_in_register()) {
    // The old firmware fires on the register's inversion bit; the newer one on the bridge's trigger.
    if (m_oldTriggerFirmware) {
      m_vendorRegs.triggerInvert = true;
      ZYRA_TRY(write_reg_11e0(false));
    } else {
      ZYRA_TRY(m_grabber->fire_trigger(0));
    }
  } else {
    ZYRA_TRY(m_grabber->fire_trigger(argument));
    if (argument == k_specialTriggerCode || m_grabber->get_item2007482() != 0) answer = k_triggerFiredAndDone;
  }
  const bool held = m_trigger && m_trigger->holds_trigger();
  if (!is_triggermode_start() && !held && mode != k_softwareKindStart) m_triggerPending = 1;
  return answer;
}

double viewiidc::get_frameperiod() { return 0.0; }

bool viewiidc::is_primarybuffer_mode() {
  if (capture_mode(m_properties) == capmode::back_focus_calibration || is_colorcoding_12bit()) return false;
  constexpr int32_t k_primaryDirect = 2;
  if (readable_equals(m_properties, prop_index::primary_buffer_mode, k_primaryDirect)) return true;
  return m_frameTracking.has(frame_tracking::embedded_stamp);
}

result viewiidc::access_extparam(std::span<uint8_t> block, int32_t request) {
  uint32_t id = 0;
  constexpr size_t k_idOffset = 4;
  if (block.size() < k_idOffset + sizeof id) return ZYRAERR_INVALIDPARAM;
  std::memcpy(&id, block.data() + k_idOffset, sizeof id);
  if (std::find(k_bridgeExtensions.begin(), k_bridgeExtensions.end(), id) == k_bridgeExtensions.end()) {
    return ZYRAERR_UNKNOWNPARAMID;
  }
  return m_grabber->forward_paramblock(block.data(), static_cast<int32_t>(block.size()), request);
}

// The module stamps a frame at its exposure end, or at its transfer where the sensor reads lines
// or the grabber reports no exposure ends: no exposure end would ever stamp those frames.
result viewiidc::get_timestamp_event(int32_t& event) {
  if (readable_equals(m_properties, prop_index::time_stamp_producer, k_timestampByModule))
    return viewbase::get_timestamp_event(event);
  event = static_cast<int32_t>(host_event::frame_transferred);
  return ZYRA_OK;
}

result viewiidc::get_timestamp_kind(stamp_kind& kind) {
  kind = m_frameTimes.kind();
  return ZYRA_OK;
}

stamp_kind viewiidc::get_frameinfo_kind() { return stamp_kind::host_counter; }

result viewiidc::get_viewlayout(int32_t& layout) {
  layout = 1;
  return ZYRA_OK;
}

// Texts the base does not know come from the bridge; the correction text too, since the camera
// corrects its frames itself.
result viewiidc::get_devicestring(int32_t id, char* buffer, int32_t size) {
  constexpr int32_t k_correctionText = 0x400012D;
  if (id != k_correctionText) {
    const result known = viewgrab::get_devicestring(id, buffer, size);
    if (known.code() != ZYRAERR_UNKNOWNSTRID) return known;
  }
  if (buffer == nullptr || size < 1) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(m_grabber->get_string(id, buffer, size));
  buffer[size - 1] = '\0';
  return ZYRA_OK;
}

bool viewiidc::is_triggeractive_level() {
  if (is_triggersource_internal()) return false;
  const zyra_property* active = m_properties.device(prop_index::trigger_active);
  constexpr int32_t k_level = 2;
  return active != nullptr && active->get_attribute().has(prop_attr::effective) && active->get_int() == k_level;
}

result viewiidc::get_emulationinterval(double& seconds) {
  seconds = 0;
  const int32_t active = current_int(m_properties, prop_index::trigger_active);
  if (m_captureFlags.has(capture_flag::trigger_emulation) && is_triggersource_external() &&
      (active == 1 || active == 2) && current_int(m_properties, prop_index::readout_speed) == 1) {
    seconds = k_emulationInterval;
  }
  return ZYRA_OK;
}

bool viewiidc::uses_triggeremulation() { return m_captureFlags.has(capture_flag::trigger_emulation); }

// The deferred start applies only to a software start trigger: with any other trigger the camera
// starts as it is told.
void viewiidc::set_softtriggersync(bool on) {
  if ((m_softTrigger != 0) == on || !m_trigger) return;
  constexpr int32_t k_softwareStart = iidc_trigger_code::software_start;
  if (current_trigger_code() != k_softwareStart) return;
  if (on) {
    m_softTrigger = 1;
    m_softTriggerDone = 0;
    m_softTriggerTarget = 1;
    const int32_t mode = m_softTriggerMode == 1 ? iidc_trigger_code::software_edge : k_bridgeTriggerNormal;
    m_trigger->apply_triggermode(mode, k_softwareStart).ignore();  // the trigger group reads the mode back
  } else {
    m_softTrigger = 0;
    m_trigger->apply_triggermode(k_softwareStart, k_softwareStart).ignore();
    m_softTriggerDone = 0;
    m_softTriggerTarget = 0;
  }
}

bool viewiidc::can_capturedirect(bool) { return m_isZ6120 != 0 && is_sensormode_line(); }
bool viewiidc::uses_directlinebuffer() { return m_isZ6120 != 0 && is_sensormode_line(); }

void viewiidc::on_device_frame_event(int32_t) { m_grabber->set_item20071c1(1).ignore(); }

result viewiidc::prepare_device_stamps() {
  if (readable_equals(m_properties, prop_index::time_stamp_producer, k_timestampByModule)) return ZYRA_OK;
  m_grabber->set_item2007311(0).ignore();  // a bridge without camera stamps keeps none
  m_grabber->set_item2007321(0).ignore();
  return ZYRA_OK;
}

result viewiidc::start_capture_hook(int32_t frames) {
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  if (m_frameEvent) m_frameEvent->set();
  const bool internal = is_triggersource_internal();
  if (m_startSettleMs != 0 &&
      (is_triggermode_start() || (internal && m_softwareStart != (m_startAnswerRemembered ? 1 : 0)))) {
    platform::sleep_ms(m_startSettleMs);
  }
  const bool sourceInternal = current_int(m_properties, prop_index::trigger_source) == k_triggerSourceInternal;
  result written = ZYRA_OK;
  if (trigger_in_register()) {
    // The register starts the capture without inversion only where the old firmware waits for an
    // external start; every other trigger is armed inverted, and the stop takes it back.
    m_vendorRegs.triggerInvert = !(m_oldTriggerFirmware && is_triggersource_external() && is_triggermode_start());
    m_startAnswerRemembered = true;
    m_startAnswerConsumed = false;
    written = write_reg_11e0(false);
  } else if (m_softwareStart != 0 && sourceInternal) {
    fire_trigger(k_softwareKindStart, 0).ignore();  // a camera that runs free needs no first trigger
  }
  if ((capture_mode(m_properties) == capmode::back_focus_calibration && m_frameEventMode == k_frameEventModeHead) ||
      (m_frameEventMode == 1 && sourceInternal && m_modelFlags.has(iidc_model_flag::start_fires_trigger) &&
       m_softTrigger == 0)) {
    return m_grabber->fire_trigger(0);
  }
  return written;
}

bool viewiidc::trigger_in_register() {
  return m_modelFlags.has(iidc_model_flag::trigger_register) && m_trigger && m_trigger->holds_trigger();
}

// The ring's frame count stays: the host and a record still read the frames of the capture after
// its stop, and the next capture sets its own; the transfer counters start again with it.
result viewiidc::stop_capture_hook(int32_t reason) {
  if (m_frameEvent) m_frameEvent->set();
  result written = ZYRA_OK;
  if (trigger_in_register() && m_vendorRegs.triggerInvert) {
    m_vendorRegs.triggerInvert = false;
    written = write_reg_11e0(false);
  }
  bool emulated = false;
  bool reapplyPolarity = false;
  {
    // A capture that ends itself stops on a thread of its own while the host may read or write
    // the camera's properties: what the stop puts back is written under their lock.
    sync_lock lock(m_viewMutex);
    if (m_backFocus->active()) m_backFocus->restore();
    if (m_calibState.load() != 0) switch_corrections_back();
    if (property_at(prop_index::trigger_source).get_attribute().has(prop_attr::is_volatile)) reread_trigger_group();
    emulated = m_trigger && m_trigger->emulates_internal_trigger();
    reapplyPolarity = is_triggersource_internal() && m_viewModelFlags.has(iidc_view_flag::polarity_after_stop);
  }
  if ((is_sensormode_area() && m_modelFlags4.has(iidc_model_flag4::area_trigger_interface)) || emulated ||
      reapplyPolarity) {
    m_grabber->wait_capturestop().ignore();  // the grabber's busy flag says the rest
    m_grabber->get_capture_busy();
  }
  sync_lock lock(m_viewMutex);
  if (reapplyPolarity) {
    if (iidc_group* trigger = group(iidc_slot::trigger)) {
      zyra_property& polarity = property_at(prop_index::trigger_polarity);
      trigger->set(polarity, 0, polarity.get_value()).ignore();  // the trigger group keeps its pending value
    }
  }
  // The volatile trigger was read once above, before the wait: reading it again here would only ask
  // the camera the same question a second time.
  apply_trigger_settings(false).ignore();  // the next capture applies them again
  const result stopped = viewgrab::stop_capture_hook(reason);
  return written.failed() ? written : stopped;
}

result viewiidc::on_exposureend(int32_t, double) {
  if (m_frameEvent) m_frameEvent->set();
  m_hostStamps.on_event(*this, host_event::exposure_end);
  m_triggerPending = 0;
  if (m_startAnswerRemembered) m_startAnswerConsumed = true;
  constexpr int32_t k_exposureEndIgnored = 0;
  return m_backFocus->active() ? result{k_exposureEndIgnored} : result{ZYRA_OK};
}

result viewiidc::on_frametransferred(viewbase*, uint32_t, double) {
  if (m_frameEvent) m_frameEvent->set();
  constexpr int32_t k_transferSilent = 2;  // the sweep takes the frames; the host is told nothing
  if (m_backFocus->active()) {
    m_backFocus->on_frame_arrived();
    return result{k_transferSilent};
  }
  constexpr uint32_t k_calibrationFrameDone = 0x90000001;
  const uint32_t state = m_calibState.load();
  if (state == static_cast<uint32_t>(calib_state::dark_running) && wait_darkcalib_for_frame().succeeded()) {
    m_calibState = static_cast<uint32_t>(calib_state::dark_sampled);
    return result{static_cast<int32_t>(k_calibrationFrameDone)};
  }
  if (state == static_cast<uint32_t>(calib_state::shading_running) && wait_shadingcalib_for_frame().succeeded()) {
    m_calibState = static_cast<uint32_t>(calib_state::shading_sampled);
    return result{static_cast<int32_t>(k_calibrationFrameDone)};
  }
  if (m_frameTimes.kind() != stamp_kind::device_micros) m_hostStamps.on_event(*this, host_event::frame_transferred);
  return ZYRA_OK;
}

void viewiidc::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

result viewiidc::push_frameindex(int32_t) { return push_frame_place(*this); }

void viewiidc::publish_stamp_producers() {
  if (uses_usbtransfer()) return;
  zyra::publish_stamp_producers(m_properties, propvalue::time_stamp_producer::zyra_module,
                                propvalue::frame_stamp_producer::zyra_module, true, true);
}

result viewiidc::process_calibframe(uint8_t* frame) {
  if (!m_backFocus->active() || frame == nullptr) return viewgrab::process_calibframe(frame);
  const std::span<const uint8_t> delivered{frame, static_cast<size_t>(std::max(m_imageFrameBytes, 0))};
  return m_backFocus->process_frame(delivered);
}

result viewiidc::set_frameeventmode(int32_t mode) {
  m_grabber->set_frameeventmode(mode).ignore();  // the bridge keeps its plain events without it
  m_viewFlags.set(grab_view_flag::frame_event_mode, mode != 0);
  const bool changed = m_frameEventMode != mode;
  m_frameEventMode = mode;
  m_frameEventKind = mode != 0 ? frame_event_kind::counter : frame_event_kind::plain;
  if (match_model_pattern(m_model, "Z50116-10B*")) m_softTrigger = mode == 0 ? 1 : 0;
  if (!m_opening && changed) {
    // Packed 12-bit frames reach the host as 16-bit samples.
    auto delivered = static_cast<uint32_t>(iidc_colorcoding_to_flag(colour_coding()));
    if (delivered == legacy_datatype::packed12) delivered = legacy_datatype::mono16;
    if (delivered != m_datatype) set_datatype(m_datatype).ignore();  // a refused coding keeps the camera's
    apply_trigger_settings(false).ignore();
  }
  return ZYRA_OK;
}

int32_t viewiidc::get_frameeventmode() { return m_frameEventMode; }

// Also run on a grabber event once neither camera of a pair captures, on the thread that delivers it.
void viewiidc::refresh_volatiletrigger() {
  sync_lock lock(m_viewMutex);
  if (property_at(prop_index::trigger_source).get_attribute().has(prop_attr::is_volatile)) reread_trigger_group();
  apply_trigger_settings(false).ignore();  // the next capture applies them again
}

}  // namespace zyra
