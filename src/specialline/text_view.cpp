#include "specialline/text_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/serial_transaction.h"
#include "specialline/command_line.h"
#include "specialline/grabber_params.h"
#include "specialline/text_case.h"
#include "viewcore/legacy_tables.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr const char* k_vendor = "Vantrel";
constexpr const char* k_no_version = "0.0";
constexpr std::size_t k_model_copy_max = 127;  // what the factory keeps of the model text

constexpr int32_t k_id_bytes = 32;
constexpr std::array<identity_row, 3> k_identity_rows{{
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_id_bytes},
    {.stringId = GRABSTR_CAMERAID, .text = identity_text::camera_id, .bytes = k_id_bytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_id_bytes},
}};
constexpr char k_camera_id_end = ':';

// Ten bits a sample, delivered by the grabber as eight taps.
constexpr imageformat k_device_format{.flags = 0, .code = pixelcode::taps_8 | pixelcode::mono10};

// Capability words of the older calls.
constexpr uint32_t k_function_caps = 0;
constexpr uint32_t k_function_caps_extra = 0x100000;
constexpr uint32_t k_bitstype_caps = 1;

void copy_text(std::array<char, viewdept32::k_text_bytes>& to, std::string_view text) {
  to.fill('\0');
  std::copy_n(text.begin(), std::min(text.size(), to.size() - 1), to.begin());
}

void copy_reply(std::string_view text, char* reply, int32_t size) {
  if (reply == nullptr || size <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(reply, text.data(), n);
  reply[n] = '\0';
}

}  // namespace

viewdept32::viewdept32() { m_commandMutex.create(); }

viewdept32::~viewdept32() {
  stop_workers(false);
  stop_pipelink();
}

std::unique_ptr<viewdept32> viewdept32::create(grabbase3* grabber, std::string_view model) {
  const std::string modelText(model.substr(0, std::min(model.size(), k_model_copy_max)));
  auto view = std::make_unique<viewdept32>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (view->m_grabber != nullptr) {
    copy_text(view->m_modelText, up_to_control(modelText));
    copy_text(view->m_versionText, k_no_version);
    view->m_identity.read(*view, *view->m_grabber, k_identity_rows);
    view->m_identity.cut_at(identity_text::camera_id, k_camera_id_end);
  }
  view->m_textVendor = k_vendor;
  view->m_textModel = view->m_modelText.data();
  view->m_textCameraVersion = view->m_versionText.data();
  view->m_table = std::make_unique<COMMANDS_Z50186>(modelText);
  if (view->m_grabber != nullptr)
    view->m_table->m_sendRecv = serial_command_line(*view->m_grabber, view->m_commandMutex);
  return view;
}

void viewdept32::viewdept32_apply_all() {
  m_table->apply_start_values();
  if (const std::optional<std::string> version = m_table->version_text()) copy_text(m_versionText, *version);
}

// ---- Pass-through of host texts ----

result viewdept32::exec_textcommand(const char* command, char* reply, int32_t reply_size) {
  if (command == nullptr || m_grabber == nullptr) return ZYRAERR_INVALIDPARAM;
  const std::optional<std::string> answer =
      grabber_param_reply(command, [this](grab_named_param& record) { return m_grabber->access_named_param(&record); });
  if (answer) {
    copy_reply(*answer, reply, reply_size);
    return ZYRA_OK;
  }
  std::array<char, k_text_bytes> line{};
  const std::size_t room = reply != nullptr && reply_size > 0 ? static_cast<std::size_t>(reply_size) : line.size();
  result sent;
  {
    sync_lock held(m_commandMutex);
    sent = serial_sendrecvf(*m_grabber, k_command_line_timeout_ms,
                            std::span<char>(line.data(), std::min(room, line.size())), "%s\r", command);
  }
  copy_reply(line.data(), reply, reply_size);
  if (sent.failed()) return sent;
  return ZYRA_OK;
}

// ---- Fixed answers ----

result viewdept32::get_device_pixelformat(imageformat& format) {
  format = k_device_format;
  return ZYRA_OK;
}

void viewdept32::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  horizontal = 1;
  vertical = 1;
}

result viewdept32::update_capabilities() {
  m_legacyCaps = k_function_caps;
  m_legacyCapsExtra = k_function_caps_extra;
  m_datatypeCaps = legacy_datatype::mono16;
  m_bitstypeCaps = k_bitstype_caps;
  m_datatype = legacy_datatype::mono16;
  return ZYRA_OK;
}

double viewdept32::get_frameperiod() { return 0.0; }
result viewdept32::prepare_firetrigger() { return ZYRAERR_NOTIMPLEMENT; }
result viewdept32::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }

result viewdept32::read_propertyvalue(zyra_property* property, uint32_t) {
  if (property != nullptr && property->get_group() == prop_group::system) return update_systemalive(property);
  return ZYRAERR_NOTIMPLEMENT;
}

// ---- Geometry ----

result viewdept32::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  const bool current = horizontal == 0 && vertical == 0;
  if (!current && (horizontal < 1 || vertical < 1)) return ZYRAERR_UNREACH;
  if (m_table == nullptr) return ZYRAERR_UNREACH;
  limits = m_table->get_region_limits();
  binned_region_limits(limits, {.horizontal = current ? 1 : horizontal, .vertical = current ? 1 : vertical},
                       k_device_format, m_grabber, m_channelInfo.width_alignment);
  return ZYRA_OK;
}

result viewdept32::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) {
    constexpr int32_t k_binning_split = 100;
    const int32_t binning = property_at(prop_index::binning).get_int();
    horizontal = binning / k_binning_split;
    vertical = binning % k_binning_split;
    if (horizontal < 1) horizontal = vertical;
  }
  const result binned = get_binned_subarraylimits(limits, horizontal, vertical);
  if (m_table != nullptr) sensor_pixel_limits(limits, m_table->get_width(), m_table->get_height_max());
  return binned;
}

camera_region viewdept32::subarray_request() {
  const auto value_or = [this](uint32_t index, int32_t fallback) {
    const zyra_property& property = property_at(index);
    return property.is_effective() ? property.get_int() : fallback;
  };
  return {.x = value_or(prop_index::subarray_hpos, 0),
          .y = value_or(prop_index::subarray_vpos, 0),
          .width = value_or(prop_index::subarray_hsize, m_table->get_width()),
          .height = value_or(prop_index::subarray_vsize, m_table->get_height_max())};
}

bool viewdept32::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  region_request request{.format = k_device_format};
  if (m_table != nullptr) request.camera = m_table->get_region();
  request.subarray = m_table != nullptr && is_on(prop_index::subarray_mode);
  if (request.subarray) request.wanted = subarray_request();
  return fit_regions(request, limits, m_grabber, full, region);
}

bool viewdept32::is_on(uint32_t index) {
  const zyra_property& property = property_at(index);
  return property.is_readable() && property.get_int() == propvalue::off_on::on;
}

}  // namespace zyra
