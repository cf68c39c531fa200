// The process on Windows. The runtime calls an interrupt handler on a thread of its own, so the
// handler may make the call itself.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/process.h"
#include "platform/win32/native.h"

namespace zyra::platform {
namespace {

interrupt_handler g_handler = nullptr;
using signal_function = void (*)(int);
signal_function g_previous = nullptr;

// The process ends with the code of a process that an interrupt ended, and nothing of it is
// destroyed on the way out: the host's threads may still be inside the module, whose handler has
// closed what must be closed; only the output still buffered is written. Not by ExitProcess, which
// `_Exit` calls: it would end the other threads wherever they are and then detach every library on
// this thread, running their exit functions and static destructors, which wait for locks that the
// handler or an ended thread holds. TerminateProcess detaches no library and ends every thread,
// this one too; the wait only keeps this thread from going on meanwhile.
//
// The runtime's thread holds no reference to this library. A host that lets the library go while
// the handler runs would unload it under that thread, or, to keep it, wait for the handler's end
// under the loader's lock, which the handler needs once a library that it closes waits for a
// thread's exit. So the handler first keeps the library loaded until the process has gone.
void on_signal(int signal) {
  HMODULE kept = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&on_signal), &kept);
  if (g_handler != nullptr) g_handler(signal);
  std::fflush(nullptr);
  HANDLE self = GetCurrentProcess();
  if (TerminateProcess(self, interrupted_exit_code(signal))) WaitForSingleObject(self, INFINITE);
  std::_Exit(static_cast<int>(interrupted_exit_code(signal)));
}

}  // namespace

std::optional<std::string> get_environment(const char* name) {
  if (name == nullptr) return std::nullopt;
  DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::string value(size, '\0');
  DWORD length = GetEnvironmentVariableA(name, value.data(), size);
  if (length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

bool set_environment(const char* name, const char* value) {
  return name != nullptr && *name != '\0' && SetEnvironmentVariableA(name, value);
}

std::string expand_environment(std::string_view text) {
  std::string source(text);
  DWORD size = ExpandEnvironmentStringsA(source.c_str(), nullptr, 0);
  if (size == 0) return source;
  std::string expanded(size, '\0');
  DWORD written = ExpandEnvironmentStringsA(source.c_str(), expanded.data(), size);
  if (written == 0 || written > size) return source;
  expanded.resize(written - 1);
  return expanded;
}

std::optional<std::string> current_directory() {
  DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return std::nullopt;
  std::string folder(size, '\0');
  DWORD length = GetCurrentDirectoryA(size, folder.data());
  if (length == 0 || length >= size) return std::nullopt;
  folder.resize(length);
  return folder;
}

bool set_current_directory(const char* path) { return path != nullptr && SetCurrentDirectoryA(path); }

priority_class get_priority_class() { return static_cast<priority_class>(GetPriorityClass(GetCurrentProcess())); }

bool set_priority_class(priority_class value) {
  return SetPriorityClass(GetCurrentProcess(), static_cast<DWORD>(value));
}

bool watch_interrupt(interrupt_handler on_interrupt) {
  if (g_handler != nullptr || on_interrupt == nullptr) return false;
  g_handler = on_interrupt;
  g_previous = std::signal(SIGINT, on_signal);
  return true;
}

void unwatch_interrupt() {
  if (g_handler == nullptr) return;
  signal_function current = std::signal(SIGINT, g_previous);
  // Someone installed a handler after ours: theirs stays.
  if (current != on_signal) std::signal(SIGINT, current);
  g_handler = nullptr;
}

// Whatever the signal: the code of a console process that Ctrl+C ended.
uint32_t interrupted_exit_code(int) { return static_cast<uint32_t>(STATUS_CONTROL_C_EXIT); }

void exit_process(uint32_t code) { std::exit(static_cast<int>(code)); }

uint32_t current_process_id() { return GetCurrentProcessId(); }

bool error_output_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

}  // namespace zyra::platform
