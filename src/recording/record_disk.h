// The file that a record writer writes, as an interface, so that tests can hand in a file that
// stalls, fills up or fails. A failing call leaves the reason in platform::last_error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/record_storage.h"

namespace zyra {

class record_disk {
 public:
  virtual ~record_disk() = default;
  virtual bool write_at(int64_t position, std::span<const std::byte> data) = 0;
  // Short only at the end of the file.
  virtual std::optional<std::size_t> read_at(int64_t position, std::span<std::byte> data) = 0;
  // Makes the file `length` bytes long, its space really taken from the disk.
  virtual bool allocate(int64_t length) = 0;
  virtual bool truncate(int64_t length) = 0;
  virtual bool close() = 0;
  virtual bool is_unbuffered() const = 0;
};

// 8-bit (ANSI) or wide path.
using record_path = std::variant<std::string, std::u16string>;

using record_disk_opener =
    std::function<std::unique_ptr<record_disk>(const record_path& path, platform::storage_options options)>;

// The disk files of the system.
std::unique_ptr<record_disk> open_record_disk(const record_path& path, platform::storage_options options);

}  // namespace zyra
