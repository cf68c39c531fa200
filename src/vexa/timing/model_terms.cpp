/*
 * Rounds times, sums table clocks and converts between exposure times and shutter counts, with the
 * limits read from the camera's commands. offset_shutter::step goes through both conversions, time
 * to count and back, so a stepped time lands on a counted line. The other functions are
 * independent, and none keeps state.
 */
#include "vexa/timing/model_terms.h"

#include <algorithm>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/step_table.h"

namespace zyra {

double round_up_onto_grid(double c, double min, double step) {
  if (step == 0) return c;
  // For c below min, std::fmod gives a negative remainder, so c comes back unchanged.
  double rest = std::fmod(c - min, step);
  return rest > k_grid_tolerance ? c + (step - rest) : c;
}

std::optional<double> significant_unit(double t, double step, int32_t digits) {
  // The magnitude is found by tens, which never ends for a time that is not positive and finite.
  if (!(t > 0) || !std::isfinite(t)) return std::nullopt;
  double e = t;
  int32_t q = 0;
  while (e >= 10) {
    e /= 10;
    ++q;
  }
  while (e < 1) {
    e *= 10;
    --q;
  }
  // With t = 0.0123 the loops leave q = -2, so three digits give 10^(-2 + 1 - 3) = 0.0001.
  return std::max(step, std::pow(10.0, q + 1 - digits));
}

timing_range aet_time_range(const vexa_camstate& camera) {
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  return {aet.min, aet.max, aet.step};
}

rounding_limits aet_rounding_limits(const vexa_camstate& camera) {
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  return {.maxTime = aet.max, .quantum = aet.step};
}

int64_t table_line_clocks(timing_table table, int32_t width) {
  int64_t clocks = 0;
  for (const timingstep& step : table) {
    if (step.flags == 0 || step.has(step_flag::end_mark)) break;
    int64_t line = step.clocksperline;
    if (step.clockspercolumn != 0) line += int64_t{step.clockspercolumn} * width;
    clocks += int64_t{step.lines} * line;
  }
  return clocks;
}

int32_t sht_max_or_value(const cmd_long& sht) {
  std::optional<cmd_long::range> range = sht.get_range();
  return range ? range->max : sht.get_value();
}

int32_t offset_shutter::to_count(const cmd_long& sht, double time) const {
  cmd_long::range range = range_or_empty(sht);
  // Subtracting 0.5 before the ceiling sends an exact half down: 2.5 lines become 2, 2.6 become 3.
  double lines = line > 0 ? std::ceil(time / line - 0.5) : 0;
  int64_t count = int64_t{saturate_count(lines)} + offset;
  // The upper bound is raised to at least the minimum because std::clamp needs ordered bounds.
  return saturate_count(std::clamp<int64_t>(count, range.min, std::max(range.min, range.max)));
}

double offset_shutter::to_time(const cmd_long& sht, int32_t count) const {
  cmd_long::range range = range_or_empty(sht);
  int64_t lo = int64_t{range.min} - offset;
  int64_t hi = std::max(lo, int64_t{range.max} - offset);
  return line * static_cast<double>(std::clamp<int64_t>(int64_t{count} - offset, lo, hi));
}

timing_status offset_shutter::step(const cmd_long& sht, double& time, int32_t a) const {
  int64_t n = int64_t{to_count(sht, time)} + a;
  // A refused step leaves time unchanged; an upward step past the maximum is clamped by to_time
  // instead.
  if (a < 0 && n < 1) return timing_status::out_of_range;
  time = to_time(sht, saturate_count(n));
  return timing_status::done;
}

}  // namespace zyra
