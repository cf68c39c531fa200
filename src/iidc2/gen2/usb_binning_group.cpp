// The binning and subarray group of the USB 3 view: BINNING, SUBARRAY HPOS, HSIZE, VPOS, VSIZE
// and MODE, and the selected-lines arrays. The subarray reaches the camera as the device subarray
// in IMAGE SIZE, written only when the camera holds another rectangle; each sensor mode keeps its
// own binning and area in its mode record. Everything here runs under the view mutex.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/subarray_ranges.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The mode records that keep BINNING: the progressive pair, or the area-like ones.
constexpr std::array<size_t, 2> k_progressiveRecords = {1, 2};
constexpr std::array<size_t, 4> k_areaRecords = {0, 3, 6, 7};

// A set's option word: the view in bits 24 to 27, the element in the low four bits.
constexpr uint32_t k_viewField = 0x0F000000;
constexpr uint32_t k_viewShift = 24;
constexpr uint32_t k_elementField = 0x0000000F;

constexpr size_t k_selectedLinesMax = 256;

}  // namespace

bool viewiidc2usb::is_selected_lines_property(const zyra_property& property) {
  if (&property == &property_at(prop_index::number_of_selected_lines)) return true;
  for (size_t n = 0; n < k_selectedLinesMax; ++n) {
    const auto index = static_cast<uint32_t>(n);
    if (&property == &property_at(prop_index::selected_lines_vpos + index) ||
        &property == &property_at(prop_index::selected_lines_vsize + index)) {
      return true;
    }
  }
  return false;
}

bool viewiidc2usb::has_subarray_copies() {
  return subarray_view_copy(prop_index::subarray_hpos, subarray_copy_slot::single) != nullptr &&
         subarray_view_copy(prop_index::subarray_vpos, subarray_copy_slot::single) != nullptr;
}

// ---- Camera writes ----

result viewiidc2usb::write_subarray(zyra_property& property, uint32_t option, double value) {
  if (const result applied = apply_subarray(); applied.code() < 0) return applied;
  if (has_subarray_copies()) return apply_view_subarray(property, option, value);
  return write_device_rect();
}

// With two image areas each view keeps its own position; the areas are written together.
result viewiidc2usb::apply_view_subarray(zyra_property& property, uint32_t option, double value) {
  const bool horizontal = &property == &property_at(prop_index::subarray_hpos);
  const bool position = horizontal || &property == &property_at(prop_index::subarray_vpos);
  const uint32_t index = horizontal ? prop_index::subarray_hpos : prop_index::subarray_vpos;
  if (!is_multiview()) {
    zyra_property* single = position ? subarray_view_copy(index, subarray_copy_slot::single) : nullptr;
    if (single == nullptr) return write_device_rect().failed() ? result{ZYRAERR_INVALIDSUBARRAY} : result{ZYRA_OK};
    value_rollback undo{*single};
    single->set_value(value, 0, true);
    if (write_device_rect().failed()) return ZYRAERR_INVALIDSUBARRAY;
    undo.dismiss();
    return ZYRA_OK;
  }
  zyra_property* first = subarray_view_copy(index, subarray_copy_slot::view1);
  zyra_property* second = subarray_view_copy(index, subarray_copy_slot::view2);
  if (first == nullptr || second == nullptr) return ZYRAERR_INVALIDSUBARRAY;
  value_rollback undoFirst{*first};
  value_rollback undoSecond{*second};
  if (position) {
    const uint32_t view = option & k_viewField;
    if (view == 0 || view == 1u << k_viewShift) first->set_value(value, 0, true);
    if (view == 0 || view == 2u << k_viewShift) second->set_value(value, 0, true);
  }
  std::array<int32_t, 2> hpos{};
  std::array<int32_t, 2> vpos{};
  int32_t width = 0;
  int32_t height = 0;
  if (!get_multiview_rect(hpos, vpos, width, height)) return ZYRAERR_INVALIDSUBARRAY;
  if (!write_image_areas(*m_regmap, hpos, vpos, width, height)) return ZYRAERR_INVALIDSUBARRAY;
  undoFirst.dismiss();
  undoSecond.dismiss();
  for (uint32_t shown : {prop_index::subarray_hpos, prop_index::subarray_vpos}) {
    zyra_property* both = subarray_view_copy(shown, subarray_copy_slot::both);
    zyra_property* one = subarray_view_copy(shown, subarray_copy_slot::view1);
    zyra_property* two = subarray_view_copy(shown, subarray_copy_slot::view2);
    if (both == nullptr || one == nullptr || two == nullptr) continue;
    both->set_value(one->get_value(), 0, true);
    both->set_extra_flag(one->get_value() != two->get_value());
  }
  return ZYRA_OK;
}

// A saved mode's value put back: nothing stored, no record touched, no change raised.
result viewiidc2usb::apply_binning_value(zyra_property& property, uint32_t option, double value) {
  if (&property == &property_at(prop_index::binning)) {
    if (is_progressive_or_dls()) return value == 1 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
    return write_binning(value);
  }
  if (!is_subarray_property(property)) return ZYRAERR_UNREACH;
  return write_subarray(property, option, value);
}

// ---- Set handler ----

result viewiidc2usb::set_binning_group(zyra_property& property, uint32_t option, double value) {
  ZYRA_TRY(refuse_subarray_set(*this, property, value));
  const uint32_t view = (option & k_viewField) >> k_viewShift;
  if (property.get_view_count() > 0 && view != 0) {
    result error;
    const zyra_property* copy = get_viewproperty(error, &property, static_cast<int32_t>(view));
    if (copy == nullptr) return error;
    if (copy->get_value() == value) return ZYRA_OK;
  } else if (property.get_elementvalue(static_cast<int32_t>(option & k_elementField)) == value &&
             !property.views_differ()) {
    return ZYRA_OK;
  }
  value_rollback undo{property};
  property.set_value(value, 0, true);
  // The pair's other camera is capturing: the value waits for the next capture.
  if (m_companion != nullptr) {
    int32_t paired = 0;
    ZYRA_TRY(m_companion->get_capturestatus(paired, true));
    if (paired == 1 || paired == 2) {
      undo.dismiss();
      return ZYRA_OK;
    }
  }
  if (&property == &property_at(prop_index::binning)) {
    ZYRA_TRY(write_binning(value));
    keep_binning_in_records(is_progressive_or_dls() ? std::span<const size_t>(k_progressiveRecords)
                                                    : std::span<const size_t>(k_areaRecords),
                            value);
    if (m_modelFlags.has(usb_model_flag::rewrite_rect)) reapply_image_rect().ignore();  // the camera keeps its own
  } else if (is_subarray_property(property)) {
    ZYRA_TRY(write_subarray(property, option, value));
    if (m_modelFlags.has(usb_model_flag::rewrite_rect)) reapply_image_rect().ignore();  // the camera keeps its own
  } else if (is_selected_lines_property(property)) {
    // In SELECTED LINES mode the camera takes the new mask at once; outside it the lines wait for
    // the mode, whose group writes the mask.
    if (is_sensormode_selectedlines()) {
      if (!are_selected_lines_valid()) return ZYRAERR_INVALIDSELECTEDLINES;
      ZYRA_TRY(write_selected_lines());
      undo.dismiss();
      return ZYRA_OK;
    }
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  undo.dismiss();
  follow_subarray_change();
  return ZYRA_OK;
}

// ---- Updater ----

// The factors this pass shows: the mode record's BINNING when the property still holds it, else
// the camera's.
std::array<int32_t, 2> viewiidc2usb::binning_pair() {
  const int32_t binning = value_of(prop_index::binning);
  if (m_modeSettings.at(modesettings_index(get_sensor_mode())).verticalBinning == binning) return {binning, binning};
  iidc2feature* h = m_regmap->feature(feature_id::binning_horizontal);
  iidc2feature* v = m_regmap->feature(feature_id::binning_vertical);
  const std::optional<double> hf = h != nullptr ? m_regmap->get_real(*h) : std::nullopt;
  const std::optional<double> vf = v != nullptr ? m_regmap->get_real(*v) : std::nullopt;
  if (!hf || !vf) return {1, 1};
  return {truncated_int(*hf), truncated_int(*vf)};
}

void viewiidc2usb::publish_selected_lines() {
  zyra_property& count = property_at(prop_index::number_of_selected_lines);
  if (!count.is_readable()) return;
  const auto highest = static_cast<size_t>(std::clamp<double>(count.get_max(), 0, k_selectedLinesMax));
  if (m_opening) {
    const int32_t lines = m_sensorHeight;
    for (size_t n = 0; n < highest; ++n) {
      const auto index = static_cast<uint32_t>(n);
      const prop_attr2 mark = n == 0 ? prop_attr2::array_first : prop_attr2::array_further;
      zyra_property& vpos = property_at(prop_index::selected_lines_vpos + index);
      zyra_property& vsize = property_at(prop_index::selected_lines_vsize + index);
      vpos.set_attribute(iidc2_attr::device_choice);
      vpos.change_attribute2(mark, {});
      vpos.set_longrange(0, std::max(lines - 1, 0), 1);
      vsize.set_attribute(iidc2_attr::device_choice);
      vsize.change_attribute2(mark, {});
      vsize.set_longrange(1, std::max(lines, 1), 1);
      const double initial = n == 0 ? lines : 1;
      vsize.set_value(initial, 0, true);
      vsize.set_default(initial);
    }
  }
  const size_t inEffect = is_sensormode_selectedlines() ? static_cast<size_t>(std::max(count.get_int(), 0)) : 0;
  for (size_t n = 0; n < k_selectedLinesMax; ++n) {
    const auto index = static_cast<uint32_t>(n);
    property_at(prop_index::selected_lines_vpos + index).set_effective(n < inEffect);
    property_at(prop_index::selected_lines_vsize + index).set_effective(n < inEffect);
  }
}

result viewiidc2usb::update_binning_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  update_binning_values(true).ignore();  // the map always answers its binning masks
  const std::array<int32_t, 2> pair = binning_pair();
  if (attributes) {
    subarraylimits limits;
    int32_t hb = pair[0];
    int32_t vb = pair[1];
    if (get_subarray_limits(limits, hb, vb).succeeded()) {
      const bool line = is_sensormode_line();
      const bool verticalEffective = is_sensormode_area() || is_splitview() || is_sensormode_photonresolving();
      const subarray_range_rule rule{
          .fixedRows = line || is_sensormode_tdi(), .fixedHeight = line, .verticalEffective = verticalEffective};
      const bool copies = has_subarray_copies();
      publish_subarray_ranges(*this, limits, rule, [this, copies](uint32_t index, size_t copy) {
        return copies ? subarray_view_copy(index, static_cast<int32_t>(copy)) : nullptr;
      });
    }
  }
  if (values) {
    if (m_opening) read_subarray_values();
    if (is_readable(prop_index::binning)) {
      property_at(prop_index::binning).set_value(shown_binning_value(pair[0], pair[1]), 0, true);
    }
    keep_packed_subarray_steps();
    publish_selected_lines();
  }
  if (has_subarray_copies()) {
    const size_t source = is_multiview() ? subarray_copy_slot::both : subarray_copy_slot::single;
    for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos}) {
      if (const zyra_property* copy = subarray_view_copy(index, static_cast<int32_t>(source))) {
        property_at(index).copy_attributes(*copy, true);
      }
    }
  }
  return ZYRA_OK;
}

}  // namespace zyra
