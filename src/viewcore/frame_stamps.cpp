// How the host reads captured frames back from a grabber view: stamp ranges from the per-frame
// tables, a frame's pointer, image and stamp, the bytes a frame takes in a record file, the
// properties a record file keeps per session, and the frame entries the combined view aligns by.
//
// These run on host threads under the camera object's frame-access mutex while the frame path
// writes the tables; the tables have no lock of their own, and a frame's entries become visible
// before its number is published.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "viewcore/device_values.h"
#include "viewcore/frame_publish.h"
#include "viewcore/frame_window.h"
#include "viewcore/grab_data_blocks.h"
#include "viewcore/grab_view.h"
#include "viewcore/stamp_decoding.h"

namespace zyra {

// ---- Stamp ranges ----

namespace {
template <typename Value>
result copy_stamp_range(viewgrab& view, stamp_range_block& block, const std::vector<Value>& table, std::size_t stride) {
  const stamp_window window = stamp_window::of(view.get_latestframe(false), view.m_bufferLayoutB, view.m_bufferLayoutA);
  const result count = window.count_from(block.first, block.wanted);
  if (count.failed()) return count;
  auto* out = static_cast<uint8_t*>(block.array);
  for (int32_t i = 0; i < count.code(); ++i) {
    const int32_t slot = window.slot_of(int64_t{block.first} + i);
    if (static_cast<std::size_t>(slot) >= table.size()) return ZYRAERR_UNREACH;
    const Value value = table[static_cast<std::size_t>(slot)];
    std::memcpy(out + stride * static_cast<std::size_t>(i), &value, sizeof value);
    ++block.copied;
  }
  return ZYRA_OK;
}
}  // namespace

result viewgrab::copy_timestamps(std::span<uint8_t> block, uint32_t /*flag*/) {
  if (block.size() < time_stamp_block_bytes) return ZYRAERR_INVALIDPARAM;
  auto request = read_block<stamp_range_block>(block);
  request.copied = 0;
  request.producer = readable_int(m_properties, prop_index::time_stamp_producer).value_or(0);
  result answer = ZYRAERR_INVALIDPARAM;
  if (request.entry_bytes >= time_stamp_bytes && request.array != nullptr)
    answer = copy_stamp_range(*this, request, m_deviceFrameTables.time_stamps, request.entry_bytes);
  write_block(block, request);
  return answer;
}

result viewgrab::copy_framestamps(std::span<uint8_t> block, uint32_t /*flag*/) {
  if (block.size() < frame_stamp_block_bytes) return ZYRAERR_INVALIDPARAM;
  auto request = read_block<stamp_range_block>(block.first(frame_stamp_block_bytes));
  request.copied = 0;
  result answer = ZYRAERR_INVALIDPARAM;
  if (request.array != nullptr && request.wanted >= 1)
    answer = copy_stamp_range(*this, request, m_deviceFrameTables.frame_stamps, sizeof(int32_t));
  write_block(block.first(frame_stamp_block_bytes), request);
  return answer;
}

// ---- Frame pointers and stamps ----

namespace {
// The slot table keeps the frame number last published into each slot: that is a frame's stamp.
// The frame path writes an entry while a recording reads it to see whether its frame was
// overwritten, so each entry is read whole.
int32_t slot_stamp(const device_frame_tables& tables, int32_t slot) {
  if (static_cast<std::size_t>(slot) >= tables.slots.size()) return 0;
  return std::atomic_ref(const_cast<int32_t&>(tables.slots[static_cast<std::size_t>(slot)]))
      .load(std::memory_order_relaxed);
}

// No frame number is negative: a slot being refilled, or one not filled this capture, holds -1.
constexpr int32_t k_noHeldFrame = -1;
}  // namespace

result viewbase::get_heldframeslot(int32_t frame, int32_t& slot) const {
  const std::vector<int32_t>& slots = m_deviceFrameTables.slots;
  if (frame < 0) return ZYRAERR_FRAMEGONE;
  for (std::size_t at = 0; at < slots.size(); ++at) {
    if (std::atomic_ref(const_cast<int32_t&>(slots[at])).load(std::memory_order_relaxed) == frame) {
      slot = static_cast<int32_t>(at);
      return ZYRA_OK;
    }
  }
  return ZYRAERR_FRAMEGONE;
}

void viewbase::clear_heldframeslots() {
  for (int32_t& entry : m_deviceFrameTables.slots)
    std::atomic_ref(entry).store(k_noHeldFrame, std::memory_order_relaxed);
}

result viewgrab::get_framebuffer(int32_t frame, uint8_t*& pointer, int32_t& stamp, bool copy_mode) {
  const int32_t newest = get_latestframe(false);
  if (copy_mode) {
    if (m_owner == nullptr || !m_owner->find_frame_pointer(newest, frame, pointer)) return ZYRAERR_FRAMEGONE;
    stamp = slot_stamp(m_deviceFrameTables, ring_position(frame, m_frameCount));
    return ZYRA_OK;
  }
  if (m_bufferCount < 1 || !is_frame_retained(m_bufferCount, newest - frame)) return ZYRAERR_FRAMEGONE;
  // The grabber fills its buffers by its own count, which runs ahead of the frame's number once it
  // lost frames: the frame is in the buffer whose slot entry holds it, or in none.
  int32_t slot = 0;
  ZYRA_TRY(get_heldframeslot(frame, slot));
  if (slot >= m_bufferCount) return ZYRAERR_FRAMEGONE;
  if (!m_bufferList.empty()) {
    pointer = m_bufferList[static_cast<std::size_t>(slot) % m_bufferList.size()];
  } else {
    // The grab object keeps the frames; its lock only lends the address.
    uint8_t* held = nullptr;
    ZYRA_TRY(lock_data(held, nullptr, slot));
    pointer = held;
    unlock_data().ignore();  // the address stays valid while the buffers are attached
  }
  stamp = slot_stamp(m_deviceFrameTables, slot);
  return ZYRA_OK;
}

result viewgrab::get_framebuffer_withtime(int32_t frame, uint8_t*& pointer, int32_t& bytes, int32_t& stamp,
                                          bool copy_mode) {
  const result found = get_framebuffer(frame, pointer, stamp, copy_mode);
  if (found.succeeded()) bytes = static_cast<int32_t>(std::clamp<int64_t>(get_frame_databytes(pointer), 0, INT32_MAX));
  return found;
}

result viewgrab::get_frameimage(int32_t frame, uint8_t*& pointer, bool copy_mode) {
  int32_t unused = 0;
  ZYRA_TRY(get_framebuffer(frame, pointer, unused, copy_mode));
  if (copy_mode) return ZYRA_OK;
  int32_t top = 0;
  if (get_imagetop_offset(top).succeeded() && top > 0 && pointer != nullptr) pointer += top;
  return ZYRA_OK;
}

result viewgrab::get_framestamp(int32_t frame, int32_t& stamp, bool copy_mode) {
  // Outside the copy modes the slot entries follow the grabber's buffers: a frame still held
  // answers its own buffer's entry, one no buffer holds the entry its number's slot holds now.
  int32_t slot = 0;
  if (copy_mode || get_heldframeslot(frame, slot).failed())
    slot = ring_position(frame, copy_mode ? m_frameCount : m_bufferCount);
  stamp = slot_stamp(m_deviceFrameTables, slot);
  return ZYRA_OK;
}

result viewgrab::get_framestamp_direct(int32_t frame, int32_t& stamp, bool copy_mode) {
  return get_framestamp(frame, stamp, copy_mode);
}

// ---- Bytes of a frame in a record file ----

namespace {
// The header size word of a data-reduced frame: its image part.
constexpr std::size_t reduced_size_at = 12;
}  // namespace

int64_t viewgrab::get_frame_databytes(const uint8_t* frame) {
  const imageformat_cache& cache = m_imageFormatCache;
  const int64_t views = std::max(m_captureSnapshot.view_count, 1);
  // The frames were captured with the settings of the capture format, whatever changed since.
  const bool bundles_on = m_captureSnapshot.frame_bundle;
  const int64_t bundle = bundles_on ? std::max(m_captureSnapshot.bundle_number, 1) : 1;
  // The record writer asks while a stop sets capture flags: the capture's own flags are read.
  const bool host_frames = m_captureSnapshot.host_frames;
  int64_t image = 0;
  if (is_compression_on()) {
    image = 0;
  } else if (is_extraction_on()) {
    // The size word comes from the camera: one that does not fit the frame's buffer counts as 0.
    const std::span<const uint8_t> bytes = frame_bytes_of(*this, frame);
    uint32_t size = 0;
    if (bytes.size() >= reduced_size_at + sizeof size) std::memcpy(&size, bytes.data() + reduced_size_at, sizeof size);
    if (size > bytes.size()) size = 0;
    image = round_up_to(size, m_recordLayout.alignment);
  } else if (views >= 2) {
    if (can_capturedirect(false)) {
      image = cache.transfer_frame_bytes;
    } else if (bundles_on) {
      image = int64_t{cache.bundle_row_bytes} * cache.image_height * bundle * views;
    } else {
      for (int64_t v = 0; v < std::min<int64_t>(views, std::size(cache.views)); ++v)
        image += cache.views[v].frame_bytes;
    }
  } else if (m_parentView == nullptr && (host_frames || keeps_frames_indevice()) && bundles_on) {
    image = int64_t{cache.transfer_frame_bytes} * (m_captureSnapshot.bundle_in_one_buffer ? bundle : 1);
  } else if (m_parentView == nullptr && host_frames) {
    image = int64_t{cache.image_height} * cache.transfer_row_bytes;
  } else if (bundles_on) {
    image = bundle * cache.bundle_row_bytes * cache.image_height;
  } else {
    image = int64_t{cache.image_row_bytes} * cache.image_height;
  }
  if (m_captureSnapshot.host_buffers) return image;
  int32_t header = 0;
  if (get_frameheader_bytes(header, false).failed()) header = 0;
  return image + int64_t{header} * bundle * views;
}

// ---- Record properties ----

namespace {
constexpr uint32_t view_copy_step = 0x1000000;

// The readable properties of the model's list, each with its count of entries.
template <typename Visit>
bool walk_recordproperties(viewgrab& view, Visit&& visit) {
  if (view.m_modelPropertyIds == nullptr) return false;
  const int32_t views = view_count(view.m_properties);
  for (const uint32_t* id = view.m_modelPropertyIds; *id != 0 && static_cast<int32_t>(*id) > 0; ++id) {
    result error;
    zyra_property* property = view.find_property(error, static_cast<int32_t>(*id), 0, true, 0);
    if (property == nullptr || !property->is_readable()) continue;
    const bool per_view = property->get_attribute().has(prop_attr::has_views);
    if (!visit(*id, per_view ? views : 1, per_view)) return true;
  }
  return true;
}
}  // namespace

int32_t viewgrab::count_recordproperties() {
  int32_t count = 0;
  walk_recordproperties(*this, [&](uint32_t, int32_t entries, bool) {
    count += entries;
    return true;
  });
  return count;
}

bool viewgrab::list_recordproperties(std::span<uint32_t> ids) {
  std::size_t written = 0;
  bool overflow = false;
  const bool listed = walk_recordproperties(*this, [&](uint32_t id, int32_t entries, bool per_view) {
    for (int32_t v = 0; v < entries; ++v) {
      if (written >= ids.size()) {
        overflow = true;
        return false;
      }
      ids[written++] = per_view ? id + static_cast<uint32_t>(v + 1) * view_copy_step : id;
    }
    return true;
  });
  return listed && !overflow && written == ids.size();
}

// ---- Frame entries of the combined view ----

int32_t viewgrab::get_latestframeindex(int32_t ring) {
  const std::lock_guard locked(m_frameEntryLock);
  const std::size_t held = std::min(m_frameEntries.size(), static_cast<std::size_t>(std::max(m_bufferCount, 0)));
  return newest_entry_counter(std::span(m_frameEntries).first(held), ring);
}

bool viewgrab::find_frameindex(int32_t counter, bool untaken_only) {
  const std::lock_guard held(m_frameEntryLock);
  for (std::size_t k = 0; k < m_frameEntries.size(); ++k) {
    const frame_entry& entry = m_frameEntries[k];
    if (entry.first_value == counter && (!untaken_only || entry.taken == 0)) {
      m_foundEntryIndex = static_cast<int32_t>(k);
      m_foundEntryCounter = counter;
      return true;
    }
  }
  m_foundEntryIndex = -1;
  return false;
}

// A frame may land in the found entry between the search and the mark: that frame is not the one
// found and stays to be taken, and no entry is found any more.
void viewgrab::mark_frametaken() {
  const std::lock_guard held(m_frameEntryLock);
  if (m_foundEntryIndex < 0 || static_cast<std::size_t>(m_foundEntryIndex) >= m_frameEntries.size()) return;
  frame_entry& entry = m_frameEntries[static_cast<std::size_t>(m_foundEntryIndex)];
  if (entry.first_value == m_foundEntryCounter)
    entry.taken = 1;
  else
    m_foundEntryIndex = -1;
}

// Once the counter that the camera wrote into a buffer still reads as before, no later frame has
// landed there. The grabber may be writing the buffer meanwhile, so it reads the counter's bytes
// out itself: the few pixels at `m_counterOffset` that hold them, in the grabber's own pixel size,
// and none beyond the buffer's frame.
bool viewgrab::read_frameindex(int32_t buffer, int32_t& counter) {
  if (!m_frameTracking.has(frame_tracking::counters_in_frames) || buffer < 0 || m_grabber == nullptr ||
      m_stampMode == static_cast<int32_t>(stamp_byte_order::big_endian) ||
      m_stampMode == static_cast<int32_t>(stamp_byte_order::little_words))
    return false;
  const std::span<const uint8_t> frame = host_buffer_frame(buffer);
  const capture_format& format = m_captureFormat;
  if (frame.empty() || m_counterOffset < 0 || static_cast<size_t>(m_counterOffset) >= frame.size() ||
      format.width < 1 || format.source_row_bytes < format.width)
    return false;
  constexpr int32_t head_bytes = 8;  // the most that a counter takes at any sample width
  const int32_t pixel_bytes = format.source_row_bytes / format.width;
  const auto left = static_cast<int32_t>(std::min<size_t>(frame.size() - static_cast<size_t>(m_counterOffset),
                                                          static_cast<size_t>(head_bytes + pixel_bytes)));
  const int32_t pixels = std::min((head_bytes + pixel_bytes - 1) / pixel_bytes, left / pixel_bytes);
  if (pixels < 1) return false;
  std::array<uint8_t, 2 * head_bytes> head{};
  const int32_t row_bytes = pixels * pixel_bytes;
  if (row_bytes > static_cast<int32_t>(head.size()) ||
      m_grabber
          ->copy_calibframe(head.data(), static_cast<int32_t>(head.size()), frame.data() + m_counterOffset, 0, 0,
                            pixels, 1)
          .failed())
    return false;
  const uint32_t code = format.format_code;
  const int32_t read = decode_pixel_framecount(std::span<const uint8_t>(head.data(), static_cast<size_t>(row_bytes)), 0,
                                               imageformat_transfer_bits(code), imageformat_is_halfwidth(code));
  if (read < 0) return false;
  counter = read;
  return true;
}

// ---- Direct capture and record alignment ----

bool viewgrab::prepare_directheader_entries(framebuf& frames) {
  if (!has_directcapture_header(false)) return false;
  const int32_t offset = get_directcapture_offset();
  if (offset < 0 || offset >= frames.frame_bytes() || frames.frame_count() < 0) return false;
  // The set refuses a marker that would end beyond its frames.
  return frames.set_marker_offset(offset);
}

bool viewgrab::needs_recordalignment() {
  if (m_grabber == nullptr) return false;
  grab_channel_info info{};
  if (m_grabber->get_channel_info(&info).failed()) return false;
  // A coaxial IIDC2 link records its frames at the record alignment.
  return (static_cast<uint32_t>(info.feature_mask) & GRABCHANNEL_COAXIAL_IIDC2) != 0;
}

}  // namespace zyra
