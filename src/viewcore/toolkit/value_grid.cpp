#include "viewcore/toolkit/value_grid.h"

#include <cmath>
#include <limits>

#include "base/value_grid.h"

namespace zyra {
namespace {

constexpr int32_t k_optionAtOrAbove = 0;
constexpr auto k_optionNearest = static_cast<int32_t>(0x80000000u);
constexpr auto k_optionSingle = static_cast<int32_t>(0x81000000u);
constexpr int32_t k_countUnit = 0x1000000;  // the top byte of an option counts grid points

// The signed number of points an option asks for, rounded toward zero.
int32_t counted_steps(int32_t option) { return option / k_countUnit; }

}  // namespace

std::optional<value_grid> value_grid::over(double lo, double hi, double step) {
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step)) return std::nullopt;
  const double last = std::floor((hi - lo) / step + 0.5);
  if (!(last >= 0) || last > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return value_grid(lo, hi, step, static_cast<int64_t>(last));
}

int64_t value_grid::first_at_or_above(double value, double tolerance) const {
  return first_grid_index(m_last, [&](int64_t i) { return point(i) >= value - tolerance; });
}

int64_t value_grid::first_at_or_above_single(double value) const {
  const auto single = static_cast<float>(value);
  return first_grid_index(m_last, [&](int64_t i) { return static_cast<float>(point(i)) >= single; });
}

result query_on_grid(const value_grid& grid, double& value, int32_t option, grid_tolerance tolerance) {
  if (std::isnan(value)) return ZYRAERR_OUTOFRANGE;
  const int64_t last = grid.last();
  const double v = value;
  int64_t index = 0;
  if (option == k_optionSingle) {
    const auto single = static_cast<float>(v);
    if (single < static_cast<float>(grid.lo())) {
      index = 0;
    } else if (single >= static_cast<float>(grid.hi())) {
      index = last;
    } else {
      index = std::min(grid.first_at_or_above_single(v), last);
    }
  } else if (v < grid.lo()) {
    index = 0;
  } else if (v >= grid.hi()) {
    index = last;
  } else {
    index = std::min(grid.first_at_or_above(v, grid.step() / tolerance.stepDivisor), last);
  }

  if (option == k_optionAtOrAbove || option == k_optionSingle) {
    value = grid.point(index);
    return ZYRA_OK;
  }
  if (option == k_optionNearest) {
    if (index == 0) {
      value = grid.lo();
    } else {
      value = grid.point(index) - v < v - grid.point(index - 1) ? grid.point(index) : grid.point(index - 1);
    }
    return ZYRA_OK;
  }
  const int32_t steps = counted_steps(option);
  if (steps >= 1) {
    if (index == last || index + steps > last) return ZYRAERR_OUTOFRANGE;
    index += steps;
  } else {
    const int64_t down = std::max<int64_t>(-int64_t{steps}, 1);
    if (index == 0 || index - down < 0) return ZYRAERR_OUTOFRANGE;
    index -= down;
  }
  value = grid.point(index);
  return ZYRA_OK;
}

result query_on_reciprocal_grid(const value_grid& grid, double& value, int32_t option, grid_tolerance tolerance) {
  if (std::isnan(value)) return ZYRAERR_OUTOFRANGE;
  const int64_t last = grid.last();
  const double v = value;
  const double tol = grid.step() / tolerance.stepDivisor;
  int64_t index = 0;
  if (v <= grid.lo()) {
    index = 0;
  } else if (v >= grid.hi()) {
    index = last;
  } else if (option == k_optionSingle) {
    index = std::max<int64_t>(std::min(grid.first_at_or_above_single(v), last) - 1, 0);
  } else {
    const int64_t first = grid.first_at_or_above(v, tol);
    if (first > last) {
      index = last;
    } else {
      index = grid.point(first) - v <= tol ? first : std::max<int64_t>(first - 1, 0);
    }
  }

  if (option == k_optionAtOrAbove || option == k_optionSingle) {
    value = grid.point(index);
    return ZYRA_OK;
  }
  if (option == k_optionNearest) {
    if (index < last) {
      const double rate = 1.0 / v;
      const bool lower_nearer = 1.0 / grid.point(index) - rate <= rate - 1.0 / grid.point(index + 1);
      if (!lower_nearer) ++index;
    }
    value = grid.point(index);
    return ZYRA_OK;
  }
  const int32_t steps = counted_steps(option);
  if (steps >= 0) {
    const int64_t down = std::max<int64_t>(steps, 1);
    if (index == 0 || index - down < 0) return ZYRAERR_OUTOFRANGE;
    index -= down;
  } else {
    const int64_t up = -int64_t{steps};
    if (index == last || index + up > last) return ZYRAERR_OUTOFRANGE;
    index += up;
  }
  value = grid.point(index);
  return ZYRA_OK;
}

}  // namespace zyra
