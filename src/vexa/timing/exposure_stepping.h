// The two ways of moving an exposure onto what the camera realises, shared by the base rules and
// the models: stepping a count within its range, and stepping a time on a grid from a minimum.
// Direction a < 0 steps down |a| values, 0 snaps to the nearest, a > 0 steps up.
#pragma once

#include <cstdint>
#include <optional>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// A count moved by a units of s within [min, max]; none when the step leaves the range. Snapping
// (a = 0) raises the count to the minimum, then lowers it to the maximum.
std::optional<int64_t> step_count(int64_t n, int32_t a, int64_t s, int64_t min, int64_t max);

// How a grid rule treats the time it clamps.
enum class clamp_rule { write_back, keep_input };

// Moves t onto the grid min + k × step, a grid points up or down. A remainder above the tolerance
// counts as the next point. A zero step snaps to the minimum and cannot step.
timing_status step_on_grid(double& t, int32_t a, const timing_range& grid, double tolerance,
                           clamp_rule clamp = clamp_rule::write_back);

// Moves t onto a grid from 0 whose unit is one significant digit of `digits` at t's magnitude, at
// least the range's step, and keeps it within the range.
timing_status step_on_digits(double& t, int32_t a, const timing_range& range, int32_t digits);

// Steps by whole counted lines of the model's frame table.
timing_status step_linecount(const timinginfo& model, const vexa_camstate& camera, double& t, int32_t a);

}  // namespace zyra
