// The frame buffers of a grabber view: binding to the grab object, handing it the host's frames or
// letting it allocate its own, fixing the capture format that every frame copy carries, and the
// per-frame tables that the frame path fills without allocating.
#include "viewcore/buffer_count.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "frames/frame_copier.h"
#include "frames/frame_layout.h"
#include "viewcore/device_values.h"
#include "viewcore/grab_view.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

// A byte count from a property's value, bounded before it becomes an integer.
int64_t byte_count(double value) {
  constexpr double most_bytes = 0x1p53;
  return value > 0 ? static_cast<int64_t>(std::min(value, most_bytes)) : 0;
}

constexpr int32_t max_12bit_sample = 4095;
constexpr int32_t copy_geometry_bytes = sizeof(copy_geometry);
constexpr int32_t reduced_row_table_alignment = 16;
constexpr int32_t extra_frame_arrays = 5;
constexpr int32_t mono16_kind = 2;

// `m_attaching` while the buffers are being attached, whatever way the attach ends.
class attaching_scope {
 public:
  explicit attaching_scope(bool& flag) : m_flag(flag) { m_flag = true; }
  attaching_scope(const attaching_scope&) = delete;
  attaching_scope& operator=(const attaching_scope&) = delete;
  ~attaching_scope() { m_flag = false; }

 private:
  bool& m_flag;
};

}  // namespace

// ---- Binding ----

bool viewgrab::attach_grabber(grabbase3* grabber, grabbase3* port) {
  (void)build_property_table();
  if (grabber == nullptr) return false;
  m_grabber = grabber;
  m_port = port != nullptr ? port : grabber;
  read_channel_info();
  constexpr uint32_t grabber_data_features = 0x1000000 | 0x2000000;
  constexpr uint32_t all_grabber_data = 0x1F;
  m_grabberDataCaps = (m_channelInfo.features & grabber_data_features) != 0 ? all_grabber_data : 0;
  if (m_grabber->get_string(GRABSTR_010E, m_longText.data(), long_text_bytes).succeeded())
    m_text010E = m_longText.data();
  return true;
}

void viewgrab::set_grabberobject(grabbase3* grabber, int32_t mode) {
  m_grabber = grabber;
  m_grabberMode = mode;
  read_channel_info();
}

void viewgrab::read_channel_info() {
  m_channelInfo = {};
  if (m_grabber == nullptr) return;
  grab_channel_info info{};
  static_assert(sizeof info == sizeof m_channelInfo);
  if (m_grabber->get_channel_info(&info).succeeded()) std::memcpy(&m_channelInfo, &info, sizeof m_channelInfo);
}

// ---- Attaching buffers ----

result viewgrab::attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) {
  (void)kind;  // the camera object's buffer kind; the grabber needs no more than the pointers
  if (is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  if (count < 0) return ZYRAERR_INVALIDPARAM;  // it sizes the pointer arrays below
  attaching_scope attaching{m_attaching};
  buffer_plan plan;
  ZYRA_TRY(plan_buffers(plan));
  const bool host_frames = frames != nullptr;
  if (host_frames) {
    m_captureFlags.set(capture_flag::direct_to_host);
    plan.count = count;
  } else {
    m_captureFlags.clear(capture_flag::direct_to_host);
    plan.count = count;
    if (count == 0) ZYRA_TRY(choose_grabber_count(plan));
  }
  const result allocated = host_frames ? hand_host_frames(plan, frames) : allocate_grabber_frames(plan);
  if (allocated.failed()) return allocated;
  adopt_buffers(plan, frames, count);
  return allocated;
}

result viewgrab::plan_buffers(buffer_plan& plan) {
  ZYRA_TRY(get_device_pixelformat(plan.format));
  imageformat sent = plan.format;
  if (needs_unpack12bit()) sent.flags |= imageformat_packed12;
  ZYRA_TRY(m_grabber->set_pixel_format(&sent));
  ZYRA_TRY(get_binned_subarraylimits(plan.limits, 0, 0));
  if (!calc_binned_regions(plan.limits, plan.full, plan.region)) return ZYRAERR_INVALIDVALUE;
  plan.bundle =
      is_framebundle_on() ? std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1) : 1;
  plan.two_views = is_multiview() && readable_value(m_properties, prop_index::number_of_view).has_value();
  return ZYRA_OK;
}

result viewgrab::hand_host_frames(const buffer_plan& plan, uint8_t* const* frames) {
  if (is_bundle_layout(plan.format.code) || plan.bundle < 2 || !is_framebundle_on())
    return m_grabber->attach_userbuffers(plan.full, reinterpret_cast<void* const*>(frames), plan.count, this);
  int32_t header = 0;
  (void)get_frameheader_bytes(header, false);
  int64_t step = static_cast<int64_t>(m_imageFormatCache.transfer_header_bytes) +
                 static_cast<int64_t>(m_imageFormatCache.transfer_row_bytes) * m_imageFormatCache.full.height + header;
  if (m_parentView != nullptr && can_capturedirect(false)) step *= 2;
  std::vector<void*> expanded;
  try {
    expanded.resize(static_cast<size_t>(plan.count) * static_cast<size_t>(plan.bundle));
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  for (int32_t i = 0; i < plan.count; ++i)
    for (int32_t j = 0; j < plan.bundle; ++j) expanded[static_cast<size_t>(i) * plan.bundle + j] = frames[i] + j * step;
  return m_grabber->attach_userbuffers(plan.full, expanded.data(), static_cast<int32_t>(expanded.size()), this);
}

// A frame of no bytes would divide the budget by zero: the region is refused.
result viewgrab::choose_grabber_count(buffer_plan& plan) {
  const zyra_property* mode = m_properties.device(prop_index::primary_buffer_mode);
  constexpr int32_t primary_buffers_fixed = 3;
  if (mode != nullptr && mode->is_readable() && mode->get_attribute().has(prop_attr::effective) &&
      truncated_int(mode->get_elementvalue(0)) == primary_buffers_fixed) {
    plan.count = readable_int(m_properties, prop_index::primary_buffer_count).value_or(0);
    return ZYRA_OK;
  }
  frame_count_inputs inputs{
      .frame_bytes = imageformat_rowbytes(plan.format, plan.full.width) * plan.full.height,
      .budget_bytes = m_transferBlockBytes,
      .channel_limit = m_channelInfo.buffer_limit,
      .direct_restricted = is_directcapture_restricted(),
      .sized_by_layout = m_captureFlags.has(capture_flag::device_ring_by_layout),
      .frames_in_tables = m_bufferLayoutA,
      .bundle_number = is_bundle_layout(plan.format.code) ? 1 : plan.bundle,
  };
  if (inputs.frame_bytes < 1) return ZYRAERR_INVALIDPARAM;
  if (inputs.direct_restricted && uses_primarybuffer()) inputs.primary_total_bytes = primary_buffer_total();
  plan.count = choose_frame_count(inputs);
  return ZYRA_OK;
}

// Totals above 2 GiB are common, so they are read as the doubles they are.
int64_t viewgrab::primary_buffer_total() {
  constexpr double bytes_per_mb = 1e6;
  const double megabytes = readable_value(m_properties, prop_index::primary_buffer_totalbytes_mb).value_or(0);
  if (megabytes != 0) return byte_count(std::floor(megabytes) * bytes_per_mb);
  return byte_count(readable_value(m_properties, prop_index::primary_buffer_totalbytes).value_or(0));
}

result viewgrab::allocate_grabber_frames(const buffer_plan& plan) {
  if (plan.two_views) {
    std::array<frameregion, 2> views{plan.region, plan.region};
    (void)build_view_regions(plan.limits, plan.full, views);
    int32_t height = plan.full.height;
    if (is_bundle_layout(plan.format.code) && plan.bundle >= 2) height /= plan.bundle;
    views[1].y += height / 2;
    return m_grabber->alloc_buffers_with_pointers(plan.full, views.data(), 2, plan.count, this);
  }
  if (plan.format.kept_value != 0) {
    ZYRA_TRY(m_grabber->alloc_buffers_with_layout(plan.full, plan.region, plan.count, this));
    return load_highcontrast_table();
  }
  imageformat output{};
  (void)m_grabber->get_output_pixel_format(&output);
  if (needs_region_allocation(plan.format, output))
    return m_grabber->alloc_buffers_with_layout(plan.full, plan.region, plan.count, this);
  return m_grabber->alloc_buffers(plan.full, plan.count, this);
}

// The view takes over what the grab object now holds.
void viewgrab::adopt_buffers(const buffer_plan& plan, uint8_t* const* frames, int32_t given) {
  (void)m_grabber->set_direct_capture(can_capturedirect(false) ? 1 : 0);
  int32_t pixel_type = 0;
  (void)datatype_to_pixeltype(pixel_type, false);
  prepare_copier(plan, pixel_type);
  {
    const std::lock_guard held(m_frameEntryLock);  // sizes the entries a combined view's worker searches
    m_bufferCount = plan.count;
  }
  m_bufferList.assign(frames, frames != nullptr ? frames + std::max(plan.count, 0) : frames);
  int32_t slots = plan.count;
  if (frames == nullptr && given == 0) slots = m_frameCount >= 1 ? m_frameCount : m_bufferLayoutA;
  m_deviceFrameTables.slots.assign(static_cast<size_t>(std::max(slots, 0)), 0);
  (void)get_bufferframebytes(m_counterOffset, false);
  (void)get_bufferframebytes(m_bufferFrameBytes, true);
  fix_capture_format(plan);
  const bool counts_frames =
      m_frameTracking.has(frame_tracking::counters_in_frames) && m_frameEventKind == frame_event_kind::counter;
  {
    // A combined view's worker may still search the entries of the last capture.
    const std::lock_guard held(m_frameEntryLock);
    m_frameEntries.clear();
    if (counts_frames || m_frameTracking.has(frame_tracking::embedded_stamp))
      m_frameEntries.assign(static_cast<size_t>(m_bufferCount), frame_entry{});
  }
  size_frame_tables();
  send_datareduction_block(plan);
  request_auxdata_buffer();
  prepare_frame_stamps(plan, given);
}

void viewgrab::prepare_copier(const buffer_plan& plan, int32_t pixel_type) {
  if (m_copier == nullptr) return;
  const uint32_t code = plan.format.code;
  if (has_packed_12bit_samples(code) && has_extrapixeltype()) {
    const lut_setting setting{
        .flags = static_cast<uint32_t>(m_nativePixelType == static_cast<int32_t>(pixel_kind::mono12p)
                                           ? packing::low_first
                                           : packing::high_first) |
                 static_cast<uint32_t>(lut_flag::on) | lut_value_mask,
        .input_low = 0,
        .input_high = max_12bit_sample,
        .output_low = 0,
        .output_high = max_12bit_sample};
    (void)m_copier->build_lut(setting);
    (void)m_grabber->set_bits_range(&setting);
  }
  m_copier->set_row_table_alignment(is_datareduction_on() ? reduced_row_table_alignment : 0);
  copy_geometry geometry{
      .size = copy_geometry_bytes,
      .frame_width = plan.full.width,
      .frame_height = plan.full.height,
      .transfer_row_bytes = saturated_count(imageformat_transfer_rowbytes(plan.format, plan.full.width)),
      .pixel_kind = pixel_type};
  if (is_directcapture_restricted() && !is_record_alive()) {
    geometry.transfer_row_bytes = saturated_count(imageformat_rowbytes(plan.format, plan.full.width));
    if (pixel_type == m_nativePixelType && (plan.format.flags & imageformat_packed12) == 0)
      geometry.pixel_kind = mono16_kind;
  }
  (void)m_copier->set_geometry(geometry);
}

void viewgrab::fix_capture_format(const buffer_plan& plan) {
  const imageformat& format = plan.format;
  capture_format& f = m_captureFormat;
  f = {.x = plan.region.x,
       .y = plan.region.y,
       .width = plan.region.width,
       .height = plan.region.height,
       .format_flags = format.flags & imageformat_copied_flags,
       .format_code = format.code,
       .format_word3 = format.grabber_value,
       .format_short1 = format.short_value_a,
       .format_short2 = format.short_value_b,
       .format_word5 = format.kept_value};
  f.source_row_bytes = saturated_count(imageformat_rowbytes(format, f.width));
  // Frames the device sends packed stay packed in the buffers, as the host's row bytes count them.
  const bool packed = needs_unpack12bit() || (format.flags & imageformat_packed12) != 0;
  if ((format.code & pixelcode::transposed) != 0) {
    f.output_width = f.height;
    f.output_height = f.width;
    f.output_row_bytes = saturated_count(imageformat_rowbytes(format.code, packed, f.output_width));
  } else {
    f.output_width = f.width;
    f.output_height = f.height;
    f.output_row_bytes = saturated_count(imageformat_rowbytes(format.code, packed, f.width));
  }
  const uint32_t layout = format.code & pixelcode::layout_mask;
  if (layout == pixelcode::layout_bundle_rows) {
    f.width *= f.height;
    f.source_row_bytes *= f.height;
    f.height = plan.bundle;
  } else if (layout == pixelcode::layout_bundle_stacked) {
    f.height *= plan.bundle;
  }
  if (is_bundle_layout(format.code)) {
    f.output_width = f.width;
    f.output_height = f.height;
    f.output_row_bytes = f.source_row_bytes;
  }
  if (plan.two_views) {
    f.height *= 2;
    f.output_height *= 2;
  }
}

// The per-frame arrays and device tables for every frame the tables keep.
void viewgrab::size_frame_tables() {
  const int32_t entries = std::max(m_bufferLayoutB, 1) * std::max(m_bufferLayoutA, 0);
  (void)alloc_frame_arrays(entries + extra_frame_arrays);
  m_deviceFrameTables.time_stamps.assign(static_cast<size_t>(entries), 0);
  m_deviceFrameTables.frame_stamps.assign(static_cast<size_t>(entries), 0);
  m_deviceFrameTables.camera_stamps.assign(static_cast<size_t>(entries), 0);
  m_deviceFrameTables.second_words.assign(static_cast<size_t>(entries), 0);
  m_changes.raise(prop_group::image_format, {});
}

namespace {

// The data-reduction block: the pixel type, the views and their windows, 24 bytes.
struct datareduction_block {
  uint16_t pixel_type;
  uint8_t views;
  uint8_t zero[5];
  uint16_t x, width, y, height;
  uint16_t second_x, second_width, second_y, second_height;
};
static_assert(sizeof(datareduction_block) == 24);

uint16_t u16(int32_t value) { return static_cast<uint16_t>(value); }

}  // namespace

void viewgrab::send_datareduction_block(const buffer_plan& plan) {
  if (!readable_value(m_properties, prop_index::compression_mode) &&
      !readable_value(m_properties, prop_index::extraction_mode))
    return;
  const int32_t views = readable_int(m_properties, prop_index::number_of_view).value_or(1);
  const frameregion& r = plan.region;
  datareduction_block block{.pixel_type = u16(readable_int(m_properties, prop_index::image_pixel_type).value_or(0)),
                            .views = static_cast<uint8_t>(views),
                            .zero = {},
                            .x = u16(r.x),
                            .width = u16(r.width),
                            .y = u16(r.y),
                            .height = u16(r.height),
                            .second_x = 0,
                            .second_width = 0,
                            .second_y = 0,
                            .second_height = 0};
  if (views >= 2) {
    int32_t offset = get_reduction_blocksize();
    if (offset == 0) offset = plan.full.height / 2;
    block.second_x = u16(r.x);
    block.second_width = u16(r.width);
    block.second_y = u16(r.y + offset);
    block.second_height = u16(r.height);
  }
  std::array<uint8_t, sizeof block> bytes{};
  std::memcpy(bytes.data(), &block, sizeof block);
  (void)write_datareduction_block(bytes);
}

void viewgrab::request_auxdata_buffer() {
  if (!readable_value(m_properties, prop_index::aux_data_buffer_count) ||
      !readable_value(m_properties, prop_index::aux_data_buffer_size))
    return;
  int32_t bytes = 0;
  int32_t count = 0;
  (void)get_auxdatabuffer(bytes, count);
  (void)m_grabber->request_1cc0(bytes, count, 0, 0);
}

// The stamp ring takes the driver's kind; grabbers that deliver stamps get their entries now.
void viewgrab::prepare_frame_stamps(const buffer_plan& plan, int32_t given) {
  const stamp_kind kind = get_frameinfo_kind();
  m_frameTimes.set_kind(kind);
  if (kind != stamp_kind::unix_pair || !has_grabber_frameinfo()) return;
  int64_t entries = given != 0 ? given : m_bufferCount;
  if (is_bundle_layout(plan.format.code)) entries *= plan.bundle;
  if (is_devicebuffer_snapshot(0))
    entries = std::max<int64_t>(entries, static_cast<int64_t>(m_bufferLayoutB) * m_bufferLayoutA);
  (void)hand_frameinfo_buffers(saturated_count(entries));
}

// ---- Releasing buffers ----

result viewgrab::release_buffers() {
  if (m_grabber != nullptr) ZYRA_TRY(m_grabber->release_buffers());
  // A frame event that came while the capture stopped may still have the copy worker at work on
  // the tables freed here.
  flush_framecopy();
  free_frame_arrays();
  m_deviceFrameTables = {};
  m_bufferList.clear();
  {
    const std::lock_guard held(m_frameEntryLock);
    m_bufferCount = 0;
    m_frameEntries.clear();
  }
  m_bufferFrameBytes = 0;
  (void)free_grabber_frameinfo();
  return ZYRA_OK;
}

result viewgrab::cleanup_capture() {
  // Each notice is taken before it is reported, so that one a worker raises meanwhile stays owed.
  if (m_captureFlags.take(capture_flag::capture_end_pending) && m_owner != nullptr) m_owner->on_capture_end();
  if (m_captureFlags.take(capture_flag::viewevent10_pending) && m_owner != nullptr) {
    m_owner->on_view_event(make_view_event(view_event::capture_stopped), 0);
  }
  if (m_imageProc != nullptr) m_imageProc->release_frames();
  if (m_holdFrames != nullptr) {
    sync_lock hold{m_holdFrames->mutex()};
    m_holdFrames->free();
  }
  return ZYRA_OK;
}

}  // namespace zyra
