#include "base/value_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zyra {
namespace {

// The step is divided, not multiplied by 1e-6, which is not exact in binary: a value read back
// from a camera then rounds to its own point.
constexpr double k_millionthOfAStep = 1000000.0;
constexpr int32_t k_countUnit = 0x1000000;  // the top byte of an option counts grid points
constexpr double k_decimal7 = 10000000.0;

// The first index i in 0 ... last for which `at_or_above(i)` holds, or last + 1 when none does. The
// test is false up to some index and true from there on, as it is for the points of an even grid;
// a bisection finds it among millions of points.
template <typename Test>
int64_t first_grid_index(int64_t last, Test at_or_above) {
  int64_t low = 0;
  int64_t high = last + 1;
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (at_or_above(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// The index of the value's place compared in single precision, where no tolerance applies.
int64_t place_single(const value_grid& grid, double value, bool below) {
  const auto single = static_cast<float>(value);
  if (single <= static_cast<float>(grid.lo())) return 0;
  if (single >= static_cast<float>(grid.hi())) return grid.last();
  const int64_t first =
      first_grid_index(grid.last(), [&](int64_t i) { return static_cast<float>(grid.point(i)) >= single; });
  if (first > grid.last()) return grid.last();
  return below ? std::max<int64_t>(first - 1, 0) : first;
}

int64_t place(const value_grid& grid, double value, grid_rule rule) {
  const double tolerance = rule.onPointDivisor > 0 ? grid.step() / rule.onPointDivisor : 0.0;
  int64_t index = grid.last();
  if (value <= grid.lo()) {
    index = 0;
  } else if (value < grid.hi()) {
    index = std::min(first_grid_index(grid.last(), [&](int64_t i) { return grid.point(i) >= value - tolerance; }),
                     grid.last());
  }
  const bool keeps_top = rule.topStays && value >= grid.hi();
  if (rule.placesBelow && !keeps_top && grid.point(index) > value + tolerance) index = std::max<int64_t>(index - 1, 0);
  return index;
}

// Of the two points around the value's place, the nearer one: by distance, the lower on a tie; as
// reciprocals, the higher reciprocal on a tie.
int64_t nearer_index(const value_grid& grid, int64_t index, double value, grid_rule rule) {
  const int64_t lower = rule.placesBelow ? index : index - 1;
  if (lower < 0 || lower + 1 > grid.last()) return index;
  const double low = grid.point(lower);
  const double high = grid.point(lower + 1);
  const bool higher_wins =
      rule.reciprocal ? 1.0 / low - 1.0 / value > 1.0 / value - 1.0 / high : high - value < value - low;
  return higher_wins ? lower + 1 : lower;
}

}  // namespace

int32_t clamp_ceil(double x, int32_t min, int32_t max) {
  if (std::isnan(x) || x < min) return min;
  if (x > max) return max;
  return static_cast<int32_t>(std::ceil(x));
}

std::optional<value_grid> value_grid::over(double lo, double hi, double step) {
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step)) return std::nullopt;
  const double last = std::floor((hi - lo) / step + 0.5);
  if (!(last >= 0) || last > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return value_grid(lo, hi, step, static_cast<int64_t>(last));
}

value_grid value_grid::over_or_point(double lo, double hi, double step) {
  if (std::optional<value_grid> grid = over(lo, hi, step)) return *grid;
  return value_grid(lo, lo, 0.0, 0);
}

result query_on_grid(const value_grid& grid, double& value, int32_t option, grid_rule rule) {
  if (std::isnan(value)) return ZYRAERR_OUTOFRANGE;
  const auto mode = static_cast<grid_query>(option);
  if (mode == grid_query::single_precision) {
    value = grid.point(place_single(grid, value, rule.placesBelow));
    return ZYRA_OK;
  }
  int64_t index = place(grid, value, rule);
  if (mode == grid_query::nearest) {
    index = nearer_index(grid, index, value, rule);
  } else if (mode != grid_query::at_or_above) {
    const int64_t count = rule.reciprocal ? -int64_t{option / k_countUnit} : int64_t{option / k_countUnit};
    if (count >= 1) {
      if (index == grid.last() || index + count > grid.last()) return ZYRAERR_OUTOFRANGE;
      index += count;
    } else if (count < 0 || !rule.zeroCountStays) {
      const int64_t down = std::max<int64_t>(-count, 1);
      if (index == 0 || index - down < 0) return ZYRAERR_OUTOFRANGE;
      index -= down;
    }
  }
  value = grid.point(index);
  return ZYRA_OK;
}

result stepgrid_query_value(double& value, double min, double max, double step, int32_t option) {
  const std::optional<value_grid> grid = value_grid::over(min, max, step);
  if (!grid) return ZYRAERR_OUTOFRANGE;
  return query_on_grid(*grid, value, option, {.onPointDivisor = k_millionthOfAStep});
}

double round_decimal7(double& value) {
  const double scaled = value * k_decimal7;
  double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  value = whole / k_decimal7;
  return value;
}

}  // namespace zyra
