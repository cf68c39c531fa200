// Value helpers with exact rounding rules: clamping a computed value to a camera's integer range,
// stepping a value or a line interval over an even grid of allowed values, and rounding to seven
// decimals.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zyra {

// x within [min, max], raised to the next integer.
int32_t clamp_ceil(double x, int32_t min, int32_t max);

// How the host's query-value request moves over a grid. Any other option counts grid points by
// its top byte, as a signed number: +1 the next point up, -1 the next down; a top byte of 0 is
// one point down.
enum class grid_query : int32_t {
  at_or_above = 0,                                       // the point at or above the value
  nearest = static_cast<int32_t>(0x80000000u),           // the nearer neighbour, the lower one on a tie
  single_precision = static_cast<int32_t>(0x81000000u),  // at or above, compared in float
};

// The first index i in 0 ... last for which `at_or_above(i)` holds, or last + 1 when none does. The
// test must be false up to some index and true from there on, as it is for the points of an even
// grid; a bisection finds it among millions of points.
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

// The grid is min, min + step, ... up to max, rounded to whole steps. The value becomes the grid
// point that the option asks for; ZYRAERR_OUTOFRANGE, the value unchanged, when that point is off
// the grid or the grid is not one.
result stepgrid_query_value(double& value, double min, double max, double step, int32_t option);

// How a line interval steps along a camera's even interval grid. The host may work in line rates:
// then the interval moves the other way, nearness is judged between rates, and a camera that snaps
// its rates takes the grid point at or below the interval.
struct interval_grid_query {
  bool rate = false;      // the caller works with rates, the reciprocals of the intervals
  bool snapping = false;  // the camera snaps a rate to the interval at or below it
  // A value counts as on a point only when it is not above it (no tolerance of a thousandth of a
  // step), and an option whose count of points is 0 moves one point down: the exposure's grid.
  bool exact = false;
  // An option whose count of points is 0 moves one point down the interval grid, whatever the
  // tolerance.
  bool zeroCountMovesDown = false;
};

// Moves `value` onto the grid lo, lo + step, ... up to hi as `option` asks: 0 the grid point at or
// above, 0x80000000 the nearer neighbour, 0x81000000 the point at or above in single precision,
// any other option a signed count of points in its top byte. A step of 0 leaves the single point
// lo. ZYRAERR_OUTOFRANGE, the value unchanged, when a step leaves the grid.
result step_interval_grid(double lo, double hi, double step, double& value, int32_t option, interval_grid_query query);

// The value rounded to 7 decimal places, exact halves to the even neighbour; stored back and returned.
double round_decimal7(double& value);

}  // namespace zyra
