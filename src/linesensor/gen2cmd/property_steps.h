// The attribute words and the small steps with which the groups of the command-set line sensor
// shape their properties.
#pragma once

#include <cstdint>

#include "viewcore/property.h"

namespace zyra::cmd2_props {

// Readable, writable or not, and checked against the camera.
inline constexpr flags<prop_attr> k_checked_rw = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
inline constexpr flags<prop_attr> k_checked_ro = prop_attr::readable | prop_attr::needs_device;
inline constexpr flags<prop_attr> k_rw = prop_attr::readable | prop_attr::writable;
// A figure the driver works out from the model, not one the camera reports.
inline constexpr flags<prop_attr> k_derived_word = prop_attr::readable | prop_attr::not_fixed;

// The attribute word, with both capture-time accesses taken back.
inline void set_word(zyra_property* property, flags<prop_attr> word) {
  if (property == nullptr) return;
  property->set_attribute(word);
  property->clear_accessflags();
}

inline void show(zyra_property* property, double value) {
  if (property != nullptr) property->set_value(value);
}

inline void set_writable(zyra_property* property, bool writable) {
  if (property == nullptr) return;
  if (writable) {
    property->add_attribute(prop_attr::writable);
  } else {
    property->remove_attribute(prop_attr::writable);
  }
}

// Element `index` of an array of properties: the first, or a further one.
inline void mark_element(zyra_property* property, int32_t index) {
  if (property == nullptr) return;
  if (index == 0) {
    property->change_attribute2(prop_attr2::array_first, prop_attr2::array_further);
  } else {
    property->change_attribute2(prop_attr2::array_further, prop_attr2::array_first);
  }
}

}  // namespace zyra::cmd2_props
