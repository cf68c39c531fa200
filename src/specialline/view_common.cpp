/*
 * Supplies parts that views of this family share: identity texts, subarray ranges and requests,
 * the mono 16 capabilities and frame stamping. The functions keep no state and work on the view
 * they are given, writing its members or properties directly. camera_texts does hold state: the
 * view gets plain pointers into its arrays, so it must live as long as those pointers are in use.
 */
#include "specialline/view_common.h"

#include <algorithm>

#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

constexpr const char* k_vendor = "Vantrel";
constexpr int32_t k_id_bytes = 32;
constexpr std::array<identity_row, 3> k_identity_rows{{
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_id_bytes},
    {.stringId = GRABSTR_CAMERAID, .text = identity_text::camera_id, .bytes = k_id_bytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_id_bytes},
}};
constexpr char k_camera_id_end = ':';

constexpr uint32_t k_bitstype_mono = 1;

// Clears the array first and copies at most one character less than its size, so the text ends in
// a null even when cut: an array of 8 bytes keeps 7 characters.
void copy_text(std::array<char, camera_texts::k_text_bytes>& to, std::string_view text) {
  to.fill('\0');
  std::copy_n(text.begin(), std::min(text.size(), to.size() - 1), to.begin());
}

}  // namespace

void camera_texts::read(viewgrab& view, std::string_view model, std::string_view version) {
  // Without a grabber the arrays are left as they are, but the view's pointers are still set
  // below.
  if (view.m_grabber != nullptr) {
    copy_text(m_model, model);
    copy_text(m_version, version);
    m_identity.read(view, *view.m_grabber, k_identity_rows);
    m_identity.cut_at(identity_text::camera_id, k_camera_id_end);
  }
  view.m_textVendor = k_vendor;
  view.m_textModel = m_model.data();
  view.m_textCameraVersion = m_version.data();
}

// Overwrites the array in place, so the pointer the view got from read shows the new version
// without being set again.
void camera_texts::set_version(std::string_view version) { copy_text(m_version, version); }

void publish_subarray_ranges(viewgrab& view, const subarraylimits& limits) {
  const auto publish_axis = [&view](uint32_t index, const int_limits& axis, bool sizeDefault) {
    zyra_property& property = *view.m_properties.device(index);
    property.set_range(axis.min, axis.max, axis.step);
    // A size defaults to its maximum, the full extent; the positions are given no default here.
    if (sizeDefault) property.set_default(axis.max);
  };
  publish_axis(prop_index::subarray_hpos, limits.h_position, false);
  publish_axis(prop_index::subarray_vpos, limits.v_position, false);
  publish_axis(prop_index::subarray_hsize, limits.h_size, true);
  publish_axis(prop_index::subarray_vsize, limits.v_size, true);
}

camera_region requested_subarray(viewgrab& view, const camera_region& fallback) {
  const auto value_or = [&view](uint32_t index, int32_t other) {
    const zyra_property& property = *view.m_properties.device(index);
    // A setting that is not effective may still hold an old number, so the fallback's is taken
    // instead, for each of the four separately.
    return property.is_effective() ? property.get_int() : other;
  };
  return {.x = value_or(prop_index::subarray_hpos, fallback.x),
          .y = value_or(prop_index::subarray_vpos, fallback.y),
          .width = value_or(prop_index::subarray_hsize, fallback.width),
          .height = value_or(prop_index::subarray_vsize, fallback.height)};
}

void set_mono16_capabilities(viewgrab& view, uint32_t extraFunctions) {
  view.m_legacyCaps = 0;
  view.m_legacyCapsExtra = extraFunctions;
  view.m_datatypeCaps = legacy_datatype::mono16;
  view.m_bitstypeCaps = k_bitstype_mono;
  view.m_datatype = legacy_datatype::mono16;
}

result stamp_frame_event(viewgrab& view, host_event moment) {
  view.m_hostStamps.on_event(view, moment);
  return ZYRA_OK;
}

void publish_stamp_producers(viewgrab& view, bool values, bool attributes) {
  // Calls the overload that takes the property list, not itself; the view's module is named as
  // producer of both the time and the frame stamps.
  publish_stamp_producers(view.m_properties, propvalue::time_stamp_producer::zyra_module,
                          propvalue::frame_stamp_producer::zyra_module, values, attributes);
}

}  // namespace zyra
