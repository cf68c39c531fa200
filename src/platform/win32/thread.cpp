// Threads on Windows. The debugger learns a thread's name from the description the system keeps
// and, when one is attached, from the naming exception it listens for.
//
// A thread of a library holds a reference to it from before it starts until it has left: it ends
// through FreeLibraryAndExitThread, which never returns into the library. So a host that lets the
// library go while its threads still run never unmaps the code under them: the library stays until
// the last of them has gone, and its unload never waits for a running thread under the loader's
// lock. A join ends once the body has returned, before the exit, which would wait for that lock.
#include <memory>

#include "platform/thread.h"
#include "platform/win32/native.h"

namespace zyra::platform {

struct thread_state {
  HANDLE handle = nullptr;
  uint32_t id = 0;
  // Manual reset: set when the body has returned, with what it returned.
  HANDLE returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD exit_code = 0;
  ~thread_state() {
    if (handle != nullptr) CloseHandle(handle);
    if (returned != nullptr) CloseHandle(returned);
  }
};

namespace {

constexpr DWORD thread_naming_exception = 0x406D1388;
constexpr DWORD thread_naming_type = 0x1000;

struct start_block {
  thread::body run;
  void* context;
  // The reference the thread gives back as it ends; null in a program, which is never unloaded.
  HMODULE library;
  std::shared_ptr<thread_state> state;
};

DWORD WINAPI thread_main(void* argument);

// One more reference to the library that holds this code.
HMODULE hold_this_library() {
  const auto* code = reinterpret_cast<LPCWSTR>(&thread_main);
  HMODULE library = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, code,
                          &library) ||
      library == GetModuleHandleW(nullptr))  // a program is never unloaded
    return nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, code, &library) ? library : nullptr;
}

DWORD WINAPI thread_main(void* argument) {
  std::unique_ptr<start_block> start(static_cast<start_block*>(argument));
  const DWORD code = start->run(start->context);
  start->state->exit_code = code;
  SetEvent(start->state->returned);
  const HMODULE library = start->library;
  start.reset();
  // Nothing of this frame is left to destroy: the library may go with its last reference.
  if (library != nullptr) FreeLibraryAndExitThread(library, code);
  return code;
}

// The record an attached debugger reads from the naming exception.
struct naming_record {
  DWORD type;
  const char* name;
  DWORD thread_id;
  DWORD flags;
};

using set_description_function = HRESULT(WINAPI*)(HANDLE, const wchar_t*);

}  // namespace

thread::thread() = default;
thread::thread(thread&&) noexcept = default;
thread& thread::operator=(thread&& other) noexcept {
  if (this != &other) m_state = std::move(other.m_state);
  return *this;
}
thread::~thread() = default;

bool thread::start(body run, void* context) {
  close();
  auto state = std::make_shared<thread_state>();
  if (state->returned == nullptr) return false;
  auto start =
      std::make_unique<start_block>(start_block{.run = run, .context = context, .library = nullptr, .state = state});
  // Taken last, once nothing but the system's call can fail, and given back when that does.
  start->library = hold_this_library();
  DWORD id = 0;
  state->handle = CreateThread(nullptr, 0, thread_main, start.get(), 0, &id);
  if (state->handle == nullptr) {
    if (start->library != nullptr) FreeLibrary(start->library);
    return false;
  }
  start.release();  // the thread owns it now
  state->id = id;
  m_state = std::move(state);
  return true;
}

wait_status thread::join(uint32_t timeout_ms) {
  if (!m_state) return wait_status::failed;
  const HANDLE ends[] = {m_state->returned, m_state->handle};
  DWORD result = WaitForMultipleObjects(2, ends, FALSE, timeout_ms);
  if (result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1) return wait_status::signalled;
  return result == WAIT_TIMEOUT ? wait_status::timeout : wait_status::failed;
}

bool thread::has_ended() const {
  if (!m_state) return true;
  const HANDLE ends[] = {m_state->returned, m_state->handle};
  const DWORD result = WaitForMultipleObjects(2, ends, FALSE, 0);
  return result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1;
}

std::optional<uint32_t> thread::exit_code() const {
  if (!m_state) return std::nullopt;
  if (WaitForSingleObject(m_state->returned, 0) == WAIT_OBJECT_0) return m_state->exit_code;
  DWORD code = 0;  // a terminated thread
  if (WaitForSingleObject(m_state->handle, 0) != WAIT_OBJECT_0 || !GetExitCodeThread(m_state->handle, &code))
    return std::nullopt;
  return code;
}

// A thread whose body has returned is leaving through the loader, and ending it there could leave
// the loader's lock held for good: it has ended already.
bool thread::terminate(uint32_t exit_code) {
  if (!m_state) return false;
  return has_ended() || TerminateThread(m_state->handle, exit_code);
}

void thread::close() { m_state.reset(); }

bool thread::set_priority(thread_priority priority) {
  return m_state && SetThreadPriority(m_state->handle, static_cast<int>(priority));
}

bool thread::set_affinity(uint64_t mask) {
  return m_state && SetThreadAffinityMask(m_state->handle, static_cast<DWORD_PTR>(mask)) != 0;
}

uint32_t thread::id() const { return m_state ? m_state->id : 0; }

uint32_t current_thread_id() { return GetCurrentThreadId(); }

void set_current_thread_name(const char* name) {
  if (name == nullptr) return;
  auto set_description = reinterpret_cast<set_description_function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) {
    wchar_t wide[64] = {};
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 63);
    set_description(GetCurrentThread(), wide);
  }
  // Without a debugger nobody would catch the exception.
  if (!IsDebuggerPresent()) return;
  naming_record record{.type = thread_naming_type, .name = name, .thread_id = GetCurrentThreadId(), .flags = 0};
  RaiseException(thread_naming_exception, 0, sizeof(record) / sizeof(ULONG_PTR),
                 reinterpret_cast<const ULONG_PTR*>(&record));
}

uint64_t process_affinity_mask() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return process;
}

}  // namespace zyra::platform
