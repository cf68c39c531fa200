#include "vexa/driver/value_rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/value_grid.h"
#include "base/whole_number.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

// The top byte of an option counts valid values; a top byte of 0 on a non-zero option is one down.
constexpr int32_t k_countUnit = 0x1000000;
// A grid point this far below the candidate (in steps) still counts as reached: values read back
// from a camera carry a little rounding noise.
constexpr double k_stepToleranceDivisor = 1000000.0;
// The single-precision nearest option keeps the lower exposure unless the candidate exceeds it by
// more than this share of it: three units in the last place of a float.
constexpr double k_singlePrecisionSlack = 3.5762786865234375e-7;
constexpr double k_microsecond = 1e-6;
constexpr double k_microsecondsPerSecond = 1e6;
// A time this many microseconds above a whole one is that one, as the first "PGI" is sent.
constexpr double k_microsecondSlack = 0.01;
// An interval taken back from its rate differs from itself in the last bits: a share this small
// of it is no difference.
constexpr double k_reciprocalNoise = 1e-9;

// Mode codes whose readout has no vertical binning of its own: the line speed uses binning 1.
constexpr int32_t k_firstUnbinnedModeCode = 36;
constexpr int32_t k_lastUnbinnedModeCode = 41;

bool is_nearest(int32_t option) {
  const auto word = static_cast<uint32_t>(option);
  return word == value_rounding::nearest || word == value_rounding::nearest_single;
}

bool is_counted(int32_t option) { return option != 0 && !is_nearest(option); }

int32_t counted_steps(int32_t option) {
  const int32_t n = option / k_countUnit;
  return n == 0 ? -1 : n;
}

// The points of a grid by index, with the index of a value.
struct grid_points {
  double min;
  double step;
  int64_t last;

  double at(int64_t i) const { return min + static_cast<double>(i) * step; }

  static std::optional<grid_points> of(const timing_range& range) {
    if (!(range.step > 0) || !std::isfinite(range.min) || !std::isfinite(range.max)) return std::nullopt;
    const double last = std::floor((range.max - range.min) / range.step + 0.5);
    if (!(last >= 0) || last > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return grid_points{.min = range.min, .step = range.step, .last = static_cast<int64_t>(last)};
  }

  // The highest point at or below x, reached within the tolerance; 0 below the grid.
  int64_t at_or_below(double x) const {
    if (!(x > min)) return 0;
    if (!(x < at(last))) return last;
    const double tolerance = step / k_stepToleranceDivisor;
    auto i = static_cast<int64_t>(std::floor((x - min + tolerance) / step));
    if (i > last) i = last;
    while (i > 0 && at(i) > x + tolerance) --i;
    while (i < last && !(at(i + 1) > x + tolerance)) ++i;
    return i;
  }
};

result round_on_grid(double& value, const timing_range& grid, int32_t option) {
  return stepgrid_query_value(value, grid.min, grid.max, grid.step, option);
}

// Exposure stepping with the timing model; a rule that the model lacks leaves the time as it is.
std::optional<double> stepped(const vexa_camstate& camera, double time, int32_t n) {
  if (!camera.step_exposure(time, n)) return std::nullopt;
  return time;
}

// A step from inside the exposure range. The camera limits what it is sent to the top of the
// range, so a step past the top lands there, and so does a step up that the model cannot make
// from the top; a step down below the bottom is no exposure the camera takes. A model whose points
// miss the bottom of its range may put the point of the bottom itself below it, down to 0: the
// camera takes the bottom as it is, as a write of it shows.
std::optional<double> stepped_within(const vexa_camstate& camera, double time, int32_t n, const timing_range& range) {
  const std::optional<double> moved = stepped(camera, time, n);
  if (!moved) return n >= 0 && time >= range.max ? std::optional<double>(range.max) : std::nullopt;
  if (*moved < range.min) return n >= 0 ? std::optional<double>(range.min) : std::nullopt;
  return std::min(*moved, range.max);
}

// The nearest exposure: the points above and below the clamped value.
result nearest_exposure(const vexa_camstate& camera, double& value, const timing_range& range, bool single) {
  const std::optional<double> upper = stepped_within(camera, value, 0, range);
  std::optional<double> lower;
  // The step down goes from the point above, which holds for every model's idea of a step from
  // between two points.
  if (!upper || *upper > value) lower = stepped_within(camera, upper.value_or(value), -1, range);
  if (lower && *lower > value) lower.reset();
  if (!upper && !lower) return ZYRAERR_INVALIDVALUE;
  if (!upper || !lower) {
    value = upper ? *upper : *lower;
    return ZYRA_OK;
  }
  if (single) {
    value = value - *lower > *lower * k_singlePrecisionSlack ? *upper : *lower;
  } else {
    value = (*upper - value) <= (value - *lower) ? *upper : *lower;
  }
  return ZYRA_OK;
}

result counted_exposure(const vexa_camstate& camera, double& value, const timing_range& range, int32_t n) {
  if ((n > 0 && value >= range.max) || (n < 0 && value <= range.min)) return ZYRAERR_OUTOFRANGE;
  if ((n > 0 && value < range.min) || (n < 0 && value > range.max)) n = 0;
  const double clamped = std::clamp(value, range.min, range.max);
  const std::optional<double> moved = stepped(camera, clamped, n);
  if (!moved) return ZYRAERR_OUTOFRANGE;
  value = *moved;
  return ZYRA_OK;
}

// The integer "ATD": whole microseconds on the command's own grid.
result round_delay_microseconds(const cmd_long& delay, double& value, int32_t option) {
  const std::optional<cmd_long::range> counts = delay.get_range();
  if (!counts) return ZYRAERR_OUTOFRANGE;
  double us = truncated_int(value / k_microsecond);
  ZYRA_TRY(stepgrid_query_value(us, counts->min, counts->max, counts->step, option));
  value = us * k_microsecond;
  return ZYRA_OK;
}

bool is_line_timed(const vexa_camstate& camera) {
  return camera.m_cmdAMD.get_effectivevalue() == 'L' || camera.m_cmdAMD.get_effectivevalue() == 'D';
}

// The trigger delay grid of "OPH": whole lines from 0 to the span of its first value.
std::optional<timing_range> oph_delay_grid(const vexa_camstate& camera) {
  double line = 0;
  if (!camera.get_lineinterval(line)) return std::nullopt;
  const cmd_long::range counts = camera.m_cmdOPH.get_range(0).value_or(cmd_long::range{0, 0, 0});
  return timing_range{
      .min = 0, .max = static_cast<double>(int64_t{counts.max} - counts.min) * line, .step = counts.step * line};
}

// The master pulse grid in counts, `per_second` of them a second. A time goes up to the count its
// setter sends: the next whole one, unless it lies no more than `slack` counts above one.
result round_on_count_grid(double& value, const cmd_long& counts, double per_second, double slack, int32_t option) {
  const std::optional<cmd_long::range> range = counts.get_range();
  if (!range || !(per_second > 0)) return ZYRAERR_INVALIDVALUE;
  double count = std::floor(value * per_second);
  if (value * per_second - count > slack) count += 1;
  if (is_nearest(option)) {
    // Neighbouring points compared in counts; the lower one wins a tie.
    double exact = value * per_second;
    ZYRA_TRY(stepgrid_query_value(exact, range->min, range->max, range->step,
                                  static_cast<int32_t>(value_rounding::nearest)));
    count = exact;
  } else {
    ZYRA_TRY(stepgrid_query_value(count, range->min, range->max, range->step, option));
  }
  value = count / per_second;
  return ZYRA_OK;
}

}  // namespace

result round_on_reciprocal_grid(double& value, double factor, const timing_range& range, int32_t option) {
  if (factor == 0) {
    value = 0;
    return ZYRA_OK;
  }
  const std::optional<grid_points> grid = grid_points::of(range);
  if (!grid || std::isnan(value) || !(factor > 0)) return ZYRAERR_OUTOFRANGE;
  const double interval = value > 0 ? factor / value : std::numeric_limits<double>::infinity();
  int64_t i = grid->at_or_below(interval);
  if (static_cast<uint32_t>(option) == value_rounding::nearest_single) {
    while (i < grid->last && static_cast<float>(factor / grid->at(i + 1)) >= static_cast<float>(value)) ++i;
  } else if (static_cast<uint32_t>(option) == value_rounding::nearest) {
    if (i < grid->last && grid->at(i) < interval) {
      const double here = std::fabs(factor / grid->at(i) - value);
      const double longer = std::fabs(value - factor / grid->at(i + 1));
      if (longer < here) ++i;
    }
  } else if (option != 0) {
    const int64_t moved = i - counted_steps(option);
    if (moved < 0 || moved > grid->last) return ZYRAERR_OUTOFRANGE;
    i = moved;
  }
  const double point = grid->at(i);
  if (!(point > 0)) return ZYRAERR_INVALIDVALUE;
  value = factor / point;
  return ZYRA_OK;
}

result query_exposure_time(const vexa_camstate& camera, double& value, int32_t option) {
  timing_range range;
  // The range of the model's own exposure, which the property shows; not the host range, which
  // adds the readout.
  if (!camera.get_timing_exposurerange(range) || std::isnan(value)) return ZYRAERR_INVALIDVALUE;
  if (is_counted(option)) return counted_exposure(camera, value, range, counted_steps(option));
  value = std::clamp(value, range.min, range.max);
  if (option == 0) {
    const std::optional<double> up = stepped_within(camera, value, 0, range);
    if (!up) return ZYRAERR_INVALIDVALUE;
    value = *up;
    return ZYRA_OK;
  }
  return nearest_exposure(camera, value, range, static_cast<uint32_t>(option) == value_rounding::nearest_single);
}

result query_line_interval(const vexa_camstate& camera, double& value, int32_t option) {
  timing_range grid;
  if (!camera.get_lineinterval_range(grid)) return ZYRAERR_INVALIDVALUE;
  return round_on_grid(value, grid, option);
}

result query_line_rate(const vexa_camstate& camera, double& value, int32_t option) {
  if (is_counted(option)) {
    // The model counts up along the interval; the host's "next" is a higher rate.
    double rate = value;
    if (camera.step_linerate(rate, -counted_steps(option))) {
      value = rate;
      return ZYRA_OK;
    }
  }
  timing_range grid;
  if (!camera.get_lineinterval_range(grid)) return ZYRAERR_INVALIDVALUE;
  return round_on_reciprocal_grid(value, 1.0, grid, option);
}

result query_line_speed(const vexa_camstate& camera, double& value, int32_t option) {
  const int32_t mode = camera.get_modecode();
  const bool unbinned = mode >= k_firstUnbinnedModeCode && mode <= k_lastUnbinnedModeCode;
  const int32_t binning = unbinned ? 1 : std::max(camera.get_binning_hv().vertical, 1);
  const double factor = camera.m_cellHeight > 0 ? camera.m_cellHeight * binning : 0;
  timing_range grid;
  if (!camera.get_lineinterval_range(grid)) return ZYRAERR_INVALIDVALUE;
  return round_on_reciprocal_grid(value, factor, grid, option);
}

result query_trigger_delay(const vexa_camstate& camera, double& value, int32_t option) {
  if (camera.m_cmdUSO.is_writable()) {
    timing_range grid;
    if (!camera.get_usotime_range(grid)) {
      value = grid.min;  // the offset alone
      return ZYRA_OK;
    }
    return round_on_grid(value, grid, option);
  }
  if (camera.m_cmdOPH.is_writable() && is_line_timed(camera)) {
    const std::optional<timing_range> grid = oph_delay_grid(camera);
    if (!grid) return ZYRAERR_INVALIDVALUE;
    return round_on_grid(value, *grid, option);
  }
  if (camera.m_cmdATD.is_writable()) {
    const cmd_real::range range = camera.m_cmdATD.get_range();
    return round_on_grid(value, {.min = range.min, .max = range.max, .step = range.step}, option);
  }
  if (camera.m_cmdATDLong.is_writable()) return round_delay_microseconds(camera.m_cmdATDLong, value, option);
  return ZYRAERR_INVALIDVALUE;
}

// The interval counts timing clocks where the camera has the second "PGI", and otherwise the
// microseconds of the first, whose range the property then offers.
result query_masterpulse_interval(const vexa_camstate& camera, double& value, int32_t option) {
  if (camera.m_cmdPGI2.is_supported())
    return round_on_count_grid(value, camera.m_cmdPGI2, camera.m_timingClock, 0, option);
  return round_on_count_grid(value, camera.m_cmdPGI, k_microsecondsPerSecond, k_microsecondSlack, option);
}

namespace {

// The exposure that an interval stands for, as its setter reaches it: a model whose frame rate is
// its exposure sends the exposure it converts the interval to; the line modes add their frame
// overhead to the exposure.
bool interval_to_exposure(const vexa_camstate& camera, bool through_exposure, double interval, double& exposure) {
  if (through_exposure) return camera.to_internal_exposure(interval, exposure);
  double overhead = 0;
  if (!camera.calc_frame_overhead(overhead)) overhead = 0;
  exposure = interval - overhead;
  return true;
}

bool exposure_to_interval(const vexa_camstate& camera, bool through_exposure, double exposure, double& interval) {
  if (through_exposure) return camera.from_internal_exposure(exposure, interval);
  double overhead = 0;
  if (!camera.calc_frame_overhead(overhead)) overhead = 0;
  interval = exposure + overhead;
  return true;
}

}  // namespace

result query_frame_interval(const vexa_camstate& camera, double& value, int32_t option, bool as_rate) {
  const bool writable_rate = camera.m_readoutOptions.has(readout_option::writable_frame_rate);
  const bool oph_timed = is_line_timed(camera) && camera.m_cmdOPH.is_supported();
  if (!writable_rate && !oph_timed) return ZYRAERR_NOTIMPLEMENT;
  if (!(value > 0) && as_rate) return ZYRAERR_INVALIDVALUE;
  // A higher rate is a shorter interval: steps run the other way.
  int32_t interval_option = option;
  if (as_rate && is_counted(option)) interval_option = -counted_steps(option) * k_countUnit;
  double wanted = 0;
  if (!interval_to_exposure(camera, writable_rate, as_rate ? 1 / value : value, wanted)) return ZYRAERR_INVALIDVALUE;
  double exposure = wanted;
  ZYRA_TRY(query_exposure_time(camera, exposure, interval_option));
  // A rate not below the one asked for is the longest interval not above its interval: the
  // exposure rounding went up, so one step back down unless that leaves the range.
  if (as_rate && option == 0 && exposure - wanted > std::fabs(wanted) * k_reciprocalNoise) {
    double shorter = exposure;
    if (query_exposure_time(camera, shorter, -k_countUnit).succeeded() && shorter <= wanted) exposure = shorter;
  }
  double interval = 0;
  if (!exposure_to_interval(camera, writable_rate, exposure, interval) || !(interval > 0)) return ZYRAERR_INVALIDVALUE;
  value = as_rate ? 1 / interval : interval;
  return ZYRA_OK;
}

}  // namespace zyra
