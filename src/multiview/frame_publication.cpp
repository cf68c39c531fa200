// The combined camera's publication of its frames: each camera's record of a combined frame, the
// pair's own tables and the frame-ready reports.
#include <algorithm>
#include <cstring>

#include "multiview/combined_view.h"
#include "multiview/frame_assembly.h"
#include "viewcore/device_values.h"
#include "viewcore/frame_window.h"
#include "viewcore/property.h"

namespace zyra {

namespace {

// The later of two stamps: the low word (seconds) first, then the high word (microseconds).
bool is_later(int64_t stamp, int64_t than) {
  const auto low = static_cast<uint32_t>(stamp);
  const auto thanLow = static_cast<uint32_t>(than);
  if (low != thanLow) return low > thanLow;
  return static_cast<uint32_t>(static_cast<uint64_t>(stamp) >> 32) >
         static_cast<uint32_t>(static_cast<uint64_t>(than) >> 32);
}

}  // namespace

// Position of entry `entry` in tables of `size` entries: a ring of `own_ring` entries, or of the
// whole tables when 0.
size_t viewmulti::table_position(int64_t entry, int64_t size, int64_t own_ring) {
  return static_cast<size_t>(ring_position(entry, own_ring > 0 ? std::min(own_ring, size) : size));
}

// A camera's stamp and number for entry `entry` of the combined tables. A camera's image of a
// combined frame assembled from its own frames is the one in the slot it was copied from: its
// record is there, whatever the combined frame's index. The camera may be writing its next
// entries: each is read whole.
camera_stamp viewmulti::read_camera_stamp(const subview_entry& each, int64_t entry) {
  const device_frame_tables& tables = each.subview->m_deviceFrameTables;
  if (tables.time_stamps.empty() || tables.frame_stamps.empty()) return {};
  const int32_t from = each.counters.copied_from;
  const int64_t at = from >= 0 ? int64_t{from} * std::max(each.subview->m_bufferLayoutB, 1) : entry;
  const auto whole = [](const auto& table, int64_t position) {
    using value = std::remove_cvref_t<decltype(table[0])>;
    return std::atomic_ref(const_cast<value&>(table[static_cast<size_t>(ring_position(position, std::ssize(table)))]))
        .load(std::memory_order_relaxed);
  };
  return {.stamp = whole(tables.time_stamps, at), .number = whole(tables.frame_stamps, at), .valid = true};
}

// The camera's stamp and number go to its adapter's tables, where its own frame records read them.
void viewmulti::note_camera_stamp(subview_entry& each, int64_t entry, const camera_stamp& stamp, int64_t own_ring) {
  callback_fromview_viewmulti& tables = *each.adapter;
  if (!stamp.valid || tables.m_heldEntries.empty()) return;
  const size_t at = table_position(entry, std::ssize(tables.m_heldEntries), own_ring);
  std::atomic_ref(tables.m_timeStamps[at]).store(stamp.stamp, std::memory_order_relaxed);
  std::atomic_ref(tables.m_frameStamps[at]).store(stamp.number, std::memory_order_relaxed);
  std::atomic_ref(tables.m_heldEntries[at]).store(entry, std::memory_order_relaxed);
}

bool viewmulti::holds_entry(const subview_entry& each, int64_t entry, int64_t own_ring) {
  const std::vector<int64_t>& held = each.adapter->m_heldEntries;
  if (held.empty()) return false;
  return std::atomic_ref(const_cast<int64_t&>(held[table_position(entry, std::ssize(held), own_ring)]))
             .load(std::memory_order_relaxed) == entry;
}

// Each camera's stamp and number are noted for entry `entry`, which is then merged; a camera whose
// frame told its record gives that record.
void viewmulti::merge_entry(int64_t entry, int64_t host_index, int64_t own_ring, const told_records& told) {
  for (size_t k = 0; k < m_views.size(); ++k)
    note_camera_stamp(m_views[k], entry, told[k].value_or(read_camera_stamp(m_views[k], entry)), own_ring);
  merge_noted(entry, host_index, own_ring);
}

// A combined frame that both cameras' frame numbers made holds that number in both, whatever their
// tables say: a camera that reports each frame with its number puts none in its tables.
viewmulti::told_records viewmulti::numbers_assembled(int64_t entry) {
  told_records told;
  if (m_activeView != nullptr || (m_frameFlags & static_cast<uint32_t>(sync_flag::ready_carries_number)) == 0)
    return told;
  for (size_t k = 0; k < m_views.size(); ++k) {
    camera_stamp record = read_camera_stamp(m_views[k], entry);
    record.number = m_lastNumber;
    told[k] = record;
  }
  return told;
}

// The record that a camera delivered with its frame `frame` in the shared frame's data: its number,
// and the stamp the record put in its stamp ring. The camera writes no table entry for such a
// frame. Nothing when the camera reads no number from it.
std::optional<camera_stamp> viewmulti::delivered_record(const subview_entry& each, int32_t frame, uint8_t* data,
                                                        int32_t bytes) {
  viewbase& camera = *each.subview;
  if (data == nullptr || bytes <= 0) return std::nullopt;
  const result number = camera.get_framedata_number(std::span(data, static_cast<size_t>(bytes)));
  if (number.failed()) return std::nullopt;
  camera_stamp record = read_camera_stamp(each, frame);
  record.number = number.code();
  record.valid = true;
  if (stamp_time time; camera.m_frameTimes.get(frame, time)) record.stamp = stamp_word(time);
  return record;
}

// The later of the stamps that the cameras noted for entry `entry` and their common number (-1
// where they differ) become that entry of the pair's tables (in a ring of `own_ring` entries, or of
// the whole tables when 0) and `host_index` of the host's arrays.
void viewmulti::merge_noted(int64_t entry, int64_t host_index, int64_t own_ring) {
  int64_t stamp = 0;
  int32_t number = 0;
  bool first = true;
  bool same = true;
  for (const subview_entry& each : m_views) {
    if (!holds_entry(each, entry, own_ring)) continue;
    const callback_fromview_viewmulti& tables = *each.adapter;
    const size_t at = table_position(entry, std::ssize(tables.m_heldEntries), own_ring);
    const int64_t one = std::atomic_ref(const_cast<int64_t&>(tables.m_timeStamps[at])).load(std::memory_order_relaxed);
    const int32_t numbered =
        std::atomic_ref(const_cast<int32_t&>(tables.m_frameStamps[at])).load(std::memory_order_relaxed);
    if (first || is_later(one, stamp)) stamp = one;
    if (!first && numbered != number) same = false;
    number = numbered;
    first = false;
  }
  if (!same) number = -1;
  device_frame_tables& own = m_deviceFrameTables;
  if (!own.time_stamps.empty()) own.time_stamps[table_position(entry, std::ssize(own.time_stamps), own_ring)] = stamp;
  if (!own.frame_stamps.empty())
    own.frame_stamps[table_position(entry, std::ssize(own.frame_stamps), own_ring)] = number;
  store_frame_value64(static_cast<int32_t>(host_index), stamp);
  store_frame_value32(static_cast<int32_t>(host_index), number);
}

void viewmulti::mark_header() {
  if (m_frameBuffers == nullptr || !m_captureLookups.headerMarks || m_frameBuffers->frame_count() < 1) return;
  m_frameBuffers->put_marker(static_cast<int32_t>(ring_position(m_latestFrame.load(), m_frameBuffers->frame_count())));
}

void viewmulti::note_frame_index(int32_t newest, int32_t count) {
  std::vector<int32_t>& slots = m_deviceFrameTables.slots;
  if (slots.empty() || count < 1) return;
  // The host reads the entries on its own thread: each is written whole.
  std::atomic_ref(slots[static_cast<size_t>(ring_position(newest, std::min<int64_t>(count, std::ssize(slots))))])
      .store(newest, std::memory_order_relaxed);
}

int32_t viewmulti::frame_table_count() const { return m_directFrames.empty() ? m_frameCount : m_directCount; }

// The entries of frame `frame`'s bundle, each to the host's arrays at its own entry, or all at
// `host_index` when one is given.
void viewmulti::merge_bundle(int32_t frame, std::optional<int64_t> host_index) {
  const int32_t bundle = std::max(m_bufferLayoutB, 1);
  for (int64_t e = int64_t{frame} * bundle; e < int64_t{frame} * bundle + bundle; ++e)
    merge_entry(e, host_index.value_or(e));
}

// Frame `newest`, merged, becomes the newest: its index goes into the frame-index table of `count`
// entries and its header is marked, so that a host woken next finds the frame in the tables.
void viewmulti::publish_newest(int32_t newest, int32_t count) {
  note_frame_index(newest, count);
  viewbase::set_latestframe(this, newest, nullptr).ignore();  // the base only stores it
  mark_header();
}

// The last frame of a snap ends it: the owner hears of the end, and the stop is asked for by the
// caller once it holds none of the frame mutexes. True when the snap ended.
bool viewmulti::end_of_snap(int32_t frames) {
  const int32_t newest = m_latestFrame.load();
  if (frames <= 0 || ring_position(newest, frames) != frames - 1) return false;
  if (m_sequence == 0 && m_owner != nullptr) m_owner->on_capture_complete();
  if (!captures_alone() && m_owner != nullptr) m_owner->on_capture_end();
  for (subview_entry& entry : m_views) entry.subview->on_frameprocessed(m_sequence != 0);
  return m_sequence == 0;
}

void viewmulti::request_stop() {
  if (m_owner != nullptr) m_owner->request_capture_stop().ignore();  // the owner reports the stop itself
}

void viewmulti::publish_readyframe() {
  if (captures_alone()) return;
  if (publishes_own_frames(*this, m_activeView != nullptr)) {
    if (m_owner != nullptr) m_owner->on_frame_ready();
    return;
  }
  {
    sync_lock counting(m_readyMutex);
    for (const subview_entry& entry : m_views)
      if (entry.adapter->m_readyTaken.load() >= entry.adapter->m_readyCount.load()) return;
    for (subview_entry& entry : m_views) ++entry.adapter->m_readyTaken;
  }
  const int32_t newest = m_latestFrame.load() + 1;
  // The two-stream pair's frame was merged as both cameras gave it back.
  if (mode() != combine_mode::two_streams) merge_bundle(newest, std::nullopt);
  publish_newest(newest, frame_table_count());
  if (m_owner != nullptr) m_owner->on_frame_ready();
}

}  // namespace zyra
