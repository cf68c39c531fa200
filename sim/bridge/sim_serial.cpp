#include "sim/bridge/sim_serial.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/process.h"
#include "sim/cameras/sim_settings.h"

namespace zyra::sim {
namespace {

// The channel's only serial route.
constexpr int32_t k_route = 0;
// What the channel of a VEXA camera carries: its serial lines (bits 0 and 1) and the features
// every VEXA model uses. Its highest pixel clock stays 0: no camera is too fast for it.
constexpr int32_t k_vexa_channel_features = 0x00333703;

struct fault_name {
  std::string_view name;
  vexa_fault fault;
};
constexpr fault_name k_fault_names[] = {
    {"read", vexa_fault::read_failure}, {"write", vexa_fault::write_failure},  {"E0", vexa_fault::cooling_error},
    {"E3", vexa_fault::refused},        {"E8", vexa_fault::temperature_error}, {"echo", vexa_fault::wrong_echo},
    {"overlong", vexa_fault::overlong}, {"silence", vexa_fault::silence},
};

// One entry of ZYRA_SIM_VEXA_FAULTS, as the camera takes it.
struct planned_fault {
  enum class where { heard, every, calibrating, prefix, untransferred, miswired };
  where at = where::every;
  vexa_fault fault = vexa_fault::none;
  int64_t number = 0;  // the command heard (0 the first), the frame, or the prefix's occurrence (0 every)
  std::string prefix;
};

std::optional<int64_t> plain_number(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return static_cast<int64_t>(setting_number(text, INT32_MAX).value_or(INT32_MAX));
}

// "N:FAULT" for the N-th command the camera hears (0 the first), "*:FAULT" for every command,
// "TEXT:FAULT" for every command that begins with TEXT and "TEXT#N:FAULT" for the N-th of them (1
// the first), "calibrating:FAULT" for the status queries of a calibration once it has started;
// "fN:untransferred" for frame N of each capture and "cable:miswired" for the cable.
parsed_setting<planned_fault> parse_vexa_fault(std::string_view entry) {
  parsed_setting<text_fault> given = parse_text_fault(entry);
  if (!given.ok()) return {.value = std::nullopt, .refusal = std::move(given.refusal)};
  const text_fault& each = *given.value;
  const auto refuse = [&](setting_error error) {
    return parsed_setting<planned_fault>{.value = std::nullopt, .refusal = {error, std::string(entry)}};
  };
  const auto planned = [](planned_fault fault) {
    return parsed_setting<planned_fault>{.value = std::move(fault), .refusal = {}};
  };
  if (each.fault == "untransferred") {
    const std::optional<int64_t> frame =
        each.text.starts_with('f') ? plain_number(std::string_view(each.text).substr(1)) : std::nullopt;
    if (!frame || each.nth != 0) return refuse(setting_error::bad_number);
    return planned({.at = planned_fault::where::untransferred, .number = *frame});
  }
  if (each.text == "cable") {
    if (each.fault != "miswired") return refuse(setting_error::unknown_fault);
    return planned({.at = planned_fault::where::miswired});
  }
  const auto known = std::find_if(std::begin(k_fault_names), std::end(k_fault_names),
                                  [&](const fault_name& f) { return f.name == each.fault; });
  if (known == std::end(k_fault_names)) return refuse(setting_error::unknown_fault);
  planned_fault fault{.fault = known->fault, .number = each.nth};
  if (each.text == "*") {
    fault.at = planned_fault::where::every;
  } else if (each.text == "calibrating") {
    fault.at = planned_fault::where::calibrating;
  } else if (const std::optional<int64_t> heard = plain_number(each.text); heard && each.nth == 0) {
    fault.at = planned_fault::where::heard;
    fault.number = *heard;
  } else {
    fault.at = planned_fault::where::prefix;
    fault.prefix = each.text;
  }
  return planned(std::move(fault));
}

// ZYRA_SIM_VEXA_FAULTS: the entries above, separated by ","; a malformed setting makes no fault.
void inject_faults(vexa_camera& camera, std::string_view text) {
  constexpr const char* k_variable = "ZYRA_SIM_VEXA_FAULTS";
  const auto faults = parse_setting_list<planned_fault>(text, ',', parse_vexa_fault);
  if (!faults.ok()) {
    report_refused_setting(k_variable, faults.refusal);
    return;
  }
  for (const planned_fault& each : *faults.value) {
    switch (each.at) {
      case planned_fault::where::heard:
        camera.inject(static_cast<int32_t>(each.number), each.fault);
        break;
      case planned_fault::where::every:
        camera.inject_always(each.fault);
        break;
      case planned_fault::where::calibrating:
        camera.inject_while_calibrating(each.fault);
        break;
      case planned_fault::where::prefix:
        camera.inject_on(each.prefix, each.fault, each.number);
        break;
      case planned_fault::where::untransferred:
        camera.inject_untransferred(each.number);
        break;
      case planned_fault::where::miswired:
        camera.set_miswired();
        break;
    }
  }
}

// ZYRA_SIM_VEXA_VALUES: "NAME=VALUE;..." gives commands the values the camera starts with, as
// "CFG=1", "BGQ=E", "CAI N=../x", or a sequence of replies "BGQ=D,D,F"; a comma inside a value is
// written "\,", as in "ECP=7000\,1.000000". A malformed setting gives no value.
void set_start_values(vexa_camera& camera, std::string_view text) {
  constexpr const char* k_variable = "ZYRA_SIM_VEXA_VALUES";
  const auto values = parse_named_values(text);
  if (!values.ok()) {
    report_refused_setting(k_variable, values.refusal);
    return;
  }
  for (const named_values& each : *values.value) camera.set_start_values(each.name, each.values);
}

constexpr int32_t k_bundledPixelBytes = 2;

// A grabber that bundles takes frames of its camera's whole sensor at 16 bits a pixel at most, and
// as many of them as the model's grabber packs into one.
void tell_bundle_limits(const vexa_model& model, grab_channel_info& info) {
  if (model.bundleFrames < 1) return;
  const int32_t pixels = model.width * model.height;
  info.largest_bundledframe_bytes = pixels * k_bundledPixelBytes;
  info.largest_bundledframe_pixels = pixels;
  info.largest_bundle_number = model.bundleFrames;
  info.largest_bundle_pixels = pixels * model.bundleFrames;
  info.bundle_memory = vexa_bundle_memory(model);
}

}  // namespace

int32_t vexa_bundle_memory(const vexa_model& model) {
  return model.bundleFrames < 1 ? 0 : model.width * model.height * k_bundledPixelBytes * model.bundleFrames;
}

sim_serial_line::sim_serial_line(const sim_camera& camera) : m_camera(camera) {
  if (camera.model->serialProtocol != serial_protocol::vexa_commands) return;
  if (const vexa_model* model = find_vexa_model(camera.model->modelText)) {
    m_vexa = std::make_unique<vexa_camera>(*model, camera.firmware);
    inject_faults(*m_vexa, platform::get_environment("ZYRA_SIM_VEXA_FAULTS").value_or(""));
    set_start_values(*m_vexa, platform::get_environment("ZYRA_SIM_VEXA_VALUES").value_or(""));
  }
}

std::optional<int32_t> sim_serial_line::handle(void* block) {
  grab_header head{};
  std::memcpy(&head, block, sizeof head);
  std::lock_guard guard(m_lock);
  switch (head.code) {
    case GRABREQ_SERIAL_COMMAND:
      return command(*static_cast<grab_serial_command*>(block));
    case GRABREQ_SERIAL_RESET:
      return ZYRA_OK;
    case GRABREQ_SETVALUE: {
      auto& request = *static_cast<grab_value*>(block);
      if (request.item == GRABITEM_SERIAL_TIMEOUT) {
        std::swap(request.value, m_timeoutMs);
        return ZYRA_OK;
      }
      if (request.item == GRABITEM_SERIAL_ROUTE) return request.value == k_route ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
      return std::nullopt;
    }
    case GRABREQ_SETBLOCK: {
      const auto& request = *static_cast<const grab_block*>(block);
      if (m_vexa && request.item == GRABITEM_DEVICEBUFFER_LAYOUT) return keep_buffer_layout(request);
      if (request.item != GRABITEM_SERIAL_SETTINGS || request.data == nullptr) return std::nullopt;
      m_settings = static_cast<const char*>(request.data);
      return ZYRA_OK;
    }
    case GRABREQ_GETBLOCK: {
      const auto& request = *static_cast<const grab_block*>(block);
      if (request.item == GRABSTR_MODEL) return ZYRAERR_NOTSUPPORT;
      if (m_vexa && request.item == GRABITEM_SERIAL_READ) return read_unread(request);
      if (m_vexa) return vexa_channel_block(request);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

void sim_serial_line::describe_channel(grab_channel_info& info) const {
  if (m_vexa == nullptr) return;
  info.feature_mask = k_vexa_channel_features;
  tell_bundle_limits(m_vexa->model(), info);
}

// The driver exchanges the device-buffer layout: the grabber takes the words it is given and
// answers them unchanged.
std::optional<int32_t> sim_serial_line::vexa_channel_block(const grab_block& request) {
  if (request.data == nullptr || request.length < 0) return std::nullopt;
  if (request.item == GRABITEM_DEVICEBUFFER_LAYOUT) return keep_buffer_layout(request);
  return std::nullopt;
}

// The device-buffer layout is taken as the driver gives it and read back unchanged.
int32_t sim_serial_line::keep_buffer_layout(const grab_block& request) {
  if (request.data == nullptr || request.length < 0) return ZYRAERR_INVALIDPARAM;
  std::memcpy(m_bufferLayout.data(), request.data,
              std::min(static_cast<size_t>(request.length), m_bufferLayout.size()));
  return ZYRA_OK;
}

std::optional<std::string> sim_serial_line::reply_to(std::string_view command) const {
  const sim_model& model = *m_camera.model;
  if (model.serialProtocol == serial_protocol::model_inquiry) {
    if (command == "?CAI T") {
      const std::string answered =
          m_camera.answeredModel.empty() ? std::string(model.modelText) : m_camera.answeredModel;
      return "CAI T " + answered + "\r";
    }
    if (command == "?VER") return "VER " + m_camera.firmware + "\r";
  } else if (model.serialProtocol == serial_protocol::line_commands) {
    if (command == "CT") return std::string(model.modelText) + "\r";
    if (command == "RR") return m_camera.firmware + "\r";
  }
  return std::nullopt;
}

int32_t sim_serial_line::command(grab_serial_command& request) {
  if (request.command == nullptr || request.reply == nullptr || request.reply_size < 0) return ZYRAERR_INVALIDPARAM;
  std::string_view text(request.command);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // A camera at another rate hears noise and keeps silent.
  if (m_settings != m_camera.model->serialSettings) return ZYRAERR_TIMEOUT;
  std::optional<std::string> reply;
  if (m_vexa) {
    vexa_answer answer = m_vexa->answer(text);
    if (!answer.reply.has_value()) return answer.failure;
    reply = std::move(answer.reply);
  } else {
    reply = reply_to(text);
  }
  if (!reply.has_value()) return ZYRAERR_TIMEOUT;
  // Like a real line, it keeps what nobody read: the part of a reply that did not fit comes
  // before the next reply.
  m_unread += *reply;
  return take_unread(request.reply, request.reply_size);
}

int32_t sim_serial_line::read_unread(const grab_block& request) {
  if (request.data == nullptr || request.length < 0) return ZYRAERR_INVALIDPARAM;
  if (m_unread.empty()) return ZYRAERR_CAMERAREADFAIL;
  return take_unread(static_cast<char*>(request.data), request.length);
}

int32_t sim_serial_line::take_unread(char* buffer, int32_t size) {
  const size_t count = std::min(m_unread.size(), static_cast<size_t>(std::max(size, 0)));
  std::memcpy(buffer, m_unread.data(), count);
  m_unread.erase(0, count);
  return static_cast<int32_t>(count);
}

}  // namespace zyra::sim
