#include "examples/zyra-capture/host_system.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace zyra::capture {
namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

#ifdef _WIN32
constexpr std::string_view k_librarySuffix = ".dll";
#else
constexpr std::string_view k_librarySuffix = ".so";
#endif

std::string program_path() {
#ifdef _WIN32
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::string{} : std::string(path, length);
#else
  char resolved[PATH_MAX];
  return ::realpath("/proc/self/exe", resolved) != nullptr ? std::string(resolved) : std::string{};
#endif
}

}  // namespace

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string program_folder() {
  const std::string path = program_path();
  const std::size_t end = path.find_last_of("\\/");
  return end == std::string::npos ? std::string{} : path.substr(0, end + 1);
}

std::string beside_program(std::string_view file) { return program_folder().append(file); }

bool error_output_is_terminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

int64_t clock_ticks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t clock_ticks_a_second() { return 1'000'000'000; }

std::optional<loaded_library> loaded_library::load(const std::string& folder, std::string_view stem) {
  std::string path = folder;
  path.append(stem).append(k_librarySuffix);
#ifdef _WIN32
  void* handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (handle == nullptr) return std::nullopt;
  return loaded_library(handle);
}

loaded_library::loaded_library(loaded_library&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

loaded_library::~loaded_library() {
  if (m_handle == nullptr) return;
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(m_handle));
#else
  ::dlclose(m_handle);
#endif
}

void* loaded_library::entry(const char* name) const {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
#else
  return ::dlsym(m_handle, name);
#endif
}

}  // namespace zyra::capture
