#include "linesensor/gen1/line_view.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/clock.h"
#include "base/module_context.h"
#include "base/registry.h"
#include "bridge/serial_transaction.h"
#include "platform/time.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr int32_t k_replyBytes = 128;
constexpr int32_t k_probeReplyWaitMs = 100;
constexpr int32_t k_identityBytes = 33;  // 32 characters and the terminator
constexpr std::array<identity_row, 3> k_grabberTextRows{{
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_identityBytes},
    {.stringId = GRABSTR_CAMERAID, .text = identity_text::camera_id, .bytes = k_identityBytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_identityBytes},
}};
constexpr const char* k_vendor = "Vantrel";
// The models whose serial channel feature mask the grabber is told.
constexpr std::array<connection_code, 4> k_featureCodes{connection_code::serial_probe, connection_code::features_tdi,
                                                        connection_code::features_line, connection_code::features_wide};
constexpr uint32_t k_channelKindShift = 24;
constexpr uint32_t k_timedChannelKind = 0x01;

bool older_model_rule(std::string_view model) { return model.starts_with("Z6129") || model.starts_with("Z50103"); }

}  // namespace

viewxline::viewxline() {
  m_driverWord = propvalue::sensor_mode::line;
  m_viewFlags |= grab_view_flag::set_item_10011b1;
  m_calibPending.store(0);
  m_StatusThread = std::make_unique<calibration_poller>(
      [this] {
        const int32_t value = query_status().value_or(cmd_xSR::k_unknown);
        {
          // Host requests read the status properties under the view mutex; nothing joins the
          // poller while holding it.
          sync_lock hold(m_viewMutex);
          show_camera_status(value);
        }
        constexpr std::array<int32_t, 3> k_success{2, 3, 5};
        constexpr std::array<int32_t, 5> k_failure{cmd_xSR::k_unknown, 21, 30, 31, 32};
        if (std::ranges::find(k_success, value) != k_success.end()) return calibration_poll::done;
        if (std::ranges::find(k_failure, value) != k_failure.end()) return calibration_poll::failed;
        return calibration_poll::running;
      },
      [this](calibration_poll state) { end_calibration(state == calibration_poll::done); }, poller_stop::leave_to_stop,
      poller_first_look::at_once_ends_on_answer);
  m_triggerGate.set_manualreset(true);
  if (m_triggerGate.create()) m_triggerGate.set();
  m_triggerTimer.set_manualreset(true);
  m_triggerTimer.create();
}

viewxline::~viewxline() {
  m_StatusThread->cancel_waiting();
  stop_workers(false);
  stop_pipelink();
}

result viewxline::exchange(int32_t timeoutMs, const std::string& line, std::string& reply) {
  if (m_port == nullptr) return ZYRAERR_NOTREADY;
  std::array<char, k_replyBytes> buffer{};
  const result sent = serial_sendrecv(*m_port, timeoutMs, buffer, line.c_str());
  buffer.back() = '\0';
  reply.assign(buffer.data());
  if (const size_t end = reply.find('\r'); end != std::string::npos) reply.resize(end);
  return sent;
}

void viewxline::sleep_ms(int64_t ms) { platform::sleep_ms(static_cast<uint32_t>(ms)); }

int32_t viewxline::value_of(uint32_t index, int32_t fallback) const {
  return readable_int(m_properties, index).value_or(fallback);
}

double viewxline::real_of(uint32_t index, double fallback) const {
  return readable_value(m_properties, index).value_or(fallback);
}

bool viewxline::is_timed_channel() const {
  return (m_channelInfo.features >> k_channelKindShift) == k_timedChannelKind;
}

bool viewxline::is_readable(uint32_t index) const {
  const zyra_property* property = prop(index);
  return property != nullptr && property->is_readable();
}

std::optional<int32_t> viewxline::status_value() {
  if (m_calibPending.load() != 0) return m_transport.read_kept([this] { return m_cmdset.m_cmdSR.value(); });
  return query_status();
}

std::optional<int32_t> viewxline::query_status() {
  std::optional<int32_t> value;
  result status = ZYRA_OK;
  static_cast<void>(m_transport.query_command(status, m_cmdset.m_cmdSR, [&] { value = m_cmdset.m_cmdSR.value(); }));
  return value;
}

void viewxline::drop_loaded_correction() {
  if (m_correctionLoaded != 0) raise(prop_group::corrections);
  m_correctionLoaded = 0;
}

// ---- opening ----

bool viewxline::open_camera(const char* keyPath, const camera_identity& identity, int32_t apiLevel) {
  m_apiLevel = apiLevel;
  if (keyPath != nullptr) {
    qRegistry key(keyPath);
    m_zigzagDisabled = key.get_dword(nullptr, "disable.zigzagcorrection", 0);
    m_imageStamp = key.get_dword(nullptr, "enable.dept4.imagestamp", m_imageStamp);
  }
  m_transport.set_suffix({});
  const auto kind = static_cast<line_kind>(identity.type);
  if (!init_device(m_transport, m_cmdset, kind, m_calibPending.load() != 0)) return false;
  drop_loaded_correction();
  const auto family = flags<line_family_flag>::from_word(static_cast<uint32_t>(identity.typeFlags));
  read_camera_info(m_transport, m_cmdset, family, m_identity);
  if (!m_cmdset.setup_model(identity.model, identity.version, kind)) return false;
  parse_timing_reply(m_cmdset, m_cmdset.m_cmdTL.text(), false, m_lastTimingKind);
  parse_model_text(m_cmdset, m_identity);
  // The models that count whole pixels in a line tell the grabber so.
  if (m_identity.pixelDivisor == 1) m_grabber->set_item1001283(1).ignore();
  m_apiLevel = opened_api_level(m_apiLevel, m_cmdset);

  // The camera starts without a test pattern and with its plain output.
  static_cast<void>(m_transport.set_xTP(m_cmdset.m_cmdTP, 0, 0, 0, 0));
  if (m_cmdset.m_cmdOM.is_available()) static_cast<void>(m_transport.set_xlong1(m_cmdset.m_cmdOM, 0));
  const connection_code connection = m_cmdset.m_connection;
  if (std::ranges::find(k_featureCodes, connection) != k_featureCodes.end())
    m_grabber->set_channel_features(static_cast<int32_t>(connection)).ignore();
  if (connection != connection_code::grabber_channel && older_model_rule(m_cmdset.m_cmdCT.text()))
    m_grabber->set_item10011c1(0).ignore();
  if (is_timed_channel()) m_grabber->set_item1800161(1).ignore();

  m_grabberTexts.read(*this, *m_grabber, k_grabberTextRows);
  fill_identity_texts(m_cmdset, m_identity);
  if (m_cmdset.m_lines.max != 0) {
    imageformat format{};
    get_device_pixelformat(format).ignore();
    int32_t headerBytes = 0;
    get_frameheader_bytes(headerBytes, false).ignore();
    negotiate_line_counts(*m_grabber, m_cmdset, format, headerBytes);
  }
  m_modelText = m_identity.modelText;
  m_textModel = m_modelText.c_str();
  m_textVendor = k_vendor;
  m_cameraVersion = m_transport.read_kept([this] { return m_cmdset.m_cmdRR.text(); });
  m_textCameraVersion = m_cameraVersion.c_str();
  m_textCameraId = m_identity.cameraId.c_str();
  m_textBus = m_grabberTexts.text(identity_text::bus);
  m_textDriverVersion = m_grabberTexts.text(identity_text::driver_version);
  m_driverWord = is_tdi_kind(kind) ? propvalue::sensor_mode::tdi : propvalue::sensor_mode::line;
  m_datatypeCaps = legacy_datatype::mono16;
  m_bitstypeCaps = 1;
  return true;
}

result viewxline::open(callback_fromview* owner) {
  m_grabber->exchange_serial_timeout(m_cmdset.m_serialTimeoutMs);
  m_opening = true;
  m_taps.build(m_cmdset);
  if (has_tap_layout()) send_tap_layout(m_zigzagDisabled == 0);
  const result opened = viewgrab::open(owner);
  if (opened.failed()) return opened;
  const bool inverted = value_of(pi::trigger_polarity, 1) != 1;
  m_grabber->set_grabber_trigger_polarity(inverted ? 1 : 0).ignore();
  return opened;
}

result viewxline::init_propertylist() {
  if (const result updated = update_properties(); updated.failed()) return updated;
  init_device(m_transport, m_cmdset, line_kind::unknown, m_calibPending.load() != 0);
  drop_loaded_correction();
  static_cast<void>(m_transport.set_xTP(m_cmdset.m_cmdTP, 0, 0, 0, 0));
  if (m_cmdset.m_cmdOM.is_available()) static_cast<void>(m_transport.set_xlong1(m_cmdset.m_cmdOM, 0));
  return viewbase::init_propertylist();
}

// ---- fixed answers ----

result viewxline::set_datatype(uint32_t type) {
  return type == m_datatypeCaps ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

result viewxline::set_readoutspeed(int32_t speed) { return speed == 1 ? ZYRA_OK : ZYRAERR_OUTOFRANGE; }

result viewxline::update_capabilities() {
  constexpr uint32_t k_plainFunctions = 0x100000;
  constexpr uint32_t k_tdiFunctions = 0x108000;
  constexpr uint32_t k_imageStampOptions = 0x3;
  // The function word goes out beside the binning word; the image stamp is a function option.
  m_legacyCapsExtra = is_tdi_class() ? k_tdiFunctions : k_plainFunctions;
  m_functionCaps = m_imageStamp != 0 ? k_imageStampOptions : 0;
  struct binning_bit {
    int32_t factor;
    uint32_t bit;
  };
  constexpr std::array<binning_bit, 7> k_binningBits{
      {{32, 0x20}, {16, 0x10}, {12, 0x2000000}, {8, 0x8}, {6, 0x1000000}, {4, 0x4}, {2, 0x2}}};
  m_legacyCaps = 0;
  if (const zyra_property* binning = prop(pi::binning); binning != nullptr) {
    for (const binning_bit& row : k_binningBits)
      if (binning->is_validvalue(row.factor)) m_legacyCaps |= row.bit;
  }
  m_datatypeCaps = m_identity.outputBits == 8 ? legacy_datatype::mono8 : legacy_datatype::mono16;
  m_bitstypeCaps = 1;
  return ZYRA_OK;
}

result viewxline::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  const int32_t bits = m_identity.outputBits;
  constexpr std::array<int32_t, 5> k_outputs{8, 10, 12, 14, 16};
  const bool known = std::ranges::find(k_outputs, bits) != k_outputs.end();
  // The frame modes read the sensor as an area; the line modes build frames of lines.
  if (m_cmdset.is_frame_mode()) {
    format.code = known ? static_cast<uint32_t>(bits) : pixelcode::line_mode | pixelcode::mono8;
  } else {
    format.code = pixelcode::line_mode | (known ? static_cast<uint32_t>(bits) : pixelcode::mono8);
  }
  return ZYRA_OK;
}

stamp_kind viewxline::get_frameinfo_kind() {
  switch (value_of(pi::time_stamp_producer, 0)) {
    case propvalue::time_stamp_producer::capture_device:
      return stamp_kind::unix_pair;
    case propvalue::time_stamp_producer::zyra_module:
      return stamp_kind::host_counter;
    default:
      return stamp_kind::none;
  }
}

bool viewxline::is_triggersource_internal() {
  const cmd_xGM& gm = m_cmdset.m_cmdGM;
  if (gm.is_available() && (gm.value() & k_frameModeBit) != 0) return m_cmdset.m_sensorClass == sensor_class::tdi;
  return m_cmdset.get_linerate_direction() == line_direction::forward;
}

bool viewxline::is_triggersource_software() {
  const int32_t mode = m_cmdset.m_cmdGM.value();
  return m_cmdset.m_cmdGM.is_readable() && (mode == line_mode::paced_software || mode == line_mode::area_paced);
}

bool viewxline::has_pacecontrol() { return is_readable(pi::pace_control_mode); }

double viewxline::tdi_factor() {
  const int32_t v = std::max(m_cmdset.vertical_binning(), 1);
  return static_cast<double>(get_tdi_stages()) / v;
}

result viewxline::get_triggernumber_firstimage(int32_t& number) {
  const int32_t bundle = value_of(pi::sensor_mode_line_bundle_height, 0);
  if (!is_tdi_class()) {
    number = bundle;
    return ZYRA_OK;
  }
  if (sensor_mode() == propvalue::sensor_mode::area) {
    number = 1;
    return ZYRA_OK;
  }
  const int32_t stages = get_tdi_stages() / std::max(m_cmdset.vertical_binning(), 1);
  const bool current = value_of(pi::trigger_first_exposure, 1) == propvalue::trigger_first_exposure::current;
  const bool skipStages = m_cmdset.m_sensorClass == sensor_class::tdi_paced && current;
  number = (skipStages ? 0 : stages) + bundle * (is_aligned_output() ? 2 : 1);
  return ZYRA_OK;
}

result viewxline::get_triggernumber_nextimage(int32_t& number) {
  const int32_t bundle = value_of(pi::sensor_mode_line_bundle_height, 0);
  if (!is_tdi_class()) {
    number = bundle;
  } else if (sensor_mode() == propvalue::sensor_mode::area) {
    number = 1;
  } else {
    number = value_of(pi::trigger_times, 1) * bundle;
  }
  return ZYRA_OK;
}

// ---- factories ----

std::unique_ptr<viewbase> viewxline_create(const char* keyPath, grabbase3* grabber) {
  if (grabber == nullptr) return nullptr;
  camera_identity identity{};
  auto view = std::make_unique<viewxline>();
  view->set_connection(connection_code::grabber_channel);
  const int32_t level = channel_api_level(read_property2_values(keyPath), module_context::get().api_level());
  qRegistry key(keyPath != nullptr ? keyPath : "");
  if (!identify_line_sensor_camera(key, *grabber, identity, false, line_sensor_type)) return nullptr;
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->open_camera(keyPath, identity, level)) return nullptr;
  return view;
}

std::unique_ptr<viewbase> viewxline_probe_create(const char* keyPath, const camera_options* options, grabbase3* grabber,
                                                 bool sevenDataBits) {
  if (grabber == nullptr) return nullptr;
  camera_identity identity{};
  qRegistry key(keyPath != nullptr ? keyPath : "");
  grabber->set_serial_replywait(k_probeReplyWaitMs).ignore();  // a bridge without the item answers as before
  if (!identify_line_sensor_camera(key, *grabber, identity, sevenDataBits, line_sensor_type)) return nullptr;
  auto view = std::make_unique<viewxline>();
  view->set_connection(connection_code::serial_probe);
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  const int32_t level = options != nullptr ? options->m_property2Level : module_context::get().api_level();
  if (!view->open_camera(keyPath, identity, level)) return nullptr;
  return view;
}

}  // namespace zyra
