// The subarray limits in binned pixels, the grabber window fitted around the image, and the
// subarray checks of the binning setter. All sizes are worked out in 64 bits: the values come from
// the host and the camera.
#include <algorithm>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_layout.h"
#include "linesensor/gen2base/line_view_base.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/window_fit.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr uint32_t k_format_flag_bits = imageformat_copied_flags;
constexpr int32_t k_colour_samples = 3;
constexpr int32_t k_byte_bits = 8;

// Frames in this mode are a window of sensor lines; in every other mode they are line bundles.
bool has_sensor_lines(int32_t mode) { return mode == line_sensor_mode::area || mode == line_sensor_mode::whole_lines; }

// One triple divided by the binning: a triple that divides to one value is fixed, and a grid that
// divides to nothing becomes single steps.
void divide(int_limits& limits, int32_t binning) {
  limits.min /= binning;
  limits.max /= binning;
  limits.step /= binning;
  if (limits.min == limits.max) {
    limits.step = 0;
  } else if (limits.step == 0) {
    limits.step = 1;
  }
}

void copy_format(imageformat& to, const imageformat& from) {
  const uint32_t kept = to.flags;
  to = from;
  to.flags = (kept & ~k_format_flag_bits) | (from.flags & k_format_flag_bits);
}

// Bits of one pixel of the device format, as the grabber's width alignment counts them.
int32_t pixel_bits(uint32_t code) {
  const int32_t bits = imageformat_bits(code);
  return imageformat_is_colour(code) ? bits * k_colour_samples : bits;
}

bool fits_int(int64_t value) { return value >= 0 && value <= INT32_MAX; }

}  // namespace

result viewxline2base::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal < 1 || vertical < 1) return ZYRAERR_UNREACH;
  const zyra_property* bundle = m_properties.device(pi::sensor_mode_line_bundle_height);
  subarraylimits raw{};
  fill_region_limits(raw, bundle != nullptr ? truncated_int(bundle->get_max()) : 0);
  if (!has_sensor_lines(get_sensor_mode())) vertical = 1;
  limits.h_position = raw.h_position;
  limits.h_size = raw.h_size;
  limits.v_position = raw.v_position;
  limits.v_size = raw.v_size;
  for (int_limits* axis : {&limits.h_position, &limits.h_size}) divide(*axis, horizontal);
  for (int_limits* axis : {&limits.v_position, &limits.v_size}) divide(*axis, vertical);
  limits.width_alignment = raw.width_alignment;
  imageformat device{};
  get_device_pixelformat(device).ignore();  // a driver without a format leaves it zero
  copy_format(limits.format, device);
  if (m_grabber == nullptr) return ZYRA_OK;
  const int32_t widest = limits.h_size.max;
  m_grabber->refine_region_limits(&limits);  // a grabber that cannot refine leaves the limits
  // A grabber that only rounded the camera's widest line onto its own alignment keeps the camera's.
  const int32_t alignment = m_channelInfo.width_alignment;
  if (widest == 0 || limits.h_size.max == widest || alignment <= 0) return ZYRA_OK;
  const int32_t multiple = pixel_bits(device.code) <= k_byte_bits ? alignment : alignment / 2;
  if (multiple > 0 && widest % multiple != 0 && limits.h_size.max % multiple == 0) limits.h_size.max = widest;
  return ZYRA_OK;
}

bool viewxline2base::calc_binned_regions(const subarraylimits& limits, frameregion& window, frameregion& image) {
  line_geometry sensor;
  if (!get_sensor_geometry(sensor)) return false;
  int32_t horizontal = 1;
  int32_t vertical = 1;
  get_currentbinning(horizontal, vertical);
  const int32_t mode = get_sensor_mode();
  if (mode != line_sensor_mode::area) vertical = 1;
  if (horizontal < 1 || vertical < 1) return false;
  window.right_margin = 0;
  window.row_extra_pixels = 0;
  const int64_t full_width = sensor.width / horizontal;
  const int64_t full_height = sensor.height / vertical;
  const int32_t bundle_lines = current_int(m_properties, pi::sensor_mode_line_bundle_height);

  if (!readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on)) {
    window.x = window.y = image.x = image.y = 0;
    window.width = image.width = static_cast<int32_t>(full_width);
    window.height = image.height = static_cast<int32_t>(full_height);
  } else {
    // The camera mirrors the region itself: the region it is sent is the captured one.
    const std::optional<int32_t> orientation = readable_int(m_properties, pi::output_data_orientation);
    const bool captured =
        orientation && *orientation != 1 && has_device_orientation(*orientation) && !keeps_region_on_reverse();
    auto subarray = [&](uint32_t index, int64_t otherwise) -> int64_t {
      const zyra_property* property = captured ? m_properties.device(index) : m_properties.host(index);
      if (property == nullptr || !property->get_attribute().has(prop_attr::effective)) return otherwise;
      return truncated_int(property->get_elementvalue(0));
    };
    // A line bundle is as high as it is set, whatever the stages of the sensor: outside the modes
    // of sensor lines a vertical size that takes no effect is the bundle's, or a bundle below the
    // sensor's stages would never fit the frame.
    const int32_t sensor_lines =
        get_sensor_height() == 1 || !has_sensor_lines(mode) ? bundle_lines : get_sensor_height();
    const int64_t hpos = subarray(pi::subarray_hpos, 0);
    const int64_t vpos = subarray(pi::subarray_vpos, 0);
    const int64_t hsize = subarray(pi::subarray_hsize, get_sensor_width());
    const int64_t vsize = subarray(pi::subarray_vsize, sensor_lines);
    int64_t x = (hpos - sensor.x) / horizontal;
    int64_t y = (vpos - sensor.y) / vertical;
    const int64_t width = hsize / horizontal;
    const int64_t height = vsize / vertical;
    if (sensor.width < hsize || sensor.height < vsize) return false;
    const window_span across = fit_window_across(x, x + width, full_width,
                                                 {.positionStep = limits.h_position.step,
                                                  .sizeStep = limits.h_size.step,
                                                  .sizeMin = limits.h_size.min,
                                                  .sizeMax = limits.h_size.max,
                                                  .alignment = limits.width_alignment});
    const window_span down = fit_window_down(y, y + height, full_height,
                                             {.positionStep = limits.v_position.step, .sizeStep = limits.v_size.step});
    x -= across.start;
    y -= down.start;
    const bool inside = fits_int(across.start) && fits_int(across.size) && fits_int(down.start) &&
                        fits_int(down.size) && fits_int(x) && fits_int(y) && fits_int(width) && fits_int(height) &&
                        across.start + across.size <= full_width && down.start + down.size <= full_height &&
                        x + width <= across.size && y + height <= down.size;
    if (!inside) return false;
    window.x = static_cast<int32_t>(across.start);
    window.y = static_cast<int32_t>(down.start);
    window.width = static_cast<int32_t>(across.size);
    window.height = static_cast<int32_t>(down.size);
    window.right_margin = static_cast<int32_t>(full_width - across.start - across.size);
    image.x = static_cast<int32_t>(x);
    image.y = static_cast<int32_t>(y);
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
  }

  if (!has_sensor_lines(mode)) window.height = image.height = bundle_lines;
  imageformat device{};
  get_device_pixelformat(device).ignore();
  copy_format(window.format, device);
  if (m_grabber != nullptr) m_grabber->refine_region_settings(&window);
  if (image.width > window.width) image.width = window.width;
  image.row_extra_pixels = window.row_extra_pixels;
  if (is_sensormode_wholelines()) {
    image.width = saturated_int(int64_t{image.width} * image.height);
    image.height = 1;
  }
  return true;
}

result viewxline2base::check_subarray_horizontal(int32_t hpos, int32_t hsize) {
  const zyra_property* position = m_properties.device(pi::subarray_hpos);
  const zyra_property* size = m_properties.device(pi::subarray_hsize);
  if (position == nullptr || size == nullptr || !position->is_validvalue(hpos) || !size->is_validvalue(hsize))
    return ZYRAERR_INVALIDVALUE;
  if (readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on) &&
      get_sensor_width() < int64_t{hpos} + hsize)
    return ZYRAERR_INVALIDSUBARRAY;
  return ZYRA_OK;
}

result viewxline2base::check_subarray_vertical(int32_t vpos, int32_t vsize) {
  const zyra_property* position = m_properties.device(pi::subarray_vpos);
  const zyra_property* size = m_properties.device(pi::subarray_vsize);
  if (position == nullptr || size == nullptr || !position->is_validvalue(vpos) || !size->is_validvalue(vsize))
    return ZYRAERR_INVALIDVALUE;
  if (get_sensor_mode() == line_sensor_mode::area &&
      readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on) &&
      get_sensor_height() < int64_t{vpos} + vsize)
    return ZYRAERR_INVALIDSUBARRAY;
  return ZYRA_OK;
}

}  // namespace zyra
