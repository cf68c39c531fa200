// What an enumerated feature offers, as both generations of IIDC2 views ask the camera for it.
#pragma once

#include <cstdint>
#include <optional>

#include "iidc2/regmap/register_map.h"

namespace zyra {

// The capability word of values 0 to 31 of an enumerated feature, reloaded from the camera; none
// when the camera lacks the feature.
std::optional<uint32_t> reloaded_value_word(iidc2regmap& regmap, feature_id id);

}  // namespace zyra
