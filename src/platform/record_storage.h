// The open file of a recording: created new or replaced, written and read at absolute positions,
// really allocated ahead of the frames (a sparse extension would hide a full disk until a frame is
// lost), and cut to its length at close. Opened unbuffered, a transfer whose position, length or
// buffer address is not a multiple of `direct_transfer_alignment` goes through the system's cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace zyra::platform {

// Transfers go to the system in pieces of at most this many bytes, so that a large frame does not
// hold the disk for one long call.
inline constexpr std::size_t max_storage_transfer = 0xA00000;
// A multiple of every disk's sector size.
inline constexpr std::size_t direct_transfer_alignment = 4096;

enum class storage_creation : uint8_t {
  create_new,      // fails when the file exists
  replace_always,  // a new, empty file in place of one that exists
};

struct storage_options {
  storage_creation creation = storage_creation::create_new;
  bool unbuffered = false;
};

struct storage_state;

class record_storage {
 public:
  record_storage();
  record_storage(record_storage&&) noexcept;
  record_storage& operator=(record_storage&&) noexcept;
  ~record_storage();

  // 8-bit text is the ANSI code page, wide text UTF-16. On failure `last_error` tells why.
  bool open(std::string_view path, storage_options options);
  bool open(std::u16string_view path, storage_options options);
  bool is_open() const { return m_state != nullptr; }
  bool is_unbuffered() const;
  // Closing a file that was never written can still fail on some systems; false then.
  bool close();

  // Moves all of `data`, or fails; a read is short only at the end of the file.
  bool write_at(int64_t position, std::span<const std::byte> data);
  std::optional<std::size_t> read_at(int64_t position, std::span<std::byte> data);
  // Makes the file `length` bytes long, with its space taken from the disk; fails on a full disk.
  bool allocate(int64_t length);
  bool truncate(int64_t length);
  std::optional<int64_t> size() const;

 private:
  std::unique_ptr<storage_state> m_state;
};

// True when a transfer can bypass the cache.
inline bool is_direct_transfer(int64_t position, std::size_t length, const void* address) {
  return position % static_cast<int64_t>(direct_transfer_alignment) == 0 && length % direct_transfer_alignment == 0 &&
         reinterpret_cast<std::uintptr_t>(address) % direct_transfer_alignment == 0;
}

}  // namespace zyra::platform
