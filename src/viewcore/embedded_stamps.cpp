// Capture-format preparation and the per-frame information of the grabber view: the stamps that
// cameras write into their frames, the per-frame information buffers that the grabber fills, and
// the bookkeeping restarted before each capture.
#include "viewcore/stamp_decoding.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "frames/frame_layout.h"
#include "viewcore/device_values.h"
#include "viewcore/frame_window.h"
#include "viewcore/grab_view.h"
#include "viewcore/record_link.h"

namespace zyra {

// ---- Stamps the camera writes into its frames ----

std::span<const uint8_t> viewgrab::host_buffer_frame(int32_t buffer) const {
  if (m_bufferList.empty() || m_bufferCount < 1) return {};
  const size_t index = static_cast<size_t>(buffer % m_bufferCount);
  if (index >= m_bufferList.size() || m_bufferList[index] == nullptr) return {};
  return {m_bufferList[index], static_cast<size_t>(std::max<int32_t>(m_bufferFrameBytes, 0))};
}

int32_t viewgrab::decode_buffer_counter(int32_t buffer) const {
  const std::span<const uint8_t> frame = host_buffer_frame(buffer);
  if (frame.empty()) return -1;
  const uint32_t code = m_captureFormat.format_code;
  return decode_pixel_framecount(frame, m_counterOffset, imageformat_transfer_bits(code),
                                 imageformat_is_halfwidth(code));
}

frame_entry* viewgrab::locked_frame_entry(int32_t buffer) {
  if (m_bufferCount < 1 || buffer < 0) return nullptr;
  const size_t index = static_cast<size_t>(buffer % m_bufferCount);
  return index < m_frameEntries.size() ? &m_frameEntries[index] : nullptr;
}

void viewgrab::read_embedded_stamp(int32_t frame, int32_t buffer) {
  if (buffer < 0) return;
  const std::span<const uint8_t> data = host_buffer_frame(buffer);
  if (m_stampMode == static_cast<int32_t>(stamp_byte_order::big_endian) ||
      m_stampMode == static_cast<int32_t>(stamp_byte_order::little_words)) {
    const auto order = static_cast<stamp_byte_order>(m_stampMode);
    const decoded_stamp block = parse_embedded_framestamp(data, m_counterOffset, order).value_or(decoded_stamp{});
    {
      const std::lock_guard held(m_frameEntryLock);
      frame_entry* entry = locked_frame_entry(buffer);
      if (entry == nullptr) return;
      *entry = {.buffer = buffer,
                .first_value = block.value_a,
                .stamp = static_cast<int32_t>(block.counter),
                .value_b = block.value_b,
                .taken = 0};
    }
    if (order == stamp_byte_order::little_words) keep_little_word_stamp(frame, block);
    return;
  }
  const int32_t counter = decode_buffer_counter(buffer);
  const std::lock_guard held(m_frameEntryLock);
  frame_entry* entry = locked_frame_entry(buffer);
  if (entry == nullptr) return;
  entry->buffer = buffer;
  entry->first_value = counter;
  entry->taken = 0;
}

// A camera that writes little-endian stamp blocks also stamps the device time and keeps value A and
// value B as the frame's stamps.
void viewgrab::keep_little_word_stamp(int32_t frame, const decoded_stamp& block) {
  if (m_frameTimes.kind() == stamp_kind::device_micros && m_frameTimes.slot_count() > 0)
    (void)m_frameTimes.put_counter(block.counter);
  if (m_frameIndexRingSize < 1 || frame < 0) return;
  const size_t slot = static_cast<size_t>(frame % m_frameIndexRingSize);
  put_frameindex(slot, block.value_a);
  if (slot < m_frameTable2.size()) std::atomic_ref(m_frameTable2[slot]).store(block.value_b, std::memory_order_relaxed);
}

// ---- Per-frame information of the grabber ----

namespace {

// The entry forms of the grabber's per-frame information.
struct frameinfo_form {
  int32_t words;
  int32_t bytes;
  int32_t kind;  // as `get_frameinfo_format` answers it
};
constexpr frameinfo_form short_frameinfo{.words = 2, .bytes = 8, .kind = 2};
constexpr frameinfo_form extended_frameinfo{.words = 4, .bytes = 16, .kind = 4};

// Byte offsets in an entry.
constexpr size_t short_seconds_at = 0;
constexpr size_t short_micros_at = 4;
constexpr size_t extended_stamp_at = 0;
constexpr size_t extended_seconds_at = 8;
constexpr size_t extended_micros_at = 12;

int32_t read_i32(const uint8_t* p) {
  int32_t value = 0;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

result viewgrab::setup_grabber_frameinfo(int32_t count) {
  if (!has_grabber_frameinfo()) return ZYRAERR_NOTSUPPORT;
  if (count < 0) return ZYRAERR_INVALIDVALUE;
  return hand_frameinfo_buffers(count);
}

// Allocates `count` zeroed entries of the grabber's form and hands them to the grabber; on a refusal
// everything is freed again and the grabber's answer returned.
result viewgrab::hand_frameinfo_buffers(int32_t count) {
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  const frameinfo_form form = is_grabber_frameinfo_extended() ? extended_frameinfo : short_frameinfo;
  try {
    m_frameInfoBuffer.assign(static_cast<size_t>(count) * static_cast<size_t>(form.bytes), 0);
    m_frameInfoPointers.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    (void)free_grabber_frameinfo();
    return ZYRAERR_NOMEMORY;
  }
  m_frameInfoWords = form.words;
  m_frameInfoBytes = form.bytes;
  m_frameInfoCount = count;
  for (size_t i = 0; i < m_frameInfoPointers.size(); ++i)
    m_frameInfoPointers[i] = m_frameInfoBuffer.data() + i * static_cast<size_t>(form.bytes);
  const result handed = m_grabber->set_transferbuffer(reinterpret_cast<void* const*>(m_frameInfoPointers.data()), count,
                                                      form.words, form.bytes);
  if (handed.failed()) (void)free_grabber_frameinfo();
  return handed;
}

result viewgrab::get_frameinfo_format(int32_t& kind, int32_t& bytes) {
  if (!has_grabber_frameinfo()) return ZYRAERR_NOTSUPPORT;
  const frameinfo_form form = is_grabber_frameinfo_extended() ? extended_frameinfo : short_frameinfo;
  kind = form.kind;
  bytes = form.bytes;
  return ZYRA_OK;
}

result viewgrab::free_grabber_frameinfo() {
  if (m_grabber != nullptr) (void)m_grabber->clear_transferbuffer();
  m_frameInfoPointers.clear();
  m_frameInfoBuffer.clear();
  m_frameInfoCount = 0;
  return ZYRA_OK;
}

void viewgrab::take_grabber_frameinfo(int32_t frame) {
  if (m_frameInfoPointers.empty() || m_frameInfoCount < 1 || frame < 0) return;
  const bool snapshot = m_frameInfoWords == extended_frameinfo.words && is_devicebuffer_snapshot(frame);
  const int32_t bundle = m_captureSnapshot.frame_bundle ? std::max(m_captureSnapshot.bundle_number, 1) : 1;
  for (int32_t i = 0; i < bundle; ++i) {
    const int64_t number = static_cast<int64_t>(frame) * bundle + i;
    const uint8_t* entry = m_frameInfoPointers[static_cast<size_t>(number % m_frameInfoCount)];
    if (m_frameInfoWords == extended_frameinfo.words)
      take_extended_frameinfo(static_cast<int32_t>(number), entry, snapshot);
    else
      take_short_frameinfo(entry);
  }
}

void viewgrab::take_short_frameinfo(const uint8_t* entry) {
  if (m_frameTimes.kind() != stamp_kind::unix_pair || m_frameTimes.slot_count() < 1) return;
  (void)m_frameTimes.put_pair(
      {.seconds = read_i32(entry + short_seconds_at), .microseconds = read_i32(entry + short_micros_at)});
}

void viewgrab::take_extended_frameinfo(int32_t number, const uint8_t* entry, bool snapshot) {
  if (m_frameIndexRingSize > 0) {
    const size_t slot = static_cast<size_t>(number % m_frameIndexRingSize);
    put_frameindex(slot, read_i32(entry + extended_stamp_at));
  }
  if (m_frameTimes.kind() != stamp_kind::unix_pair || m_frameTimes.slot_count() < 1) return;
  const stamp_time time{.seconds = read_i32(entry + extended_seconds_at),
                        .microseconds = read_i32(entry + extended_micros_at)};
  if (!snapshot) {
    (void)m_frameTimes.put_pair(time);
    return;
  }
  if (m_frameIndexRingSize < 1) return;
  const int32_t slot = number % m_frameIndexRingSize;
  if (slot < m_frameTimes.slot_count()) (void)m_frameTimes.set_pair(slot, time);
}

void viewgrab::take_pending_frameinfo(int32_t frame) {
  if (m_grabber != nullptr) (void)m_grabber->control_1cb0(frame);
  take_grabber_frameinfo(frame);
}

// ---- Capture-format preparation ----

namespace {

// Where the five image values go.
struct image_value {
  uint32_t id;
  int32_t viewgrab::*member;
};
constexpr std::array<image_value, 5> image_values = {{
    {prop_id::image_framebytes, &viewgrab::m_imageFrameBytes},
    {prop_id::image_width, &viewgrab::m_imageWidth},
    {prop_id::image_rowbytes, &viewgrab::m_imageRowBytes},
    {prop_id::image_height, &viewgrab::m_imageHeight},
    {prop_id::image_pixel_type, &viewgrab::m_imagePixelType},
}};

// The transfer counters that restart with every capture.
constexpr std::array<uint32_t, 2> transfer_counters = {prop_index::transfer_info_frame_count,
                                                       prop_index::transfer_info_lost_count};

}  // namespace

result viewgrab::setup_captureformat(int32_t& frames) {
  begin_capture_events();  // before the rings restart for the new capture
  ZYRA_TRY(read_image_values());
  ZYRA_TRY(take_capture_snapshot());
  ZYRA_TRY(prepare_imageproc_format());
  restart_frame_times();
  m_frameIndexRingPos = -1;
  m_frameIndexPushed.store(0, std::memory_order_relaxed);
  clear_heldframeslots();  // the last capture's frames are no longer the host's
  reset_retain_margin();
  m_retainLastAge = 0;
  if (is_record_alive()) record_sync_from_camera(*m_recordFile).ignore();  // the session records with what it has
  m_framesToGo = frames;
  m_nextGrabberFrame = 0;
  clear_transfer_counters();
  m_transferAbort.store(false);
  open_readyframes();
  return ZYRA_OK;
}

result viewgrab::read_image_values() {
  for (const image_value& row : image_values) {
    double value = 0;
    if (prop_getvalue(row.id, value, 0, true).failed()) return ZYRAERR_UNREACH;
    this->*row.member = truncated_int(value);
  }
  return ZYRA_OK;
}

result viewgrab::take_capture_snapshot() {
  capture_snapshot snapshot;
  snapshot.capture_mode = readable_int(m_properties, prop_index::capture_mode).value_or(1);
  snapshot.image_top_offset = readable_int(m_properties, prop_index::image_top_offset_bytes).value_or(0);
  snapshot.image_frame_bytes = m_imageFrameBytes;
  snapshot.time_stamp_producer = readable_int(m_properties, prop_index::time_stamp_producer).value_or(0);
  snapshot.frame_index_by_events =
      readable_equals(m_properties, prop_index::frame_stamp_producer, propvalue::frame_stamp_producer::zyra_module);
  snapshot.view_count = view_count(m_properties);
  snapshot.frame_bundle = is_framebundle_on();
  snapshot.bundle_number =
      snapshot.frame_bundle ? std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1) : 1;
  snapshot.bundle_in_one_buffer = is_bundle_inonebuffer();
  snapshot.data_reduction = is_datareduction_on();
  snapshot.unpack_12bit = needs_unpack12bit();
  snapshot.host_frames = m_captureFlags.has(capture_flag::direct_to_host);
  snapshot.host_buffers = m_captureFlags.has(capture_flag::host_buffers_attached);
  m_captureSnapshot = snapshot;
  fix_frameindex_fill(snapshot.frame_index_by_events, snapshot.bundle_in_one_buffer);
  return ZYRA_OK;
}

// The stamp ring starts afresh: the host clocks are read now and no stamp is held.
void viewgrab::restart_frame_times() {
  int32_t event = 0;
  if (get_timestamp_event(event).succeeded()) m_frameTimes.set_stamp_event(event);
  (void)prepare_device_stamps();
  m_frameTimes.start();
  m_hostStamps.restart();
}

void viewgrab::clear_transfer_counters() {
  for (const uint32_t index : transfer_counters) {
    zyra_property* counter = m_properties.device(index);
    if (counter != nullptr && counter->is_readable()) counter->set_value(0);
  }
}

// ---- Hand-offs to the record file ----

result viewgrab::check_record_room() {
  if (!is_record_alive()) return ZYRAERR_RECFAILOPEN;
  if (record_frame_count(*m_recordFile) >= record_frame_limit(*m_recordFile)) return ZYRAERR_RECSESSIONFULL;
  return ZYRA_OK;
}

result viewgrab::record_frame(int32_t frame) {
  ZYRA_TRY(check_record_room());
  // Queuing the blank wakes the writer.
  if (record_queue_lost(*m_recordFile, frame).failed()) return ZYRAERR_RECFAILWRITE;
  return ZYRA_OK;
}

// The frame stays lent from the camera object's set until its next lend, so that the writer finds
// its bytes unchanged.
result viewgrab::record_frame_by_index(int32_t index) {
  if (m_frameBuffers == nullptr) return ZYRAERR_NOTREADY;
  ZYRA_TRY(check_record_room());
  const uint8_t* frame = m_frameBuffers->lock_frame(index);
  if (frame == nullptr) return ZYRAERR_INVALIDPARAM;
  const int64_t bytes = std::clamp<int64_t>(get_frame_databytes(frame), 0, m_frameBuffers->frame_bytes());
  const auto data = std::as_bytes(std::span<const uint8_t>(frame, static_cast<size_t>(bytes)));
  // Queuing the write wakes the writer.
  if (record_queue_buffer(*m_recordFile, data).failed()) return ZYRAERR_RECFAILWRITE;
  return ZYRA_OK;
}

// The time of stamp `number` as the record tables keep it; 0 when it has left the ring.
int64_t viewgrab::frame_time_word(int64_t number) {
  stamp_time time;
  if (number < 0 || number > INT32_MAX || !m_frameTimes.get(static_cast<int32_t>(number), time)) return 0;
  return stamp_word(time);
}

// One entry a frame of the bundle: frames of a bundle in one buffer, and device-timed frames, have
// stamps of their own; otherwise the bundle shares the time of its frame and counts on from its stamp.
result viewgrab::record_frameinfo(int32_t record_frame, int32_t frame) {
  if (!is_record_alive()) return ZYRAERR_RECFAILOPEN;
  recfile& file = *m_recordFile;
  const int32_t views = std::max(m_bufferLayoutB, 1);
  const auto ring_value = [this](int64_t number) {
    if (m_frameIndexRingSize < 1) return 0;
    const auto slot =
        static_cast<size_t>(((number % m_frameIndexRingSize) + m_frameIndexRingSize) % m_frameIndexRingSize);
    return frameindex_at(slot);
  };
  const bool in_one_buffer = m_captureSnapshot.bundle_in_one_buffer;  // the frame path reads no property
  const bool own_stamps = in_one_buffer || m_frameTimes.kind() == stamp_kind::device_micros;
  for (int32_t i = 0; i < views; ++i) {
    if (own_stamps) {
      const int64_t d = in_one_buffer ? int64_t{frame} - views + 1 + i : int64_t{frame} * views + i;
      record_set_stamps(file, 0, i, ring_value(d), frame_time_word(d));
    } else {
      record_set_stamps(file, 0, i, views * ring_value(frame) + i, frame_time_word(frame));
    }
  }
  return record_queue_frame(file, record_frame, record_stamp_bytes(file));
}

}  // namespace zyra
