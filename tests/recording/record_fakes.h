// Stand-ins for the outside of a recording: a file kept in memory that can stall, refuse its
// pre-extension or fail its n-th write or read, and a camera ring of numbered frames.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "recording/record_disk.h"
#include "recording/record_source.h"
#include "recording/record_thread.h"

namespace zyra::testing {

struct memory_file {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::byte> bytes;
  int32_t writes = 0;
  int32_t failWrite = 0;                           // the n-th write fails (1-based), 0 never
  uint32_t failError = platform::error_disk_full;  // what the failing write leaves as the last error
  int32_t reads = 0;
  int32_t failRead = 0;
  bool failAllocate = false;
  bool stalled = false;               // writes wait until released
  std::function<void()> duringWrite;  // runs inside every write, as a camera filling its ring
  int32_t waitingWrites = 0;

  // A copy of the file's bytes: what a crash now would leave.
  std::vector<std::byte> image() {
    std::lock_guard guard(mutex);
    return bytes;
  }
  void stall() {
    std::lock_guard guard(mutex);
    stalled = true;
  }
  void release() {
    {
      std::lock_guard guard(mutex);
      stalled = false;
    }
    changed.notify_all();
  }
  void wait_for_stalled_write() {
    std::unique_lock guard(mutex);
    changed.wait(guard, [this] { return waitingWrites > 0; });
  }
};

class memory_disk final : public record_disk {
 public:
  explicit memory_disk(memory_file& file) : m_file(file) {}
  bool write_at(int64_t position, std::span<const std::byte> data) override {
    std::unique_lock guard(m_file.mutex);
    ++m_file.waitingWrites;
    m_file.changed.notify_all();
    m_file.changed.wait(guard, [this] { return !m_file.stalled; });
    --m_file.waitingWrites;
    if (m_file.duringWrite) m_file.duringWrite();
    if (++m_file.writes == m_file.failWrite) {
      platform::set_last_error(m_file.failError);
      return false;
    }
    const auto end = static_cast<std::size_t>(position) + data.size();
    if (m_file.bytes.size() < end) m_file.bytes.resize(end);
    std::memcpy(m_file.bytes.data() + position, data.data(), data.size());
    return true;
  }
  std::optional<std::size_t> read_at(int64_t position, std::span<std::byte> data) override {
    std::lock_guard guard(m_file.mutex);
    if (++m_file.reads == m_file.failRead) return std::nullopt;
    if (static_cast<std::size_t>(position) >= m_file.bytes.size()) return 0;
    std::size_t moved = std::min(data.size(), m_file.bytes.size() - static_cast<std::size_t>(position));
    std::memcpy(data.data(), m_file.bytes.data() + position, moved);
    return moved;
  }
  bool allocate(int64_t length) override {
    std::lock_guard guard(m_file.mutex);
    if (m_file.failAllocate) {
      platform::set_last_error(platform::error_disk_full);
      return false;
    }
    m_file.bytes.resize(static_cast<std::size_t>(length));
    return true;
  }
  bool truncate(int64_t length) override { return allocate(length); }
  bool close() override { return true; }
  bool is_unbuffered() const override { return false; }

 private:
  memory_file& m_file;
};

inline record_disk_opener memory_opener(memory_file& file) {
  return [&file](const record_path&, platform::storage_options) { return std::make_unique<memory_disk>(file); };
}

// Frame n fills its buffer with the byte n after `imageTop` bytes of 0xEE.
class scripted_source final : public record_source {
 public:
  scripted_source(int32_t slots, std::size_t frame_bytes, int32_t image_top)
      : m_frameBytes(frame_bytes), m_imageTop(image_top), m_slots(static_cast<std::size_t>(slots)) {}

  void deliver(int32_t frame_number) {
    std::lock_guard guard(m_mutex);
    slot& target = m_slots[static_cast<std::size_t>(frame_number) % m_slots.size()];
    target.number = frame_number;
    target.bytes.assign(m_frameBytes + static_cast<std::size_t>(m_imageTop), std::byte{0xEE});
    std::fill(target.bytes.begin() + m_imageTop, target.bytes.end(), static_cast<std::byte>(frame_number & 0xFF));
  }
  // Puts the header-entry marker at `offset` of the buffer of that frame, as a camera that has not
  // yet filled the entry.
  void mark_entry(int32_t frame_number, std::size_t offset) {
    std::lock_guard guard(m_mutex);
    slot& target = m_slots[static_cast<std::size_t>(frame_number) % m_slots.size()];
    std::copy(header_entry_marker.begin(), header_entry_marker.end(), target.bytes.begin() + offset);
  }
  // Changes one byte of the frame's buffer, as a camera that writes into a slot being recorded.
  void scribble(int32_t frame_number, std::size_t offset) {
    std::lock_guard guard(m_mutex);
    std::byte& target = m_slots[static_cast<std::size_t>(frame_number) % m_slots.size()].bytes.at(offset);
    target = ~target;
  }
  // Puts `bytes` at `offset` of the buffer of that frame.
  void write(int32_t frame_number, std::size_t offset, std::span<const std::byte> bytes) {
    std::lock_guard guard(m_mutex);
    std::vector<std::byte>& target = m_slots[static_cast<std::size_t>(frame_number) % m_slots.size()].bytes;
    std::copy(bytes.begin(), bytes.end(), target.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  // The next look-up of the slot's number after a write tells of another frame.
  void overwrite_during_write(int32_t frame_number) {
    std::lock_guard guard(m_mutex);
    m_overwritten[frame_number] = true;
  }

  std::optional<record_frame> frame(int32_t frame_number) override {
    std::lock_guard guard(m_mutex);
    const slot& source = m_slots[static_cast<std::size_t>(frame_number) % m_slots.size()];
    if (source.number < 0) return std::nullopt;
    return record_frame{.buffer = source.bytes, .recordBytes = m_frameBytes, .frameNumber = source.number};
  }
  int32_t slot_frame_number(int32_t frame_number) override {
    std::lock_guard guard(m_mutex);
    if (m_overwritten[frame_number]) return frame_number + static_cast<int32_t>(m_slots.size());
    return m_slots[static_cast<std::size_t>(frame_number) % m_slots.size()].number;
  }
  bool offers_processing() override { return false; }
  void detach() override {}
  void on_record_event(uint32_t event, int64_t) override {
    std::lock_guard guard(m_mutex);
    ++m_heard[event];
  }
  // How often the file passed on the writer's `event`.
  int32_t heard(record_event event) {
    std::lock_guard guard(m_mutex);
    return m_heard[static_cast<uint32_t>(event)];
  }

 private:
  struct slot {
    int32_t number = -1;
    std::vector<std::byte> bytes;
  };
  std::mutex m_mutex;
  std::size_t m_frameBytes;
  int32_t m_imageTop;
  std::vector<slot> m_slots;
  std::map<int32_t, bool> m_overwritten;
  std::map<uint32_t, int32_t> m_heard;
};

// Collects the writer's events in order.
class event_log final : public record_writer_events {
 public:
  void on_writer_event(record_event event, const record_written* written) override {
    {
      std::lock_guard guard(m_mutex);
      m_events.push_back(event);
      if (written != nullptr) {
        m_writes.push_back(*written);
        m_metadata.emplace_back(written->metadata.begin(), written->metadata.end());
        m_writes.back().metadata = {};
      }
    }
    m_changed.notify_all();
  }
  std::vector<record_event> events() {
    std::lock_guard guard(m_mutex);
    return m_events;
  }
  std::vector<record_written> writes() {
    std::lock_guard guard(m_mutex);
    return m_writes;
  }
  std::vector<std::vector<std::byte>> metadata() {
    std::lock_guard guard(m_mutex);
    return m_metadata;
  }
  int32_t count(record_event event) {
    std::lock_guard guard(m_mutex);
    return static_cast<int32_t>(std::count(m_events.begin(), m_events.end(), event));
  }
  void wait_for(record_event event, int32_t times = 1) {
    std::unique_lock guard(m_mutex);
    m_changed.wait(guard, [&] { return std::count(m_events.begin(), m_events.end(), event) >= times; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<record_event> m_events;
  std::vector<record_written> m_writes;
  std::vector<std::vector<std::byte>> m_metadata;
};

}  // namespace zyra::testing
