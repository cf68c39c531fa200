#include "recording/record_writer.h"

#include <new>

#include "platform/files.h"

namespace zyra {

record_writer::record_writer(record_disk_opener opener) : m_opener(std::move(opener)) {}

record_writer::~record_writer() {
  stop().ignore();  // always succeeds
  if (m_disk) m_disk->close();
}

result record_writer::create(record_path path) {
  m_path = std::move(path);
  m_disk = m_opener(m_path, {.creation = platform::storage_creation::create_new, .unbuffered = false});
  m_open = m_disk != nullptr;
  return m_disk ? result(ZYRA_OK) : result(ZYRAERR_RECFAILOPEN);
}

result record_writer::recreate(bool unbuffered) {
  if (thread_exists()) return ZYRAERR_RECORDING;
  if (m_disk) {
    m_open = false;
    bool closed = m_disk->close();
    m_disk.reset();
    if (!closed) return ZYRAERR_RECFAILWRITE;
  }
  m_disk = m_opener(m_path, {.creation = platform::storage_creation::replace_always, .unbuffered = unbuffered});
  m_open = m_disk != nullptr;
  return m_disk ? result(ZYRA_OK) : result(ZYRAERR_RECFAILOPEN);
}

bool record_writer::thread_exists() const {
  std::shared_lock guard(m_threadGuard);
  return m_thread != nullptr;
}

result record_writer::write_block(int64_t position, std::span<const std::byte> bytes) {
  if (!m_disk) return ZYRAERR_INVALIDRECHANDLE;
  if (thread_exists()) return ZYRAERR_RECORDING;
  if (m_disk->write_at(position, bytes)) return ZYRA_OK;
  m_lastError = platform::last_error();
  return ZYRAERR_RECFAILWRITE;
}

result record_writer::extend_to(int64_t length) {
  if (!m_disk) return ZYRAERR_INVALIDRECHANDLE;
  if (thread_exists()) return ZYRAERR_RECORDING;
  if (m_disk->allocate(length)) return ZYRA_OK;
  m_lastError = platform::last_error();
  return ZYRAERR_RECFAILWRITE;
}

result record_writer::close_at(int64_t length) {
  if (!m_disk) return ZYRAERR_INVALIDRECHANDLE;
  if (thread_exists()) return ZYRAERR_RECORDING;
  if (!m_disk->truncate(length)) {
    m_lastError = platform::last_error();
    return ZYRAERR_RECFAILWRITE;
  }
  m_open = false;
  bool closed = m_disk->close();
  m_disk.reset();
  return closed ? result(ZYRA_OK) : result(ZYRAERR_RECFAILWRITE);
}

result record_writer::read_direct(int64_t position, std::span<std::byte> into, std::size_t& bytes_read,
                                  read_rule rule) {
  bytes_read = 0;
  if (!m_disk) return ZYRAERR_INVALIDRECHANDLE;
  if (position < 0 || into.empty()) return ZYRAERR_RECFAILREAD;
  std::optional<std::size_t> moved = m_disk->read_at(position, into);
  if (!moved) return ZYRAERR_RECFAILREAD;
  bytes_read = *moved;
  return rule == read_rule::whole && *moved != into.size() ? result(ZYRAERR_RECFAILREAD) : result(ZYRA_OK);
}

result record_writer::read_at(int64_t position, std::span<std::byte> into, std::size_t& bytes_read, read_rule rule) {
  bytes_read = 0;
  if (position < 0 || into.empty()) return ZYRAERR_RECFAILREAD;
  {
    std::shared_lock guard(m_threadGuard);
    if (m_thread && m_thread->is_running()) {
      read_ticket ticket;
      queue_answer answer = m_thread->put_read({.kind = record_request_kind::read,
                                                .position = position,
                                                .readInto = into.data(),
                                                .size = into.size(),
                                                .ticket = &ticket});
      if (answer == queue_answer::queued || answer == queue_answer::nearly_full) {
        guard.unlock();
        result outcome = ticket.wait(bytes_read);
        if (outcome.failed()) return outcome;
        return rule == read_rule::whole && bytes_read != into.size() ? result(ZYRAERR_RECFAILREAD) : result(ZYRA_OK);
      }
      if (!m_thread->queues_stopping()) return ZYRAERR_RECFAILREAD;
    }
  }
  // The thread is draining, or already gone: once a stop under way is done, the file is ours.
  std::unique_lock stop_guard(m_stopMutex);
  m_stopDone.wait(stop_guard, [this] { return !m_stopping; });
  stop_guard.unlock();
  return read_direct(position, into, bytes_read, rule);
}

result record_writer::start(const record_writer_start& start, record_writer_events& events, record_source* source) {
  std::lock_guard control(m_control);
  if (!m_disk) return ZYRAERR_INVALIDRECHANDLE;
  if (thread_exists()) return ZYRAERR_RECORDING;
  std::unique_ptr<qThreadRecord_v100> thread;
  try {
    thread = std::make_unique<qThreadRecord_v100>(*m_disk, source, events, start);
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  if (!thread->start()) return ZYRAERR_NORESOURCE;
  std::unique_lock guard(m_threadGuard);
  m_events = &events;
  m_thread = std::move(thread);
  m_requests.store(0, std::memory_order_release);
  return ZYRA_OK;
}

result record_writer::stop() {
  std::lock_guard control(m_control);
  if (!thread_exists()) return ZYRA_OK;
  {
    std::lock_guard guard(m_stopMutex);
    m_stopping = true;
  }
  // Only start and stop replace the thread, and both hold m_control.
  qThreadRecord_v100& thread = *m_thread;
  thread.request_finish();
  thread.wait_for_end();
  thread.stop(nullptr, false);
  std::unique_ptr<qThreadRecord_v100> ended;
  {
    std::unique_lock guard(m_threadGuard);
    ended = std::move(m_thread);
    m_events = nullptr;
  }
  ended.reset();
  {
    std::lock_guard guard(m_stopMutex);
    m_stopping = false;
  }
  m_stopDone.notify_all();
  return ZYRA_OK;
}

bool record_writer::is_writing() const {
  {
    std::lock_guard guard(m_stopMutex);
    if (m_stopping) return false;
  }
  std::shared_lock guard(m_threadGuard);
  return m_thread != nullptr && m_thread->is_running();
}

namespace {

bool is_queued(queue_answer answer) { return answer == queue_answer::queued || answer == queue_answer::nearly_full; }

result queued_or_refused(queue_answer answer) {
  return is_queued(answer) ? result(ZYRA_OK) : result(ZYRAERR_RECFAILWRITE);
}

}  // namespace

// The queue's warnings go out after the thread guard is released, so that a callback that waits
// for a stop under way cannot hold that stop up.
queue_answer record_writer::put(const record_request& request) {
  queue_answer answer = queue_answer::stopped;
  record_writer_events* events = nullptr;
  {
    std::shared_lock guard(m_threadGuard);
    if (!m_thread) return queue_answer::stopped;
    m_requests.fetch_add(1, std::memory_order_acq_rel);
    answer = m_thread->put_write(request);
    events = m_events;
  }
  // A request the full queue refused is counted by the writer thread, which alone knows whether
  // the session would still have had room for it.
  if (answer == queue_answer::nearly_full) events->on_writer_event(record_event::nearly_full, nullptr);
  return answer;
}

result record_writer::queue_buffer(const std::byte* buffer, std::size_t size) {
  return queued_or_refused(put({.kind = record_request_kind::write, .data = buffer, .size = size}));
}

result record_writer::queue_frame(int32_t frame_index, std::span<const std::byte> stamps) {
  return queued_or_refused(put({.kind = record_request_kind::write, .frameIndex = frame_index, .metadata = stamps}));
}

// A marker refused by the full queue is missed in its place as the marker would have been; only a
// queue that takes nothing more, as the session ends, leaves it uncounted.
result record_writer::queue_lost(int32_t frame_index) {
  const queue_answer answer = put({.kind = record_request_kind::lost, .frameIndex = frame_index});
  return is_queued(answer) || answer == queue_answer::full ? result(ZYRA_OK) : result(ZYRAERR_RECFAILWRITE);
}

result record_writer::queue_copy(int32_t frame_index, std::span<const std::byte> device_info,
                                 std::span<const std::byte> stamps) {
  return queued_or_refused(
      put({.kind = record_request_kind::write, .frameIndex = frame_index, .trailer = device_info, .metadata = stamps}));
}

}  // namespace zyra
