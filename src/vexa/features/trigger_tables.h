// The letters of the trigger commands and the property values they stand for.
#pragma once

#include "vexa/driver/property_binding.h"

namespace zyra {

inline constexpr cmdcharvalue k_polarityLetters[] = {{'N', 1}, {'P', 2}, {0, 0}};
inline constexpr cmdcharvalue k_impedanceLetters[] = {{'H', 1}, {'L', 2}, {0, 0}};
inline constexpr cmdcharvalue k_connectorLetters[] = {{'I', 1}, {'B', 2}, {'M', 3}, {'C', 3}, {'D', 3}, {0, 0}};

// The two values of "OPH": the delay in lines before the exposure, and the pre-sync count.
inline constexpr int k_ophLines = 0;
inline constexpr int k_ophPreSync = 1;

}  // namespace zyra
