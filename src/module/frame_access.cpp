// The host's reads of captured frames: the older lock calls, the frame record and the copy of a
// window into the host's buffer, frame information in bulk and the transfer queries. Every frame
// request runs under the frame-access mutex, finds its frame by the one resolution step, leaves it
// lent out of the destination set while the host reads it, and lets the view copy.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/api_trace.h"
#include "frames/frame_copier.h"
#include "frames/frame_layout.h"
#include "frames/reduced_block.h"
#include "module/buffer_plan.h"
#include "module/camera_object.h"
#include "module/conversion_pool.h"
#include "module/frame_resolution.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {

constexpr int32_t id_of(uint32_t id) { return static_cast<int32_t>(id); }

constexpr int32_t camera_type_with_filter = 144;
constexpr uint32_t filter_model_option = 0x80;
constexpr uint32_t view_number_shift = 20;

// Frame-information kinds of the bulk request, and the least block each needs.
constexpr int32_t frameinfo_time_stamps = 0x10000;
constexpr int32_t frameinfo_frame_stamps = 0x20000;
constexpr int32_t frameinfo_old_kind_1 = 1;
constexpr int32_t frameinfo_old_kind_2 = 2;
constexpr size_t frameinfo_time_bytes = 48;
constexpr size_t frameinfo_stamp_bytes = 40;
constexpr uint32_t frame_stamp_flag = 0x10000;

enum class transfer_kind : int32_t { frames = 0, data_frames = 1 };

bool is_host_or_none(buffer_mode mode) {
  return mode == buffer_mode::none || mode == buffer_mode::host_copy || mode == buffer_mode::host_direct;
}

void trace_frame(const uint8_t* data, int64_t row_bytes) {
  if (data == nullptr) return;
  apitrace_data(std::span(data, static_cast<size_t>(frame_trace_length(row_bytes))));
}

// The host's frame record, read and written through the bytes it gave.
struct record_io {
  std::span<uint8_t> bytes;
  host_framerecord record{};

  explicit record_io(std::span<uint8_t> block) : bytes(block) {
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(record)));
  }
  void write_back() { std::memcpy(bytes.data(), &record, std::min(bytes.size(), sizeof(record))); }
  // A host's record longer than the fields it holds gets the rest cleared, so that it reads no
  // bytes of an earlier frame there.
  void clear_beyond() {
    if (bytes.size() > sizeof(record)) std::memset(bytes.data() + sizeof(record), 0, bytes.size() - sizeof(record));
  }
};

}  // namespace

// ---- Shared steps ----

frame_request zyraview::frame_request_for(int32_t index) {
  return {.index = index,
          .frame_count = m_frameCount,
          .ring_total = m_ringTotal,
          .newest = m_view->get_latestframe(true),
          .device_ring = m_bufferMode == buffer_mode::direct || m_bufferMode == buffer_mode::direct_lines,
          .holder = m_view.get()};
}

result zyraview::thread_buffer(uint8_t*& buffer) {
  buffer = m_conversionPool.acquire().first;
  return buffer != nullptr ? result{ZYRA_OK} : result{ZYRAERR_NOMEMORY};
}

side_bytes zyraview::side_of(int32_t slot) {
  return {.saved = m_destFrames.lent_markerdata_of(slot),
          .offset = m_destFrames.marker_offset(),
          .size = m_destFrames.marker_size()};
}

void zyraview::restore_sidedata(uint8_t* copy, int32_t slot) { restore_side_bytes(m_destFrames, copy, slot); }

// A copy of the frame with its side bytes back, for views whose frames carry header entries.
uint8_t* zyraview::spare_copy(const resolved_frame& frame) {
  uint8_t* spare = m_destFrames.copy_locked();
  if (spare != nullptr) restore_sidedata(spare, frame.slot);
  return spare;
}

// The copy path a frame request takes, by the buffer mode and what the view's frames need.
copy_path zyraview::choose_copy_path(uint32_t options) {
  const bool processing = (options & host_frame_processing_mask) != 0;
  const bool reduced = m_view->is_datareduction_on();
  if ((processing || reduced) && m_view->has_directheader_entries()) return copy_path::spare_with_side;
  // A data-reduced block that the grabber wrote straight into a buffer starts the buffer, not the
  // image's top offset, and has no lines to read in place: it is decoded or handed out as a block,
  // as in the ring.
  if (m_bufferMode == buffer_mode::direct_lines) return reduced ? copy_path::reduced_ring : copy_path::line_buffer;
  if (m_bufferMode == buffer_mode::direct) return copy_path::device_ring;
  if (reduced) return copy_path::reduced_ring;
  if (m_view->needs_unpack12bit()) return copy_path::unpacked;
  if (m_view->has_directheader_entries()) return copy_path::with_side;
  return processing ? copy_path::processed : copy_path::in_place;
}

result zyraview::copy_with_side(uint8_t* destination, const resolved_frame& frame) {
  const side_bytes side = side_of(frame.slot);
  if (m_destFrames.has_region_list())
    return m_view->copyout_frame_layout(destination, frame.data, side, m_destFrames.marker_regions(), frame.frame);
  return m_view->copyout_frame_bundle(destination, frame.data, side, frame.frame);
}

uint8_t* zyraview::line_frame(const resolved_frame& frame) {
  int32_t top = 0;
  m_view->get_imagetop_offset(top).ignore();  // no offset: the image starts the buffer
  return frame.data + top;
}

// The lines of a frame captured straight in keep the sensor's order; the copier turns them only
// as it copies them out.
bool zyraview::lines_are_turned() {
  uint32_t form = 0;
  if (m_view->get_framedataformat(form, false).failed()) return false;
  return form_orientation(form) != orientation::normal;
}

// A frame of one continuous line sequence is read where it lies, unless the host's image is turned:
// then the host gets the turned copy in its thread buffer, as frames captured into the ring do.
result zyraview::lines_for_host(const resolved_frame& frame, uint8_t*& pointer) {
  if (!lines_are_turned()) {
    pointer = line_frame(frame);
    return ZYRA_OK;
  }
  uint8_t* work = nullptr;
  ZYRA_TRY(thread_buffer(work));
  ZYRA_TRY(m_view->copyout_frame(work, frame.data, frame.frame));
  pointer = work;
  return ZYRA_OK;
}

// Host option bits the camera object adds, then the checks of the view number and processing.
result zyraview::check_frame_options(host_framerecord& record) {
  if (m_view->m_cameraTypeCode == camera_type_with_filter &&
      (m_view->m_moduleOptions.value() & filter_model_option) != 0)
    record.options |= static_cast<uint32_t>(host_frame_option::host_processing2);
  if (m_view->m_secondStampFlag != 0) record.options |= static_cast<uint32_t>(host_frame_option::second_camera_stamp);
  int32_t views = std::max(read_int(id_of(prop_id::number_of_view), 1), 1);
  // A combined camera that shows one view still names each of its cameras.
  views = std::max(views, m_view->subview_count());
  if (static_cast<int32_t>((record.options & host_frame_view_mask) >> view_number_shift) > views)
    return ZYRAERR_INVALIDVIEW;
  const uint32_t processing = record.options & host_frame_processing_mask;
  if (processing != 0 && !m_view->is_frameproc_active(static_cast<int32_t>(processing))) return ZYRAERR_INVALIDPARAM3;
  if ((record.options & static_cast<uint32_t>(host_frame_option::data_reduced)) != 0 && !m_view->is_datareduction_on())
    return ZYRAERR_INVALIDPARAM3;
  return ZYRA_OK;
}

result zyraview::check_header(std::span<const uint8_t> frame, uint32_t options) {
  const result checked = m_view->check_frameheader(frame, true);
  if (checked.failed() && (options & static_cast<uint32_t>(host_frame_option::accept_bad_header)) == 0) return checked;
  return ZYRA_OK;
}

std::span<const uint8_t> zyraview::whole_frame(const uint8_t* frame) const {
  return {frame, static_cast<size_t>(m_destFrames.frame_bytes())};
}

// ---- lock_data ----

result zyraview::lock_data(uint8_t** frame, int32_t* row_bytes, int32_t index) {
  if (frame == nullptr) return ZYRAERR_INVALIDPARAM;
  sync_lock access(m_frameAccessMutex);
  if (is_host_or_none(m_bufferMode)) return ZYRAERR_NOTREADY;
  if (m_bufferMode == buffer_mode::in_device) return m_view->lock_data(*frame, row_bytes, index);
  resolved_frame found;
  ZYRA_TRY(resolve_frame(frame_request_for(index), m_destFrames, ZYRAERR_NOTREADY, found));
  uint8_t* pointer = nullptr;
  ZYRA_TRY(data_pointer(found, pointer));
  if (pointer == nullptr) return ZYRAERR_UNREACH;
  *frame = pointer;
  if (row_bytes != nullptr) {
    // A turned or decoded copy has the rows of the host's image, not those of the line sequence.
    const bool in_lines = choose_copy_path(0) == copy_path::line_buffer && !lines_are_turned();
    const int32_t id = bundle_factor() > 1 ? id_of(prop_id::framebundle_frame_step_bytes)
                       : in_lines          ? id_of(prop_id::buffer_rowbytes)
                                           : id_of(prop_id::frame_rowbytes);
    double value = 0;
    ZYRA_TRY(m_view->prop_getvalue(id, value, 0, true));
    *row_bytes = static_cast<int32_t>(value);
    trace_frame(pointer, *row_bytes);
  }
  return ZYRA_OK;
}

result zyraview::data_pointer(const resolved_frame& frame, uint8_t*& pointer) {
  uint8_t* work = nullptr;
  switch (choose_copy_path(0)) {
    case copy_path::spare_with_side: {
      uint8_t* spare = spare_copy(frame);
      if (spare == nullptr || m_bufferMode == buffer_mode::direct_lines) return ZYRA_OK;
      ZYRA_TRY(thread_buffer(work));
      ZYRA_TRY(m_view->copyout_frame(work, spare, frame.frame));
      pointer = work;
      return ZYRA_OK;
    }
    case copy_path::device_ring:
      ZYRA_TRY(thread_buffer(work));
      ZYRA_TRY(m_destFrames.marker_size() > 0
                   ? m_view->copyout_frame_bundle(work, frame.data, side_of(frame.slot), frame.frame)
                   : m_view->copyout_frame(work, frame.data, frame.frame));
      pointer = work;
      return ZYRA_OK;
    case copy_path::line_buffer:
      return lines_for_host(frame, pointer);
    case copy_path::reduced_ring:
    case copy_path::unpacked:
      ZYRA_TRY(thread_buffer(work));
      ZYRA_TRY(m_view->copyout_frame(work, frame.data, frame.frame));
      pointer = work;
      return ZYRA_OK;
    case copy_path::with_side:
      ZYRA_TRY(thread_buffer(work));
      ZYRA_TRY(copy_with_side(work, frame));
      pointer = work;
      return ZYRA_OK;
    case copy_path::processed:
    case copy_path::in_place:
      pointer = frame.data;
      return ZYRA_OK;
  }
  return ZYRA_OK;
}

// ---- lock_bits ----

result zyraview::lock_bits(uint8_t** frame, int32_t* row_bytes, int32_t index) {
  if (frame == nullptr) return ZYRAERR_INVALIDPARAM;
  sync_lock access(m_frameAccessMutex);
  if (is_host_or_none(m_bufferMode)) return ZYRAERR_NOTREADY;
  if (m_bufferMode == buffer_mode::in_device) return m_view->lock_bits(*frame, row_bytes, index);
  resolved_frame found;
  ZYRA_TRY(resolve_frame(frame_request_for(index), m_destFrames, ZYRAERR_INVALIDPARAM, found));
  const result converted = convert_for_display(found);
  m_destFrames.unlock_frame_locked();
  if (converted.failed()) return converted;
  sync_lock display(m_display.mutex);
  *frame = m_display.bytes.data();
  if (row_bytes != nullptr) *row_bytes = m_display.row_bytes;
  return converted;
}

result zyraview::convert_for_display(const resolved_frame& frame) {
  // The bits type may have changed since allocation: a colour type needs three bytes a pixel.
  ZYRA_TRY(size_display_buffer(read_int(id_of(prop_id::image_width), 0), read_int(id_of(prop_id::image_height), 0)));
  sync_lock display(m_display.mutex);
  if (m_display.bytes.empty()) return ZYRAERR_NOMEMORY;
  if (m_bufferMode == buffer_mode::direct || m_bufferMode == buffer_mode::direct_lines) {
    const bool with_side = m_destFrames.marker_size() > 0;
    return m_view->copy_directframe(m_display.bytes.data(), m_display.row_bytes, m_display.used, frame.data,
                                    with_side ? side_of(frame.slot) : side_bytes{});
  }
  int32_t source_row_bytes = 0;
  ZYRA_TRY(get_propertyvalue_int(
      m_view->is_framebundle_on() ? id_of(prop_id::framebundle_rowbytes) : id_of(prop_id::image_rowbytes),
      source_row_bytes, 0));
  return m_view->copy_frames_to_buffer(m_display.bytes.data(), m_display.row_bytes, m_display.used, frame.data,
                                       source_row_bytes);
}

// ---- Frame record requests ----

// Runs a frame record request under the frame-access mutex; the record's index field reads as the
// host wrote it whatever the request answers.
result zyraview::on_frame_record(std::span<uint8_t> bytes, result (zyraview::*request)(host_framerecord&)) {
  sync_lock access(m_frameAccessMutex);
  record_io io(bytes);
  const int32_t index = io.record.frame_index;
  const result answer = (this->*request)(io.record);
  io.record.frame_index = index;
  io.write_back();
  if (answer.succeeded()) io.clear_beyond();
  return answer;
}

result zyraview::lock_frame(std::span<uint8_t> bytes) { return on_frame_record(bytes, &zyraview::lock_frame_record); }

result zyraview::lock_frame_record(host_framerecord& record) {
  if (is_host_or_none(m_bufferMode)) return ZYRAERR_NOTREADY;
  ZYRA_TRY(check_frame_options(record));
  uint8_t* pointer = nullptr;
  if (m_bufferMode == buffer_mode::in_device) {
    int32_t row_bytes = 0;
    ZYRA_TRY(m_view->lock_data(pointer, &row_bytes, record.frame_index));
  } else {
    resolved_frame found;
    ZYRA_TRY(resolve_frame(frame_request_for(record.frame_index), m_destFrames, ZYRAERR_NOTREADY, found));
    record.frame_index = found.shown_index;
    ZYRA_TRY(record_pointer(found, record.options, pointer));
  }
  if (pointer == nullptr) return ZYRAERR_UNREACH;
  const result filled = m_view->fill_framerecord(pointer, record);
  if (filled.succeeded()) trace_frame(record.frame, record.row_bytes);
  return filled;
}

result zyraview::record_pointer(const resolved_frame& frame, uint32_t options, uint8_t*& pointer) {
  const uint32_t processing = options & host_frame_processing_mask;
  const bool reduced_block = (options & static_cast<uint32_t>(host_frame_option::data_reduced)) != 0;
  uint8_t* work = nullptr;
  const uint8_t* source = frame.data;
  switch (choose_copy_path(options)) {
    case copy_path::spare_with_side:
      source = spare_copy(frame);
      if (source == nullptr || m_bufferMode == buffer_mode::direct_lines) return ZYRA_OK;
      break;
    case copy_path::line_buffer:
      return lines_for_host(frame, pointer);
    case copy_path::reduced_ring:
      if (reduced_block) {
        ZYRA_TRY(check_header(whole_frame(frame.data), options));
        pointer = frame.data;
        return ZYRA_OK;
      }
      [[fallthrough]];
    case copy_path::unpacked:
      // Decoded or unpacked as they are; host-side processing does not apply to these frames.
      ZYRA_TRY(thread_buffer(work));
      ZYRA_TRY(m_view->copyout_frame(work, frame.data, frame.frame));
      pointer = work;
      return ZYRA_OK;
    case copy_path::with_side:
      ZYRA_TRY(thread_buffer(work));
      ZYRA_TRY(copy_with_side(work, frame));
      pointer = work;
      return ZYRA_OK;
    case copy_path::in_place:
      pointer = frame.data;
      return ZYRA_OK;
    case copy_path::device_ring:
      if (m_view->has_directheader_entries()) {
        ZYRA_TRY(thread_buffer(work));
        ZYRA_TRY(copy_with_side(work, frame));
        pointer = work;
        return ZYRA_OK;
      }
      if (processing == 0 && !reduced_block && (options & host_frame_view_mask) != 0 && m_view->is_multiview() &&
          m_view->is_framebundle_on()) {
        ZYRA_TRY(thread_buffer(work));
        ZYRA_TRY(m_view->copyout_frameblocks(work, frame.data, options & host_frame_view_mask));
        pointer = work;
        return ZYRA_OK;
      }
      break;
    case copy_path::processed:
      break;
  }
  ZYRA_TRY(thread_buffer(work));
  if (reduced_block) {
    ZYRA_TRY(check_header(whole_frame(source), options));
    ZYRA_TRY(m_view->copy_frameblock({work, static_cast<size_t>(m_conversionPool.first_bytes())}, whole_frame(source)));
  } else if (processing != 0) {
    ZYRA_TRY(m_view->copyout_frame_withinfo(work, source, frame.frame, processing));
  } else {
    ZYRA_TRY(m_view->copyout_frame(work, source, frame.frame));
  }
  pointer = work;
  return ZYRA_OK;
}

// ---- copy_frame ----

result zyraview::copy_frame(std::span<uint8_t> bytes) { return on_frame_record(bytes, &zyraview::copy_frame_record); }

result zyraview::copy_frame_record(host_framerecord& record) {
  double width = 0;
  double height = 0;
  if (m_view->prop_getvalue(id_of(prop_id::image_width), width, 0, true).failed() ||
      m_view->prop_getvalue(id_of(prop_id::image_height), height, 0, true).failed())
    return ZYRAERR_UNREACH;
  // Views and a bundle's frames copied one below the other share the window's rows, each the same
  // window of its view.
  const int32_t windows = m_view->caller_stacked_windows(record.options);
  const copy_region region{
      .left = record.left, .top = record.top, .width = record.width, .height = record.height / windows};
  // Views that lie side by side widen the frame's rows by their images.
  const double rowWidth = width * m_view->caller_adjacent_views(record.options);
  if (!region_fits_image(region, static_cast<int32_t>(rowWidth), static_cast<int32_t>(height)) ||
      record.height % windows != 0 || record.row_bytes == 0 || record.frame == nullptr)
    return ZYRAERR_INVALIDPARAM;
  if (is_host_or_none(m_bufferMode)) return ZYRAERR_NOTREADY;
  ZYRA_TRY(check_frame_options(record));
  ZYRA_TRY(check_copy_bounds(record));

  result answer = ZYRA_OK;
  if (m_bufferMode == buffer_mode::in_device) {
    uint8_t* frame = nullptr;
    int32_t row_bytes = 0;
    ZYRA_TRY(m_view->lock_data(frame, &row_bytes, record.frame_index));
    answer = m_view->copyframe_tocaller(frame, record);
  } else {
    resolved_frame found;
    ZYRA_TRY(resolve_frame(frame_request_for(record.frame_index), m_destFrames, ZYRAERR_NOTREADY, found));
    record.frame_index = found.shown_index;
    answer = copy_to_caller(found, record);
  }
  if (answer.succeeded()) trace_frame(record.frame, record.row_bytes);
  return answer;
}

// The host describes its destination by the pointer, the row bytes and the height alone: one
// window of that height, each row within the magnitude of the row bytes (a negative value lays the
// rows upwards from the pointer, a bottom-up image). Checked here, before any byte is written, for
// the window, its views and parts and the output the copy will write. Both views of a two-view
// frame and the frames of a bundle share the window's rows; a copy that would lay further windows
// below it would write past what the host described and is refused. A data-reduced block is held
// against its destination where it is copied.
result zyraview::check_copy_bounds(const host_framerecord& record) {
  if (copies_block(record.options)) return ZYRA_OK;
  caller_extent extent;
  ZYRA_TRY(m_view->caller_copy_extent(record, extent));
  if (std::abs(int64_t{record.row_bytes}) < extent.row_bytes) return ZYRAERR_INVALIDPARAM;
  if (extent.windows > 1) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

// A data-reduced block is handed over whole unless the frame lies in the device's buffer or in the
// grabber's lines, where it is copied as any frame.
bool zyraview::copies_block(uint32_t options) {
  if ((options & static_cast<uint32_t>(host_frame_option::data_reduced)) == 0) return false;
  return m_bufferMode != buffer_mode::in_device && choose_copy_path(options) != copy_path::line_buffer;
}

// A data-reduced block goes to the host's pointer as it is: with rows downwards it has the whole
// window, with rows upwards only the first row lies after the pointer.
namespace {
std::span<uint8_t> block_destination(const host_framerecord& record) {
  const int64_t bytes = record.row_bytes > 0 ? int64_t{record.row_bytes} * record.height : -int64_t{record.row_bytes};
  return {record.frame, static_cast<size_t>(bytes)};
}
}  // namespace

result zyraview::copy_to_caller(const resolved_frame& frame, host_framerecord& record) {
  const bool reduced_block = (record.options & static_cast<uint32_t>(host_frame_option::data_reduced)) != 0;
  const uint8_t* source = frame.data;
  switch (choose_copy_path(record.options)) {
    case copy_path::spare_with_side:
      source = spare_copy(frame);
      if (m_bufferMode == buffer_mode::direct_lines) return ZYRA_OK;  // nothing to copy from a line buffer
      if (source == nullptr) return ZYRAERR_NOTREADY;
      if (!reduced_block) return m_view->copyframe_tocaller(source, record);
      break;
    case copy_path::line_buffer:
      return m_view->copyframe_tocaller(line_frame(frame), record);
    default:
      if (!reduced_block && m_view->has_directheader_entries()) {
        const side_bytes side = side_of(frame.slot);
        if (m_destFrames.has_region_list())
          return m_view->copyframe_tocaller_layout(source, side, m_destFrames.marker_regions(), record);
        return m_view->copyframe_tocaller_bundle(source, side, record);
      }
      if (!reduced_block) return m_view->copyframe_tocaller(source, record);
      break;
  }
  ZYRA_TRY(check_header(whole_frame(source), record.options));
  const std::span<uint8_t> destination = block_destination(record);
  if (check_reduced_block(whole_frame(source)).succeeded() &&
      reduced_block_bytes(whole_frame(source)).size() > destination.size())
    return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(m_view->copy_frameblock(destination, whole_frame(source)));
  return m_view->fill_framerecord(record.frame, record);
}

// ---- Frame information and transfer queries ----

result zyraview::copy_frameinfo(std::span<uint8_t> block) {
  if (block.size() < 2 * sizeof(int32_t)) return ZYRAERR_INVALIDPARAM;
  int32_t kind = 0;
  std::memcpy(&kind, block.data() + sizeof(int32_t), sizeof(kind));
  switch (kind) {
    case frameinfo_time_stamps:
      if (block.size() < frameinfo_time_bytes) return ZYRAERR_INVALIDPARAM;
      return m_view->copy_timestamps(block, 0);
    case frameinfo_frame_stamps:
      if (block.size() < frameinfo_stamp_bytes) return ZYRAERR_INVALIDPARAM;
      return m_view->copy_framestamps(block, frame_stamp_flag);
    case frameinfo_old_kind_1:
    case frameinfo_old_kind_2:
      return ZYRAERR_INVALIDPARAM;
    default:
      return ZYRAERR_UNKNOWNPARAMID;
  }
}

namespace {
void newest_of(int32_t newest, int32_t frames, int32_t& index, int32_t& count) {
  if (newest >= 0 && frames > 0) {
    index = newest % frames;
    count = newest + 1;
  } else {
    index = -1;
    count = 0;
  }
}
}  // namespace

result zyraview::get_transfercount(int32_t& newest, int32_t& count) {
  newest_of(m_view->get_latestframe(true), m_frameCount, newest, count);
  return ZYRA_OK;
}

result zyraview::get_transferinfo(std::span<uint8_t> block) {
  constexpr size_t kind_offset = 4;
  constexpr size_t index_offset = 8;
  constexpr size_t count_offset = 12;
  if (block.size() < count_offset + sizeof(int32_t)) return ZYRAERR_INVALIDPARAM;
  int32_t kind = 0;
  std::memcpy(&kind, block.data() + kind_offset, sizeof(kind));
  int32_t index = -1;
  int32_t count = 0;
  switch (static_cast<transfer_kind>(kind)) {
    case transfer_kind::frames:
      newest_of(m_view->get_latestframe(true), m_frameCount, index, count);
      break;
    case transfer_kind::data_frames:
      newest_of(m_view->get_latestdataframe(), m_recordFrameCount, index, count);
      break;
    default:
      return ZYRAERR_INVALIDVALUE;
  }
  std::memcpy(block.data() + index_offset, &index, sizeof(index));
  std::memcpy(block.data() + count_offset, &count, sizeof(count));
  return ZYRA_OK;
}

bool zyraview::get_transferbuffer(int32_t newest, int32_t frame, uint8_t*& pointer) {
  if (m_frameCount < 1 || !m_view->is_frame_retained(m_frameCount, newest - frame)) return false;
  const int32_t slot = ((frame % m_frameCount) + m_frameCount) % m_frameCount;
  if (m_bufferMode == buffer_mode::host_copy || m_bufferMode == buffer_mode::host_direct) {
    pointer = static_cast<size_t>(slot) < m_userBuffers.size() ? m_userBuffers[slot] : nullptr;
    return true;
  }
  pointer = m_destFrames.lock_frame(slot);
  m_destFrames.unlock_frame_locked();
  return true;
}

bool zyraview::peek_transferbuffer(int32_t newest, int32_t frame, uint8_t*& pointer) {
  uint8_t* found = nullptr;
  if (!get_transferbuffer(newest, frame, found) || found == nullptr) return false;
  pointer = found;
  return true;
}

result zyraview::get_framepointer(int32_t frame, uint8_t*& pointer, int32_t& stamp) {
  return m_view->get_framebuffer(frame, pointer, stamp, is_copy_mode());
}
result zyraview::get_frameimage(int32_t frame, uint8_t*& pointer) {
  return m_view->get_frameimage(frame, pointer, is_copy_mode());
}
result zyraview::get_framestamp(int32_t frame, int32_t& stamp) {
  return m_view->get_framestamp(frame, stamp, is_copy_mode());
}

}  // namespace zyra
