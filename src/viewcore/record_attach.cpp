// The view base's side of a record file: whether the file still lives, binding it to the camera that
// owns the view, describing the view's frames for a new session, and letting go. Every call looks
// the file up among the live record files first, so that a file closed on another thread is never
// touched.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "recording/record_file.h"
#include "recording/record_registry.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"
#include "viewcore/record_link.h"
#include "viewcore/view_base.h"
#include "viewcore/view_callback.h"
#include "zyra/host.h"

namespace zyra {

namespace {

// FRAMEBUNDLE MODE and SUBARRAY MODE read 2 while on.
constexpr int32_t mode_on = 2;
// Frame option bit of host-side frame processing.
constexpr uint32_t frame_option_processing = 0x10;
constexpr int32_t processing_code = 16;
// A per-view property is asked for with the view number, 1 to 4, in these bits of its id.
constexpr int32_t view_number_shift = 24;
constexpr uint32_t view_number_mask = 0x0F000000;
// READOUT DIRECTION in a snapshot of a camera that reads out in both directions.
constexpr int32_t bidirectional_snapshot_bit = 0x10000000;
// The four parts of the view's per-frame information block, in the order of the record items.
constexpr int32_t frameinfo_part_frame_numbers = 0;
constexpr int32_t frameinfo_part_time_stamps = 1;
constexpr int32_t frameinfo_part_header_entries = 2;
constexpr int32_t frameinfo_part_values = 3;
// The camera text that names the module's version; the host reads the others by their names.
constexpr int32_t module_version_text = 0x04000107;
// Longest camera text kept in a record file.
constexpr int32_t camera_text_bytes = 64;

// The value of `id`, or none when the view cannot read it.
std::optional<double> value_of(viewbase& view, uint32_t id) {
  double value = 0;
  if (view.prop_getvalue(id, value, 0, true).failed()) return std::nullopt;
  return value;
}

std::optional<int32_t> int_of(viewbase& view, uint32_t id) {
  if (std::optional<double> value = value_of(view, id)) return truncated_int(*value);
  return std::nullopt;
}

// A property the session start reads, by its id and its slot in the view's table.
struct session_property {
  uint32_t id;
  uint32_t index;
};
constexpr session_property binning{prop_id::binning, prop_index::binning};
constexpr session_property subarray_mode{prop_id::subarray_mode, prop_index::subarray_mode};
constexpr session_property subarray_hpos{prop_id::subarray_hpos, prop_index::subarray_hpos};
constexpr session_property subarray_hsize{prop_id::subarray_hsize, prop_index::subarray_hsize};
constexpr session_property subarray_vpos{prop_id::subarray_vpos, prop_index::subarray_vpos};
constexpr session_property subarray_vsize{prop_id::subarray_vsize, prop_index::subarray_vsize};
constexpr session_property time_stamp_producer{prop_id::time_stamp_producer, prop_index::time_stamp_producer};

// The id under which view `view_index` (from 0) of a per-view property is read; the plain id of a
// property that all views share.
uint32_t id_for_view(const viewbase& view, session_property property, int32_t view_index) {
  const zyra_property* entry = view.m_properties.device(property.index);
  if (entry == nullptr || !entry->get_attribute().has(prop_attr::has_views)) return property.id;
  return property.id | (static_cast<uint32_t>(view_index + 1) << view_number_shift);
}

int32_t default_of(const viewbase& view, session_property property) {
  const zyra_property* entry = view.m_properties.device(property.index);
  return entry != nullptr ? truncated_int(entry->get_default()) : 0;
}

std::string camera_text(viewbase& view, int32_t id) {
  std::array<char, camera_text_bytes> text{};
  if (view.get_devicestring(id, text.data(), static_cast<int32_t>(text.size())).failed()) return {};
  text.back() = '\0';
  return text.data();
}

bool subarray_on(viewbase& view, int32_t view_index) {
  return int_of(view, id_for_view(view, subarray_mode, view_index)) == mode_on;
}

record_item item_of(const viewbase& view, int32_t part) {
  int32_t offset = 0;
  if (!view.get_frameinfo_offset(part, offset)) return std::nullopt;
  return offset;
}

record_view_image image_of(viewbase& view, const viewimageinfo& info, int32_t view_index) {
  int32_t event = 0;
  if (view.get_timestamp_event(event).failed()) event = 0;
  return {.pixelType = info.pixel_type,
          .left = info.x,
          .top = info.y,
          .width = info.width,
          .height = info.height,
          .rowBytes = info.row_bytes,
          .frameBytes = info.frame_bytes,
          .headerBytes = info.header_bytes,
          .timeStampProducer = int_of(view, id_for_view(view, time_stamp_producer, view_index)).value_or(1),
          .timeStampEvent = event,
          .directCaptureOffset = view.get_directcapture_offset()};
}

// Binning and subarray of each view; views stacked in one frame lie below the preceding ones.
std::vector<zyimg_camera_view> camera_views(viewbase& view, int32_t views) {
  std::vector<zyimg_camera_view> records;
  const bool stacked = views > 1 && view.get_subview(2) == nullptr;
  int32_t vertical_offset = 0;
  for (int32_t v = 0; v < views; ++v) {
    const auto read = [&](session_property property) {
      return int_of(view, id_for_view(view, property, v)).value_or(0);
    };
    const bool on = subarray_on(view, v);
    const int32_t vsize_default = default_of(view, subarray_vsize);
    records.push_back({.binning = read(binning),
                       .verticalOffset = stacked ? vertical_offset : 0,
                       .hpos = static_cast<uint16_t>(on ? read(subarray_hpos) : 0),
                       .hsize = static_cast<uint16_t>(on ? read(subarray_hsize) : default_of(view, subarray_hsize)),
                       .vpos = static_cast<uint16_t>(on ? read(subarray_vpos) : 0),
                       .vsize = static_cast<uint16_t>(on ? read(subarray_vsize) : vsize_default)});
    vertical_offset += vsize_default;
  }
  return records;
}

// A listed property as the snapshot keeps it: the window a subarray that is off leaves, and the
// readout direction marked for a camera that reads out both ways.
double snapshot_value(viewbase& view, uint32_t id, bool bidirectional) {
  const uint32_t base = id & ~view_number_mask;
  const uint32_t view_bits = id & view_number_mask;
  const auto view_index = static_cast<int32_t>(view_bits >> view_number_shift) - 1;
  const bool on = subarray_on(view, view_index < 0 ? 0 : view_index);
  if (!on && (base == prop_id::subarray_hpos || base == prop_id::subarray_vpos)) return 0;
  if (!on && base == prop_id::subarray_hsize) return value_of(view, prop_id::image_width | view_bits).value_or(0);
  if (!on && base == prop_id::subarray_vsize) return value_of(view, prop_id::image_height | view_bits).value_or(0);
  if (base == prop_id::readout_direction) {
    const int32_t direction = int_of(view, id).value_or(0);
    return bidirectional ? direction + bidirectional_snapshot_bit : direction;
  }
  return value_of(view, id).value_or(0);
}

void take_property_snapshot(viewbase& view, record_source_description& out) {
  const int32_t count = view.count_recordproperties();
  if (count <= 0) return;
  std::vector<uint32_t> ids(static_cast<std::size_t>(count));
  if (!view.list_recordproperties(ids)) return;
  for (const uint32_t id : ids) {
    out.propertyIds.push_back(static_cast<int32_t>(id));
    out.propertyValues.push_back(snapshot_value(view, id, out.bidirectional));
  }
}

void take_record_items(viewbase& view, record_source_description& out) {
  const int32_t count = view.count_recorditems();
  if (count <= 0) return;
  std::vector<uint32_t> items(static_cast<std::size_t>(count));
  if (!view.list_recorditems(items)) return;
  for (const uint32_t item : items) out.recordItems.push_back(static_cast<int32_t>(item));
}

void take_region_lists(viewbase& view, record_source_description& out) {
  if (!view.is_extraction_on()) return;
  for (int32_t v = 0; v < static_cast<int32_t>(out.views.size()); ++v) {
    int32_t kind = 0;
    std::vector<int16_t> rectangles;
    if (!view.get_regionlist(v, kind, rectangles) || rectangles.empty()) continue;
    const auto bytes = std::as_bytes(std::span(rectangles));
    out.regionLists.push_back({.view = v, .kind = kind, .rectangles = {bytes.begin(), bytes.end()}});
  }
}

void take_processing(viewbase& view, record_source_description& out) {
  out.processingOffered = (view.get_frameoption_procs() & frame_option_processing) != 0;
  out.processingActive = out.processingOffered && (view.get_frameoptioncaps() & frame_option_processing) != 0;
  if (!out.processingActive) return;
  frameproc_params params{};
  if (view.get_frameproc_params(processing_code, params).failed()) return;
  zyimg_processing_parameters& kept = out.processing;
  kept.kernelSize = params.kernel_size;
  const int64_t weights = int64_t{params.kernel_size} * params.kernel_size;
  if (params.kernel_size > 0 && weights <= static_cast<int64_t>(params.kernel.size())) {
    kept.flags = processing_has_weights;
    std::copy_n(params.kernel.begin(), weights, kept.weights.begin());
  }
  kept.level = truncated_int(params.offset);
  kept.second = truncated_int(params.gain);
}

// The view as a new session records it.
record_source_description describe_for_record(viewbase& view, std::span<const viewimageinfo> views, int32_t image_top) {
  record_source_description out;
  for (std::size_t v = 0; v < views.size(); ++v) out.views.push_back(image_of(view, views[v], static_cast<int32_t>(v)));
  out.imageTop = image_top;
  uint32_t form = 0;
  if (view.get_framedataformat(form, false).succeeded()) out.dataForm = static_cast<int32_t>(form);
  if (view.get_viewlayout(out.layoutCode).failed()) out.layoutCode = 0;
  const std::optional<int32_t> bundle_mode = int_of(view, prop_id::framebundle_mode);
  if (bundle_mode && *bundle_mode != 1) {
    out.bundle = std::max(int_of(view, prop_id::framebundle_number).value_or(1), 1);
    out.bundleInOneBuffer = view.is_bundle_inonebuffer();
  }
  out.multiView = view.is_multiview();
  out.headerEntries = view.has_directheader_entries();
  out.dataReduction = view.is_datareduction_on();
  out.trailerBytes = view.aligned_frameinfo_size();
  out.alignment = static_cast<int32_t>(view.get_metadata_alignment());
  out.bidirectional = view.is_readout_bidirectional() && view.can_capturedirect(false);
  out.sessionFlag = view.get_recordsessionflag() ? 1 : 0;
  out.items = {.frameStamp = item_of(view, frameinfo_part_frame_numbers),
               .timeStamp = item_of(view, frameinfo_part_time_stamps),
               .headerEntry = item_of(view, frameinfo_part_header_entries),
               .direction = item_of(view, frameinfo_part_values)};
  take_processing(view, out);
  out.moduleVersion = camera_text(view, module_version_text);
  out.driverVersion = camera_text(view, ZYRASTR_DRIVERVERSION);
  out.model = camera_text(view, ZYRASTR_MODEL);
  out.cameraVersion = camera_text(view, ZYRASTR_CAMERAVERSION);
  out.cameraId = camera_text(view, ZYRASTR_CAMERAID);
  out.cameraViews = camera_views(view, static_cast<int32_t>(views.size()));
  take_property_snapshot(view, out);
  take_record_items(view, out);
  take_region_lists(view, out);
  return out;
}

}  // namespace

bool record_link_is_alive(const recfile* file) { return file != nullptr && record_registry_contains(file); }

result record_link_attach(recfile* file, viewbase* view, int32_t /*value*/) {
  const std::shared_ptr<recfile> live = record_registry_find(file);
  if (!live) return ZYRAERR_INVALIDRECHANDLE;
  record_source* source = view->m_owner != nullptr ? view->m_owner->get_record_source() : nullptr;
  if (source == nullptr) return ZYRAERR_UNREACH;
  return live->recfile_attach_camera(source);
}

result record_link_start_session(recfile* file, viewbase& view, std::span<const viewimageinfo> views,
                                 int32_t image_top) {
  const std::shared_ptr<recfile> live = record_registry_find(file);
  if (!live) return ZYRAERR_INVALIDRECHANDLE;
  return live->recfile_start_session(describe_for_record(view, views, image_top));
}

void record_link_stop_writer(recfile* file) {
  if (const std::shared_ptr<recfile> live = record_registry_find(file))
    live->recfile_stop_writer().ignore();  // a failed flush is answered again when the file closes
}

void record_link_detach(recfile* file) {
  if (const std::shared_ptr<recfile> live = record_registry_find(file)) live->recfile_release_camera();
}

}  // namespace zyra
