// Files and paths: whole-file reads, the system folders, the parts of a path, the system's last
// error, profile (INI) strings, and the open files of record and calibration data. On POSIX "\" in
// a path is "/", and the two system folders lie below ZYRA_SYSTEM_ROOT (else the folder of this
// library), as "system32" and "syswow64".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::platform {

std::optional<std::vector<char>> read_whole_file(const char* path);
bool file_exists(const char* path);
bool directory_exists(const char* path);
bool create_directory(const char* path);
bool delete_file(const char* path);
// A read-only file refuses writes and replacement.
bool set_read_only(const char* path, bool read_only);
bool is_read_only(const char* path);

// The system folder, and the one of 32-bit programs on a 64-bit system; without a separator at the end.
std::string system_directory();
std::string system32_directory();

// The path as the system spells it: on POSIX every "\" becomes "/".
std::string native_path(std::string_view path);
inline constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }
// "C:\a\b.ini" gives "C:\a\" and "b.ini"; the folder keeps its separator, and is empty without one.
std::string_view path_folder(std::string_view path);
std::string_view path_file_name(std::string_view path);
// The folder and a name, with one separator between them ("\" unless the folder uses "/").
std::string join_path(std::string_view folder, std::string_view name);

// The calling thread's last error, as the system's error number (ERROR_FILE_NOT_FOUND is 2 on
// every platform).
uint32_t last_error();
void set_last_error(uint32_t code);

inline constexpr uint32_t error_success = 0;
inline constexpr uint32_t error_file_not_found = 2;
inline constexpr uint32_t error_path_not_found = 3;
inline constexpr uint32_t error_access_denied = 5;
inline constexpr uint32_t error_invalid_handle = 6;
inline constexpr uint32_t error_not_enough_memory = 8;
inline constexpr uint32_t error_invalid_data = 13;
inline constexpr uint32_t error_disk_full = 112;
inline constexpr uint32_t error_invalid_parameter = 87;
inline constexpr uint32_t error_already_exists = 183;
inline constexpr uint32_t error_more_data = 234;
inline constexpr uint32_t error_no_more_items = 259;
inline constexpr uint32_t error_operation_aborted = 995;

// The value of `key` in `[section]` of an INI file, or `fallback` when the file, the section or the
// key is missing. Section and key names compare without regard to letter case; one pair of quotes
// around a value is dropped.
std::string get_profile_string(const char* section, const char* key, const char* fallback, const char* path);
std::u16string get_profile_string_wide(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                       const char16_t* path);

enum class file_access : uint8_t { read, write, read_write };
enum class file_creation : uint8_t {
  open_existing,
  create_always,  // a new, empty file, replacing one that exists
  open_always,    // the file as it is, made when missing
};
enum class file_origin : uint8_t { begin, current, end };

struct file_options {
  file_access access = file_access::read;
  file_creation creation = file_creation::open_existing;
  // Bypasses the system's cache: offsets, sizes and buffer addresses must then be multiples of
  // the sector size (4096 bytes is always one).
  bool unbuffered = false;
};

struct file_state;

// An open file; reads and writes move one position.
class file {
 public:
  file();
  file(file&&) noexcept;
  file& operator=(file&&) noexcept;
  ~file();

  bool open(const char* path, file_options options);
  bool is_open() const { return m_state != nullptr; }
  void close();

  // The number of bytes moved, which is short only at the end of the file.
  std::optional<std::size_t> read(std::span<std::byte> data);
  std::optional<std::size_t> write(std::span<const std::byte> data);
  // The new position.
  std::optional<int64_t> seek(int64_t offset, file_origin origin);
  std::optional<int64_t> size() const;
  // Ends the file at the current position.
  bool truncate();
  bool flush();

 private:
  std::unique_ptr<file_state> m_state;
};

}  // namespace zyra::platform
