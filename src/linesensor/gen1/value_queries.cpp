/*
 * Works out what a requested exposure time, line rate or line speed would become. step_count and
 * is_nearest decode the option word; the rates then go through query_rate, which hands on to
 * nearest_rate or step_rate, while the exposure asks the command set for its neighbours. `value`
 * carries the request in and the answer out, and is written only on success, so a refused query
 * leaves the request as it was.
 */
#include "linesensor/gen1/value_queries.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "linesensor/gen1/commands/command_set.h"

namespace zyra {

namespace {

constexpr double k_secondsPerMinute = 60.0;
constexpr double k_onGridTolerance = 1e-6;
// How far above the lower neighbour a single-precision value still counts as it.
constexpr double k_singlePrecisionSlack = 1.5 / (1 << 22);
constexpr int k_stepCountShift = 24;

// The signed step count of an option; 0 for a check or a nearest query.
int32_t step_count(uint32_t option) {
  if (option == k_queryNearest || option == k_queryNearestSingle) return 0;
  // The top byte is signed: 0x02000000 gives 2 and 0xFF000000 gives -1. The lower 24 bits are
  // dropped, so 0x00000005 is still a plain check.
  return static_cast<int8_t>(option >> k_stepCountShift);
}

bool is_nearest(uint32_t option) { return option == k_queryNearest || option == k_queryNearestSingle; }

// The step cell of v: 0 for the minimum's.
double cell_of(double v, const real_limits& range) {
  return range.step > 0 ? std::floor((v - range.min) / range.step) : 0;
}

result step_rate(double& value, const real_limits& range, int32_t n) {
  const double v = value;
  if (range.step == 0) return ZYRAERR_OUTOFRANGE;
  if ((n > 0 && cell_of(v, range) >= cell_of(range.max, range)) || (n < 0 && cell_of(v, range) <= 0))
    return ZYRAERR_OUTOFRANGE;
  double k = std::floor((v - range.min) / range.step);
  // An off-grid value is first rounded up, then the steps are counted: with minimum 10, step 5 and
  // n = 1, 17 takes k from 1 to 2 and then 3, so 25; n = -1 gives 15. The tolerance keeps a value
  // a hair above its grid point, such as 15.0000005, on that point.
  if (v > range.min + k * range.step + k_onGridTolerance) k += 1;
  k += n;
  const double g = range.min + k * range.step;
  if (g < range.min || g > range.max) return ZYRAERR_OUTOFRANGE;
  value = g;
  return ZYRA_OK;
}

result nearest_rate(double& value, const real_limits& range, bool single) {
  const double v = value;
  // Without a step there is no grid, only the bounds.
  if (range.step == 0) {
    value = std::clamp(v, range.min, std::max(range.min, range.max));
    return ZYRA_OK;
  }
  // This branch rounds up to the next grid point instead of picking the closer one: minimum 10 and
  // step 5 turn 16 into 20, where the double-precision way below gives 15.
  if (single) {
    const float fv = static_cast<float>(v);
    const float fmin = static_cast<float>(range.min);
    const float fmax = static_cast<float>(range.max);
    const float fstep = static_cast<float>(range.step);
    if (fv <= fmin) {
      value = fmin;
    } else if (fv >= fmax) {
      value = fmax;
    } else {
      value = fmin + std::ceil((fv - fmin) / fstep) * fstep;
    }
    return ZYRA_OK;
  }
  const double g = range.min + std::ceil((v - range.min) / range.step) * range.step;
  if (g >= range.max) {
    value = range.max;
  } else if (g <= range.min) {
    value = range.min;
  } else {
    const double lower = g - range.step;
    // A tie goes to the lower neighbour: 17.5 between 15 and 20 becomes 15.
    value = g - v < v - lower ? g : lower;
  }
  return ZYRA_OK;
}

// Single precision rounds on its own grid; any other request outside the range is its bound,
// but no step can be counted on a range without one.
result query_rate(double& value, const real_limits& range, uint32_t option) {
  if (option == k_queryNearestSingle) return nearest_rate(value, range, true);
  const int32_t n = step_count(option);
  if (n != 0 && range.step == 0) return ZYRAERR_OUTOFRANGE;
  if (value < range.min || value > range.max) {
    value = std::clamp(value, range.min, std::max(range.min, range.max));
    return ZYRA_OK;
  }
  if (is_nearest(option)) return nearest_rate(value, range, false);
  if (n == 0) return ZYRA_OK;
  return step_rate(value, range, n);
}

}  // namespace

result query_line_rate(double& value, const real_limits& range, uint32_t option) {
  return query_rate(value, range, option);
}

result query_line_speed(double& value, const real_limits& perMinute, uint32_t option) {
  if (step_count(option) == 0) {
    const real_limits perSecond{perMinute.min / k_secondsPerMinute, perMinute.max / k_secondsPerMinute,
                                perMinute.step / k_secondsPerMinute};
    return query_rate(value, perSecond, option);
  }
  // Counted steps run on the camera's own per-minute grid: with 60 to 600 by 60, 1.5 per second is
  // 90, one step up ends at 180, and the answer is 3.
  double minutes = value * k_secondsPerMinute;
  ZYRA_TRY(query_rate(minutes, perMinute, option));
  value = minutes / k_secondsPerMinute;
  return ZYRA_OK;
}

result query_exposure(double& value, const xcmdset& set, double factor, uint32_t option) {
  const real_limits camera = set.get_exposure_limits_brief();
  const real_limits range{camera.min * factor, camera.max * factor, camera.step * factor};
  const double bounded = std::clamp(value, range.min, std::max(range.min, range.max));
  const double x = bounded / factor;
  auto stepped = [&](int32_t direction) -> std::optional<double> {
    double candidate = x;
    if (!set.step_exposure(candidate, direction)) return std::nullopt;
    return candidate;
  };
  if (is_nearest(option)) {
    const std::optional<double> up = stepped(0);
    const std::optional<double> down = stepped(-1);
    if (!up && !down) return ZYRAERR_INVALIDVALUE;
    double chosen = up ? *up : *down;
    if (up && down) {
      if (option == k_queryNearest) {
        // Here a tie goes to the upper neighbour, unlike the rates.
        chosen = *up - x > x - *down ? *down : *up;
      } else {
        chosen = x > *down * (1 + k_singlePrecisionSlack) ? *up : *down;
      }
    }
    value = chosen * factor;
    return ZYRA_OK;
  }
  int32_t n = step_count(option);
  if (n == 0) {
    const std::optional<double> taken = stepped(0);
    if (!taken) return ZYRAERR_INVALIDVALUE;
    value = *taken * factor;
    return ZYRA_OK;
  }
  // Tested on the request itself, not on `bounded`: with a range of 1 to 10, a request of 12 is
  // refused for a step up, while a step down goes on from the bound 10 with n = 0.
  if ((n > 0 && cell_of(value, range) >= cell_of(range.max, range)) || (n < 0 && cell_of(value, range) <= 0))
    return ZYRAERR_OUTOFRANGE;
  // A request outside the range that the bounds moved toward the step is the bound itself.
  if ((n > 0 && bounded > value) || (n < 0 && bounded < value)) n = 0;
  const std::optional<double> taken = stepped(n);
  if (!taken) return ZYRAERR_OUTOFRANGE;
  value = *taken * factor;
  return ZYRA_OK;
}

}  // namespace zyra
