// The subarray group: SUBARRAY HPOS, HSIZE, VPOS, VSIZE and MODE, BINNING, and the regions of the
// model that extracts by regions. The subarray is written as IMAGE SIZE (one rectangle) or as the
// two image areas of ARRAY OF IMAGE SIZE, and only when the camera's rectangle really changes.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/subarray_ranges.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_pairBase = 100;  // BINNING 204 is 2 by 4

// The format record of each sensor mode.
constexpr size_t k_recordArea = 0;
constexpr size_t k_recordProgressive = 1;
constexpr size_t k_recordSplitView = 2;
constexpr size_t k_recordDualLightSheet = 3;

// Groups that follow a change of the subarray or the binning.
constexpr flags<prop_group> k_subarrayGroups = prop_group::system | prop_group::image_format | prop_group::timing |
                                               prop_group::subarray | prop_group::contrast_gain | prop_group::exposure;

// The regions of the model that extracts by regions: 36 rows of 2,048 columns each, up to ten.
constexpr int32_t k_regionColumns = 2048;
constexpr int32_t k_regionRows = 36;
constexpr int32_t k_regionsMax = 10;

constexpr uint32_t k_viewField = 0x0F000000;
constexpr uint32_t k_view1 = 0x01000000;
constexpr uint32_t k_view2 = 0x02000000;
constexpr uint32_t k_elementField = 0x0000000F;

constexpr size_t k_single = 0;
constexpr size_t k_parent = 1;
constexpr size_t k_view1Copy = 2;
constexpr size_t k_view2Copy = 3;

std::array<int32_t, 2> decode_binning(int32_t binning) {
  if (binning >= k_pairBase) return {binning / k_pairBase, binning % k_pairBase};
  return {binning, binning};
}

}  // namespace

size_t viewiidc2::current_format_record() { return get_format_record_index(0); }

bool viewiidc2::has_subarray_copies() {
  return m_properties.view_copy(iidc2_copy_slot::subarray_hpos) != nullptr &&
         m_properties.view_copy(iidc2_copy_slot::subarray_vpos) != nullptr;
}

zyra_property* viewiidc2::subarray_copy(uint32_t index, size_t copy) {
  const size_t first =
      index == prop_index::subarray_hpos ? iidc2_copy_slot::subarray_hpos : iidc2_copy_slot::subarray_vpos;
  return m_properties.view_copy(first + copy);
}

// IMAGE SIZE as the subarray properties describe it, written when it differs from the camera's.
result viewiidc2::write_subarray_rect() {
  std::array<int32_t, 4> binned{};
  if (!get_current_subarray(binned)) return ZYRAERR_INVALIDSUBARRAY;
  const iidc2rect wanted{.hpos = static_cast<uint32_t>(std::max(binned[0], 0)),
                         .hsize = static_cast<uint32_t>(std::max(binned[1], 0)),
                         .vpos = static_cast<uint32_t>(std::max(binned[2], 0)),
                         .vsize = static_cast<uint32_t>(std::max(binned[3], 0))};
  iidc2feature* image = m_regmap->feature(feature_id::image_size);
  if (image == nullptr) return ZYRAERR_INVALIDSUBARRAY;
  if (std::optional<iidc2rect> current = m_regmap->get_rect(*image); current && *current == wanted) return ZYRA_OK;
  return m_regmap->set_image_rect(wanted) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDSUBARRAY};
}

// ---- Updater ----

void viewiidc2::publish_subarray_limits(const subarraylimits& limits) {
  const subarray_range_rule rule{.fixedRows = m_quirkBits.has(iidc2_quirk::fixed_capabilities)};
  const bool copies = has_subarray_copies();
  publish_subarray_ranges(*this, limits, rule, [this, copies](uint32_t index, size_t copy) {
    return copies ? subarray_copy(index, copy) : nullptr;
  });
}

void viewiidc2::read_subarray_values() {
  std::optional<iidc2rect> rect;
  if (is_multiview()) {
    if (std::optional<iidc2region> area =
            m_regmap->get_region(*m_regmap->feature(feature_id::array_of_image_size), 0)) {
      rect = iidc2rect{.hpos = area->w0, .hsize = area->w1, .vpos = area->w2, .vsize = area->w3};
    }
  } else {
    rect = m_regmap->get_rect(*m_regmap->feature(feature_id::image_size));
  }
  const iidc2rect read = rect.value_or(iidc2rect{});
  property_at(prop_index::subarray_hpos).set_value(read.hpos, 0, true);
  property_at(prop_index::subarray_hsize).set_value(read.hsize, 0, true);
  property_at(prop_index::subarray_vpos).set_value(read.vpos, 0, true);
  property_at(prop_index::subarray_vsize).set_value(read.vsize, 0, true);
}

void viewiidc2::publish_regions(bool values, bool attributes) {
  zyra_property& mode = property_at(prop_index::region_mode);
  zyra_property& count = property_at(prop_index::number_of_region);
  zyra_property& hpos = property_at(prop_index::region_hpos);
  zyra_property& hsize = property_at(prop_index::region_hsize);
  zyra_property& vsize = property_at(prop_index::region_vsize);
  if (m_opening && attributes) {
    std::vector<int32_t> modes = {propvalue::off_on::off};
    if (is_extraction_usable()) modes.push_back(propvalue::off_on::on);
    mode.set_attribute(modes.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
    mode.set_valuelist(modes);
    mode.clear_accessflags();
    mode.set_effective(true);
    count.set_attribute(iidc2_attr::device_choice);
    count.change_attribute2(prop_attr2::array_count, {});
    count.clear_accessflags();
    count.set_effective(false);
    count.set_longrange(1, k_regionsMax, 1);
    count.set_default(1);
    const std::pair<zyra_property*, int32_t> fixed[] = {{&hpos, 0}, {&hsize, k_regionColumns}, {&vsize, k_regionRows}};
    for (const auto& [p, v] : fixed) {
      p->set_attribute(iidc2_attr::readable);
      p->change_attribute2(prop_attr2::array_first, {});
      p->set_longrange(v, v, 0);
      p->set_default(v);
      p->set_effective(false);
    }
    // Each region's 36 rows must lie on the lines the camera extracts.
    int32_t highest = std::max(m_sensorHeight - k_regionRows, 0);
    int32_t step = 1;
    if (iidc2feature* lines = m_regmap->feature(feature_id::extraction_write_line_count); lines != nullptr) {
      if (std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*lines)) {
        highest = std::max(truncated_int(std::max(range->minimum, range->maximum)) - k_regionRows, 0);
        step = std::max(truncated_int(range->step), 1);
      }
    }
    for (int32_t n = 0; n < k_regionsMax; ++n) {
      zyra_property& vpos = property_at(prop_index::region_vpos + static_cast<uint32_t>(n));
      vpos.set_attribute(iidc2_attr::device_choice);
      vpos.change_attribute2(n == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
      vpos.clear_accessflags();
      vpos.set_longrange(0, highest, step);
      vpos.set_default(0);
    }
  }
  if (m_opening && values) {
    mode.set_value(propvalue::off_on::off, 0, true);
    count.set_value(1, 0, true);
    hpos.set_value(0, 0, true);
    hsize.set_value(k_regionColumns, 0, true);
    vsize.set_value(k_regionRows, 0, true);
    for (int32_t n = 0; n < k_regionsMax; ++n)
      property_at(prop_index::region_vpos + static_cast<uint32_t>(n)).set_value(0, 0, true);
  }
  if (attributes) {
    const bool on = mode.get_int() == propvalue::off_on::on;
    for (zyra_property* p : {&count, &hpos, &hsize, &vsize}) p->set_effective(on);
    const int32_t regions = count.get_int();
    for (int32_t n = 0; n < k_regionsMax; ++n) {
      property_at(prop_index::region_vpos + static_cast<uint32_t>(n)).set_effective(on && n < regions);
    }
  }
}

result viewiidc2::update_subarray_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  update_binning_choices(true).ignore();  // the map always answers its binning masks
  const int32_t binning = value_of(prop_index::binning);
  std::array<int32_t, 2> pair{binning, binning};
  if (m_formatInfo[current_format_record()].verticalBinning != binning) {
    std::optional<double> h = m_regmap->get_real(*m_regmap->feature(feature_id::binning_horizontal));
    std::optional<double> v = m_regmap->get_real(*m_regmap->feature(feature_id::binning_vertical));
    pair = h && v ? std::array<int32_t, 2>{truncated_int(*h), truncated_int(*v)} : std::array<int32_t, 2>{1, 1};
  }
  if (attributes) {
    subarraylimits limits;
    int32_t hb = pair[0];
    int32_t vb = pair[1];
    if (get_subarray_limits(limits, hb, vb).succeeded()) publish_subarray_limits(limits);
  }
  if (values && m_opening) read_subarray_values();
  if (values && is_readable(prop_index::binning)) {
    property_at(prop_index::binning).set_value(shown_binning_value(pair[0], pair[1]), 0, true);
  }
  if (has_subarray_copies()) {
    const size_t source = is_multiview() ? k_parent : k_single;
    for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos}) {
      if (const zyra_property* copy = subarray_copy(index, source)) property_at(index).copy_attributes(*copy, true);
    }
  }
  if (m_quirkBits.has(iidc2_quirk::region_extraction)) publish_regions(values, attributes);
  return ZYRA_OK;
}

// ---- Writers ----

// Writes the two image areas, or the one rectangle, that the per-view positions describe.
result viewiidc2::set_subarray_viewposition(zyra_property& property, uint32_t viewBits, double value) {
  const uint32_t index =
      &property == &property_at(prop_index::subarray_hpos) ? prop_index::subarray_hpos : prop_index::subarray_vpos;
  if (!is_multiview()) {
    zyra_property* single = subarray_copy(index, k_single);
    if (single == nullptr) return write_subarray_rect();
    value_rollback undo{*single};
    single->set_value(value, 0, true);
    ZYRA_TRY(write_subarray_rect());
    undo.dismiss();
    return ZYRA_OK;
  }
  zyra_property* first = subarray_copy(index, k_view1Copy);
  zyra_property* second = subarray_copy(index, k_view2Copy);
  if (first == nullptr || second == nullptr) return ZYRAERR_INVALIDSUBARRAY;
  value_rollback undoFirst{*first};
  value_rollback undoSecond{*second};
  if ((viewBits & k_viewField) == 0 || (viewBits & k_viewField) == k_view1) first->set_value(value, 0, true);
  if ((viewBits & k_viewField) == 0 || (viewBits & k_viewField) == k_view2) second->set_value(value, 0, true);
  std::array<int32_t, 4> view1{};
  int32_t view2Hpos = 0;
  int32_t view2Vpos = 0;
  if (!get_view_subarrays(view1, view2Hpos, view2Vpos)) return ZYRAERR_INVALIDSUBARRAY;
  if (!write_image_areas(*m_regmap, {view1[0], view2Hpos}, {view1[2], view2Vpos}, view1[1], view1[3])) {
    return ZYRAERR_INVALIDSUBARRAY;
  }
  undoFirst.dismiss();
  undoSecond.dismiss();
  for (uint32_t shown : {prop_index::subarray_hpos, prop_index::subarray_vpos}) {
    zyra_property* parent = subarray_copy(shown, k_parent);
    zyra_property* one = subarray_copy(shown, k_view1Copy);
    zyra_property* two = subarray_copy(shown, k_view2Copy);
    if (parent == nullptr || one == nullptr || two == nullptr) continue;
    parent->set_value(one->get_value(), 0, true);
    if (parent->get_elementcount() > 1) {
      parent->set_value(one->get_value(), 1, true);
      parent->set_value(two->get_value(), 2, true);
    }
  }
  return ZYRA_OK;
}

result viewiidc2::write_region_property() {
  const int32_t regions = std::clamp(value_of(prop_index::number_of_region), 0, k_regionsMax);
  std::vector<int32_t> firstLines;
  for (int32_t n = 0; n < regions; ++n) {
    firstLines.push_back(value_of(prop_index::region_vpos + static_cast<uint32_t>(n)));
  }
  return write_region_rows(firstLines);
}

// What every subarray change ends with.
result viewiidc2::finish_subarray_change() {
  iidc2formatinfo& record = m_formatInfo[current_format_record()];
  record.area = {
      property_at(prop_index::subarray_hpos).get_value(), property_at(prop_index::subarray_hsize).get_value(),
      property_at(prop_index::subarray_vpos).get_value(), property_at(prop_index::subarray_vsize).get_value()};
  switch_off_framebundle().ignore();  // a bundle the camera keeps shows in the next refresh
  m_changes.raise(k_subarrayGroups);
  apply_masterpulse_interval(property_at(prop_index::master_pulse_interval).get_aux_value()).ignore();
  if (m_extractionMinVsize > 0) m_changes.raise(prop_group::data_reduction);
  return ZYRA_OK;
}

result viewiidc2::set_subarray_property(zyra_property& property, uint32_t element, double value) {
  ZYRA_TRY(refuse_subarray_set(*this, property, value));
  const uint32_t view = element & k_viewField;
  double current = property.get_elementvalue(static_cast<int32_t>(element & k_elementField));
  if (property.get_view_count() > 0 && view != 0) {
    result error;
    zyra_property* copy = get_viewproperty(error, &property, static_cast<int32_t>(view >> 24));
    if (copy == nullptr) return error;
    current = copy->get_value();
  }
  if (value == current && !(view == 0 && property.views_differ())) return ZYRA_OK;
  value_rollback undo{property};
  zyra_property& vpos = property_at(prop_index::subarray_vpos);
  value_rollback undoVpos{vpos};
  property.set_value(value, 0, true);
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities) && &property == &property_at(prop_index::subarray_vsize)) {
    // Family 5 keeps its rows centred on the sensor.
    const auto rows = truncated_int(property_at(prop_index::subarray_vsize).get_max());
    vpos.set_value((rows - truncated_int(value)) / 2, 0, true);
  }
  if (m_companion != nullptr) {
    int32_t companion = 0;
    ZYRA_TRY(m_companion->get_capturestatus(companion, true));
    if (companion == 1 || companion == 2) {
      undo.dismiss();
      undoVpos.dismiss();
      return ZYRA_OK;
    }
  }
  result written = ZYRA_OK;
  if (&property == &property_at(prop_index::binning)) {
    const std::array<int32_t, 2> pair = decode_binning(truncated_int(value));
    if (!m_regmap->set_binning(pair[0], pair[1])) return ZYRAERR_INVALIDPARAM;
    const bool progressive = is_sensormode_progressive() || is_sensormode_duallightsheet();
    for (size_t record : progressive ? std::array<size_t, 2>{k_recordProgressive, k_recordDualLightSheet}
                                     : std::array<size_t, 2>{k_recordArea, k_recordSplitView}) {
      m_formatInfo[record].verticalBinning = value;
    }
  } else if (&property == &property_at(prop_index::subarray_hpos) ||
             &property == &property_at(prop_index::subarray_hsize) || &property == &vpos ||
             &property == &property_at(prop_index::subarray_vsize) ||
             &property == &property_at(prop_index::subarray_mode)) {
    ZYRA_TRY(apply_subarray());
    const bool position = &property == &property_at(prop_index::subarray_hpos) || &property == &vpos;
    written =
        position && has_subarray_copies() ? set_subarray_viewposition(property, view, value) : write_subarray_rect();
    if (written.failed()) return written;
    if (m_quirkBits.has(iidc2_quirk::early_firmware) && value_of(prop_index::subarray_mode) == propvalue::off_on::on &&
        is_extraction_on()) {
      set_extraction_mode(propvalue::off_on::off).ignore();  // the early firmware cannot extract from a subarray
      m_changes.raise(prop_group::data_reduction);
    }
  } else if (&property == &property_at(prop_index::region_mode)) {
    if (!m_regmap->set_extraction_mode(truncated_int(value))) return ZYRAERR_INVALIDPARAM;
  } else if (&property == &property_at(prop_index::number_of_region) ||
             (&property >= &property_at(prop_index::region_vpos) &&
              &property <= &property_at(prop_index::region_vpos + k_regionsMax - 1))) {
    ZYRA_TRY(write_region_property());
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  undo.dismiss();
  undoVpos.dismiss();
  return finish_subarray_change();
}

result viewiidc2::apply_subarray_property(zyra_property& property, double value) {
  if (&property == &property_at(prop_index::binning)) {
    if (is_sensormode_progressive() || is_sensormode_duallightsheet()) {
      return value == 1 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
    }
    const std::array<int32_t, 2> pair = decode_binning(truncated_int(value));
    return m_regmap->set_binning(pair[0], pair[1]) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  }
  const uint32_t subarray[] = {prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos,
                               prop_index::subarray_vsize, prop_index::subarray_mode};
  const bool isSubarray = std::any_of(std::begin(subarray), std::end(subarray),
                                      [&](uint32_t index) { return &property == &property_at(index); });
  if (!isSubarray) return ZYRAERR_UNREACH;
  ZYRA_TRY(apply_subarray());
  if (!has_subarray_copies()) return write_subarray_rect();
  const bool position =
      &property == &property_at(prop_index::subarray_hpos) || &property == &property_at(prop_index::subarray_vpos);
  zyra_property& moved = position ? property : property_at(prop_index::subarray_hpos);
  return set_subarray_viewposition(moved, 0, position ? value : moved.get_value());
}

}  // namespace zyra
