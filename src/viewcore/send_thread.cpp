#include "viewcore/send_thread.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/sync_objects.h"
#include "base/wire_block.h"
#include "bridge/grab_object.h"
#include "bridge/serial_transaction.h"

namespace zyra {
namespace {

// Offsets of a listener entry of the host.
constexpr size_t k_entryTag = 0;
constexpr size_t k_entryGate = 8;
constexpr size_t k_entryCallback = 16;
constexpr size_t k_entryUser = 24;

// Offsets of the host's binary exchange block.
constexpr size_t k_binaryData = 8;
constexpr size_t k_binaryLength = 16;
constexpr size_t k_binaryReply = 24;
constexpr size_t k_binaryReplySize = 32;
constexpr size_t k_binaryCount = 36;
constexpr size_t k_binaryTerminator = 40;
constexpr size_t k_binaryTimeout = 44;

bool same_callback(const reply_listener& a, const reply_listener& b) { return a.callback == b.callback; }

}  // namespace

result reply_listener_list::add(std::span<const reply_listener> entries) {
  std::lock_guard<std::recursive_mutex> held(m_mutex);
  int32_t added = 0;
  for (const reply_listener& entry : entries) {
    if (entry.gate == nullptr || entry.callback == nullptr) continue;
    if (std::any_of(m_listeners.begin(), m_listeners.end(),
                    [&](const reply_listener& known) { return same_callback(known, entry); })) {
      return ZYRAERR_BUSY;
    }
    m_listeners.insert(m_listeners.begin(), entry);
    ++added;
  }
  return added > 0 ? result{added * listener_entry_bytes} : result{ZYRAERR_INVALIDPARAM};
}

result reply_listener_list::remove(std::span<const reply_listener> entries) {
  std::lock_guard<std::recursive_mutex> held(m_mutex);
  int32_t removed = 0;
  for (const reply_listener& entry : entries) {
    if (entry.gate == nullptr || entry.callback == nullptr) continue;
    auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                              [&](const reply_listener& known) { return same_callback(known, entry); });
    if (found == m_listeners.end()) continue;
    m_listeners.erase(found);
    ++removed;
  }
  return removed > 0 ? result{removed * listener_entry_bytes} : result{ZYRAERR_INVALIDPARAM};
}

void reply_listener_list::deliver(const char* reply, int32_t length) {
  std::lock_guard<std::recursive_mutex> held(m_mutex);
  // A callback may change the list; the walk goes over the listeners of this reply.
  const std::vector<reply_listener> listeners = m_listeners;
  std::vector<reply_listener> abandoned;
  for (const reply_listener& listener : listeners) {
    switch (test_gate(static_cast<platform::os_handle>(listener.gate))) {
      case gate_state::signalled:
        (void)listener.callback(listener_reply_kind, reply, length, listener.user);
        break;
      case gate_state::abandoned:
        abandoned.push_back(listener);
        break;
      case gate_state::closed:
        break;
    }
  }
  for (const reply_listener& gone : abandoned) {
    auto found = std::find_if(m_listeners.begin(), m_listeners.end(), [&](const reply_listener& known) {
      return same_callback(known, gone) && known.gate == gone.gate;
    });
    if (found != m_listeners.end()) m_listeners.erase(found);
  }
}

void reply_listener_list::clear() {
  std::lock_guard<std::recursive_mutex> held(m_mutex);
  m_listeners.clear();
}

std::size_t reply_listener_list::size() const {
  std::lock_guard<std::recursive_mutex> held(m_mutex);
  return m_listeners.size();
}

std::vector<reply_listener> parse_listener_entries(std::span<uint8_t> block) {
  std::vector<reply_listener> entries;
  for (size_t at = 0; at + listener_entry_bytes <= block.size(); at += listener_entry_bytes) {
    const wire_block entry(block.subspan(at, listener_entry_bytes));
    reply_listener listener{
        .tag = entry.get<int32_t>(k_entryTag),
        .gate = entry.get<void*>(k_entryGate),
        .callback = entry.get<decltype(reply_listener::callback)>(k_entryCallback),
        .user = entry.get<void*>(k_entryUser),
    };
    if (listener.gate != nullptr && listener.callback != nullptr) entries.push_back(listener);
  }
  return entries;
}

result serial_sendrecv_binary(grabbase3& port, std::span<const uint8_t> data, std::span<uint8_t> reply, int32_t& count,
                              const uint8_t* terminator, int32_t timeoutMs) {
  serial_lock held(port, timeoutMs);
  result answer = ZYRA_OK;
  if (!data.empty()) {
    answer = port.serial_write(data.data(), static_cast<int32_t>(data.size()));
    if (answer.failed()) return answer;
  }
  if (reply.empty()) {
    count = answer.code();
    return answer;
  }
  const auto room = static_cast<int32_t>(reply.size());
  const uint8_t ending = terminator != nullptr ? *terminator : 0;
  void* argument = const_cast<uint8_t*>(terminator);
  int32_t received = 0;
  bool first = true;
  for (;;) {
    const result read = port.serial_read_binary(reply.data() + received, room - received, argument);
    if (read.failed()) return read;
    const int32_t fresh = std::clamp(read.code(), 0, room - received);
    if (fresh == 0 && !first) {
      if (received == 0) return ZYRAERR_CAMERAREADFAIL;
      answer = received;
      break;
    }
    if (fresh == 0) pause_for_replywait(port);
    first = false;
    const int32_t scanned = received;
    received += fresh;
    if (ending != 0) {
      auto end = std::find(reply.begin() + scanned, reply.begin() + received, ending);
      if (end != reply.begin() + received) {
        *end = 0;
        answer = static_cast<int32_t>(end - reply.begin());
        break;
      }
    }
    if (received == room) {
      answer = room;
      break;
    }
  }
  count = answer.code();
  return answer;
}

result serial_sendrecv_binary(grabbase3& port, const uint8_t* data, int32_t length, uint8_t* reply, int32_t reply_size,
                              int32_t* received, const uint8_t* terminator, int32_t timeout_ms) {
  std::span<const uint8_t> sent;
  if (data != nullptr && length > 0) sent = {data, static_cast<size_t>(length)};
  std::span<uint8_t> room;
  if (reply != nullptr && reply_size > 0) room = {reply, static_cast<size_t>(reply_size)};
  int32_t count = 0;
  const result answer = serial_sendrecv_binary(port, sent, room, count, terminator, timeout_ms);
  if (answer.succeeded() && received != nullptr) *received = count;
  return answer;
}

result serial_binary_request(grabbase3& port, std::span<uint8_t> block) {
  if (block.size() < static_cast<size_t>(serial_binary_block_bytes)) return ZYRAERR_INVALIDPARAM;
  const wire_block host(block);
  int32_t count = 0;
  const result answer =
      serial_sendrecv_binary(port, host.get<const uint8_t*>(k_binaryData), host.get<int32_t>(k_binaryLength),
                             host.get<uint8_t*>(k_binaryReply), host.get<int32_t>(k_binaryReplySize), &count,
                             block.data() + k_binaryTerminator, host.get<int32_t>(k_binaryTimeout));
  if (answer.succeeded()) host.put(k_binaryCount, count);
  return answer;
}

result serial_text_request(grabbase3& port, int32_t timeoutMs, std::span<char> buffer) {
  const auto terminator = std::find(buffer.begin(), buffer.end(), '\0');
  if (buffer.empty() || terminator == buffer.end()) return ZYRAERR_INVALIDPARAM;
  if (terminator == buffer.begin()) return serial_sendrecv(port, timeoutMs, buffer, nullptr);
  const std::string command(buffer.begin(), terminator);
  return serial_sendrecv(port, timeoutMs, buffer, command.c_str());
}

qThreadSend::qThreadSend(std::function<grabbase3*()> port, reply_listener_list& listeners)
    : qThread(1), m_port(std::move(port)), m_listeners(listeners) {
  set_name("qThreadSend");
}

qThreadSend::~qThreadSend() { stop(nullptr, false); }

void qThreadSend::queue_text(const char* text, uint32_t length) {
  {
    std::lock_guard<std::mutex> held(m_slotMutex);
    const size_t bytes = std::min<size_t>(length, queued_text_bytes);
    const size_t used = text != nullptr ? strnlen(text, bytes) : 0;
    if (used > 0) std::memcpy(m_slot.data(), text, used);
    m_slotLength = static_cast<int32_t>(used);
  }
  signal(0);
}

bool qThreadSend::take_text(std::array<char, queued_text_bytes>& command) {
  std::lock_guard<std::mutex> held(m_slotMutex);
  if (m_slotLength <= 0) return false;
  const auto bytes = static_cast<size_t>(std::min(m_slotLength, serial_command_max));
  std::memcpy(command.data(), m_slot.data(), bytes);
  command[bytes] = '\0';
  m_slotLength = 0;
  return true;
}

bool qThreadSend::on_event(int32_t) {
  std::array<char, queued_text_bytes> command{};
  if (!take_text(command)) return true;
  grabbase3* port = m_port();
  if (port == nullptr) return true;
  std::array<char, queued_text_bytes> reply{};
  const result answer = serial_sendrecv(*port, queued_text_timeout_ms, reply, command.data());
  if (answer.succeeded()) m_listeners.deliver(reply.data(), answer.code());
  return true;
}

}  // namespace zyra
