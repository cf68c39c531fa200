// Value helpers with exact rounding rules: clamping a computed value to a camera's integer range,
// moving a value onto a camera's even grid of allowed values by the options of the host's
// query-value request, and rounding to seven decimals.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"

namespace zyra {

// x within [min, max], raised to the next integer.
int32_t clamp_ceil(double x, int32_t min, int32_t max);

// How the host's query-value request moves over a grid. Any other option counts grid points by
// its top byte, as a signed number: +1 the next point up, -1 the next down; a top byte of 0 is
// one point down, unless the camera's rule keeps such a value at its place.
enum class grid_query : int32_t {
  at_or_above = 0,                                       // the point at or above the value
  nearest = static_cast<int32_t>(0x80000000u),           // the nearer neighbour, the lower one on a tie
  single_precision = static_cast<int32_t>(0x81000000u),  // at or above, compared in float
};

// The points lo, lo + step, ... lo + last x step.
class value_grid {
 public:
  // The grid from lo up to hi in whole steps, or none when the limits make no grid.
  static std::optional<value_grid> over(double lo, double hi, double step);
  // The same, or the single point lo when the limits make no grid (a camera that gives no step).
  static value_grid over_or_point(double lo, double hi, double step);

  double point(int64_t i) const { return m_lo + static_cast<double>(i) * m_step; }
  double lo() const { return m_lo; }
  double hi() const { return m_hi; }
  double step() const { return m_step; }
  int64_t last() const { return m_last; }

 private:
  value_grid(double lo, double hi, double step, int64_t last) : m_lo(lo), m_hi(hi), m_step(step), m_last(last) {}
  double m_lo;
  double m_hi;
  double m_step;
  int64_t m_last;
};

// How a camera's grid places a value before the option moves it.
struct grid_rule {
  // A value that lies up to the step divided by this above a point counts as on it; 0 counts only
  // a value that is not above the point.
  double onPointDivisor = 0;
  // The host works with the reciprocals of the points, as line rates of line intervals: the
  // nearer neighbour is judged between reciprocals, and a count of points moves the other way.
  bool reciprocal = false;
  // The value's place is the point at or below it, not the one at or above: a camera that takes a
  // line rate as the interval at or below it.
  bool placesBelow = false;
  // With `placesBelow`, a value at or above the top limit keeps the top point even where that
  // point lies above it; otherwise the top is placed below like any other point.
  bool topStays = false;
  // An option whose count of points is 0 leaves the value at its place instead of one point down.
  bool zeroCountStays = false;
};

// The divisor of a rule that counts a value up to a thousandth of a step above a point as on it,
// as line-interval grids do.
inline constexpr double k_thousandthOfAStep = 1000.0;

// The value moved onto the grid as `option` asks (see `grid_query`): the point at its place, the
// nearer of the two points around it (the lower one on a tie, the higher rate with reciprocals),
// or a signed number of points on from its place. ZYRAERR_OUTOFRANGE, the value unchanged, when
// a count leaves the grid or the value is not a number.
result query_on_grid(const value_grid& grid, double& value, int32_t option, grid_rule rule);

// The grid min, min + step, ... up to max, with a value up to a millionth of a step above a point
// on it. ZYRAERR_OUTOFRANGE, the value unchanged, when the limits make no grid.
result stepgrid_query_value(double& value, double min, double max, double step, int32_t option);

// The value rounded to 7 decimal places, exact halves to the even neighbour; stored back and returned.
double round_decimal7(double& value);

}  // namespace zyra
