#include "base/value_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace zyra {
namespace {

// A point counts as "at or above" a value that lies up to a millionth of a step beyond it, so
// that a value read back from a camera rounds to its own point. The step is divided, not
// multiplied by 1e-6, which is not exact in binary.
constexpr double k_stepToleranceDivisor = 1000000.0;
constexpr int32_t k_countUnit = 0x1000000;  // the top byte of an option counts grid points
constexpr double k_decimal7 = 10000000.0;

struct grid {
  double min;
  double step;
  int64_t last;  // index of the highest point

  double point(int64_t i) const { return min + static_cast<double>(i) * step; }
};

// The index of the first point at or above the value, allowing the tolerance.
int64_t index_at_or_above(const grid& g, double value, double max) {
  if (!(g.min < value)) return 0;
  if (!(value < max)) return g.last;
  const double tolerance = g.step / k_stepToleranceDivisor;
  const int64_t first = first_grid_index(g.last, [&](int64_t i) { return !(g.point(i) + tolerance < value); });
  return first > g.last ? g.last : first;
}

// The same, with every quantity in single precision and no tolerance.
int64_t index_at_or_above_single(const grid& g, double value, double max) {
  const auto fmin = static_cast<float>(g.min);
  const auto fvalue = static_cast<float>(value);
  const auto fstep = static_cast<float>(g.step);
  if (!(fmin < fvalue)) return 0;
  if (!(fvalue < static_cast<float>(max))) return g.last;
  const auto fpoint = [&](int64_t i) { return fmin + static_cast<float>(i) * fstep; };
  const int64_t first = first_grid_index(g.last, [&](int64_t i) { return !(fpoint(i) < fvalue); });
  return first > g.last ? g.last : first;
}

int64_t nearest_index(const grid& g, int64_t above, double value) {
  if (above == 0) return 0;
  const double below_distance = std::fabs(value - g.point(above - 1));
  const double above_distance = std::fabs(g.point(above) - value);
  return above_distance < below_distance ? above : above - 1;
}

// The index `count` points away, or none when the move leaves the grid. A count of 0 is one down.
std::optional<int64_t> counted_index(const grid& g, int64_t from, int32_t count) {
  if (count > 0) {
    if (from >= g.last || from + count > g.last) return std::nullopt;
    return from + count;
  }
  const int64_t down = count == 0 ? 1 : -int64_t{count};
  if (from == 0 || from - down < 0) return std::nullopt;
  return from - down;
}

// The grid of the limits, or none when they make no grid.
std::optional<grid> make_grid(double min, double max, double step) {
  if (!(step > 0) || !std::isfinite(min) || !std::isfinite(max) || !std::isfinite(step)) return std::nullopt;
  const double last = std::floor((max - min) / step + 0.5);
  if (!(last >= 0) || last > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return grid{.min = min, .step = step, .last = static_cast<int64_t>(last)};
}

// The points of a line-interval grid, or the single point lo when the camera gives no step or no
// span.
struct interval_points {
  double lo;
  double step;
  int64_t last;
  double point(int64_t i) const { return lo + static_cast<double>(i) * step; }
};

interval_points interval_points_of(double lo, double hi, double step) {
  if (std::optional<grid> g = make_grid(lo, hi, step)) return {lo, step, g->last};
  return {lo, 0.0, 0};
}

// A line interval within this part of a step above a grid point counts as on it.
constexpr double k_intervalToleranceDivisor = 1000.0;

// The first index whose point is not below v less the tolerance; last + 1 when none.
int64_t first_not_below(const interval_points& grid, double v, double tolerance) {
  return first_grid_index(grid.last, [&](int64_t i) { return grid.point(i) >= v - tolerance; });
}

int64_t first_not_below_single(const interval_points& grid, double v) {
  const auto single = static_cast<float>(v);
  return first_grid_index(grid.last, [&](int64_t i) { return static_cast<float>(grid.point(i)) >= single; });
}

}  // namespace

int32_t clamp_ceil(double x, int32_t min, int32_t max) {
  if (std::isnan(x) || x < min) return min;
  if (x > max) return max;
  return static_cast<int32_t>(std::ceil(x));
}

result stepgrid_query_value(double& value, double min, double max, double step, int32_t option) {
  const std::optional<grid> g = make_grid(min, max, step);
  if (!g || std::isnan(value)) return ZYRAERR_OUTOFRANGE;
  const auto mode = static_cast<grid_query>(option);
  if (mode == grid_query::single_precision) {
    value = g->point(index_at_or_above_single(*g, value, max));
    return ZYRA_OK;
  }
  const int64_t above = index_at_or_above(*g, value, max);
  if (mode == grid_query::at_or_above) {
    value = g->point(above);
    return ZYRA_OK;
  }
  if (mode == grid_query::nearest) {
    value = g->point(nearest_index(*g, above, value));
    return ZYRA_OK;
  }
  const std::optional<int64_t> moved = counted_index(*g, above, option / k_countUnit);
  if (!moved) return ZYRAERR_OUTOFRANGE;
  value = g->point(*moved);
  return ZYRA_OK;
}

double round_decimal7(double& value) {
  const double scaled = value * k_decimal7;
  double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  value = whole / k_decimal7;
  return value;
}

result step_interval_grid(double lo, double hi, double step, double& value, int32_t option, interval_grid_query query) {
  if (std::isnan(value)) return ZYRAERR_OUTOFRANGE;
  const interval_points grid = interval_points_of(lo, hi, step);
  const int64_t last = grid.last;
  const double v = value;
  const double tolerance = query.exact ? 0.0 : grid.step / k_intervalToleranceDivisor;
  const bool snap_down = query.rate && query.snapping;
  const auto mode = static_cast<grid_query>(option);

  int64_t index = 0;
  if (mode == grid_query::single_precision) {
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
      index = std::min(first_not_below(grid, v, tolerance), last);
    }
    if (snap_down && grid.point(index) > v + tolerance) index = std::max<int64_t>(index - 1, 0);
  }

  if (mode == grid_query::at_or_above || mode == grid_query::single_precision) {
    value = grid.point(index);
    return ZYRA_OK;
  }
  if (mode == grid_query::nearest) {
    if (index > 0) {
      const double lower = grid.point(index - 1);
      const double upper = grid.point(index);
      const bool upper_wins = query.rate ? 1.0 / lower - 1.0 / v > 1.0 / v - 1.0 / upper : upper - v < v - lower;
      if (!upper_wins) --index;
    }
    value = grid.point(index);
    return ZYRA_OK;
  }
  int64_t steps = option / k_countUnit;
  if (query.rate) steps = -steps;
  if (steps == 0 && (query.exact || query.zeroCountMovesDown)) steps = -1;
  if (steps > 0 && (index == last || index + steps > last)) return ZYRAERR_OUTOFRANGE;
  if (steps < 0 && (index == 0 || index + steps < 0)) return ZYRAERR_OUTOFRANGE;
  value = grid.point(index + steps);
  return ZYRA_OK;
}

}  // namespace zyra
