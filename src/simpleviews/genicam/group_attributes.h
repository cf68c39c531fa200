// The attribute words the GenICam view gives its properties, by what they let the host do.
#pragma once

#include <algorithm>

#include "base/int_set.h"
#include "viewcore/property.h"

namespace zyra::gc_attr {

inline constexpr flags<prop_attr> readable = prop_attr::readable;
inline constexpr flags<prop_attr> settable = prop_attr::readable | prop_attr::writable;
// Lists built from an enumeration, whose write goes to the camera.
inline constexpr flags<prop_attr> readable_list = prop_attr::readable | prop_attr::needs_device;
inline constexpr flags<prop_attr> settable_list = readable_list | prop_attr::writable;
inline constexpr flags<prop_attr> volatile_value = prop_attr::readable | prop_attr::is_volatile;
inline constexpr flags<prop_attr> fixed_value = prop_attr::readable | prop_attr::not_fixed;
inline constexpr flags<prop_attr> line_rate = fixed_value | prop_attr::needs_device | prop_attr::round_up;
inline constexpr flags<prop_attr> exposure = prop_attr::readable | prop_attr::round_up;
inline constexpr flags<prop_attr> store_command = prop_attr::writable | prop_attr::write_always;
inline constexpr flags<prop_attr> buffer_bytes = fixed_value | prop_attr::writable;

// Settable only with a choice.
inline flags<prop_attr> with_choice(flags<prop_attr> word, bool choice) {
  return choice ? word | prop_attr::writable : word & ~flags<prop_attr>{prop_attr::writable};
}

}  // namespace zyra::gc_attr

namespace zyra {

// Whether the sorted set holds the value.
inline bool offers(const intset& set, int32_t value) { return std::ranges::binary_search(set.values(), value); }

}  // namespace zyra
