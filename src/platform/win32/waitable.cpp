// Events, mutexes, timers and waits: the system's own objects.
#include "platform/handle.h"
#include "platform/win32/native.h"

namespace zyra::platform {
namespace {

using win32::native;
using win32::wrap;

wait_outcome outcome_of(DWORD result, std::size_t count) {
  if (result < WAIT_OBJECT_0 + count) return {.status = wait_status::signalled, .index = result - WAIT_OBJECT_0};
  if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
    return {.status = wait_status::abandoned, .index = result - WAIT_ABANDONED_0};
  }
  if (result == WAIT_TIMEOUT) return {.status = wait_status::timeout};
  return {};
}

}  // namespace

os_handle create_event(bool manual_reset, bool initially_signalled) {
  return wrap(CreateEventA(nullptr, manual_reset, initially_signalled, nullptr));
}
bool set_event(os_handle event) { return event != nullptr && SetEvent(native(event)); }
bool reset_event(os_handle event) { return event != nullptr && ResetEvent(native(event)); }

os_handle create_mutex(bool initially_owned) { return wrap(CreateMutexA(nullptr, initially_owned, nullptr)); }
bool release_mutex(os_handle mutex) { return mutex != nullptr && ReleaseMutex(native(mutex)); }

os_handle create_timer(bool manual_reset) { return wrap(CreateWaitableTimerA(nullptr, manual_reset, nullptr)); }

bool set_timer(os_handle timer, int64_t due_in_100ns) {
  if (timer == nullptr) return false;
  // A negative due time is relative; 0 is long past and fires at once.
  LARGE_INTEGER due{};
  due.QuadPart = due_in_100ns > 0 ? -due_in_100ns : 0;
  return SetWaitableTimer(native(timer), &due, 0, nullptr, nullptr, FALSE);
}

bool cancel_timer(os_handle timer) { return timer != nullptr && CancelWaitableTimer(native(timer)); }

os_handle create_named_mutex(const char* name, bool* existed) {
  if (name == nullptr) return nullptr;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (existed != nullptr) *existed = mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  return wrap(mutex);
}

os_handle open_named_mutex(const char* name) {
  return name != nullptr ? wrap(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name)) : nullptr;
}

void close_handle(os_handle handle) {
  if (handle != nullptr) CloseHandle(native(handle));
}

wait_outcome wait_one(os_handle handle, uint32_t timeout_ms) {
  if (handle == nullptr) return {};
  return outcome_of(WaitForSingleObject(native(handle), timeout_ms), 1);
}

wait_outcome wait_any(std::span<const os_handle> handles, uint32_t timeout_ms) {
  if (handles.empty() || handles.size() > max_wait_objects) return {};
  HANDLE natives[max_wait_objects];
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (handles[i] == nullptr) return {};
    natives[i] = native(handles[i]);
  }
  auto count = static_cast<DWORD>(handles.size());
  return outcome_of(WaitForMultipleObjects(count, natives, FALSE, timeout_ms), handles.size());
}

}  // namespace zyra::platform
