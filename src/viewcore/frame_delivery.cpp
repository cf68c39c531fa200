// The base answers of frame delivery: the image-format cache, the sizes of frames and their headers
// in host buffers, the per-view image records of record files, the frame index ring and the mode
// questions of bundles and data reduction. The grabber base overrides the copy-out operations.

#include <algorithm>
#include <atomic>
#include <limits>

#include "frames/frame_copier.h"
#include "viewcore/device_values.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {

// A byte count or size as a cache word; the cache holds no negative sizes.
uint32_t cache_word(int64_t value) {
  return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<uint32_t>::max()));
}

cache_rect rect_of(const frameregion& region) {
  return {.x = cache_word(region.x),
          .y = cache_word(region.y),
          .width = cache_word(region.width),
          .height = cache_word(region.height)};
}

}  // namespace

result viewbase::store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                                   int32_t header_bytes) {
  imageformat_cache& cache = m_imageFormatCache;
  cache.full = rect_of(full);
  cache.transfer_header_bytes = cache_word(header_bytes);
  const int64_t transfer_row = imageformat_transfer_rowbytes(format, int64_t{full.width} + full.row_extra_pixels);
  cache.transfer_row_bytes = cache_word(transfer_row);
  cache.transfer_frame_bytes = cache_word(int64_t{header_bytes} + transfer_row * full.height);
  cache.region = rect_of(region);

  int32_t width = 0;
  int32_t height = 0;
  get_orientedsize(format, region, width, height).ignore();  // the base always answers the sizes
  const int64_t row_bytes = imageformat_rowbytes(format, width);
  const uint32_t frame_bytes = cache_word(row_bytes * height);
  cache.image_width = cache.output_width = cache_word(width);
  cache.image_height = cache.output_height = cache_word(height);
  cache.image_row_bytes = cache.buffer_row_bytes = cache.bundle_row_bytes = cache.output_row_bytes =
      cache_word(row_bytes);
  cache.image_frame_bytes = cache.buffer_frame_bytes = cache.bundle_frame_bytes = cache.output_frame_bytes =
      frame_bytes;
  cache.buffer_top_offset = 0;
  return ZYRA_OK;
}

result viewbase::get_framedataformat(uint32_t& form, bool) {
  form = static_cast<uint32_t>(frame_path::plain);
  return ZYRA_OK;
}

result viewbase::get_dataframebytes(int32_t& bytes) {
  double value = 0;
  ZYRA_TRY(prop_getvalue(static_cast<int32_t>(prop_id::image_framebytes), value, 0, true));
  bytes = truncated_int(value);
  return ZYRA_OK;
}

result viewbase::get_frameheader_bytes(int32_t& bytes, bool asked) {
  const bool direct_entries = has_directheader_entries() || has_directcapture_header(asked);
  bytes = frame_header_bytes(direct_entries, static_cast<int32_t>(m_recordLayout.alignment));
  return ZYRA_OK;
}

// A buffer entry holds the frame (in transfer layout when the grabber writes it straight in or the
// copier unpacks it later), then one frame header for each view and bundled frame. A bundle in one
// buffer takes as many transfer frames as it bundles; in image layout the driver has already
// recorded the whole bundle in the image frame bytes.
result viewbase::get_bufferframebytes(int32_t& bytes, bool) {
  const imageformat_cache& cache = m_imageFormatCache;
  int64_t total = cache.transfer_frame_bytes;
  const bool transfer_layout = can_capturedirect(false) || needs_unpack12bit();
  if (!transfer_layout) {
    total = cache.image_frame_bytes;
    if (static_cast<int32_t>(cache.frames_per_entry) > 0) total *= cache.frames_per_entry;
  }
  if (transfer_layout && is_bundle_inonebuffer()) {
    double frames = 0;
    ZYRA_TRY(prop_getvalue(static_cast<int32_t>(prop_id::framebundle_number), frames, 0, true));
    total *= std::max<int64_t>(truncated_int(frames), 0);
  }
  int32_t header = 0;
  get_frameheader_bytes(header, false).ignore();  // the base always answers a size
  total += int64_t{view_count(m_properties)} * std::max(m_bufferLayoutB, 1) * header;
  if (total > std::numeric_limits<int32_t>::max()) return ZYRAERR_NOMEMORY;
  bytes = static_cast<int32_t>(total);
  return ZYRA_OK;
}

result viewbase::get_auxdatabuffer(int32_t& bytes, int32_t& count) {
  bytes = 0;
  count = 0;
  return ZYRAERR_NOTSUPPORT;
}

result viewbase::get_framedata_size(int32_t& bytes) {
  bytes = 0;
  return ZYRA_OK;
}

result viewbase::get_viewlayout(int32_t& layout) {
  layout = 1;
  return ZYRA_OK;
}

uint32_t viewbase::get_metadata_alignment() { return m_recordLayout.alignment; }

result viewbase::get_timestamp_event(int32_t& event) {
  const bool line_or_tdi = is_sensormode_line() || is_sensormode_tdi();
  const host_event stamped = line_or_tdi || !m_eventCaps.has(host_event::exposure_end) ? host_event::frame_transferred
                                                                                       : host_event::exposure_end;
  event = static_cast<int32_t>(stamped);
  return ZYRA_OK;
}

result viewbase::get_timestamp_kind(stamp_kind& kind) {
  kind = stamp_kind::host_counter;
  return ZYRA_OK;
}

void viewbase::put_frameindex(size_t slot, int32_t value) {
  if (slot < m_frameIndexRing.size()) std::atomic_ref(m_frameIndexRing[slot]).store(value, std::memory_order_relaxed);
}

int32_t viewbase::frameindex_at(size_t slot) const {
  if (slot >= m_frameIndexRing.size()) return 0;
  // The ring's storage is the view's own and never read only.
  return std::atomic_ref(const_cast<int32_t&>(m_frameIndexRing[slot])).load(std::memory_order_relaxed);
}

void viewbase::fix_frameindex_fill(bool module_stamps, bool bundle_in_one_buffer) {
  int32_t fill = 0;
  if (module_stamps) fill = m_bufferLayoutB < 2 || bundle_in_one_buffer ? 1 : m_bufferLayoutB;
  m_frameIndexFill.store(fill, std::memory_order_relaxed);
}

// With frames bundled into separate entries, each bundled frame gets its own index.
result viewbase::push_frameindex(int32_t index) {
  const int32_t entries = frameindex_fill();
  const int32_t size = static_cast<int32_t>(m_frameIndexRing.size());
  if (entries < 1 || size == 0) return ZYRA_OK;
  for (int32_t i = 0; i < entries; ++i) {
    m_frameIndexRingPos = (m_frameIndexRingPos + 1) % size;
    if (m_frameIndexRingPos < 0) m_frameIndexRingPos = 0;
    put_frameindex(static_cast<size_t>(m_frameIndexRingPos), entries == 1 ? index : index * entries + i);
  }
  // The copy worker takes a frame only once its entries are here.
  m_frameIndexPushed.fetch_add(entries, std::memory_order_release);
  return ZYRA_OK;
}

bool viewbase::is_framebundle_on() {
  return readable_equals(m_properties, prop_index::framebundle_mode, propvalue::off_on::on);
}

bool viewbase::is_compression_on() {
  return readable_equals(m_properties, prop_index::compression_mode, propvalue::off_on::on);
}

bool viewbase::is_extraction_on() {
  return readable_equals(m_properties, prop_index::extraction_mode, propvalue::off_on::on);
}

bool viewbase::is_datareduction_on() { return is_compression_on() || is_extraction_on(); }

// ---- Per-view image records of record files ----

namespace {

inline constexpr int32_t viewimageinfo_bytes = static_cast<int32_t>(sizeof(viewimageinfo));

}  // namespace

result viewbase::build_viewimageinfo(std::vector<viewimageinfo>& records) {
  const imageformat_cache& cache = m_imageFormatCache;
  const int32_t views = view_count(m_properties);
  const bool reduced = is_datareduction_on();
  int32_t pixel_type = 0;
  datatype_to_pixeltype(pixel_type, false).ignore();  // always answers a type, 0 for none
  if (pixel_type == 0) pixel_type = propvalue::image_pixel_type::mono16;
  const bool bundles = is_framebundle_on();
  const bool direct_to_host = m_captureFlags.has(capture_flag::direct_to_host);
  int32_t header = 0;
  const bool has_header = get_frameheader_bytes(header, false).succeeded();

  records.assign(static_cast<size_t>(views), viewimageinfo{});
  for (viewimageinfo& record : records) {
    record.size = viewimageinfo_bytes;
    record.pixel_type = pixel_type;
    if (has_header) record.header_bytes = header;
  }

  if (views == 1) {
    viewimageinfo& record = records.front();
    if ((direct_to_host || keeps_frames_indevice()) && bundles) {
      if (reduced) {
        record.header_bytes = 0;
        return ZYRA_OK;
      }
      const int32_t bundle = is_bundle_inonebuffer() ? 1 : std::max(m_bufferLayoutB, 1);
      record.x = static_cast<int32_t>(cache.region.x);
      record.y = static_cast<int32_t>(cache.region.y);
      record.width = static_cast<int32_t>(cache.region.width);
      record.height = static_cast<int32_t>(cache.region.height);
      record.row_bytes = static_cast<int32_t>(cache.transfer_row_bytes);
      record.frame_bytes = static_cast<int32_t>(cache.transfer_frame_bytes / bundle);
      return ZYRA_OK;
    }
    record.width = static_cast<int32_t>(cache.image_width);
    record.height = static_cast<int32_t>(cache.image_height);
    if (reduced) {
      record.x = static_cast<int32_t>(cache.region.x);
      record.y = static_cast<int32_t>(cache.region.y);
      record.row_bytes = static_cast<int32_t>(cache.transfer_row_bytes);
    } else if (direct_to_host || (is_directcapture_restricted() && can_capturedirect(false))) {
      record.x = static_cast<int32_t>(cache.region.x);
      record.row_bytes = static_cast<int32_t>(cache.transfer_row_bytes);
    } else {
      record.row_bytes = static_cast<int32_t>(bundles ? cache.bundle_row_bytes : cache.image_row_bytes);
    }
    record.frame_bytes = static_cast<int32_t>(int64_t{record.row_bytes} * record.height);
    return ZYRA_OK;
  }

  // Two views: each record from the driver's entry of its view.
  const bool direct = can_capturedirect(false);
  const int32_t bundle_frames =
      bundles ? std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1) : 1;
  for (int32_t i = 0; i < views; ++i) {
    viewimageinfo& record = records[static_cast<size_t>(i)];
    const cache_view entry = i < 2 ? cache.views[i] : cache_view{};
    record.width = static_cast<int32_t>(entry.width);
    record.height = static_cast<int32_t>(entry.height);
    if (direct && reduced) {
      record.row_bytes = current_int(m_properties, prop_index::image_rowbytes);
      record.frame_bytes = static_cast<int32_t>(cache.transfer_frame_bytes);
    } else if (direct) {
      record.x = static_cast<int32_t>(entry.x);
      record.y = static_cast<int32_t>(entry.y);
      record.row_bytes = static_cast<int32_t>(cache.transfer_row_bytes);
      int64_t bytes = (int64_t{cache.transfer_frame_bytes} - cache.transfer_header_bytes) / views;
      if (i == views - 1) bytes += cache.transfer_header_bytes;  // the last view carries the header
      record.frame_bytes = static_cast<int32_t>(bytes / bundle_frames);
    } else {
      record.row_bytes = static_cast<int32_t>(bundles ? cache.bundle_row_bytes : entry.row_bytes);
      record.frame_bytes = static_cast<int32_t>(bundles ? cache.bundle_frame_bytes : entry.frame_bytes);
    }
  }
  return ZYRA_OK;
}

}  // namespace zyra
