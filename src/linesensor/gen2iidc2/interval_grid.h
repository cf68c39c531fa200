// Stepping a line interval along the camera's even interval grid, as the host's value query asks.
// The host may work in line rates: then the interval moves the other way, nearness is judged
// between rates, and a camera that snaps its rates takes the grid point at or below the interval.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zyra {

struct interval_grid_query {
  bool rate = false;      // the caller works with rates, the reciprocals of the intervals
  bool snapping = false;  // the camera snaps a rate to the interval at or below it
  // A value counts as on a point only when it is not above it (no tolerance of a thousandth of a
  // step), and an option whose count of points is 0 moves one point down: the exposure's grid.
  bool exact = false;
};

// Moves `value` onto the grid lo, lo + step, ... up to hi as `option` asks: 0 the grid point at or
// above, 0x80000000 the nearer neighbour, 0x81000000 the point at or above in single precision,
// any other option a signed count of points in its top byte. A step of 0 leaves the single point
// lo. ZYRAERR_OUTOFRANGE, the value unchanged, when a step leaves the grid.
result step_interval_grid(double lo, double hi, double step, double& value, int32_t option, interval_grid_query query);

}  // namespace zyra
