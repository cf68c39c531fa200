// Dynamic libraries: load, find an entry, unload; the path and file version of this library; the
// notifications that the system sends when this library is attached to and detached from the
// process. On POSIX a name ending in ".dll" is looked for as ".so", "\" is "/", and the file name is
// found without regard to letter case.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zyra::platform {

struct os_library_t;
using os_library = os_library_t*;

os_library load_library(const char* path);
// Wide names are UTF-16 on the wire everywhere.
os_library load_library_wide(const char16_t* path);
void* find_entry(os_library library, const char* name);
// POSIX libraries have no ordinals: nothing is found there.
void* find_entry_by_ordinal(os_library library, uint16_t ordinal);
bool free_library(os_library library);

// This library (the module, a test program or a bridge, whichever holds this copy of the layer).
std::string own_module_path();
// Takes one more reference to this library, never given back, for its own teardown to call before it
// unloads other libraries. On POSIX the loader unloads along with any library every other one that
// nobody holds: at process exit, once the host has let this library go, that would be this one under
// its own running code. A library that the host is unloading goes all the same. Windows unloads only
// the library asked for and needs nothing here.
void hold_own_library();
// The path in its short form where the system has one; POSIX paths are their own short form.
std::optional<std::string> short_path(const char* path);

// The four 16-bit parts of a file's version resource, most significant first.
using file_version = std::array<uint16_t, 4>;
std::optional<file_version> read_file_version(const char* path);

// Called once when the library is attached to the process, and once when it is detached. Register
// from a static initialiser of the library; on POSIX the library is attached already, so `attach`
// runs at once.
struct library_notifications {
  void (*attach)() = nullptr;
  void (*detach)() = nullptr;
};
void set_library_notifications(library_notifications notifications);
// True once the system detaches this library because the whole process ends. On Windows every
// other thread has been ended by then, so nothing may wait for one; on POSIX the threads still run
// while a process exits, and this stays false.
bool process_is_ending();

}  // namespace zyra::platform
