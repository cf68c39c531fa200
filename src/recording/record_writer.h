// The file of one record file and, while a session records, its writer thread. The record file
// writes its header blocks here while no thread runs; capture threads queue frames here and never
// wait; frame access reads here, through the thread while it runs so that reads and frame writes
// take turns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>

#include "base/result.h"
#include "recording/record_disk.h"
#include "recording/record_thread.h"

namespace zyra {

// How a read treats the end of the file.
enum class read_rule : uint8_t {
  whole,  // fewer bytes than asked is a failed read
  up_to,  // fewer bytes is fine: reduced frames are shorter than their buffer
};

class record_writer {
 public:
  explicit record_writer(record_disk_opener opener = open_record_disk);
  record_writer(const record_writer&) = delete;
  record_writer& operator=(const record_writer&) = delete;
  // Stops a session that still writes; the file is closed as it stands.
  ~record_writer();

  // A new file, refused when one exists at the path: ZYRAERR_RECFAILOPEN.
  result create(record_path path);
  // Replaces the file at the same path with an empty one, cached or unbuffered.
  result recreate(bool unbuffered);
  // Safe from any thread: capture workers ask while a host thread may be closing.
  bool is_open() const { return m_open.load(std::memory_order_acquire); }
  bool is_unbuffered() const { return m_disk != nullptr && m_disk->is_unbuffered(); }
  // The reason of the last failed write, as a system error number.
  uint32_t last_error() const { return m_lastError; }

  // Header blocks go here only while no writer thread exists.
  result write_block(int64_t position, std::span<const std::byte> bytes);
  // Takes the disk space up to `length` at once, so that a full disk shows before recording.
  result extend_to(int64_t length);
  // Cuts the file at `length` and closes it; the file stays open when cutting fails.
  result close_at(int64_t length);

  // Reads that many bytes at `position`; `bytes_read` tells how many came.
  result read_at(int64_t position, std::span<std::byte> into, std::size_t& bytes_read, read_rule rule);

  // Starts the thread of a session; the events object and the source outlive it.
  result start(const record_writer_start& start, record_writer_events& events, record_source* source);
  // Lets the thread write what it holds while the session has room, and ends it. Never from a
  // writer callback. Answers ZYRA_OK.
  result stop();
  // A session thread exists and no stop is under way.
  bool is_writing() const;
  // The running thread has been handed no frame, blank or buffer since it started.
  bool has_taken_nothing() const { return m_requests.load(std::memory_order_acquire) == 0; }

  // Queueing: ZYRA_OK, or ZYRAERR_RECFAILWRITE when no thread runs or its queue refused. A queue
  // more than 80 percent full reports that, on this thread; a refused frame is reported lost by the
  // writer thread when the session still had room for it. A lost frame that the full queue refuses
  // is counted all the same, so its queueing answers ZYRA_OK: the camera goes on to mark the lost
  // frames after it.
  result queue_buffer(const std::byte* buffer, std::size_t size);
  result queue_frame(int32_t frame_index, std::span<const std::byte> stamps);
  result queue_lost(int32_t frame_index);
  result queue_copy(int32_t frame_index, std::span<const std::byte> device_info, std::span<const std::byte> stamps);

 private:
  queue_answer put(const record_request& request);
  bool thread_exists() const;
  result read_direct(int64_t position, std::span<std::byte> into, std::size_t& bytes_read, read_rule rule);

  record_disk_opener m_opener;
  record_path m_path;
  std::unique_ptr<record_disk> m_disk;
  std::atomic<bool> m_open{false};  // m_disk is set; only host threads change it
  uint32_t m_lastError = 0;

  // Serialises start, stop and destruction: only they replace the thread.
  std::mutex m_control;
  // Held shared while a request is put or read through the thread, and exclusively while the
  // thread is replaced; the thread's queues are already stopped then, so nobody waits long.
  mutable std::shared_mutex m_threadGuard;
  std::unique_ptr<qThreadRecord_v100> m_thread;
  record_writer_events* m_events = nullptr;
  std::atomic<int64_t> m_requests{0};  // frame requests put since the thread started
  bool m_stopping = false;             // guarded by m_stopMutex
  mutable std::mutex m_stopMutex;
  std::condition_variable m_stopDone;
};

}  // namespace zyra
