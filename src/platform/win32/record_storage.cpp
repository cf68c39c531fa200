// Record files on Windows. An unbuffered file keeps a second, cached handle for the transfers that
// are not sector-aligned; both handles then share the file with each other, and so with others.
// SetEndOfFile allocates the clusters up to the new end, so it fails on a full disk.
#include "platform/record_storage.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/win32/native.h"

namespace zyra::platform {

struct storage_state {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE cached = INVALID_HANDLE_VALUE;  // the same file through the cache; unbuffered files only
  ~storage_state() {
    if (cached != INVALID_HANDLE_VALUE) CloseHandle(cached);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

namespace {

bool fail_with_last_error() {
  set_last_error(GetLastError());
  return false;
}

HANDLE open_handle(const std::u16string& path, DWORD creation, bool unbuffered, DWORD share) {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL | (unbuffered ? FILE_FLAG_NO_BUFFERING : 0);
  return CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE, share, nullptr, creation,
                     attributes, nullptr);
}

OVERLAPPED at_position(int64_t position) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return where;
}

}  // namespace

record_storage::record_storage() = default;
record_storage::record_storage(record_storage&&) noexcept = default;
record_storage& record_storage::operator=(record_storage&&) noexcept = default;
record_storage::~record_storage() = default;

bool record_storage::open(std::string_view path, storage_options options) {
  return open(std::u16string_view(ansi_to_wide(path)), options);
}

bool record_storage::open(std::u16string_view path, storage_options options) {
  m_state.reset();
  std::u16string text(path);
  DWORD creation = options.creation == storage_creation::create_new ? CREATE_NEW : CREATE_ALWAYS;
  DWORD share = options.unbuffered ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  auto state = std::make_unique<storage_state>();
  state->handle = open_handle(text, creation, options.unbuffered, share);
  if (state->handle == INVALID_HANDLE_VALUE) return fail_with_last_error();
  if (options.unbuffered) {
    state->cached = open_handle(text, OPEN_EXISTING, false, share);
    if (state->cached == INVALID_HANDLE_VALUE) return fail_with_last_error();
  }
  m_state = std::move(state);
  return true;
}

bool record_storage::is_unbuffered() const { return m_state && m_state->cached != INVALID_HANDLE_VALUE; }

bool record_storage::close() {
  if (!m_state) return true;
  bool closed = true;
  if (m_state->cached != INVALID_HANDLE_VALUE)
    closed = CloseHandle(std::exchange(m_state->cached, INVALID_HANDLE_VALUE));
  if (CloseHandle(std::exchange(m_state->handle, INVALID_HANDLE_VALUE)) == 0) closed = false;
  if (!closed) set_last_error(GetLastError());
  m_state.reset();
  return closed;
}

namespace {
HANDLE handle_for(const storage_state& state, int64_t position, std::size_t length, const void* address) {
  bool cached = state.cached != INVALID_HANDLE_VALUE && !is_direct_transfer(position, length, address);
  return cached ? state.cached : state.handle;
}
}  // namespace

bool record_storage::write_at(int64_t position, std::span<const std::byte> data) {
  if (!m_state) return false;
  HANDLE handle = handle_for(*m_state, position, data.size(), data.data());
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD piece = static_cast<DWORD>(std::min(data.size() - done, max_storage_transfer));
    DWORD moved = 0;
    OVERLAPPED where = at_position(position + static_cast<int64_t>(done));
    if (WriteFile(handle, data.data() + done, piece, &moved, &where) == 0 || moved == 0) return fail_with_last_error();
    done += moved;
  }
  return true;
}

std::optional<std::size_t> record_storage::read_at(int64_t position, std::span<std::byte> data) {
  if (!m_state) return std::nullopt;
  HANDLE handle = handle_for(*m_state, position, data.size(), data.data());
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD piece = static_cast<DWORD>(std::min(data.size() - done, max_storage_transfer));
    DWORD moved = 0;
    OVERLAPPED where = at_position(position + static_cast<int64_t>(done));
    if (ReadFile(handle, data.data() + done, piece, &moved, &where) == 0) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      fail_with_last_error();
      return std::nullopt;
    }
    if (moved == 0) break;
    done += moved;
  }
  return done;
}

bool record_storage::allocate(int64_t length) { return truncate(length); }

bool record_storage::truncate(int64_t length) {
  if (!m_state || length < 0) return false;
  LARGE_INTEGER end{};
  end.QuadPart = length;
  // The cached handle moves the end: an unbuffered one takes only sector multiples.
  HANDLE handle = m_state->cached != INVALID_HANDLE_VALUE ? m_state->cached : m_state->handle;
  if (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(handle) == 0)
    return fail_with_last_error();
  return true;
}

std::optional<int64_t> record_storage::size() const {
  LARGE_INTEGER length{};
  if (!m_state || GetFileSizeEx(m_state->handle, &length) == 0) return std::nullopt;
  return static_cast<int64_t>(length.QuadPart);
}

}  // namespace zyra::platform
