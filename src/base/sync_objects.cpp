#include "base/sync_objects.h"

namespace zyra {
namespace {

constexpr int64_t timer_units_per_ms = 10'000;  // the timer counts in 100-ns units

}  // namespace

syncobj::~syncobj() = default;

void syncobj::close() { m_handle.reset(); }

sync_wait syncobj::wait(uint32_t timeout_ms) {
  if (!m_handle) return sync_wait::no_object;
  platform::wait_outcome outcome = platform::wait_one(m_handle.get(), timeout_ms);
  return outcome.status == platform::wait_status::timeout ? sync_wait::timed_out : sync_wait::done;
}

platform::os_handle syncobj::get_handle() const { return m_handle.get(); }

bool syncEvent::create() {
  m_handle.reset(platform::create_event(m_manualReset));
  return static_cast<bool>(m_handle);
}

bool syncEvent::set() { return platform::set_event(m_handle.get()); }
bool syncEvent::reset() { return platform::reset_event(m_handle.get()); }

bool syncMutex::create() {
  if (!m_handle) m_handle.reset(platform::create_mutex());
  return static_cast<bool>(m_handle);
}

bool syncMutex::lock() { return m_handle && wait(platform::wait_infinite) == sync_wait::done; }

bool syncMutex::try_lock() { return m_handle && wait(0) == sync_wait::done; }

void syncMutex::unlock() {
  if (m_handle) platform::release_mutex(m_handle.get());
}

bool syncTimer::create() {
  m_handle.reset(platform::create_timer(m_manualReset));
  return static_cast<bool>(m_handle);
}

void syncTimer::set_ms(int32_t ms) {
  // The system takes a relative due time as a negative count of 100-ns units, cut from a double.
  auto due = static_cast<int64_t>(ms * -static_cast<double>(timer_units_per_ms));
  platform::set_timer(m_handle.get(), -due);
}

void syncTimer::set_now() { platform::set_timer(m_handle.get(), 0); }

void syncTimer::cancel() { platform::cancel_timer(m_handle.get()); }

globalMutex::globalMutex(const char* name) : m_name(name != nullptr ? name : "") {
  m_handle.reset(platform::create_named_mutex(m_name.c_str(), &m_existed));
}

globalMutex::~globalMutex() = default;

bool globalMutex::lock() { return lock_timed(platform::wait_infinite); }
bool globalMutex::try_lock() { return lock_timed(0); }

bool globalMutex::lock_timed(uint32_t timeout_ms) {
  if (!m_handle) return false;
  return platform::wait_one(m_handle.get(), timeout_ms).status == platform::wait_status::signalled;
}

void globalMutex::unlock() {
  if (m_handle) platform::release_mutex(m_handle.get());
}

platform::wait_outcome wait_for_any(std::span<const platform::os_handle> handles, uint32_t timeout_ms) {
  return platform::wait_any(handles, timeout_ms);
}

gate_state test_gate(platform::os_handle gate) {
  switch (platform::wait_one(gate, 0).status) {
    case platform::wait_status::signalled:
      return gate_state::signalled;
    case platform::wait_status::abandoned:
      return gate_state::abandoned;
    default:
      return gate_state::closed;
  }
}

}  // namespace zyra
