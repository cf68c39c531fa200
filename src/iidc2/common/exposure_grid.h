// The grid an IIDC2 camera's EXPOSURE TIME takes its values on, for the host's value queries.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zyra {

// The candidate exposure moved onto the grid lo, lo + step, ... up to hi (the limits in either
// order) as the host's query option asks. A value counts as on a point only when it is not above
// it; a step of 0 leaves the single point at the lower limit.
result query_exposure_grid(double lo, double hi, double step, double& value, int32_t option);

}  // namespace zyra
