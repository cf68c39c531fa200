// Named property ids, table indexes, feature groups, value kinds and property values, for drivers
// and for the view: every name comes from one row of property_rows.inc.
#pragma once

#include <cstdint>

#include "base/flags.h"

namespace zyra {

// Feature groups: each property belongs to exactly one, and its bit is also the property's change
// group, raised in the view's change masks when the group's values or attributes are out of date.
enum class prop_group : uint32_t {
  sensor_mode = 0x1,
  trigger = 0x2,
  exposure = 0x4,
  output_trigger = 0x8,
  sensitivity = 0x10,
  mechanical_shutter = 0x20,
  light_mode = 0x40,
  temperature = 0x80,
  contrast_gain = 0x100,
  colour = 0x200,
  subarray = 0x400,  // binning, subarray and every region family
  readout_speed = 0x800,
  corrections = 0x1000,
  output_data = 0x2000,
  frame_bundle = 0x4000,
  em_gain_warning = 0x8000,
  timing = 0x10000,
  image_format = 0x20000,
  system = 0x40000,
  pace_control = 0x80000,
  camera_status = 0x100000,
  back_focus = 0x200000,
  record_layout = 0x400000,
  master_pulse = 0x800000,
  sequential_trigger = 0x1000000,
  data_reduction = 0x2000000,
  aux_data = 0x4000000,
  diagnostics = 0x8000000,  // hidden from plain enumeration
  subunits = 0x10000000,
  line_delay = 0x20000000,
  roi_switching = 0x40000000,
};
ZYRA_FLAG_ENUM(prop_group);

// Every group: the state of the masks at construction, so that the first update refreshes all.
inline constexpr flags<prop_group> every_prop_group = flags<prop_group>::from_word(0x7FFFFFFF);

// API levels at which the host sees a property; module_only properties are never listed.
inline constexpr uint32_t prop_level_module_only = 999;
// The level of a property object that no catalogue row has described yet: above every view's.
inline constexpr int32_t prop_level_undescribed = 9999;

// Property ids as the host sends them. An array family's name is the id of its element 0.
namespace prop_id {
#define ZYRA_PROPERTY(name, index, id, text, group, level, kind) inline constexpr uint32_t name = id;
#define ZYRA_PROPERTY_ARRAY(name, pattern, id, ...) inline constexpr uint32_t name = id;
#include "viewcore/property_rows.inc"
#undef ZYRA_PROPERTY
#undef ZYRA_PROPERTY_ARRAY
// The id of the catalogue rows that hold a table slot without being a property of their own.
inline constexpr uint32_t placeholder = 0x7FFFFFFF;
}  // namespace prop_id

// The parts of a property id as the host sends it: an element (channel) index in the low four bits,
// the catalogue id proper, a view index for per-view properties, and a flag that asks for an
// element's ratio to the value instead of its value.
namespace prop_id_bits {
inline constexpr uint32_t element = 0x0000000F;
inline constexpr uint32_t catalogue = 0x00FFFFF0;
inline constexpr uint32_t view = 0x0F000000;
inline constexpr uint32_t view_shift = 24;
inline constexpr uint32_t ratio_access = 0x80000000;
// What a setter receives as its option: which element or view, and ratio access.
inline constexpr uint32_t setter_option = ratio_access | view | element;
}  // namespace prop_id_bits

// Slots of the view's property table. An array family's name is the slot of its element 0.
namespace prop_index {
#define ZYRA_PROPERTY(name, index, ...) inline constexpr uint32_t name = index;
#define ZYRA_PROPERTY_ARRAY(name, pattern, id, step, count, index, ...) inline constexpr uint32_t name = index;
#include "viewcore/property_rows.inc"
#undef ZYRA_PROPERTY
#undef ZYRA_PROPERTY_ARRAY
}  // namespace prop_index

// The type of a property's value: the low nibble of its attribute word.
enum class prop_type : uint32_t { none = 0, mode = 1, integer = 2, real = 3 };

// Unit codes the host interprets; the module only stores them.
enum class prop_unit : int32_t {
  none = 0,
  time = 1,
  temperature = 2,
  colour_temperature = 3,
  line_speed = 4,
  rate = 5,
  angle = 6,
  length = 7,
  humidity = 8,
};

// Value kinds: each selects a type, a unit and a table of value texts.
enum class prop_kind : uint32_t {
#define ZYRA_VALUE_KIND(name, kind, type, unit, texts) name = kind,
#include "viewcore/property_rows.inc"
#undef ZYRA_VALUE_KIND
};

// Property values by kind, for example `propvalue::sensor_mode::tdi` or
// `propvalue::off_on::on`. Values travel as doubles; these are their whole numbers.
namespace propvalue {
#define ZYRA_VALUE_KIND(name, kind, type, unit, texts) \
  namespace name {}
#include "viewcore/property_rows.inc"
#undef ZYRA_VALUE_KIND
#define ZYRA_VALUE_TEXT(kind, name, value, text) \
  namespace kind {                               \
  inline constexpr int32_t name = value;         \
  }
#include "viewcore/property_rows.inc"
#undef ZYRA_VALUE_TEXT
}  // namespace propvalue

}  // namespace zyra
