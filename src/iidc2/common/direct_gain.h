// The gain factors of the cameras whose gain register holds a direct gain: register value k stands
// for 0.1 k dB, 0 dB to 24 dB. Kept as whole hundredths so that a factor compares exactly.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zyra {

inline constexpr int32_t direct_gain_entries = 241;

// Entry k is 10^(k / 200), cut to two decimals below 10 and to one decimal from 10 on.
const std::array<int32_t, direct_gain_entries>& direct_gain_hundredths();

// The same factors as the view's gain table takes them.
std::vector<double> direct_gain_factors();

// The factor a gain register value stands for in `table`; a value outside it reads its nearest
// end. `table` must not be empty.
double direct_gain_of(std::span<const double> table, double registerValue);

// The register value of the first factor in `table` not below `factor`, or of the last.
double direct_gain_register(std::span<const double> table, double factor);

}  // namespace zyra
