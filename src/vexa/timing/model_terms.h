// Small pieces of arithmetic that several camera families' timing models share: rounding up onto
// a grid from a minimum, the significant-digit unit of a time, the plain clock sum of a table, and
// shutter counts that include a fixed number of readout lines.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "vexa/commands/camera_state.h"
#include "vexa/commands/timinginfo.h"
#include "vexa/timing/step_table.h"

namespace zyra {

// A remainder above this counts as a further grid step, so values already on the grid stay.
inline constexpr double k_grid_tolerance = 1e-6;

// Clocks of the camera's timing clock in seconds; a camera without a clock gives 0.
inline double clock_seconds(double clocks, const vexa_camstate& camera) {
  return clocks_to_seconds(clocks, camera.m_timingClock);
}

// A value lowered or raised onto whole multiples of a positive step; a step of 0 leaves it.
inline double floor_to(double value, double step) { return step > 0 ? std::floor(value / step) * step : value; }
inline double ceil_to(double value, double step) { return step > 0 ? std::ceil(value / step) * step : value; }

// Raises c onto the grid min + k × step; a zero step leaves it.
double round_up_onto_grid(double c, double min, double step);

// The rounding unit of a time with `digits` significant digits, at least `step`; none for a time
// that is not positive and finite, whose magnitude cannot be found.
std::optional<double> significant_unit(double t, double step, int32_t digits);

// The "AET" time command's range as a timing range.
timing_range aet_time_range(const vexa_camstate& camera);
// The rounding limits of the models that round within the "AET" time range: its maximum and step.
rounding_limits aet_rounding_limits(const vexa_camstate& camera);

// Clocks of the steps up to the terminator or end mark, each lines × its line clocks (a step of no
// lines adds nothing; the area divisors are not used), with `width` pixels per line.
int64_t table_line_clocks(timing_table table, int32_t width);

// The "SHT" maximum as a shutter limit; without a range, its present value.
int32_t sht_max_or_value(const cmd_long& sht);

// A shutter count that includes `offset` readout lines: the exposure is (count - offset) lines of
// `line` seconds each, within the "SHT" range.
struct offset_shutter {
  double line = 0;  // s per counted line
  int32_t offset = 0;

  // The nearest whole line plus the offset, within the "SHT" range.
  int32_t to_count(const cmd_long& sht, double time) const;
  double to_time(const cmd_long& sht, int32_t count) const;
  // Steps the count by a; stepping down below one count is out of range.
  timing_status step(const cmd_long& sht, double& time, int32_t a) const;
};

}  // namespace zyra
