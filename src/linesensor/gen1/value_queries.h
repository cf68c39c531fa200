// The host's query of a value it means to set: exposure time, line rate and line speed move to
// the value the camera would take, its nearest neighbour, or a number of steps away. These are
// the line sensors' own roundings: the exposure on whole microseconds, the rates on a grid that
// tolerates 1e-6.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "linesensor/gen1/commands/line_commands.h"

namespace zyra {

class xcmdset;

// The option word of a query: 0 checks, these two look for the nearest value, and any other
// counts steps by its top byte as a signed number.
inline constexpr uint32_t k_queryNearest = 0x80000000u;
inline constexpr uint32_t k_queryNearestSingle = 0x81000000u;

// A line rate, or a line speed per second over the camera's per-minute range.
result query_line_rate(double& value, const real_limits& range, uint32_t option);
result query_line_speed(double& value, const real_limits& perMinute, uint32_t option);
// The exposure in seconds; `factor` scales the camera's exposure to the property's (the TDI
// stages over the vertical binning in the TDI mode, else 1).
result query_exposure(double& value, const xcmdset& set, double factor, uint32_t option);

}  // namespace zyra
