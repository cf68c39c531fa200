// Rounding of the host's candidate values for the VEXA properties whose valid values come from the
// camera's commands and timing model rather than from the property's own grid: exposure time, line
// interval, line rate and speed, trigger delay and master pulse interval.
//
// Every operation takes the host's option: 0 the smallest valid value not below the candidate,
// `value_rounding::nearest` the nearest one, `value_rounding::nearest_single` the same compared in
// single precision, and any other top byte a signed count of valid values to step.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "vexa/commands/camera_state.h"

namespace zyra {

// The grid min, min + step, ... up to max in reciprocal form: the value is `factor` / interval, as a
// rate (factor 1) or a line speed (factor = cell height x binning). Distances are compared as
// values, and steps run the other way: a higher rate is a shorter interval.
result round_on_reciprocal_grid(double& value, double factor, const timing_range& grid, int32_t option);

result query_exposure_time(const vexa_camstate& camera, double& value, int32_t option);
result query_line_interval(const vexa_camstate& camera, double& value, int32_t option);
result query_line_rate(const vexa_camstate& camera, double& value, int32_t option);
result query_line_speed(const vexa_camstate& camera, double& value, int32_t option);
result query_trigger_delay(const vexa_camstate& camera, double& value, int32_t option);
result query_masterpulse_interval(const vexa_camstate& camera, double& value, int32_t option);
// The internal frame interval, or its rate with `as_rate`: rounded as an exposure when the model
// lets the host write the frame rate, else only in the line-timed modes where "OPH" sets it.
result query_frame_interval(const vexa_camstate& camera, double& value, int32_t option, bool as_rate);

}  // namespace zyra
