// The image format group: colour type and bits per channel as the camera offers them, the pixel
// types, and the image, frame and buffer sizes of the current region; and the frame bundles of the
// models that bundle frames.
#include <cmath>
#include <vector>

#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_selectable = k_choice | prop_attr::writable;

constexpr std::array<std::pair<uint32_t, int32_t>, 4> k_colourTypes{{{0x1, 1}, {0x2, 2}, {0x4, 3}, {0x10, 6}}};
constexpr int32_t k_fewestBits = 8;
constexpr int32_t k_mostBits = 16;
constexpr int32_t k_cameraStampProperty = 0x00420300;
constexpr int32_t k_bundleOff = 1;

// COLORTYPE of the camera's colour-type item.
int32_t colour_type_of(int32_t item) {
  switch (item) {
    case 2:
      return 2;
    case 3:
      return 3;
    case 5:
      return 6;
    default:
      return 1;
  }
}

}  // namespace

void install_core_groups(viewiidc& view) {
  view.install_group(iidc_slot::binning, std::make_unique<iidc_binning_group>(view));
  view.install_group(iidc_slot::readout_speed, std::make_unique<iidc_readout_speed_group>(view));
  view.install_group(iidc_slot::frame_bundle, std::make_unique<iidc_frame_bundle_group>(view));
  view.install_group(iidc_slot::image_format, std::make_unique<iidc_image_format_group>(view));
}

void iidc_image_format_group::update_colour_and_depth(bool values, bool attributes) {
  viewiidc& view = m_view;
  grabbase3& grabber = *view.m_grabber;
  if (attributes) {
    int32_t inquiry = 0;
    if (grabber.get_colortype_inq(&inquiry).succeeded()) {
      std::vector<int32_t> types;
      for (const auto& [bit, type] : k_colourTypes) {
        if ((static_cast<uint32_t>(inquiry) & bit) != 0) types.push_back(type);
      }
      zyra_property& colour = view.property_at(prop_index::colortype);
      colour.set_attribute(k_choice);
      colour.clear_accessflags();
      colour.set_valuelist(types);
      if (!types.empty()) colour.set_default(types.back());
    }
    if (grabber.get_bits_per_channel_inq(&inquiry).succeeded()) {
      std::vector<int32_t> depths;
      for (int32_t bits = k_fewestBits; bits <= k_mostBits; ++bits) {
        if ((static_cast<uint32_t>(inquiry) & (1u << bits)) != 0) depths.push_back(bits);
      }
      zyra_property& depth = view.property_at(prop_index::bit_per_channel);
      depth.set_attribute(depths.size() > 1 ? k_selectable : k_choice);
      depth.clear_accessflags();
      depth.set_valuelist(depths);
      if (!depths.empty()) depth.set_default(depths.back());
    }
  }
  if (!values) return;
  int32_t item = 0;
  if (grabber.get_colortype(&item).succeeded()) view.property_at(prop_index::colortype).set_value(colour_type_of(item));
  if (grabber.get_bits_per_channel(&item).succeeded()) view.property_at(prop_index::bit_per_channel).set_value(item);
}

void iidc_image_format_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  image_geometry geometry;
  if (view.get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return;
  if (!view.calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return;
  update_colour_and_depth(values, attributes);
  imageformat format{};
  view.get_device_pixelformat(format).ignore();  // a coding the camera does not say gives code 0
  geometry.bytes = describe_format(format, 0);
  view.update_pixeltype_values(values, attributes).ignore();  // from the capability words just read
  const image_format_options options{.bufferProperties = true, .frameRangesAsImage = true};
  if (attributes) {
    subarraylimits sizes = geometry.limits;
    sizes.h_size.step = sizes.v_size.step = 1;
    publish_size_ranges(view, sizes, geometry.bytes, options);
  }
  if (values) {
    store_size_values(view, geometry);
    if (view.is_initialising()) view.property_at(prop_index::image_top_offset_bytes).set_value(0);
    store_buffer_layout(view, geometry, options);
    view.store_imageformat(geometry.bytes.format, geometry.full, geometry.region, 0).ignore();
  }
  store_current_datatype(view, geometry.bytes);
}

result iidc_image_format_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (!std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  switch (property.get_id()) {
    case prop_id::bit_per_channel:
      ZYRA_TRY(view.m_grabber->set_bits_per_channel(static_cast<int32_t>(value)));
      view.m_changes.raise(prop_group::output_data | prop_group::image_format);
      break;
    case prop_id::image_pixel_type:
      ZYRA_TRY(view.set_datatype(view.pixeltype_to_datatypebit(value)));
      break;
    default:
      ZYRA_TRY(view.m_grabber->set_property_value(k_cameraStampProperty, value));
      break;
  }
  property.set_value(value);
  return ZYRA_OK;
}

// ---- Frame bundles ----

void iidc_frame_bundle_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  if (!view.m_modelFlags.has(iidc_model_flag::frame_bundles)) return;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  zyra_property& mode = view.property_at(prop_index::framebundle_mode);
  zyra_property& number = view.property_at(prop_index::framebundle_number);
  if (attributes) {
    std::vector<int32_t> modes{k_bundleOff};
    if (view.fits_multiple_frames()) modes.push_back(2);
    mode.set_attribute(modes.size() > 1 ? k_selectable : k_choice);
    mode.clear_accessflags();
    mode.set_valuelist(modes);
    double min = 2, max = 2, step = 0, initial = 2;
    if (view.m_grabber->get_property_attr(prop_id::framebundle_number, &min, &max, &step, &initial).failed()) {
      min = max = initial = 2;
      step = 0;
      mode.remove_attribute(prop_attr::writable);
    }
    number.set_attribute(step > 0 ? k_selectable : k_choice);
    number.clear_accessflags();
    number.set_range(min, max, step);
    number.set_default(initial);
    number.set_effective(view.is_framebundle_on());
  }
  if (values && mode.is_readable()) {
    int32_t bundled = 0;
    if (view.m_grabber->get_framebundle_mode(&bundled).succeeded()) mode.set_value(bundled == 1 ? 1 : 2);
    double frames = 0;
    if (view.m_grabber->get_property_value(prop_id::framebundle_number, &frames).succeeded()) number.set_value(frames);
  }
}

// A refused bundle number keeps the old one, so that buffers stay sized for the bundle the camera has.
result iidc_frame_bundle_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (property.get_id() == prop_id::framebundle_mode) {
    ZYRA_TRY(view.m_grabber->set_framebundle_mode(value == k_bundleOff ? 1 : 2));
    property.set_value(value, 0, true);
    view.m_changes.raise(prop_group::frame_bundle | prop_group::image_format | prop_group::timing |
                         prop_group::output_data);
    return ZYRA_OK;
  }
  if (property.get_id() != prop_id::framebundle_number) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(view.m_grabber->set_property_value(prop_id::framebundle_number, value));
  property.set_value(value, 0, true);
  view.m_changes.raise(prop_group::image_format | prop_group::timing | prop_group::frame_bundle);
  return ZYRA_OK;
}

// ---- Frames that fit a full frame ----

int32_t viewiidc::frames_per_fullframe() {
  const int64_t fullWidth = static_cast<int64_t>(property_at(prop_index::subarray_hsize).get_max());
  const int64_t fullHeight = static_cast<int64_t>(property_at(prop_index::subarray_vsize).get_max());
  int64_t width = fullWidth;
  int64_t height = fullHeight;
  if (subarray_mode() == 2) {
    subarraylimits limits{};
    frameregion full{};
    frameregion region{};
    if (get_binned_subarraylimits(limits, 0, 0).succeeded() && calc_binned_regions(limits, full, region)) {
      width = region.width;
      height = region.height;
      const int32_t bundle = is_framebundle_on() ? current_int(m_properties, prop_index::framebundle_number) : 1;
      if (bundle >= 1) height /= bundle;
    } else {
      width = current_int(m_properties, prop_index::subarray_hsize);
      height = current_int(m_properties, prop_index::subarray_vsize);
    }
  }
  imageformat format{};
  get_device_pixelformat(format).ignore();  // a format the camera does not say counts one byte a pixel
  const int64_t part = height * imageformat_rowbytes(format, width);
  if (part <= 0) return 0;
  const int64_t whole = fullHeight * imageformat_rowbytes(format, fullWidth);
  return static_cast<int32_t>(std::min<int64_t>(whole / part, INT32_MAX));
}

bool viewiidc::fits_multiple_frames() { return frames_per_fullframe() > 1; }

}  // namespace zyra
