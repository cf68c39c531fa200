#include "bridge/serial_transaction.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/api_trace.h"
#include "platform/time.h"

namespace zyra {
namespace {

constexpr char k_carriageReturn = '\r';
// The sequence number of a received record whose transaction sent nothing.
constexpr int32_t k_noCommandSequence = -1;

int32_t channel_of(const grabbase3& port) {
  const auto* bridge = dynamic_cast<const grabbridge*>(&port);
  return bridge != nullptr ? bridge->channel_number() : -1;
}

// Reads on until a carriage return ends the line or the buffer is full. `received` bytes are in.
result read_reply_line(grabbase3& port, std::span<char> reply, int32_t received, int32_t channel, int32_t sequence) {
  const auto room = static_cast<int32_t>(reply.size()) - 1;
  int32_t scan = 0;
  for (;;) {
    reply[static_cast<size_t>(received)] = '\0';
    for (; scan < received; ++scan) {
      if (reply[static_cast<size_t>(scan)] != k_carriageReturn) continue;
      reply[static_cast<size_t>(scan)] = '\0';
      apitrace_serial_received(channel, reply.first(static_cast<size_t>(scan)), sequence);
      return scan;
    }
    if (scan >= room) return scan;
    const result more = port.serial_read(reply.data() + received, room - received);
    if (more.failed()) return more;
    if (more.code() == 0) return ZYRAERR_CAMERAREADFAIL;
    received += std::min(more.code(), room - received);
  }
}

}  // namespace

void pause_for_replywait(grabbase3& port) {
  int32_t wait = 0;
  if (port.get_serial_replywait(&wait).failed() || wait <= 0) return;
  platform::sleep_ms(static_cast<uint32_t>(std::min(wait, serial_replywait_max_ms)));
}

serial_lock::serial_lock(grabbase3& port, int32_t timeoutMs) : m_port(port) {
  m_port.lock_bridge();
  if (timeoutMs > 0) m_previous = m_port.exchange_serial_timeout(timeoutMs);
}

serial_lock::~serial_lock() {
  if (m_previous > 0) m_port.exchange_serial_timeout(m_previous);
  m_port.unlock_bridge();
}

result serial_lock::command(const char* text, std::span<char> reply) {
  if (reply.empty()) return ZYRAERR_INVALIDPARAM;
  const auto room = static_cast<int32_t>(reply.size()) - 1;
  const result count = m_port.serial_command(text, reply.data(), room);
  reply[static_cast<size_t>(std::clamp(count.code(), 0, room))] = '\0';
  return count.failed() ? count : result{std::min(count.code(), room)};
}

result serial_sendrecv(grabbase3& port, int32_t timeoutMs, std::span<char> reply, const char* command) {
  if (reply.empty()) return ZYRAERR_INVALIDPARAM;
  const int32_t channel = channel_of(port);
  serial_lock held(port, command != nullptr ? timeoutMs : 0);
  int32_t sequence = k_noCommandSequence;
  result count = ZYRA_OK;
  if (command != nullptr) {
    sequence = apitrace_serial_sent(channel, command);
    count = held.command(command, reply);
  } else {
    const auto room = static_cast<int32_t>(reply.size()) - 1;
    count = port.serial_read(reply.data(), room);
    if (count.succeeded()) count = std::min(count.code(), room);
  }
  if (count.failed()) return count;
  if (count.code() == 0) pause_for_replywait(port);
  return read_reply_line(port, reply, count.code(), channel, sequence);
}

result serial_sendrecvf(grabbase3& port, int32_t timeoutMs, std::span<char> reply, const char* format, ...) {
  if (format == nullptr) return serial_sendrecv(port, timeoutMs, reply, nullptr);
  va_list arguments;
  va_start(arguments, format);
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) {
    va_end(arguments);
    return ZYRAERR_INVALIDPARAM;
  }
  std::string command(static_cast<size_t>(length), '\0');
  std::vsnprintf(command.data(), command.size() + 1, format, arguments);
  va_end(arguments);
  return serial_sendrecv(port, timeoutMs, reply, command.c_str());
}

}  // namespace zyra
