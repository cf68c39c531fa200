// Files on Windows, through the system's own calls.
#include "platform/files.h"
#include "platform/win32/native.h"

namespace zyra::platform {

struct file_state {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~file_state() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

namespace {

// The system's calls take 32-bit counts: larger transfers go in pieces.
constexpr std::size_t max_transfer = 0x40000000;
constexpr DWORD profile_start_size = 256;

std::string folder_of(UINT (*query)(LPSTR, UINT)) {
  char folder[MAX_PATH + 1] = {};
  UINT length = query(folder, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return {};
  return std::string(folder, length);
}

DWORD creation_of(file_creation creation) {
  switch (creation) {
    case file_creation::create_always:
      return CREATE_ALWAYS;
    case file_creation::open_always:
      return OPEN_ALWAYS;
    case file_creation::open_existing:
      break;
  }
  return OPEN_EXISTING;
}

DWORD access_of(file_access access) {
  switch (access) {
    case file_access::write:
      return GENERIC_WRITE;
    case file_access::read_write:
      return GENERIC_READ | GENERIC_WRITE;
    case file_access::read:
      break;
  }
  return GENERIC_READ;
}

}  // namespace

bool file_exists(const char* path) {
  DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool directory_exists(const char* path) {
  DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool create_directory(const char* path) { return path != nullptr && CreateDirectoryA(path, nullptr); }
bool delete_file(const char* path) { return path != nullptr && DeleteFileA(path); }

bool set_read_only(const char* path, bool read_only) {
  DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  attributes = read_only ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  return SetFileAttributesA(path, attributes);
}

bool is_read_only(const char* path) {
  DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string system_directory() { return folder_of(GetSystemDirectoryA); }
std::string system32_directory() { return folder_of(GetSystemWow64DirectoryA); }

std::string native_path(std::string_view path) { return std::string(path); }

uint32_t last_error() { return GetLastError(); }
void set_last_error(uint32_t code) { SetLastError(code); }

std::string get_profile_string(const char* section, const char* key, const char* fallback, const char* path) {
  std::string value(profile_start_size, '\0');
  for (;;) {
    DWORD length =
        GetPrivateProfileStringA(section, key, fallback, value.data(), static_cast<DWORD>(value.size()), path);
    if (length + 1 < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(value.size() * 2);
  }
}

std::u16string get_profile_string_wide(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                       const char16_t* path) {
  std::u16string value(profile_start_size, u'\0');
  auto wide = [](const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); };
  for (;;) {
    DWORD length =
        GetPrivateProfileStringW(wide(section), wide(key), wide(fallback), reinterpret_cast<wchar_t*>(value.data()),
                                 static_cast<DWORD>(value.size()), wide(path));
    if (length + 1 < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(value.size() * 2);
  }
}

file::file() = default;
file::file(file&&) noexcept = default;
file& file::operator=(file&&) noexcept = default;
file::~file() = default;

bool file::open(const char* path, file_options options) {
  close();
  if (path == nullptr) return false;
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (options.unbuffered ? FILE_FLAG_NO_BUFFERING : 0);
  HANDLE handle = CreateFileA(path, access_of(options.access), FILE_SHARE_READ, nullptr, creation_of(options.creation),
                              flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  m_state = std::make_unique<file_state>();
  m_state->handle = handle;
  return true;
}

void file::close() { m_state.reset(); }

std::optional<std::size_t> file::read(std::span<std::byte> data) {
  if (!m_state) return std::nullopt;
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD moved = 0;
    auto piece = static_cast<DWORD>(std::min(data.size() - done, max_transfer));
    if (!ReadFile(m_state->handle, data.data() + done, piece, &moved, nullptr)) return std::nullopt;
    if (moved == 0) break;
    done += moved;
  }
  return done;
}

std::optional<std::size_t> file::write(std::span<const std::byte> data) {
  if (!m_state) return std::nullopt;
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD moved = 0;
    auto piece = static_cast<DWORD>(std::min(data.size() - done, max_transfer));
    if (!WriteFile(m_state->handle, data.data() + done, piece, &moved, nullptr) || moved == 0) return std::nullopt;
    done += moved;
  }
  return done;
}

std::optional<int64_t> file::seek(int64_t offset, file_origin origin) {
  if (!m_state) return std::nullopt;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  DWORD method = origin == file_origin::begin ? FILE_BEGIN : origin == file_origin::current ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(m_state->handle, distance, &position, method)) return std::nullopt;
  return position.QuadPart;
}

std::optional<int64_t> file::size() const {
  LARGE_INTEGER size{};
  if (!m_state || !GetFileSizeEx(m_state->handle, &size)) return std::nullopt;
  return size.QuadPart;
}

bool file::truncate() { return m_state && SetEndOfFile(m_state->handle); }
bool file::flush() { return m_state && FlushFileBuffers(m_state->handle); }

}  // namespace zyra::platform
