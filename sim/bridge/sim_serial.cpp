#include "sim/bridge/sim_serial.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zyra::sim {
namespace {

// The channel's only serial route.
constexpr int32_t k_route = 0;

}  // namespace

sim_serial_line::sim_serial_line(const sim_camera& camera, sim_camera_engine* engine)
    : m_camera(camera), m_engine(engine) {}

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
      if (m_engine != nullptr)
        if (std::optional<int32_t> answer = m_engine->camera_block(head.code, request)) return answer;
      if (request.item != GRABITEM_SERIAL_SETTINGS || request.data == nullptr) return std::nullopt;
      m_settings = static_cast<const char*>(request.data);
      return ZYRA_OK;
    }
    case GRABREQ_GETBLOCK: {
      const auto& request = *static_cast<const grab_block*>(block);
      // Only a bridge that knows its camera names it; the engine says whether this one does.
      if (m_engine != nullptr)
        if (std::optional<int32_t> answer = m_engine->camera_block(head.code, request)) return answer;
      if (request.item == GRABSTR_MODEL) return ZYRAERR_NOTSUPPORT;
      if (m_engine == nullptr) return std::nullopt;
      if (request.item == GRABITEM_SERIAL_READ && m_engine->keeps_unread()) return read_unread(request);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

int32_t sim_serial_line::command(grab_serial_command& request) {
  if (request.command == nullptr || request.reply == nullptr || request.reply_size < 0) return ZYRAERR_INVALIDPARAM;
  std::string_view text(request.command);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // A camera at another rate hears noise and keeps silent.
  if (m_settings != m_camera.model->serialSettings) return ZYRAERR_TIMEOUT;
  if (m_engine == nullptr) return ZYRAERR_TIMEOUT;
  command_answer answer = m_engine->answer(text);
  if (!answer.reply.has_value()) return answer.failure;
  // Like a real line, it keeps what nobody read: the part of a reply that did not fit comes
  // before the next reply.
  m_unread += *answer.reply;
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
