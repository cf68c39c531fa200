// The register dictionary cameras' geometry: BINNING and the vertical sub-array with their setter
// and updater, the limits, the grabber window and image region, the image format and the
// orientation hooks.
#include <array>

#include "specialline/dictionary_view.h"
#include "specialline/region_fit.h"
#include "specialline/view_common.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_device_settable = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr publish_options k_geometry_options{.attributes = k_device_settable, .access = capture_access::none};
constexpr publish_options k_fixed_options{.attributes = prop_attr::readable, .access = capture_access::none};

constexpr std::array<int32_t, 1> k_no_binning{propvalue::binning::v1x1};
constexpr std::array<int32_t, 3> k_binnings{propvalue::binning::v1x1, propvalue::binning::v2x2,
                                            propvalue::binning::v4x4};
constexpr std::array<int32_t, 2> k_off_on{propvalue::off_on::off, propvalue::off_on::on};
constexpr std::array<uint32_t, 4> k_subarray_rect{prop_index::subarray_hsize, prop_index::subarray_hpos,
                                                  prop_index::subarray_vsize, prop_index::subarray_vpos};

constexpr flags<prop_group> k_geometry_changes = prop_group::subarray | prop_group::image_format;
constexpr int32_t k_binning_split = 100;  // BINNING h x 100 + v, or one figure for both

}  // namespace

// ---- Limits and regions ----

result viewdept43::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (m_dictionary == nullptr || horizontal < 1 || vertical < 1) return ZYRAERR_UNREACH;
  limits = m_dictionary->get_region_limits();
  binned_region_limits(limits, {.horizontal = horizontal, .vertical = vertical}, m_dictionary->get_pixelformat(),
                       m_grabber, m_channelInfo.width_alignment);
  return ZYRA_OK;
}

result viewdept43::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) {
    horizontal = binning() / k_binning_split;
    vertical = binning() % k_binning_split;
    if (horizontal < 1) horizontal = vertical;
  }
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  sensor_pixel_limits(limits, m_dictionary->get_width(), m_dictionary->get_height(),
                      {.horizontal = horizontal, .vertical = vertical}, pixel_limits_rule::scaled_by_binning);
  return ZYRA_OK;
}

bool viewdept43::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  if (m_dictionary == nullptr) return false;
  full.right_margin = 0;
  full.row_extra_pixels = 0;
  const int32_t factor = binning();
  region_request request{.camera = m_dictionary->get_region(),
                         .binning = {.horizontal = factor, .vertical = factor},
                         .subarray = is_on(prop_index::subarray_mode),
                         .fit = subarray_fit::size_only,
                         .horizontal = stepped_axis::aligned_window,
                         .vertical = stepped_axis::aligned_span,
                         .format = m_dictionary->get_pixelformat()};
  if (request.subarray)
    request.wanted = requested_subarray(*this, {.width = k_d43_sensor_size, .height = k_d43_sensor_size});
  if (!fit_regions(request, limits, m_grabber, full, region)) return false;
  region.row_extra_pixels = full.row_extra_pixels;
  return true;
}

result viewdept43::apply_orientation(bool values, bool attributes) {
  return update_orientation_choices(values, attributes);
}

result viewdept43::set_outputdata_orientation(zyra_property*, double) { return ZYRA_OK; }

// ---- The sub-array setter ----

bool viewdept43::subarray_fits(int32_t hpos, int32_t hsize, int32_t vpos, int32_t vsize) {
  subarraylimits limits{};
  int32_t horizontal = 0;
  int32_t vertical = 0;
  if (get_subarray_limits(limits, horizontal, vertical).failed()) return false;
  return (int64_t{hpos} + hsize) / horizontal <= limits.h_size.max &&
         (int64_t{vpos} + vsize) / vertical <= limits.v_size.max;
}

result viewdept43::write_window(int32_t vpos, int32_t vsize) {
  const window_pair pair{.start = vpos,
                         .length = vsize,
                         .oldStart = m_dictionary->written(d43reg::subarray_start),
                         .oldLength = m_dictionary->written(d43reg::subarray_lines)};
  const auto send = [this](uint16_t reg) {
    return [this, reg](int32_t value) {
      return m_dictionary->write(reg, value) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
    };
  };
  return write_window_pair(pair, pair_sends::changed_only, send(d43reg::subarray_start), send(d43reg::subarray_lines));
}

result viewdept43::set_subarray_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  int32_t status = 0;
  ZYRA_TRY(get_capturestatus(status, false));
  if (status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  if (status == static_cast<int32_t>(capture_status::ready)) return ZYRAERR_NOTSTABLE;
  const auto x = static_cast<int32_t>(value);
  if (x == property.get_int()) return ZYRA_OK;
  int32_t hpos = property_at(prop_index::subarray_hpos).get_int();
  int32_t hsize = property_at(prop_index::subarray_hsize).get_int();
  int32_t vpos = property_at(prop_index::subarray_vpos).get_int();
  int32_t vsize = property_at(prop_index::subarray_vsize).get_int();
  const bool on = is_on(prop_index::subarray_mode);

  if (is_property(property, prop_index::subarray_mode)) {
    const bool turnOn = x == propvalue::off_on::on;
    if (turnOn) {
      if (!subarray_fits(hpos, hsize, vpos, vsize)) return ZYRAERR_INVALIDSUBARRAY;
      ZYRA_TRY(write_window(vpos, vsize));
    }
    if (!m_dictionary->write(d43reg::vertical_subarray, turnOn ? 1 : 0)) return ZYRAERR_CAMERAWRITEFAIL;
    property.set_value(value);
    m_changes.raise(k_geometry_changes);
    return ZYRA_OK;
  }
  const std::array<int32_t*, 4> slots{&hsize, &hpos, &vsize, &vpos};
  for (std::size_t i = 0; i < k_subarray_rect.size(); ++i) {
    if (!is_property(property, k_subarray_rect[i])) continue;
    *slots[i] = x;
    if (on && !subarray_fits(hpos, hsize, vpos, vsize)) return ZYRAERR_INVALIDSUBARRAY;
    // Only the lines are the camera's: the full width is always read out.
    if (k_subarray_rect[i] == prop_index::subarray_vsize && !m_dictionary->write(d43reg::subarray_lines, x))
      return ZYRAERR_CAMERAWRITEFAIL;
    if (k_subarray_rect[i] == prop_index::subarray_vpos && !m_dictionary->write(d43reg::subarray_start, x))
      return ZYRAERR_CAMERAWRITEFAIL;
    property.set_value(value);
    if (property.is_effective()) m_changes.raise(k_geometry_changes);
    return ZYRA_OK;
  }
  if (is_property(property, prop_index::binning)) {
    const result binned = m_dictionary->set_binning(x);
    if (binned == ZYRAERR_NOTSUPPORT) {
      property.set_value(value);
      return ZYRA_OK;
    }
    ZYRA_TRY(binned);
    property.set_value(value);
    if (property.is_effective()) m_changes.raise(k_geometry_changes);
    return ZYRA_OK;
  }
  return ZYRAERR_UNREACH;
}

// ---- Updaters ----

result viewdept43::update_subarray_group(const group_changes& changes) {
  zyra_property& mode = property_at(prop_index::subarray_mode);
  zyra_property& binningProperty = property_at(prop_index::binning);
  if (m_opening) {
    publish_list(mode, k_off_on, k_geometry_options);
    mode.set_value(propvalue::off_on::off);
    const bool bins = m_dictionary->has_binning();
    publish_list(binningProperty, bins ? std::span<const int32_t>(k_binnings) : std::span<const int32_t>(k_no_binning),
                 {.attributes = bins ? k_device_settable : flags<prop_attr>{prop_attr::readable},
                  .access = capture_access::none,
                  .write = host_write::with_choice,
                  .initial = propvalue::binning::v1x1});
    binningProperty.set_value(propvalue::binning::v1x1);
    binningProperty.set_aux_value(binningProperty.get_default(), true);
    // Width, horizontal position, height and vertical position, as the camera lets each be set.
    const std::array<bool, 4> caps = m_dictionary->get_subarray_caps();
    for (std::size_t i = 0; i < k_subarray_rect.size(); ++i)
      publish_attributes(property_at(k_subarray_rect[i]), caps[i] ? k_geometry_options : k_fixed_options);
    subarraylimits limits{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    get_subarray_limits(limits, horizontal, vertical).ignore();  // the dictionary always answers
    publish_subarray_ranges(*this, limits);
    const camera_region region = m_dictionary->get_region();
    property_at(prop_index::subarray_hpos).set_value(region.x);
    property_at(prop_index::subarray_vpos).set_value(region.y);
    property_at(prop_index::subarray_hsize).set_value(region.width);
    property_at(prop_index::subarray_vsize).set_value(region.height);
  }
  if (!changes.values.none()) {
    binningProperty.set_effective(m_dictionary->has_binning());
    mode.set_effective(true);
  }
  if (!changes.attributes.none()) {
    const bool on = is_on(prop_index::subarray_mode);
    for (uint32_t index : k_subarray_rect) property_at(index).set_effective(on);
  }
  if (m_opening) update_capabilities().ignore();
  return ZYRA_OK;
}

result viewdept43::update_imageformat_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if ((!values && !attributes) || m_dictionary == nullptr) return ZYRA_OK;
  const imageformat format = m_dictionary->get_pixelformat();
  const auto bits = static_cast<int32_t>(format.code & pixelcode::sample_bits_mask);
  update_image_format(*this, values, attributes, {.bitDepth = bits, .bufferRowsAsImage = true});
  publish_stamp_producers(*this, values, attributes);
  return ZYRA_OK;
}

}  // namespace zyra
