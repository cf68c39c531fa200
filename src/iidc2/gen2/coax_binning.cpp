// The binning and subarray group of the coaxial view: BINNING, SUBARRAY HPOS, HSIZE, VPOS, VSIZE
// and MODE. The coaxial camera has one image area; its rectangle is sent again after each binning
// change while the subarray is on, and a new area or binning retimes the line interval and the
// exposure. In ROI SWITCHING the camera's own areas show, times the binning. Runs under the view
// mutex.
#include <array>

#include "base/whole_number.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/common/subarray_ranges.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The mode records that keep BINNING: the progressive pair, TDI's own, or the area-like ones.
constexpr std::array<size_t, 2> k_progressiveRecords = {1, 2};
constexpr std::array<size_t, 1> k_tdiRecords = {5};
constexpr std::array<size_t, 3> k_areaRecords = {0, 3, 6};

constexpr uint32_t k_elementField = 0x0000000F;  // the element a set's option names

// The coaxial camera also bins 1 x 2 and 1 x 4, which BINNING shows as 102 and 104.
constexpr int32_t k_tallBinnings[] = {2, 4};
constexpr int32_t k_tallBinningBase = 100;

int32_t shown_coax_binning(int32_t horizontal, int32_t vertical) {
  for (int32_t tall : k_tallBinnings) {
    if (horizontal == 1 && vertical == tall) return k_tallBinningBase + tall;
  }
  return shown_binning_value(horizontal, vertical);
}

}  // namespace

// The coaxial camera keeps one area: a property with a copy for each view has no place here.
result viewiidc2coax::write_subarray(const zyra_property& property) {
  if (property.get_view_count() > 0) return ZYRAERR_UNREACH;
  if (const result applied = apply_subarray(); applied.code() < 0) return applied;
  return write_device_rect();
}

result viewiidc2coax::apply_binning_value(zyra_property& property, uint32_t /*option*/, double value) {
  if (&property == &property_at(prop_index::binning)) {
    if (is_progressive_or_dls()) return value == 1 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
    return write_binning(value);
  }
  if (!is_subarray_property(property)) return ZYRAERR_UNREACH;
  return write_subarray(property);
}

result viewiidc2coax::set_binning_group(zyra_property& property, uint32_t option, double value) {
  ZYRA_TRY(refuse_subarray_set(*this, property, value));
  if (property.get_view_count() > 0) return ZYRAERR_UNREACH;
  if (property.get_elementvalue(static_cast<int32_t>(option & k_elementField)) == value) return ZYRA_OK;
  value_rollback undo{property};
  property.set_value(value, 0, true);
  if (&property == &property_at(prop_index::binning)) {
    ZYRA_TRY(write_binning(value));
    if (is_progressive_or_dls()) {
      keep_binning_in_records(k_progressiveRecords, value);
    } else if (is_sensormode_tdi()) {
      keep_binning_in_records(k_tdiRecords, value);
    } else {
      keep_binning_in_records(k_areaRecords, value);
    }
    // The camera's rectangle is in binned pixels: the subarray is sent again in the new ones.
    if (value_of(prop_index::subarray_mode) == propvalue::off_on::on) ZYRA_TRY(write_subarray(property));
  } else if (is_subarray_property(property)) {
    ZYRA_TRY(write_subarray(property));
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  undo.dismiss();
  follow_subarray_change();
  if (uses_hline_timing()) apply_lineinterval();
  if (is_sensormode_area()) apply_exposure_time().ignore();  // answers 1
  return ZYRA_OK;
}

// The binning the camera runs, 1 x 1 when it cannot be read.
std::array<int32_t, 2> viewiidc2coax::binning_pair() {
  int32_t horizontal = 1;
  int32_t vertical = 1;
  if (get_device_binning(horizontal, vertical).failed()) return {1, 1};
  return {horizontal, vertical};
}

result viewiidc2coax::update_binning_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (attributes) {
    update_binning_values(true).ignore();  // the map always answers its binning masks
    std::array<int32_t, 2> pair = binning_pair();
    subarraylimits limits;
    if (get_subarray_limits(limits, pair[0], pair[1]).succeeded()) {
      const subarray_range_rule rule{.modeOffOnOpen = false, .cameraAreas = is_sensormode_roiswitching()};
      publish_subarray_ranges(*this, limits, rule, {});
    }
  }
  if (!values) return ZYRA_OK;
  if (m_opening) read_subarray_values();
  const std::array<int32_t, 2> pair = binning_pair();
  if (is_readable(prop_index::binning)) {
    property_at(prop_index::binning).set_value(shown_coax_binning(pair[0], pair[1]), 0, true);
  }
  if (is_sensormode_roiswitching()) {
    show_camera_area(pair);
  } else {
    keep_packed_subarray_steps();
  }
  return ZYRA_OK;
}

// The camera's area in sensor pixels.
void viewiidc2coax::show_camera_area(std::array<int32_t, 2> binning) {
  const iidc2rect read = read_image_rect().value_or(iidc2rect{});
  const double h = binning[0];
  const double v = binning[1];
  property_at(prop_index::subarray_hpos).set_value(read.hpos * h, 0, true);
  property_at(prop_index::subarray_hsize).set_value(read.hsize * h, 0, true);
  property_at(prop_index::subarray_vpos).set_value(read.vpos * v, 0, true);
  property_at(prop_index::subarray_vsize).set_value(read.vsize * v, 0, true);
}

}  // namespace zyra
