// Timing commands that several set operations share: the "USO"/"USW" exposure window of the models
// that give an exposure as an offset and a width in window units, the "OPH" line-count delay of
// the line modes, and placing a time on a command's step grid below a limit.
#pragma once

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

class zyra_property;

// The width (`set_usw_from_real`) or delay (`set_uso_from_real`) in window units, rounded up and
// clamped to the command's range, becomes the pending count when the command is writable.
// ZYRAERR_NOTSUPPORT when the model has no such command.
result set_usw_from_real(vexa_camstate& camera, double seconds);
result set_uso_from_real(vexa_camstate& camera, double seconds);

// What `apply_uso_usw` sent.
struct window_changes {
  bool offset = false;
  bool width = false;
};

// Writes the pending window in the order that keeps it valid: an offset that moves down goes
// first, else the width. Stops at the first refused send and answers it; `changes` tells only what
// the camera took.
result apply_uso_usw(const group_context& context, window_changes& changes);

// Sends "OPH" for the line modes ("AMD" 'L' or 'D'): the delay in lines before the exposure and
// the pre-sync count. `changing` is the property being set and `value` its new value, so a new
// frame interval counts before it is stored; null when nothing is being set.
result update_oph_command(const group_context& context, const zyra_property* changing, double value);

// The cached one-line time of the current readout; ZYRAERR_INVALIDSUBARRAY while none is known.
result get_linetime(const vexa_camstate& camera, double& seconds);

// The time on the step grid: clamped to [min, max], and strictly below `limit - margin` when it
// would reach it.
double fit_time_below_limit(double value, double limit, double margin, double min, double max, double step);

}  // namespace zyra
