// Libraries on POSIX. A name of the system's form is looked for as its POSIX file: "\" is "/",
// ".dll" is ".so", and the file name matches without regard to letter case, so that
// "brgMULTI.DLL" finds "brgmulti.so".
#include "platform/library.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string_view>

#include "platform/files.h"
#include "platform/text.h"

namespace zyra::platform {
namespace {

constexpr std::string_view windows_suffix = ".dll";
constexpr std::string_view posix_suffix = ".so";

std::string posix_library_name(std::string_view path) {
  std::string native = native_path(path);
  std::string_view name = path_file_name(native);
  if (name.size() >= windows_suffix.size() &&
      equal_nocase(name.substr(name.size() - windows_suffix.size()), windows_suffix)) {
    native.replace(native.size() - windows_suffix.size(), windows_suffix.size(), posix_suffix);
  }
  return native;
}

// The file of the folder whose name equals the wanted one without regard to case.
std::optional<std::string> find_without_case(const std::string& path) {
  std::string folder(path_folder(path));
  std::string_view wanted = path_file_name(path);
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(listing)) {
    if (equal_nocase(entry->d_name, wanted)) {
      found = folder + entry->d_name;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

void own_module_marker() {}

struct notification_guard {
  library_notifications notifications;
  ~notification_guard() {
    if (notifications.detach != nullptr) notifications.detach();
  }
};

}  // namespace

os_library load_library(const char* path) {
  if (path == nullptr) return nullptr;
  std::string file = posix_library_name(path);
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && !path_folder(file).empty()) {
    if (auto matching = find_without_case(file)) handle = ::dlopen(matching->c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) set_last_error(error_file_not_found);
  return static_cast<os_library>(handle);
}

os_library load_library_wide(const char16_t* path) {
  return path != nullptr ? load_library(wide_to_utf8(path).c_str()) : nullptr;
}

void* find_entry(os_library library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return ::dlsym(library, name);
}

void* find_entry_by_ordinal(os_library, uint16_t) { return nullptr; }

bool free_library(os_library library) { return library != nullptr && ::dlclose(library) == 0; }

std::string own_module_path() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&own_module_marker), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  // A program started through PATH is named as it was typed, with no folder: its file is the
  // process's own.
  const bool startedByName = std::string_view(info.dli_fname).find('/') == std::string_view::npos;
  if (startedByName && ::realpath("/proc/self/exe", resolved) != nullptr) return resolved;
  if (::realpath(info.dli_fname, resolved) == nullptr) return info.dli_fname;
  return resolved;
}

void hold_own_library() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&own_module_marker), &info) == 0 || info.dli_fname == nullptr) return;
  [[maybe_unused]] void* held = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

std::optional<std::string> short_path(const char* path) {
  if (path == nullptr || !file_exists(path)) return std::nullopt;
  return std::string(path);
}

// POSIX libraries carry no version resource.
std::optional<file_version> read_file_version(const char*) { return std::nullopt; }

void set_library_notifications(library_notifications notifications) {
  static notification_guard guard{};
  guard.notifications = notifications;
  if (notifications.attach != nullptr) notifications.attach();
}

bool process_is_ending() { return false; }

}  // namespace zyra::platform
