// Rounding and stepping a value on a camera's even grid of allowed values, by the options of the
// host's query-value request. Drivers differ in the tolerance with which a value counts as lying on
// a point, and in whether the grid holds the value itself or its reciprocal: a camera that is set
// by its line interval is queried by its line rate.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"

namespace zyra {

// The points lo, lo + step, ... lo + last x step.
class value_grid {
 public:
  // The grid from lo up to hi in whole steps, or none when the limits make no grid.
  static std::optional<value_grid> over(double lo, double hi, double step);

  double point(int64_t i) const { return m_lo + static_cast<double>(i) * m_step; }
  double lo() const { return m_lo; }
  double hi() const { return m_hi; }
  double step() const { return m_step; }
  int64_t last() const { return m_last; }

  // The first index whose point is at or above the value less the tolerance; last + 1 when none.
  int64_t first_at_or_above(double value, double tolerance) const;
  // The same with every quantity in single precision and no tolerance.
  int64_t first_at_or_above_single(double value) const;

 private:
  value_grid(double lo, double hi, double step, int64_t last) : m_lo(lo), m_hi(hi), m_step(step), m_last(last) {}
  double m_lo;
  double m_hi;
  double m_step;
  int64_t m_last;
};

// How near a value must lie to a point to count as on it: the step divided by this.
struct grid_tolerance {
  double stepDivisor;
};

// The value moved onto the grid as `option` asks: 0 the point at or above, 0x80000000 the nearer
// neighbour (the lower one on a tie), 0x81000000 the point at or above in single precision, any
// other option a signed number of points in its top byte. ZYRAERR_OUTOFRANGE, the value unchanged,
// when a step leaves the grid.
result query_on_grid(const value_grid& grid, double& value, int32_t option, grid_tolerance tolerance);

// The same for a grid of intervals that the host sets as rates: the value is an interval, and it
// rounds and steps as its rate 1 / value would. Option 0 gives the longest interval not above the
// value (the lowest rate not below the one asked), 0x80000000 the interval whose rate is nearer,
// and a positive count of steps moves to higher rates.
result query_on_reciprocal_grid(const value_grid& grid, double& value, int32_t option, grid_tolerance tolerance);

}  // namespace zyra
