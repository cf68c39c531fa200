// Frames out of the capture buffers into the host's buffers: the frame-data form that tells the
// copier what to convert, the caller's window cut from one or both views and every frame-bundle
// part, data-reduced blocks decoded, the host-side filter, and the caller's frame record completed
// with the frame's stamps. The pixels are moved by the frame copier alone.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_copier.h"
#include "frames/frame_layout.h"
#include "frames/orientation.h"
#include "frames/reduced_block.h"
#include "viewcore/buffer_count.h"
#include "viewcore/copy_jobs.h"
#include "viewcore/device_values.h"
#include "viewcore/grab_view.h"

namespace zyra {
namespace {

// The split arrangements of two-half sensors, by the layout field of the grabber's output format.
struct split_row {
  uint32_t layout;
  uint32_t form;
};
constexpr std::array<split_row, 4> split_forms = {{
    {pixelcode::layout_split_second_reversed, 0x20000000},
    {pixelcode::layout_split_first_reversed, 0x10000000},
    {pixelcode::layout_split_forward, 0x30000000},
    {pixelcode::layout_split_reversed, 0x40000000},
}};

uint32_t split_form(uint32_t code) {
  for (const split_row& row : split_forms)
    if ((code & pixelcode::layout_mask) == row.layout) return row.form;
  return 0;
}

bool has_split_layout(uint32_t code) { return split_form(code) != 0; }

constexpr uint32_t form_plain = static_cast<uint32_t>(frame_path::plain);
constexpr uint32_t form_convert = static_cast<uint32_t>(frame_path::packed12);
constexpr uint32_t form_reduced_path = static_cast<uint32_t>(frame_path::reduced);
constexpr uint32_t form_two_half = static_cast<uint32_t>(unpack_mode::two_half);
constexpr uint32_t form_mono12 = static_cast<uint32_t>(unpack_mode::mono12);
constexpr uint32_t form_mono12p = static_cast<uint32_t>(unpack_mode::mono12p);

// The grabber's orientation bits moved to where the form carries them.
uint32_t form_orientation_of(uint32_t code) { return (code >> 8) & form_orientation_mask; }

constexpr int32_t view_bits_first = 0x100000;
constexpr int32_t view_bits_second = 0x200000;
constexpr uint32_t any_view_bits = 0xE00000;
constexpr int32_t bundles_on_mode = 2;

// The host-side filter's defaults where the driver fills nothing.
constexpr frameproc_params default_filter{.kernel_size = 3, .kernel = {}, .offset = 100, .gain = 4};
constexpr int32_t filter_code = 16;
constexpr int32_t processing2_code = 32;

bool has_kernel(const frameproc_params& params) {
  return std::any_of(params.kernel.begin(), params.kernel.end(), [](double w) { return w != 0.0; });
}

// The caller's record, as much of it as the host's block holds.
host_framerecord read_record(const host_framerecord& record) {
  host_framerecord local{};
  const size_t bytes = static_cast<size_t>(std::clamp<int32_t>(record.size, 0, sizeof local));
  std::memcpy(&local, &record, bytes);
  return local;
}

// Back over the host's block; bytes beyond the record are zeroed.
void write_record(host_framerecord& record, const host_framerecord& local) {
  const int32_t size = record.size;
  const size_t bytes = static_cast<size_t>(std::clamp<int32_t>(size, 0, sizeof local));
  std::memcpy(&record, &local, bytes);
  if (size > static_cast<int32_t>(sizeof local))
    std::memset(reinterpret_cast<uint8_t*>(&record) + sizeof local, 0, static_cast<size_t>(size) - sizeof local);
}

}  // namespace

// ---- The frame-data form ----

result viewgrab::get_framedataformat(uint32_t& form, bool unpacked) {
  if (is_datareduction_on()) {
    form = form_reduced_path;
    return ZYRA_OK;
  }
  if (!is_converted_frame()) {
    form = form_plain;
    return ZYRA_OK;
  }
  imageformat output{};
  if (m_grabber != nullptr) (void)m_grabber->get_output_pixel_format(&output);
  form = converted_form(output.code, unpacked);
  // The grabber turns every frame it copies into the module's buffers by the format it is handed;
  // only frames left in the transfer's layout are turned by the copier.
  if (can_capturedirect(false) || needs_unpack12bit()) form |= form_orientation_of(output.code);
  return ZYRA_OK;
}

bool viewgrab::is_converted_frame() {
  if (can_capturedirect(false)) return true;
  if (!has_extrapixeltype()) return false;
  constexpr int32_t twelve_bits = 12;
  return readable_int(m_properties, prop_index::bit_per_channel) != twelve_bits ||
         readable_int(m_properties, prop_index::image_pixel_type) == m_nativePixelType || needs_unpack12bit();
}

uint32_t viewgrab::converted_form(uint32_t code, bool unpacked) {
  const uint32_t taps = code & (pixelcode::tap_code_mask << pixelcode::tap_code_shift);
  if (has_packed_12bit_samples(code) && taps == pixelcode::taps_2_halves) return form_two_half | form_convert;
  if (!has_packed_12bit_samples(code)) return split_form(code) | form_plain;
  const int32_t pixel_type = readable_int(m_properties, prop_index::image_pixel_type).value_or(0);
  uint32_t base = form_plain;
  if (pixel_type == static_cast<int32_t>(pixel_kind::mono12))
    base = unpacked ? (form_mono12 | form_convert) : form_plain;
  else if (pixel_type == static_cast<int32_t>(pixel_kind::mono12p))
    base = unpacked ? (form_mono12p | form_convert) : form_plain;
  else
    base = (m_nativePixelType == static_cast<int32_t>(pixel_kind::mono12p) ? form_mono12p : form_mono12) | form_convert;
  return base | split_form(code);
}

result viewgrab::get_imagetop_offset(int32_t& offset) {
  imageformat output{};
  if (m_grabber != nullptr) (void)m_grabber->get_output_pixel_format(&output);
  if (is_bundle_layout(output.code)) {
    offset = 0;
    return ZYRA_OK;
  }
  // The grabber lays whole transfer rows into the buffer, frames captured straight into it too, so
  // the image starts at the region's column of its first row.
  const int64_t bytes = static_cast<int64_t>(m_imageFormatCache.transfer_row_bytes) * m_captureFormat.y +
                        imageformat_transfer_rowbytes(output, m_captureFormat.x);
  offset = saturated_int(bytes);
  return ZYRA_OK;
}

// ---- A frame into the caller's window ----

result viewgrab::copyframe_tocaller(const uint8_t* source, host_framerecord& record) {
  return copy_to_caller(source, nullptr, record);
}

result viewgrab::copyframe_tocaller_bundle(const uint8_t* source, const side_bytes& side, host_framerecord& record) {
  return copy_to_caller(source, &side, record);
}

// With side bytes the copy restores what the frame buffer set saved from each part, and the views'
// offsets count whole buffers.
result viewgrab::copy_to_caller(const uint8_t* source, const side_bytes* side, host_framerecord& record) {
  host_framerecord local = read_record(record);
  caller_copy copy;
  ZYRA_TRY(choose_caller_views(local.options, copy));
  int32_t pixel_type = 0;
  (void)datatype_to_pixeltype(pixel_type, false);
  uint32_t form = 0;
  (void)get_framedataformat(form, false);
  describe_caller_copy(local, form, side != nullptr, copy);
  copy_options options = caller_processing(local.options);
  for (const copy_job& job : plan_caller_jobs(copy)) {
    ZYRA_TRY(run_job(job, source, local.frame, options));
    if (side != nullptr) restore_side_bytes(job, source, local.frame, *side);
  }
  ZYRA_TRY(complete_record(local, pixel_type));
  write_record(record, local);
  return ZYRA_OK;
}

// The copy's own plan, run without copying: how many windows its jobs lay one below the other, and
// the widest row any of them writes; a row never takes less than the image's own pixels.
result viewgrab::caller_copy_extent(const host_framerecord& record, caller_extent& extent) {
  const host_framerecord local = read_record(record);
  caller_copy copy;
  ZYRA_TRY(choose_caller_views(local.options, copy));
  uint32_t form = 0;
  (void)get_framedataformat(form, false);
  describe_caller_copy(local, form, false, copy);
  copy_options options;
  if ((local.options & static_cast<uint32_t>(host_frame_option::host_filter)) != 0)
    options.processing = copy_processing::filter;
  else if ((local.options & static_cast<uint32_t>(host_frame_option::host_processing2)) != 0)
    options.processing = copy_processing::remap;
  const int64_t window = int64_t{local.row_bytes} * local.height;
  const bool packed = (m_captureFormat.format_flags & imageformat_packed12) != 0;
  extent.row_bytes = imageformat_rowbytes(m_captureFormat.format_code, packed, local.width);
  int64_t last = 0;
  const std::vector<copy_job> jobs = plan_caller_jobs(copy);
  for (const copy_job& job : jobs) {
    if (window != 0) last = std::max(last, job.destination_offset / window);
    if (m_copier != nullptr)
      extent.row_bytes = std::max(extent.row_bytes, m_copier->written_row_bytes(job.form, local.width, options));
  }
  extent.windows = jobs.empty() ? 0 : saturated_int(last + 1);
  return ZYRA_OK;
}

// Without a view option a two-view frame is copied whole, both views one below the other, as its
// lock describes it: the host's window holds them both, each in half its rows.
int32_t viewgrab::caller_stacked_views(uint32_t options) {
  constexpr int32_t two_views = 2;
  if ((options & host_frame_view_mask) != 0 ||
      readable_int(m_properties, prop_index::number_of_view).value_or(1) < two_views)
    return 1;
  return two_views;
}

// A bundle's frames are copied whole, one below the other, each in an equal share of the rows the
// host's window gives its view: a window of the lock's rows takes that share of every frame.
int32_t viewgrab::caller_stacked_windows(uint32_t options) { return caller_stacked_views(options) * bundle_parts(); }

result viewgrab::choose_caller_views(uint32_t options, caller_copy& copy) {
  const std::optional<int32_t> views = readable_int(m_properties, prop_index::number_of_view);
  copy.views = std::max(views.value_or(1), 1);
  const uint32_t bits = options & host_frame_view_mask;
  if (views && is_multiview()) {
    if (bits == 0)
      copy.choice = view_choice::both;
    else if (bits == view_bits_first)
      copy.choice = view_choice::first;
    else if (bits == view_bits_second)
      copy.choice = view_choice::second;
    else
      return ZYRAERR_INVALIDVALUE;
  } else if ((options & any_view_bits) != 0) {
    return ZYRAERR_INVALIDVALUE;
  }
  copy.parts = bundle_parts();
  return ZYRA_OK;
}

int32_t viewgrab::bundle_parts() {
  if (readable_int(m_properties, prop_index::framebundle_mode) != bundles_on_mode) return 1;
  return std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1);
}

void viewgrab::describe_caller_copy(const host_framerecord& r, uint32_t form, bool with_side, caller_copy& c) {
  const imageformat_cache& cache = m_imageFormatCache;
  c.left = r.left;
  c.top = r.top;
  c.width = r.width;
  c.height = r.height / caller_stacked_windows(r.options);
  c.row_bytes = r.row_bytes;
  c.bundles_on = c.parts > 1 || readable_int(m_properties, prop_index::framebundle_mode) == bundles_on_mode;
  c.in_one_buffer = is_bundle_inonebuffer();
  c.sub_camera = m_parentView != nullptr;
  const bool direct = can_capturedirect(false);
  if (c.views < 2) {
    c.transfer_layout =
        with_side ? (direct || (m_captureFlags.has(capture_flag::direct_to_host) && is_directcapture_restricted()))
                  : (direct || needs_unpack12bit());
  } else {
    c.transfer_layout = direct;
  }
  imageformat output{};
  if (m_grabber != nullptr) (void)m_grabber->get_output_pixel_format(&output);
  const bool reduced = form_path(form) == form_reduced_path;
  c.split_or_reduced = has_split_layout(output.code) || (reduced && !with_side);
  c.divide_views_by_parts = !with_side;
  c.image_width = static_cast<int32_t>(cache.output_width);
  c.image_height = static_cast<int32_t>(cache.output_height);
  c.full_height = static_cast<int32_t>(cache.full.height);
  c.transfer_row_bytes = static_cast<int32_t>(cache.transfer_row_bytes);
  c.transfer_frame_bytes = static_cast<int32_t>(cache.transfer_frame_bytes);
  c.output_row_bytes = static_cast<int32_t>(cache.output_row_bytes);
  c.output_frame_bytes = static_cast<int32_t>(cache.output_frame_bytes);
  for (size_t v = 0; v < c.view_positions.size(); ++v)
    c.view_positions[v] = {.x = static_cast<int32_t>(cache.views[v].x), .y = static_cast<int32_t>(cache.views[v].y)};
  // A frame that the grabber writes straight into whole lines of the buffer is handed in from the
  // image's first pixel on: the buffer's top offset holds the region's rows and column already, so
  // the window counts from there and not from the region's place in the transfer once more.
  const bool from_image_start = !with_side && c.views < 2 && c.transfer_layout && uses_directlinebuffer();
  c.region_x = from_image_start ? 0 : m_captureFormat.x;
  c.region_y = from_image_start ? 0 : m_captureFormat.y;
  c.region_height = m_captureFormat.height;
  c.form = form;
  if (c.views < 2 && c.transfer_layout && is_readout_bidirectional())
    c.reversed_parts = reversed_parts(resolve_frame_index(r.frame_index), c.parts);
}

// The readout direction of each part, from the second camera word of the frame's entries; a part
// without an entry keeps the direction of the part before.
std::vector<bool> viewgrab::reversed_parts(int32_t frame, int32_t parts) {
  std::vector<bool> reversed(static_cast<size_t>(parts), false);
  const std::vector<int32_t>& words = m_deviceFrameTables.second_words;
  const int32_t layout = get_bidirection_layout();
  int32_t word = 0;
  for (int32_t i = 0; i < parts; ++i) {
    if (!words.empty() && frame >= 0)
      word = words[static_cast<size_t>((static_cast<int64_t>(parts) * frame + i) % static_cast<int64_t>(words.size()))];
    reversed[static_cast<size_t>(i)] = (word & layout) != 0;
  }
  return reversed;
}

int32_t viewgrab::resolve_frame_index(int32_t index) {
  if (index >= 0) return index;
  const int32_t latest = get_latestframe(false);
  if (latest < 0 || m_bufferLayoutA < 1) return -1;
  return latest % m_bufferLayoutA;
}

copy_options viewgrab::caller_processing(uint32_t options) {
  copy_options processing;
  if ((options & static_cast<uint32_t>(host_frame_option::host_filter)) != 0) {
    apply_host_filter();
    processing.processing = copy_processing::filter;
  } else if ((options & static_cast<uint32_t>(host_frame_option::host_processing2)) != 0) {
    processing.processing = copy_processing::remap;
  }
  return processing;
}

// The driver's filter settings go to the copier; false when the driver has none.
bool viewgrab::apply_host_filter() {
  frameproc_params params = default_filter;
  const bool filled = get_frameproc_params(filter_code, params).succeeded();
  if (m_copier == nullptr) return filled;
  const int32_t size = std::clamp(params.kernel_size, 0, framecopier::filter_size);
  const std::span<const double> kernel =
      has_kernel(params) ? std::span<const double>(params.kernel.data(), static_cast<size_t>(size * size))
                         : std::span<const double>{};
  m_copier->set_filter(size, kernel, static_cast<int32_t>(params.offset), params.gain);
  return filled;
}

// The bytes a frame in the capture buffers may be read to, for the blocks that carry their own size.
// A frame that the grab object keeps in its own memory holds the whole transfer, whatever a frame
// of the module's would hold.
std::span<const uint8_t> viewgrab::frame_bytes_from(const uint8_t* source, int64_t offset) const {
  int64_t bytes =
      m_bufferFrameBytes > 0 && !grabber_keeps_frames() ? m_bufferFrameBytes : m_imageFormatCache.transfer_frame_bytes;
  bytes = std::max<int64_t>(bytes - offset, 0);
  return {source + offset, static_cast<size_t>(bytes)};
}

// A block that is not valid (its tag, version, error word, size or kind) is skipped. One that the
// decoder cannot read through (its coding or section, or rows that run past its end) is a failed
// copy: the window would be torn.
result viewgrab::run_job(const copy_job& job, const uint8_t* source, uint8_t* destination, copy_options options) {
  if (source == nullptr || destination == nullptr || m_copier == nullptr) return ZYRA_OK;
  const uint8_t* from = source + job.source_offset;
  uint8_t* to = destination + job.destination_offset;
  options.edges = job.edges;
  if (form_path(job.form) == form_reduced_path) {
    const std::span<const uint8_t> block = frame_bytes_from(source, job.source_offset);
    if (check_reduced_image(block).failed()) return ZYRA_OK;
    return m_copier->decode_rle(job.form, to, job.destination_row_bytes, block, job.window);
  }
  m_copier->copy_region(job.form, to, job.destination_row_bytes, from, job.source_row_bytes, job.window, options);
  return ZYRA_OK;
}

void viewgrab::restore_side_bytes(const copy_job& job, const uint8_t* source, uint8_t* destination,
                                  const side_bytes& side) {
  if (side.size <= 0 || side.saved == nullptr || side.offset < job.source_offset || source == nullptr ||
      destination == nullptr || m_copier == nullptr)
    return;
  (void)m_copier->copy_chunk(destination + job.destination_offset, job.destination_row_bytes,
                             source + job.source_offset, job.source_row_bytes, job.form, job.window,
                             {side.saved, static_cast<size_t>(side.size)}, side.offset - job.source_offset);
}

// The stamps of the frame's entry into the record. The tables keep an entry for each frame of a
// bundle, so the bundle factor (not the views the host sees) steps through them.
result viewgrab::complete_record(host_framerecord& r, int32_t pixel_type) {
  const int32_t views = std::max(m_bufferLayoutB, 1);
  const int32_t index = resolve_frame_index(r.frame_index);
  // The copy thread may be writing a later frame's entry into the same slot: each is read whole.
  device_frame_tables& tables = m_deviceFrameTables;
  if (tables.time_stamps.empty() || index < 0 || m_bufferLayoutA < 1) return ZYRAERR_UNREACH;
  const int64_t entries = static_cast<int64_t>(views) * m_bufferLayoutA;
  const size_t t = static_cast<size_t>((static_cast<int64_t>(views) * index) % entries);
  const auto at = [t](auto& table) {
    return t < table.size() ? std::atomic_ref(table[t]).load(std::memory_order_relaxed) : 0;
  };
  r.pixel_type = pixel_type;
  const int64_t stamp = at(tables.time_stamps);
  std::memcpy(&r.stamp_seconds, &stamp, sizeof stamp);  // seconds, then microseconds
  r.frame_stamp = at(tables.frame_stamps);
  r.camera_stamp = 0;
  const zyra_property* camera_stamp = m_properties.device(prop_index::image_camera_stamp);
  if ((r.options & static_cast<uint32_t>(host_frame_option::second_camera_stamp)) != 0)
    r.camera_stamp = at(tables.second_words);
  else if (camera_stamp != nullptr && camera_stamp->get_attribute().has(prop_attr::effective))
    r.camera_stamp = at(tables.camera_stamps);
  return ZYRA_OK;
}

// ---- Frames into host frames in image layout ----

result viewgrab::copyout_frame(uint8_t* destination, const uint8_t* source, int32_t frame) {
  return copy_out(destination, source, nullptr, frame, {});
}

result viewgrab::copyout_frame_bundle(uint8_t* destination, const uint8_t* source, const side_bytes& side,
                                      int32_t frame) {
  return copy_out(destination, source, &side, frame, {});
}

result viewgrab::copyout_frame_withinfo(uint8_t* destination, const uint8_t* source, int32_t frame, uint32_t options) {
  copy_options processing;
  if ((options & static_cast<uint32_t>(host_frame_option::host_filter)) != 0) {
    if (!apply_host_filter()) return ZYRAERR_NOTSUPPORT;
    processing.processing = copy_processing::filter;
  } else if ((options & static_cast<uint32_t>(host_frame_option::host_processing2)) != 0) {
    processing.processing = copy_processing::remap;
  }
  return copy_out(destination, source, nullptr, frame, processing);
}

// The pieces of a frame in the capture buffers, as they go into a host frame.
struct viewgrab::copyout_plan {
  int32_t pieces = 1;
  int64_t source_step = 0;
  int64_t destination_step = 0;
  int32_t height = 0;
  bool whole_frame = false;  // one view without bundles: the copier takes the frame at once
};

viewgrab::copyout_plan viewgrab::plan_copyout(bool with_side) {
  const imageformat_cache& cache = m_imageFormatCache;
  const int32_t parts = bundle_parts();
  const bool in_one = is_bundle_inonebuffer();
  const int32_t views = view_count(m_properties);
  int32_t layout = 0;
  (void)get_viewlayout(layout);
  copyout_plan plan{.pieces = parts, .height = m_captureFormat.height};
  if (views > 1) {
    plan.source_step = cache.transfer_frame_bytes;
    if (with_side) {
      plan.destination_step = cache.image_frame_bytes;
      if (!in_one) {
        plan.source_step /= views;
        plan.destination_step /= views;
        if (layout == 2) {
          plan.source_step /= parts;
          plan.destination_step /= parts;
        }
      }
    } else {
      if (!in_one) plan.height /= parts;
      if (!in_one && (layout == 1 || layout == 2)) plan.source_step /= parts;
      plan.destination_step =
          static_cast<int64_t>(std::max<uint32_t>(cache.frames_per_entry, 1)) * cache.bundle_frame_bytes;
    }
    return plan;
  }
  if (is_framebundle_on()) {
    plan.pieces = std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1);
    plan.source_step = cache.transfer_frame_bytes;
    if (in_one) {
      plan.destination_step = readable_int(m_properties, prop_index::frame_framebytes).value_or(0);
      if (with_side && m_parentView != nullptr && can_capturedirect(false)) {
        plan.source_step *= 2;
        plan.destination_step *= 2;
      }
    } else {
      plan.destination_step = cache.output_frame_bytes;
      plan.source_step = transfer_part_step(plan.pieces);
      plan.height /= plan.pieces;
    }
    return plan;
  }
  plan.whole_frame = true;
  return plan;
}

result viewgrab::copy_out(uint8_t* destination, const uint8_t* source, const side_bytes* side, int32_t frame,
                          copy_options processing) {
  if (destination == nullptr || source == nullptr || m_copier == nullptr) return ZYRAERR_INVALIDPARAM;
  const imageformat_cache& cache = m_imageFormatCache;
  uint32_t form = 0;
  (void)get_framedataformat(form, false);
  const int32_t source_row_bytes = static_cast<int32_t>(cache.transfer_row_bytes);
  const int32_t destination_row_bytes =
      static_cast<int32_t>(is_framebundle_on() ? cache.bundle_row_bytes : cache.image_row_bytes);
  const copyout_plan plan = plan_copyout(side != nullptr);
  const copy_window region{
      .x = m_captureFormat.x, .y = m_captureFormat.y, .width = m_captureFormat.width, .height = plan.height};
  const std::vector<bool> reversed =
      is_readout_bidirectional() ? reversed_parts(frame, plan.pieces) : std::vector<bool>(plan.pieces, false);
  const uint32_t first_form = !reversed.empty() && reversed.front() ? form | form_reversed : form;
  if (plan.whole_frame) {
    // A frame read out in reverse is turned back like a part of a bundle, and its saved side bytes
    // go back where the turned frame has them.
    ZYRA_TRY(m_copier->copy_frame(destination, destination_row_bytes, frame_bytes_from(source, 0), source_row_bytes,
                                  first_form, region, processing));
    copy_framedata_area(destination, source);
  } else {
    for (int32_t i = 0; i < plan.pieces; ++i) {
      const bool back = reversed[static_cast<size_t>(i)];
      const copy_job job{.source_offset = i * plan.source_step,
                         .destination_offset = i * plan.destination_step,
                         .source_row_bytes = source_row_bytes,
                         .destination_row_bytes = destination_row_bytes,
                         .window = region,
                         .edges = {},
                         .form = back ? form | form_reversed : form};
      ZYRA_TRY(run_job(job, source, destination, processing));
    }
    copy_framedata_area(destination, source);
  }
  if (side == nullptr || side->saved == nullptr || side->size <= 0) return ZYRA_OK;
  copy_window chunk_window = region;
  chunk_window.height = m_captureFormat.height;
  if (is_readout_bidirectional() && is_framebundle_on()) chunk_window.height /= std::max(plan.pieces, 1);
  return m_copier->copy_chunk(destination, destination_row_bytes, source, source_row_bytes, first_form, chunk_window,
                              {side->saved, static_cast<size_t>(side->size)}, side->offset);
}

// The frame-data area lies at the driver's offset in the host frame, read from where the driver's
// frames keep it in the capture buffers, as far as both hold it: the source's memory, and the host
// frame of IMAGE FRAMEBYTES as the capture took it.
void viewgrab::copy_framedata_area(uint8_t* destination, const uint8_t* source) {
  int32_t size = 0;
  int32_t offset = 0;
  if (!get_framedata_area(size, offset) || size <= 0 || offset < 0) return;
  const int64_t from = framedata_source_offset(offset);
  if (from < 0) return;
  const std::span<const uint8_t> area = frame_bytes_from(source, from);
  const int64_t room = std::max<int64_t>(int64_t{m_captureSnapshot.image_frame_bytes} - offset, 0);
  const auto bytes = static_cast<size_t>(std::min({static_cast<int64_t>(area.size()), int64_t{size}, room}));
  if (bytes > 0) std::memcpy(destination + offset, area.data(), bytes);
}

int64_t viewgrab::transfer_part_step(int32_t parts) {
  return int64_t{m_imageFormatCache.transfer_frame_bytes} / std::max(parts, 1);
}

result viewgrab::copyout_frameblocks(uint8_t* destination, const uint8_t* source, uint32_t view_options) {
  if (destination == nullptr || source == nullptr || m_copier == nullptr) return ZYRAERR_INVALIDPARAM;
  const imageformat_cache& cache = m_imageFormatCache;
  uint32_t form = 0;
  (void)get_framedataformat(form, false);
  int32_t pieces = 1;
  int64_t source_step = cache.transfer_frame_bytes;
  if (is_framebundle_on()) {
    pieces = bundle_parts();
    int32_t layout = 0;
    (void)get_viewlayout(layout);
    if (layout == 2 || (layout == 1 && view_count(m_properties) > 1)) source_step = transfer_part_step(pieces);
  }
  int64_t start = 0;
  if ((view_options & view_bits_second) != 0) start = second_view_value(prop_index::buffer_top_offset_bytes);
  const copy_window window{.x = m_captureFormat.x,
                           .y = m_captureFormat.y,
                           .width = m_captureFormat.width,
                           .height = readable_int(m_properties, prop_index::image_height).value_or(0)};
  const int32_t destination_row_bytes =
      static_cast<int32_t>(is_framebundle_on() ? cache.bundle_row_bytes : cache.image_row_bytes);
  for (int32_t i = 0; i < pieces; ++i) {
    const copy_job job{.source_offset = start + i * source_step,
                       .destination_offset = static_cast<int64_t>(i) * cache.bundle_frame_bytes,
                       .source_row_bytes = static_cast<int32_t>(cache.transfer_row_bytes),
                       .destination_row_bytes = destination_row_bytes,
                       .window = window,
                       .edges = {},
                       .form = form};
    ZYRA_TRY(run_job(job, source, destination, {}));
  }
  return ZYRA_OK;
}

// ---- Other copies ----

result viewgrab::copy_frameblock(std::span<uint8_t> destination, std::span<const uint8_t> source) {
  ZYRA_TRY(check_reduced_block(source));
  const std::span<const uint8_t> block = reduced_block_bytes(source);
  if (block.size() > destination.size()) return ZYRAERR_BLOCKSIZE;
  std::memcpy(destination.data(), block.data(), block.size());
  return ZYRA_OK;
}

result viewgrab::fill_framerecord(const uint8_t* frame, host_framerecord& record) {
  host_framerecord local = read_record(record);
  const imageformat_cache& cache = m_imageFormatCache;
  int32_t pixel_type = 0;
  (void)datatype_to_pixeltype(pixel_type, false);
  local.width = static_cast<int32_t>(cache.image_width);
  local.height = static_cast<int32_t>(cache.image_height);
  // A frame in one continuous line sequence is handed out in place, unless it is turned or
  // data-reduced: then the host holds a copy with the rows of its image, or the block.
  uint32_t form = 0;
  (void)get_framedataformat(form, false);
  if (can_capturedirect(false) && uses_directlinebuffer() && form_orientation(form) == orientation::normal &&
      form_path(form) != form_reduced_path)
    local.row_bytes = static_cast<int32_t>(cache.transfer_row_bytes);
  else if (is_framebundle_on())
    local.row_bytes = static_cast<int32_t>(cache.bundle_row_bytes);
  else
    local.row_bytes = static_cast<int32_t>(cache.image_row_bytes);
  local.left = 0;
  local.frame = const_cast<uint8_t*>(frame);
  if ((local.options & any_view_bits) != 0 && !is_framebundle_on() && frame != nullptr)
    local.frame += second_view_value(prop_index::image_top_offset_bytes);
  // A frame of a two-view sensor without a view named holds both views, one below the other in
  // the image's rows, as a copy without a view option writes them.
  if (!is_framebundle_on() && local.row_bytes == static_cast<int32_t>(cache.image_row_bytes))
    local.height = saturated_int(int64_t{local.height} * caller_stacked_views(local.options));
  ZYRA_TRY(complete_record(local, pixel_type));
  write_record(record, local);
  return ZYRA_OK;
}

// The value of a property's copy for the second view, or its own without one.
int32_t viewgrab::second_view_value(uint32_t index) {
  zyra_property* property = m_properties.device(index);
  if (property == nullptr) return 0;
  result error = ZYRA_OK;
  constexpr int32_t second_view = 2;
  const zyra_property* copy = get_viewproperty(error, property, second_view);
  return truncated_int((copy != nullptr ? copy : property)->get_elementvalue(0));
}

result viewgrab::copy_directframe(uint8_t* destination, int32_t destination_row_bytes, int64_t destination_size,
                                  const uint8_t* source, const side_bytes& side) {
  if (destination == nullptr || source == nullptr || m_copier == nullptr) return ZYRAERR_INVALIDPARAM;
  uint32_t form = 0;
  (void)get_framedataformat(form, false);
  constexpr uint32_t display_24bit_type = 4;
  form |= m_bitstype == display_24bit_type ? static_cast<uint32_t>(display_mode::grey24)
                                           : static_cast<uint32_t>(display_mode::grey8);
  // The setting goes with every call: the copier rebuilds its table only when it changed.
  (void)m_copier->build_display_lut({.flags = static_cast<uint32_t>(lut_flag::on) | lut_value_mask,
                                     .input_low = m_bitsInputLow,
                                     .input_high = m_bitsInputHigh,
                                     .output_low = m_bitsOutputLow,
                                     .output_high = m_bitsOutputHigh});
  const int32_t source_row_bytes =
      static_cast<int32_t>(m_captureFlags.has(capture_flag::direct_to_host) ? m_imageFormatCache.transfer_row_bytes
                                                                            : m_imageFormatCache.image_row_bytes);
  const copy_window region{
      .x = m_captureFormat.x, .y = m_captureFormat.y, .width = m_captureFormat.width, .height = m_captureFormat.height};
  const int64_t needed = static_cast<int64_t>(destination_row_bytes) * region.height;
  if (destination_row_bytes < 0 || needed > destination_size) return ZYRAERR_INVALIDPARAM;
  result copied = ZYRA_OK;
  if (is_bundle_inonebuffer()) {
    copied =
        copy_direct_parts(destination, destination_row_bytes, destination_size, source, source_row_bytes, form, region);
  } else {
    copied = m_copier->copy_frame(destination, destination_row_bytes, frame_bytes_from(source, 0), source_row_bytes,
                                  form, region);
  }
  if (copied.failed() || side.saved == nullptr) return copied;
  return m_copier->copy_chunk(destination, destination_row_bytes, source, source_row_bytes, form, region,
                              {side.saved, static_cast<size_t>(std::max(side.size, 0))}, side.offset);
}

// A bundle in one buffer: its parts one below the other, each within the destination.
result viewgrab::copy_direct_parts(uint8_t* destination, int32_t destination_row_bytes, int64_t destination_size,
                                   const uint8_t* source, int32_t source_row_bytes, uint32_t form,
                                   const copy_window& region) {
  const int32_t parts = std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1);
  int64_t source_step = m_imageFormatCache.transfer_frame_bytes;
  if (m_parentView != nullptr && can_capturedirect(false)) source_step *= 2;
  const int64_t destination_step = static_cast<int64_t>(region.height) * destination_row_bytes;
  result copied = ZYRA_OK;
  for (int32_t i = 0; i < parts; ++i) {
    if ((i + 1) * destination_step > destination_size) return ZYRAERR_INVALIDPARAM;
    uint8_t* to = destination + i * destination_step;
    if (form_path(form) == form_reduced_path) {
      const std::span<const uint8_t> block = frame_bytes_from(source, i * source_step);
      ZYRA_TRY(check_reduced_image(block));
      copied = m_copier->decode_rle(form, to, destination_row_bytes, block, region);
      if (copied.failed()) return copied;
      continue;
    }
    m_copier->copy_region(form, to, destination_row_bytes, source + i * source_step, source_row_bytes, region);
  }
  return copied;
}

// ---- Host-side frame processing ----

uint32_t viewgrab::get_frameoption_procs() {
  uint32_t bits = 0;
  if (supports_frameproc(filter_code)) bits |= filter_code;
  if (supports_frameproc(processing2_code)) bits |= processing2_code;
  return bits;
}

bool viewgrab::is_frameproc_active(int32_t code) {
  if (!supports_frameproc(code)) return false;
  if (m_moduleOptions.has(module_option::model_class1)) {
    const auto one_or_none = [this](uint32_t index, int32_t value) {
      const std::optional<int32_t> v = readable_int(m_properties, index);
      return !v || *v == value;
    };
    constexpr int32_t sixteen_bits = 16;
    return code == filter_code && !is_datareduction_on() && one_or_none(prop_index::intensity_lut_mode, 1) &&
           one_or_none(prop_index::bit_per_channel, sixteen_bits) && one_or_none(prop_index::binning, 1);
  }
  if (m_moduleOptions.has(module_option::model_class2)) return true;
  return m_moduleOptions.has(module_option::model_class4) && !is_datareduction_on() &&
         readable_value(m_properties, prop_index::confocal_scanlines) &&
         readable_value(m_properties, prop_index::confocal_scanmode) &&
         readable_value(m_properties, prop_index::confocal_zoom);
}

namespace {

constexpr std::array<double, 9> binning2_kernel = {0.25, 1, 0.25, 1, 4, 1, 0.25, 1, 0.25};
constexpr std::array<double, 9> binning4_kernel = {0.0625, 0.625, 0.0625, 0.625, 6.25, 0.625, 0.0625, 0.625, 0.0625};

// The filter offset of the confocal models, by the bits per channel.
int32_t class1_offset(int32_t bits, int32_t c) {
  constexpr int32_t eight_bits = 8;
  constexpr int32_t twelve_bits = 12;
  if (bits == eight_bits) return static_cast<int32_t>((c + 1) * 2.5 - 1);
  if (bits == twelve_bits) return static_cast<int32_t>(c * 4.17);
  return c * 9;
}

}  // namespace

result viewgrab::get_frameproc_params(int32_t code, frameproc_params& params) {
  (void)code;  // only the filter has parameters
  if (!is_frameproc_active(filter_code)) return ZYRAERR_NOTSUPPORT;
  params.kernel_size = 3;
  params.kernel = {};
  if (m_moduleOptions.has(module_option::model_class1)) {
    int32_t horizontal = 1;
    int32_t vertical = 1;
    get_currentbinning(horizontal, vertical);
    if (horizontal == 2) params.kernel = binning2_kernel;
    if (horizontal == 4) params.kernel = binning4_kernel;
    const int32_t offset = readable_int(m_properties, prop_index::conversion_factor_offset).value_or(0);
    params.offset = class1_offset(readable_int(m_properties, prop_index::bit_per_channel).value_or(0), offset);
    params.gain = 4;
    return ZYRA_OK;
  }
  if (m_moduleOptions.has(module_option::model_class2)) {
    params.offset = 9.0 * m_filterLevel;
    params.gain = 1;
    return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

bool viewgrab::update_capability_bits() {
  const bool filter = is_frameproc_active(filter_code);
  const bool second = is_frameproc_active(processing2_code);
  m_frameOptionCaps = (filter ? filter_code : 0) | (second ? processing2_code : 0);
  return second;
}

// ---- Orientation of the device format ----

result viewgrab::apply_orientation_to_format(imageformat& out, const imageformat& format) {
  // Without an orientation choice the image is taken as it comes, and a rotation still applies.
  const int32_t choice = readable_int(m_properties, prop_index::output_data_orientation)
                             .value_or(static_cast<int32_t>(orientation_choice::normal));
  const int32_t rotation = readable_int(m_properties, prop_index::output_data_rotation).value_or(0);
  const orientation requested = orientation_from_choice(choice, rotation);
  const auto delivered = static_cast<orientation>((format.code & pixelcode::orientation_mask) >> 24);
  out = format;
  out.code = (format.code & ~pixelcode::orientation_mask) |
             (static_cast<uint32_t>(compose_orientation(delivered, requested)) << 24);
  return ZYRA_OK;
}

result viewgrab::build_view_regions(const subarraylimits& limits, const frameregion& full,
                                    std::span<frameregion, 2> views) {
  (void)limits;
  (void)full;
  (void)views;
  return ZYRA_OK;  // one region a view as it came, unless a driver splits the frame
}

}  // namespace zyra
