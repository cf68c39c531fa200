/*
 * Puts the two limits in order, builds the grid over them and lets query_on_grid apply the host's
 * option to `value`.
 */
#include "iidc2/common/exposure_grid.h"

#include <algorithm>

#include "base/value_grid.h"

namespace zyra {

result query_exposure_grid(double lo, double hi, double step, double& value, int32_t option) {
  const value_grid grid = value_grid::over_or_point(std::min(lo, hi), std::max(lo, hi), step);
  return query_on_grid(grid, value, option, grid_rule{});
}

}  // namespace zyra
