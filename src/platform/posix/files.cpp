// Files and paths on POSIX: "\" becomes "/", the system folders lie below a root that a test may
// choose, and errno becomes the system error numbers that the module reports.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/library.h"
#include "platform/process.h"

namespace zyra::platform {

struct file_state {
  int fd = -1;
  ~file_state() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

thread_local uint32_t t_last_error = error_success;

uint32_t system_error_of(int error) {
  switch (error) {
    case 0:
      return error_success;
    case ENOENT:
      return error_file_not_found;
    case ENOTDIR:
      return error_path_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
      return error_access_denied;
    case EBADF:
      return error_invalid_handle;
    case ENOMEM:
      return error_not_enough_memory;
    case ENOSPC:
      return error_disk_full;
    case EEXIST:
      return error_already_exists;
    case ECANCELED:
      return error_operation_aborted;
    default:
      return error_invalid_parameter;
  }
}

// Records errno as the thread's last error, for the failure paths.
bool fail_with_errno() {
  t_last_error = system_error_of(errno);
  return false;
}
std::nullopt_t nothing_with_errno() {
  fail_with_errno();
  return std::nullopt;
}

std::string system_root() {
  if (auto root = get_environment("ZYRA_SYSTEM_ROOT"); root && !root->empty()) return native_path(*root);
  return std::string(path_folder(own_module_path()));
}

int open_flags(file_options options) {
  int flags = O_CLOEXEC;
  switch (options.access) {
    case file_access::read:
      flags |= O_RDONLY;
      break;
    case file_access::write:
      flags |= O_WRONLY;
      break;
    case file_access::read_write:
      flags |= O_RDWR;
      break;
  }
  switch (options.creation) {
    case file_creation::open_existing:
      break;
    case file_creation::create_always:
      flags |= O_CREAT | O_TRUNC;
      break;
    case file_creation::open_always:
      flags |= O_CREAT;
      break;
  }
  if (options.unbuffered) flags |= O_DIRECT;
  return flags;
}

}  // namespace

bool file_exists(const char* path) {
  struct stat status {};
  return path != nullptr && ::stat(native_path(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool directory_exists(const char* path) {
  struct stat status {};
  return path != nullptr && ::stat(native_path(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool create_directory(const char* path) {
  return path != nullptr && (::mkdir(native_path(path).c_str(), 0777) == 0 || fail_with_errno());
}

bool delete_file(const char* path) {
  return path != nullptr && (::unlink(native_path(path).c_str()) == 0 || fail_with_errno());
}

bool set_read_only(const char* path, bool read_only) {
  struct stat status {};
  if (path == nullptr || ::stat(native_path(path).c_str(), &status) != 0) return fail_with_errno();
  mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
  mode_t mode = read_only ? (status.st_mode & ~writable) : (status.st_mode | S_IWUSR);
  return ::chmod(native_path(path).c_str(), mode & 07777) == 0 || fail_with_errno();
}

// By the file's own mode, as the system's attribute is: a privileged user may write anyway.
bool is_read_only(const char* path) {
  struct stat status {};
  return path != nullptr && ::stat(native_path(path).c_str(), &status) == 0 &&
         (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string system_directory() { return join_path(system_root(), "system32"); }
std::string system32_directory() { return join_path(system_root(), "syswow64"); }

std::string native_path(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

uint32_t last_error() { return t_last_error; }
void set_last_error(uint32_t code) { t_last_error = code; }

file::file() = default;
file::file(file&&) noexcept = default;
file& file::operator=(file&&) noexcept = default;
file::~file() = default;

bool file::open(const char* path, file_options options) {
  close();
  if (path == nullptr) return false;
  std::string native = native_path(path);
  int fd = ::open(native.c_str(), open_flags(options), 0666);
  // A file system without direct I/O still takes the file, through its cache.
  if (fd < 0 && errno == EINVAL && options.unbuffered) {
    options.unbuffered = false;
    fd = ::open(native.c_str(), open_flags(options), 0666);
  }
  if (fd < 0) return fail_with_errno();
  m_state = std::make_unique<file_state>();
  m_state->fd = fd;
  return true;
}

void file::close() { m_state.reset(); }

std::optional<std::size_t> file::read(std::span<std::byte> data) {
  if (!m_state) return std::nullopt;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t moved = ::read(m_state->fd, data.data() + done, data.size() - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return nothing_with_errno();
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

std::optional<std::size_t> file::write(std::span<const std::byte> data) {
  if (!m_state) return std::nullopt;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t moved = ::write(m_state->fd, data.data() + done, data.size() - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return nothing_with_errno();
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

std::optional<int64_t> file::seek(int64_t offset, file_origin origin) {
  if (!m_state) return std::nullopt;
  int whence = origin == file_origin::begin ? SEEK_SET : origin == file_origin::current ? SEEK_CUR : SEEK_END;
  off_t position = ::lseek(m_state->fd, static_cast<off_t>(offset), whence);
  if (position < 0) return nothing_with_errno();
  return static_cast<int64_t>(position);
}

std::optional<int64_t> file::size() const {
  struct stat status {};
  if (!m_state || ::fstat(m_state->fd, &status) != 0) return std::nullopt;
  return static_cast<int64_t>(status.st_size);
}

bool file::truncate() {
  if (!m_state) return false;
  off_t position = ::lseek(m_state->fd, 0, SEEK_CUR);
  return position >= 0 && (::ftruncate(m_state->fd, position) == 0 || fail_with_errno());
}

bool file::flush() { return m_state && (::fsync(m_state->fd) == 0 || fail_with_errno()); }

}  // namespace zyra::platform
