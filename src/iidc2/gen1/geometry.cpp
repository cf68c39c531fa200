// The geometry the view base asks every driver for: the subarray limits from the camera's IMAGE
// SIZE (or ARRAY OF IMAGE SIZE for the formats with two image areas), the readout region the
// camera must send for the requested subarray, aligned to the camera's steps and the model's
// subarray units, and the image layout that follows.
#include <algorithm>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/subarray_geometry.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Words of the camera's image-size record.
constexpr size_t k_hPosUnit = 1;
constexpr size_t k_hSizeMin = 2;
constexpr size_t k_hSizeUnit = 3;
constexpr size_t k_hSizeMax = 4;
constexpr size_t k_vSizeMin = 7;
constexpr size_t k_vSizeUnit = 8;

// The colour family bits of the device format code.
constexpr uint32_t k_codeColourBits = 0x3000;
constexpr int32_t k_pixelFormatFallback = 4;
constexpr uint32_t k_dataTypePacked = 4;

// The grabber writes each frame as its region says: a readout of no pixels, which a camera whose
// sizes could not be read leaves, is no region to capture.
bool has_pixels(const frameregion& full) { return full.width > 0 && full.height > 0; }

}  // namespace

bool viewiidc2::uses_subarray_units() {
  if (m_modelFamily == iidc2_family::z50145 && is_multiview()) return false;
  return m_subarrayUnitH >= 1 || m_subarrayUnitV >= 1;
}

std::optional<iidc2regionlimits> viewiidc2::get_image_size_info() {
  std::optional<iidc2regionlimits> words = m_regmap->get_image_size_info();
  if (!words || !m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return words;
  // Family 5 reads out its full width only, and its vertical steps are pairs of lines.
  (*words)[k_hPosUnit] = (*words)[k_hSizeMin] = (*words)[k_hSizeUnit] = (*words)[k_hSizeMax];
  (*words)[k_vSizeMin] = (*words)[k_vSizeUnit] = 2 * (*words)[k_vSizeUnit];
  return words;
}

result viewiidc2::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = {};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (vertical == 0) return ZYRAERR_UNREACH;
  // The regions of a frame bundle are laid out by the format's bundle nibble.
  get_device_pixelformat(limits.format).ignore();  // always answers a format
  std::optional<iidc2regionlimits> words = is_multiview() ? m_regmap->get_image_area_limits() : get_image_size_info();
  if (!words) return ZYRAERR_UNREACH;
  const iidc2regionlimits& w = *words;
  fill_limit_axis(limits.h_position, limits.h_size, horizontal_limit_words(w), {});
  fill_limit_axis(limits.v_position, limits.v_size, vertical_limit_words(w), {});
  return ZYRA_OK;
}

result viewiidc2::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const int32_t binnedVerticalMax = limits.v_size.max;
  scale_limit_axis(limits.h_position, limits.h_size, horizontal);
  scale_limit_axis(limits.v_position, limits.v_size, vertical);
  if (m_quirkBits.has(iidc2_quirk::region_extraction)) return ZYRA_OK;
  const bool unitsApply = uses_subarray_units();
  const bool digitalH = is_readable(prop_index::digitalbinning_horz);
  int32_t d = digitalH ? value_of(prop_index::digitalbinning_horz)
                       : static_cast<int32_t>(property_at(prop_index::binning).get_max());
  const int32_t unitH = std::max(m_subarrayUnitH, d);
  apply_subarray_unit(limits.h_position, limits.h_size, unitH, digitalH, unitsApply, true);
  const bool digitalV = is_readable(prop_index::digitalbinning_vert);
  if (digitalV) d = value_of(prop_index::digitalbinning_vert);
  const int32_t unitV = std::max(m_subarrayUnitV, d);
  apply_subarray_unit(limits.v_position, limits.v_size, unitV, digitalV, unitsApply, binnedVerticalMax > 1);
  // Last, so that the unit rewrite, which takes any minimum above the step for the camera's own,
  // cannot undo it: extraction needs these lines whatever the unit.
  if (is_extraction_on() && m_extractionMinVsize > 0) {
    const int32_t least = is_multiview() ? m_extractionMinVsize : 2 * m_extractionMinVsize;
    limits.v_size.min = least;
    limits.v_position.max = limits.v_size.max - least;
  }
  return ZYRA_OK;
}

std::array<int32_t, 2> viewiidc2::get_fullframe_size(int32_t horizontal, int32_t vertical) {
  horizontal = std::max(horizontal, 1);
  vertical = std::max(vertical, 1);
  return {static_cast<int32_t>(property_at(prop_index::subarray_hsize).get_max()) / horizontal,
          static_cast<int32_t>(property_at(prop_index::subarray_vsize).get_max()) / vertical};
}

// The current subarray in binned pixels: hpos, hsize, vpos, vsize.
bool viewiidc2::get_current_subarray(std::array<int32_t, 4>& subarray) {
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const std::array<int32_t, 2> full = get_fullframe_size(hb, vb);
  if (m_opening || value_of(prop_index::subarray_mode) != propvalue::off_on::on) {
    subarray = {0, full[0], 0, full[1]};
    return true;
  }
  const zyra_property& hpos = property_at(prop_index::subarray_hpos);
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vpos = property_at(prop_index::subarray_vpos);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  for (const zyra_property* p : {&hpos, &hsize, &vpos, &vsize}) {
    if (!p->is_validvalue(p->get_value())) return false;
  }
  if (hpos.get_value() + hsize.get_value() > hsize.get_max()) return false;
  if (vpos.get_value() + vsize.get_value() > vsize.get_max()) return false;
  subarray = {hpos.get_int() / hb, hsize.get_int() / hb, vpos.get_int() / vb, vsize.get_int() / vb};
  if (!uses_subarray_units()) return true;
  subarraylimits limits;
  if (get_binned_subarraylimits(limits, hb, vb).failed()) return true;
  align_subarray(limits, subarray[0], subarray[1], subarray[2], subarray[3]);
  return true;
}

// Two views share one size; view 1's window is aligned and view 2 follows it.
bool viewiidc2::get_view_subarrays(std::array<int32_t, 4>& view1, int32_t& view2Hpos, int32_t& view2Vpos) {
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const std::array<int32_t, 2> full = get_fullframe_size(hb, vb);
  if (value_of(prop_index::subarray_mode) != propvalue::off_on::on) {
    view1 = {0, full[0], 0, full[1]};
    view2Hpos = view2Vpos = 0;
    return true;
  }
  // A view's position is its own copy's, 0 where that copy is not in effect.
  auto view_value = [this](uint32_t index, int32_t view) {
    const zyra_property* copy = subarray_copy(index, view == 1 ? iidc2_copy_slot::view1 : iidc2_copy_slot::view2);
    return copy != nullptr && copy->get_attribute().has(prop_attr::effective) ? copy->get_int() : 0;
  };
  const int32_t hsize = value_of(prop_index::subarray_hsize);
  const int32_t vsize = value_of(prop_index::subarray_vsize);
  const int32_t hpos[2] = {view_value(prop_index::subarray_hpos, 1), view_value(prop_index::subarray_hpos, 2)};
  const int32_t vpos[2] = {view_value(prop_index::subarray_vpos, 1), view_value(prop_index::subarray_vpos, 2)};
  const double hmax = property_at(prop_index::subarray_hsize).get_max();
  const double vmax = property_at(prop_index::subarray_vsize).get_max();
  for (int32_t v = 0; v < 2; ++v) {
    if (hpos[v] + hsize > hmax || vpos[v] + vsize > vmax) return false;
  }
  view1 = {hpos[0] / hb, hsize / hb, vpos[0] / vb, vsize / vb};
  view2Hpos = hpos[1] / hb;
  view2Vpos = vpos[1] / vb;
  if (!uses_subarray_units()) return true;
  subarraylimits limits;
  if (get_binned_subarraylimits(limits, hb, vb).failed()) return true;
  align_view_pair(limits.h_position, limits.h_size, view1[0], view1[1], view2Hpos);
  align_view_pair(limits.v_position, limits.v_size, view1[2], view1[3], view2Vpos);
  return true;
}

bool viewiidc2::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  if (is_multiview()) return calc_view_regions(limits, full, region);
  std::array<int32_t, 4> current{};
  if (!get_current_subarray(current)) current = {0, limits.h_size.max, 0, limits.v_size.max};
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  std::array<int32_t, 4> wanted{};
  if (value_of(prop_index::subarray_mode) == propvalue::off_on::on) {
    wanted = {value_of(prop_index::subarray_hpos) / hb, value_of(prop_index::subarray_hsize) / hb,
              value_of(prop_index::subarray_vpos) / vb, value_of(prop_index::subarray_vsize) / vb};
  } else {
    const std::array<int32_t, 2> whole = get_fullframe_size(hb, vb);
    wanted = {0, whole[0], 0, whole[1]};
  }
  full = {};
  region = {};
  full.x = current[0];
  full.width = current[1];
  full.y = current[2];
  full.height = current[3];
  fit_readout_axis(limits.h_position, limits.h_size, wanted[0], wanted[1], full.x, full.width, region.x, region.width);
  fit_readout_axis(limits.v_position, limits.v_size, wanted[2], wanted[3], full.y, full.height, region.y,
                   region.height);
  finish_regions(limits.format, full, region, false);
  return has_pixels(full);
}

bool viewiidc2::calc_view_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  std::array<int32_t, 4> view1{};
  int32_t view2Hpos = 0;
  int32_t view2Vpos = 0;
  if (!get_view_subarrays(view1, view2Hpos, view2Vpos)) view1 = {0, limits.h_size.max, 0, limits.v_size.max};
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const std::array<int32_t, 4> wanted = {
      value_of(prop_index::subarray_hpos) / hb, value_of(prop_index::subarray_hsize) / hb,
      value_of(prop_index::subarray_vpos) / vb, value_of(prop_index::subarray_vsize) / vb};
  full = {};
  region = {};
  full.x = view1[0];
  full.width = view1[1];
  full.y = view1[2];
  full.height = view1[3];
  fit_readout_axis(limits.h_position, limits.h_size, wanted[0], wanted[1], full.x, full.width, region.x, region.width);
  fit_readout_axis(limits.v_position, limits.v_size, wanted[2], wanted[3], full.y, full.height, region.y,
                   region.height);
  if (limits.h_position.step == 0 || limits.h_size.step == 0) region.x = view1[0];
  if (limits.v_position.step == 0 || limits.v_size.step == 0) region.y = view1[2];
  finish_regions(limits.format, full, region, true);
  return has_pixels(full);
}

// Footer words and, for frame bundles, the layout of one frame of the bundle in the transfer.
void viewiidc2::finish_regions(const imageformat& format, frameregion& full, frameregion& region, bool twoViews) {
  finish_transfer_regions({.format = format,
                           .footerSize = m_footerSize,
                           .footerFormat3 = is_footer_format3(),
                           .bundleFrames = bundle_number(),
                           .twoViews = twoViews},
                          full, region);
}

result viewiidc2::get_device_pixelformat(imageformat& format) {
  int32_t type = m_pixelFormat;
  if (type < 1) type = m_regmap->get_pixel_format().value_or(k_pixelFormatFallback);
  imageformat device = device_pixel_format(type, is_framebundle_on(), m_datatype == k_dataTypePacked);
  if (m_modelFlags.has(iidc2_model_flag::generic_model)) device.code &= ~k_codeColourBits;
  return apply_orientation_to_format(format, device);
}

result viewiidc2::store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                                    int32_t header_bytes) {
  return store_iidc2_imageformat(*this, format, full, region, header_bytes, is_footer_format3(), bundle_number());
}

bool viewiidc2::is_footer_format3() {
  return is_readable_as(prop_index::image_footer_format, propvalue::image_footer_format::z50117_50u_52);
}

// FRAMEBUNDLE NUMBER while frame bundles are on; a camera reporting 0 counts as 1.
int32_t viewiidc2::bundle_number() {
  if (!is_framebundle_on()) return 1;
  return std::max(value_of(prop_index::framebundle_number), 1);
}

}  // namespace zyra
