// What a coaxial camera sends: the subarray limits of its image-size record as the link's grabber
// refines them, the transfer region that covers the host's subarray with the footer line below
// it, the pixel format of its frames as the link delivers them, and the image layout the host
// buffers take.
#include <algorithm>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_layout.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/subarray_geometry.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Pixel-format types of the map, and what each puts into the device format code.
constexpr int32_t k_pixelMono8 = 1;
constexpr int32_t k_pixelMono12 = 2;
constexpr int32_t k_pixelMono12Packed = 3;
constexpr int32_t k_pixelMono16 = 4;
constexpr uint32_t k_codePacked12 = 0x3200;
constexpr uint32_t k_codeWide16 = 0x300;
// The line-scan image format marks its frames; a bundle of frames comes as one.
constexpr int32_t k_lineFormatType = 6;
constexpr uint32_t k_codeLineFormat = 0x40000000;
constexpr uint32_t k_codeBundle = 0x70000000;
// The image format whose frames a backward readout turns upside down.
constexpr int32_t k_reversibleFormatType = 2;
constexpr int32_t k_readoutBackward = 2;
constexpr uint32_t k_codeFlipVertical = 0x2000000;
constexpr uint32_t k_dataTypePacked = 4;
constexpr uint32_t k_flagPacked = 0x1;
constexpr uint32_t k_flagBidirectional = 0x4;
constexpr int32_t k_colorMono = 1;

// The image-size record's words of each axis.
constexpr size_t k_hPosUnit = 1, k_hSizeMin = 2, k_hSizeUnit = 3, k_hSizeMax = 4;
constexpr size_t k_vPosUnit = 6, k_vSizeMin = 7, k_vSizeUnit = 8, k_vSizeMax = 9;
// A grabber that reads every line whole, whatever the camera's window.
constexpr uint32_t k_grabberWholeLines = 0x10000000;
// The grabber's bits word: it places the footer line first in a frame turned over.
constexpr int32_t k_grabberFooterFirst = 0x4;
constexpr uint32_t k_codeOrientation = 0x3000000;
// Device format families the grabber does not refine.
constexpr uint32_t k_codeFamilyUnrefined = 0xA;
constexpr int32_t k_sensorModeTdi = 4;
constexpr double k_pixelTypeMono12Packed = 5;

// One axis of the limits from the camera's record: the position moves in its unit up to the
// largest size less one size unit.
void fill_coax_axis(int_limits& position, int_limits& size, uint32_t unit, uint32_t least, uint32_t step,
                    uint32_t largest) {
  position = {};
  size = {};
  size.max = saturated_int(int64_t{largest});
  if (largest == least) {
    size.min = size.max;
    return;
  }
  position.step = saturated_int(int64_t{unit});
  size.min = saturated_int(int64_t{least});
  size.step = saturated_int(int64_t{step});
  position.max = saturated_int(int64_t{largest} - step);
}

int64_t round_down(int64_t value, int64_t step) { return step > 0 ? value / step * step : value; }
int64_t round_up(int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

// The model's unit (or the camera's binning) replaces the camera's steps on one axis.
void take_unit(int_limits& position, int_limits& size, int32_t unit, int32_t positionStep) {
  position.min = 0;
  position.step = positionStep;
  size.min = unit;
  size.step = unit;
  position.max = size.max - unit;
}

struct pixel_row {
  int32_t type;
  uint32_t bits;
  uint32_t family;
};
constexpr pixel_row k_pixelRows[] = {
    {k_pixelMono8, 8, 0},
    {k_pixelMono12, 12, 0},
    {k_pixelMono12Packed, 12, k_codePacked12},
    {k_pixelMono16, 16, k_codeWide16},
};

}  // namespace

// While capturing, the properties the capture was set up with decide; outside it the camera does.
result viewiidc2coax::get_device_pixelformat(imageformat& format) {
  int32_t type = k_pixelMono16;
  if (is_capturing()) {
    if (value_of(prop_index::colortype) != k_colorMono) {
      format = imageformat{};  // the link carries monochrome pixels only
      return ZYRA_OK;
    }
    const int32_t bits = value_of(prop_index::bit_per_channel);
    if (bits == 8) {
      type = k_pixelMono8;
    } else if (bits == 12) {
      type = has_extrapixeltype() ? k_pixelMono12Packed : k_pixelMono12;
    }
  } else {
    type = m_regmap->get_pixel_format().value_or(k_pixelMono16);
  }
  const pixel_row* row = &k_pixelRows[3];
  for (const pixel_row& each : k_pixelRows) {
    if (each.type == type) row = &each;
  }
  const std::optional<int32_t> imageFormat = m_regmap->get_image_format();
  imageformat device{};
  device.code = row->family | row->bits;
  if (imageFormat == k_lineFormatType) device.code |= k_codeLineFormat;
  if (is_framebundle_on()) device.code += k_codeBundle;
  if (imageFormat == k_reversibleFormatType && m_regmap->get_readout_direction() == k_readoutBackward) {
    device.code |= k_codeFlipVertical;
  }
  if (m_datatype == k_dataTypePacked) device.flags |= k_flagPacked;
  if (is_readout_bidirectional()) device.flags |= k_flagBidirectional;
  return apply_orientation_to_format(format, device);
}

// ---- Subarray limits ----

// Both axes from the camera's record; a line readout is as high as its bundle. False when the
// record cannot be read or the vertical binning is missing.
result viewiidc2coax::read_link_limits(subarraylimits& limits, iidc2regionlimits& w, int32_t& horizontal,
                                       int32_t& vertical, bool bundleLines) {
  limits = {};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (vertical == 0) return ZYRAERR_UNREACH;
  if (get_imagesize_info(w).failed()) return ZYRAERR_UNREACH;
  fill_coax_axis(limits.h_position, limits.h_size, w[k_hPosUnit], w[k_hSizeMin], w[k_hSizeUnit], w[k_hSizeMax]);
  if (!is_sensormode_line() && !is_sensormode_tdi()) {
    fill_coax_axis(limits.v_position, limits.v_size, w[k_vPosUnit], w[k_vSizeMin], w[k_vSizeUnit], w[k_vSizeMax]);
  } else if (bundleLines) {
    const int32_t lines = is_readable(prop_index::sensor_mode_line_bundle_height)
                              ? value_of(prop_index::sensor_mode_line_bundle_height) / divisor_of(vertical)
                              : 0;
    limits.v_size = {.min = lines, .max = lines, .step = 0};
  } else {
    const zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
    limits.v_size = {.min = 1, .max = bundle.is_readable() ? static_cast<int32_t>(bundle.get_max()) : 0, .step = 1};
  }
  get_device_pixelformat(limits.format).ignore();  // always answers a format
  return ZYRA_OK;
}

// In binned pixels; the format the link delivers goes with them for the grabber to refine.
result viewiidc2coax::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  iidc2regionlimits w{};
  ZYRA_TRY(read_link_limits(limits, w, horizontal, vertical, false));
  m_grabber->refine_region_limits(&limits);
  return ZYRA_OK;
}

// The limits the regions are fitted to: the grabber's own horizontal steps count.
result viewiidc2coax::calc_region_limits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  iidc2regionlimits w{};
  ZYRA_TRY(read_link_limits(limits, w, horizontal, vertical, true));
  const int32_t cameraStep = limits.h_size.step;
  m_grabber->refine_region_limits(&limits);
  if (limits.h_size.step != cameraStep) limits.h_position.max = limits.h_size.max - limits.h_size.step;
  if (limits.h_position.step == 0 && w[k_hPosUnit] > 0 && w[k_hPosUnit] != w[k_hSizeMax]) {
    limits.h_position.step = saturated_int(int64_t{w[k_hPosUnit]});
  }
  return ZYRA_OK;
}

// In sensor pixels. A binning below 1 on either axis counts as 1 on both, and the caller sees so.
result viewiidc2coax::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal < 1 || vertical < 1) horizontal = vertical = 1;
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  scale_limit_axis(limits.h_position, limits.h_size, horizontal);
  scale_limit_axis(limits.v_position, limits.v_size, vertical);
  bool rectRead = false;
  if (iidc2feature* active = m_regmap->feature(feature_id::active_regions_of_image_size)) {
    if (const std::optional<iidc2rect> rect = m_regmap->get_rect(*active)) {
      rectRead = true;
      const int64_t width = int64_t{rect->hsize} * horizontal;
      if (width < limits.h_size.max) {
        if (width < limits.h_position.max) limits.h_position.max -= limits.h_size.step;
        limits.h_size.max = saturated_int(width);
      }
      const int64_t height = int64_t{rect->vsize} * vertical;
      if (height < limits.v_size.max) {
        if (height < limits.v_position.max) limits.v_position.max -= limits.v_size.step;
        limits.v_size.max = saturated_int(height);
      }
    }
  }
  if (m_quirkFlags.has(gen2_quirk::fixed_full_frame)) {
    limits.h_position.max = limits.h_position.min;
    limits.v_position.max = limits.v_position.min;
    limits.h_size.min = limits.h_size.max;
    limits.v_size.min = limits.v_size.max;
    return ZYRA_OK;
  }
  if (is_sensormode_roiswitching() || m_quirkFlags.has(gen2_quirk::final_subarray_limits)) return ZYRA_OK;
  if (rectRead || limits.h_size.min > limits.h_size.step) limits.h_size.min = limits.h_size.step;
  const int32_t binningMax = static_cast<int32_t>(property_at(prop_index::binning).get_max());
  if (limits.h_position.step == 0 && limits.h_size.step == 0) {
    const bool digital = is_writable(prop_index::digitalbinning_horz);
    const int32_t e = digital ? value_of(prop_index::digitalbinning_horz) : binningMax;
    take_unit(limits.h_position, limits.h_size, e, digital ? 1 : e);
  }
  if (m_subarrayUnitH > 0) {
    int32_t u = std::max(m_subarrayUnitH, binningMax);
    if (property_at(prop_index::image_pixel_type).get_value() == k_pixelTypeMono12Packed) u *= 2;
    take_unit(limits.h_position, limits.h_size, u, u);
  }
  if (limits.v_position.step == 0 && limits.v_size.step == 0) {
    const bool digital = is_writable(prop_index::digitalbinning_vert);
    const int32_t e = digital ? value_of(prop_index::digitalbinning_vert) : binningMax;
    take_unit(limits.v_position, limits.v_size, e, digital ? 1 : e);
  }
  if (m_subarrayUnitV > 0) take_unit(limits.v_position, limits.v_size, m_subarrayUnitV, m_subarrayUnitV);
  return ZYRA_OK;
}

// ---- Device subarray and regions ----

// The base's subarray, its horizontal values aligned to the steps the regions are fitted to.
bool viewiidc2coax::get_device_subarray(std::array<int32_t, 4>& subarray) {
  if (!viewiidc2base::get_device_subarray(subarray)) return false;
  if (!is_readable_as(prop_index::subarray_mode, propvalue::off_on::on)) return true;
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  subarraylimits limits;
  if (calc_region_limits(limits, hb, vb).failed()) return true;
  int64_t position = subarray[0];
  int64_t size = subarray[2];
  const int64_t remainder = limits.h_position.step > 0 ? position % limits.h_position.step : 0;
  position -= remainder;
  size = round_up(size + remainder, limits.h_size.step);
  if (size < limits.h_size.min) {
    // A camera without a size step takes its smallest size.
    size = limits.h_size.step > 0 ? round_up(limits.h_size.min, limits.h_size.step) : limits.h_size.min;
  }
  const int64_t bound = static_cast<int64_t>(property_at(prop_index::subarray_hsize).get_max()) / divisor_of(hb);
  if (position + size > bound) position = bound - size;
  subarray[0] = saturated_int(position);
  subarray[2] = saturated_int(size);
  return true;
}

// The frame the camera sends as it stands, the footer line below it; the active area, where the
// camera has one, narrows the image.
void viewiidc2coax::whole_frame_regions(const link_frame& frame, frameregion& full, frameregion& region) {
  full.width = saturated_int(frame.width);
  full.height = saturated_int(frame.height);
  if (frame.active.has_value()) {
    full.width = static_cast<int32_t>(frame.active->hsize);
    full.right_margin = saturated_int(frame.width - frame.active->hsize);
  }
  copy_frameregion(region, full);
  region.right_margin = 0;
  if (frame.active.has_value()) region.height = static_cast<int32_t>(frame.active->vsize);
  full.height += frame.footerLine;
}

// Vertically: with a footer the transfer runs from the aligned position to the frame's bottom and
// its footer line; without one it covers the image, aligned to the steps.
void viewiidc2coax::fit_link_vertical(const subarraylimits& limits, const link_frame& frame, int64_t y, int64_t height,
                                      int64_t& ty, int64_t& th) {
  const int_limits& vp = limits.v_position;
  const int_limits& vs = limits.v_size;
  ty = 0;
  th = frame.height;
  if (frame.footerLine > 0) {
    ty = vp.step > 0 ? round_down(y, vp.step) : 0;
    th = frame.height - ty + frame.footerLine;
  } else if (vp.step > 0 && vs.step > 0) {
    ty = round_down(y, vp.step);
    th = round_up(y + height - ty, vs.step);
    if (ty + th > vs.max) {
      ty = 0;
      th = frame.height;
    }
  } else if (vp.step > 0) {
    ty = round_down(y, vp.step);
    th = y + height - ty;
  } else if (vs.step > 0) {
    th = round_up(y + height, vs.step);
  }
}

// Horizontally: the transfer covers the image and is at least as wide as the footer; a grabber
// that reads whole lines takes the full width.
void viewiidc2coax::fit_link_horizontal(const subarraylimits& limits, const link_frame& frame, int64_t x, int64_t width,
                                        int64_t& tx, int64_t& tw) {
  const int_limits& hp = limits.h_position;
  const int_limits& hs = limits.h_size;
  const int64_t pairBytes = std::max<int64_t>(imageformat_transfer_rowbytes(frame.format, 2), 1);
  const int64_t footerWidth = frame.footerLine > 0 ? 2 * ((m_footerSizeWord + pairBytes - 1) / pairBytes) : 0;
  const auto covering = [&](int64_t from) {
    return std::max(round_up(std::max(x + width - from, footerWidth), hs.step), int64_t{hs.min});
  };
  tx = 0;
  tw = frame.width;
  if ((m_channelInfo.features & k_grabberWholeLines) != 0) return;
  if (hp.step > 0 && hs.step > 0) {
    if (x + width == hs.min) {
      tw = std::max<int64_t>(hs.min, round_up(footerWidth, hs.step));
      return;
    }
    tx = round_down(x, hp.step);
    tw = covering(tx);
    if (tx + tw > hs.max) {
      tx = 0;
      tw = frame.width;
    }
  } else if (hp.step > 0) {
    tx = round_down(x, hp.step);
    tw = x + width - tx;
  } else if (hs.step > 0) {
    tw = covering(0);
  }
}

// The host's subarray inside the frame the camera sends; false when it does not fit.
bool viewiidc2coax::subarray_regions(const subarraylimits& limits, const link_frame& frame, frameregion& full,
                                     frameregion& region) {
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  hb = divisor_of(hb);
  vb = divisor_of(vb);
  const auto position_of = [this](uint32_t index) {
    const zyra_property& p = property_at(index);
    return p.get_attribute().has(prop_attr::effective) ? p.get_int() : 0;
  };
  const int64_t hsize = value_of(prop_index::subarray_hsize);
  const int64_t vsize = value_of(prop_index::subarray_vsize);
  if (hsize > frame.width * hb || vsize > frame.height * vb) return false;
  int64_t x = position_of(prop_index::subarray_hpos) / hb - frame.x;
  int64_t y = position_of(prop_index::subarray_vpos) / vb - frame.y;
  const int64_t width = hsize / hb;
  const int64_t height = vsize / vb;
  int64_t ty = 0;
  int64_t th = 0;
  fit_link_vertical(limits, frame, y, height, ty, th);
  int64_t tx = 0;
  int64_t tw = 0;
  fit_link_horizontal(limits, frame, x, width, tx, tw);
  x -= tx;
  y -= ty;
  if (tx < 0 || ty < 0 || tw < 0 || th < 0 || x < 0 || y < 0 || width < 0 || height < 0) return false;
  if (tx + tw > frame.width || ty + th > frame.height + frame.footerLine) return false;
  if (y + height > frame.height + frame.footerLine || x + width > tw) return false;
  full.x = saturated_int(tx);
  full.y = saturated_int(ty);
  full.width = saturated_int(tw);
  full.height = saturated_int(th);
  full.right_margin = saturated_int(frame.width - tw - tx);
  region.x = saturated_int(x);
  region.y = saturated_int(y);
  region.width = saturated_int(width);
  region.height = saturated_int(height);
  return true;
}

// A bundle's frames follow each other in the transfer, each with its footer line.
void viewiidc2coax::add_bundle_words(const link_frame& frame, bool partial, frameregion& full,
                                     const frameregion& region) {
  const int32_t frames = bundle_number();
  const int64_t rowBytes = imageformat_transfer_rowbytes(frame.format, full.width);
  full.row_bytes = saturated_int(rowBytes);
  full.leading_bytes = 0;
  full.lines = region.height;
  if (!partial) {
    full.gap_bytes = frame.footerLine > 0 ? saturated_int(rowBytes) : 0;
    full.height = saturated_int(int64_t{full.height} * frames);
  } else {
    full.gap_bytes = saturated_int((frame.height + frame.footerLine - region.height) * rowBytes);
    full.height = saturated_int(int64_t{frames} * (frame.height + frame.footerLine) - full.y);
  }
  if (m_linkFlags.has(coax_link_flag::grabber_bundles)) full.frames_per_grabber_frame = frames;
}

// The transfer covers the subarray with the camera's footer line below the frame; the image lies
// inside it.
bool viewiidc2coax::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  full = {};
  region = {};
  link_frame frame;
  iidc2feature* sizeFeature = m_regmap->feature(feature_id::image_size);
  const std::optional<iidc2rect> rect = sizeFeature != nullptr ? m_regmap->get_rect(*sizeFeature) : std::nullopt;
  if (!rect.has_value()) return false;
  frame.x = rect->hpos;
  frame.y = rect->vpos;
  frame.width = rect->hsize;
  frame.height = rect->vsize;
  if (iidc2feature* a = m_regmap->feature(feature_id::active_regions_of_image_size))
    frame.active = m_regmap->get_rect(*a);
  get_device_pixelformat(frame.format).ignore();  // always answers a format
  frame.footerLine = m_footerSizeWord > 0 ? 1 : 0;
  int32_t grabberBits = 0;
  m_grabber->get_item1001240(&grabberBits).ignore();  // a grabber without the word places the footer last
  const uint32_t orientation = frame.format.code & k_codeOrientation;
  const bool turned = orientation == k_codeFlipVertical || orientation == k_codeOrientation;
  const bool footerFirst = turned && (grabberBits & k_grabberFooterFirst) != 0;
  const bool partial = is_readable_as(prop_index::subarray_mode, propvalue::off_on::on);
  if (!partial) {
    whole_frame_regions(frame, full, region);
  } else if (!subarray_regions(limits, frame, full, region)) {
    return false;
  }
  if (limits.h_position.step == 0 && limits.h_size.step == 0 && full.right_margin > 0) {
    full.width += full.right_margin;
    full.right_margin = 0;
  }
  if (get_sensor_mode() == k_sensorModeTdi && is_readable(prop_index::sensor_mode_line_bundle_height)) {
    full.height = region.height = value_of(prop_index::sensor_mode_line_bundle_height);
  }
  if (is_bundle_format(frame.format)) add_bundle_words(frame, partial, full, region);
  full.format = frame.format;
  if ((frame.format.code >> 28) != k_codeFamilyUnrefined) {
    m_grabber->refine_region_settings(&full);
    if (full.width < region.width) region.width = full.width;
  }
  region.row_extra_pixels = full.row_extra_pixels;
  if (footerFirst && frame.footerLine > 0) region.y += 1;
  return true;
}

result viewiidc2coax::store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                                        int32_t header_bytes) {
  return store_iidc2_imageformat(*this, format, full, region, header_bytes, false, bundle_number());
}

// How many frames of this subarray one full frame's bytes hold.
int32_t viewiidc2coax::get_fullframe_capacity() {
  imageformat format;
  get_device_pixelformat(format).ignore();  // always answers a format
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  int64_t width = static_cast<int64_t>(hsize.get_max());
  int64_t height = static_cast<int64_t>(vsize.get_max());
  if (is_subarray_partial()) {
    int32_t hb = 1;
    int32_t vb = 1;
    get_currentbinning(hb, vb);
    subarraylimits limits;
    frameregion full;
    frameregion region;
    if (calc_region_limits(limits, hb, vb).succeeded() && calc_binned_regions(limits, full, region)) {
      width = full.width;
      height = full.height / bundle_number();
    } else {
      width = hsize.get_int();
      height = vsize.get_int();
    }
  }
  const int64_t frameBytes = height * imageformat_rowbytes(format, width);
  if (frameBytes < 1) return 0;
  const int64_t fullBytes =
      static_cast<int64_t>(vsize.get_max()) * imageformat_rowbytes(format, static_cast<int64_t>(hsize.get_max()));
  return saturated_int(fullBytes / frameBytes);
}

}  // namespace zyra
