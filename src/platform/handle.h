// Waitable objects of the operating system: events, mutexes, one-shot timers and named mutexes that
// other processes see, and the waits on them. An `os_handle` may also come from the host, which
// hands the module an abort handle or a listener gate of its own making.
// Everything under src/platform/ lives in namespace zyra::platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace zyra::platform {

struct os_object;
// A handle of the system, or of another copy of this layer in the same process: opaque here.
using os_handle = os_object*;

inline constexpr uint32_t wait_infinite = 0xFFFFFFFFu;
// The most objects one wait for any may take; the system's own limit.
inline constexpr std::size_t max_wait_objects = 64;

enum class wait_status {
  signalled,  // the object was signalled, and a wait that consumes it has consumed it
  abandoned,  // a mutex whose owner thread ended while holding it; the waiter now owns it
  timeout,
  failed,  // no object, a closed object or too many objects
};

struct wait_outcome {
  wait_status status = wait_status::failed;
  std::size_t index = 0;  // for a wait for any: the object that ended the wait
};

// Events are created unnamed and not signalled unless asked; an auto-reset event wakes one waiter.
os_handle create_event(bool manual_reset, bool initially_signalled = false);
bool set_event(os_handle event);
bool reset_event(os_handle event);

// A recursive mutex: its owner thread may take it again and releases it as often.
os_handle create_mutex(bool initially_owned = false);
bool release_mutex(os_handle mutex);

// A waitable timer is a deadline: it becomes signalled when the due time has passed, and an
// auto-reset timer is consumed by the wait that sees it.
os_handle create_timer(bool manual_reset);
// Due time relative to now, in 100-ns units; 0 fires at once. One-shot, no period.
bool set_timer(os_handle timer, int64_t due_in_100ns);
bool cancel_timer(os_handle timer);

// A mutex that other processes see by name. `existed` tells whether any process already held a
// handle to that name.
os_handle create_named_mutex(const char* name, bool* existed = nullptr);
// Opens a named mutex only when some process holds it already; null otherwise.
os_handle open_named_mutex(const char* name);

void close_handle(os_handle handle);

// Waits for one object; a signalled auto-reset event or timer is consumed, a mutex is taken.
wait_outcome wait_one(os_handle handle, uint32_t timeout_ms);
// Waits until any of the objects is signalled. When several are, the lowest index wins and only
// that one is consumed.
wait_outcome wait_any(std::span<const os_handle> handles, uint32_t timeout_ms);

// Owns one handle and closes it.
class unique_handle {
 public:
  unique_handle() = default;
  explicit unique_handle(os_handle handle) : m_handle(handle) {}
  unique_handle(unique_handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
  unique_handle& operator=(unique_handle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.m_handle, nullptr));
    return *this;
  }
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  ~unique_handle() { reset(); }

  os_handle get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }
  void reset(os_handle handle = nullptr) {
    if (m_handle != nullptr) close_handle(m_handle);
    m_handle = handle;
  }
  os_handle release() { return std::exchange(m_handle, nullptr); }

 private:
  os_handle m_handle = nullptr;
};

}  // namespace zyra::platform
