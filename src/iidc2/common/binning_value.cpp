/*
 * Splits a combined binning value into its two factors by division and remainder.
 */
#include "iidc2/common/binning_value.h"

namespace zyra {

std::array<int32_t, 2> split_binning_value(int32_t binning) {
  constexpr int32_t k_pairBase = 100;
  std::array<int32_t, 2> factors = {binning, binning};
  if (binning >= k_pairBase) factors = {binning / k_pairBase, binning % k_pairBase};
  // 200 splits into 2 and 0, so both become 1.
  if (factors[0] == 0 || factors[1] == 0) factors = {1, 1};
  return factors;
}

}  // namespace zyra
