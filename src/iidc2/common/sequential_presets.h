// The sequential trigger group as both generations of IIDC2 views keep it: in sequential trigger
// mode the camera steps through presets, one per trigger, each with its own contrast gain,
// exposure time and trigger delay, kept in the camera's gain, exposure and delay arrays. A view
// hands in its table, its gain table and what it knows of its state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "base/result.h"
#include "viewcore/property.h"

namespace zyra {

class iidc2regmap;
class property_table;

// Each block of preset elements holds 256, whatever the camera says it keeps.
inline constexpr uint32_t iidc2_preset_entries = 256;

struct sequential_presets {
  iidc2regmap& regmap;
  const property_table& properties;
  std::span<const double> gainTable;  // the direct gains; empty where the camera has none
  bool directGain = false;            // DIRECT GAIN MODE is ON: preset gains are factors of the table
  bool sequential = false;            // the trigger runs in sequential mode
  bool opening = false;               // a full refresh
};

// The preset block and element of a property; none for any other property.
std::optional<std::pair<size_t, uint32_t>> preset_element_of(const sequential_presets& group,
                                                             const zyra_property& property);

// One preset written and read back; `value` then holds what the camera took.
result write_preset_element(const sequential_presets& group, zyra_property& property, double& value);

// A set of the group's properties. `changed` asks the caller to mark the group again.
result set_sequential_value(const sequential_presets& group, zyra_property& property, double value, bool& changed);

// The updater: the number of presets and the start index, then the presets the camera keeps.
void update_sequential_presets(const sequential_presets& group, bool values, bool attributes);

}  // namespace zyra
