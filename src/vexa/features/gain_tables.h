// The 256-entry gain tables of the EM-CCD cameras and of the type-100 contrast gain: the gain factor
// that each gain code of the camera gives. The sensitivity and contrast groups show gains through
// them and send the first code whose gain is not below the one asked for.
#pragma once

#include <cstdint>
#include <span>

#include "vexa/driver/view_settings.h"

namespace zyra {

inline constexpr int32_t k_gain_table_entries = 256;

// The EM-gain table that identification chose; empty for none.
std::span<const double> em_gain_table(direct_gain_table which);

// The contrast gain factors of type 100: 1.00 to 8.00 in 256 steps, to two decimals.
std::span<const double> contrast_gain_table();

// The entry of a gain code that the camera reported. A code beyond the table reads its nearest end,
// so that a camera's out-of-range answer never indexes past the table. 0 for an empty table.
double gain_of_code(std::span<const double> table, int64_t code);

}  // namespace zyra
