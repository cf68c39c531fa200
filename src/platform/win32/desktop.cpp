// The desktop on Windows.
#include "platform/win32/native.h"

#include <shellapi.h>

#include "platform/desktop.h"

namespace zyra::platform {

os_window find_window(const char* class_name) {
  return class_name != nullptr ? reinterpret_cast<os_window>(FindWindowA(class_name, nullptr)) : nullptr;
}

bool is_window(os_window window) { return window != nullptr && IsWindow(reinterpret_cast<HWND>(window)); }

bool post_window_message(os_window window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return window != nullptr && PostMessageA(reinterpret_cast<HWND>(window), message, static_cast<WPARAM>(wparam),
                                           static_cast<LPARAM>(lparam));
}

bool start_program(const program_launch& launch) {
  if (launch.file == nullptr) return false;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOZONECHECKS;
  info.lpFile = launch.file;
  info.lpParameters = launch.parameters;
  info.lpDirectory = launch.directory;
  info.nShow = launch.hidden ? SW_HIDE : SW_SHOWNORMAL;
  return ShellExecuteExA(&info);
}

void pump_thread_messages() {
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void debug_output(const char* text) {
  if (text != nullptr) OutputDebugStringA(text);
}

// A debugger, not the standard error, takes the text.
bool debug_output_reaches_stderr() { return false; }

}  // namespace zyra::platform
