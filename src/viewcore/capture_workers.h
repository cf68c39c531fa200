// The threads that move captured frames out of the grab object, so that the grabber's event
// callback and the host's calls return at once: frame copy (with calibration frames and the copy
// into a combined view), buffered recording, auxiliary data copy and delayed events. The view
// hands them work through small guarded queues that never allocate; the work itself runs without
// any queue's lock, so new work can be queued while a frame is being copied.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/result.h"
#include "base/sync_objects.h"
#include "base/worker_thread.h"

namespace zyra {

class callback_fromview;

// What the capture workers ask of the view they serve.
class capture_work {
 public:
  virtual ~capture_work() = default;
  // False ends frame copying for the capture.
  virtual bool copy_capturedframe() = 0;
  virtual void copy_calibframe(uint8_t* destination, const uint8_t* source) = 0;
  // 2 reports a finished calibration, `calib_capture_complete` ends the calibration capture,
  // `calib_more_frames` means no frame was taken.
  virtual result process_calibframe(uint8_t* frame) = 0;
  virtual void copy_frames_toparent() = 0;
  // True asks the record thread to wait for the record file to take the frame.
  virtual bool record_bufferedframe(int32_t frame) = 0;
  virtual result copy_pendingdata(int32_t argument) = 0;
  virtual void on_delayedevent(uint32_t code, double value, int32_t argument) = 0;
  // The owner told of stop requests, finished calibrations and calibration errors; null while
  // the view is not open.
  virtual callback_fromview* work_owner() = 0;
};

// Internal answers of `process_calibframe` that never reach the host.
inline constexpr int32_t calib_more_frames = static_cast<int32_t>(0x90000002u);
inline constexpr int32_t calib_capture_complete = static_cast<int32_t>(0x90000004u);
// `process_calibframe` answers this when a calibration finished with the frame.
inline constexpr int32_t calib_finished = 2;
// The delayed-event code of a delayed frame event, which keeps the delay worker's idle event.
inline constexpr uint32_t delayed_frame_event = 17;
// How long a capture stop waits for a delayed event, and a record step for the record file.
inline constexpr uint32_t delayed_event_wait_ms = 5000;
inline constexpr uint32_t recorded_frame_wait_ms = 1000;
inline constexpr uint32_t record_start_wait_ms = 1000;

// A queue of at most 16 entries, in arrival order, behind a mutex of its own.
template <typename Entry>
class sync_queue {
 public:
  static constexpr int32_t capacity = 16;

  // Appends unless the queue is full or disabled.
  bool push(const Entry& entry) {
    std::lock_guard<std::mutex> held(m_mutex);
    if (!m_enabled || m_count >= capacity) return false;
    m_entries[static_cast<size_t>(m_count++)] = entry;
    return true;
  }
  // As `push`, and true without a second entry when the entry is queued already.
  bool push_once(const Entry& entry) {
    std::lock_guard<std::mutex> held(m_mutex);
    if (!m_enabled) return false;
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_entries[static_cast<size_t>(i)] == entry) return true;
    }
    if (m_count >= capacity) return false;
    m_entries[static_cast<size_t>(m_count++)] = entry;
    return true;
  }
  std::optional<Entry> take() {
    std::lock_guard<std::mutex> held(m_mutex);
    if (m_count == 0) return std::nullopt;
    Entry first = m_entries[0];
    for (int32_t i = 1; i < m_count; ++i) m_entries[static_cast<size_t>(i - 1)] = m_entries[static_cast<size_t>(i)];
    --m_count;
    return first;
  }
  void clear() {
    std::lock_guard<std::mutex> held(m_mutex);
    m_count = 0;
  }
  bool empty() const {
    std::lock_guard<std::mutex> held(m_mutex);
    return m_count == 0;
  }
  int32_t size() const {
    std::lock_guard<std::mutex> held(m_mutex);
    return m_count;
  }

 private:
  mutable std::mutex m_mutex;
  std::array<Entry, capacity> m_entries{};
  int32_t m_count = 0;
  bool m_enabled = true;
};

// A calibration frame to copy and process.
struct calib_request {
  capture_work* view = nullptr;
  uint8_t* destination = nullptr;
  const uint8_t* source = nullptr;
  bool operator==(const calib_request&) const = default;
};

// The processors the copy thread runs on: the upper half of the process's, when it has more than
// two; nothing to change otherwise.
std::optional<uint64_t> copy_thread_affinity(uint64_t process_mask);

// Copies frames, calibration frames and frames for the combined view, in that order of worker
// events, at time-critical priority.
class qThreadCopyFrame : public qThread {
 public:
  enum work_event : int32_t { frame_copy = 0, calib_frames = 1, parent_copy = 2 };

  explicit qThreadCopyFrame(capture_work& owner);
  ~qThreadCopyFrame() override;

  // Binds the thread to the upper half of the processors.
  bool start() override;

  // Each queues the view (at most once for frame and parent copies) and wakes the thread; a full
  // calibration queue drops the frame.
  void queue_framecopy(capture_work& view);
  // False when the frame is not taken: the queue is full, or the capture's work has stopped, whose
  // frames and buffers the copy would otherwise reach in a later capture.
  [[nodiscard]] bool queue_calibframe(capture_work& view, uint8_t* destination, const uint8_t* source);
  void queue_parentcopy(capture_work& view);
  // Waits until the queued work is done; at once on the thread's own thread, which would wait for
  // itself.
  void flush();
  // Queued work is done from capture start until the work stops itself or the capture is stopped;
  // a stop forgets the calibration frames still queued.
  void set_running(bool running);
  bool is_running() const { return m_running; }

 protected:
  void on_start() override;
  bool on_event(int32_t index) override;

 private:
  void copy_frames();
  void process_calib_frames();
  void copy_to_parent();
  // Ends the capture's work and asks the owner to stop it.
  void stop_work();
  // Idle changes under one lock, so that a flush never sees the event set while work is queued.
  void mark_busy();
  void mark_idle_if_done();

  capture_work& m_owner;
  std::mutex m_idleMutex;
  syncEvent m_idle;
  sync_queue<capture_work*> m_copyQueue;
  sync_queue<calib_request> m_calibQueue;
  sync_queue<capture_work*> m_parentQueue;
  std::atomic<bool> m_running{false};
};

// Hands buffered frames to the record file, one recording a run of the thread, at time-critical
// priority.
class qThreadBufRecord : public qThread {
 public:
  explicit qThreadBufRecord(capture_work& owner);
  ~qThreadBufRecord() override;

  void set_range(int32_t first_frame, int32_t frame_count);
  // Starts a recording of the range set and waits up to a second for the thread to run.
  result launch();
  // The record file has taken a frame.
  void frame_recorded();
  // Ends a running recording before its next frame.
  void request_stop();
  bool is_recording() const { return m_recording; }
  bool wait_finished(uint32_t timeout_ms);

 protected:
  void on_start() override;
  void run() override;

 private:
  bool stop_requested();

  capture_work& m_owner;
  std::atomic<int32_t> m_firstFrame{0};
  std::atomic<int32_t> m_frameCount{0};
  std::atomic<bool> m_recording{false};
  syncEvent m_finishRecord;   // manual reset: the record loop has ended
  syncEvent m_recordedImage;  // the record file took a frame
  syncEvent m_stopRecord;
};

// Copies the grabber's auxiliary data when it signals some, at the highest priority.
class qThreadCopyData : public qThread {
 public:
  explicit qThreadCopyData(capture_work& owner);
  ~qThreadCopyData() override;

 protected:
  void on_start() override;
  bool on_event(int32_t index) override;

 private:
  capture_work& m_owner;
};

// Calls the view back after a delay. It holds one delayed event: a later post replaces it, and its
// code is read after the sleep.
class qThreadMakeDelay : public qThread {
 public:
  explicit qThreadMakeDelay(capture_work& owner);
  ~qThreadMakeDelay() override;

  void post(uint32_t code, int32_t delay_ms, int32_t argument);
  // True when no delayed event other than a frame event is pending or running.
  bool wait_idle(uint32_t timeout_ms);

 protected:
  bool on_event(int32_t index) override;

 private:
  capture_work& m_owner;
  std::mutex m_slotMutex;
  bool m_pending = false;
  uint32_t m_code = 0;
  int32_t m_delayMs = 0;
  int32_t m_argument = 0;
  syncEvent m_idle;
};

}  // namespace zyra
