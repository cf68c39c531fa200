#include "viewcore/capture_workers.h"

#include <bit>

#include "platform/handle.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "viewcore/view_callback.h"

namespace zyra {
namespace {

void create_event(syncEvent& event, bool manual_reset, bool signalled) {
  event.set_manualreset(manual_reset);
  event.create();
  if (signalled) event.set();
}

bool is_signalled(syncEvent& event, uint32_t timeout_ms) { return event.wait(timeout_ms) == sync_wait::done; }

}  // namespace

std::optional<uint64_t> copy_thread_affinity(uint64_t process_mask) {
  const int processors = std::popcount(process_mask);
  if (processors <= 2) return std::nullopt;
  // Clear the positions up to and including the lower half's last set bit.
  uint64_t upper = process_mask;
  for (int skipped = 0; skipped < processors / 2; ++skipped) upper &= upper - 1;
  const uint64_t lowest_kept = upper & (~upper + 1);
  return process_mask & ~(lowest_kept - 1);
}

// ---- Frame copy ----

qThreadCopyFrame::qThreadCopyFrame(capture_work& owner) : qThread(3), m_owner(owner) {
  create_event(m_idle, true, true);
  set_name("qThreadCopyFrame");
}

qThreadCopyFrame::~qThreadCopyFrame() { stop(nullptr, false); }

bool qThreadCopyFrame::start() {
  if (!qThread::start()) return false;
  if (const std::optional<uint64_t> mask = copy_thread_affinity(platform::process_affinity_mask())) set_affinity(*mask);
  return true;
}

void qThreadCopyFrame::on_start() {
  set_priority(qthread_priority::time_critical);
  qThread::on_start();
}

void qThreadCopyFrame::mark_busy() {
  // The caller holds `m_idleMutex`.
  m_idle.reset();
}

void qThreadCopyFrame::mark_idle_if_done() {
  std::lock_guard<std::mutex> held(m_idleMutex);
  if (!m_running || (m_copyQueue.empty() && m_calibQueue.empty() && m_parentQueue.empty())) m_idle.set();
}

void qThreadCopyFrame::queue_framecopy(capture_work& view) {
  {
    std::lock_guard<std::mutex> held(m_idleMutex);
    if (!m_copyQueue.push_once(&view)) return;
    mark_busy();
  }
  signal(frame_copy);
}

bool qThreadCopyFrame::queue_calibframe(capture_work& view, uint8_t* destination, const uint8_t* source) {
  {
    std::lock_guard<std::mutex> held(m_idleMutex);
    if (!m_running) return false;
    if (!m_calibQueue.push({.view = &view, .destination = destination, .source = source})) return false;
    mark_busy();
  }
  signal(calib_frames);
  return true;
}

void qThreadCopyFrame::set_running(bool running) {
  std::lock_guard<std::mutex> held(m_idleMutex);
  m_running = running;
  if (!running) m_calibQueue.clear();
}

void qThreadCopyFrame::queue_parentcopy(capture_work& view) {
  {
    std::lock_guard<std::mutex> held(m_idleMutex);
    if (!m_parentQueue.push_once(&view)) return;
    mark_busy();
  }
  signal(parent_copy);
}

void qThreadCopyFrame::flush() {
  if (platform::current_thread_id() == thread_id() || is_stopped()) return;
  m_idle.wait(platform::wait_infinite);
}

void qThreadCopyFrame::stop_work() {
  // Idle first: a flush waits for the copying, never for the capture stop that the copying asks for.
  {
    std::lock_guard<std::mutex> held(m_idleMutex);
    m_running = false;
    m_calibQueue.clear();
    m_idle.set();
  }
  if (callback_fromview* owner = m_owner.work_owner()) owner->request_capture_stop().ignore();  // the owner reports it
}

void qThreadCopyFrame::copy_frames() {
  while (m_copyQueue.take()) {
    if (m_owner.copy_capturedframe()) continue;
    m_copyQueue.clear();
    stop_work();
    return;
  }
}

void qThreadCopyFrame::process_calib_frames() {
  callback_fromview* owner = m_owner.work_owner();
  result last = ZYRA_OK;
  while (std::optional<calib_request> entry = m_calibQueue.take()) {
    m_owner.copy_calibframe(entry->destination, entry->source);
    last = m_owner.process_calibframe(entry->destination);
    if (last.code() == calib_finished && owner != nullptr) owner->on_frame_transferred();
  }
  if (owner != nullptr) owner->on_view_event(make_view_event(view_event::calib_frame_copied), 0.0);
  if (last.code() == calib_capture_complete) {
    stop_work();
    return;
  }
  if (last.succeeded() || last.code() == calib_more_frames) return;
  if (owner != nullptr) owner->set_wait_error(last);
  if (last.code() == ZYRAERR_FAILCALIBRATION) stop_work();
}

void qThreadCopyFrame::copy_to_parent() {
  while (m_parentQueue.take()) m_owner.copy_frames_toparent();
}

bool qThreadCopyFrame::on_event(int32_t index) {
  if (m_running) {
    switch (index) {
      case frame_copy:
        copy_frames();
        break;
      case calib_frames:
        process_calib_frames();
        break;
      case parent_copy:
        copy_to_parent();
        break;
      default:
        break;
    }
  }
  mark_idle_if_done();
  return true;
}

// ---- Buffered recording ----

qThreadBufRecord::qThreadBufRecord(capture_work& owner) : qThread(0), m_owner(owner) {
  create_event(m_finishRecord, true, false);
  create_event(m_recordedImage, false, false);
  create_event(m_stopRecord, false, false);
  set_name("qThreadBufRecord");
}

qThreadBufRecord::~qThreadBufRecord() { stop(nullptr, false); }

void qThreadBufRecord::set_range(int32_t first_frame, int32_t frame_count) {
  m_firstFrame = first_frame;
  m_frameCount = frame_count;
}

result qThreadBufRecord::launch() {
  // The previous recording's thread has ended or is told to; each recording is a run of its own.
  stop(nullptr, false);
  m_stopRecord.reset();
  if (!start()) return ZYRAERR_NOTREADY;
  wait_started(record_start_wait_ms);
  return ZYRA_OK;
}

void qThreadBufRecord::frame_recorded() { m_recordedImage.set(); }

void qThreadBufRecord::request_stop() {
  if (m_recording) m_stopRecord.set();
}

bool qThreadBufRecord::wait_finished(uint32_t timeout_ms) { return is_signalled(m_finishRecord, timeout_ms); }

void qThreadBufRecord::on_start() {
  set_priority(qthread_priority::time_critical);
  qThread::on_start();
}

bool qThreadBufRecord::stop_requested() {
  if (is_signalled(m_stopRecord, 0)) return true;
  return platform::wait_one(get_stop_event(), 0).status == platform::wait_status::signalled;
}

void qThreadBufRecord::run() {
  m_finishRecord.reset();
  m_recording = true;
  const int32_t first = m_firstFrame;
  const int32_t count = m_frameCount;
  bool complete = true;
  for (int32_t i = 0; i < count; ++i) {
    if (stop_requested()) {
      // A stop at the last frame still counts as a finished recording.
      complete = i == count - 1;
      break;
    }
    if (m_owner.record_bufferedframe(first + i)) is_signalled(m_recordedImage, recorded_frame_wait_ms);
  }
  m_recording = false;
  m_finishRecord.set();
  if (!complete) return;
  if (callback_fromview* owner = m_owner.work_owner()) owner->request_capture_stop().ignore();  // the owner reports it
}

// ---- Auxiliary data ----

qThreadCopyData::qThreadCopyData(capture_work& owner) : qThread(1), m_owner(owner) { set_name("qThreadCopyData"); }

qThreadCopyData::~qThreadCopyData() { stop(nullptr, false); }

void qThreadCopyData::on_start() {
  set_priority(qthread_priority::highest);
  qThread::on_start();
}

bool qThreadCopyData::on_event(int32_t) {
  m_owner.copy_pendingdata(0).ignore();  // the data path reports its own failures
  return true;
}

// ---- Delayed events ----

qThreadMakeDelay::qThreadMakeDelay(capture_work& owner) : qThread(1), m_owner(owner) {
  create_event(m_idle, true, true);
  set_name("qThreadMakeDelay");
}

qThreadMakeDelay::~qThreadMakeDelay() { stop(nullptr, false); }

void qThreadMakeDelay::post(uint32_t code, int32_t delay_ms, int32_t argument) {
  {
    std::lock_guard<std::mutex> held(m_slotMutex);
    if (code != delayed_frame_event) m_idle.reset();
    m_pending = true;
    m_code = code;
    m_delayMs = delay_ms;
    m_argument = argument;
  }
  signal(0);
}

bool qThreadMakeDelay::wait_idle(uint32_t timeout_ms) { return is_signalled(m_idle, timeout_ms); }

bool qThreadMakeDelay::on_event(int32_t) {
  int32_t delay = 0;
  {
    std::lock_guard<std::mutex> held(m_slotMutex);
    if (!m_pending) return true;
    delay = m_delayMs;
  }
  if (delay > 0) platform::sleep_ms(static_cast<uint32_t>(delay));
  uint32_t code = 0;
  int32_t argument = 0;
  {
    std::lock_guard<std::mutex> held(m_slotMutex);
    code = m_code;
    argument = m_argument;
    m_pending = false;
  }
  m_owner.on_delayedevent(code, 0.0, argument);
  std::lock_guard<std::mutex> held(m_slotMutex);
  // A post during the call keeps the event reset until its own call has run.
  if (!m_pending) m_idle.set();
  return true;
}

}  // namespace zyra
