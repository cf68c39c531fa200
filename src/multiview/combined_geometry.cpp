// The combined camera's frame layout: camera 1's, with room for camera 2's image below it, or
// beside it where the side-by-side pair reads both at full width.
#include <algorithm>
#include <optional>
#include <vector>

#include "base/whole_number.h"
#include "frames/image_format.h"
#include "multiview/combined_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/record_sizes.h"

namespace zyra {
namespace {

// The grabber's memory for one bundle of frames, in bytes.
constexpr int64_t k_bundleMemoryBytes = 0x3F00000;

}  // namespace

result viewmulti::store_imageformat(const imageformat&, const frameregion&, const frameregion&, int32_t) {
  store_pair_format();
  return ZYRA_OK;
}

// After changes: each camera brings its own values up to date, then the combined camera takes what
// it derives from them, its frame sizes last.
result viewmulti::update_changedgroups() {
  camera_property_locks held(*this);
  ZYRA_TRY(first_failure([](viewbase& view) { return view.update_properties(); }));
  for (const effective_entry& entry : m_effective) {
    zyra_property* property = m_properties.device(static_cast<size_t>(entry.index));
    if (property == nullptr) continue;
    const uint32_t id = property->get_id();
    refresh_property(*property);
    // A time that the pair keeps itself spans what either camera takes; with an exposure each the
    // pair's exposure is the longer one, within what both take.
    if ((id == prop_id::exposure_time || id == prop_id::internal_frame_interval) &&
        property_merge_class(*property) != merge_class::maximum)
      widen_to_cameras(*property);
  }
  refresh_frametiming(true, m_rebuilding);
  refresh_sharedattrs(true, m_rebuilding);
  refresh_geometry(true, true);
  refresh_framebundle(true, true);
  refresh_recordsizes(true, true);
  refresh_frame_sizes();
  m_changes.take(false);
  return ZYRA_OK;
}

// A time that either camera takes is one the pair takes: the smallest minimum and step, the largest
// maximum. With one exposure for both, each frame also waits out camera 1's trigger blanking beyond
// its readout, so the shortest exposure grows by the difference; a blanking within the readout
// leaves it, since the cameras refuse a shorter one.
void viewmulti::widen_to_cameras(zyra_property& property) {
  const uint32_t id = property.get_id();
  bool any = false;
  double least = 0;
  double most = 0;
  double step = 0;
  for (int32_t index = 0; index < k_viewCount; ++index) {
    const zyra_property* own = subview_property(index, id);
    if (own == nullptr) continue;
    least = any ? std::min(least, own->get_min()) : own->get_min();
    most = any ? std::max(most, own->get_max()) : own->get_max();
    step = any ? std::min(step, own->get_step()) : own->get_step();
    any = true;
  }
  if (!any) return;
  if (id == prop_id::exposure_time) {
    const zyra_property* sync = m_properties.host(prop_index::synchronous_multi_view_exposure);
    if (sync != nullptr && sync->is_readable() && sync->is_effective() &&
        truncated_int(sync->get_value()) == pair_exposure::together) {
      double readout = 0;
      const std::optional<double> blanking =
          readable_value(subview(0).m_properties, prop_index::timing_min_trigger_blanking);
      if (blanking && subview(0).calc_readouttime(readout).succeeded()) least += std::max(*blanking - readout, 0.0);
    }
  }
  property.set_range(least, most, step);
}

namespace {

// The image's shape, as camera 1 has it.
constexpr uint32_t k_shapeFromFirst[] = {
    prop_index::image_width,     prop_index::image_height, prop_index::image_rowbytes,
    prop_index::frame_width,     prop_index::frame_height, prop_index::frame_rowbytes,
    prop_index::buffer_rowbytes, prop_index::colortype,    prop_index::bit_per_channel};
// The row lengths that hold both images side by side.
constexpr uint32_t k_rowsOfBoth[] = {prop_index::image_rowbytes, prop_index::frame_rowbytes,
                                     prop_index::buffer_rowbytes};

bool is_row_of_both(uint32_t index) { return std::ranges::find(k_rowsOfBoth, index) != std::end(k_rowsOfBoth); }

// The heights that count each view a camera reads into its frames.
bool is_height(uint32_t index) { return index == prop_index::image_height || index == prop_index::frame_height; }

}  // namespace

// The pair's image has camera 1's shape. Where the side-by-side pair reads both cameras at full
// width, each row holds both images, so its row lengths are twice camera 1's; otherwise the second
// image lies below the first, and only the frame sizes grow, as the frame-size refresh sums them.
// A camera acting alone lends the pair its own sizes. In the sensor modes where a camera reads two
// views into each frame, its heights are a view's, and the pair's count every view its frames hold,
// their maximum too. The pixel type comes first, from the depth both cameras deliver.
void viewmulti::refresh_geometry(bool values, bool attributes) {
  update_pixeltype_values(values, attributes).ignore();  // a pair without pixel types keeps none
  const bool sideBySide = mode() == combine_mode::private_frames_rows;
  const bool rowsDoubled = lays_side_by_side();
  viewbase& source = active_or_first();
  const int32_t firstViews = view_count(subview(0).m_properties);
  const int32_t sourceViews = view_count(source.m_properties);
  for (const uint32_t index : k_shapeFromFirst) {
    zyra_property* own = m_properties.host(index);
    const zyra_property* first = subview(0).m_properties.device(index);
    if (own == nullptr || first == nullptr) continue;
    if (attributes) {
      own->copy_attributes(*first, true);
      if (sideBySide && is_row_of_both(index)) {
        own->set_range(own->get_min() * k_viewCount, own->get_max() * k_viewCount, own->get_step() * k_viewCount);
        if (own->get_attribute().has(prop_attr::has_default)) own->set_default(own->get_default() * k_viewCount);
      }
      if (is_height(index) && firstViews > 1)
        own->set_range(own->get_min(), own->get_max() * firstViews, own->get_step());
    }
    if (!values) continue;
    const zyra_property* from = source.m_properties.device(index);
    if (from == nullptr) continue;
    const int32_t times = rowsDoubled && is_row_of_both(index) ? k_viewCount : is_height(index) ? sourceViews : 1;
    own->set_value(from->get_value() * times);
  }
  zyra_property* frame = m_properties.host(prop_index::frame_framebytes);
  const zyra_property* firstFrame = subview(0).m_properties.device(prop_index::frame_framebytes);
  if (frame == nullptr || firstFrame == nullptr) return;
  if (attributes) {
    double most = 0;
    for (int32_t camera = 0; camera < k_viewCount; ++camera)
      if (const zyra_property* theirs = subview(camera).m_properties.device(prop_index::frame_framebytes))
        most += theirs->get_max();
    frame->copy_attributes(*firstFrame, false);
    frame->set_range(0, most, 0);
  }
  if (const zyra_property* from = source.m_properties.device(prop_index::frame_framebytes); values && from != nullptr)
    frame->set_value(from->get_value() * (rowsDoubled ? k_viewCount : 1));
}

// Which camera acts is the host's choice in every mode but the side-by-side rows, where the
// readout settings choose it; the cameras' conversion factors, and whether each is alive, are
// their own.
void viewmulti::refresh_sharedattrs(bool /*values*/, bool attributes) {
  if (!attributes) return;
  if (zyra_property* active = m_properties.host(prop_index::active_view_index)) {
    if (mode() == combine_mode::private_frames_rows) {
      active->set_attribute(prop_attr::readable);
      active->change_attribute2(prop_attr2::hidden, flags<prop_attr2>{});
      active->set_longrange(0, 0, 1);
    } else {
      active->set_attribute(prop_attr::readable | prop_attr::writable);
      active->clear_accessflags();
      active->set_longrange(0, k_viewCount, 1);
    }
  }
  for (const uint32_t index : {prop_index::conversion_factor_coeff, prop_index::conversion_factor_offset,
                               prop_index::conversion_factor_base_electron, prop_index::system_alive}) {
    if (index == prop_index::system_alive && mode() == combine_mode::private_frames_rows) continue;
    zyra_property* own = m_properties.host(index);
    if (own == nullptr) continue;
    bool everyone = true;
    for (int32_t camera = 0; camera < k_viewCount; ++camera) {
      const zyra_property* theirs = subview(camera).m_properties.device(index);
      everyone = everyone && theirs != nullptr && theirs->is_readable();
    }
    if (everyone) own->add_attribute(prop_attr::has_views);
  }
}

// Bundles of both cameras' frames share the grabber's bundle memory, so the bundle holds fewer of
// them, and never more than the cameras take; a camera that acts alone keeps its own limit. Before
// any frame size is known the first camera's limit stands.
void viewmulti::refresh_framebundle(bool values, bool attributes) {
  const zyra_property* first = subview(0).m_properties.device(prop_index::framebundle_number);
  zyra_property* own = m_properties.host(prop_index::framebundle_number);
  if (first == nullptr || !first->is_readable() || own == nullptr) return;
  int64_t frameBytes = 0;
  for (int32_t index = 0; index < k_viewCount; ++index)
    if (const zyra_property* bytes = subview_property(index, prop_id::image_framebytes); bytes != nullptr)
      frameBytes += static_cast<int64_t>(bytes->get_value());
  if (attributes) {
    const zyra_property& source =
        m_activeView != nullptr && m_activeView->m_properties.device(prop_index::framebundle_number) != nullptr
            ? *m_activeView->m_properties.device(prop_index::framebundle_number)
            : *first;
    own->copy_attributes(source, true);
    if (m_activeView == nullptr && frameBytes > 0)
      own->set_range(own->get_min(), std::min(own->get_max(), static_cast<double>(k_bundleMemoryBytes / frameBytes)),
                     own->get_step());
  }
  // Without frame sizes the limit is not the pair's yet, and nothing goes to the cameras.
  if (!values || (m_activeView == nullptr && frameBytes <= 0)) return;
  const double most = own->get_max();
  if (most >= own->get_aux_value()) return;
  if (m_activeView != nullptr) {
    m_activeView->prop_setvalue(prop_id::framebundle_number, most, 0, true).ignore();  // read back below
  } else {
    for (subview_entry& entry : m_views)
      entry.subview->prop_setvalue(prop_id::framebundle_number, most, 0, true).ignore();  // read back below
  }
}

// Bytes that a record file of the pair holds beside the images: its header, the session's blocks
// and each frame's record, one block for each camera that records.
void viewmulti::refresh_recordsizes(bool values, bool attributes) {
  zyra_property* perFile = m_properties.host(prop_index::record_fixed_bytes_per_file);
  zyra_property* perSession = m_properties.host(prop_index::record_fixed_bytes_per_session);
  zyra_property* perFrame = m_properties.host(prop_index::record_fixed_bytes_per_frame);
  if (perFile == nullptr || perSession == nullptr || perFrame == nullptr) return;
  const int64_t header = file_header_size();
  const int64_t block = metadata_index_size(1);
  const int64_t cameras = m_activeView != nullptr ? 1 : k_viewCount;
  const auto frameRecord = [&](int64_t bytes, int64_t views) { return views >= 2 ? bytes * views : bytes; };
  constexpr int64_t k_frameEntryBytes = 20;  // each frame's entry beside its index record
  constexpr int64_t k_stampBytes = 8;        // what a frame without a direct-capture header leaves out
  if (attributes) {
    if (m_rebuilding) {
      perFile->set_attribute(prop_attr::readable);
      perFile->set_longrange(saturated_int(header), saturated_int(header), 1);
      perSession->set_attribute(prop_attr::readable);
      perSession->set_longrange(0, frame_metadata_size(k_viewCount), 1);
    }
    const auto most = [&](uint32_t index) {
      const zyra_property* own = m_properties.host(index);
      return own != nullptr ? static_cast<int64_t>(own->get_max()) : 0;
    };
    const int64_t rowBytes = std::max(most(prop_index::frame_rowbytes), most(prop_index::buffer_rowbytes));
    perFrame->set_longrange(1,
                            saturated_int(frameRecord(block + k_frameEntryBytes, k_viewCount) +
                                          most(prop_index::image_height) * rowBytes * k_viewCount),
                            1);
  }
  if (!values) return;
  if (m_rebuilding) perFile->set_value(static_cast<double>(header));
  int64_t userBytes = 0;
  {
    std::vector<int64_t> entries;
    entries.reserve(m_regionLists.size());
    for (const auto& list : m_regionLists) entries.push_back(static_cast<int64_t>(list.size()));
    userBytes = region_list_bytes(entries);
  }
  perSession->set_value(request_metadata_size(get_frameoptioncaps(), count_recordproperties(), saturated_int(userBytes),
                                              saturated_int(cameras)));
  const int64_t entry = block + k_frameEntryBytes - (has_directcapture_header(true) ? 0 : k_stampBytes);
  int64_t image = readable_int(m_properties, prop_index::image_framebytes).value_or(0);
  if (m_privateFrames != nullptr) {
    const bool transferRows = m_captureFlags.has(capture_flag::direct_to_host);
    const int64_t rows = transferRows ? m_imageFormatCache.transfer_row_bytes : m_imageFormatCache.image_row_bytes;
    image = readable_int(m_properties, prop_index::image_height).value_or(0) * rows;
  }
  perFrame->set_value(static_cast<double>(saturated_int(frameRecord(entry, cameras) + image)));
}

// Binning reaches each camera's geometry first; the side-by-side pair then knows which camera reads.
result viewmulti::finish_setbinning(int32_t binning) {
  ZYRA_TRY(first_failure([binning](viewbase& view) { return view.finish_setbinning(binning); }));
  if (mode() == combine_mode::private_frames_rows) {
    select_view_by_readout();
    update_properties().ignore();  // the pair's sizes follow at the next group refresh either way
  }
  return ZYRA_OK;
}

// The 1394 pair's cameras with this sensor number only their exposures, not their ready frames: the
// numbers count from the first exposure of a capture, and those a camera skipped count as lost.
bool viewmulti::has_countedlost_sensor() {
  constexpr int32_t k_countedLostWidth = 1392;
  constexpr int32_t k_countedLostHeight = 1040;
  subarraylimits limits{};
  int32_t horizontal = 1;
  int32_t vertical = 1;
  if (subview(0).get_subarray_limits(limits, horizontal, vertical).failed()) return false;
  return limits.h_size.max == k_countedLostWidth && limits.v_size.max == k_countedLostHeight;
}

result viewmulti::finish_open() {
  ZYRA_TRY(first_failure([](viewbase& view) { return view.finish_open(); }));
  if (mode() == combine_mode::private_frames_1394 && has_countedlost_sensor())
    m_frameFlags = (m_frameFlags & ~(static_cast<uint32_t>(sync_flag::ready_carries_number) |
                                     static_cast<uint32_t>(sync_flag::exposure_carries_number))) |
                   static_cast<uint32_t>(sync_flag::exposure_counts_lost);
  m_changes.raise(every_prop_group);  // the cameras' late values reach the combined camera
  return ZYRA_OK;
}

bool viewmulti::lays_side_by_side() {
  return mode() == combine_mode::private_frames_rows && m_activeView == nullptr &&
         readable_int(m_properties, prop_index::binning).value_or(1) == 1;
}

void viewmulti::store_pair_format() {
  imageformat_cache& own = m_imageFormatCache;
  own = active_or_first().m_imageFormatCache;
  if (m_activeView != nullptr) return;
  if (lays_side_by_side())
    for (uint32_t* rows : {&own.transfer_row_bytes, &own.image_row_bytes, &own.buffer_row_bytes, &own.bundle_row_bytes})
      *rows *= k_viewCount;
  for (uint32_t* frame :
       {&own.transfer_frame_bytes, &own.image_frame_bytes, &own.buffer_frame_bytes, &own.bundle_frame_bytes})
    *frame *= k_viewCount;
}

}  // namespace zyra
