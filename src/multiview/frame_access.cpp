// How the host reads the combined camera's frames: a frame holds camera 1's image, then camera 2's,
// and the option word of a request may name one of them; stamps come from the pair's own tables,
// or from the named camera's.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "multiview/combined_view.h"
#include "viewcore/device_values.h"
#include "viewcore/frame_window.h"
#include "viewcore/grab_data_blocks.h"

namespace zyra {
namespace {

constexpr uint32_t k_cameraShift = 20;
constexpr uint32_t k_cameraMask = 0xF00000;

// The camera an option word names: 0 none, 1 or 2 that camera; anything else is refused.
result named_camera(uint32_t options, int32_t& camera) {
  camera = static_cast<int32_t>((options & k_cameraMask) >> k_cameraShift);
  return camera <= viewmulti::k_viewCount ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

template <typename Value>
result copy_range(const stamp_window& window, stamp_range_block& request, const std::vector<Value>& table,
                  size_t stride) {
  // Before the first frame no entry was written; the window itself refuses only a negative count.
  if (window.produced <= 0) return ZYRAERR_NOTREADABLE;
  const result count = window.count_from(request.first, request.wanted);
  if (count.failed()) return count;
  auto* out = static_cast<uint8_t*>(request.array);
  for (int32_t i = 0; i < count.code(); ++i) {
    const int32_t slot = window.slot_of(int64_t{request.first} + i);
    if (static_cast<size_t>(slot) >= table.size()) return ZYRAERR_UNREACH;
    // The frame path writes the entry while the host reads it: it is read whole.
    const Value value =
        std::atomic_ref(const_cast<Value&>(table[static_cast<size_t>(slot)])).load(std::memory_order_relaxed);
    std::memcpy(out + stride * static_cast<size_t>(i), &value, sizeof value);
    ++request.copied;
  }
  return ZYRA_OK;
}

int32_t property_int(viewbase& view, uint32_t id) {
  double value = 0;
  return view.prop_getvalue(id, value, 0, true).succeeded() ? static_cast<int32_t>(value) : 0;
}

// Camera k's header entry: its saved bytes follow those of the cameras before it, and it lies at
// its offset counted from `from`, where that camera's copy starts.
side_bytes entry_of(const side_bytes& side, std::span<const side_region> items, size_t k, int64_t from) {
  if (k >= items.size() || side.saved == nullptr) return {};
  int64_t before = 0;
  for (size_t i = 0; i < k; ++i) before += items[i].bytes;
  return {.saved = side.saved + before, .offset = static_cast<int32_t>(items[k].offset - from), .size = items[k].bytes};
}

}  // namespace

// Without a camera named, a frame holds both images one below the other in the host's window.
int32_t viewmulti::caller_stacked_views(uint32_t options) {
  return (options & k_cameraMask) != 0 || frames_side_by_side() || m_activeView != nullptr ? 1 : k_viewCount;
}

// The side-by-side pair's window spans both images in each row unless a camera is named.
int32_t viewmulti::caller_adjacent_views(uint32_t options) {
  return (options & k_cameraMask) == 0 && frames_side_by_side() ? k_viewCount : 1;
}

// Each image stacked in the host's window is the copying camera's own copy, which lays a bundle's
// frames one below the other in its share of the rows.
int32_t viewmulti::caller_stacked_windows(uint32_t options) {
  const auto camera = static_cast<int32_t>((options & k_cameraMask) >> k_cameraShift);
  viewbase& copying = camera >= 1 && camera <= k_viewCount ? subview(camera - 1) : active_or_first();
  return caller_stacked_views(options) * copying.caller_stacked_windows(options & ~k_cameraMask);
}

result viewmulti::caller_copy_extent(const host_framerecord& record, caller_extent& extent) {
  int32_t camera = 0;
  ZYRA_TRY(named_camera(record.options, camera));
  host_framerecord one = record;
  one.options &= ~k_cameraMask;
  one.height = record.height / caller_stacked_views(record.options);
  ZYRA_TRY((camera > 0 ? subview(camera - 1) : active_or_first()).caller_copy_extent(one, extent));
  // The last camera's copy starts that many of its windows down; the host's window holds all of
  // them, so a bundle's further parts lie below it.
  const int32_t stacked = caller_stacked_views(record.options);
  extent.windows = (stacked - 1 + extent.windows + stacked - 1) / stacked;
  return ZYRA_OK;
}

result viewmulti::copyout_frame(uint8_t*, const uint8_t*, int32_t) { return ZYRAERR_NOTIMPLEMENT; }

result viewmulti::get_imagetop_offset(int32_t& offset) {
  offset = 0;
  return ZYRA_OK;
}

// The stamps of frame `index` (negative: the newest) from the named camera's tables, the active
// camera's, or the pair's own.
// A camera named by the host reads its own stamp and number of each combined frame, as the pair
// noted them: the camera's own tables hold its frames at its own ring positions, which are not the
// combined frame's with private frames, nor after a frame that one camera lost.
void viewmulti::fill_record_stamps(host_framerecord& record, int32_t camera) {
  const std::vector<int64_t>& times = camera > 0 ? m_views[static_cast<size_t>(camera - 1)].adapter->m_timeStamps
                                      : m_activeView != nullptr ? m_activeView->m_deviceFrameTables.time_stamps
                                                                : m_deviceFrameTables.time_stamps;
  const std::vector<int32_t>& numbers =
      camera > 0 ? m_views[static_cast<size_t>(camera - 1)].adapter->m_frameStamps : m_deviceFrameTables.frame_stamps;
  const int64_t ring = std::max(m_bufferLayoutA, 1);
  const int64_t bundle = std::max(m_bufferLayoutB, 1);
  const int64_t frame = record.frame_index >= 0 ? record.frame_index : ring_position(get_latestframe(false), ring);
  const auto at = [&](const auto& table) -> int64_t {
    if (table.empty()) return 0;
    using value = std::remove_cvref_t<decltype(table[0])>;
    // The frame path writes the entry while the host reads it: it is read whole.
    return std::atomic_ref(
               const_cast<value&>(table[static_cast<size_t>(ring_position(frame * bundle, std::ssize(table)))]))
        .load(std::memory_order_relaxed);
  };
  const int64_t stamp = at(times);
  std::memcpy(&record.stamp_seconds, &stamp, sizeof stamp);  // seconds, then microseconds
  record.frame_stamp = static_cast<int32_t>(at(numbers));
  record.camera_stamp = 0;
}

result viewmulti::fill_framerecord(const uint8_t* frame, host_framerecord& record) {
  int32_t camera = 0;
  ZYRA_TRY(named_camera(record.options, camera));
  int32_t pixelType = 0;
  datatype_to_pixeltype(pixelType, false).ignore();  // an unknown type reads 0
  record.pixel_type = pixelType;
  record.left = 0;
  record.frame = const_cast<uint8_t*>(frame);
  if (frames_side_by_side()) {
    // As wide as both images, in the rows the attach laid out; a camera named is its half of each row.
    record.width = static_cast<int32_t>(m_sideWidth * (camera == 0 ? k_viewCount : 1));
    record.height = static_cast<int32_t>(m_sideRows);
    record.row_bytes = static_cast<int32_t>(k_viewCount * m_sideRowBytes);
    if (camera > 0 && frame != nullptr) record.frame += (camera - 1) * m_sideRowBytes;
    fill_record_stamps(record, camera);
    return ZYRA_OK;
  }
  record.width = property_int(*this, prop_id::image_width);
  record.height = property_int(*this, prop_id::image_height) * caller_stacked_views(record.options);
  // Rows as the frame holds them: a direct line buffer's transfer rows, a bundle frame's, or the image's.
  const uint32_t rows = can_capturedirect(false) && uses_directlinebuffer() ? prop_id::buffer_rowbytes
                        : is_framebundle_on()                               ? prop_id::framebundle_rowbytes
                                                                            : prop_id::image_rowbytes;
  record.row_bytes = property_int(*this, rows);
  if (camera > 0 && frame != nullptr)
    record.frame += property_int(subview(camera - 1), prop_id::image_top_offset_bytes);
  fill_record_stamps(record, camera);
  return ZYRA_OK;
}

result viewmulti::copyframe_tocaller(const uint8_t* source, host_framerecord& record) {
  return copy_pair_tocaller(source, nullptr, {}, record);
}

result viewmulti::copyframe_tocaller_layout(const uint8_t* source, const side_bytes& side,
                                            std::span<const side_region> items, host_framerecord& record) {
  if (!can_capturedirect(false)) return copy_pair_tocaller(source, &side, items, record);
  // Captured straight in: each camera's part of the frame is as long as camera 1's transfer.
  if (m_activeView != nullptr)
    return m_activeView->copyframe_tocaller_bundle(
        source, entry_of(side, items, static_cast<size_t>(active_subview_index()), 0), record);
  int32_t camera = 0;
  ZYRA_TRY(named_camera(record.options, camera));
  const int64_t transfer = m_views[0].buffer_framebytes;
  host_framerecord part = record;
  part.options &= ~k_cameraMask;
  // A camera named in the options copies its part alone, into the whole of the caller's rows.
  if (camera > 0) {
    const int64_t from = (camera - 1) * transfer;
    ZYRA_TRY(subview(camera - 1)
                 .copyframe_tocaller_bundle(source + from, entry_of(side, items, static_cast<size_t>(camera - 1), from),
                                            part));
    record.pixel_type = part.pixel_type;
    fill_record_stamps(record, camera);
    return ZYRA_OK;
  }
  const int32_t rows = record.height / k_viewCount;
  for (int32_t k = 0; k < k_viewCount; ++k) {
    host_framerecord each = part;
    each.height = rows;
    each.frame = record.frame + int64_t{k} * rows * record.row_bytes;
    const int64_t from = k * transfer;
    ZYRA_TRY(
        subview(k).copyframe_tocaller_bundle(source + from, entry_of(side, items, static_cast<size_t>(k), from), each));
    record.pixel_type = each.pixel_type;
  }
  fill_record_stamps(record, 0);
  return ZYRA_OK;
}

// The frames of a bundle that a copy of both images interleaves: FRAMEBUNDLE NUMBER while bundles
// are on and the host's rows run downwards, else 1.
int32_t viewmulti::caller_bundle_parts(const host_framerecord& record) {
  if (!is_framebundle_on() || record.row_bytes <= 0 || record.frame == nullptr) return 1;
  return std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1);
}

// Both images of a bundle, frame by frame: frame 0 of camera 1, frame 0 of camera 2, frame 1 of
// camera 1, and so on. Each camera's copy lays its bundle's frames one below the other in its
// share of the rows, so it copies into a share of its own first, and its frames are then put in
// their places.
template <typename CopyOne>
result viewmulti::copy_interleaved(host_framerecord& record, int32_t parts, host_framerecord& part,
                                   const CopyOne& copy_one) {
  const int32_t rows = record.height / k_viewCount;
  const int64_t partBytes = int64_t{rows / parts} * record.row_bytes;
  const int64_t shareBytes = partBytes * parts;
  if (partBytes <= 0) return ZYRAERR_INVALIDPARAM;
  std::vector<uint8_t> share;
  try {
    share.resize(static_cast<size_t>(shareBytes));
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  for (int32_t k = 0; k < k_viewCount; ++k) {
    viewbase& view = subview(k);
    host_framerecord each = part;
    each.height = rows;
    each.frame = share.data();
    ZYRA_TRY(copy_one(view, k, property_int(view, prop_id::buffer_top_offset_bytes), each));
    part.pixel_type = each.pixel_type;
    for (int32_t i = 0; i < parts; ++i)
      std::memcpy(record.frame + (int64_t{i} * k_viewCount + k) * partBytes, share.data() + i * partBytes,
                  static_cast<size_t>(partBytes));
  }
  return ZYRA_OK;
}

// Each camera copies its image from its top offset; with header entries it puts back the bytes
// that the entry's marker covered in the frame.
result viewmulti::copy_pair_tocaller(const uint8_t* source, const side_bytes* side, std::span<const side_region> items,
                                     host_framerecord& record) {
  int32_t camera = 0;
  ZYRA_TRY(named_camera(record.options, camera));
  if (camera > 0 && m_activeView != nullptr) return ZYRAERR_INVALIDPARAM;
  const auto copy_one = [&](viewbase& view, int32_t k, int64_t from, host_framerecord& part) {
    if (side == nullptr) return view.copyframe_tocaller(source + from, part);
    return view.copyframe_tocaller_bundle(source + from, entry_of(*side, items, static_cast<size_t>(k), from), part);
  };
  host_framerecord part = record;
  part.options &= ~k_cameraMask;
  if (frames_side_by_side()) {
    ZYRA_TRY(copy_side_by_side(source, side, items, camera, part));
    record.pixel_type = part.pixel_type;
    fill_record_stamps(record, camera);
    return ZYRA_OK;
  }
  if (m_activeView != nullptr) {
    ZYRA_TRY(copy_one(*m_activeView, 0, 0, part));
  } else if (camera > 0) {
    viewbase& view = subview(camera - 1);
    ZYRA_TRY(copy_one(view, camera - 1, property_int(view, prop_id::buffer_top_offset_bytes), part));
  } else if (const int32_t parts = caller_bundle_parts(record); parts > 1) {
    ZYRA_TRY(copy_interleaved(record, parts, part, copy_one));
  } else {
    const int32_t rows = record.height / k_viewCount;
    for (int32_t k = 0; k < k_viewCount; ++k) {
      viewbase& view = subview(k);
      host_framerecord each = part;
      each.height = rows;
      each.frame = record.frame + int64_t{k} * rows * record.row_bytes;
      ZYRA_TRY(copy_one(view, k, property_int(view, prop_id::buffer_top_offset_bytes), each));
      part.pixel_type = each.pixel_type;
    }
  }
  record.pixel_type = part.pixel_type;
  fill_record_stamps(record, camera);
  return ZYRA_OK;
}

// The side-by-side pair's rows hold camera 1's row, then camera 2's. Each camera copies from its
// half of the rows, gathered into an image of its own; without a camera named, the host's window
// spans both halves, and each camera fills the columns of the window that lie in its half, camera
// 2's part of each row after the bytes that camera 1's part writes.
result viewmulti::copy_side_by_side(const uint8_t* source, const side_bytes* side, std::span<const side_region> items,
                                    int32_t camera, host_framerecord& record) {
  const int64_t rowBytes = m_sideRowBytes;
  const int64_t rows = m_sideRows;
  const int64_t width = m_sideWidth;
  if (source == nullptr || rowBytes <= 0 || rows <= 0 || width <= 0) return ZYRAERR_INVALIDPARAM;
  sync_lock gather(m_sideGatherMutex);
  if (std::ssize(m_sideGather) < rowBytes * rows) return ZYRAERR_INVALIDPARAM;
  uint8_t* own = m_sideGather.data();
  const auto copy_half = [&](int32_t k, host_framerecord& part) {
    for (int64_t row = 0; row < rows; ++row)
      std::memcpy(own + row * rowBytes, source + (row * k_viewCount + k) * rowBytes, static_cast<size_t>(rowBytes));
    viewbase& view = subview(k);
    if (side == nullptr) return view.copyframe_tocaller(own, part);
    return view.copyframe_tocaller_bundle(own, entry_of(*side, items, static_cast<size_t>(k), 0), part);
  };
  if (camera > 0) return copy_half(camera - 1, record);
  // A window that leaves the frame is camera 1's to refuse.
  const int64_t left = record.left;
  const int64_t right = left + record.width;
  if (left < 0 || record.width <= 0 || right > k_viewCount * width) return copy_half(0, record);
  int64_t written = 0;  // bytes of each host row that the parts before this one fill
  for (int32_t k = 0; k < k_viewCount; ++k) {
    const int64_t from = std::max(left, k * width);
    const int64_t to = std::min(right, (k + 1) * width);
    if (to <= from) continue;
    host_framerecord part = record;
    part.left = static_cast<int32_t>(from - k * width);
    part.width = static_cast<int32_t>(to - from);
    if (record.frame != nullptr) part.frame = record.frame + written;
    caller_extent extent;
    ZYRA_TRY(subview(k).caller_copy_extent(part, extent));
    ZYRA_TRY(copy_half(k, part));
    written += extent.row_bytes;
    record.pixel_type = part.pixel_type;
  }
  return ZYRA_OK;
}

// A whole frame for the host's older frame lock: the images as they lie, with the bytes under each
// camera's header entry put back.
result viewmulti::copyout_frame_layout(uint8_t* destination, const uint8_t* source, const side_bytes& side,
                                       std::span<const side_region> items, int32_t frame) {
  if (destination == nullptr || source == nullptr) return ZYRAERR_INVALIDPARAM;
  if (can_capturedirect(false)) {
    if (m_activeView != nullptr)
      return m_activeView->copyout_frame_bundle(
          destination, source, entry_of(side, items, static_cast<size_t>(active_subview_index()), 0), frame);
    viewbase& first = subview(0);
    const int64_t transfer = m_views[0].buffer_framebytes;
    const int64_t image = is_framebundle_on() ? int64_t{first.m_imageFormatCache.bundle_row_bytes} *
                                                    property_int(first, prop_id::image_height)
                                              : int64_t{m_views[0].image_framebytes};
    for (int32_t k = 0; k < k_viewCount; ++k)
      ZYRA_TRY(subview(k).copyout_frame_bundle(destination + k * image, source + k * transfer,
                                               entry_of(side, items, static_cast<size_t>(k), k * transfer), frame));
    return ZYRA_OK;
  }
  std::memcpy(destination, source, static_cast<size_t>(std::max(property_int(*this, prop_id::image_framebytes), 0)));
  const int32_t active = m_activeView != nullptr ? active_subview_index() : -1;
  const uint8_t* saved = side.saved;
  for (size_t k = 0; k < items.size() && saved != nullptr; ++k) {
    const side_region& item = items[k];
    if (item.bytes > 0 && (active < 0 || static_cast<int32_t>(k) == active))
      std::memcpy(destination + item.offset, saved, static_cast<size_t>(item.bytes));
    saved += std::max(item.bytes, 0);
  }
  return ZYRA_OK;
}

result viewmulti::copy_timestamps(std::span<uint8_t> block, uint32_t) {
  if (block.size() < time_stamp_block_bytes) return ZYRAERR_INVALIDPARAM;
  auto request = read_block<stamp_range_block>(block);
  request.copied = 0;
  request.producer = readable_int(m_properties, prop_index::time_stamp_producer).value_or(0);
  int32_t camera = 0;
  result answer = named_camera(request.options, camera);
  if (answer.succeeded() && (request.entry_bytes < time_stamp_bytes || request.array == nullptr))
    answer = ZYRAERR_INVALIDPARAM;
  if (answer.succeeded() && request.wanted >= 1) {
    // A camera named reads its stamps of the combined frames, in the combined tables' ring.
    viewbase& tablesOf = camera == 0 && m_activeView != nullptr ? *m_activeView : *this;
    const stamp_window window =
        stamp_window::of(get_latestframe(false), tablesOf.m_bufferLayoutB, tablesOf.m_bufferLayoutA);
    answer = copy_range(window, request,
                        camera > 0 ? m_views[static_cast<size_t>(camera - 1)].adapter->m_timeStamps
                                   : tablesOf.m_deviceFrameTables.time_stamps,
                        request.entry_bytes);
  }
  write_block(block, request);
  return answer;
}

result viewmulti::copy_framestamps(std::span<uint8_t> block, uint32_t) {
  if (block.size() < frame_stamp_block_bytes) return ZYRAERR_INVALIDPARAM;
  auto request = read_block<stamp_range_block>(block.first(frame_stamp_block_bytes));
  request.copied = 0;
  int32_t camera = 0;
  result answer = named_camera(request.options, camera);
  if (answer.succeeded() && (request.array == nullptr || request.wanted < 1)) answer = ZYRAERR_INVALIDPARAM;
  if (answer.succeeded()) {
    const stamp_window window = stamp_window::of(get_latestframe(false), m_bufferLayoutB, m_bufferLayoutA);
    answer = copy_range(
        window, request,
        camera > 0 ? m_views[static_cast<size_t>(camera - 1)].adapter->m_frameStamps : m_deviceFrameTables.frame_stamps,
        sizeof(int32_t));
  }
  write_block(block.first(frame_stamp_block_bytes), request);
  return answer;
}

result viewmulti::get_framestamp(int32_t frame, int32_t& stamp, bool) {
  const std::vector<int32_t>& slots = m_deviceFrameTables.slots;
  const int32_t count = frame_table_count();
  // The frame path writes an entry while the host reads it: each is read whole.
  stamp = slots.empty()
              ? 0
              : std::atomic_ref(
                    const_cast<int32_t&>(
                        slots[static_cast<size_t>(ring_position(frame, std::min<int64_t>(count, std::ssize(slots))))]))
                    .load(std::memory_order_relaxed);
  return ZYRA_OK;
}

result viewmulti::get_framebuffer(int32_t frame, uint8_t*& pointer, int32_t& stamp, bool) {
  const int32_t newest = get_latestframe(false);
  if (!m_directFrames.empty()) {
    if (!is_frame_retained(m_directCount, newest - frame)) return ZYRAERR_FRAMEGONE;
    pointer = m_directFrames[static_cast<size_t>(ring_position(frame, m_directCount))];
  } else if (m_owner == nullptr || !m_owner->find_frame_pointer(newest, frame, pointer)) {
    return ZYRAERR_FRAMEGONE;
  }
  return get_framestamp(frame, stamp, false);
}

result viewmulti::build_viewimageinfo(std::vector<viewimageinfo>&) { return ZYRAERR_NOTIMPLEMENT; }

result viewmulti::get_frameimage(int32_t frame, uint8_t*& pointer, bool from_owner) {
  const int32_t newest = get_latestframe(false);
  if (from_owner)
    return m_owner != nullptr && m_owner->find_frame_pointer(newest, frame, pointer) ? result{ZYRA_OK}
                                                                                     : result{ZYRAERR_FRAMEGONE};
  if (m_directFrames.empty() || !is_frame_retained(m_directCount, newest - frame)) return ZYRAERR_FRAMEGONE;
  pointer = m_directFrames[static_cast<size_t>(ring_position(frame, m_directCount))];
  return ZYRA_OK;
}

result viewmulti::get_viewlayout(int32_t& layout) {
  layout = is_framebundle_on() && !is_bundle_inonebuffer() ? 2 : 1;
  return ZYRA_OK;
}

}  // namespace zyra
