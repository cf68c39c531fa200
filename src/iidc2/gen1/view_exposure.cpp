// The exposure of each view on cameras whose frame holds two: the two elements of ARRAY OF
// EXPOSURE TIME, element 0 for view 1 and element 1 for view 2. View 0 means both.
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

uint32_t element_of(int32_t view) { return view == 2 ? 1 : 0; }

}  // namespace

result viewiidc2::set_view_exposure_time(double exposure, int32_t view) {
  if (view < 0 || view > view_count_max()) return ZYRAERR_INVALIDPARAM;
  iidc2feature* array = m_regmap->feature(feature_id::array_of_exposure_time);
  if (array == nullptr) return ZYRAERR_INVALIDPARAM;
  const bool reload = m_changes.peek().attributes.has(prop_group::exposure);
  if (view != 0) {
    return m_regmap->set_exposure_time_element(exposure, element_of(view), reload) ? result{ZYRA_OK}
                                                                                   : result{ZYRAERR_INVALIDPARAM};
  }
  const zyra_property* first = exposure_copy(iidc2_copy_slot::view1);
  const zyra_property* second = exposure_copy(iidc2_copy_slot::view2);
  const bool wrote1 = m_regmap->set_exposure_time_element(exposure, 0, reload);
  const bool wrote2 = m_regmap->set_array_element(*array, exposure, 1);
  if (wrote1 && wrote2) return ZYRA_OK;
  // Both views go back to what they held, so neither keeps an exposure the group does not show.
  if (first != nullptr) m_regmap->set_exposure_time_element(first->get_value(), 0, false);
  if (second != nullptr) m_regmap->set_array_element(*array, second->get_value(), 1);
  return ZYRAERR_INVALIDPARAM;
}

result viewiidc2::get_view_exposure_time(double& exposure, int32_t view) {
  if (view < 0 || view > view_count_max()) return ZYRAERR_INVALIDPARAM;
  std::optional<double> read = m_regmap->get_exposure_time_element(element_of(view));
  if (!read) return ZYRAERR_INVALIDPARAM;
  exposure = *read;
  return ZYRA_OK;
}

result viewiidc2::get_view_exposure_range(double& minimum, double& maximum, double& step, double& value, int32_t view) {
  if (view < 0 || view > view_count_max()) return ZYRAERR_INVALIDPARAM;
  std::optional<iidc2rangeinfo> range = m_regmap->get_exposure_time_element_range(element_of(view));
  if (!range) return ZYRAERR_INVALIDPARAM;
  minimum = range->minimum;
  maximum = range->maximum;
  step = range->step;
  value = range->value;
  return ZYRA_OK;
}

// After a change of readout speed or sensor mode the camera's limits moved: what the host asked
// for is written again, a step short, so that a value on the old grid is not rounded up.
result viewiidc2::reapply_exposure_time() {
  zyra_property& exposure = property_at(prop_index::exposure_time);
  const double shortBy = m_maxExposureStep;
  auto write = [&](double requested, int32_t view) {
    set_exposure_property(exposure, static_cast<uint32_t>(view) << 24, requested - shortBy).ignore();
  };
  const zyra_property* parent = exposure_copy(iidc2_copy_slot::both);
  if (is_multiview() && parent != nullptr) {
    if (parent->views_differ()) {
      write(exposure_copy(iidc2_copy_slot::view1)->get_aux_value(), 1);
      write(exposure_copy(iidc2_copy_slot::view2)->get_aux_value(), 2);
    } else {
      write(parent->get_aux_value(), 0);
    }
    return ZYRA_OK;
  }
  const zyra_property* single = exposure_copy(iidc2_copy_slot::single);
  write((single != nullptr ? *single : exposure).get_aux_value(), 0);
  return ZYRA_OK;
}

}  // namespace zyra
