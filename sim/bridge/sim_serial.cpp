#include "sim/bridge/sim_serial.h"

#include <algorithm>
#include <cstring>

namespace zyra::sim {
namespace {

// The channel's only serial route.
constexpr int32_t k_route = 0;
// What the channel of a VEXA camera carries: its serial lines (bits 0 and 1) and the features
// every VEXA model uses. Its highest pixel clock stays 0: no camera is too fast for it.
constexpr int32_t k_vexa_channel_features = 0x00333703;

}  // namespace

sim_serial_line::sim_serial_line(const sim_camera& camera) : m_camera(camera) {
  if (camera.model->serialProtocol != serial_protocol::vexa_commands) return;
  if (const vexa_model* model = find_vexa_model(camera.model->modelText))
    m_vexa = std::make_unique<vexa_camera>(*model, camera.firmware);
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
      if (m_vexa) return vexa_channel_block(request);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> sim_serial_line::vexa_channel_block(const grab_block& request) {
  if (request.data == nullptr || request.length < 0) return std::nullopt;
  const auto length = static_cast<size_t>(request.length);
  if (request.item == GRABITEM_CHANNEL_INFO) {
    grab_channel_info info{};
    info.feature_mask = k_vexa_channel_features;
    std::memcpy(request.data, &info, std::min(length, sizeof info));
    return ZYRA_OK;
  }
  if (request.item == GRABITEM_DEVICEBUFFER_LAYOUT) {
    std::memcpy(request.data, m_bufferLayout.data(), std::min(length, m_bufferLayout.size()));
    return ZYRA_OK;
  }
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
    if (command == "?CAI T") return "CAI T " + std::string(model.modelText) + "\r";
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
  const auto count = static_cast<int32_t>(std::min<size_t>(reply->size(), static_cast<size_t>(request.reply_size)));
  std::memcpy(request.reply, reply->data(), static_cast<size_t>(count));
  return count;
}

}  // namespace zyra::sim
