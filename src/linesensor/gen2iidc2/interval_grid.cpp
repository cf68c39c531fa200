/*
 * Turns an interval into a grid index, then turns that index back into a value as the option asks.
 * The index starts as the point at or above the interval, kept within the grid, and drops by one
 * for rate queries on a snapping camera. Nearest weighs that point against its lower neighbour; a
 * count of points moves on from it.
 */
#include "linesensor/gen2iidc2/interval_grid.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/value_grid.h"
#include "viewcore/toolkit/value_grid.h"

namespace zyra {
namespace {

constexpr auto k_optionAtOrAbove = static_cast<int32_t>(grid_query::at_or_above);
constexpr auto k_optionNearest = static_cast<int32_t>(grid_query::nearest);
constexpr auto k_optionSingle = static_cast<int32_t>(grid_query::single_precision);
constexpr int32_t k_countUnit = 0x1000000;  // the top byte of an option counts grid points, signed
// A value within this part of a step above a grid point counts as on it.
constexpr double k_toleranceDivisor = 1000.0;

// The grid, or the single point lo when the camera gives no step or no span.
struct interval_points {
  double lo;
  double step;
  int64_t last;
  double point(int64_t i) const { return lo + static_cast<double>(i) * step; }
};

interval_points points_of(double lo, double hi, double step) {
  if (std::optional<value_grid> grid = value_grid::over(lo, hi, step)) return {lo, step, grid->last()};
  return {lo, 0.0, 0};
}

// The first index whose point is not below v less the tolerance; last + 1 when none.
int64_t first_not_below(const interval_points& grid, double v, double tolerance) {
  return first_grid_index(grid.last, [&](int64_t i) { return grid.point(i) >= v - tolerance; });
}

// Rounding both sides lets a value that came through a float meet its point: 0.1f widened is
// slightly above 0.1, yet equal here.
int64_t first_not_below_single(const interval_points& grid, double v) {
  const auto single = static_cast<float>(v);
  return first_grid_index(grid.last, [&](int64_t i) { return static_cast<float>(grid.point(i)) >= single; });
}

}  // namespace

result step_interval_grid(double lo, double hi, double step, double& value, int32_t option, interval_grid_query query) {
  // NaN fails every comparison below and would otherwise end up on the last point.
  if (std::isnan(value)) return ZYRAERR_OUTOFRANGE;
  const interval_points grid = points_of(lo, hi, step);
  const int64_t last = grid.last;
  const double v = value;
  const double tolerance = query.exact ? 0.0 : grid.step / k_toleranceDivisor;
  const bool snap_down = query.rate && query.snapping;

  int64_t index = 0;
  if (option == k_optionSingle) {
    if (static_cast<float>(lo) >= static_cast<float>(v)) {
      index = 0;
    } else if (v < hi) {
      index = first_not_below_single(grid, v);
      if (index > last) {
        index = last;
      } else if (snap_down) {
        index = std::max<int64_t>(index - 1, 0);
      }
    } else {
      index = last;
    }
  } else {
    if (v <= lo) {
      index = 0;
    } else if (v >= hi) {
      index = last;
    } else {
      // The search gives last + 1 when the value lies beyond the last point but under hi.
      index = std::min(first_not_below(grid, v, tolerance), last);
    }
    if (snap_down && grid.point(index) > v + tolerance) index = std::max<int64_t>(index - 1, 0);
  }

  if (option == k_optionAtOrAbove || option == k_optionSingle) {
    value = grid.point(index);
    return ZYRA_OK;
  }
  if (option == k_optionNearest) {
    if (index > 0) {
      const double lower = grid.point(index - 1);
      const double upper = grid.point(index);
      // With points 10 and 20, an interval of 14 goes to 10, but as a rate to 20: 0.0286 from
      // 1/10, 0.0214 from 1/20. Ties take the lower point.
      const bool upper_wins = query.rate ? 1.0 / lower - 1.0 / v > 1.0 / v - 1.0 / upper : upper - v < v - lower;
      if (!upper_wins) --index;
    }
    value = grid.point(index);
    return ZYRA_OK;
  }
  // Division drops the low 24 bits and keeps the sign: 0xFF000000 gives -1. On points 10, 20, 30,
  // a value of 14 starts at 20, so +1 gives 30.
  int64_t steps = option / k_countUnit;
  if (steps == 0 && query.exact) steps = -1;
  if (query.rate) steps = -steps;
  if (steps > 0 && (index == last || index + steps > last)) return ZYRAERR_OUTOFRANGE;
  if (steps < 0 && (index == 0 || index + steps < 0)) return ZYRAERR_OUTOFRANGE;
  value = grid.point(index + steps);
  return ZYRA_OK;
}

}  // namespace zyra
