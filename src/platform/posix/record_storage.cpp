// Record files on POSIX: an unbuffered file is opened with O_DIRECT, which a transfer that is not
// aligned switches off for its own duration; the space is allocated with posix_fallocate.
#include "platform/record_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"

namespace zyra::platform {

// What an open record_storage owns. `direct` tells whether the descriptor was really opened with
// O_DIRECT, which can differ from what the caller asked for. The destructor closes the descriptor
// unless close() has taken it out before.
struct storage_state {
  int fd = -1;
  bool direct = false;
  // The file status flags are shared by every transfer: switching O_DIRECT and the transfer it
  // serves go together.
  std::mutex transfer;
  ~storage_state() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// Takes the error as a value rather than reading errno, because posix_fallocate returns its error.
// Codes not listed become error_invalid_parameter.
uint32_t error_of(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return error_disk_full;
    case EEXIST:
      return error_already_exists;
    case ENOENT:
      return error_file_not_found;
    case ENOTDIR:
      return error_path_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
      return error_access_denied;
    case ENOMEM:
      return error_not_enough_memory;
    case EBADF:
      return error_invalid_handle;
    default:
      return error_invalid_parameter;
  }
}

// Must directly follow the failed call, before another call can change errno. The constant false
// lets callers write `succeeded || fail_with_errno()`.
bool fail_with_errno() {
  set_last_error(error_of(errno));
  return false;
}

int open_flags(storage_options options) {
  int flags = O_RDWR | O_CLOEXEC | O_CREAT;
  // create_new fails on an existing file with EEXIST, reported as error_already_exists; other
  // modes empty the file that is there.
  flags |= options.creation == storage_creation::create_new ? O_EXCL : O_TRUNC;
  if (options.unbuffered) flags |= O_DIRECT;
  return flags;
}

// Runs `transfer` with O_DIRECT off when the file is direct and the transfer is not aligned.
template <typename Transfer>
auto with_transfer_mode(storage_state& state, bool aligned, Transfer transfer) {
  // Held for aligned transfers too: without it, one could run while another transfer has O_DIRECT
  // switched off. Transfers on one storage therefore run one at a time.
  std::lock_guard guard(state.transfer);
  if (!state.direct || aligned) return transfer();
  int flags = ::fcntl(state.fd, F_GETFL);
  ::fcntl(state.fd, F_SETFL, flags & ~O_DIRECT);
  // The transfer translates its own errno before it returns, so the fcntl that restores the flags
  // cannot overwrite the cause of a failure.
  auto moved = transfer();
  ::fcntl(state.fd, F_SETFL, flags);
  return moved;
}

// pwrite may take less than it was given, so the loop goes on from what was done: if 6 of 10 bytes
// are written at position 100, the next call writes 4 at 106. Empty data succeeds without a call.
bool write_all(int fd, int64_t position, std::span<const std::byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t piece = std::min(data.size() - done, max_storage_transfer);
    ssize_t moved = ::pwrite(fd, data.data() + done, piece, static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return fail_with_errno();
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

// Short only at the end of the file.
std::optional<std::size_t> read_all(int fd, int64_t position, std::span<std::byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t piece = std::min(data.size() - done, max_storage_transfer);
    ssize_t moved = ::pread(fd, data.data() + done, piece, static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) {
      fail_with_errno();
      // An error discards the count of bytes read by earlier rounds.
      return std::nullopt;
    }
    // End of file is not an error: asking for 100 bytes when 40 remain returns 40, and a read that
    // starts at the end returns 0.
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

}  // namespace

// Defaulted here, where storage_state is complete, as deleting it through m_state requires.
record_storage::record_storage() = default;
record_storage::record_storage(record_storage&&) noexcept = default;
record_storage& record_storage::operator=(record_storage&&) noexcept = default;
record_storage::~record_storage() = default;

bool record_storage::open(std::string_view path, storage_options options) {
  // The file held before is closed first, and stays closed even if this open fails.
  m_state.reset();
  std::string native = native_path(path);
  int fd = ::open(native.c_str(), open_flags(options), 0666);
  // A file system without direct transfers still takes the file, through its cache.
  if (fd < 0 && errno == EINVAL && options.unbuffered) {
    // Clearing the option drops O_DIRECT from the second attempt and makes is_unbuffered() report
    // false afterwards.
    options.unbuffered = false;
    fd = ::open(native.c_str(), open_flags(options), 0666);
  }
  if (fd < 0) return fail_with_errno();
  m_state = std::make_unique<storage_state>();
  m_state->fd = fd;
  m_state->direct = options.unbuffered;
  return true;
}

bool record_storage::open(std::u16string_view path, storage_options options) {
  // The converted string lives until the call returns, so the view of it stays valid throughout.
  return open(std::string_view(wide_to_utf8(path)), options);
}

bool record_storage::is_unbuffered() const { return m_state && m_state->direct; }

bool record_storage::close() {
  if (!m_state) return true;
  // Takes the descriptor out so that the destructor does not close it a second time and the result
  // of ::close can be reported. The storage counts as closed even when that fails.
  int fd = std::exchange(m_state->fd, -1);
  m_state.reset();
  return ::close(fd) == 0 || fail_with_errno();
}

bool record_storage::write_at(int64_t position, std::span<const std::byte> data) {
  if (!m_state) return false;
  // Position, size and buffer address are judged once for the whole request, not for each piece.
  return with_transfer_mode(*m_state, is_direct_transfer(position, data.size(), data.data()),
                            [&] { return write_all(m_state->fd, position, data); });
}

std::optional<std::size_t> record_storage::read_at(int64_t position, std::span<std::byte> data) {
  if (!m_state) return std::nullopt;
  return with_transfer_mode(*m_state, is_direct_transfer(position, data.size(), data.data()),
                            [&] { return read_all(m_state->fd, position, data); });
}

bool record_storage::allocate(int64_t length) {
  if (!m_state || length < 0) return false;
  // The error is the return value here, so fail_with_errno would not fit.
  if (int error = ::posix_fallocate(m_state->fd, 0, static_cast<off_t>(length)); error != 0) {
    set_last_error(error_of(error));
    return false;
  }
  // posix_fallocate only grows a file; a shorter length also moves the end.
  return truncate(length);
}

bool record_storage::truncate(int64_t length) {
  if (!m_state || length < 0) return false;
  // A shorter length cuts off the data beyond it; a longer one extends the file with zeros.
  return ::ftruncate(m_state->fd, static_cast<off_t>(length)) == 0 || fail_with_errno();
}

std::optional<int64_t> record_storage::size() const {
  struct stat status {};
  // A failure gives nullopt and leaves the last error as it was.
  if (!m_state || ::fstat(m_state->fd, &status) != 0) return std::nullopt;
  return static_cast<int64_t>(status.st_size);
}

}  // namespace zyra::platform
