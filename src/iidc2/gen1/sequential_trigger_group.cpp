// The sequential trigger group: in sequential trigger mode the camera steps through presets, one
// per trigger, each with its own contrast gain, exposure time and trigger delay, kept in the
// camera's gain, exposure and delay arrays.
#include <algorithm>
#include <cmath>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint32_t k_presetEntries = 256;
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

std::optional<uint32_t> array_elements(const iidc2feature* entry) {
  if (entry == nullptr || !entry->present()) return std::nullopt;
  const array_cache* cache = std::get_if<array_cache>(&entry->cache);
  if (cache == nullptr) return std::nullopt;
  return cache->dimensions[0];
}

}  // namespace

// The preset family and element of a property; none for any other property.
std::optional<std::pair<size_t, uint32_t>> viewiidc2::preset_of(const zyra_property& property) {
  for (size_t f = 0; f < std::size(k_presets); ++f) {
    for (uint32_t i = 0; i < k_presetEntries; ++i) {
      if (m_properties.device(k_presets[f].first + i) == &property) return std::pair{f, i};
    }
  }
  return std::nullopt;
}

result viewiidc2::set_preset_element(zyra_property& property, double& value) {
  std::optional<std::pair<size_t, uint32_t>> preset = preset_of(property);
  if (!preset) return ZYRAERR_NOTSUPPORT;
  const auto [family, index] = *preset;
  iidc2feature* array = m_regmap->feature(k_presets[family].array);
  if (array == nullptr) return ZYRAERR_INVALIDPARAM;
  const bool gain = family == 0;
  const bool convert = gain && converts_gain();
  if (!m_regmap->set_array_element(*array, convert ? gain_register(value) : value, index)) {
    return ZYRAERR_INVALIDPARAM;
  }
  std::optional<double> taken =
      family == 2 ? m_regmap->get_trigger_delay_element(index) : m_regmap->get_array_element(*array, index);
  if (!taken) return ZYRAERR_INVALIDPARAM;
  value = convert ? gain_factor(*taken) : *taken;
  return ZYRA_OK;
}

result viewiidc2::set_seqtrigger_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  double stored = value;
  if (&property == &property_at(prop_index::sequential_trigger_number_of_preset)) {
    if (!m_regmap->set_sequential_preset_count(value)) return ZYRAERR_UNREACH;
    m_changes.raise(prop_group::sequential_trigger);
  } else if (&property == &property_at(prop_index::sequential_trigger_start_index)) {
    if (is_triggermode_sequential() && !m_regmap->set_sequential_start_index(value)) return ZYRAERR_INVALIDPARAM;
  } else if (std::optional<std::pair<size_t, uint32_t>> preset = preset_of(property)) {
    ZYRA_TRY(set_preset_element(property, stored));
    if (preset->first == 2) {
      property.set_aux_value(stored);
      m_changes.raise(prop_group::sequential_trigger);
    }
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  property.set_value(stored);
  return ZYRA_OK;
}

void viewiidc2::update_preset_elements(bool values, bool attributes, int32_t count) {
  const bool sequential = is_triggermode_sequential();
  for (size_t family = 0; family < std::size(k_presets); ++family) {
    const preset_row& row = k_presets[family];
    iidc2feature* array = m_regmap->feature(row.array);
    std::optional<uint32_t> elements = array_elements(array);
    if (!elements) continue;
    const uint32_t n = std::min({static_cast<uint32_t>(std::max(count, 0)), *elements, k_presetEntries});
    const zyra_property& source = property_at(row.source);
    const bool gain = family == 0;
    const bool convert = gain && converts_gain();
    for (uint32_t i = 0; i < n; ++i) {
      zyra_property* element = m_properties.device(row.first + i);
      if (element == nullptr) continue;
      if (attributes) {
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
        element->set_effective(sequential);
      }
      if (values && element->is_readable()) {
        std::optional<double> read =
            family == 2 ? m_regmap->get_trigger_delay_element(i) : m_regmap->get_array_element(*array, i);
        if (read) element->set_value(convert ? gain_factor(*read) : *read, 0, true);
      }
    }
  }
}

result viewiidc2::update_seqtrigger_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  zyra_property& presets = property_at(prop_index::sequential_trigger_number_of_preset);
  zyra_property& start = property_at(prop_index::sequential_trigger_start_index);
  const bool sequential = is_triggermode_sequential();
  if (m_opening) {
    iidc2feature* number = m_regmap->feature(feature_id::sequential_number_of_preset);
    if (attributes && number != nullptr) {
      m_regmap->load_numeric_feature(*number, false);
      if (number->present() && number->kind == IIDC2KIND_NUMERIC) {
        if (std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*number)) {
          presets.set_attribute(range->maximum > range->minimum ? iidc2_attr::read_write : iidc2_attr::readable);
          presets.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum),
                                truncated_int(range->step));
          presets.set_default(std::clamp(range->value, range->minimum, std::max(range->minimum, range->maximum)));
        }
      }
    }
    if (values) {
      if (std::optional<double> read = m_regmap->get_sequential_preset_count()) presets.set_value(*read, 0, true);
    }
  }
  if (attributes && presets.is_readable()) {
    iidc2feature* index = m_regmap->feature(feature_id::sequential_start_index);
    if (index != nullptr) {
      m_regmap->load_numeric_feature(*index, false);
      if (index->present() && index->kind == IIDC2KIND_NUMERIC) {
        if (std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*index)) {
          const double lo = range->minimum;
          const double hi = sequential ? presets.get_value() - 1 : range->maximum;
          start.set_attribute(hi > lo ? iidc2_attr::read_write : iidc2_attr::readable);
          start.set_longrange(truncated_int(lo), truncated_int(hi), truncated_int(range->step));
        }
      }
    }
    presets.set_effective(sequential);
    start.set_effective(sequential);
  }
  if (values) {
    if (sequential) {
      std::optional<double> read = m_regmap->get_sequential_start_index();
      const double target = std::min(start.get_aux_value(), start.get_max());
      if (read != target && m_regmap->set_sequential_start_index(target)) {
        start.set_value(target, 0, true);
      } else if (read) {
        start.set_value(*read, 0, true);
      }
    } else {
      start.set_value(start.get_aux_value(), 0, true);
    }
  }
  if (presets.is_readable()) update_preset_elements(values, attributes, truncated_int(presets.get_max()));
  return ZYRA_OK;
}

}  // namespace zyra
