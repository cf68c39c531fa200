// What both links' binning and subarray groups share: the binning written as its two factors, the
// camera's area read into the subarray, the packed 12-bit steps, the mode records that keep a
// binning and an area, and what a new area or binning puts out of date. Runs under the view mutex.
#include <algorithm>
#include <cmath>

#include "base/whole_number.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/common/subarray_geometry.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Groups that follow a change of the subarray or the binning.
constexpr flags<prop_group> k_subarrayGroups = prop_group::exposure | prop_group::contrast_gain | prop_group::subarray |
                                               prop_group::timing | prop_group::image_format | prop_group::system;

double round_down(double value, double step) { return step > 0 ? std::floor(value / step) * step : value; }
double round_up(double value, double step) { return step > 0 ? std::ceil(value / step) * step : value; }

}  // namespace

bool viewiidc2base::is_subarray_property(const zyra_property& property) {
  for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos,
                         prop_index::subarray_vsize, prop_index::subarray_mode}) {
    if (&property == &property_at(index)) return true;
  }
  return false;
}

result viewiidc2base::write_binning(double value) {
  const std::array<int32_t, 2> pair = split_binning_value(truncated_int(value));
  if (!m_regmap->set_binning(pair[0], pair[1])) return translate_error(ZYRAERR_INVALIDPARAM);
  return ZYRA_OK;
}

void viewiidc2base::keep_binning_in_records(std::span<const size_t> records, double value) {
  for (size_t record : records) m_modeSettings.at(record).verticalBinning = value;
}

void viewiidc2base::disable_framebundle() {
  zyra_property& mode = property_at(prop_index::framebundle_mode);
  if (!mode.is_readable() || mode.get_int() != propvalue::off_on::on) return;
  set_propertyvalue(&mode, 0, propvalue::off_on::off).ignore();  // a bundle the camera keeps shows in the refresh
}

// A binning or area the camera took: the mode keeps the area, a bundle of the old frame size ends,
// and what depends on the frame is read again.
void viewiidc2base::follow_subarray_change() {
  modesettings& record = m_modeSettings.at(modesettings_index(get_sensor_mode()));
  record.area = {
      property_at(prop_index::subarray_hpos).get_value(), property_at(prop_index::subarray_hsize).get_value(),
      property_at(prop_index::subarray_vpos).get_value(), property_at(prop_index::subarray_vsize).get_value()};
  disable_framebundle();
  m_changes.raise(k_subarrayGroups);
}

// The line interval the host set, sent again once the area changed the line timing.
void viewiidc2base::apply_lineinterval() {
  zyra_property& interval = property_at(prop_index::internal_line_interval);
  set_internaltiming_property(interval, 0, interval.get_value()).ignore();  // the timing group reads it back
}

// The camera's area, as the subarray; all 0 when it cannot be read. Both views' frame starts
// from the first image area.
std::optional<iidc2rect> viewiidc2base::read_camera_area() {
  if (!is_multiview()) return read_image_rect();
  iidc2feature* areas = m_regmap->feature(feature_id::array_of_image_size);
  const std::optional<iidc2region> area = areas != nullptr ? m_regmap->get_region(*areas, 0) : std::nullopt;
  if (!area) return std::nullopt;
  return iidc2rect{.hpos = area->w0, .hsize = area->w1, .vpos = area->w2, .vsize = area->w3};
}

void viewiidc2base::read_subarray_values() {
  const iidc2rect read = read_camera_area().value_or(iidc2rect{});
  zyra_property& hpos = property_at(prop_index::subarray_hpos);
  zyra_property& hsize = property_at(prop_index::subarray_hsize);
  hpos.set_value(read.hpos, 0, true);
  hsize.set_value(read.hsize, 0, true);
  property_at(prop_index::subarray_vpos).set_value(read.vpos, 0, true);
  property_at(prop_index::subarray_vsize).set_value(read.vsize, 0, true);
  hpos.set_aux_value(read.hpos);
  hsize.set_aux_value(read.hsize);
}

// The unit is the larger of the model's and the digital binning (BINNING's largest factor without
// one); packed 12-bit data takes two pixels a horizontal step.
void viewiidc2base::apply_subarray_units(subarraylimits& limits, int32_t binnedVerticalMax, bool unitsApply) {
  const bool digitalH = is_readable(prop_index::digitalbinning_horz);
  const int32_t d = digitalH ? value_of(prop_index::digitalbinning_horz)
                             : static_cast<int32_t>(property_at(prop_index::binning).get_max());
  const int32_t k = value_of(prop_index::image_pixel_type) == propvalue::image_pixel_type::mono12 ? 2 : 1;
  apply_subarray_unit(limits.h_position, limits.h_size, std::max(m_subarrayUnitH, d * k), digitalH, unitsApply, true);
  const bool digitalV = is_readable(prop_index::digitalbinning_vert);
  const int32_t e = digitalV ? value_of(prop_index::digitalbinning_vert) : d;
  apply_subarray_unit(limits.v_position, limits.v_size, std::max(m_subarrayUnitV, e), digitalV, unitsApply,
                      binnedVerticalMax > 1);
}

// IMAGE SIZE, at least as high as the lines a line bundle keeps.
std::optional<iidc2rect> viewiidc2base::read_image_rect() {
  std::optional<iidc2rect> rect = m_regmap->get_image_rect();
  if (rect) rect->vsize = std::max(rect->vsize, m_regmap->stored_line_count());
  return rect;
}

// Packed 12-bit data keeps the subarray on the camera's steps from where the camera had it.
void viewiidc2base::keep_packed_subarray_steps() {
  if (!has_extrapixeltype()) return;
  zyra_property& hpos = property_at(prop_index::subarray_hpos);
  zyra_property& hsize = property_at(prop_index::subarray_hsize);
  hpos.set_value(round_down(hpos.get_aux_value(), hpos.get_step()), 0, true);
  hsize.set_value(round_up(hsize.get_aux_value(), hsize.get_step()), 0, true);
}

}  // namespace zyra
