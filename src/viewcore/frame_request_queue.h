// Frames that a driver waits for: a requester names the frame that must follow its request, and
// the frame side counts frames and tells when that one has come. Three requests fit; the driver
// enables the queue to use it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/sync_objects.h"

namespace zyra {

// How often a reset looks whether the woken requester has left.
inline constexpr uint32_t request_queue_poll_ms = 10;

class intqueue {
 public:
  static constexpr int32_t capacity = 3;

  intqueue();
  intqueue(const intqueue&) = delete;
  intqueue& operator=(const intqueue&) = delete;

  // False when all three entries are in use.
  bool intqueue_push(int32_t value);
  bool intqueue_pop(int32_t& value);
  bool intqueue_peek(int32_t& value);
  // Blocks until the frame side wakes it; false when the wait failed.
  bool intqueue_wait_request();
  // Called once a frame: wakes a waiting requester, which then wants the next frame, and answers
  // whether the frame counted is the one wanted first.
  bool intqueue_count_and_check();
  // Counts a frame on a second counter and takes the first entry when it is that frame.
  bool intqueue_count_and_take();
  // Wakes a waiting requester, waits until it has left, and empties the queue.
  void intqueue_reset_when_idle();

  std::atomic<bool> m_enabled{false};

 private:
  bool is_empty() const { return !m_full && m_read == m_write; }
  bool push_locked(int32_t value);
  bool first_is(int32_t frame);

  std::atomic<bool> m_waiting{false};
  std::mutex m_mutex;  // guards the entries, the indexes and the full flag
  syncEvent m_wake;    // manual reset
  std::array<int32_t, capacity> m_entries{};
  int32_t m_read = 0;
  int32_t m_write = 0;
  bool m_full = false;
  std::atomic<int32_t> m_frameCounter{0};
  std::atomic<int32_t> m_secondCounter{0};
};

}  // namespace zyra
