/*
 * Mirrors the camera's preset arrays in host properties and carries writes the other way. The
 * updater works in a fixed order: the preset count and its range come first, because the start
 * index takes its upper limit from the count's value and the element blocks take their length from
 * the count's maximum. Writes enter through set_sequential_value, which stores a value in the
 * property only after the camera calls it needs have succeeded. Preset gains pass through the gain
 * table in both directions while direct gain is on.
 */
#include "iidc2/common/sequential_presets.h"

#include <algorithm>
#include <variant>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/direct_gain.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/property_ids.h"
#include "viewcore/property_table.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr2> k_firstElement = flags<prop_attr2>::from_word(0x8000000);
constexpr flags<prop_attr2> k_laterElement = flags<prop_attr2>::from_word(0x4000000);

// Each preset family: its element properties, the camera's array and the property it copies.
struct preset_row {
  uint32_t first;
  feature_id array;
  uint32_t source;
};
constexpr preset_row k_presets[] = {
    {prop_index::preset_feature_contrast_gain, feature_id::array_of_gain, prop_index::contrast_gain},
    {prop_index::preset_feature_exposure_time, feature_id::array_of_exposure_time, prop_index::exposure_time},
    {prop_index::preset_feature_trigger_delay, feature_id::array_of_trigger_delay, prop_index::trigger_delay},
};
// Positions in k_presets, which have to move with its rows: gain may need conversion and delay has
// its own reader, while exposure takes the plain path.
constexpr size_t k_gainFamily = 0;
constexpr size_t k_delayFamily = 2;

std::optional<uint32_t> array_elements(const iidc2feature* entry) {
  if (entry == nullptr || !entry->present()) return std::nullopt;
  const array_cache* cache = std::get_if<array_cache>(&entry->cache);
  if (cache == nullptr) return std::nullopt;
  return cache->dimensions[0];
}

// With direct gain on but an empty table, gains stay plain register values.
bool converts_gain(const sequential_presets& group) { return group.directGain && !group.gainTable.empty(); }

zyra_property& at(const sequential_presets& group, uint32_t index) { return *group.properties.device(index); }

void publish_preset_count(const sequential_presets& group, bool values, bool attributes) {
  zyra_property& presets = at(group, prop_index::sequential_trigger_number_of_preset);
  iidc2feature* number = group.regmap.feature(feature_id::sequential_number_of_preset);
  if (attributes && number != nullptr) {
    group.regmap.load_numeric_feature(*number, false);
    if (number->present() && number->kind == IIDC2KIND_NUMERIC) {
      if (std::optional<iidc2rangeinfo> range = group.regmap.get_numeric_range(*number)) {
        // A range of a single value, such as 1 to 1, leaves the count readable but not writable.
        presets.set_attribute(range->maximum > range->minimum ? iidc2_attr::read_write : iidc2_attr::readable);
        presets.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum), truncated_int(range->step));
        // std::clamp needs an upper bound no lower than the lower one, so a maximum below the
        // minimum is raised to it first.
        presets.set_default(std::clamp(range->value, range->minimum, std::max(range->minimum, range->maximum)));
      }
    }
  }
  if (values) {
    if (std::optional<double> read = group.regmap.get_sequential_preset_count()) presets.set_value(*read, 0, true);
  }
}

// In sequential mode the start index runs up to the last preset.
void publish_start_index(const sequential_presets& group) {
  zyra_property& presets = at(group, prop_index::sequential_trigger_number_of_preset);
  zyra_property& start = at(group, prop_index::sequential_trigger_start_index);
  iidc2feature* index = group.regmap.feature(feature_id::sequential_start_index);
  if (index != nullptr) {
    group.regmap.load_numeric_feature(*index, false);
    if (index->present() && index->kind == IIDC2KIND_NUMERIC) {
      if (std::optional<iidc2rangeinfo> range = group.regmap.get_numeric_range(*index)) {
        const double lo = range->minimum;
        // With 5 presets the limit is index 4; with one preset it is 0, and a minimum of 0 then
        // makes the start index read-only.
        const double hi = group.sequential ? presets.get_value() - 1 : range->maximum;
        start.set_attribute(hi > lo ? iidc2_attr::read_write : iidc2_attr::readable);
        start.set_longrange(truncated_int(lo), truncated_int(hi), truncated_int(range->step));
      }
    }
  }
  presets.set_effective(group.sequential);
  start.set_effective(group.sequential);
}

// A requested index beyond the presets starts at the last one.
void read_start_index(const sequential_presets& group) {
  // The aux value keeps the requested index and is not changed here: a request of 7 shows as 4
  // while the maximum is 4, and can return to 7 once the maximum allows it. Outside sequential
  // mode the request is shown without asking the camera.
  zyra_property& start = at(group, prop_index::sequential_trigger_start_index);
  if (!group.sequential) {
    start.set_value(start.get_aux_value(), 0, true);
    return;
  }
  std::optional<double> read = group.regmap.get_sequential_start_index();
  const double target = std::min(start.get_aux_value(), start.get_max());
  // An empty read also differs from the target, so a failed read still leads to a write. If the
  // write fails, the property shows what was read, or keeps its value when nothing was.
  if (read != target && group.regmap.set_sequential_start_index(target)) {
    start.set_value(target, 0, true);
  } else if (read) {
    start.set_value(*read, 0, true);
  }
}

void update_preset_elements(const sequential_presets& group, bool values, bool attributes, int32_t count) {
  for (size_t family = 0; family < std::size(k_presets); ++family) {
    const preset_row& row = k_presets[family];
    iidc2feature* array = group.regmap.feature(row.array);
    std::optional<uint32_t> elements = array_elements(array);
    if (!elements) continue;
    // The count is raised to 0 before the cast, as a negative one would turn into a huge unsigned
    // number. A count of 300 with 1024 array elements gives 256.
    const uint32_t n = std::min({static_cast<uint32_t>(std::max(count, 0)), *elements, iidc2_preset_entries});
    const zyra_property& source = at(group, row.source);
    const bool gain = family == k_gainFamily;
    const bool convert = gain && converts_gain(group);
    for (uint32_t i = 0; i < n; ++i) {
      zyra_property* element = group.properties.device(row.first + i);
      if (element == nullptr) continue;
      if (attributes) {
        // Access, range and default are copied from the source as it stands now, so the source has
        // to be up to date before this runs.
        element->set_attribute(source.get_attribute());
        element->set_type(gain ? (convert ? prop_type::real : prop_type::integer) : source.get_type());
        if (gain && !convert) {
          element->set_longrange(truncated_int(source.get_min()), truncated_int(source.get_max()),
                                 truncated_int(source.get_step()));
        } else {
          element->set_range(source.get_min(), source.get_max(), source.get_step());
        }
        element->change_attribute2(source.get_attribute2(), {});
        if (n >= 2) element->change_attribute2(i == 0 ? k_firstElement : k_laterElement, {});
        if (source.has_default()) element->set_default(source.get_default());
        element->set_effective(group.sequential);
      }
      // Readability is tested after the copy above, so a pass with both flags uses the new access.
      if (values && element->is_readable()) {
        std::optional<double> read = family == k_delayFamily ? group.regmap.get_trigger_delay_element(i)
                                                             : group.regmap.get_array_element(*array, i);
        if (read) element->set_value(convert ? direct_gain_of(group.gainTable, *read) : *read, 0, true);
      }
    }
  }
}

}  // namespace

// Matches by address, so `property` must be the table's own object and not a copy. The search
// covers the full 256 entries of a family, including elements beyond the count in use.
std::optional<std::pair<size_t, uint32_t>> preset_element_of(const sequential_presets& group,
                                                             const zyra_property& property) {
  for (size_t f = 0; f < std::size(k_presets); ++f) {
    for (uint32_t i = 0; i < iidc2_preset_entries; ++i) {
      if (group.properties.device(k_presets[f].first + i) == &property) return std::pair{f, i};
    }
  }
  return std::nullopt;
}

// Changes `value` only on success. When the read-back fails the caller gets an error although the
// write has already gone to the camera.
result write_preset_element(const sequential_presets& group, zyra_property& property, double& value) {
  std::optional<std::pair<size_t, uint32_t>> preset = preset_element_of(group, property);
  if (!preset) return ZYRAERR_NOTSUPPORT;
  const auto [family, index] = *preset;
  iidc2feature* array = group.regmap.feature(k_presets[family].array);
  if (array == nullptr) return ZYRAERR_INVALIDPARAM;
  const bool convert = family == k_gainFamily && converts_gain(group);
  if (!group.regmap.set_array_element(*array, convert ? direct_gain_register(group.gainTable, value) : value, index)) {
    return ZYRAERR_INVALIDPARAM;
  }
  std::optional<double> taken = family == k_delayFamily ? group.regmap.get_trigger_delay_element(index)
                                                        : group.regmap.get_array_element(*array, index);
  if (!taken) return ZYRAERR_INVALIDPARAM;
  value = convert ? direct_gain_of(group.gainTable, *taken) : *taken;
  return ZYRA_OK;
}

result set_sequential_value(const sequential_presets& group, zyra_property& property, double value, bool& changed) {
  changed = false;
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  // For a preset this becomes the value read back, which can differ from the request; the count
  // and the start index store the request.
  double stored = value;
  if (&property == &at(group, prop_index::sequential_trigger_number_of_preset)) {
    if (!group.regmap.set_sequential_preset_count(value)) return ZYRAERR_UNREACH;
    changed = true;
  } else if (&property == &at(group, prop_index::sequential_trigger_start_index)) {
    // Outside sequential mode the property alone takes the index and nothing is sent.
    if (group.sequential && !group.regmap.set_sequential_start_index(value)) return ZYRAERR_INVALIDPARAM;
  } else if (std::optional<std::pair<size_t, uint32_t>> preset = preset_element_of(group, property)) {
    ZYRA_TRY(write_preset_element(group, property, stored));
    if (preset->first == k_delayFamily) {
      property.set_aux_value(stored);
      changed = true;
    }
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  property.set_value(stored);
  return ZYRA_OK;
}

void update_sequential_presets(const sequential_presets& group, bool values, bool attributes) {
  if (!values && !attributes) return;
  zyra_property& presets = at(group, prop_index::sequential_trigger_number_of_preset);
  if (group.opening) publish_preset_count(group, values, attributes);
  if (attributes && presets.is_readable()) publish_start_index(group);
  if (values) read_start_index(group);
  // The count's maximum is used, not its value: with 3 presets set out of a possible 16, up to 16
  // elements per family are refreshed.
  if (presets.is_readable()) update_preset_elements(group, values, attributes, truncated_int(presets.get_max()));
}

}  // namespace zyra
