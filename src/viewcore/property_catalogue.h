// The property catalogue: every property id the host may see, with its name, feature group, API
// level, value kind and slot in a view's property table, and the array families that a view adds
// element by element ("REGION HPOS[3]"). Constant, module-wide, read without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "viewcore/property_ids.h"

namespace zyra {

// Slots of a view's property table: the host's objects, then the driver's objects for the same
// slots, then the per-view copies.
inline constexpr size_t property_slot_count = 8592;
inline constexpr size_t device_table_start = property_slot_count;
inline constexpr size_t view_copy_start = 2 * property_slot_count;
inline constexpr size_t view_copy_count = 48;
inline constexpr size_t property_table_entries = view_copy_start + view_copy_count;

struct zyra_propdef {
  uint32_t id;     // prop_id::placeholder for a slot that is no property of its own
  uint32_t index;  // slot in a view's property table
  prop_group group;
  uint32_t level;
  uint64_t kind;
  const char* name;
};

// One family of array elements: element i has id `firstId + i * idStep`, slot `firstIndex + i` and
// the name of `pattern` with i.
struct zyra_proparray {
  const char* pattern;
  uint32_t firstId;
  uint32_t idStep;
  uint32_t count;
  uint32_t firstIndex;
  uint64_t kind;
  prop_group group;
  uint32_t level;
  uint32_t countPropId;  // the catalogue property that holds the number of elements
};

// The catalogue rows in the order in which a view lists its properties.
std::span<const zyra_propdef> property_catalogue();
std::span<const zyra_proparray> property_array_families();

// The catalogue row of an id, read by its catalogue part alone: element and view bits select a
// part of the same property, so 0x00410B11 finds the row of 0x00410B10.
const zyra_propdef* find_catalogue_row(uint32_t id);

// True when `text` names `name` exactly: letter case is ignored and a "." stands for a blank.
bool match_property_name(std::string_view text, std::string_view name);

// The id of the first catalogue row named by the first `count` characters at `cursor`; on success
// the cursor moves past them, otherwise it stays.
std::optional<uint32_t> lookup_property_name(std::string_view& cursor, size_t count);

}  // namespace zyra
