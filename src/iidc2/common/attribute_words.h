// The attribute words the IIDC2 views of both generations give their properties whole.
#pragma once

#include "viewcore/property.h"

namespace zyra::iidc2_attr {

inline constexpr flags<prop_attr> readable = flags<prop_attr>::from_word(0x10000);
inline constexpr flags<prop_attr> read_write = flags<prop_attr>::from_word(0x30000);
inline constexpr flags<prop_attr> figure = flags<prop_attr>::from_word(0x14000);  // computed, never written
inline constexpr flags<prop_attr> device_fixed = flags<prop_attr>::from_word(0x210000);
inline constexpr flags<prop_attr> device_choice = flags<prop_attr>::from_word(0x230000);
// A real the camera rounds up onto its grid: one the host sets, and one it only reads.
inline constexpr flags<prop_attr> rounded_read_write = flags<prop_attr>::from_word(0x830000);
inline constexpr flags<prop_attr> rounded_readable = flags<prop_attr>::from_word(0x810000);

}  // namespace zyra::iidc2_attr
