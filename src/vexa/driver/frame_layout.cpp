// The small questions the base view asks while it opens, sizes buffers and captures: which event
// stamps the frames, how the views of a frame lie, what the cooler property is, which triggers the
// model has, how its samples are binned and carried, whether the grabber may write frames straight
// into the module's buffers, and where the image and the camera's embedded data lie in them. Each
// answers from the camera state and the properties as they stand.
#include <algorithm>
#include <array>
#include <limits>

#include "base/whole_number.h"
#include "frames/frame_buffer_set.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "vexa/driver/vexa_view.h"
#include "vexa/features/corrections_update.h"
#include "vexa/features/trigger_modes.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pc = pixelcode;

// Camera types whose frames are stamped at the transfer, whatever the events offer.
constexpr std::array<int32_t, 4> k_typesStampedAtTransfer = {102, 104, 105, 118};
// The type whose two-byte pixels may also travel as a twelve-bit type, when "ADS" offers it.
constexpr int32_t k_typeExtraPixel = 118;
constexpr int32_t k_extraPixelBits = 12;
// View layouts: one image, or the views of a split frame side by side.
constexpr int32_t k_layoutSingle = 1;
constexpr int32_t k_layoutSplit = 3;
// The software trigger on the level, and the synchronous exposure of a combined view.
constexpr int k_modeSoftwareLevel = 14;
constexpr int k_modeSyncExposure = 15;
// Formats of these layouts stay single images in a split view.
constexpr uint32_t k_layoutSingleFamilies[] = {0x0000'0000, 0xA000'0000};
// Formats of these layouts hold a whole frame bundle in one buffer of their own.
constexpr uint32_t k_bundleLayouts[] = {pc::layout_bundle_rows, pc::layout_bundle_stacked};
// The readout class of the cameras whose frames always hold several views.
constexpr int32_t k_classStackedViews = 42;
// Host frame processing that the driver may offer.
constexpr int32_t k_frameprocSixteen = 16;
// Container widths of the samples.
constexpr int32_t k_containerWide = 16;
constexpr int32_t k_containerNarrow = 8;
constexpr int32_t k_wideFromBits = 9;
// The view events after which the driver's own internal trigger fires the next frame; a frame
// counts only when the exposure end does not fire it already.
constexpr std::array<uint16_t, 4> k_eventsFiringAlways = {2, 3, 6, 7};
// The camera type whose depths follow the links its channel carries, and the channel features
// that tell them: a joined channel needs its wide links, and deep pixels its deep links.
constexpr int32_t k_typeLinkDepths = 93;
constexpr uint32_t k_wideLinks = 0x30000;
constexpr uint32_t k_deepLinks = 0x300000;
constexpr int32_t k_deepBits = 12;
constexpr int32_t k_narrowBits = 8;

// Camera types whose frames the grabber may write straight into the module's buffers.
constexpr std::array<int32_t, 6> k_typesCapturingDirect = {97, 102, 104, 105, 118, 123};
// A direct-capture header entry when the frame set keeps no side bytes of its own, or when a
// restricted capture is asked for.
constexpr int32_t k_directHeaderEntryBytes = 8;
// A reduced frame starts behind its block's size word.
constexpr int32_t k_reducedFrameOffset = 4;
// The type that packs twelve-bit samples in two bytes when the capture is restricted.
constexpr int32_t k_typeUnpacked12 = 118;
constexpr int32_t k_unpackedBits = 12;
// The type whose frames carry the camera's data lines behind the image, readable unbinned only.
constexpr int32_t k_typeFrameData = 104;
// The type whose host waits while one of its software triggers is being served.
constexpr int32_t k_typeTriggerServed = 100;

bool has_layout(uint32_t code, std::span<const uint32_t> layouts) {
  return std::find(layouts.begin(), layouts.end(), code & pc::layout_mask) != layouts.end();
}

uint32_t cache_bytes(int64_t bytes) {
  return static_cast<uint32_t>(std::clamp<int64_t>(bytes, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

result viewvexa::get_timestamp_event(int32_t& event) {
  const auto& types = k_typesStampedAtTransfer;
  if (std::find(types.begin(), types.end(), m_typeCode) == types.end()) return viewgrab::get_timestamp_event(event);
  event = static_cast<int32_t>(host_event::frame_transferred);
  return ZYRA_OK;
}

result viewvexa::get_timestamp_kind(stamp_kind& kind) {
  kind = get_frameinfo_kind();
  return ZYRA_OK;
}

result viewvexa::get_viewlayout(int32_t& layout) {
  layout = k_layoutSingle;
  if (!is_splitview() && !is_sensormode_duallightsheet()) return ZYRA_OK;
  imageformat format;
  get_device_pixelformat(format).ignore();  // always fills the record
  if (!has_layout(format.code, k_layoutSingleFamilies)) layout = k_layoutSplit;
  return ZYRA_OK;
}

// A camera whose cooler can only be switched by its fan names the fan.
int32_t viewvexa::get_coolerpropid() {
  const bool cooler = readable_value(m_properties, prop_index::sensor_cooler).has_value();
  const bool fan = readable_value(m_properties, prop_index::sensor_cooler_fan).has_value();
  return static_cast<int32_t>(!cooler && fan ? prop_id::sensor_cooler_fan : prop_id::sensor_cooler);
}

bool viewvexa::is_splitview() {
  if (viewgrab::is_splitview()) return true;
  const flags<output_option> output = m_camstate.m_optionBits;
  return output.has(output_option::normal_as_split_view) &&
         (m_camstate.m_cmdAMD.is_allowed('W') || output.has(output_option::split_view_possible));
}

bool viewvexa::is_multiview() {
  return m_camstate.get_readout_class() == k_classStackedViews || is_twoview_sensormode();
}

bool viewvexa::is_internaltrigger_emulated() {
  return needs_emulationthread() &&
         current_int(m_properties, prop_index::trigger_source) == propvalue::trigger_source::internal;
}

bool viewvexa::uses_firetrigger_emulation() { return false; }
// Both count only when the camera takes every letter of the mode: a combined view that relied on a
// mode the camera cannot be put in would time its frames for a trigger that never comes.
bool viewvexa::supports_syncexposure() { return can_take_mode(m_camstate, k_modeSyncExposure); }
bool viewvexa::supports_softwaretrigger() { return can_take_mode(m_camstate, k_modeSoftwareLevel); }

bool viewvexa::needs_emulatedevent(uint32_t event_word) {
  if (!m_vexaFlags.has(vexa_driver_flag::internal_trigger_emulated)) return false;
  const auto code = static_cast<uint16_t>(view_event_code(event_word));
  if (code == static_cast<uint16_t>(view_event::frames_captured)) return !m_eventCaps.has(host_event::exposure_end);
  return std::find(k_eventsFiringAlways.begin(), k_eventsFiringAlways.end(), code) != k_eventsFiringAlways.end();
}

result viewvexa::verify_device() {
  if (m_typeCode != k_typeLinkDepths) return ZYRA_OK;
  grab_channel_info info{};
  if (m_grabber == nullptr || m_grabber->get_channel_info(&info).failed()) return ZYRAERR_NOTSUPPORT;
  const auto features = static_cast<uint32_t>(info.feature_mask);
  cmd_ADS& depth = m_camstate.m_cmdADS;
  if (m_grabberMode != 0) {
    if ((features & k_wideLinks) == 0) return ZYRAERR_NOTSUPPORT;
    depth.clear_values();
    if ((features & k_deepLinks) != 0) {
      depth.set_values({k_deepBits, k_narrowBits});
    } else {
      depth.set_values({k_deepBits});
    }
    return ZYRA_OK;
  }
  if ((features & k_deepLinks) == 0) return ZYRAERR_NOTSUPPORT;
  depth.clear_values();
  depth.set_values({k_narrowBits});
  return ZYRA_OK;
}

result viewvexa::load_highcontrast_table() {
  if (!readable_value(m_properties, prop_index::high_contrast_mode).has_value() ||
      !m_camstate.m_optionBits.has(output_option::high_contrast_emulation)) {
    return ZYRA_OK;
  }
  return apply_high_contrast_filter(feature_context());
}

bool viewvexa::has_extrapixeltype() {
  return m_typeCode == k_typeExtraPixel && m_camstate.m_cmdADS.is_value_allowed(k_extraPixelBits);
}

int32_t viewvexa::get_pixelbits_container(int32_t bits) {
  return m_camstate.m_containerMode == container_mode::always_16bit || bits >= k_wideFromBits ? k_containerWide
                                                                                              : k_containerNarrow;
}

void viewvexa::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  const binning_factors binning = m_camstate.get_binning_hv();
  horizontal = binning.horizontal;
  vertical = binning.vertical;
}

void viewvexa::get_digitalbinning(int32_t& horizontal, int32_t& vertical) {
  horizontal = readable_int(m_properties, prop_index::digitalbinning_horz).value_or(1);
  vertical = readable_int(m_properties, prop_index::digitalbinning_vert).value_or(1);
}

bool viewvexa::is_directcapture_restricted() {
  return m_camstate.m_areaOptionBits.has(area_option::direct_capture_on_demand);
}

bool viewvexa::is_bundle_inonebuffer() {
  return is_framebundle_on() && !has_layout(m_camstate.get_pixelformat().code, k_bundleLayouts);
}

int32_t viewvexa::get_record_extrabytes() { return 0; }

bool viewvexa::supports_frameproc(int32_t code) {
  return code == k_frameprocSixteen && m_camstate.m_featureOptions.has(feature_option::host_processing16);
}

// ---- frames straight into the module's buffers ----

// The grabber writes frames straight into the module's buffers only on the types that allow it,
// while the host has attached no buffers of its own, and when nothing has to convert the frames.
// A restricted capture goes straight in unless asked only while a record file takes the frames.
bool viewvexa::can_capturedirect(bool asked) {
  const auto& types = k_typesCapturingDirect;
  if (std::find(types.begin(), types.end(), m_typeCode) == types.end()) return false;
  if (m_captureFlags.has(capture_flag::host_buffers_attached)) return false;
  if (!asked && is_directcapture_restricted() && !is_record_alive()) return false;
  imageformat device;
  get_device_pixelformat(device).ignore();  // always fills the record
  if (device.kept_value != 0 || m_directCaptureBlock != 0) return false;
  return m_grabber != nullptr && m_grabber->can_capture_direct() != 0;
}

bool viewvexa::uses_directlinebuffer() { return m_captureFlags.has(capture_flag::direct_to_host); }

// Where the image starts in a frame captured straight in: behind a reduced block's size word, at
// the last row when the grabber turns the frame, or at the last row of the first half when it
// rearranges the frame into another layout.
int32_t viewvexa::get_directcapture_offset() {
  if (!can_capturedirect(false)) return 0;
  if (is_datareduction_on()) return k_reducedFrameOffset;
  imageformat device;
  get_device_pixelformat(device).ignore();  // always fills the record
  imageformat output{};
  m_grabber->get_output_pixel_format(&output).ignore();  // a grabber without one delivers the layout as sent
  const int64_t frame = m_imageFormatCache.transfer_frame_bytes;
  const int64_t row = m_imageFormatCache.transfer_row_bytes;
  if ((device.code & pc::layout_mask) != (output.code & pc::layout_mask)) return saturated_int(frame / 2 - row);
  if ((device.code & pc::orientation_mask) == (output.code & pc::orientation_mask)) return 0;
  return saturated_int(frame - row);
}

bool viewvexa::needs_prepare_eachstart() {
  if (is_directcapture_restricted()) return can_capturedirect(false);
  return is_record_alive();
}

// Restricted captures of type 118 leave the twelve-bit samples packed for the copier to unpack,
// unless a record file takes the frames as they come.
bool viewvexa::needs_unpack12bit() {
  return m_typeCode == k_typeUnpacked12 &&
         current_int(m_properties, prop_index::image_pixel_type) == propvalue::image_pixel_type::mono16 &&
         current_int(m_properties, prop_index::bit_per_channel) == k_unpackedBits && !is_datareduction_on() &&
         is_directcapture_restricted() && !is_record_alive();
}

bool viewvexa::has_directcapture_header(bool asked) {
  if (!can_capturedirect(asked) || uses_directlinebuffer()) return false;
  return is_record_alive() || asked;
}

// The frame set keeps the side bytes of each frame captured straight in as its header entries.
bool viewvexa::has_directheader_entries() { return m_frameBuffers != nullptr && m_frameBuffers->marker_size() > 0; }

int32_t viewvexa::get_directheader_entrysize(bool asked) {
  if (!has_directcapture_header(asked)) return 0;
  if (m_frameBuffers == nullptr || (is_directcapture_restricted() && asked)) return k_directHeaderEntryBytes;
  return std::max(m_frameBuffers->marker_size(), 0);
}

// ---- the geometry the view records ----

// Host buffers that the grabber fills, and the module's buffers that it captures straight into,
// keep the transfer's rows, the image starting at the region's place in them. A frame bundle is one image whose rows
// are the bundled frames, and each view of a frame that holds several gets its own record.
result viewvexa::store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                                   int32_t header_bytes) {
  ZYRA_TRY(viewgrab::store_imageformat(format, full, region, header_bytes));
  imageformat_cache& cache = m_imageFormatCache;
  const bool transfer_layout = supports_userbuffers() || is_primarybuffer_mode() || can_capturedirect(false);
  if (transfer_layout) {
    cache.buffer_row_bytes = cache.transfer_row_bytes;
    cache.buffer_frame_bytes = cache.transfer_frame_bytes;
    cache.buffer_top_offset =
        cache_bytes(imageformat_rowbytes(format, region.x) + int64_t{cache.transfer_row_bytes} * region.y);
  }
  if (has_layout(format.code, k_bundleLayouts) || is_bundle_inonebuffer()) {
    const int64_t frames = current_int(m_properties, prop_index::framebundle_number);
    cache.image_row_bytes = cache.image_frame_bytes;
    cache.image_frame_bytes = cache_bytes(cache.image_frame_bytes * frames);
    if (!transfer_layout) {
      cache.buffer_row_bytes = cache.buffer_frame_bytes;
      cache.buffer_frame_bytes = cache_bytes(cache.buffer_frame_bytes * frames);
    }
  }
  if (is_multiview()) store_view_records(format, region);
  return ZYRA_OK;
}

void viewvexa::store_view_records(const imageformat& format, const frameregion& region) {
  imageformat_cache& cache = m_imageFormatCache;
  const std::optional<int32_t> views = readable_int(m_properties, prop_index::number_of_view);
  cache.frames_per_entry = views ? static_cast<uint32_t>(std::size(cache.views)) : 0;
  if (!views) return;
  int32_t width = 0;
  int32_t height = 0;
  get_orientedsize(format, region, width, height).ignore();  // the base always answers the sizes
  const int64_t row_bytes = imageformat_rowbytes(format, width);
  const auto count = static_cast<size_t>(std::clamp<int32_t>(*views, 0, std::size(cache.views)));
  for (size_t v = 0; v < count; ++v) {
    cache.views[v] = {.width = cache_bytes(width),
                      .height = cache_bytes(height),
                      .row_bytes = cache_bytes(row_bytes),
                      .frame_bytes = cache_bytes(row_bytes * height),
                      .x = cache_bytes(region.x),
                      .y = cache_bytes(region.y),
                      .driver_words = {cache_bytes(region.width), cache_bytes(region.height)}};
  }
}

// Type 104 appends the camera's data lines to each unbinned frame: one sensor row of it, behind
// the image rows and the line below them.
bool viewvexa::get_framedata_area(int32_t& size, int32_t& offset) {
  size = 0;
  offset = 0;
  int32_t horizontal = 0;
  int32_t vertical = 0;
  get_currentbinning(horizontal, vertical);
  if (m_typeCode != k_typeFrameData || horizontal != 1) return false;
  const imageformat format = m_camstate.get_pixelformat();
  subarraylimits limits;
  frameregion full;
  frameregion region;
  get_binned_subarraylimits(limits, 0, 0).ignore();  // the current binning is at least 1
  // Without a frame to measure from, an area would land among the image rows.
  if (!calc_binned_regions(limits, full, region)) return false;
  const int64_t rows_below = int64_t{m_camstate.m_sensorHeight} - full.y + 1;
  size = saturated_int(imageformat_rowbytes(format, m_camstate.m_sensorWidth));
  offset = saturated_int(imageformat_rowbytes(format, int64_t{m_camstate.m_linePaddingLead} - full.x) +
                         imageformat_rowbytes(format, full.width) * rows_below);
  return true;
}

// While a trigger of type 100 is being served the host's next one waits.
bool viewvexa::is_firetrigger_busy() { return m_typeCode == k_typeTriggerServed && m_triggerPending.load(); }

// A software-triggered START capture that the frame events drive runs on its internal trigger
// once the grabber acquires.
result viewvexa::send_acquisitioncommand(int32_t code) {
  const result sent = viewgrab::send_acquisitioncommand(code);
  if (sent.failed() || !m_viewFlags.has(grab_view_flag::frame_event_mode)) return sent;
  zyra_property* source = m_properties.device(prop_index::trigger_source);
  if (source == nullptr || current_int(m_properties, prop_index::trigger_mode) != propvalue::trigger_mode::start ||
      truncated_int(source->get_elementvalue(0)) != propvalue::trigger_source::software) {
    return sent;
  }
  source->set_value(propvalue::trigger_source::internal);
  source->remove_attribute(prop_attr::is_volatile);
  return sent;
}

}  // namespace zyra
