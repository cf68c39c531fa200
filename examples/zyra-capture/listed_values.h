// The values of a property that a host can list one by one.
#pragma once
#include <cmath>

#include "zyra/propattr.h"

namespace zyra::capture {

// A property with few values shows the text of each of them.
constexpr double k_mostValueTexts = 32;

// Visits the values of a property with few of them, from its minimum by its step (1 when it has
// none), until `visit` answers true. The values are counted, not summed up to the maximum: near
// the largest finite number a step no longer changes the sum.
template <typename Visit>
bool for_each_listed_value(const zyra_propattr& attr, Visit visit) {
  const double step = attr.step > 0 ? attr.step : 1;
  const double steps = std::floor((attr.max - attr.min) / step);
  if (!(steps >= 0 && steps <= k_mostValueTexts)) return false;
  for (double k = 0; k <= steps; ++k) {
    if (visit(attr.min + k * step)) return true;
  }
  return false;
}

}  // namespace zyra::capture
