/*
 * Lays out, encodes and writes the blocks of a recording session. A start writes the header and
 * the blocks in front of the frame data, then starts the writer; an end stops the writer, makes
 * the trailing blocks due and flushes them, then the session index and the header with its real
 * size. Positions are summed from block lengths, so a block has a place only once those before it
 * are final. m_sessionControl orders starts, ends, pauses and resumes, and nested calls take it
 * again; m_blockMutex guards the marking of block states.
 */
#include "recording/record_session.h"

#include <algorithm>
#include <new>

#include "base/api_trace.h"
#include "base/model_families.h"
#include "frames/frame_copier.h"
#include "recording/zyimg_camera_info.h"

namespace zyra {

namespace {

// Recorder trace items of a session start: the alignment the module asks for, the camera's, the
// file's create flags, and a file recreated for another alignment.
constexpr int32_t trace_requested_alignment = 0x440001;
constexpr int32_t trace_camera_alignment = 0x440002;
constexpr int32_t trace_create_flags = 0x440083;
constexpr int32_t trace_recreate = 0x440100;
// The create flag of a file written past the system's cache.
constexpr int32_t create_flags_unbuffered = 0x20000000;

// Decides which optional blocks the session has. The list is fixed when the session is
// constructed, and every length and position is computed from it.
zyimg_capabilities capabilities_of(const record_source_description& description) {
  return {.header_entries = description.headerEntries,
          .frame_processing = description.processingOffered,
          .position_tables = is_varying_size_form(description.dataForm)};
}

// The blocks that recfile_end_session makes due. Position tables are not among them, because
// write_trailing_blocks writes those at each flush without asking for their state.
bool is_trailing(zyimg_block id) {
  return id == zyimg_block::frame_meta_index || id == zyimg_block::frame_meta ||
         id == zyimg_block::session_meta_index || id == zyimg_block::session_meta;
}

// A block that is due counts like a complete one: it is not on disk yet, but its length is final,
// so the blocks after it can be placed.
bool is_due_or_complete(block_state state) { return (static_cast<uint32_t>(state) & block_due_or_complete) != 0; }

zyimg_record_shape record_shape_of(const record_source_description& description) {
  return {.layoutCode = description.layoutCode,
          .bundle = description.bundle,
          .bundleInOneBuffer = description.bundleInOneBuffer,
          .multiView = description.multiView,
          .view0DataForm = description.dataForm,
          .trailerBytes = description.trailerBytes};
}

}  // namespace

// `start` is a position in the file, where the session header goes; the offsets kept in the
// session count from it or from a block inside the session.
record_session::record_session(const record_source_description& description, int64_t start)
    : m_description(description), m_start(start), m_blocks(zyimg_session_blocks(capabilities_of(description))) {}

// A block that the session does not have reads as not_written too, so the state alone does not
// tell whether it is in the list.
block_state record_session::state(zyimg_block id) const {
  auto list = m_blocks.blocks();
  auto found = std::find(list.begin(), list.end(), id);
  return found == list.end() ? block_state::not_written : m_states[static_cast<std::size_t>(found - list.begin())];
}

// A state is stored at the block's place in the session's list. Callers hold m_blockMutex; false
// means that the session has no such block.
bool record_session::mark(zyimg_block id, block_state state) {
  auto list = m_blocks.blocks();
  auto found = std::find(list.begin(), list.end(), id);
  if (found == list.end()) return false;
  m_states[static_cast<std::size_t>(found - list.begin())] = state;
  return true;
}

void record_session::reset_states() { m_states.fill(block_state::not_written); }

bool recfile::recfile_mark_block(zyimg_block id, block_state state) {
  // Takes only m_blockMutex and not m_sessionControl, so it can be called while another thread
  // holds that one and waits for the writer to stop.
  std::lock_guard guard(m_blockMutex);
  return m_session != nullptr && m_session->mark(id, state);
}

// ---- lengths and positions ----

zyimg_session_shape recfile::session_shape(bool full_capacity) const {
  // Gives the session's measures in two ways: at full capacity, to reserve the disk space, or from
  // the frames and metadata stored so far, from which positions and lengths are computed. The full
  // form sums m_entries, so fill_view_entries must have run before.
  const record_session& session = *m_session;
  zyimg_session_shape shape{.alignment = m_blockSizes.alignment,
                            .views = session.views(),
                            .frames = session.m_frameCount.load(),
                            .camera_info_bytes = session.m_cameraInfoBytes,
                            .frame_data_bytes = session.m_frameDataBytes};
  if (full_capacity) {
    int64_t frame_bytes = 0;
    for (const zyimg_view_entry& entry : session.m_entries) frame_bytes += entry.frameBytes;
    shape.frames = m_capacity;
    shape.frame_data_bytes = frame_bytes * m_capacity;
    // Widened to 64 bits before multiplying. A capacity of 1000 frames, 2 views and 256 bytes each
    // of text and binary give 1000 * 2 * 512 = 1,024,000 bytes.
    shape.frame_meta_bytes =
        int64_t{m_capacity} * session.views() * (int64_t{m_capacities.frameText} + m_capacities.frameBinary);
    shape.session_meta_bytes = int64_t{m_capacities.sessionText} + m_capacities.sessionBinary;
    return shape;
  }
  for (const record_view_tables& tables : session.m_tables) {
    // Counts the bytes really stored, not the capacities; the frame count must stay within the
    // m_capacity frames that the tables were reserved for.
    for (int32_t frame = 0; frame < shape.frames; ++frame) {
      const auto index = static_cast<std::size_t>(frame);
      shape.frame_meta_bytes += int64_t{tables.frameMeta.textSizes[index]} + tables.frameMeta.binarySizes[index];
    }
  }
  shape.session_meta_bytes = int64_t{session.m_sessionMeta.textSize} + session.m_sessionMeta.binarySize;
  return shape;
}

// Known once every block before it has its final length: the frame data once it is complete, the
// metadata areas once they are due.
std::optional<int64_t> recfile::recfile_block_position(zyimg_block id) const {
  const record_session& session = *m_session;
  const zyimg_session_shape shape = session_shape(false);
  int64_t offset = 0;
  for (zyimg_block block : session.blocks().blocks()) {
    // The block asked for is recognized before its own state is tested, so the frame data has a
    // position while it is still being recorded; only the blocks behind it have to wait.
    if (block == id) return session.start() + offset;
    const block_state state = session.state(block);
    if (block == zyimg_block::frame_data && state != block_state::complete) return std::nullopt;
    if ((block == zyimg_block::frame_meta || block == zyimg_block::session_meta) && !is_due_or_complete(state))
      return std::nullopt;
    offset += zyimg_block_length(block, shape);
  }
  // The session has no such block, which answers the same as a position not yet known.
  // encode_reference_block tells the two apart by asking the list.
  return std::nullopt;
}

// References count from the session index, not from the session's start: an index at 5120 and a
// target at 6144 give 1024. A block in front of the index gets a negative offset.
std::optional<zyimg_reference> recfile::reference_from_index(zyimg_block id, int64_t size) const {
  std::optional<int64_t> index = recfile_block_position(zyimg_block::session_index);
  std::optional<int64_t> position = recfile_block_position(id);
  if (!index || !position) return std::nullopt;
  return zyimg_reference{.offset = *position - *index, .size = static_cast<int32_t>(size)};
}

// ---- block contents ----

zyimg_item_head recfile::item_head(record_item item) const {
  const record_source_description& description = m_session->description();
  const bool several = m_session->views() > 1;
  const bool bundles = description.bundle > 1;
  // The layout is 0 for one view, 1 for several and 2 for several views with bundles: three views
  // with a bundle of 4 give 2, one view with the same bundle gives 0. An item that the camera does
  // not supply is stored as item_absent.
  return {.storage = bundles && !description.bundleInOneBuffer ? item_storage_bundle_buffers : item_storage_records,
          .itemOffset = item ? int64_t{*item} : item_absent,
          .views = static_cast<uint16_t>(m_session->views()),
          .itemLayout = static_cast<uint16_t>(several ? (bundles ? 2 : 1) : 0)};
}

// The blocks that point at others, by their offsets from the session index; false while one of
// those is not yet known.
bool recfile::encode_reference_block(zyimg_block id, std::span<std::byte> block) const {
  const record_session& session = *m_session;
  const zyimg_session_shape shape = session_shape(false);
  // Turns false only for a target that the session has but cannot place yet; a target outside the
  // list leaves an empty reference and still counts as known. The block is encoded either way, so
  // a session index can go to disk early with gaps and be written again at the flush.
  bool known = true;
  auto reference = [&](zyimg_block target, int64_t size) {
    std::optional<zyimg_reference> found = reference_from_index(target, size);
    if (!found && session.blocks().has(target)) known = false;
    return found;
  };
  switch (id) {
    case zyimg_block::session_index:
      encode_session_index(
          block, {.version = session.m_version,
                  .directory = reference(zyimg_block::directory, zyimg_block_length(zyimg_block::directory, shape)),
                  .sessionMetaIndex = reference(zyimg_block::session_meta_index,
                                                zyimg_block_length(zyimg_block::session_meta_index, shape)),
                  .frameMetaIndex = reference(zyimg_block::frame_meta_index,
                                              zyimg_block_length(zyimg_block::frame_meta_index, shape)),
                  .sessionTextCapacity = m_capacities.sessionText,
                  .sessionBinaryCapacity = m_capacities.sessionBinary,
                  .frameTextCapacity = m_capacities.frameText,
                  .frameBinaryCapacity = m_capacities.frameBinary});
      break;
    case zyimg_block::directory: {
      zyimg_directory directory;
      for (std::size_t entry = 0; entry < zyimg_directory_blocks.size(); ++entry) {
        const zyimg_block target = zyimg_directory_blocks[entry];
        // The processing reference is listed with its plain size, whatever the alignment.
        const int64_t size = target == zyimg_block::processing_reference ? zyimg_processing_reference_bytes
                                                                         : zyimg_block_length(target, shape);
        directory[entry] = reference(target, size);
      }
      encode_directory(block, directory);
      break;
    }
    case zyimg_block::camera_info_reference: {
      // Only the offset is used, hence the size of 0. It counts from the session index like the
      // other references, not from this block, and is 0 when there is no target.
      std::optional<zyimg_reference> info = reference(zyimg_block::camera_info, 0);
      encode_camera_info_reference(
          block, static_cast<int32_t>(block_length(m_blockSizes, record_block_length::camera_info_part_a)),
          info ? info->offset : 0);
      break;
    }
    case zyimg_block::processing_reference: {
      // The parameters' offset is given even when processing is off; m_procActive alone carries
      // that choice, so recfile_sync_from_camera can switch it off by writing just this block
      // again.
      std::optional<zyimg_reference> parameters = reference(zyimg_block::processing_parameters, 0);
      encode_processing_reference(block, m_procActive, parameters ? parameters->offset : 0);
      break;
    }
    default:
      break;
  }
  return known;
}

// Where the frames carry their stamps, header entries and readout directions.
void recfile::encode_item_block(zyimg_block id, std::span<std::byte> block) const {
  const record_session& session = *m_session;
  const record_source_description& description = session.description();
  switch (id) {
    case zyimg_block::frame_stamp_info:
      encode_frame_stamp_info(block, item_head(description.items.frameStamp));
      break;
    case zyimg_block::time_stamp_info: {
      // One record per view in the order of description.views, which is the order in which
      // begin_session filled m_tables.
      std::vector<zyimg_time_stamp_view> views;
      for (const record_view_tables& tables : session.m_tables) views.push_back(tables.timeStamp);
      encode_time_stamp_info(block, item_head(description.items.timeStamp), views);
      break;
    }
    case zyimg_block::header_entry_info: {
      std::vector<zyimg_header_entry_view> views;
      for (const record_view_tables& tables : session.m_tables) views.push_back(tables.headerEntry);
      encode_header_entry_info(block, item_head(description.items.headerEntry), views);
      break;
    }
    case zyimg_block::direction_info:
      encode_direction_info(block, item_head(description.items.direction), description.sessionFlag);
      break;
    default:
      break;
  }
}

// Every position a block refers to, or false when one is not yet known.
bool recfile::encode_block(zyimg_block id, std::span<std::byte> block) const {
  // Expects a zeroed block of exactly the block's length. A kind without an encoder here stays
  // zero and counts as known. The session header does not come this way: write_session_header
  // writes it.
  record_session& session = *m_session;
  const record_source_description& description = session.description();
  const zyimg_session_shape shape = session_shape(false);
  switch (id) {
    case zyimg_block::session_index:
    case zyimg_block::directory:
    case zyimg_block::camera_info_reference:
    case zyimg_block::processing_reference:
      return encode_reference_block(id, block);
    case zyimg_block::frame_stamp_info:
    case zyimg_block::time_stamp_info:
    case zyimg_block::header_entry_info:
    case zyimg_block::direction_info:
      encode_item_block(id, block);
      return true;
    case zyimg_block::camera_info:
      encode_camera_info(block, camera_info_of(description), m_blockSizes);
      break;
    case zyimg_block::processing_parameters:
      // With processing off, default parameters are written in place of the camera's, so the block
      // keeps its length and place.
      encode_processing_parameters(block, m_procActive ? description.processing : zyimg_processing_parameters{});
      break;
    case zyimg_block::position_tables:
      encode_position_tables(block, shape);
      break;
    case zyimg_block::frame_meta_index:
      return encode_frame_meta_index(block, shape);
    case zyimg_block::frame_meta:
      encode_frame_meta(block);
      break;
    case zyimg_block::session_meta_index:
      return encode_session_meta_index(block);
    case zyimg_block::session_meta: {
      zyimg_writer out(block);
      // The binary part follows the text without a gap, as encode_session_meta_index computes it:
      // 10 bytes of text put the binary data at 10.
      out.put_bytes(0, session.m_sessionMeta.stored_text());
      out.put_bytes(static_cast<std::size_t>(session.m_sessionMeta.textSize), session.m_sessionMeta.stored_binary());
      break;
    }
    default:
      break;
  }
  return true;
}

// Takes the description as an argument because begin_session needs the block's length before the
// new session has become m_session. The region lists are rebuilt in m_regionScratch on each call.
zyimg_camera_info recfile::camera_info_of(const record_source_description& description) const {
  m_regionScratch.clear();
  for (const record_region_list& list : description.regionLists)
    m_regionScratch.push_back({.view = list.view, .kind = list.kind, .rectangles = list.rectangles});
  return {.moduleVersion = description.moduleVersion,
          .driverVersion = description.driverVersion,
          .model = description.model,
          .cameraVersion = description.cameraVersion,
          .cameraId = description.cameraId,
          .views = static_cast<int32_t>(description.views.size()),
          .viewRecords = description.cameraViews,
          .propertyIds = description.propertyIds,
          .propertyValues = description.propertyValues,
          .regionLists = m_regionScratch};
}

// One table per view, each of its own aligned length; the views' entries say where each starts.
void recfile::encode_position_tables(std::span<std::byte> block, const zyimg_session_shape& shape) const {
  record_session& session = *m_session;
  // Each table is padded by itself, so that every view's table starts on an aligned offset within
  // the block.
  const int64_t table_bytes = round_up_to(zyimg_position_bytes * shape.frames, shape.alignment);
  // The position is known here, as write_session_block has just asked for it. The result counts
  // from the start of the frame data.
  const int64_t base = *recfile_block_position(zyimg_block::position_tables) - session.m_frameDataStart;
  for (int32_t view = 0; view < session.views(); ++view) {
    const auto at = static_cast<std::size_t>(table_bytes * view);
    const auto& positions = session.m_tables[static_cast<std::size_t>(view)].positions;
    encode_position_table(block.subspan(at, static_cast<std::size_t>(table_bytes)),
                          std::span(positions).first(static_cast<std::size_t>(shape.frames)));
    // Besides encoding, this changes the views' entries, so the session header has to be written
    // after the position tables. With a base of 50000 and tables of 1024 bytes, view 1 gets 51024.
    session.m_entries[static_cast<std::size_t>(view)].positionTableOffset = base + table_bytes * view;
  }
}

bool recfile::encode_frame_meta_index(std::span<std::byte> block, const zyimg_session_shape& shape) const {
  std::optional<zyimg_reference> meta = reference_from_index(zyimg_block::frame_meta, 0);
  if (!meta) return false;
  // The index records are padded to the alignment, while the metadata they point at is packed. For
  // two frames with texts of 10 and 20 bytes and binaries of 5 and 0, the texts start at +0 and
  // +15 and the binaries at +10 and +35.
  const int64_t record_bytes = round_up_to(32, shape.alignment);
  int64_t offset = meta->offset;
  std::size_t at = 0;
  for (const record_view_tables& tables : m_session->m_tables) {
    for (int32_t frame = 0; frame < shape.frames; ++frame) {
      const auto index = static_cast<std::size_t>(frame);
      const int32_t text = tables.frameMeta.textSizes[index];
      const int32_t binary = tables.frameMeta.binarySizes[index];
      encode_metadata_record(block.subspan(at, static_cast<std::size_t>(record_bytes)),
                             {.textOffset = offset,
                              .textBytes = text,
                              .binaryOffset = offset + text,
                              .binaryBytes = binary,
                              .binaryKind = tables.frameMeta.binaryKinds[index]});
      offset += int64_t{text} + binary;
      at += static_cast<std::size_t>(record_bytes);
    }
  }
  return true;
}

void recfile::encode_frame_meta(std::span<std::byte> block) const {
  zyimg_writer out(block);
  std::size_t at = 0;
  const int32_t frames = m_session->m_frameCount.load();
  // The same walk as in encode_frame_meta_index: views, then frames, text before binary. The two
  // must change together, or the records would point at other frames' bytes.
  for (const record_view_tables& tables : m_session->m_tables) {
    for (int32_t frame = 0; frame < frames; ++frame) {
      std::span<const std::byte> text = tables.frameMeta.stored_text(frame);
      std::span<const std::byte> binary = tables.frameMeta.stored_binary(frame);
      out.put_bytes(at, text);
      out.put_bytes(at + text.size(), binary);
      at += text.size() + binary.size();
    }
  }
}

bool recfile::encode_session_meta_index(std::span<std::byte> block) const {
  std::optional<zyimg_reference> meta = reference_from_index(zyimg_block::session_meta, 0);
  // Until the session metadata is due it has no position; the block then stays zero and is marked
  // as incomplete.
  if (!meta) return false;
  const record_meta_slot& slot = m_session->m_sessionMeta;
  encode_metadata_record(block, {.textOffset = meta->offset,
                                 .textBytes = slot.textSize,
                                 .binaryOffset = meta->offset + slot.textSize,
                                 .binaryBytes = slot.binarySize,
                                 .binaryKind = slot.binaryKind});
  return true;
}

// Writes the block at its place; the file end moves only when it was appended.
result recfile::write_session_block(zyimg_block id) {
  std::optional<int64_t> position = recfile_block_position(id);
  // Some block in front has no final length yet, or the session does not have this block.
  if (!position) return ZYRAERR_UNREACH;
  const int64_t length = zyimg_block_length(id, session_shape(false));
  std::vector<std::byte> block;
  try {
    // Starts from zeros, so that whatever an encoder leaves out reads as 0 and not as old memory.
    block.assign(static_cast<std::size_t>(length), std::byte{0});
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  const bool known = encode_block(id, block);
  // An empty metadata block takes no bytes, and there is nothing to write.
  if (!block.empty()) ZYRA_TRY(m_writer->write_block(*position, block));
  if (*position + length > m_fileEnd) m_fileEnd = *position + length;
  std::lock_guard guard(m_blockMutex);
  // Reached only after the write succeeded; a failed write leaves the earlier state, so the block
  // does not pass for complete.
  m_session->mark(id, known ? block_state::complete : block_state::written_incomplete);
  return ZYRA_OK;
}

// ---- the session header ----

void recfile::fill_view_entries() {
  // Needs m_frameDataStart. A view's data offset counts from the session's start: a session at
  // 8192 with frame data at 12288 and a view 1000 bytes into it give 4096 + 1000 = 5096.
  record_session& session = *m_session;
  const record_source_description& description = session.description();
  const zyimg_record_shape shape = record_shape_of(description);
  std::vector<zyimg_view_format> formats;
  for (const record_view_image& view : description.views)
    formats.push_back({.frameBytes = view.frameBytes, .headerBytes = view.headerBytes});
  std::vector<int64_t> offsets(formats.size());
  zyimg_view_data_offsets(formats, shape, offsets);
  const int64_t stride = zyimg_record_stride(formats, shape);
  session.m_entries.assign(formats.size(), {});
  for (std::size_t view = 0; view < formats.size(); ++view) {
    const record_view_image& image = description.views[view];
    session.m_entries[view] = {.frameCount = m_capacity,
                               .pixelType = image.pixelType,
                               .dataForm = description.dataForm,
                               .width = image.width,
                               .height = image.height,
                               .rowBytes = image.rowBytes,
                               .frameBytes = image.frameBytes,
                               .left = image.left,
                               .top = image.top,
                               .dataOffset = session.m_frameDataStart - session.start() + offsets[view],
                               .framesPerRecord = zyimg_frames_per_record(shape),
                               .recordStride = static_cast<int32_t>(stride),
                               .layoutKind = zyimg_layout_kind(shape),
                               .headerBytes = image.headerBytes};
  }
}

// A session being recorded reads as the end marker: its size is 0 and every view claims the
// capacity. Once flushed, view 0 holds the real frame count.
result recfile::write_session_header() {
  record_session& session = *m_session;
  const int64_t length = zyimg_block_length(zyimg_block::session_header, session_shape(false));
  std::vector<std::byte> block(static_cast<std::size_t>(length));
  // Changes a copy, so that m_entries keeps the capacity. With two views, a capacity of 1000 and
  // 50 frames recorded, the counts on disk are 1000 and 1000 at first, then 50 and 0.
  std::vector<zyimg_view_entry> entries = session.m_entries;
  const bool beginning = session.m_sessionSize == 0;
  for (std::size_t view = 0; view < entries.size(); ++view)
    entries[view].frameCount = beginning ? m_capacity : (view == 0 ? session.m_frameCount.load() : 0);
  encode_session_header(block, {.sessionSize = session.m_sessionSize,
                                .version = session.m_version,
                                .indexOffset = session.m_indexOffset,
                                .views = entries});
  return m_writer->write_block(session.start(), block);
}

// The session header and its tables; the file is extended to hold the whole session at once, so
// that a full disk shows now rather than as lost frames.
result recfile::begin_session(const record_source_description& description) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  try {
    // The new session is built completely in a local object. When memory runs out, m_session is
    // still the earlier one and nothing has been written.
    auto session = std::make_unique<record_session>(description, m_fileEnd);
    const std::size_t frames = static_cast<std::size_t>(m_capacity);
    session->m_tables.resize(description.views.size());
    for (std::size_t view = 0; view < description.views.size(); ++view) {
      record_view_tables& tables = session->m_tables[view];
      const record_view_image& image = description.views[view];
      tables.frameStamps.assign(frames, 0);
      tables.timeStamps.assign(frames, 0);
      if (session->blocks().has(zyimg_block::position_tables)) tables.positions.assign(frames, 0);
      tables.frameMeta.reserve(m_capacity, m_capacities.frameText, m_capacities.frameBinary);
      tables.timeStamp = {.producer = image.timeStampProducer, .event = image.timeStampEvent};
      // Kept relative to the image's top: a capture offset of 20 with the image at 16 is stored as
      // 4. start_writer adds the top back.
      if (description.headerEntries)
        tables.headerEntry = {.entrySize = header_entry_bytes,
                              .entryOffset = image.directCaptureOffset - description.imageTop,
                              .bundle = description.bundle};
    }
    session->m_sessionMeta.reserve(m_capacities.sessionText, m_capacities.sessionBinary);
    session->m_version = zyimg_version_for(description.bidirectional, m_blockSizes.alignment);
    session->m_cameraInfoBytes = zyimg_camera_info_bytes(camera_info_of(description), m_blockSizes);
    // The lock covers just the exchange of the pointer, not the allocations before it.
    std::lock_guard guard(m_sessionMutex);
    m_session = std::move(session);
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  m_missedFrames = 0;
  m_procActive = description.processingOffered && description.processingActive;
  prepare_copier(description);
  // Frame data begins after the leading blocks, whose lengths do not depend on the frames.
  std::optional<int64_t> data = zyimg_block_offset(m_session->blocks(), zyimg_block::frame_data, session_shape(false));
  m_session->m_frameDataStart = m_session->start() + *data;
  fill_view_entries();
  // The full length sums the frame bytes of the views' entries, so it must follow
  // fill_view_entries.
  const int64_t full = zyimg_session_length(m_session->blocks(), session_shape(true));
  ZYRA_TRY(m_writer->extend_to(m_session->start() + full));
  ZYRA_TRY(write_session_header());
  // The file is now longer than this on disk. m_fileEnd follows the blocks written instead, and it
  // is where the next session will start.
  m_fileEnd = m_session->start() + zyimg_block_length(zyimg_block::session_header, session_shape(false));
  std::lock_guard guard(m_blockMutex);
  // The header stays incomplete until complete_session, which is why
  // every_block_complete_but_header leaves it out.
  m_session->mark(zyimg_block::session_header, block_state::written_incomplete);
  return ZYRA_OK;
}

// The read-back copier follows the session: packed 12-bit forms pass their 12 bits, and reduced
// frames and the first IIDC2 family align their row tables.
void recfile::prepare_copier(const record_source_description& description) {
  constexpr int32_t reduced_row_alignment = 16;
  constexpr int32_t twelve_bits = 4095;
  constexpr uint32_t pass_all_values = 0xF;
  constexpr uint32_t packing_of_form[] = {0, 0x40000000, 0x10000000, 0x20000000};
  std::lock_guard guard(m_copierMutex);
  const bool aligned_rows = description.dataReduction || is_iidc2_family1_model(description.model);
  m_copier->set_row_table_alignment(aligned_rows ? reduced_row_alignment : 0);
  const uint32_t packed = (static_cast<uint32_t>(description.dataForm) & form_unpack_mask) >> 8;
  // The form's packing bits, shifted down, index the table above: 1 selects 0x40000000, 2 selects
  // 0x10000000. A form without them needs no lookup table.
  if (packed == 0) return;
  const uint32_t flags = static_cast<uint32_t>(lut_flag::on) | packing_of_form[packed] | pass_all_values;
  m_copier->build_lut({.flags = flags, .input_high = twelve_bits, .output_high = twelve_bits})
      .ignore();  // a plain copy remains
}

result recfile::write_leading_blocks(const record_source_description& description) {
  ZYRA_TRY(begin_session(description));
  // The header has been written by begin_session, and the frame data belongs to the writer, so the
  // loop ends there. These blocks may refer to one another before they are written, because their
  // positions rest on lengths alone.
  for (zyimg_block id : m_session->blocks().blocks()) {
    if (id == zyimg_block::session_header) continue;
    if (id == zyimg_block::frame_data) return ZYRA_OK;
    ZYRA_TRY(write_session_block(id));
  }
  return ZYRAERR_UNREACH;
}

// ---- starting, flushing, ending ----

result recfile::realign_for(int32_t alignment) {
  // The file is made anew and its end set back to just behind the header, which would lose
  // sessions already completed, so the alignment can change only while there are none.
  if (m_fileHeader.sessionCount > 0) return ZYRAERR_RECALIGNMENT;
  // Block sizes, stamp rounding and the file header's size all depend on the alignment; they
  // change together before anything is written to the new file.
  recfile_set_alignment(m_blockSizes, static_cast<uint32_t>(alignment));
  m_stampAlignment = alignment;
  m_stamps.set_rounding(alignment);
  {
    std::lock_guard guard(m_sessionMutex);
    // The old session's positions belong to the layout just given up.
    m_session.reset();
  }
  apitrace_rec_printf(trace_recreate, "%s", "Recreate File");
  ZYRA_TRY(m_writer->recreate(true));
  std::vector<std::byte> zeros(static_cast<std::size_t>(alignment));
  // One aligned block of zeros is a trial: if the file as first recreated refuses it, the file is
  // recreated the other way before the real header goes in.
  if (m_writer->write_block(0, zeros).failed()) ZYRA_TRY(m_writer->recreate(false));
  m_fileHeader.version = zyimg_version_for(false, m_blockSizes.alignment);
  m_fileHeader.headerSize = block_length(m_blockSizes, record_block_length::file_header);
  m_fileHeader.totalFrames = 0;
  ZYRA_TRY(write_file_header());
  m_fileEnd = m_fileHeader.headerSize;
  return ZYRA_OK;
}

result recfile::start_writer() {
  // Needs the views' entries and the stamp buffer: the buffer's size becomes the metadata bytes
  // that the writer keeps for each request, so m_stamps must be allocated before.
  record_session& session = *m_session;
  const record_source_description& description = session.description();
  record_writer_start start{.capacity = m_capacity,
                            .views = session.views(),
                            .framesPerWrite = std::max(description.bundle, 1),
                            .trailerBytes = description.trailerBytes,
                            .metadataBytes = static_cast<int32_t>(m_stamps.bytes().size())};
  const int64_t first_offset = session.m_entries[0].dataOffset;
  for (std::size_t view = 0; view < session.m_entries.size(); ++view) {
    const zyimg_view_entry& entry = session.m_entries[view];
    const record_view_tables& tables = session.m_tables[view];
    start.viewStarts.push_back(
        {.filePosition = session.start() + entry.dataOffset,
         .rowBytes = entry.rowBytes,
         .checkOffset = static_cast<int32_t>(tables.headerEntry.entryOffset + description.imageTop + entry.dataOffset -
                                             first_offset),
         .entrySize = tables.headerEntry.entrySize,
         .imageTop = description.imageTop});
  }
  ZYRA_TRY(m_writer->start(start, *this, camera()));
  std::lock_guard guard(m_blockMutex);
  // While the frame data is in this state, recfile_block_position answers nothing for the blocks
  // behind it.
  session.mark(zyimg_block::frame_data, block_state::recording);
  return ZYRA_OK;
}

bool recfile::session_is_fresh_for(const record_source_description& description) const {
  // A frame, a missed frame, session metadata or a request already taken makes the session used.
  // The writer must still run, because a start that reuses the session returns without starting
  // one.
  const record_session& session = *m_session;
  return !session.m_completed && session.m_frameCount.load() == 0 && m_missedFrames.load() == 0 &&
         session.m_sessionMeta.textSize == 0 && session.m_sessionMeta.binarySize == 0 && recfile_is_writing() &&
         m_writer->has_taken_nothing() && camera() != nullptr && session.description() == description;
}

// A capture's start describes the camera again; when nothing changed since the file was attached,
// the session that the attach opened is the one its frames go to, and its blocks stay as written.
result recfile::recfile_start_session(const record_source_description& description) {
  std::lock_guard control(m_sessionControl);
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  if (description.views.empty() || description.views.size() > static_cast<std::size_t>(max_record_views))
    return ZYRAERR_INVALIDPARAM;
  if (m_session && session_is_fresh_for(description)) return ZYRA_OK;
  if (m_session) {
    // Only a writer that this start stops has an end event to swallow.
    if (recfile_is_writing()) m_suppressEnd = true;
    if (result ended = recfile_end_session(); ended.failed()) {
      m_suppressEnd = false;
      return ended;
    }
    m_suppressEnd = false;
  }
  // Tested after the earlier session was ended, so a start without a camera still closes that
  // session properly.
  if (camera() == nullptr) return ZYRAERR_UNREACH;
  apitrace_rec_value(trace_requested_alignment, m_alignmentRequested);
  // The file follows the camera only when an alignment was requested, and only if the camera's
  // differs from both the default and the file's own. A camera at the default leaves the file's
  // layout alone.
  if (m_alignmentRequested > 0) {
    apitrace_rec_value(trace_camera_alignment, description.alignment);
    if (description.alignment != int32_t{default_record_alignment} &&
        description.alignment != static_cast<int32_t>(m_blockSizes.alignment))
      ZYRA_TRY(realign_for(description.alignment));
  }
  apitrace_rec_value(trace_create_flags, m_writer->is_unbuffered() ? create_flags_unbuffered : 0);
  ZYRA_TRY(write_leading_blocks(description));
  // Sized by views and frames per bundle, which may differ from the previous session's. This has
  // to come before start_writer, which reads the buffer's size.
  m_stamps.free();
  try {
    if (!m_stamps.allocate(m_session->views(), std::max(description.bundle, 1))) return ZYRAERR_INVALIDVALUE;
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  return start_writer();
}

result recfile::recfile_end_session() {
  std::lock_guard control(m_sessionControl);
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  // Without a session there is nothing to end, so a repeated call does no harm.
  if (!m_session) return ZYRA_OK;
  // The writer stops first, so that no more frames are added while lengths are computed and the
  // blocks behind the frame data are written.
  m_writer->stop().ignore();  // a stop always succeeds
  {
    std::lock_guard guard(m_blockMutex);
    // Only blocks not yet written become due; other states stay. Due is what lets
    // write_trailing_blocks go past the first trailing block.
    for (zyimg_block id : m_session->blocks().blocks())
      if (is_trailing(id) && m_session->state(id) == block_state::not_written) m_session->mark(id, block_state::due);
  }
  return recfile_flush_headers();
}

// A session of no frames is dropped; a completed one is never written again.
result recfile::recfile_flush_headers() {
  std::lock_guard control(m_sessionControl);
  if (!m_session) return ZYRAERR_RECFAILWRITE;
  record_session& session = *m_session;
  // Tested before the frame count, so a completed session is neither dropped nor counted a second
  // time.
  if (session.m_completed) return ZYRA_OK;
  if (recfile_is_writing()) return ZYRAERR_RECORDING;
  if (session.m_frameCount.load() == 0) {
    // The next session starts at the same position and overwrites this one's blocks.
    m_fileEnd = session.start();
    std::lock_guard guard(m_blockMutex);
    session.reset_states();
    return ZYRA_OK;
  }
  // The header comes after the blocks, since it carries the size and the offsets they settle. If a
  // block fails at the first flush, the header on disk still has a size of 0.
  ZYRA_TRY(write_trailing_blocks());
  const bool completing = every_block_complete_but_header();
  measure_session();
  ZYRA_TRY(write_session_header());
  // A session whose trailing blocks are not due, as after a pause, now has a readable header but
  // is not yet counted in the file header.
  if (!completing) return ZYRA_OK;
  return complete_session();
}

result recfile::write_trailing_blocks() {
  for (zyimg_block id : m_session->blocks().blocks()) {
    if (id == zyimg_block::position_tables) {
      ZYRA_TRY(write_session_block(id));
    } else if (is_trailing(id)) {
      // The blocks behind this one depend on its length, so none of them can be placed either.
      if (!is_due_or_complete(m_session->state(id))) break;
      ZYRA_TRY(write_session_block(id));
    }
  }
  // The session index now knows the trailing blocks that were written after it.
  return write_session_block(zyimg_block::session_index);
}

bool recfile::every_block_complete_but_header() const {
  for (zyimg_block id : m_session->blocks().blocks())
    if (id != zyimg_block::session_header && m_session->state(id) != block_state::complete) return false;
  return true;
}

// The session's size reaches the end of the last block written in order; a session whose trailing
// blocks are not written yet ends after its frame data and position tables.
void recfile::measure_session() {
  record_session& session = *m_session;
  const zyimg_session_shape shape = session_shape(false);
  int64_t size = 0;
  for (zyimg_block id : session.blocks().blocks()) {
    // The position tables and leading blocks do not stop the sum. With 4096 bytes of leading
    // blocks, 100000 of frame data and 1024 of tables, a session without due trailing blocks
    // measures 105120.
    const bool stops = id == zyimg_block::frame_data || is_trailing(id);
    if (stops && !is_due_or_complete(session.state(id))) break;
    size += zyimg_block_length(id, shape);
  }
  session.m_sessionSize = size;
  // Counts from the session's start, unlike the references, which count from the index itself.
  if (size > 0) session.m_indexOffset = *recfile_block_position(zyimg_block::session_index) - session.start();
}

// Counted once, after every write of the session succeeded; then the file header follows.
result recfile::complete_session() {
  record_session& session = *m_session;
  // Set before the counts change, so that a later flush returns early and cannot add this session
  // again.
  session.m_completed = true;
  {
    std::lock_guard guard(m_blockMutex);
    session.mark(zyimg_block::session_header, block_state::complete);
  }
  m_fileHeader.sessionCount += 1;
  m_fileHeader.totalFrames += session.m_frameCount.load();
  // The file header carries the highest version among its sessions.
  m_fileHeader.version = std::max(m_fileHeader.version, session.m_version);
  // The space reserved for the full capacity is given back to the next session: one at 4096 with
  // 105120 bytes ends at 109216, and the next starts there.
  m_fileEnd = session.start() + session.m_sessionSize;
  return write_file_header();
}

result recfile::recfile_pause() {
  std::lock_guard control(m_sessionControl);
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  if (m_paused) return ZYRA_OK;
  m_paused = true;
  if (!m_session || m_session->m_completed) return ZYRA_OK;
  // Unlike an end, a pause makes no trailing block due. The flush writes position tables, index
  // and header, and the session stays open for its metadata until a resume or an end completes it.
  m_writer->stop().ignore();  // a stop always succeeds
  return recfile_flush_headers();
}

result recfile::recfile_resume() {
  std::lock_guard control(m_sessionControl);
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  if (!m_paused) return ZYRAERR_NOTBUSY;
  m_paused = false;
  // A session started since the pause has its own writer running; the pause is lifted, and that
  // session goes on.
  if (recfile_is_writing()) return ZYRAERR_RECORDING;
  if (!m_session) return ZYRAERR_UNREACH;
  // A copy, because write_leading_blocks replaces the session that owns the original.
  record_source_description description = m_session->description();
  // Processing that the camera stopped offering stays off in the sessions that follow.
  description.processingActive = m_procActive;
  // Recording goes on in a new session, so a pause splits the frames over two. The stamp buffer is
  // kept, as the views and the bundle have not changed.
  ZYRA_TRY(recfile_end_session());
  ZYRA_TRY(write_leading_blocks(description));
  return start_writer();
}

// Processing the camera no longer offers is not applied to the frames read back.
result recfile::recfile_sync_from_camera() {
  std::lock_guard control(m_sessionControl);
  // Acts only between recordings and only to switch processing off; a camera that offers it again
  // does not turn it back on here.
  if (!m_session || !m_procActive || recfile_is_writing()) return ZYRA_OK;
  record_source* attached = camera();
  if (attached == nullptr || attached->offers_processing()) return ZYRA_OK;
  m_procActive = false;
  // The flag alone is enough for a session that has no processing block on disk.
  if (!m_session->blocks().has(zyimg_block::processing_reference)) return ZYRA_OK;
  return write_session_block(zyimg_block::processing_reference);
}

}  // namespace zyra
