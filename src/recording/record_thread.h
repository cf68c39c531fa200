// The writer thread of one recording session. It writes frame records straight from the camera's
// ring or the caller's buffer to the end of the frame data, serves reads between writes, checks
// that a frame was not overwritten while it was written, stops by itself when the session is full,
// and reports progress and trouble to the record file. Only this thread writes while it runs.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/flags.h"
#include "base/worker_thread.h"
#include "recording/record_disk.h"
#include "recording/record_queue.h"

namespace zyra {

class record_source;

// What the writer reports; the numbers are the camera object's record events.
enum class record_event : uint32_t {
  ended = 0x1,              // the session is full, or a finish was asked and the queues drained
  nearly_full = 0x2,        // a request was queued into a write queue more than 80 percent full
  frame_lost = 0x4,         // queue full, frame not obtainable, overwritten or changed while written
  out_of_resources = 0x10,  // a write failed for want of memory or system resources
  write_failed = 0x20,      // any other failed write, or no open file
  lost_marker = 0x40,       // a lost-frame marker reached the writer
  frames_written = 0x10000000,
};

// One completed write.
struct record_written {
  int32_t views = 0;
  int32_t frames = 0;      // frames this write counts for
  int32_t writeIndex = 0;  // writes before this one
  int64_t bytes = 0;       // written, device information included
  int32_t metadataSize = 0;
  std::span<const std::byte> metadata;  // the stamp block the request brought; may be empty
};

// The record file's side of the writer. Callbacks come from the writer thread, and the queue's
// nearly-full warning from the capture thread that queued: never stop the writer from a callback,
// nor while holding a lock that a callback takes.
class record_writer_events {
 public:
  virtual ~record_writer_events() = default;
  virtual void on_writer_event(record_event event, const record_written* written) = 0;
};

// Where one view's images lie, in the file and in each camera frame buffer.
struct record_view_start {
  int64_t filePosition = 0;
  int32_t rowBytes = 0;
  int32_t checkOffset = 0;  // of the view's header entry (or first row) in each frame buffer
  int32_t entrySize = 0;    // header_entry_bytes, or 0
  int32_t imageTop = 0;     // bytes skipped at the start of every frame buffer
};

struct record_writer_start {
  int32_t capacity = 0;  // frames the session may hold
  int32_t views = 1;
  int32_t framesPerWrite = 1;  // FRAMEBUNDLE NUMBER, 1 without bundling
  int32_t trailerBytes = 0;    // device information after each record
  int32_t metadataBytes = 0;   // the stamp block of each write
  std::vector<record_view_start> viewStarts;
};

inline constexpr int32_t header_entry_bytes = 8;
// A header entry holds this until the camera has filled it.
inline constexpr std::array<std::byte, header_entry_bytes> header_entry_marker = {
    std::byte{0x00}, std::byte{0x00}, std::byte{0xFF}, std::byte{0xFF},
    std::byte{0x00}, std::byte{0x00}, std::byte{0xFF}, std::byte{0xFF}};

class qThreadRecord_v100 : public qThread {
 public:
  enum worker_event : int32_t { work = 0, finish = 1 };

  // Allocates the queues and the per-view buffers; throws std::bad_alloc.
  qThreadRecord_v100(record_disk& disk, record_source* source, record_writer_events& events,
                     const record_writer_start& start);
  ~qThreadRecord_v100() override;

  bool start() override;
  bool stop(bool* forced, bool allow_termination) override;

  queue_answer put_write(const record_request& request);
  queue_answer put_read(const record_request& request);
  // Asks the thread to drain its queues and end; `wait_for_end` then waits for that.
  void request_finish();
  void wait_for_end();
  bool has_ended() const { return m_ended.load(); }
  bool is_running() const { return m_started.load() && !m_ended.load(); }
  bool queues_stopping() const { return m_stoppingQueues.load(); }

 protected:
  bool on_event(int32_t index) override;

 private:
  struct view_record {
    record_view_start start;
    std::vector<std::byte> saved;  // the marker, or one row kept for the check after the write
  };

  struct located_record {
    std::span<const std::byte> buffer;  // the whole frame buffer
    std::span<const std::byte> record;  // what goes to the file
    bool fromCamera = false;
  };

  enum class buffer_write : uint8_t { written, changed, failed };

  bool work_loop();
  void serve_reads();
  void serve_read(const record_taken& request);
  void drain_and_end();
  void handle_write(const record_taken& request);
  std::optional<located_record> locate(const record_taken& request);
  void count_write(const record_taken& request, int64_t bytes);
  bool has_room() const;
  void count_refused(int32_t refused);
  bool frame_is_intact(std::span<const std::byte> buffer);
  // False when a view's row lies outside the buffer.
  bool save_rows(std::span<const std::byte> buffer);
  // Changed: the buffer changed before or while the record was written; failed: the write failed.
  buffer_write write_from_refillable_buffer(const located_record& frame, int64_t position);
  bool write_trailer(int64_t position, std::span<const std::byte> trailer);
  void report_write_failure();
  void report(record_event event, const record_written* written = nullptr);

  record_disk& m_disk;
  record_source* m_source;
  record_writer_events& m_events;
  record_queue m_writeQueue;
  record_queue m_readQueue;
  const int32_t m_capacity;
  const int32_t m_views;
  const int32_t m_framesPerWrite;
  const int32_t m_trailerBytes;
  const int32_t m_metadataBytes;
  const int64_t m_basePosition;
  const bool m_checkEntries;  // the header entries must still hold their marker
  const bool m_checkRows;     // else one row of each view must not change while it is written
  std::vector<view_record> m_viewRecords;

  // Touched by the writer thread alone.
  int32_t m_writesDone = 0;
  int64_t m_bytesWritten = 0;
  record_taken m_current;

  std::atomic<bool> m_endRequested{false};  // the session is full, or a finish was asked
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_stoppingQueues{false};
  std::atomic<bool> m_ended{false};
  std::mutex m_endMutex;
  std::condition_variable m_endedSignal;
};

}  // namespace zyra
