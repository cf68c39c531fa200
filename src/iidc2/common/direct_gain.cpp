/*
 * Builds the gain table once and converts between register values and factors by position in a
 * table. The two lookups work on the caller's table, which must not be empty and, for
 * direct_gain_register, must rise.
 */
#include "iidc2/common/direct_gain.h"

#include <algorithm>
#include <cmath>

namespace zyra {
namespace {

constexpr double k_stepsPerDecade = 200;  // 0.1 dB steps of an amplitude factor
constexpr int32_t k_hundredths = 100;
constexpr int32_t k_tenthsFrom = 1000;  // from a factor of 10 on, one decimal is kept

std::array<int32_t, direct_gain_entries> build_table() {
  std::array<int32_t, direct_gain_entries> table{};
  for (int32_t k = 0; k < direct_gain_entries; ++k) {
    const double factor = std::pow(10.0, k / k_stepsPerDecade);
    // Cut, not rounded: k = 60 gives 1.9953 and so 199. From 1000 on the last digit is dropped
    // too: k = 220 gives 12.589, then 1258, then 1250.
    auto hundredths = static_cast<int32_t>(std::floor(factor * k_hundredths));
    if (hundredths >= k_tenthsFrom) hundredths = hundredths / 10 * 10;
    table[static_cast<size_t>(k)] = hundredths;
  }
  return table;
}

}  // namespace

const std::array<int32_t, direct_gain_entries>& direct_gain_hundredths() {
  // Built on the first call, which the language makes thread-safe; the reference stays valid
  // afterwards.
  static const std::array<int32_t, direct_gain_entries> table = build_table();
  return table;
}

std::vector<double> direct_gain_factors() {
  std::vector<double> factors;
  factors.reserve(direct_gain_entries);
  for (int32_t hundredths : direct_gain_hundredths()) factors.push_back(hundredths / double{k_hundredths});
  return factors;
}

double direct_gain_of(std::span<const double> table, double registerValue) {
  const auto last = static_cast<int64_t>(table.size()) - 1;
  // Rounds to the nearest entry before clamping, so with 241 entries 59.6 reads entry 60, -3 entry
  // 0 and 300 entry 240.
  const int64_t index = std::clamp<int64_t>(std::llround(registerValue), 0, last);
  return table[static_cast<size_t>(index)];
}

double direct_gain_register(std::span<const double> table, double factor) {
  // The binary search relies on rising factors. In the direct gain table 1.99 is entry 60 and 2.01
  // entry 61, so a factor of 2.0 gives 61.
  const auto found = std::lower_bound(table.begin(), table.end(), factor);
  if (found == table.end()) return static_cast<double>(table.size() - 1);
  return static_cast<double>(found - table.begin());
}

}  // namespace zyra
