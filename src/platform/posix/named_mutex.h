// The files behind a named mutex on POSIX. A process that holds a handle to the name keeps a shared
// lock on its presence file, so "the name exists" is "someone holds that lock"; ownership is an
// exclusive lock on a second file. Both live in the user's runtime folder, named by the hex digits
// of the name, so no name can reach another folder.
#pragma once

#include <chrono>

#include "platform/posix/waitable.h"

namespace zyra::platform::posix {

// How often a waiter looks again for a named mutex that another process holds.
inline constexpr auto named_mutex_poll = std::chrono::milliseconds(5);

// `create` false opens only a name that some process holds already.
bool open_named_files(os_object& mutex, const char* name, bool create, bool* existed);
void close_named_files(os_object& mutex);
bool try_lock_named(os_object& mutex);
void unlock_named(os_object& mutex);

// The folder for sockets and lock files of this user: $XDG_RUNTIME_DIR, else /tmp.
std::string runtime_folder();
// A file name made of a fixed prefix and the hex digits of `name`.
std::string runtime_file_name(const char* prefix, std::string_view name);

}  // namespace zyra::platform::posix
