#include "specialline/dictionary_view.h"

#include <algorithm>
#include <string>

#include "specialline/command_line.h"
#include "specialline/grabber_params.h"
#include "specialline/text_case.h"
#include "viewcore/image_op_group.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr const char* k_version = "0.1";
constexpr std::size_t k_model_copy_max = 127;  // what the factory keeps of the model text

// The second function word of the older calls.
constexpr uint32_t k_function_caps_extra = 0x130000;
constexpr uint32_t k_stamp_caps = 0x3;  // frame information and the time-stamp event

// Time stamps are taken when a frame has been transferred.
constexpr int32_t k_stamp_at_transfer = 1;
// The grabber's corrections this camera takes.
constexpr int32_t k_correction_bits = 8;
// The spot noise reducer holds two frames.
constexpr int32_t k_spot_noise_frames = 2;
// The frame period waits half as long again as the longest exposure.
constexpr double k_frame_period_margin = 1.5;

}  // namespace

viewdept43::viewdept43() { m_commandMutex.create(); }

viewdept43::~viewdept43() {
  stop_workers(false);
  stop_pipelink();
}

std::unique_ptr<viewdept43> viewdept43_create(grabbase3* grabber, std::string_view model) {
  const std::string modelText(model.substr(0, std::min(model.size(), k_model_copy_max)));
  auto view = std::make_unique<viewdept43>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->open_camera(modelText)) return nullptr;
  return view;
}

bool viewdept43::open_camera(std::string_view model) {
  m_texts.read(*this, model, k_version);
  m_dictionary = make_dictionary(up_to_control(model));
  if (m_dictionary == nullptr) return false;
  if (m_grabber != nullptr) m_dictionary->m_sendRecv = serial_command_line(*m_grabber, m_commandMutex);
  return true;
}

result viewdept43::init_propertylist() {
  // The start values' outcome shows in the properties the camera's entries give.
  static_cast<void>(m_dictionary->init_registers());
  m_contrastGainTable.assign(1, m_dictionary->get_gain_table().front());
  update_capabilities().ignore();  // fixed words
  ZYRA_TRY(update_properties());
  return viewgrab::init_propertylist();
}

// ---- Fixed answers ----

result viewdept43::prepare_firetrigger() { return ZYRA_OK; }
void viewdept43::update_frametiming() {}

double viewdept43::get_frameperiod() { return m_dictionary->get_timing().longest() * k_frame_period_margin; }

result viewdept43::get_timestamp_event(int32_t& event) {
  event = k_stamp_at_transfer;
  return ZYRA_OK;
}

result viewdept43::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }

result viewdept43::update_capabilities() {
  set_mono16_capabilities(*this, k_function_caps_extra);
  m_functionCaps = k_stamp_caps;
  return ZYRA_OK;
}

int32_t viewdept43::binning() { return property_at(prop_index::binning).get_int(); }

void viewdept43::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  horizontal = binning();
  vertical = horizontal;
}

result viewdept43::on_frametransferred(viewbase*, uint32_t, double) {
  return stamp_frame_event(*this, host_event::frame_transferred);  // a ring of another kind takes none
}

void viewdept43::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

bool viewdept43::get_correction_support(int32_t& bits) {
  bits = k_correction_bits;
  return true;
}

result viewdept43::set_interframe_alu(char function, bool on) {
  if (!on) {
    m_imageProcFlags.clear(imageproc_flag::minimum_hold);
    return ZYRA_OK;
  }
  if (function != interframe_letter_spot_noise) return ZYRAERR_NOTSUPPORT;
  m_imageProcFlags.set(imageproc_flag::minimum_hold);
  m_holdFrameCount = k_spot_noise_frames;
  return ZYRA_OK;
}

result viewdept43::get_device_pixelformat(imageformat& format) {
  format = m_dictionary->get_pixelformat();
  return ZYRA_OK;
}

// ---- Capture ----

result viewdept43::start_capture_hook(int32_t frames) {
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  // A camera that does not start sends no frames: the base stops the capture.
  ZYRA_TRY(m_dictionary->start_acquisition());
  if (is_triggersource_internal()) m_grabber->fire_trigger(0).ignore();  // the camera runs all the same
  return ZYRA_OK;
}

result viewdept43::stop_capture_hook(int32_t reason) {
  viewgrab::stop_capture_hook(reason).ignore();  // clears the capture flag and counter
  m_dictionary->stop_acquisition();
  return ZYRA_OK;
}

// ---- Host texts and the connection ----

result viewdept43::exec_textcommand(const char* command, char* reply, int32_t reply_size) {
  if (m_grabber == nullptr) return ZYRAERR_INVALIDPARAM;
  return pass_text_through(*m_grabber, m_commandMutex, command, reply, reply_size);
}

result viewdept43::update_systemalive(zyra_property* property) {
  if (property == nullptr || !is_property(*property, prop_index::system_alive)) return ZYRAERR_NOTIMPLEMENT;
  int32_t state = 0;
  if (m_grabber == nullptr || m_grabber->get_connection_state(&state).failed()) {
    state = m_dictionary->m_lastOk != 0 ? propvalue::system_alive::online : propvalue::system_alive::offline;
  }
  property->set_value(state);
  return ZYRA_OK;
}

bool viewdept43::is_property(const zyra_property& property, uint32_t index) {
  return (property.get_id() & prop_id_bits::catalogue) == (property_at(index).get_id() & prop_id_bits::catalogue);
}

bool viewdept43::is_on(uint32_t index) {
  const zyra_property& property = property_at(index);
  return property.is_readable() && property.get_int() == propvalue::off_on::on;
}

}  // namespace zyra
