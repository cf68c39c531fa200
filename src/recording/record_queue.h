// A ring of requests to the writer thread: frames to write, lost-frame markers and reads. Capture
// threads put requests and return at once; every entry owns its metadata and trailer bytes from
// the start, so a put copies only those few bytes, allocates nothing and never waits for the disk.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "base/result.h"

namespace zyra {

enum class record_request_kind : int32_t {
  write = 1,
  read = 2,
  lost = 3,  // a frame that the camera view did not deliver
};

inline constexpr int64_t append_position = -1;
inline constexpr int32_t no_frame_index = -1;

// The answer of one read, on which its caller waits.
class read_ticket {
 public:
  void answer(result outcome, std::size_t bytes);
  // Waits until the writer thread answered.
  result wait(std::size_t& bytes);

 private:
  std::mutex m_mutex;
  std::condition_variable m_answered;
  bool m_done = false;
  result m_outcome = ZYRA_OK;
  std::size_t m_bytes = 0;
};

// What a producer hands in; spans are copied into the entry as far as the entry has room.
struct record_request {
  record_request_kind kind = record_request_kind::write;
  int64_t position = append_position;
  const std::byte* data = nullptr;  // the caller keeps it valid until it is written
  std::byte* readInto = nullptr;
  std::size_t size = 0;
  int32_t frameIndex = no_frame_index;
  std::span<const std::byte> trailer;   // empty: zeros
  std::span<const std::byte> metadata;  // empty, or too long for the entry: none
  read_ticket* ticket = nullptr;
};

// A request as the writer thread takes it out; its spans stay valid until the next take.
struct record_taken {
  record_request_kind kind = record_request_kind::write;
  int64_t position = append_position;
  const std::byte* data = nullptr;
  std::byte* readInto = nullptr;
  std::size_t size = 0;
  int32_t frameIndex = no_frame_index;
  std::span<const std::byte> trailer;   // the entry's whole trailer
  std::span<const std::byte> metadata;  // what the request brought
  read_ticket* ticket = nullptr;
  int32_t refusedBefore = 0;  // requests the full ring refused between this one and the one before
};

enum class queue_answer : uint32_t {
  queued = 1,
  nearly_full = 256,     // queued, and more than 80 percent of the ring is taken
  full = 0x80000002,     // not queued
  stopped = 0x80000003,  // not queued: the ring takes nothing more
};

inline constexpr int32_t write_queue_capacity = 100;
inline constexpr int32_t read_queue_capacity = 32;
inline constexpr double nearly_full_share = 0.8;

class record_queue {
 public:
  // Allocates every entry's buffers; throws std::bad_alloc as a constructor does.
  record_queue(int32_t capacity, std::size_t metadata_bytes, std::size_t trailer_bytes);

  queue_answer put(const record_request& request);
  // The oldest request, or false when the ring is empty.
  bool take(record_taken& out);
  // The requests refused since the last one queued, once the ring is empty (0 before): they came
  // after every request taken out.
  int32_t take_refused();
  // From now on every put answers `stopped`.
  void stop();
  bool is_stopped() const;
  int32_t count() const;
  bool empty() const { return count() == 0; }

 private:
  struct entry {
    record_request request;
    std::size_t metadataBytes = 0;
    int32_t refusedBefore = 0;
  };
  std::span<std::byte> metadata_of(std::size_t slot);
  std::span<std::byte> trailer_of(std::size_t slot);
  void fill_entry(std::size_t slot, const record_request& request);

  const int32_t m_capacity;
  const std::size_t m_metadataBytes;
  const std::size_t m_trailerBytes;
  mutable std::mutex m_mutex;  // guards every member below
  std::vector<entry> m_entries;
  std::vector<std::byte> m_entryBytes;  // per slot: metadata, then trailer
  std::vector<std::byte> m_takenBytes;  // the last taken request's metadata and trailer
  int32_t m_readIndex = 0;
  int32_t m_count = 0;
  int32_t m_refused = 0;  // refused since the last request queued
  bool m_stopped = false;
};

}  // namespace zyra
