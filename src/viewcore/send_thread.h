// The host's own serial traffic with a grabber camera: texts it queues go out on the send thread and
// their reply lines reach the listeners it registered; a binary exchange and a text exchange answer
// at once. Every exchange holds the channel's bridge lock from first to last byte, so it never
// interleaves with a driver's commands.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "base/result.h"
#include "base/worker_thread.h"

namespace zyra {

class grabbase3;

// The longest text the host may queue; the send thread sends one byte less.
inline constexpr int32_t queued_text_bytes = 256;
// Each listener entry of the host's add and remove requests.
inline constexpr int32_t listener_entry_bytes = 32;
// The least size of the host's binary exchange block.
inline constexpr int32_t serial_binary_block_bytes = 48;
// The kind a listener callback is called with: a reply line.
inline constexpr int32_t listener_reply_kind = 4;
// How long the send thread waits for the reply to a queued text.
inline constexpr int32_t queued_text_timeout_ms = 30000;

// A registered serial-reply listener of the host.
struct reply_listener {
  int32_t tag = 0;
  void* gate = nullptr;  // a waitable handle of the host; replies go out while it is signalled
  // The host's function; its answer means nothing to the module.
  int32_t (*callback)(int32_t kind, const char* reply, int32_t length, void* user) = nullptr;
  void* user = nullptr;
};

// The listeners of one view, newest first. Host requests change the list while the send thread
// delivers. Callbacks run under the list's lock, so that a listener removed is never called
// afterwards and the host may free what it handed; the lock is recursive, so a callback may itself
// add or remove listeners.
class reply_listener_list {
 public:
  // Each entry with a gate and a callback becomes a listener. A callback registered already ends
  // the request with ZYRAERR_BUSY (entries added before stay); otherwise the bytes of the entries
  // added, or ZYRAERR_INVALIDPARAM when none was.
  result add(std::span<const reply_listener> entries);
  // Removes the first listener of each entry's callback; the bytes of the entries removed, or
  // ZYRAERR_INVALIDPARAM when none was.
  result remove(std::span<const reply_listener> entries);
  // Calls every listener whose gate is signalled; a listener whose gate was abandoned goes.
  void deliver(const char* reply, int32_t length);
  void clear();
  std::size_t size() const;

 private:
  mutable std::recursive_mutex m_mutex;
  std::vector<reply_listener> m_listeners;
};

// The listener entries of a host block, `bufsize` / 32 of them; entries without a gate or a
// callback are left out.
std::vector<reply_listener> parse_listener_entries(std::span<uint8_t> block);

// Raw bytes out and a reply in: `terminator` (its first byte, 0 for none) ends the reply and is
// replaced by 0. The answer is the reply length, `reply.size()` when it filled the buffer, the
// write's result without a reply buffer, or the failure; `count` receives a non-negative answer.
result serial_sendrecv_binary(grabbase3& port, std::span<const uint8_t> data, std::span<uint8_t> reply, int32_t& count,
                              const uint8_t* terminator, int32_t timeoutMs);

// The same for the host's raw pointers: null or a size below 1 sends or reads nothing, and
// `received` (may be null) gets a non-negative answer.
result serial_sendrecv_binary(grabbase3& port, const uint8_t* data, int32_t length, uint8_t* reply, int32_t reply_size,
                              int32_t* received, const uint8_t* terminator, int32_t timeout_ms);

// The host's binary exchange block (at least 48 bytes): the count goes back at +36.
result serial_binary_request(grabbase3& port, std::span<uint8_t> block);
// The host's text exchange: `buffer` holds a terminated command and receives the reply line; an
// empty command reads one reply. A buffer without a terminator is refused.
result serial_text_request(grabbase3& port, int32_t timeoutMs, std::span<char> buffer);

// The send thread: one text slot, which a text queued while another still waits replaces.
class qThreadSend : public qThread {
 public:
  // `port` answers the grab object at the time of sending; it may change between captures.
  qThreadSend(std::function<grabbase3*()> port, reply_listener_list& listeners);
  ~qThreadSend() override;

  // Copies the text up to its terminator, at most 256 bytes, and wakes the thread.
  void queue_text(const char* text, uint32_t length);

 protected:
  bool on_event(int32_t index) override;

 private:
  // Takes the queued text out of the slot, so that a text queued during the exchange waits for
  // the next wake-up; false when there is none.
  bool take_text(std::array<char, queued_text_bytes>& command);

  std::function<grabbase3*()> m_port;
  reply_listener_list& m_listeners;
  std::mutex m_slotMutex;
  std::array<char, queued_text_bytes> m_slot{};
  int32_t m_slotLength = 0;
};

}  // namespace zyra
