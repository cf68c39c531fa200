// The camera side of capture: the acquisition command the grabber starts the camera with, the
// master pulse around it, and the frame footers the grabber delivers into a ring beside the frames,
// from which each completed frame gets the camera's time counter and frame number.
//
// The footer ring's layout, footer size and bundle count are fixed when capture is set up; the
// frame paths read footers without the view mutex and never reach the camera. One path per
// capture advances the footer counter: the frame-transferred event, or direct capture's publish.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "iidc2/common/acquisition_commands.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/host_stamps.h"
#include "zyra/errors.h"

namespace zyra {

// ---- Setting up ----

result viewiidc2::setup_captureformat(int32_t& frames) {
  m_footers.reset_counter();
  flags<iidc2_capture_option> options;
  if (frames >= 0) options |= iidc2_capture_option::counted_frames;
  if (m_quirkBits.has(iidc2_quirk::buffered_command)) options |= iidc2_capture_option::buffered;
  if (m_modelFlags.has(iidc2_model_flag::expanded_acquisition)) options |= iidc2_capture_option::expanded;
  ZYRA_TRY(m_grabber->set_item1007051(static_cast<int32_t>(options.value())));
  m_captureOptions = options;
  // What the frame paths read of the footers stays as it is now until the next setup.
  m_footerLayout = is_footer_format3() ? footer_layout::format3 : footer_layout::big_endian;
  m_footerBundle = bundle_number();
  m_footerDataReduction = is_datareduction_on();
  return viewgrab::setup_captureformat(frames);
}

result viewiidc2::setup_capture(int32_t kind, int32_t frames) {
  ZYRA_TRY(apply_subarray());
  std::array<int32_t, 4> subarray{};
  const bool fits = is_multiview() ? [&] {
    int32_t h2 = 0;
    int32_t v2 = 0;
    return get_view_subarrays(subarray, h2, v2);
  }()
                                   : get_current_subarray(subarray);
  if (!fits) return ZYRAERR_INVALIDSUBARRAY;
  return viewgrab::setup_capture(kind, frames);
}

stamp_kind viewiidc2::get_frameinfo_kind() {
  return m_footerSize != 0 ? stamp_kind::device_micros : stamp_kind::host_counter;
}

result viewiidc2::attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) {
  const result attached = viewgrab::attach_buffers(frames, count, kind);
  if (attached.failed()) return attached;
  if (m_frameIndexRingSize >= 0) attach_footer_ring(m_frameIndexRingSize).ignore();  // without footers the stamps are 0
  return attached;
}

result viewiidc2::attach_footer_ring(int32_t frames) {
  if (frames < 0) return ZYRAERR_INVALIDVALUE;
  if (m_footerSize == 0) {
    m_footers.release();
    return ZYRA_OK;
  }
  m_frameTimes.set_kind(stamp_kind::device_micros);
  if (!m_footers.make(static_cast<uint32_t>(m_footerSize), frames)) return ZYRA_OK;  // no ring: stamps 0
  return m_grabber->set_transferbuffer(m_footers.table(), m_footers.count(), footer_transfer_kind(m_stampMode),
                                       m_footerSize);
}

result viewiidc2::release_buffers() {
  ZYRA_TRY(viewgrab::release_buffers());
  return release_footer_ring();
}

result viewiidc2::release_footer_ring() {
  if (m_grabber != nullptr) m_grabber->clear_transferbuffer().ignore();  // the ring is freed either way
  m_footers.release();
  return ZYRA_OK;
}

// ---- Start and stop ----

result viewiidc2::start_capture_hook(int32_t frames) {
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  return record_view_start(*this, *m_regmap, m_captureOptions.value(), m_quirkBits.has(iidc2_quirk::software_start), 0);
}

result viewiidc2::stop_capture() { return record_view_stop(*this, *m_regmap, viewgrab::stop_capture()); }

result viewiidc2::stop_capture_hook(int32_t reason) {
  m_moduleOptions.clear(module_option::draining);
  viewgrab::stop_capture_hook(reason).ignore();  // it only clears the grabber's capture state
  // A camera started by software goes back to running free.
  if (m_quirkBits.has(iidc2_quirk::software_start) && is_triggersource_internal()) {
    apply_trigger_mode(0, 0, 0).ignore();
  }
  return ZYRA_OK;
}

// ---- Footers ----

iidc2footerstamp viewiidc2::parse_footer(int64_t entry) const {
  return zyra::parse_footer(m_footers.footer(entry), m_footerLayout);
}

void viewiidc2::store_camera_stamp(const iidc2footerstamp& stamp, int32_t slot) {
  m_frameTimes.put_counter(stamp.timeCounter);
  const auto at = static_cast<size_t>(slot);
  // The camera numbers its frames: that number is the frame's stamp, as the frame stamp producer
  // says, and the module numbers none of them itself.
  if (at < m_frameIndexRing.size()) put_frameindex(at, stamp.frameNumber);
  if (at < m_frameTable2.size()) std::atomic_ref(m_frameTable2[at]).store(stamp.frameNumber, std::memory_order_relaxed);
  if (at < m_frameTable3.size()) std::atomic_ref(m_frameTable3[at]).store(stamp.thirdWord, std::memory_order_relaxed);
}

void viewiidc2::take_footer(int32_t slot) { store_camera_stamp(parse_footer(slot), slot); }

// Every footer of a completed frame: one, or the frames of a bundle. The grabber writes a frame's
// footers before it reports the frame, so they are also there for a frame that the copy finds in
// the grabber's ring before its event.
result viewiidc2::collect_footers() {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return ZYRAERR_NOTSUPPORT;
  if (m_footerDataReduction || m_footers.empty()) return ZYRA_OK;  // no ring: no stamps
  m_footers.take_reported(m_footerBundle, [this](int32_t slot) { take_footer(slot); });
  return ZYRA_OK;
}

void viewiidc2::catch_up_devicestamps(int64_t end) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return m_hostStamps.catch_up(*this, end);
  if (m_footerDataReduction || m_footers.empty()) return;
  m_footers.take_through(end, [this](int32_t slot) { take_footer(slot); });
}

result viewiidc2::collect_camerastamps() { return collect_footers(); }

result viewiidc2::on_frametransferred(viewbase* /*source*/, uint32_t /*event_word*/, double /*value*/) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) {
    m_hostStamps.on_event(*this, host_event::frame_transferred);
    return ZYRA_OK;
  }
  return collect_footers();
}

result viewiidc2::set_latestframe_direct(int32_t index, const uint8_t* frame_data) {
  viewgrab::set_latestframe_direct(index, frame_data).ignore();  // it only stores the index
  if (m_frameTimes.kind() == stamp_kind::device_micros && !m_footerDataReduction && frame_data != nullptr) {
    m_footers.take_next(m_footerBundle, [&](int32_t slot, int32_t n) {
      store_camera_stamp(read_framedata({frame_data + static_cast<size_t>(n) * iidc2framedata_bytes,
                                         static_cast<size_t>(iidc2framedata_bytes)}),
                         slot);
    });
  }
  const int32_t perBuffer = std::max(m_bufferLayoutB, 1);
  for (int32_t j = 0; j < perBuffer; ++j) {
    const int64_t frame = int64_t{index} * perBuffer + j;
    stamp_time time;
    if (!m_frameTimes.get(saturated_int(frame), time)) break;
    store_frame_value64(saturated_int(frame), int64_t{time.seconds} * 1000000 + time.microseconds);
    if (!m_frameTable2.empty()) {
      int32_t& stamp = m_frameTable2[static_cast<size_t>(frame) % m_frameTable2.size()];
      store_frame_value32(saturated_int(frame), std::atomic_ref(stamp).load(std::memory_order_relaxed));
    }
  }
  if (!m_frameIndexRing.empty()) put_frameindex(static_cast<size_t>(index) % m_frameIndexRing.size(), index);
  return ZYRA_OK;
}

result viewiidc2::get_framedata_size(int32_t& bytes) {
  bytes = framedata_record_bytes(is_framebundle_on());
  return ZYRA_OK;
}

result viewiidc2::extract_framedata(int32_t frame, std::span<uint8_t> buffer) {
  if (m_frameTimes.kind() != stamp_kind::device_micros || m_footers.empty()) return ZYRAERR_NOTSUPPORT;
  const int32_t records = is_framebundle_on() ? bundle_number() : 1;
  fill_framedata(buffer, records, [&](int32_t n) { return parse_footer(int64_t{frame} + n); });
  return ZYRA_OK;
}

result viewiidc2::get_framedata_number(std::span<uint8_t> record) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return ZYRAERR_NOTSUPPORT;
  return result{static_cast<int32_t>(read_framedata(record).frameNumber)};
}

uint8_t* viewiidc2::get_device_frame(int32_t index) { return m_footers.footer_buffer(index); }

result viewiidc2::prepare_device_stamps() {
  const uint32_t bits = footer_resets_for_producers(value_of(prop_index::time_stamp_producer),
                                                    value_of(prop_index::frame_stamp_producer));
  if (bits != 0 && !m_regmap->reset_footer(bits)) return ZYRAERR_INVALIDVALUE;
  return ZYRA_OK;
}

result viewiidc2::get_viewlayout(int32_t& layout) {
  layout = 1;
  return ZYRA_OK;
}

bool viewiidc2::get_framedata_area(int32_t& size, int32_t& offset) {
  size = 0;
  offset = 0;
  return false;
}

int32_t viewiidc2::get_footer_size() {
  iidc2feature* size = m_regmap->feature(feature_id::footer_size);
  if (size == nullptr) return 0;
  std::optional<uint32_t> bytes = m_regmap->get_int(*size);
  return bytes && static_cast<int32_t>(*bytes) > 0 ? static_cast<int32_t>(*bytes) : 0;
}

// Where the footer lies in a frame of the format-3 layout: behind the rows the camera reads out.
bool viewiidc2::get_footer_placement(int32_t& size, int32_t& offset) {
  size = 0;
  offset = 0;
  if (!is_readable(prop_index::image_footer_format)) return false;
  if (!is_footer_format3()) return get_framedata_area(size, offset);
  size = m_footerSize;
  if (is_capturing()) {
    offset = m_footerOffset;
    return true;
  }
  imageformat format;
  if (get_device_pixelformat(format).failed()) return false;
  format.flags &= imageformat_copied_flags;  // the region's own flag bits
  subarraylimits limits;
  if (get_binned_subarraylimits(limits, 0, 0).failed()) return false;
  limits.format = format;
  frameregion full;
  frameregion region;
  calc_binned_regions(limits, full, region);
  // The footer follows the rows the camera sends, of a bundle those of its first frame.
  int32_t height = full.height;
  if (is_framebundle_on()) height /= bundle_number();
  offset = saturated_int(imageformat_transfer_rowbytes(format, full.width) * height +
                         imageformat_transfer_rowbytes(format, 0));
  m_footerOffset = offset;
  return true;
}

result viewiidc2::get_auxdatabuffer(int32_t& bytes, int32_t& count) {
  if (!uses_auxdatabuffer() || !is_readable(prop_index::aux_data_buffer_count) ||
      !is_readable(prop_index::aux_data_buffer_size)) {
    return ZYRAERR_NOTSUPPORT;
  }
  count = value_of(prop_index::aux_data_buffer_count);
  bytes = saturated_int(int64_t{value_of(prop_index::aux_data_buffer_size)} + (m_headerSize > 0 ? m_headerSize : 0));
  return ZYRA_OK;
}

}  // namespace zyra
