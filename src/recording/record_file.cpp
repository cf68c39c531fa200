#include "recording/record_file.h"

#include <limits>
#include <new>
#include <utility>

#include "frames/frame_copier.h"
#include "recording/record_session.h"

namespace zyra {

namespace {

// Host metadata is capped at 2 GiB altogether, so that every offset fits an i32 size field.
inline constexpr int64_t max_user_data_bytes = 0x80000000LL;

// The path with ".extension" appended unless it already ends so; nothing when it gets too long.
template <typename Text>
std::optional<Text> with_extension(const Text& path, const std::optional<record_path>& extension) {
  Text full = path;
  if (extension) {
    const Text* ext = std::get_if<Text>(&*extension);
    if (ext == nullptr) return std::nullopt;
    Text suffix = Text(1, '.') + *ext;
    const bool ends =
        full.size() >= suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!ends) full += suffix;
  }
  if (full.empty() || full.size() > max_record_path) return std::nullopt;
  return full;
}

std::optional<record_path> full_path(const record_create_request& request) {
  return std::visit(
      [&](const auto& path) -> std::optional<record_path> {
        auto full = with_extension(path, request.extension);
        if (!full) return std::nullopt;
        return record_path{*full};
      },
      *request.path);
}

result check_capacities(const record_create_request& request) {
  const int32_t sizes[] = {request.frameTextCapacity,   request.sessionTextCapacity,   request.fileTextCapacity,
                           request.frameBinaryCapacity, request.sessionBinaryCapacity, request.fileBinaryCapacity};
  for (int32_t size : sizes)
    if (size < 0) return ZYRAERR_INVALIDVALUE;
  const int64_t frames = int64_t{request.frameTextCapacity} + request.frameBinaryCapacity;
  const int64_t session = int64_t{request.sessionTextCapacity} + request.sessionBinaryCapacity;
  const int64_t file = int64_t{request.fileTextCapacity} + request.fileBinaryCapacity;
  if (session + frames * request.maxFrames > max_user_data_bytes || file > max_user_data_bytes)
    return ZYRAERR_USERDATATOOLARGE;
  return ZYRA_OK;
}

}  // namespace

recfile::recfile(record_disk_opener opener) : m_opener(std::move(opener)), m_copier(std::make_unique<framecopier>()) {
  recfile_set_alignment(m_blockSizes, default_record_alignment);
  m_stamps.set_rounding(m_stampAlignment);
}

recfile::~recfile() {
  if (has_file()) recfile_close().ignore();  // the host let go of the handle; nothing to answer to
  m_writer.reset();
}

bool recfile::has_file() const { return m_writer != nullptr && m_writer->is_open(); }

record_source* recfile::camera() const {
  std::lock_guard guard(m_cameraMutex);
  return m_camera;
}

result recfile::recfile_create(const record_create_request& request) {
  std::lock_guard control(m_sessionControl);
  if (m_session || has_file()) return ZYRAERR_UNREACH;
  if (!request.path) return ZYRAERR_INVALIDPARAM;
  if (request.maxFrames < 1) return ZYRAERR_INVALIDVALUE;
  ZYRA_TRY(check_capacities(request));
  std::optional<record_path> path = full_path(request);
  if (!path) return ZYRAERR_RECFAILOPEN;

  m_capacity = request.maxFrames;
  m_capacities = {.frameText = request.frameTextCapacity,
                  .frameBinary = request.frameBinaryCapacity,
                  .sessionText = request.sessionTextCapacity,
                  .sessionBinary = request.sessionBinaryCapacity,
                  .fileText = request.fileTextCapacity,
                  .fileBinary = request.fileBinaryCapacity};
  try {
    m_fileMeta.reserve(m_capacities.fileText, m_capacities.fileBinary);
    m_writer = std::make_unique<record_writer>(m_opener);
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  if (result created = m_writer->create(std::move(*path)); created.failed()) {
    m_writer.reset();
    return created;
  }
  m_fileHeader = {.version = zyimg_version_for(false, m_blockSizes.alignment),
                  .headerSize = block_length(m_blockSizes, record_block_length::file_header),
                  .fileTextCapacity = m_capacities.fileText,
                  .fileBinaryCapacity = m_capacities.fileBinary};
  m_fileEnd = 0;
  if (result written = write_file_header(); written.failed()) {
    m_writer.reset();
    return written;
  }
  m_fileEnd = m_fileHeader.headerSize;
  return ZYRA_OK;
}

result recfile::write_file_header() {
  std::vector<std::byte> block(static_cast<std::size_t>(m_fileHeader.headerSize));
  encode_file_header(block, m_fileHeader);
  return m_writer->write_block(0, block);
}

// The end marker, then the file text and binary data, then the header that points at them.
result recfile::write_end_and_file_meta() {
  const int64_t marker = block_length(m_blockSizes, record_block_length::end_marker);
  const int64_t meta_position = m_fileEnd + marker;
  const int64_t text = m_fileMeta.textSize;
  const int64_t meta_bytes = round_up_to(text + m_fileMeta.binarySize, m_blockSizes.alignment);
  std::vector<std::byte> tail(static_cast<std::size_t>(marker + meta_bytes));
  zyimg_writer out(tail);
  out.put_bytes(static_cast<std::size_t>(marker), m_fileMeta.stored_text());
  out.put_bytes(static_cast<std::size_t>(marker + text), m_fileMeta.stored_binary());
  ZYRA_TRY(m_writer->write_block(m_fileEnd, tail));
  m_fileHeader.fileMetaPos = meta_position;
  m_fileHeader.fileTextSize = m_fileMeta.textSize;
  m_fileHeader.fileBinaryPos = meta_position + text;
  m_fileHeader.fileBinarySize = m_fileMeta.binarySize;
  m_fileHeader.fileBinaryKind = m_fileMeta.binaryKind;
  ZYRA_TRY(write_file_header());
  m_closeLength = m_fileEnd + static_cast<int64_t>(tail.size());
  return ZYRA_OK;
}

result recfile::recfile_close() {
  record_source* attached = nullptr;
  {
    std::lock_guard control(m_sessionControl);
    if (!has_file()) return ZYRA_OK;
    ZYRA_TRY(close_file());
    std::lock_guard guard(m_cameraMutex);
    attached = std::exchange(m_camera, nullptr);
  }
  // The camera lets go outside the session lock: its own stop may be waiting for that lock.
  if (attached != nullptr) attached->detach();
  return ZYRA_OK;
}

// The session ends and is counted, the end marker and the file metadata follow, and the file is
// cut to its length. A failure leaves the file open, so that the close can be asked again.
result recfile::close_file() {
  m_closeLength = m_fileEnd;
  if (m_session) {
    ZYRA_TRY(recfile_end_session());
    ZYRA_TRY(write_end_and_file_meta());
  }
  ZYRA_TRY(m_writer->close_at(m_closeLength));
  std::lock_guard guard(m_sessionMutex);
  m_session.reset();
  m_stamps.free();
  return ZYRA_OK;
}

result recfile::recfile_attach_camera(record_source* camera) {
  if (camera != nullptr) {
    std::lock_guard guard(m_cameraMutex);
    ZYRA_TRY(check_attach_locked(camera));
    m_camera = camera;
    return ZYRA_OK;
  }
  std::lock_guard control(m_sessionControl);
  if (m_writer) m_writer->stop().ignore();  // a stop always succeeds
  recfile_release_camera();
  return m_session ? recfile_flush_headers() : result(ZYRA_OK);
}

result recfile::recfile_check_attach(const record_source* camera) const {
  std::lock_guard guard(m_cameraMutex);
  return check_attach_locked(camera);
}

result recfile::check_attach_locked(const record_source* camera) const {
  if (m_camera != nullptr && m_camera != camera) return ZYRAERR_ALREADYOCCUPIED;
  if (m_alignmentRequested > 0 && recfile_frame_count() > 0) return ZYRAERR_RECALIGNMENT;
  return ZYRA_OK;
}

result recfile::recfile_stop_writer() {
  std::lock_guard control(m_sessionControl);
  if (m_writer) m_writer->stop().ignore();  // a stop always succeeds
  return m_session ? recfile_flush_headers() : result(ZYRA_OK);
}

void recfile::recfile_release_camera() {
  {
    std::lock_guard guard(m_cameraMutex);
    m_camera = nullptr;
  }
  m_paused = false;
}

bool recfile::recfile_is_writing() const { return m_writer != nullptr && m_writer->is_writing(); }

int32_t recfile::recfile_frame_count() const {
  std::lock_guard guard(m_sessionMutex);
  return m_session ? m_session->m_frameCount.load(std::memory_order_acquire) : -1;
}

result recfile::check_can_queue() const {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  if (recfile_frame_count() >= m_capacity) return ZYRAERR_RECSESSIONFULL;
  return ZYRA_OK;
}

result recfile::recfile_queue_buffer(std::span<const std::byte> buffer) {
  ZYRA_TRY(check_can_queue());
  return m_writer->queue_buffer(buffer.data(), buffer.size());
}

result recfile::recfile_queue_frame(int32_t frame_index, std::span<const std::byte> stamps) {
  ZYRA_TRY(check_can_queue());
  return m_writer->queue_frame(frame_index, stamps);
}

result recfile::recfile_queue_lost(int32_t frame_index) {
  ZYRA_TRY(check_can_queue());
  return m_writer->queue_lost(frame_index);
}

result recfile::recfile_queue_copy(int32_t frame_index, std::span<const std::byte> device_info,
                                   std::span<const std::byte> stamps) {
  ZYRA_TRY(check_can_queue());
  return m_writer->queue_copy(frame_index, device_info, stamps);
}

void recfile::on_writer_event(record_event event, const record_written* written) {
  switch (event) {
    case record_event::frames_written:
      if (written != nullptr) enter_written_frames(*written);
      break;
    case record_event::ended: {
      std::lock_guard guard(m_blockMutex);
      if (m_session) m_session->mark(zyimg_block::frame_data, block_state::complete);
      if (m_suppressEnd.exchange(false)) return;
      break;
    }
    case record_event::frame_lost:
    case record_event::lost_marker:
      m_missedFrames.fetch_add(1);
      break;
    default:
      break;
  }
  if (record_source* attached = camera()) attached->on_record_event(static_cast<uint32_t>(event), 0);
}

// Runs on the writer thread: the tables first, then the count that makes the frames readable.
void recfile::enter_written_frames(const record_written& written) {
  record_session& session = *m_session;
  const int32_t first = session.m_frameCount.load(std::memory_order_relaxed);
  const int32_t images = std::min(written.frames, m_capacity - first);
  const int64_t record_start = m_fileEnd - session.m_frameDataStart;
  for (int32_t view = 0; view < session.views(); ++view) {
    record_view_tables& tables = session.m_tables[static_cast<std::size_t>(view)];
    const int32_t frame_bytes = session.m_entries[static_cast<std::size_t>(view)].frameBytes;
    for (int32_t image = 0; image < images; ++image) {
      const auto index = static_cast<std::size_t>(first + image);
      if (auto stamp = m_stamps.frame_stamp(written.metadata, view, image)) tables.frameStamps[index] = *stamp;
      if (auto stamp = m_stamps.time_stamp(written.metadata, view, image)) tables.timeStamps[index] = *stamp;
      if (!tables.positions.empty()) tables.positions[index] = record_start + int64_t{image} * frame_bytes;
    }
  }
  std::lock_guard guard(m_sessionMutex);
  session.m_frameDataBytes += written.bytes;
  m_fileEnd += written.bytes;
  m_lastWriteBytes = written.bytes;
  session.m_frameCount.store(first + images, std::memory_order_release);
}

result recfile::recfile_status(status& out) const {
  std::lock_guard control(m_sessionControl);
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  const int32_t frames = recfile_frame_count();
  out.sessionIndex = m_fileHeader.sessionCount;
  if (camera() == nullptr && frames == 0) --out.sessionIndex;
  out.maxFrames = m_capacity;
  out.newestFrame = frames - 1;
  if (frames < 0) out.newestFrame = -2;
  out.missedFrames = m_missedFrames.load();
  out.writing = recfile_is_writing();
  out.totalFrames = m_fileHeader.totalFrames + frames;
  return ZYRA_OK;
}

}  // namespace zyra
