// Which properties the combined camera keeps for itself and which each camera keeps its own value
// of, so that a host may address that camera alone with a view index.
#include "multiview/combined_view.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

bool is_one_of(uint32_t id, std::initializer_list<uint32_t> ids) {
  for (uint32_t one : ids)
    if (one == id) return true;
  return false;
}

// The groups whose properties each camera keeps, in every combine mode.
constexpr flags<prop_group> k_perCameraGroups =
    prop_group::exposure | prop_group::output_trigger | prop_group::sensitivity | prop_group::mechanical_shutter |
    prop_group::light_mode | prop_group::temperature | prop_group::contrast_gain | prop_group::colour |
    prop_group::em_gain_warning | prop_group::back_focus;
constexpr flags<prop_group> k_neverPerCamera = prop_group::corrections | prop_group::camera_status;

// SYNCHRONOUS MULTI VIEW EXOPSURE's value while each camera keeps its own exposure.
constexpr double k_exposurePerCamera = 1;

// The output trigger kind and base sensor of every connector: the connector's number lies in
// bits 8 to 11 of the id.
constexpr uint32_t k_connectorBits = 0xF00;
// The back-focus ids between CURRENT and LOAD FROM MEMORY, which the catalogue lists without ids.
constexpr uint32_t k_backFocusPositionLast = 0x804030;
constexpr uint32_t k_backFocusStageSpeed = 0x804040;

}  // namespace

// Properties that one camera of the 1394 pair may have and the other not: its output triggers,
// its fan, its calibration state and its back focus.
bool viewmulti::is_camera_specific(uint32_t id) const {
  if (mode() != combine_mode::private_frames_1394) return false;
  const uint32_t proper = id & ~prop_id_bits::view;
  const uint32_t anyConnector = proper & ~k_connectorBits;
  if (anyConnector == prop_id::output_trigger_kind || anyConnector == prop_id::output_trigger_base_sensor) return true;
  return is_one_of(
      proper,
      {prop_id::number_of_output_trigger_connector, prop_id::output_trigger_polarity, prop_id::output_trigger_active,
       prop_id::output_trigger_delay, prop_id::output_trigger_period, prop_id::sensor_cooler_fan, prop_id::capture_mode,
       prop_id::camera_status_calibration, prop_id::back_focus_position_target, prop_id::back_focus_position_current,
       k_backFocusPositionLast, k_backFocusStageSpeed, prop_id::back_focus_position_load_from_memory,
       prop_id::back_focus_position_store_to_memory});
}

// With an exposure each, the pair's exposure is the longer one; the cameras' shortest trigger
// blanking and interval are the longer of theirs; the pair is alive while the less alive camera is.
viewmulti::merge_class viewmulti::property_merge_class(const zyra_property& property) {
  const uint32_t id = property.get_id();
  const zyra_property* sync = m_properties.host(prop_index::synchronous_multi_view_exposure);
  const bool exposureEach = sync != nullptr && sync->is_readable() && sync->get_value() == k_exposurePerCamera;
  if (id == prop_id::timing_min_trigger_blanking || id == prop_id::timing_min_trigger_interval ||
      (id == prop_id::exposure_time && exposureEach))
    return merge_class::maximum;
  if (id == prop_id::system_alive) return merge_class::minimum;
  if (id == prop_id::image_framebytes || id == prop_id::buffer_framebytes) return merge_class::size_sum;
  if (id == prop_id::image_top_offset_bytes || id == prop_id::buffer_top_offset_bytes) return merge_class::offset;
  if (id == prop_id::record_fixed_bytes_per_frame) return merge_class::record_frame;
  if (is_combined_owned(property)) return merge_class::owned;
  if (property.get_attribute().has(prop_attr::has_views)) return merge_class::per_view;
  return merge_class::copied;
}

bool viewmulti::exposure_is_combined() {
  const zyra_property* sync = m_properties.host(prop_index::synchronous_multi_view_exposure);
  return sync != nullptr && sync->is_readable() && sync->get_value() != k_exposurePerCamera;
}

bool viewmulti::is_combined_owned(const zyra_property& property) {
  const uint32_t id = property.get_id();
  if (is_one_of(id, {prop_id::number_of_view, prop_id::active_view_index, prop_id::number_of_target_per_attachbuffer,
                     prop_id::attach_buffer_target}))
    return true;
  switch (mode()) {
    case combine_mode::private_frames_1394:
    case combine_mode::private_frames_rows:
      return id == prop_id::image_rowbytes;
    case combine_mode::two_streams:
    case combine_mode::shared_frames:
      return is_one_of(id, {prop_id::synchronous_multi_view_exposure, prop_id::internal_frame_rate,
                            prop_id::internal_frame_interval}) ||
             (id == prop_id::exposure_time && exposure_is_combined());
  }
  return false;
}

bool viewmulti::is_per_camera(const zyra_property& property) {
  const flags<prop_group> group{property.get_group()};
  if (group.has_any(k_perCameraGroups)) return true;
  if (group.has(prop_group::output_data)) return mode() != combine_mode::private_frames_1394;
  if (group.has_any(k_neverPerCamera)) return false;
  const uint32_t id = property.get_id();
  if (is_one_of(id, {prop_id::image_top_offset_bytes, prop_id::image_framebytes, prop_id::buffer_framebytes,
                     prop_id::buffer_top_offset_bytes, prop_id::record_fixed_bytes_per_file,
                     prop_id::record_fixed_bytes_per_session, prop_id::record_fixed_bytes_per_frame,
                     prop_id::exposure_time, prop_id::sensitivity_mode, prop_id::sensitivity, prop_id::sensitivity2,
                     prop_id::contrast_gain, prop_id::contrast_offset}))
    return true;
  if (id == prop_id::internal_frame_rate || id == prop_id::internal_frame_interval)
    return mode() == combine_mode::private_frames_1394;
  if (id == prop_id::system_alive) return mode() != combine_mode::private_frames_rows;
  if (id == prop_id::conversion_factor_coeff || id == prop_id::conversion_factor_offset)
    return property.get_attribute().has(prop_attr::has_views);
  return false;
}

}  // namespace zyra
