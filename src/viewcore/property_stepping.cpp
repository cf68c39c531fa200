#include "viewcore/property_stepping.h"

#include <cmath>

namespace zyra {
namespace {

// Where the single-precision walk differs from the double one.
template <typename Real>
constexpr bool is_single = sizeof(Real) == sizeof(float);

// Below the minimum, the first step up lands on the grid.
template <typename Real>
bool step_from_below(Real& x, int32_t n, Real min, Real max, Real step, bool roundUp) {
  if (n < 0) return false;
  if (n == 0) {
    if (roundUp) x = min;
    return roundUp || x == min;
  }
  if (step <= 0) return false;
  const int32_t count = (is_single<Real> && !roundUp) ? n - 1 : n;
  x = min + Real(count) * step;
  return x <= max;
}

// Above the maximum, the first step down lands on the grid.
template <typename Real>
bool step_from_above(Real& x, int32_t n, Real min, Real max, Real step, bool roundUp) {
  if (n > 0) return false;
  const Real given = x;
  if (roundUp) {
    if (step > 0) {
      x = max + Real(n) * step;
      return is_single<Real> ? given >= min : x >= min;
    }
    if (n != 0) return false;
    x = max;
    return true;
  }
  if (n == 0) return x == max;
  if (step <= 0) return false;
  const int32_t count = is_single<Real> ? n + 1 : n;
  x = max + Real(count) * step;
  return x >= min;
}

// Brings an off-grid `x` onto the grid: rounding up, or spending one step of n in its direction.
template <typename Real>
bool snap_onto_grid(Real& x, int32_t& n, Real below, Real above, Real min, Real step, bool roundUp) {
  Real k = above;
  if (!roundUp) {
    if (n == 0) return false;
    k = n < 0 ? below : above;
    n += n < 0 ? 1 : -1;
  }
  x = min + k * step;
  return true;
}

// What the on-grid test of whole steps measures from: the minimum, or 0 for a double grid whose
// validity is anchored there. Single-precision cameras always count from the minimum.
template <typename Real>
Real grid_offset(Real x, Real min, bool onGridFromZero) {
  return !is_single<Real> && onGridFromZero ? x : x - min;
}

template <typename Real>
bool step_inside(Real& x, int32_t n, Real min, Real max, Real step, bool roundUp, bool onGridFromZero) {
  if (step <= 0) return n == 0;
  const Real q = (x - min) / step;
  if (!is_single<Real> && step < 1) {
    // Small steps of the double grid allow for a hundredth of a step of error.
    const Real tolerance = Real(0.01) * step;
    const Real above = std::ceil(q - tolerance);
    const Real below = std::floor(q + tolerance);
    if (above != below && !snap_onto_grid(x, n, below, above, min, step, roundUp)) return false;
  } else if (std::fmod(grid_offset(x, min, onGridFromZero), step) != 0) {
    if (!snap_onto_grid(x, n, std::floor(q), std::ceil(q), min, step, roundUp)) return false;
  }
  const Real y = x + Real(n) * step;
  if (y >= min && y <= max) {
    x = y;
    return true;
  }
  // A walk that overshoots ends on the limit when the step before it still lay inside.
  if (n < 0 && x + Real(n + 1) * step > min) {
    x = min;
    return true;
  }
  if (n > 0 && x + Real(n - 1) * step < max) {
    x = max;
    return true;
  }
  return false;
}

template <typename Real>
bool step_grid_in(const step_grid& grid, double& value, int32_t n) {
  Real x = Real(value);
  const Real min = Real(grid.min);
  const Real max = Real(grid.max);
  const Real step = Real(grid.step);
  bool stepped = false;
  if (is_single<Real> && step == Real(0.1)) {
    // Tenths are counted from the minimum, whatever the range.
    x = min + (std::ceil((x - min) * Real(10)) + Real(n)) * Real(0.1);
    stepped = true;
  } else if (x <= min) {
    stepped = step_from_below(x, n, min, max, step, grid.roundUp);
  } else if (x >= max) {
    stepped = step_from_above(x, n, min, max, step, grid.roundUp);
  } else {
    stepped = step_inside(x, n, min, max, step, grid.roundUp, grid.onGridFromZero);
  }
  if (stepped) value = double(x);
  return stepped;
}

}  // namespace

bool step_on_grid(const step_grid& grid, double& x, int32_t n) { return step_grid_in<double>(grid, x, n); }

bool step_on_grid_single(const step_grid& grid, double& x, int32_t n) { return step_grid_in<float>(grid, x, n); }

}  // namespace zyra
