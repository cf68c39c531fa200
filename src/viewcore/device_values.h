// How the view's own questions read the current settings: from the device entries of the property
// table, a property's value being its element 0 clamped to the range. A property "has a value" while
// it is readable.
#pragma once

#include <cstdint>
#include <optional>

#include "base/whole_number.h"
#include "viewcore/property.h"
#include "viewcore/property_table.h"

namespace zyra {

// Capture status words of `get_capturestatus`.
inline constexpr int32_t capture_status_busy = 1;
inline constexpr int32_t capture_status_ready = 2;

// The value of device entry `index`, or none while it is missing or not readable.
inline std::optional<double> readable_value(const property_table& table, uint32_t index) {
  const zyra_property* property = table.device(index);
  if (property == nullptr || !property->is_readable()) return std::nullopt;
  return property->get_elementvalue(0);
}

inline std::optional<int32_t> readable_int(const property_table& table, uint32_t index) {
  if (std::optional<double> value = readable_value(table, index)) return truncated_int(*value);
  return std::nullopt;
}

// The value whatever the access bits say; 0 for a missing entry.
inline int32_t current_int(const property_table& table, uint32_t index) {
  const zyra_property* property = table.device(index);
  return property != nullptr ? truncated_int(property->get_elementvalue(0)) : 0;
}

// Readable and set to `value`.
inline bool readable_equals(const property_table& table, uint32_t index, int32_t value) {
  return readable_int(table, index) == value;
}

// Effective in the current mode and set to `value`.
inline bool effective_equals(const property_table& table, uint32_t index, int32_t value) {
  const zyra_property* property = table.device(index);
  return property != nullptr && property->get_attribute().has(prop_attr::effective) &&
         truncated_int(property->get_elementvalue(0)) == value;
}

// NUMBER OF VIEW, 1 without a value (or a value below 1).
inline int32_t view_count(const property_table& table) {
  const int32_t views = readable_int(table, prop_index::number_of_view).value_or(1);
  return views < 1 ? 1 : views;
}

}  // namespace zyra
