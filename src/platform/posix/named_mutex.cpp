/*
 * Opening a named mutex runs in two stages, and both descriptors end up in the caller's os_object.
 * open_named_files first settles through the ".name" file whether the name is in use, then opens
 * the ".lock" file that try_lock_named and unlock_named work on. Those two need a successful open
 * before them, and close_named_files undoes it.
 */
#include "platform/posix/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zyra::platform::posix {
namespace {

constexpr mode_t owner_only = 0600;

int open_lock_file(const std::string& path, bool create) {
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  return ::open(path.c_str(), flags, owner_only);
}

void close_fd(int& fd) {
  // The reset to -1 makes a second call on the same descriptor do nothing.
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string runtime_folder() {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  if (folder != nullptr && *folder != '\0') return folder;
  return "/tmp";
}

std::string runtime_file_name(const char* prefix, std::string_view name) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string file = runtime_folder() + "/" + prefix + std::to_string(::getuid()) + "-";
  // As unsigned char, a byte above 0x7F still gives indexes from 0 to 15; "aB" becomes "6142".
  for (unsigned char c : name) {
    file += digits[c >> 4];
    file += digits[c & 0xF];
  }
  return file;
}

bool open_named_files(os_object& mutex, const char* name, bool create, bool* existed) {
  if (name == nullptr) return false;
  std::string base = runtime_file_name("zyra-mutex-", name);
  mutex.presence_fd = open_lock_file(base + ".name", create);
  if (mutex.presence_fd < 0) return false;
  // Nobody else holds the name when we can lock its presence file alone.
  bool alone = ::flock(mutex.presence_fd, LOCK_EX | LOCK_NB) == 0;
  // A file left behind with no holder does not count as an existing name.
  if (!create && alone) {
    close_fd(mutex.presence_fd);
    return false;
  }
  if (existed != nullptr) *existed = !alone;
  // Turns the probe's exclusive lock into a shared one; kept exclusive, it would block later
  // openers on this line.
  if (::flock(mutex.presence_fd, LOCK_SH) != 0) {
    close_fd(mutex.presence_fd);
    return false;
  }
  // Created even when `create` is false, since the presence file has already shown that the name
  // exists.
  mutex.lock_fd = open_lock_file(base + ".lock", true);
  if (mutex.lock_fd < 0) {
    close_fd(mutex.presence_fd);
    return false;
  }
  return true;
}

void close_named_files(os_object& mutex) {
  close_fd(mutex.lock_fd);
  close_fd(mutex.presence_fd);
}

bool try_lock_named(os_object& mutex) { return ::flock(mutex.lock_fd, LOCK_EX | LOCK_NB) == 0; }

void unlock_named(os_object& mutex) { ::flock(mutex.lock_fd, LOCK_UN); }

}  // namespace zyra::platform::posix
