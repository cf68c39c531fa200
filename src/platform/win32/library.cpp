// Libraries on Windows. This file also holds the library's entry point, which the system calls at
// attach and detach; the registered notifications run from there.
#include <vector>

#include "platform/library.h"
#include "platform/win32/native.h"

namespace zyra::platform {
namespace {

library_notifications g_notifications;
bool g_attached = false;
bool g_processEnding = false;

HMODULE own_module() {
  static const char marker = 0;
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, &marker,
                     &module);
  return module;
}

// A program has no attach notification of its own: it is attached from the start.
struct program_guard {
  ~program_guard() {
    if (g_notifications.detach != nullptr) g_notifications.detach();
  }
};

}  // namespace

os_library load_library(const char* path) {
  return path != nullptr ? reinterpret_cast<os_library>(LoadLibraryA(path)) : nullptr;
}

os_library load_library_wide(const char16_t* path) {
  return path != nullptr ? reinterpret_cast<os_library>(LoadLibraryW(reinterpret_cast<const wchar_t*>(path))) : nullptr;
}

void* find_entry(os_library library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void* find_entry_by_ordinal(os_library library, uint16_t ordinal) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

bool free_library(os_library library) { return library != nullptr && FreeLibrary(reinterpret_cast<HMODULE>(library)); }

std::string own_module_path() {
  char path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(own_module(), path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::string(path, length);
}

void hold_own_library() {}

std::optional<std::string> short_path(const char* path) {
  if (path == nullptr) return std::nullopt;
  char shortened[MAX_PATH + 1] = {};
  DWORD length = GetShortPathNameA(path, shortened, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::string(shortened, length);
}

std::optional<file_version> read_file_version(const char* path) {
  if (path == nullptr) return std::nullopt;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixed_size) || fixed == nullptr) {
    return std::nullopt;
  }
  return file_version{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                      LOWORD(fixed->dwFileVersionLS)};
}

void set_library_notifications(library_notifications notifications) {
  g_notifications = notifications;
  if (own_module() == GetModuleHandleA(nullptr)) {
    static program_guard guard;
    if (notifications.attach != nullptr) notifications.attach();
  } else if (g_attached && notifications.attach != nullptr) {
    notifications.attach();
  }
}

bool process_is_ending() { return g_processEnding; }

}  // namespace zyra::platform

// Static initialisers have run when the system calls this, so the notifications are registered.
// The library's static objects are destroyed after this has returned from the detach; a detach with a
// reserved word is the process's end, not an unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  using zyra::platform::g_attached;
  using zyra::platform::g_notifications;
  using zyra::platform::g_processEnding;
  if (reason == DLL_PROCESS_ATTACH) {
    g_attached = true;
    if (g_notifications.attach != nullptr) g_notifications.attach();
  } else if (reason == DLL_PROCESS_DETACH) {
    g_processEnding = reserved != nullptr;
    if (g_notifications.detach != nullptr) g_notifications.detach();
  }
  return TRUE;
}
