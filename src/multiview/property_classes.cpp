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

}  // namespace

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
