#include "recording/record_thread.h"

#include <algorithm>
#include <cstring>

#include "base/refill_fences.h"
#include "platform/files.h"
#include "recording/record_source.h"

namespace zyra {

namespace {

// The system errors that mean a lack of memory or resources rather than a bad disk.
constexpr uint32_t error_invalid_block = 9;
constexpr uint32_t error_outofmemory = 14;

bool is_resource_error(uint32_t error) {
  return error == platform::error_not_enough_memory || error == error_invalid_block || error == error_outofmemory;
}

// `length` bytes at `offset` of `buffer`, or nothing when they do not lie inside it.
std::optional<std::span<const std::byte>> bytes_at(std::span<const std::byte> buffer, int64_t offset, int64_t length) {
  if (offset < 0 || length < 0 || offset > static_cast<int64_t>(buffer.size()) ||
      length > static_cast<int64_t>(buffer.size()) - offset)
    return std::nullopt;
  return buffer.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

}  // namespace

qThreadRecord_v100::qThreadRecord_v100(record_disk& disk, record_source* source, record_writer_events& events,
                                       const record_writer_start& start)
    : qThread(2),
      m_disk(disk),
      m_source(source),
      m_events(events),
      m_writeQueue(write_queue_capacity, static_cast<std::size_t>(std::max(start.metadataBytes, 0)),
                   static_cast<std::size_t>(std::max(start.trailerBytes, 0))),
      m_readQueue(read_queue_capacity, 0, 0),
      m_capacity(start.capacity),
      m_views(start.views),
      m_framesPerWrite(std::max(start.framesPerWrite, 1)),
      m_trailerBytes(std::max(start.trailerBytes, 0)),
      m_metadataBytes(std::max(start.metadataBytes, 0)),
      m_basePosition(start.viewStarts.empty() ? 0 : start.viewStarts.front().filePosition),
      m_checkEntries(!start.viewStarts.empty() && start.viewStarts.front().entrySize > 0),
      m_checkRows(!m_checkEntries && !start.viewStarts.empty() && start.viewStarts.front().rowBytes > 0) {
  for (const record_view_start& view : start.viewStarts) {
    view_record record{.start = view};
    if (view.entrySize > 0)
      record.saved.assign(header_entry_marker.begin(), header_entry_marker.end());
    else if (view.rowBytes > 0)
      record.saved.resize(static_cast<std::size_t>(view.rowBytes));
    m_viewRecords.push_back(std::move(record));
  }
}

qThreadRecord_v100::~qThreadRecord_v100() { qThread::stop(nullptr, false); }

bool qThreadRecord_v100::start() {
  m_writesDone = 0;
  m_bytesWritten = 0;
  m_endRequested = false;
  m_stoppingQueues = false;
  m_ended = false;
  if (!qThread::start()) return false;
  // Not getting time-critical priority only makes lost frames likelier.
  set_priority(qthread_priority::time_critical);
  m_started = true;
  return true;
}

bool qThreadRecord_v100::stop(bool* forced, bool allow_termination) {
  m_started = false;
  return qThread::stop(forced, allow_termination);
}

queue_answer qThreadRecord_v100::put_write(const record_request& request) {
  queue_answer answer = m_writeQueue.put(request);
  if (answer == queue_answer::queued || answer == queue_answer::nearly_full) signal(work);
  return answer;
}

queue_answer qThreadRecord_v100::put_read(const record_request& request) {
  queue_answer answer = m_readQueue.put(request);
  if (answer == queue_answer::queued || answer == queue_answer::nearly_full) signal(work);
  return answer;
}

void qThreadRecord_v100::request_finish() {
  if (m_ended) return;
  m_endRequested = true;
  signal(finish);
}

void qThreadRecord_v100::wait_for_end() {
  std::unique_lock guard(m_endMutex);
  m_endedSignal.wait(guard, [this] { return m_ended.load(); });
}

bool qThreadRecord_v100::on_event(int32_t index) {
  if (m_ended) return false;
  if (index == finish) {
    drain_and_end();
    return false;
  }
  return work_loop();
}

// Writes until both queues are empty; reads go first whenever one waits. The writer does not give
// up the processor between two writes: where its time-critical priority is not granted, a yield
// hands it to any busy thread for a whole time slice, the writer then keeps up with fewer frames a
// second than a fast camera sends, and its queue overflows into lost frames.
bool qThreadRecord_v100::work_loop() {
  while (!m_writeQueue.empty() || !m_readQueue.empty()) {
    serve_reads();
    while (m_writeQueue.take(m_current)) {
      handle_write(m_current);
      if (m_endRequested) {
        drain_and_end();
        return false;
      }
      if (!m_readQueue.empty()) break;
    }
    count_refused(m_writeQueue.take_refused());
  }
  if (m_endRequested) {
    drain_and_end();
    return false;
  }
  return true;
}

void qThreadRecord_v100::serve_reads() {
  record_taken request;
  while (m_readQueue.take(request)) serve_read(request);
}

void qThreadRecord_v100::serve_read(const record_taken& request) {
  if (request.ticket == nullptr) return;
  if (request.position < 0 || request.readInto == nullptr || request.size == 0) {
    request.ticket->answer(ZYRAERR_RECFAILREAD, 0);
    return;
  }
  std::optional<std::size_t> moved = m_disk.read_at(request.position, {request.readInto, request.size});
  request.ticket->answer(moved ? result(ZYRA_OK) : result(ZYRAERR_RECFAILREAD), moved.value_or(0));
}

// The queues take nothing more; what they hold is written while the session has room, and every
// read that waits is answered before the thread ends.
void qThreadRecord_v100::drain_and_end() {
  m_stoppingQueues = true;
  m_writeQueue.stop();
  m_readQueue.stop();
  serve_reads();
  while (m_writeQueue.take(m_current)) handle_write(m_current);
  count_refused(m_writeQueue.take_refused());
  serve_reads();
  m_endRequested = false;
  {
    std::lock_guard guard(m_endMutex);
    m_ended = true;
  }
  m_endedSignal.notify_all();
  report(record_event::ended);
}

bool qThreadRecord_v100::has_room() const {
  return int64_t{m_capacity} >= (int64_t{m_writesDone} + 1) * m_framesPerWrite;
}

// Requests that the full queue refused, in their place among the others: while the session still
// has room there, each is a frame lost; once the frames before them filled it, they are dropped
// as a full session drops whatever comes after it.
void qThreadRecord_v100::count_refused(int32_t refused) {
  if (!has_room()) return;
  for (int32_t each = 0; each < refused; ++each) report(record_event::frame_lost);
}

void qThreadRecord_v100::handle_write(const record_taken& request) {
  count_refused(request.refusedBefore);
  // A frame lost before it reached the writer is missed in its place among the others, like a
  // refused one: not once the frames before it have filled the session.
  if (request.kind == record_request_kind::lost) {
    if (has_room()) report(record_event::lost_marker);
    return;
  }
  if (request.kind != record_request_kind::write) return;
  if ((request.data == nullptr && request.frameIndex < 0) || !has_room()) return;

  std::optional<located_record> frame = locate(request);
  if (!frame) return report(record_event::frame_lost);
  const int64_t position = m_basePosition + m_bytesWritten;
  switch (write_from_refillable_buffer(*frame, position)) {
    case buffer_write::changed:
      return report(record_event::frame_lost);
    case buffer_write::failed:
      return report_write_failure();
    case buffer_write::written:
      break;
  }
  if (!write_trailer(position + static_cast<int64_t>(frame->record.size()), request.trailer))
    return report_write_failure();
  // The camera may have reused the slot while the frame was written: a slot stops answering its
  // frame before a later one is copied into it, so a write that read any of the later frame's
  // bytes finds another number here, after the fence, and the next frame goes to the same place.
  fence_before_refill_check();
  if (frame->fromCamera && m_source->slot_frame_number(request.frameIndex) != request.frameIndex)
    return report(record_event::frame_lost);
  count_write(request, static_cast<int64_t>(frame->record.size()) + m_trailerBytes);
}

// The frame buffer, from the camera's ring or the caller, and the record inside it.
std::optional<qThreadRecord_v100::located_record> qThreadRecord_v100::locate(const record_taken& request) {
  const int32_t image_top = m_viewRecords.empty() ? 0 : m_viewRecords.front().start.imageTop;
  located_record located{.fromCamera = request.data == nullptr};
  std::size_t record_bytes = 0;
  if (located.fromCamera) {
    std::optional<record_frame> frame = m_source != nullptr ? m_source->frame(request.frameIndex) : std::nullopt;
    if (!frame || frame->frameNumber != request.frameIndex) return std::nullopt;
    located.buffer = frame->buffer;
    record_bytes = frame->recordBytes;
  } else {
    // The caller's buffer is a whole frame buffer: the record is what follows its image top.
    located.buffer = {request.data, request.size};
    record_bytes = request.size - std::min<std::size_t>(request.size, static_cast<std::size_t>(image_top));
  }
  std::optional<std::span<const std::byte>> record =
      bytes_at(located.buffer, image_top, static_cast<int64_t>(record_bytes));
  if (!record) return std::nullopt;
  located.record = *record;
  return located;
}

void qThreadRecord_v100::count_write(const record_taken& request, int64_t bytes) {
  record_written notice{.views = m_views,
                        .frames = m_framesPerWrite,
                        .writeIndex = m_writesDone,
                        .bytes = bytes,
                        .metadataSize = m_metadataBytes,
                        .metadata = request.metadata};
  report(record_event::frames_written, &notice);
  ++m_writesDone;
  m_bytesWritten += bytes;
  if (!has_room()) m_endRequested = true;
}

// With header entries every view's entry must still hold the marker; without them every view's
// saved row must still equal the buffer.
bool qThreadRecord_v100::frame_is_intact(std::span<const std::byte> buffer) {
  if (!m_checkEntries && !m_checkRows) return true;
  for (const view_record& view : m_viewRecords) {
    if (view.saved.empty()) continue;
    std::optional<std::span<const std::byte>> bytes =
        bytes_at(buffer, view.start.checkOffset, static_cast<int64_t>(view.saved.size()));
    if (!bytes || std::memcmp(bytes->data(), view.saved.data(), view.saved.size()) != 0) return false;
  }
  return true;
}

bool qThreadRecord_v100::save_rows(std::span<const std::byte> buffer) {
  if (!m_checkRows) return true;
  for (view_record& view : m_viewRecords) {
    std::optional<std::span<const std::byte>> row =
        bytes_at(buffer, view.start.checkOffset, static_cast<int64_t>(view.saved.size()));
    if (!row) return false;
    std::copy(row->begin(), row->end(), view.saved.begin());
  }
  return true;
}

// Every read of the frame buffer's pixels, which the camera may be refilling with a later frame
// meanwhile: the rows kept before the write (or the header entries' markers), the record written
// straight from the buffer and the compare after it. Whatever a refill makes them read, the
// compare tells, and the frame is lost; so these reads may race with the frame path by design.
qThreadRecord_v100::buffer_write qThreadRecord_v100::write_from_refillable_buffer(const located_record& frame,
                                                                                  int64_t position) {
  const refill_racing_reads racing;
  if (m_checkEntries ? !frame_is_intact(frame.buffer) : !save_rows(frame.buffer)) return buffer_write::changed;
  if (!m_disk.write_at(position, frame.record)) return buffer_write::failed;
  return frame_is_intact(frame.buffer) ? buffer_write::written : buffer_write::changed;
}

bool qThreadRecord_v100::write_trailer(int64_t position, std::span<const std::byte> trailer) {
  return m_trailerBytes == 0 || m_disk.write_at(position, trailer);
}

// The frame that could not be written is missed like any other the file does not hold: the host
// hears why, and the lost-frame count and event include it.
void qThreadRecord_v100::report_write_failure() {
  report(is_resource_error(platform::last_error()) ? record_event::out_of_resources : record_event::write_failed);
  report(record_event::frame_lost);
}

void qThreadRecord_v100::report(record_event event, const record_written* written) {
  m_events.on_writer_event(event, written);
}

}  // namespace zyra
