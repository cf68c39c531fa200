/*
 * Turns a sensor's subarray limits and one rule row into the state of the four subarray properties
 * and SUBARRAY MODE, and gives the set path its checks and its BINNING value. The order of
 * publishing matters: the attributes come first because the mode's choices depend on which of the
 * four came out writable, and the mode's value comes next because it decides what is in effect.
 * Sizes and defaults follow. The position ranges go last, to the positions themselves or, where
 * the lookup yields single-view copies for both, to the copies.
 */
#include "iidc2/common/subarray_ranges.h"

#include <algorithm>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_squareFactors[] = {1, 2, 4, 8};

zyra_property& at(viewbase& view, uint32_t index) { return *view.m_properties.device(index); }

}  // namespace

void publish_subarray_ranges(viewbase& view, const subarraylimits& limits, const subarray_range_rule& rule,
                             const subarray_copy_lookup& copyOf) {
  zyra_property& hpos = at(view, prop_index::subarray_hpos);
  zyra_property& hsize = at(view, prop_index::subarray_hsize);
  zyra_property& vpos = at(view, prop_index::subarray_vpos);
  zyra_property& vsize = at(view, prop_index::subarray_vsize);
  const bool fixedColumns = rule.fixedColumns || rule.cameraAreas;
  // A step of 0 leaves nothing to choose, so it fixes the property just as the rule flags do. The
  // columns share one flag, while the rows and the height have one each.
  const bool movableColumns = !fixedColumns && limits.h_position.step != 0;
  const bool sizableColumns = !fixedColumns && limits.h_size.step != 0;
  hpos.set_attribute(movableColumns ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  hsize.set_attribute(sizableColumns ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  const bool fixedRows = rule.fixedRows || rule.cameraAreas || limits.v_position.step == 0;
  vpos.set_attribute(fixedRows ? iidc2_attr::device_fixed : iidc2_attr::device_choice);
  const bool fixedHeight = rule.fixedHeight || rule.cameraAreas || limits.v_size.step == 0;
  vsize.set_attribute(fixedHeight ? iidc2_attr::device_fixed : iidc2_attr::device_choice);
  for (zyra_property* p : {&hpos, &hsize, &vpos, &vsize}) p->clear_accessflags();

  zyra_property& mode = at(view, prop_index::subarray_mode);
  // OFF alone is the starting point; ON joins only when the host can set at least one of the four.
  // With all four steps 0 the list stays {OFF} and the mode is published as fixed.
  std::vector<int32_t> modes = {propvalue::off_on::off};
  if (rule.cameraAreas) {
    modes = {propvalue::off_on::on};
  } else if (hpos.is_writable() || hsize.is_writable() || vpos.is_writable() || vsize.is_writable()) {
    modes.push_back(propvalue::off_on::on);
  }
  // The attribute word first: the value list adds its range to it.
  mode.set_attribute(modes.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  mode.set_valuelist(modes);
  mode.clear_accessflags();
  if (view.m_opening && rule.modeOffOnOpen) mode.set_value(propvalue::off_on::off, 0, true);
  // Read after the possible reset to OFF above, so that a view that is opening does not mark the
  // subarray as in effect from an older value.
  const bool on = mode.get_int() == propvalue::off_on::on;
  hpos.set_effective(on || rule.cameraAreas);
  vpos.set_effective((on && rule.verticalEffective) || rule.cameraAreas);
  if (!rule.cameraAreas) {
    hsize.set_effective(on);
    vsize.set_effective(on && rule.verticalEffective);
  }

  // Without a size step the range shrinks to the largest size: limits of 4 to 2048 with step 0
  // give 2048 to 2048, which still holds the default set below.
  hsize.set_longrange(limits.h_size.step != 0 ? limits.h_size.min : limits.h_size.max, limits.h_size.max,
                      limits.h_size.step);
  vsize.set_longrange(limits.v_size.step != 0 ? limits.v_size.min : limits.v_size.max, limits.v_size.max,
                      limits.v_size.step);
  hpos.set_default(0);
  vpos.set_default(0);
  hsize.set_default(limits.h_size.max);
  vsize.set_default(rule.heightDefault > 0 ? rule.heightDefault : limits.v_size.max);

  // With sizes up to 2048 in steps of 4 the last position is 2044, which leaves room for one size
  // step. A size step of 0 leaves position 0 alone.
  const auto before_last_size = [](const int_limits& position, const int_limits& size) {
    return int_limits{.min = 0, .max = size.step != 0 ? size.max - size.step : 0, .step = position.step};
  };
  const int_limits hposRange =
      rule.positionsBeforeLastSize ? before_last_size(limits.h_position, limits.h_size) : limits.h_position;
  const int_limits vposRange =
      rule.positionsBeforeLastSize ? before_last_size(limits.v_position, limits.v_size) : limits.v_position;
  const std::pair<uint32_t, const int_limits*> positions[] = {{prop_index::subarray_hpos, &hposRange},
                                                              {prop_index::subarray_vpos, &vposRange}};
  const auto copy = [&](uint32_t index, size_t slot) { return copyOf ? copyOf(index, slot) : nullptr; };
  // Both positions need a single-view copy. If the lookup is empty or one copy is absent, the
  // ranges go straight to HPOS and VPOS and no copy is touched.
  const bool copies = copy(prop_index::subarray_hpos, subarray_copy_slot::single) != nullptr &&
                      copy(prop_index::subarray_vpos, subarray_copy_slot::single) != nullptr;
  if (!copies) {
    for (const auto& [index, range] : positions) at(view, index).set_longrange(range->min, range->max, range->step);
    return;
  }
  // Every copy of both positions is a choice of the device, the single-view copy too: the
  // positions themselves take their attributes from the copy their frame uses.
  if (view.m_opening) {
    for (const auto& [index, range] : positions) {
      for (size_t slot = 0; slot < subarray_copy_slot::copies_each; ++slot) {
        if (zyra_property* each = copy(index, slot)) each->add_attribute(iidc2_attr::device_choice);
      }
    }
  }
  const bool twoViews = view.is_multiview();
  for (const auto& [index, range] : positions) {
    // The pair's copy takes the range while two views are shown, otherwise the single-view copy
    // does; the one not chosen keeps what it had.
    zyra_property* target = copy(index, twoViews ? subarray_copy_slot::both : subarray_copy_slot::single);
    if (target == nullptr) continue;
    target->set_effective(on);
    target->set_longrange(range->min, range->max, range->step);
    // Each view's copy is in effect with the pair: the image areas take their positions from them.
    for (size_t slot : {subarray_copy_slot::view1, subarray_copy_slot::view2}) {
      zyra_property* each = twoViews ? copy(index, slot) : nullptr;
      if (each == nullptr) continue;
      each->set_effective(on);
      // The views' own copies get a range only if the pair's copy has more than one element, but
      // their effective mark follows the mode either way.
      if (target->get_elementcount() > 1) each->set_longrange(range->min, range->max, range->step);
    }
    view.set_default_allviews(target, 0);
  }
}

// The property's own tests come before the capture status is asked for, so a value that cannot be
// taken is refused as such even during a capture. Nothing is stored here.
result refuse_subarray_set(viewbase& view, const zyra_property& property, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  int32_t status = 0;
  ZYRA_TRY(view.get_capturestatus(status, true));
  if (status == 1) return ZYRAERR_BUSY;
  if (status == 2) return ZYRAERR_NOTSTABLE;
  return ZYRA_OK;
}

int32_t shown_binning_value(int32_t horizontal, int32_t vertical) {
  // 2 by 2 shows as 2. Both 2 by 4, which is not square, and 3 by 3, which is not in the list,
  // show as 1.
  const bool square = horizontal == vertical && std::find(std::begin(k_squareFactors), std::end(k_squareFactors),
                                                          horizontal) != std::end(k_squareFactors);
  return square ? horizontal : 1;
}

}  // namespace zyra
