// What travels with each frame besides its pixels: the fixed sizes a record file takes for this
// view, the per-frame information block (frame numbers, time stamps, header entries and values per
// view), the per-frame arrays and tables of a capture, the host's stamp tables, the retention test of
// the capture ring, the model features and the owner notifications held back by the capture path.

#include <algorithm>
#include <cstring>

#include "viewcore/frame_info.h"

#include "base/model_tables.h"
#include "viewcore/device_values.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {

// The camera block of a record file and the index entry of every further frame.
inline constexpr int64_t record_camera_block_bytes = 216;
inline constexpr int64_t record_frame_entry_bytes = 88;
// A request's extra entries and bytes each come with a small header of their own.
inline constexpr int64_t request_entry_bytes = 12;
inline constexpr int64_t request_entries_head_bytes = 20;
inline constexpr int64_t request_extra_head_bytes = 16;
inline constexpr uint32_t metadata_request_camera_block = 0x10;

inline constexpr int32_t header_entry_bytes_per_view = 8;

int32_t clamp_size(int64_t bytes) { return static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, INT32_MAX)); }

int64_t header_blocks_size(const record_layout& layout) {
  using block = record_block_length;
  int64_t sum = 0;
  for (block which : {block::end_marker, block::session_index, block::directory, block::metadata_index_record,
                      block::camera_info_reference, block::frame_stamp_info, block::time_stamp_info,
                      block::header_entry_info, block::camera_info_part_a, block::camera_info_part_b})
    sum += block_length(layout, which);
  return sum;
}

int64_t further_frames_size(int32_t frames) { return record_frame_entry_bytes * std::max(frames - 1, 0); }

// Entry `entry` of a table of views × frames entries; a caller that counts frames asks for a view's
// first entry.
// A bundle factor below 1 counts as one entry a frame, as the capture path sizes the tables.
template <typename T>
result lookup_entry(const std::vector<T>& table, int32_t entry, bool counts_frames, int32_t bundle, int32_t frames,
                    T& out) {
  const int64_t views = std::max(bundle, 1);
  const int64_t size = views * frames;
  if (table.empty() || size <= 0) return ZYRAERR_UNREACH;
  int64_t index = (counts_frames ? entry * views : entry) % size;
  if (index < 0) index += size;
  if (index >= static_cast<int64_t>(table.size())) return ZYRAERR_UNREACH;
  out = table[static_cast<size_t>(index)];
  return ZYRA_OK;
}

// Writes `count` items into each view's run of a part; zeros when the caller has none.
template <typename T>
void fill_runs(uint8_t* part, const T* items, int32_t count, int32_t views, int32_t run) {
  const size_t bytes = sizeof(T) * static_cast<size_t>(count);
  for (int32_t view = 0; view < views; ++view) {
    uint8_t* into = part + sizeof(T) * static_cast<size_t>(run) * view;
    if (items != nullptr) {
      std::memcpy(into, items, bytes);
    } else {
      std::memset(into, 0, bytes);
    }
  }
}

}  // namespace

frameinfo_layout layout_frameinfo(int32_t entries, int32_t views, bool header_entries) {
  frameinfo_layout layout;
  const int32_t header_bytes = header_entries ? header_entry_bytes_per_view * views : 0;
  layout.present = {true, true, header_entries, true};
  layout.offset = {0, 4 * entries, header_entries ? 12 * entries : 0, 12 * entries + header_bytes};
  layout.bytes = 16 * entries + header_bytes;
  return layout;
}

int64_t record_fixed_bytes(const record_layout& layout, int32_t frames) {
  return header_blocks_size(layout) + round_up_to(record_camera_block_bytes, layout.alignment) +
         further_frames_size(frames);
}

// A refusal widens the margin by how far the host fell behind since the last one, up to half the
// ring; the first frame handed out again narrows it back to one.
bool retain_frame(retain_state& state, int32_t ring_size, int32_t age) {
  if (age < ring_size - state.margin) {
    state.margin = 1;
    state.last_age = 0;
    return true;
  }
  if (age >= state.last_age) state.margin += (state.last_age == 0 || age == state.last_age) ? 1 : age - state.last_age;
  state.margin = std::min(state.margin, ring_size / 2);
  state.last_age = age;
  return false;
}

// ---- Fixed sizes of a record file ----

int32_t viewbase::frame_metadata_size(int32_t frames) const {
  return clamp_size(record_fixed_bytes(m_recordLayout, frames));
}

int32_t viewbase::request_metadata_size(uint32_t flags, int32_t entries, int32_t extra_bytes, int32_t frames) const {
  int64_t size = header_blocks_size(m_recordLayout) + further_frames_size(frames);
  if (entries > 0) size += request_entry_bytes * entries + request_entries_head_bytes;
  if (extra_bytes > 0) size += int64_t{extra_bytes} + request_extra_head_bytes;
  if ((flags & metadata_request_camera_block) != 0)
    size += round_up_to(record_camera_block_bytes, m_recordLayout.alignment);
  return clamp_size(size);
}

int32_t viewbase::metadata_index_size(int32_t frames) const {
  return clamp_size(block_length(m_recordLayout, record_block_length::metadata_index_record) * frames);
}

int32_t viewbase::metadata_frames_size(int32_t value_bytes, int32_t frames) const {
  const int64_t index = block_length(m_recordLayout, record_block_length::metadata_index_record);
  return clamp_size((int64_t{value_bytes} + index + request_entry_bytes) * frames);
}

int32_t viewbase::file_header_size() const {
  return clamp_size(block_length(m_recordLayout, record_block_length::file_header) +
                    block_length(m_recordLayout, record_block_length::end_marker));
}

void viewbase::set_record_alignment(uint32_t alignment) {
  if (needs_recordalignment()) recfile_set_alignment(m_recordLayout, alignment);
}

// ---- The per-frame information block ----

result viewbase::alloc_frameinfo_block() {
  const int32_t views = view_count(m_properties);
  const int32_t bundle = is_bundle_inonebuffer() ? 1 : std::max(m_bufferLayoutB, 1);
  const int32_t entries = bundle * views;
  const frameinfo_layout layout = layout_frameinfo(entries, views, has_directheader_entries());
  m_frameInfoViews = views;
  m_frameInfoEntries = entries;
  for (int32_t part = part_frame_numbers; part <= part_values; ++part)
    m_frameInfoLayout[part] = {.present = layout.present[part], .offset = layout.offset[part]};
  const size_t size = static_cast<size_t>(layout.bytes);
  if (m_frameMetadata.size() != size) m_frameMetadata.assign(size, 0);
  return ZYRA_OK;
}

const uint8_t* viewbase::fill_frameinfo_block(int32_t count, const int32_t* frame_numbers, const int64_t* time_stamps,
                                              std::span<const uint8_t> header, const int32_t* values) {
  const int32_t views = std::max(m_frameInfoViews, 1);
  const int32_t run = m_frameInfoEntries / views;
  if (m_frameMetadata.empty() || count < 0 || count > run) return nullptr;
  uint8_t* block = m_frameMetadata.data();
  fill_runs(block + m_frameInfoLayout[part_frame_numbers].offset, frame_numbers, count, views, run);
  fill_runs(block + m_frameInfoLayout[part_time_stamps].offset, time_stamps, count, views, run);
  if (m_frameInfoLayout[part_header_entries].present) {
    uint8_t* into = block + m_frameInfoLayout[part_header_entries].offset;
    const size_t room = static_cast<size_t>(header_entry_bytes_per_view) * views;
    const size_t given = std::min(room, header.size());
    if (given > 0) std::memcpy(into, header.data(), given);
    std::memset(into + given, 0, room - given);
  }
  fill_runs(block + m_frameInfoLayout[part_values].offset, values, count, views, run);
  return block;
}

bool viewbase::get_frameinfo_offset(int32_t part, int32_t& offset) const {
  if (part < part_frame_numbers || part > part_values || !m_frameInfoLayout[part].present) return false;
  offset = m_frameInfoLayout[part].offset;
  return true;
}

int32_t viewbase::aligned_frameinfo_size() const {
  if (!m_captureFlags.has(capture_flag::host_buffers_attached)) return 0;
  const int64_t alignment = round_up_to(m_frameHeaderAlign, m_recordLayout.alignment);
  return clamp_size(round_up_to(static_cast<int64_t>(m_frameMetadata.size()), alignment));
}

// ---- Per-frame arrays and tables ----

result viewbase::alloc_frame_arrays(int32_t frames) {
  if (frames < 0) return ZYRAERR_INVALIDPARAM;
  stamp_kind kind = stamp_kind::host_counter;
  get_timestamp_kind(kind).ignore();  // the base and the drivers always answer a kind
  if (!m_frameTimes.create(kind, frames)) return ZYRAERR_NOMEMORY;
  m_frameIndexRingSize = frames;
  m_frameIndexRingPos = -1;
  m_frameIndexPushed.store(0, std::memory_order_relaxed);
  m_frameIndexRing.assign(static_cast<size_t>(frames), 0);
  m_frameTable2.assign(static_cast<size_t>(frames), 0);
  m_frameTable3.assign(static_cast<size_t>(frames), 0);
  return ZYRA_OK;
}

void viewbase::free_frame_arrays() {
  if (m_frameIndexRingSize == 0) return;
  m_frameTimes.free();
  m_frameIndexRing.clear();
  m_frameTable2.clear();
  m_frameTable3.clear();
  m_frameIndexRingSize = 0;
}

result viewbase::lookup_time_stamp(int32_t entry, bool counts_frames, int64_t& stamp) const {
  return lookup_entry(m_deviceFrameTables.time_stamps, entry, counts_frames, m_bufferLayoutB, m_bufferLayoutA, stamp);
}

result viewbase::lookup_frame_stamp(int32_t entry, bool counts_frames, int32_t& stamp) const {
  return lookup_entry(m_deviceFrameTables.frame_stamps, entry, counts_frames, m_bufferLayoutB, m_bufferLayoutA, stamp);
}

result viewbase::lookup_camera_stamp(int32_t frame, int32_t& stamp) const {
  return lookup_entry(m_deviceFrameTables.camera_stamps, frame, true, m_bufferLayoutB, m_bufferLayoutA, stamp);
}

result viewbase::lookup_second_word(int32_t entry, bool counts_frames, int32_t& word) const {
  return lookup_entry(m_deviceFrameTables.second_words, entry, counts_frames, m_bufferLayoutB, m_bufferLayoutA, word);
}

// ---- The host's stamp tables ----

namespace {

template <typename T>
void store_at(T** cells, int32_t cell_count, T* values, int32_t value_count, int32_t frame, T value) {
  if (cells != nullptr && cell_count > 0) {
    const int32_t at = ((frame % cell_count) + cell_count) % cell_count;
    if (cells[at] != nullptr) *cells[at] = value;
  }
  if (values != nullptr && value_count > 0) values[((frame % value_count) + value_count) % value_count] = value;
}

}  // namespace

void viewbase::store_frame_value64(int32_t frame, int64_t value) {
  host_stamp_tables& tables = m_hostStampTables;
  store_at(tables.time_cells, tables.time_cell_count, tables.times, tables.time_count, frame, value);
}

void viewbase::store_frame_value32(int32_t frame, int32_t value) {
  host_stamp_tables& tables = m_hostStampTables;
  store_at(tables.stamp_cells, tables.stamp_cell_count, tables.stamps, tables.stamp_count, frame, value);
}

namespace {

template <typename T>
void install(T*& table, int32_t& table_count, T* given, int32_t count) {
  if (given == nullptr) return;
  table = given;
  table_count = count;
}

template <typename T>
void remove(T*& table, int32_t& table_count, bool asked) {
  if (!asked) return;
  table = nullptr;
  table_count = 0;
}

}  // namespace

// Each call installs the tables it is given; a null table leaves the one installed before.
void viewbase::set_external_tables64(int64_t** cells, int64_t* values, int32_t count) {
  install(m_hostStampTables.time_cells, m_hostStampTables.time_cell_count, cells, count);
  install(m_hostStampTables.times, m_hostStampTables.time_count, values, count);
}

void viewbase::set_external_tables32(int32_t** cells, int32_t* values, int32_t count) {
  install(m_hostStampTables.stamp_cells, m_hostStampTables.stamp_cell_count, cells, count);
  install(m_hostStampTables.stamps, m_hostStampTables.stamp_count, values, count);
}

void viewbase::clear_external_tables64(bool cells, bool values) {
  remove(m_hostStampTables.time_cells, m_hostStampTables.time_cell_count, cells);
  remove(m_hostStampTables.times, m_hostStampTables.time_count, values);
}

void viewbase::clear_external_tables32(bool cells, bool values) {
  remove(m_hostStampTables.stamp_cells, m_hostStampTables.stamp_cell_count, cells);
  remove(m_hostStampTables.stamps, m_hostStampTables.stamp_count, values);
}

// ---- Retention of frames in the capture ring ----

// A frame about to be overwritten by the device is refused.
bool viewbase::is_frame_retained(int32_t ring_size, int32_t age) {
  retain_state state{.margin = m_retainMargin, .last_age = m_retainLastAge};
  const bool retained = retain_frame(state, ring_size, age);
  m_retainMargin = state.margin;
  m_retainLastAge = state.last_age;
  return retained;
}

void viewbase::reset_retain_margin() { m_retainMargin = 1; }

// ---- Model features ----

void viewbase::load_model_features() {
  const model_feature_entry* entry =
      find_model_features(m_textModel != nullptr ? m_textModel : "", m_textCameraVersion);
  if (entry == nullptr) return;
  m_modelFeatures = entry;
  if (entry->display_name != nullptr) m_text012C = entry->display_name;
  const uint16_t processing = model_feature_value(*entry, model_feature_key::frame_processing);
  m_moduleOptions.set(module_option::setdata_during_capture,
                      model_feature_value(*entry, model_feature_key::live_host_data) != 0);
  m_moduleOptions.set(module_option::model_class1, processing == 1);
  m_moduleOptions.set(module_option::model_class2, processing == 2);
  m_moduleOptions.set(module_option::model_class4, processing == 4);
}

// ---- Owner notifications held back by the capture path ----

void viewbase::defer_viewevent10() { m_captureFlags.set(capture_flag::viewevent10_pending); }

// The argument travels in the high half of the event word, as with every view event.
// The notice is cleared before it is reported, so that one a worker raises meanwhile stays owed.
void viewbase::flush_viewevent10(int32_t argument, double value) {
  m_captureFlags.clear(capture_flag::viewevent10_pending);
  if (m_owner != nullptr)
    m_owner->on_view_event(make_view_event(view_event::capture_stopped, static_cast<uint16_t>(argument)), value);
}

void viewbase::flush_captureend() {
  m_captureFlags.clear(capture_flag::capture_end_pending);
  if (m_owner != nullptr) m_owner->on_capture_end();
}

result viewbase::request_capture_stop() {
  return m_owner != nullptr ? m_owner->request_capture_stop() : result{ZYRAERR_UNREACH};
}

result viewbase::set_driver_setting(int32_t value) {
  if (value < 0) return ZYRAERR_INVALIDVALUE;
  m_driverSetting = value;
  return ZYRA_OK;
}

result result_for_request_value(int32_t value) {
  if (value == 0) return ZYRAERR_NOTSUPPORT;
  return value < 0 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

frameinfo_place frameinfo_place_of(int32_t frame, int32_t buffer, int32_t frames_per_buffer, bool one_buffer,
                                   bool sub_camera) {
  const int32_t views = one_buffer ? 1 : std::max(frames_per_buffer, 1);
  const int32_t published = sub_camera ? buffer : frame;
  return {.stamp = buffer * views, .entry = published * views, .published = published, .views = views};
}

}  // namespace zyra
