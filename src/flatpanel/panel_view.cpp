#include "flatpanel/panel_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/registry.h"
#include "bridge/grab_object.h"
#include "flatpanel/models/sensor_types.h"
#include "frames/frame_buffer_set.h"
#include "imageops/correction_pipeline.h"
#include "platform/text.h"
#include "platform/time.h"
#include "viewcore/property.h"
#include "viewcore/toolkit/host_stamps.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

// The camera kind the grabber is told for a flat panel.
constexpr int32_t k_flat_panel_kind = 3;
constexpr int32_t k_property_level = 310;
constexpr int32_t k_lostframe_margin_ms = 100;
// The grabber's acquisition code of a free-running panel.
constexpr int32_t k_acquisition_run = 2;

// DGS, the panel's status: the values it reports, and how often it is asked at most.
constexpr std::array<int32_t, 3> k_status_values{2, 4, 8};
constexpr int32_t k_status_cache_ms = 200;

// A grabber frame count that runs the capture until it is stopped.
constexpr int32_t k_until_stopped = 0;
constexpr std::size_t k_query_bytes = 256;

// Sensor types whose extra width the subarray limits may include on the first interface family.
constexpr std::array<int32_t, 4> k_extra_width_types{194, 210, 212, 215};

// The models whose corrections the module runs unless the options say otherwise.
constexpr std::array<std::string_view, 3> k_corrected_models{"Z50104D-02-00", "Z50162DK-41", "Z50163DK-41"};
constexpr int32_t k_emulate_default = 0;
constexpr int32_t k_emulate_all = 1;

// The start gives up on the first exposure end after ten frame periods and five seconds.
constexpr double k_first_exposure_periods = 10;
constexpr int64_t k_first_exposure_margin_ms = 5000;

template <std::size_t N>
void store_text(std::array<char, N>& field, std::string_view text) {
  field.fill('\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
}

bool in_list(std::span<const int32_t> list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::unique_ptr<viewfps> viewfps::create(const char* keyPath, const camera_options& options, grabbase3* grabber) {
  if (grabber == nullptr) return nullptr;
  qRegistry key(keyPath != nullptr ? keyPath : "");
  grab_panel_link link(*grabber);
  fps_identity identity;
  if (!identify_fps(link, key, identity)) return nullptr;
  grabber->set_camera_kind(k_flat_panel_kind).ignore();  // a bridge that keeps no kind still serves the view
  auto view = std::make_unique<viewfps>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->init_fps(options, identity)) return nullptr;
  return view;
}

std::unique_ptr<viewbase> viewfps_create(const char* keyPath, const camera_options* options, grabbase3* grabber) {
  if (options == nullptr) return nullptr;
  return viewfps::create(keyPath, *options, grabber);
}

viewfps::viewfps() : m_trigger(m_gate) {
  m_gate.bind(m_trigger);
  m_apiLevel = k_property_level;
  m_options.m_lostframeMargin = k_lostframe_margin_ms;
  m_releaseOnStop = true;
  m_viewFlags |= grab_view_flag::set_item_10011b1;
}

viewfps::~viewfps() {
  m_trigger.wake();
  stop_workers(false);
  stop_pipelink();
}

int32_t viewfps::value_of(uint32_t index) const {
  const zyra_property* property = m_properties.device(index);
  return property != nullptr ? static_cast<int32_t>(property->get_elementvalue(0)) : 0;
}

// ---- Initialisation ----

bool viewfps::init_fps(const camera_options& options, const fps_identity& identity) {
  m_apiLevel = std::max(k_property_level, options.m_property2Level);
  m_options = options;
  m_seqFramesMin = options.m_internalallocMincountNormal;
  m_recordFramesMin = options.m_internalallocMincountRecording;
  m_initDone = true;
  if (identity.sensorType != k_generic_sensor_type) {
    m_sensorInfo = create_sensor_model(identity.sensorType, identity.argument, identity.memory);
    if (!m_sensorInfo) return false;
    m_sensorInfo->save_defaults();
    if ((m_channelInfo.features & identity.interfaceBits) == 0) return false;
    m_cameraTypeCode = m_sensorInfo->get_sensortype();
    m_link = std::make_unique<grab_panel_link>(*m_port);
    m_transport = std::make_unique<fps_transport>(*m_link, m_sensorInfo->m_commands, m_changes);
  }
  if (identity.interfaceBits == static_cast<uint32_t>(panel_interface::family_1)) {
    m_captureFlags.set(capture_flag::device_ring_by_layout);
    m_viewFlags |= k_fps_family_capture;
    m_extraWidthAllowed = in_list(k_extra_width_types, identity.sensorType);
    if (!options.m_flags6.has(camera_flags6::unuse_pleora_pipeline_event)) {
      m_grabber->set_item1800161(1).ignore();  // a bridge without the event still delivers frames
      m_exposureEndWithFrame = true;
    }
  }
  const uint32_t family = m_channelInfo.features;
  m_interfaceFamily = (family & (static_cast<uint32_t>(panel_interface::family_1) |
                                 static_cast<uint32_t>(panel_interface::family_2))) != 0;
  query_panel_identity();
  if (identity.sensorType == k_generic_sensor_type) {
    m_textRequiredVersion = m_requiredVersion.data();
    // The view exists only to tell the host that the module is too old for this panel.
    if (check_requiredversion().succeeded()) return false;
  }
  fill_identity_strings(identity);
  create_imageproc();
  return true;
}

void viewfps::query_panel_identity() {
  grab_panel_link link(*m_port);
  if (link.begin_channel().failed()) return;
  link.set_serial_settings(k_panel_serial_settings).ignore();  // the identity queries may still be answered
  link.set_serial_timeout(k_panel_line_timeout_ms);
  auto ask = [&link](const char* line, std::string_view head, std::array<char, k_reply_bytes>& field) {
    std::array<char, k_query_bytes> reply{};
    if (link.exchange(k_panel_query_timeout_ms, line, reply).failed()) return false;
    std::string_view text(reply.data());
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::optional<std::string_view> rest = reply_rest(text, head, field.size());
    if (!rest) return false;
    store_text(field, *rest);
    return true;
  };
  m_typeAnswered = ask("?CAI T\r", k_type_head, m_typeReply);
  if (m_typeAnswered) {
    if (std::string_view(m_typeReply.data()) == k_flat_panel_type) {
      if (m_sensorInfo) {
        fcmd_long& status = m_sensorInfo->m_commands.m_DGS;
        status.add_values(k_status_values);
        status.m_flags |= fps_state::readable;
        status.m_flags.clear(fps_state::writable);
        status.m_cachePeriod = k_status_cache_ms;
      }
      ask("?CAI M\r", k_model_head, m_modelReply);
    }
    ask("?CAI D\r", k_required_head, m_requiredVersion);
    ask("?CAI N\r", k_serial_head, m_serialReply);
    ask("?VER\r", k_version_head, m_versionReply);
  }
  link.end_channel();
}

void viewfps::fill_identity_strings(const fps_identity& identity) {
  const std::string_view modelReply(m_modelReply.data());
  if (!modelReply.empty()) {
    store_text(m_modelName, modelReply.substr(0, modelReply.find(',')));
  } else if (m_typeReply[0] != '\0') {
    store_text(m_modelName, m_typeReply.data());
  } else {
    store_text(m_modelName, identity.model.data());
  }
  store_text(m_versionName, m_versionReply.data());
  m_grabber->get_string(GRABSTR_BUS, m_busText.data(), static_cast<int32_t>(m_busText.size())).ignore();
  m_grabber->get_string(GRABSTR_0109, m_deviceText.data(), static_cast<int32_t>(m_deviceText.size())).ignore();
  if (m_serialReply[0] != '\0') {
    store_text(m_cameraIdText, std::string("S/N: ") + m_serialReply.data());
  } else {
    m_grabber->get_string(GRABSTR_CAMERAID, m_cameraIdText.data(), static_cast<int32_t>(m_cameraIdText.size()))
        .ignore();
  }
  m_grabber
      ->get_string(GRABSTR_DRIVERVERSION, m_driverVersionText.data(), static_cast<int32_t>(m_driverVersionText.size()))
      .ignore();
  // A text the grabber left unterminated ends at its field.
  m_busText.back() = m_deviceText.back() = m_cameraIdText.back() = m_driverVersionText.back() = '\0';
  m_textBus = m_busText.data();
  m_textCameraId = m_cameraIdText.data();
  m_textVendor = k_panel_vendor;
  m_textModel = m_modelName.data();
  m_textCameraVersion = m_versionName.data();
  m_textDriverVersion = m_driverVersionText.data();
  m_textRequiredVersion = m_requiredVersion.data();
  if (m_deviceText[0] != '\0') m_text0109 = m_deviceText.data();
}

void viewfps::create_imageproc() {
  if (m_imageProc) return;
  uint32_t mode = 0;
  switch (m_options.m_emulateImageop) {
    case k_emulate_default:
      for (const std::string_view model : k_corrected_models) {
        if (platform::equal_nocase(m_modelName.data(), model)) mode = _vexa_imageop::all_features;
      }
      break;
    case k_emulate_all:
      mode = _vexa_imageop::all_features;
      break;
    default:
      mode = static_cast<uint32_t>(m_options.m_emulateImageop);
      break;
  }
  auto imageop = std::make_unique<_vexa_imageop>(mode);
  if (!imageop->set_calib_names(m_modelName.data(), m_cameraIdText.data())) return;
  m_imageProc = std::move(imageop);
}

// ---- Open and close ----

result viewfps::open(callback_fromview* owner) {
  if (!m_sensorInfo) return ZYRAERR_UNREACH;
  m_opening = true;
  const result opened = viewgrab::open(owner);
  if (opened.failed()) return opened;
  // The property list gave the grabber the sensor's readout; a sensor that opens binned, as one
  // that reads out binned only does, keeps its binned frames.
  m_grabber->set_item1001161(grabber_binning_item(*m_sensorInfo)).ignore();  // the bridge's readout items are optional
  m_grabber->set_item1001171(0).ignore();
  m_grabber->set_grabber_trigger_polarity(0).ignore();
  send_acquisitioncommand(k_acquisition_run).ignore();
  const fps_exposure_limits limits = exposure_limits();
  m_exposure.requested = limits.minimum;
  m_exposure.requestedHalf = limits.minimum / 2;
  apply_requested_exposure().ignore();  // the exposure group applies it again at the first update
  m_softwareFrameCount = !flags<host_event>::from_word(get_eventcaps()).has(host_event::exposure_end);
  if (const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord(); record && record->m_tapsV > 1) {
    m_frameSizeSent = m_grabber->setblock_item1001441(record->full_width(), record->full_height()).succeeded();
  }
  return opened;
}

result viewfps::close(bool force) {
  m_trigger.wake();
  if (m_grabber != nullptr) m_grabber->set_item1001171(1).ignore();  // the channel closes whatever it answers
  return viewgrab::close(force);
}

result viewfps::check_requiredversion() {
  const std::string text = std::string(k_required_head) + m_requiredVersion.data();
  const std::optional<module_version> required = read_panel_required_version(text);
  if (!required || required->minor == 0 || required->build == 0) return 1;
  if (!is_moduleversion_atleast(*required)) return ZYRAERR_RUNTIMEVERSION;
  return 1;
}

// ---- Helpers ----

viewfps::snapshot_counts viewfps::count_snapshot_frames() {
  snapshot_counts counts;
  if (m_frameBuffers == nullptr) return counts;
  counts.frames = get_latestframe(false) + 1;
  if (!is_devicebuffer_snapshot(0)) return counts;
  for (int32_t frame = 0; frame < counts.frames; ++frame) {
    uint32_t word = 0;
    if (!m_frameBuffers->get_status(frame, word)) continue;
    switch (static_cast<frame_status>(word & frame_status_kind_mask)) {
      case frame_status::pending:
        ++counts.delayed;
        break;
      case frame_status::failed:
      case frame_status::dropped:
        ++counts.dropped;
        break;
      case frame_status::copied:
        break;
    }
  }
  counts.frames -= counts.delayed + counts.dropped;
  return counts;
}

std::optional<viewfps::exposure_step> viewfps::get_exposure_step() {
  if (!m_sensorInfo || m_sensorInfo->get_sensortype() == 0) return std::nullopt;
  const fps_exposure_limits limits = exposure_limits();
  return exposure_step{.minimum = limits.roundedMinimum, .maximum = limits.maximum, .step = limits.unit};
}

void viewfps::save_sensor_defaults() {
  if (m_sensorInfo) m_sensorInfo->save_defaults();
}

fps_exposure_limits viewfps::exposure_limits() const {
  const std::string_view text(m_options.m_overrideExposureMax,
                              strnlen(m_options.m_overrideExposureMax, sizeof m_options.m_overrideExposureMax));
  return fps_exposure_range(m_sensorInfo.get(), text);
}

result viewfps::send_fps_command(int32_t timeoutMs, const char* text, std::span<char> reply) {
  if (!m_transport) return ZYRAERR_NOTSUPPORT;
  return m_transport->send_fps_command(timeoutMs, text, reply);
}

void viewfps::set_subarray_off() { property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off); }

// ---- The grabber's exposure pair ----

result viewfps::set_exposure(double seconds) { return m_grabber->setreal_item1803043(seconds); }
result viewfps::get_exposure(double& seconds) { return m_grabber->getreal_item1803043(&seconds); }
result viewfps::set_half(double seconds) { return m_grabber->setreal_item1803033(seconds); }
result viewfps::get_half(double& seconds) { return m_grabber->getreal_item1803033(&seconds); }
bool viewfps::pauses_for_exposure() {
  return m_channelInfo.features == static_cast<uint32_t>(panel_interface::family_2);
}
void viewfps::suspend() { m_grabber->suspend_acquisition(1).ignore(); }  // the pair is written all the same
void viewfps::resume() { m_grabber->resume_acquisition().ignore(); }

// ---- Frame timing ----

frame_gate_state viewfps::gate_state() {
  return {.softwareSource = m_triggerSoftware,
          .transfersCountAsExposures = m_softwareFrameCount,
          .deviceExposure = m_exposureEndWithFrame,
          .calibrationActive = m_imageProc && m_imageProc->is_calibration_active()};
}

void viewfps::stamp_hook_frames(host_event moment) {
  if (m_captureSnapshot.host_frames) return;
  m_hostStamps.on_event(*this, moment, is_bundle_inonebuffer() ? 1 : std::max(m_captureSnapshot.bundle_number, 1));
}

void viewfps::catch_up_devicestamps(int64_t end) {
  if (!m_captureSnapshot.host_frames) m_hostStamps.catch_up(*this, end);
}

result viewfps::start_capture(int32_t frames) {
  if (m_sensorInfo && m_sensorInfo->m_commands.m_ACT.is_writable()) {
    ZYRA_TRY(m_transport->set_fps_command(m_sensorInfo->m_commands.m_ACT, 'I'));
  }
  // The counts are in place before the grabber's first event can come.
  const bool software = m_triggerSoftware;
  m_gate.start(software);
  // The panel's first frame after a start is not delivered, and in software trigger none is until
  // a trigger: the grabber of a snap takes that frame as well, or runs until the host has its
  // frames, or the snap would end without one.
  int32_t grabberFrames = frames;
  if (frames >= 1) grabberFrames = software ? k_until_stopped : frames + frame_gate::k_skip_after_start;
  const result started = viewgrab::start_capture(grabberFrames);
  if (started.failed()) return started;
  if (software || m_triggerExternal || m_softwareFrameCount || m_exposureEndWithFrame) return started;
  // The panel runs freely: the start is done once its first exposure has ended.
  const double periodMs = property_at(prop_index::exposure_time).get_value() * 1000;
  const int64_t deadline = clock_ms(false) + static_cast<int64_t>(std::ceil(periodMs * k_first_exposure_periods)) +
                           k_first_exposure_margin_ms;
  while (m_gate.exposure_count() == 0) {
    if (clock_ms(false) > deadline) {
      stop_capture().ignore();  // the start has failed whatever the stop answers
      return ZYRAERR_TIMEOUT;
    }
    platform::sleep_ms(1);
  }
  return started;
}

result viewfps::on_exposureend(int32_t, double) {
  stamp_hook_frames(host_event::exposure_end);
  return m_gate.on_exposureend(gate_state()) ? 1 : 0;
}

result viewfps::on_frametransferred(viewbase*, uint32_t, double) {
  stamp_hook_frames(host_event::frame_transferred);
  return m_gate.on_frametransferred(gate_state()) ? result{1} : result{calib_more_frames};
}

result viewfps::process_calibframe(uint8_t* frame) {
  // While a trigger is awaited only an object that processes every frame sees it.
  const bool everyFrame = m_imageProc != nullptr && m_imageProcFlags.has(imageproc_flag::every_frame);
  switch (m_gate.on_processframe(gate_state(), everyFrame)) {
    case gate_processing::drop:
      return calib_more_frames;
    case gate_processing::imageop:
      return m_imageProc->process_frame(frame);
    case gate_processing::process:
      break;
  }
  return viewgrab::process_calibframe(frame);
}

result viewfps::prepare_firetrigger() { return m_trigger.prepare(); }

result viewfps::fire_trigger(int32_t, int32_t kind) {
  const software_trigger::exposure_now now{.minimum = exposure_limits().minimum,
                                           .exposure = property_at(prop_index::exposure_time).get_value(),
                                           .transfersCountAsExposures = m_softwareFrameCount};
  return m_trigger.fire(kind, now, [this] { return is_capturing(); });
}

double viewfps::get_frameperiod() { return m_trigger.frame_period_s(); }

}  // namespace zyra
