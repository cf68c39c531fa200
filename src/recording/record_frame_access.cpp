#include "recording/record_frame_access.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "frames/frame_copier.h"
#include "frames/reduced_block.h"
#include "recording/record_file.h"
#include "recording/record_session.h"

namespace zyra {

namespace {

// IMAGE PIXEL TYPE codes.
enum readback_type : int32_t {
  mono8 = 1,
  mono16 = 2,
  mono12 = 3,
  mono12p = 5,
  yuv422 = 22,
  yuv444 = 23,
  rgb24 = 33,
  rgb48 = 34,
  bgr24 = 41,
  bgr48 = 42,
  bggr8 = 4097,
  bggr16 = 4098,
};

struct pixel_size_row {
  int32_t type;
  int32_t bytes;
};

// The 12-bit packed types come back unpacked into 16 bits.
constexpr pixel_size_row pixel_sizes[] = {
    {.type = mono8, .bytes = 1},   {.type = mono16, .bytes = 2}, {.type = mono12, .bytes = 2},
    {.type = mono12p, .bytes = 2}, {.type = yuv422, .bytes = 2}, {.type = yuv444, .bytes = 3},
    {.type = rgb24, .bytes = 3},   {.type = rgb48, .bytes = 6},  {.type = bgr24, .bytes = 3},
    {.type = bgr48, .bytes = 6},   {.type = bggr8, .bytes = 1},  {.type = bggr16, .bytes = 2},
};

// Types the copier converts; the others are copied row by row as they are.
bool copier_converts(int32_t pixel_type) {
  return pixel_type == mono8 || pixel_type == mono16 || pixel_type == mono12 || pixel_type == mono12p;
}

// Data forms whose value 4 to 7 in bits 16 to 18 turn the image a quarter.
bool is_rotated_form(int32_t form) { return ((form >> 16) & 0x7) >= 4; }

int32_t view_of_option(int32_t option) {
  const int32_t bits = (option >> selector_view_shift) & selector_view_mask;
  return bits == 0 ? 0 : bits - 1;
}

// The form of a frame whose rows were stored bottom-up: its orientation then applies to the rows
// put back in order first.
uint32_t with_rows_reversed(uint32_t form) {
  constexpr orientation after_flip[orientation_count] = {
      orientation::flip,      orientation::half_turn, orientation::normal,          orientation::mirror,
      orientation::transpose, orientation::turn_left, orientation::turn_right_flip, orientation::turn_right,
  };
  const auto code = static_cast<uint32_t>(after_flip[static_cast<std::size_t>(form_orientation(form))]);
  return (form & ~form_orientation_mask) | (code << form_orientation_shift);
}

// Bytes of the images of one record, where its frame information area begins.
int64_t images_bytes(const record_session& session) {
  int64_t images = 0;
  for (const zyimg_view_entry& entry : session.m_entries)
    images += int64_t{entry.frameBytes} * std::max(entry.framesPerRecord, 1);
  return images;
}

// The line of the record's image slot where a view's image starts, before the region's top.
int32_t start_line_of(const record_session& session, int32_t view) {
  const std::vector<zyimg_view_entry>& entries = session.m_entries;
  const zyimg_view_entry& own = entries[static_cast<std::size_t>(view)];
  const bool varying = is_varying_size_form(entries[0].dataForm);
  if (!varying && session.description().bidirectional) return 0;
  if (!varying && own.layoutKind == 1) return view * own.height;
  int32_t line = 0;
  for (int32_t before = 0; before < view; ++before) line += entries[static_cast<std::size_t>(before)].height;
  return line;
}

}  // namespace

int32_t readback_pixel_bytes(int32_t pixel_type) {
  for (const pixel_size_row& row : pixel_sizes)
    if (row.type == pixel_type) return row.bytes;
  return 0;
}

// Width and height of a view's image as it is read back, and its row length.
recfile::readback_shape recfile::shape_of_view(int32_t view) const {
  const zyimg_view_entry& entry = m_session->m_entries[static_cast<std::size_t>(view)];
  readback_shape shape{.width = entry.width, .height = entry.height};
  if (is_rotated_form(entry.dataForm)) std::swap(shape.width, shape.height);
  const int32_t pixel = readback_pixel_bytes(entry.pixelType);
  shape.rowLength = pixel > 0 ? int64_t{shape.width} * pixel : entry.rowBytes;
  return shape;
}

result recfile::check_frame(frame_access& access, bool copy, int32_t& frame, int32_t& view) {
  const int32_t frames = recfile_frame_count();
  if (frames <= 0) return recfile_is_writing() ? ZYRAERR_BUSY : ZYRAERR_INVALIDFRAMEINDEX;
  if (access.frameIndex >= frames) return copy ? ZYRAERR_INVALIDPARAM : ZYRAERR_INVALIDFRAMEINDEX;
  view = view_of_option(access.option);
  // A view that no session can have is a bad selector; one that this session lacks has no entry.
  if (view >= max_record_views) return ZYRAERR_INVALIDVIEW;
  if (view >= m_session->views()) return copy ? ZYRAERR_INVALIDVALUE : ZYRAERR_INVALIDVIEW;
  const int32_t format = access.option & access_format_mask;
  if (format != 0 && (format & access_processing) != 0 && (format != access_processing || !m_procActive))
    return ZYRAERR_INVALIDPARAM3;
  if (format != 0 && (format & access_processing) == 0) return ZYRAERR_NOTIMPLEMENT;
  if (copy) ZYRA_TRY(check_region(access, view));
  frame = access.frameIndex < 0 ? frames - 1 : access.frameIndex;
  return ZYRA_OK;
}

// The region lies inside the image, in 64 bits, and the destination rows hold it: rows that cannot
// are a bad destination, refused as every frame copy into a host's buffer refuses them.
result recfile::check_region(const frame_access& access, int32_t view) const {
  const readback_shape shape = shape_of_view(view);
  if (access.left < 0 || access.top < 0 || access.width < 0 || access.height < 0) return ZYRAERR_INVALIDVALUE;
  if (int64_t{access.left} + access.width > shape.width || int64_t{access.top} + access.height > shape.height)
    return ZYRAERR_INVALIDVALUE;
  const int64_t row_length = shape.rowLength * access.width / std::max(shape.width, 1);
  if (std::abs(int64_t{access.rowBytes}) < row_length) return ZYRAERR_INVALIDPARAM;
  if (access.buffer == nullptr) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

// Where frame k's record lies, and where in it the view's image starts.
recfile::record_place recfile::place_of(int32_t frame, int32_t view) const {
  const record_session& session = *m_session;
  const std::vector<zyimg_view_entry>& entries = session.m_entries;
  const zyimg_view_entry& first = entries[0];
  const zyimg_view_entry& own = entries[static_cast<std::size_t>(view)];
  const record_view_tables& tables = session.m_tables[static_cast<std::size_t>(view)];
  const int32_t per_record = std::max(own.framesPerRecord, 1);
  record_place place;
  if (!tables.positions.empty()) {
    place.position = session.start() + first.dataOffset + tables.positions[static_cast<std::size_t>(frame)];
    place.reduced = true;
    // A reduced block is shorter than its buffer; the frame information may follow it.
    place.length = std::max<int64_t>(own.frameBytes, first.recordStride);
    place.startLine = session.views() > 1 ? start_line_of(session, view) : 0;
    return place;
  }
  const int64_t records = frame / per_record;
  place.length = first.recordStride;
  if (session.views() == 1 || own.layoutKind == 1) {
    place.position = session.start() + own.dataOffset + records * own.recordStride;
    if (session.views() == 1) place.slotOffset = int64_t{frame % per_record} * own.frameBytes;
    place.startLine = session.views() > 1 ? start_line_of(session, view) : 0;
    return place;
  }
  // Several views in one record: the record is read from view 0's place, and the view's image is
  // found below the images of the views before it.
  int64_t all_views = 0;
  for (const zyimg_view_entry& entry : entries) all_views += entry.frameBytes;
  place.position = session.start() + first.dataOffset + records * first.recordStride;
  if (own.layoutKind == 0) place.slotOffset = int64_t{frame % per_record} * all_views;
  place.startLine = start_line_of(session, view);
  return place;
}

result recfile::read_record(int32_t frame, int32_t view, record_place& place) {
  place = place_of(frame, view);
  try {
    if (m_readBuffer.size() < static_cast<std::size_t>(place.length))
      m_readBuffer.assign(static_cast<std::size_t>(place.length), std::byte{0});
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  std::size_t bytes_read = 0;
  ZYRA_TRY(m_writer->read_at(place.position, std::span(m_readBuffer).first(static_cast<std::size_t>(place.length)),
                             bytes_read, place.reduced ? read_rule::up_to : read_rule::whole));
  place.bytesRead = bytes_read;
  if (place.slotOffset > static_cast<int64_t>(bytes_read)) return ZYRAERR_BLOCKSIZE;
  ZYRA_TRY(read_direction(frame, view, place));
  return restore_header_entry(frame, view, place);
}

// Where the record's frame information begins: after its images, or after the length that a
// reduced block gives in its own header. That length is camera data, so it is held against the
// bytes read.
result recfile::frame_info_start(const record_place& place, int64_t& start) const {
  if (!place.reduced) {
    start = images_bytes(*m_session);
    return ZYRA_OK;
  }
  const std::span<const uint8_t> block(reinterpret_cast<const uint8_t*>(m_readBuffer.data()), place.bytesRead);
  ZYRA_TRY(check_reduced_block(block));
  start = read_reduced_header(block).size;
  return ZYRA_OK;
}

// In a session read out in both directions, each image's direction flag tells whether it was
// stored bottom-up.
result recfile::read_direction(int32_t frame, int32_t view, record_place& place) const {
  const record_source_description& description = m_session->description();
  if (!description.bidirectional || !description.items.direction) return ZYRA_OK;
  constexpr int64_t flag_bytes = sizeof(int32_t);
  const int32_t per_record = std::max(m_session->m_entries[0].framesPerRecord, 1);
  const int64_t element = int64_t{view} * per_record + frame % per_record;
  int64_t info = 0;
  ZYRA_TRY(frame_info_start(place, info));
  const int64_t at = info + *description.items.direction + element * flag_bytes;
  if (at < 0 || at + flag_bytes > static_cast<int64_t>(place.bytesRead)) return ZYRAERR_BLOCKSIZE;
  int32_t flag = 0;
  std::memcpy(&flag, m_readBuffer.data() + at, sizeof(flag));
  place.reversed = flag >= 1;
  return ZYRA_OK;
}

// The camera's frame header entry was kept in the record's frame information while the image took
// its place; the first image of each entry bundle gets it back.
result recfile::restore_header_entry(int32_t frame, int32_t view, const record_place& place) {
  const record_source_description& description = m_session->description();
  const record_view_tables& tables = m_session->m_tables[static_cast<std::size_t>(view)];
  const bool own_entries = view == 0 || is_varying_size_form(description.dataForm);
  const int32_t bundle = tables.headerEntry.bundle;
  if (!description.headerEntries || !own_entries || !description.items.headerEntry || bundle < 1 || frame % bundle != 0)
    return ZYRA_OK;
  int64_t info = 0;
  ZYRA_TRY(frame_info_start(place, info));
  const int64_t from = info + *description.items.headerEntry;
  const int64_t to = tables.headerEntry.entryOffset;
  const auto read = static_cast<int64_t>(place.bytesRead);
  if (from < 0 || to < 0 || from + header_entry_bytes > read || to + header_entry_bytes > read)
    return ZYRAERR_BLOCKSIZE;
  std::memmove(m_readBuffer.data() + to, m_readBuffer.data() + from, header_entry_bytes);
  return ZYRA_OK;
}

// Converts the window of the view's image that `window` names into the destination.
result recfile::convert(int32_t view, const record_place& place, const copy_window& window, std::byte* destination,
                        int32_t destination_row_bytes, bool processed) {
  const zyimg_view_entry& entry = m_session->m_entries[static_cast<std::size_t>(view)];
  const std::span<const uint8_t> record(reinterpret_cast<const uint8_t*>(m_readBuffer.data()) + place.slotOffset,
                                        place.bytesRead - static_cast<std::size_t>(place.slotOffset));
  auto* out = reinterpret_cast<uint8_t*>(destination);
  if (!copier_converts(entry.pixelType)) {
    // Colour and mosaic rows are handed on as they were recorded.
    const readback_shape shape = shape_of_view(view);
    const int64_t pixel = shape.rowLength / std::max(shape.width, 1);
    const int64_t length = pixel * window.width;
    for (int32_t row = 0; row < window.height; ++row) {
      const int32_t line = place.reversed ? entry.height - 1 - (window.y + row) : window.y + row;
      const int64_t from = int64_t{place.startLine + line} * entry.rowBytes + pixel * window.x;
      if (from + length > static_cast<int64_t>(record.size())) return ZYRAERR_BLOCKSIZE;
      std::memcpy(out + int64_t{row} * destination_row_bytes, record.data() + from, static_cast<std::size_t>(length));
    }
    return ZYRA_OK;
  }
  uint32_t form = static_cast<uint32_t>(entry.dataForm);
  if (form_path(form) == 0) form |= static_cast<uint32_t>(frame_path::plain);
  if (place.reversed) form = with_rows_reversed(form);
  std::lock_guard guard(m_copierMutex);
  const int32_t lines = m_session->views() > 1 ? place.startLine + entry.height : entry.height;
  ZYRA_TRY(m_copier->set_geometry({.size = sizeof(copy_geometry),
                                   .frame_width = entry.width,
                                   .frame_height = lines,
                                   .transfer_row_bytes = entry.rowBytes,
                                   .pixel_kind = entry.pixelType}));
  if (!place.reduced && int64_t{lines} * entry.rowBytes > static_cast<int64_t>(record.size())) return ZYRAERR_BLOCKSIZE;
  copy_options options;
  if (processed) {
    // The session's host-side processing: its kernel and weights, with its two parameters as the
    // filter's offset and gain.
    const zyimg_processing_parameters& parameters = m_session->description().processing;
    const int32_t size = std::clamp(parameters.kernelSize, 0, 5);
    const bool weighted = (parameters.flags & processing_has_weights) != 0;
    m_copier->set_filter(size,
                         weighted
                             ? std::span<const double>(parameters.weights.data(), static_cast<std::size_t>(size * size))
                             : std::span<const double>{},
                         parameters.level, parameters.second);
    options.processing = copy_processing::filter;
  }
  const copy_window shifted{
      .x = window.x, .y = window.y + place.startLine, .width = window.width, .height = window.height};
  return m_copier->copy_frame(out, destination_row_bytes, record, entry.rowBytes, form, shifted, options);
}

void recfile::answer_stamps(frame_access& access, int32_t frame, int32_t view) const {
  const record_view_tables& tables = m_session->m_tables[static_cast<std::size_t>(view)];
  access.timeStamp = tables.timeStamps[static_cast<std::size_t>(frame)];
  access.frameStamp = tables.frameStamps[static_cast<std::size_t>(frame)];
  const int32_t type = m_session->m_entries[static_cast<std::size_t>(view)].pixelType;
  access.pixelType = type == mono12 || type == mono12p ? mono16 : type;
}

result recfile::recfile_lock_frame(frame_access& access) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  std::lock_guard guard(m_readMutex);
  int32_t frame = 0;
  int32_t view = 0;
  ZYRA_TRY(check_frame(access, false, frame, view));
  record_place place;
  ZYRA_TRY(read_record(frame, view, place));
  const readback_shape shape = shape_of_view(view);
  std::vector<std::byte>& image = m_session->m_tables[static_cast<std::size_t>(view)].image;
  try {
    image.assign(static_cast<std::size_t>(shape.rowLength * shape.height), std::byte{0});
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  const bool processed = (access.option & access_processing) != 0;
  ZYRA_TRY(convert(view, place, {.width = shape.width, .height = shape.height}, image.data(),
                   static_cast<int32_t>(shape.rowLength), processed));
  access.buffer = image.data();
  access.rowBytes = static_cast<int32_t>(shape.rowLength);
  access.width = shape.width;
  access.height = shape.height;
  access.left = 0;
  access.top = 0;
  answer_stamps(access, frame, view);
  return ZYRA_OK;
}

result recfile::recfile_copy_frame(frame_access& access) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  std::lock_guard guard(m_readMutex);
  int32_t frame = 0;
  int32_t view = 0;
  ZYRA_TRY(check_frame(access, true, frame, view));
  record_place place;
  ZYRA_TRY(read_record(frame, view, place));
  const bool processed = (access.option & access_processing) != 0;
  ZYRA_TRY(convert(view, place, {.x = access.left, .y = access.top, .width = access.width, .height = access.height},
                   access.buffer, access.rowBytes, processed));
  answer_stamps(access, frame, view);
  return ZYRA_OK;
}

}  // namespace zyra
