// What a USB 3 camera sends: the subarray limits of its image-size record, the readout that covers
// the host's subarray, aligned to the camera's steps and the model's units, the pixel format of
// its frames in the orientation the host asked for, and the image layout the host buffers take.
#include <algorithm>

#include "base/whole_number.h"
#include "iidc2/common/format_records.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/subarray_geometry.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Whether the grabber can write the camera's frames into the host's buffers as the host takes
// them: each frame in rows of the host's bytes from its first byte on, samples in whole bytes. A
// bundle's transfer keeps each frame's footer behind its rows, as the host's bundle does; a single
// frame has no bytes before its rows. Packed samples (the host's 12-bit packing is not the
// camera's), rows running past the image and images below the transfer's first row need the copier.
bool frames_as_taken(const imageformat& format, const imageformat_cache& cache, int32_t bundle_frames) {
  constexpr uint32_t k_bitsPerByte = 8;
  if ((format.flags & imageformat_packed12) != 0 || (format.code & pixelcode::sample_bits_mask) % k_bitsPerByte != 0)
    return false;
  const int64_t frames = is_bundle_format(format) ? std::max(bundle_frames, 1) : 1;
  if (int64_t{cache.full.height} != int64_t{cache.image_height} * frames) return false;
  if (is_bundle_format(format)) return cache.transfer_row_bytes == cache.bundle_row_bytes;
  return cache.transfer_header_bytes == 0 && cache.transfer_row_bytes == cache.image_row_bytes;
}

// The camera's pixel format type when it does not say.
constexpr int32_t k_pixelFormatFallback = 4;
constexpr uint32_t k_dataTypePacked = 4;

// The output's flips, in the view's orientation word and in the device format code.
constexpr uint32_t k_flipHorizontal = 0x80;
constexpr uint32_t k_flipVertical = 0x100;
constexpr uint32_t k_codeFlipHorizontal = 0x1000000;
constexpr uint32_t k_codeFlipVertical = 0x2000000;
constexpr uint32_t k_flagBidirectional = 0x4;

// A model that rewrites its rectangle reads out at least this width of 12-bit data at binning 4.
constexpr int32_t k_leastWideWidth = 64;
constexpr int32_t k_wideBinning = 4;
constexpr double k_pixelTypeMono16 = propvalue::image_pixel_type::mono16;
constexpr double k_pixelTypeMono12 = propvalue::image_pixel_type::mono12;

}  // namespace

// ---- Subarray limits ----

bool viewiidc2usb::is_line_readout() { return is_sensormode_line() || is_sensormode_tdi(); }

int32_t viewiidc2usb::line_bundle_height() { return value_of(prop_index::sensor_mode_line_bundle_height); }

// The mode's record asks for the wider smallest readout: 12-bit data at binning 4.
int32_t viewiidc2usb::least_readout_width() {
  if (!m_modelFlags.has(usb_model_flag::rewrite_rect)) return 0;
  const modesettings& record = m_modeSettings.at(modesettings_index(get_sensor_mode()));
  const bool twelveBits =
      record.pixelType == k_pixelTypeMono12 || (record.pixelType == k_pixelTypeMono16 && record.bits == 12);
  return twelveBits && record.verticalBinning == k_wideBinning ? k_leastWideWidth : 0;
}

// The binning does not enter the limits: the camera's record is of the current binning already.
result viewiidc2usb::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = {};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (vertical == 0) return ZYRAERR_UNREACH;
  iidc2regionlimits w{};
  if (is_multiview()) {
    const std::optional<iidc2regionlimits> areas = m_regmap->get_image_area_limits();
    if (!areas.has_value()) return ZYRAERR_UNREACH;
    w = *areas;
  } else if (get_imagesize_info(w).failed()) {
    return ZYRAERR_UNREACH;
  }
  fill_limit_axis(limits.h_position, limits.h_size, horizontal_limit_words(w),
                  {.fixUnusablePosition = true, .leastSize = least_readout_width()});
  fill_limit_axis(limits.v_position, limits.v_size, vertical_limit_words(w),
                  {.fixUnusablePosition = true, .fixPosition = is_line_readout()});
  return ZYRA_OK;
}

result viewiidc2usb::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const int32_t hb = std::max(horizontal, 1);
  const int32_t vb = std::max(vertical, 1);
  const int32_t binnedVerticalMax = limits.v_size.max;
  scale_limit_axis(limits.h_position, limits.h_size, hb);
  scale_limit_axis(limits.v_position, limits.v_size, vb);
  // The sensor's active area may be narrower than what the camera can read out.
  if (iidc2feature* active = m_regmap->feature(feature_id::active_regions_of_image_size)) {
    if (const std::optional<iidc2rect> rect = m_regmap->get_rect(*active)) {
      const int64_t width = int64_t{rect->hsize} * hb;
      if (width < limits.h_size.max) {
        if (width < limits.h_position.max) limits.h_position.max -= limits.h_size.step;
        limits.h_size.max = saturated_int(width);
      }
      if (int64_t{rect->vsize} * vb < limits.v_size.max) limits.v_position.max -= limits.v_size.step;
    }
  }
  if (m_quirkFlags.has(gen2_quirk::final_subarray_limits)) return ZYRA_OK;
  apply_subarray_units(limits, binnedVerticalMax, has_subarray_step_rule());
  return ZYRA_OK;
}

// ---- Device subarray and regions ----

std::array<int32_t, 2> viewiidc2usb::binning_divisors() {
  int32_t h = 1;
  int32_t v = 1;
  get_currentbinning(h, v);
  return {divisor_of(h), divisor_of(v)};
}

bool viewiidc2usb::get_device_subarray(std::array<int32_t, 4>& subarray) {
  const auto [hb, vb] = binning_divisors();
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  if (m_opening || value_of(prop_index::subarray_mode) == propvalue::off_on::off) {
    if (is_line_readout()) {
      subarray = {0, 0, static_cast<int32_t>(hsize.get_max()) / hb, line_bundle_height()};
      return true;
    }
    int32_t width = 0;
    int32_t height = 0;
    get_image_maxsize(width, height);
    subarray = {0, 0, width, height};
    return true;
  }
  const zyra_property& hpos = property_at(prop_index::subarray_hpos);
  const zyra_property& vpos = property_at(prop_index::subarray_vpos);
  for (const zyra_property* each : {&hpos, &hsize}) {
    if (!each->is_validvalue(each->get_value())) return false;
  }
  double top = 0;
  double lines = line_bundle_height();
  if (!is_line_readout()) {
    for (const zyra_property* each : {&vpos, &vsize}) {
      if (!each->is_validvalue(each->get_value())) return false;
    }
    top = vpos.get_value();
    lines = vsize.get_value();
  }
  double left = hpos.get_value();
  const double width = hsize.get_value();
  if (left + width > hsize.get_max() || top + lines > vsize.get_max()) return false;
  // A flipped axis counts from the sensor's far edge.
  if ((m_orientationWord & k_flipHorizontal) != 0) left = hsize.get_max() - width - left;
  if ((m_orientationWord & k_flipVertical) != 0) top = vsize.get_max() - lines - top;
  subarray = {truncated_int(left) / hb, truncated_int(top) / vb, truncated_int(width) / hb, truncated_int(lines) / vb};
  if (!has_subarray_step_rule()) return true;
  subarraylimits limits;
  if (get_binned_subarraylimits(limits, hb, vb).failed()) return true;
  align_subarray(limits, subarray[0], subarray[2], subarray[1], subarray[3]);
  return true;
}

// The area the host wants, in binned pixels: hpos, vpos, width, height.
std::array<int32_t, 4> viewiidc2usb::wanted_area(int32_t hb, int32_t vb) {
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  const int32_t fullWidth = static_cast<int32_t>(hsize.get_max());
  std::array<int32_t, 4> wanted{0, 0, fullWidth / hb, static_cast<int32_t>(vsize.get_max()) / vb};
  if (value_of(prop_index::subarray_mode) == propvalue::off_on::on) {
    const int32_t width = value_of(prop_index::subarray_hsize);
    const int32_t left = value_of(prop_index::subarray_hpos);
    const int32_t height = value_of(prop_index::subarray_vsize);
    const int32_t top = value_of(prop_index::subarray_vpos);
    const bool flipH = (m_orientationWord & k_flipHorizontal) != 0;
    const bool flipV = (m_orientationWord & k_flipVertical) != 0;
    wanted[0] = (flipH ? fullWidth - width - left : left) / hb;
    wanted[2] = width / hb;
    wanted[1] = (flipV ? static_cast<int32_t>(vsize.get_max()) - height - top : top) / vb;
    wanted[3] = height / vb;
  }
  if (is_line_readout()) {
    wanted[1] = 0;
    wanted[3] = line_bundle_height();
  }
  return wanted;
}

bool viewiidc2usb::is_footer_format3() {
  return is_readable_as(prop_index::image_footer_format, propvalue::image_footer_format::z50117_50u_52);
}

// The footer and bundle words of both regions; one view also tells its bundle and row alignment.
void viewiidc2usb::finish_regions(frameregion& full, frameregion& region, bool twoViews) {
  imageformat format;
  get_device_pixelformat(format).ignore();  // always answers a format
  finish_transfer_regions({.format = format,
                           .footerSize = m_footerSizeWord,
                           .footerFormat3 = is_footer_format3(),
                           .bundleFrames = bundle_number(),
                           .twoViews = twoViews,
                           .gapCountsImageTop = twoViews,
                           .tellsBundleFrames = !twoViews,
                           .rowAlign = twoViews ? 0 : m_rowAlign},
                          full, region);
}

bool viewiidc2usb::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  if (is_multiview()) return calc_view_regions(limits, full, region);
  const auto [hb, vb] = binning_divisors();
  std::array<int32_t, 4> device{};
  if (!get_device_subarray(device)) device = {0, 0, limits.h_size.max, limits.v_size.max};
  const std::array<int32_t, 4> wanted = wanted_area(hb, vb);
  full = {};
  region = {};
  full.x = device[0];
  full.y = device[1];
  full.width = device[2];
  full.height = device[3];
  fit_readout_axis(limits.h_position, limits.h_size, wanted[0], wanted[2], full.x, full.width, region.x, region.width,
                   {.raiseToMinimum = true});
  fit_readout_axis(limits.v_position, limits.v_size, wanted[1], wanted[3], full.y, full.height, region.y, region.height,
                   {.positionStepOptional = true});
  finish_regions(full, region, false);
  // The grabber writes each frame as its region says: a readout of no pixels is none to capture.
  return full.width > 0 && full.height > 0;
}

result viewiidc2usb::get_device_pixelformat(imageformat& format) {
  const int32_t type =
      m_forcedPixelFormat > 0 ? m_forcedPixelFormat : m_regmap->get_pixel_format().value_or(k_pixelFormatFallback);
  imageformat device = device_pixel_format(type, is_framebundle_on(), m_datatype == k_dataTypePacked);
  if ((m_orientationWord & k_flipHorizontal) != 0) device.code |= k_codeFlipHorizontal;
  if ((m_orientationWord & k_flipVertical) != 0) device.code |= k_codeFlipVertical;
  if (is_readout_bidirectional()) device.flags |= k_flagBidirectional;
  return apply_orientation_to_format(format, device);
}

}  // namespace zyra

namespace zyra {

// A view's own copy of a subarray position or frame-byte figure; none without per-view copies.
zyra_property* viewiidc2usb::subarray_view_copy(uint32_t index, int32_t copy) {
  return copy < 0 ? nullptr : iidc2_view_copy(*this, index, static_cast<size_t>(copy));
}

bool viewiidc2usb::get_multiview_rect(std::array<int32_t, 2>& hpos, std::array<int32_t, 2>& vpos, int32_t& width,
                                      int32_t& height) {
  const auto [hb, vb] = binning_divisors();
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  if (value_of(prop_index::subarray_mode) == propvalue::off_on::off) {
    hpos = vpos = {0, 0};
    width = static_cast<int32_t>(hsize.get_max()) / hb;
    height = static_cast<int32_t>(vsize.get_max()) / vb;
    return true;
  }
  // A view's position is its own copy's, 0 where that copy is not in effect.
  const auto view_value = [this](uint32_t index, int32_t copy) {
    const zyra_property* own = subarray_view_copy(index, copy);
    return own != nullptr && own->get_attribute().has(prop_attr::effective) ? own->get_int() : 0;
  };
  constexpr int32_t k_view1Copy = 2;
  constexpr int32_t k_view2Copy = 3;
  const std::array<int32_t, 2> h = {view_value(prop_index::subarray_hpos, k_view1Copy),
                                    view_value(prop_index::subarray_hpos, k_view2Copy)};
  const std::array<int32_t, 2> v = {view_value(prop_index::subarray_vpos, k_view1Copy),
                                    view_value(prop_index::subarray_vpos, k_view2Copy)};
  for (size_t view = 0; view < 2; ++view) {
    if (h[view] + hsize.get_value() > hsize.get_max() || v[view] + vsize.get_value() > vsize.get_max()) return false;
  }
  hpos = {h[0] / hb, h[1] / hb};
  vpos = {v[0] / vb, v[1] / vb};
  width = hsize.get_int() / hb;
  height = vsize.get_int() / vb;
  if (!has_subarray_step_rule()) return true;
  subarraylimits limits;
  if (get_binned_subarraylimits(limits, hb, vb).failed()) return true;
  align_view_pair(limits.h_position, limits.h_size, hpos[0], width, hpos[1]);
  align_view_pair(limits.v_position, limits.v_size, vpos[0], height, vpos[1]);
  return true;
}

// The two views lie one above the other in the transfer; view 1's window is the transfer region.
bool viewiidc2usb::calc_view_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  const auto [hb, vb] = binning_divisors();
  std::array<int32_t, 2> hpos{};
  std::array<int32_t, 2> vpos{};
  int32_t width = limits.h_size.max;
  int32_t height = limits.v_size.max;
  if (!get_multiview_rect(hpos, vpos, width, height)) {
    hpos = vpos = {0, 0};
    width = limits.h_size.max;
    height = limits.v_size.max;
  }
  std::array<int32_t, 4> wanted{0, 0, static_cast<int32_t>(property_at(prop_index::subarray_hsize).get_max()) / hb,
                                static_cast<int32_t>(property_at(prop_index::subarray_vsize).get_max()) / vb};
  if (value_of(prop_index::subarray_mode) == propvalue::off_on::on) {
    wanted = {value_of(prop_index::subarray_hpos) / hb, value_of(prop_index::subarray_vpos) / vb,
              value_of(prop_index::subarray_hsize) / hb, value_of(prop_index::subarray_vsize) / vb};
  }
  full = {};
  region = {};
  full.x = hpos[0];
  full.y = vpos[0];
  full.width = width;
  full.height = height;
  fit_readout_axis(limits.h_position, limits.h_size, wanted[0], wanted[2], full.x, full.width, region.x, region.width);
  fit_readout_axis(limits.v_position, limits.v_size, wanted[1], wanted[3], full.y, full.height, region.y,
                   region.height);
  if (limits.h_position.step == 0 || limits.h_size.step == 0) region.x = hpos[0];
  if (limits.v_position.step == 0 || limits.v_size.step == 0) region.y = vpos[0];
  finish_regions(full, region, true);
  return full.width > 0 && full.height > 0;
}

// In the host's buffers each frame of a bundle keeps its footer behind its rows, as the transfer
// brings it: a frame of the bundle lies that much further on, and the buffer holds all of them.
result viewiidc2usb::store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                                       int32_t header_bytes) {
  ZYRA_TRY(store_iidc2_imageformat(*this, format, full, region, header_bytes, is_footer_format3(), bundle_number()));
  m_framesAsTaken = frames_as_taken(format, m_imageFormatCache, bundle_number());
  if (!is_bundle_format(format)) return ZYRA_OK;
  imageformat_cache& cache = m_imageFormatCache;
  const int64_t frame = int64_t{cache.output_frame_bytes} + std::max(full.first_row_offset, 0);
  cache.output_frame_bytes = static_cast<uint32_t>(saturated_int(frame));
  const int64_t frames = frame * std::max(bundle_number(), 1);
  cache.image_frame_bytes = static_cast<uint32_t>(saturated_int(std::max<int64_t>(cache.image_frame_bytes, frames)));
  return ZYRA_OK;
}

}  // namespace zyra
