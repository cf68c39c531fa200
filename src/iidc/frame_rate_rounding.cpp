// Frame periods of the IIDC cameras: the period of a frame-skip number and the skip number of a
// period or rate, the preferred frame rate, and the rounding that the host's value queries of
// INTERNAL FRAME INTERVAL and INTERNAL FRAME RATE get on each kind of rate control.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/step_rounding.h"
#include "base/value_grid.h"
#include "iidc/iidc_view.h"
#include "iidc/readout_time.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The query options of a value request.
constexpr int32_t k_queryValue = 0;
constexpr int32_t k_queryNext = 0x1000000;
constexpr int32_t k_queryPrevious = static_cast<int32_t>(0xFF000000u);
constexpr int32_t k_queryNearest = static_cast<int32_t>(grid_query::nearest);
constexpr int32_t k_queryNearestSingle = static_cast<int32_t>(grid_query::single_precision);

constexpr double k_exposureSettle = 8.68e-6;  // the sensor's settling after each exposure
constexpr double k_rateSlack = 1e-6;
constexpr int32_t k_handlingPreferredRate = 6;
constexpr double k_microUnits = 1e6;
constexpr double k_singlePrecisionSlack = 3.0 / (1 << 23);
constexpr double k_decimal7Half = 0.5e-7;  // the rounding of a rate to 7 decimals

int32_t clamp_skip(double skip, const viewiidc::frame_skip_record& record) {
  const double clamped = std::clamp(std::trunc(skip), record.min, record.max);
  return static_cast<int32_t>(clamped);
}

// A rate on a grid of steps from 0: up or down to a whole number of steps.
double rate_up_to_step(double rate, double step) {
  return ceil_steps(rate * k_microUnits / (step * k_microUnits)) * step;
}
double rate_down_to_step(double rate, double step) {
  return floor_steps(rate * k_microUnits / (step * k_microUnits)) * step;
}

// The period a frame needs: the readout, or the exposure and the settling after it.
std::optional<double> frame_period(viewiidc& view) {
  double readout = 0;
  if (view.calc_model_readouttime(readout).failed()) return std::nullopt;
  return std::max(readout, view.property_at(prop_index::exposure_time).get_value() + k_exposureSettle);
}

}  // namespace

double viewiidc::frametime_for_skip(double skip, bool noClamp) {
  const std::optional<double> period = frame_period(*this);
  if (!period) return 0;
  if (!noClamp) skip = std::clamp(skip, m_frameSkip.min, m_frameSkip.max);
  return round_to_100ns((skip + 1) * *period);
}

int32_t viewiidc::skip_for_frameinterval(double interval, bool roundUp) {
  if (interval == 0) interval = property_at(prop_index::internal_frame_interval).get_min();
  const std::optional<double> period = frame_period(*this);
  if (!period || !(*period > 0)) return clamp_skip(m_frameSkip.min, m_frameSkip);
  double frames = interval / *period;
  if (roundUp) frames = ceil_steps(frames);
  return clamp_skip(frames - 1, m_frameSkip);
}

int32_t viewiidc::skip_for_framerate(double rate) {
  if (rate == 0) rate = property_at(prop_index::internal_frame_rate).get_min();
  double interval = rate != 0 ? 1 / rate + k_rateSlack : 0;
  if (interval == 0) interval = property_at(prop_index::internal_frame_interval).get_min();
  const std::optional<double> period = frame_period(*this);
  if (!period || !(*period > 0)) return clamp_skip(m_frameSkip.min, m_frameSkip);
  return clamp_skip(interval / *period - 1, m_frameSkip);
}

// The skip number that keeps the frame rate at or below the preferred one.
result viewiidc::apply_preferred_framerate(double rate) {
  int32_t skip = clamp_skip(m_frameSkip.min, m_frameSkip);
  const zyra_property& preferred = property_at(prop_index::internal_preferred_frame_rate);
  if (effective_equals(m_properties, prop_index::internal_trigger_handling, k_handlingPreferredRate)) {
    if (rate == 0) rate = preferred.get_value();
    if (rate >= preferred.get_max()) {
      skip = clamp_skip(m_frameSkip.min, m_frameSkip);
    } else if (rate <= preferred.get_min()) {
      skip = clamp_skip(m_frameSkip.max, m_frameSkip);
    } else {
      double wanted = rate;
      round_decimal7(wanted);
      const double fastestPeriod = frametime_for_skip(0, true);
      double fastest = fastestPeriod > 0 ? 1 / fastestPeriod : 0;
      round_decimal7(fastest);
      if (wanted < fastest && wanted > 0) {
        // An exact fraction of the fastest rate takes one frame less. Both rates are rounded to
        // 7 decimals, so a third of 40 Hz divides to a hair above 3: within the rounding of the
        // two, the quotient is that whole number.
        const double quotient = fastest / wanted;
        const double whole = std::nearbyint(quotient);
        const bool exact = std::abs(fastest - whole * wanted) <= (whole + 1) * k_decimal7Half;
        skip = clamp_skip(exact ? whole - 1 : std::trunc(quotient), m_frameSkip);
      }
    }
  }
  ZYRA_TRY(m_grabber->set_property_value(prop_id::timing_frame_skip_number, skip));
  if (m_modelFlags.has(iidc_model_flag::shows_frame_skip)) {
    property_at(prop_index::timing_frame_skip_number).set_value(skip, 0, true);
  }
  return ZYRA_OK;
}

double viewiidc::framerate_from_feature(double interval) {
  const zyra_property& rate = property_at(prop_index::internal_frame_rate);
  const double step = rate.get_step();
  double r = 1 / interval;
  if (step > 0) r = rate_down_to_step(r, step);
  return std::clamp(r, rate.get_min(), rate.get_max());
}

// ---- Query rounding ----

namespace {

// The skip numbers a move of the option reaches from `skip`: none when the move leaves the range.
struct skip_choice {
  int32_t skip;
  result answer;
};

// The nearest of skip - 1, skip and skip + 1 within the range to `target`, the lower on a tie.
int32_t nearest_skip(viewiidc& view, int32_t skip, double target) {
  const viewiidc::frame_skip_record& record = view.m_frameSkip;
  int32_t best = skip;
  double bestDistance = std::abs(view.frametime_for_skip(skip, false) - target);
  for (int32_t candidate : {skip - 1, skip + 1}) {
    if (candidate < record.min || candidate > record.max) continue;
    const double distance = std::abs(view.frametime_for_skip(candidate, false) - target);
    if (distance < bestDistance || (distance == bestDistance && candidate < best)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

// `longer` is the move that lengthens the period: up in the skip number.
skip_choice move_skip(viewiidc& view, int32_t skip, int32_t option, double period, bool rateQuery) {
  const viewiidc::frame_skip_record& record = view.m_frameSkip;
  const int32_t longer = skip + 1;
  const int32_t shorter = skip - 1;
  switch (option) {
    case k_queryValue:
      return {skip, ZYRA_OK};
    case k_queryNext: {
      const int32_t moved = rateQuery ? shorter : longer;
      if (moved < record.min || moved > record.max) return {skip, ZYRAERR_OUTOFRANGE};
      return {moved, ZYRA_OK};
    }
    case k_queryPrevious: {
      const int32_t moved = rateQuery ? longer : shorter;
      if (moved < record.min || moved > record.max) return {skip, ZYRAERR_OUTOFRANGE};
      return {moved, ZYRA_OK};
    }
    case k_queryNearest:
      return {nearest_skip(view, skip, period), ZYRA_OK};
    default:
      return {skip, ZYRAERR_NOTIMPLEMENT};
  }
}

}  // namespace

result viewiidc::round_frameinterval(double& value, int32_t option) {
  zyra_property& interval = property_at(prop_index::internal_frame_interval);
  if (m_frameSkip.present) {
    const int32_t skip = skip_for_frameinterval(value, true);
    const skip_choice chosen = move_skip(*this, skip, option, value, false);
    if (chosen.answer.failed()) return chosen.answer;
    value = frametime_for_skip(chosen.skip, false);
    return ZYRA_OK;
  }
  if (m_modelFlags4.has(iidc_model_flag4::rate_feature)) {
    if (!(value > 0)) return ZYRAERR_INVALIDPARAM;
    const double step = property_at(prop_index::internal_frame_rate).get_step();
    const double rate = framerate_from_feature(value);
    const auto period_of = [&](double r, double& out) {
      if (!(r > 0)) return false;
      out = 1 / r;
      return out >= interval.get_min() && out <= interval.get_max();
    };
    double candidate = 1 / rate;
    switch (option) {
      case k_queryValue:
        break;
      case k_queryNext:
        if (!period_of(rate - step, candidate)) return ZYRAERR_OUTOFRANGE;
        break;
      case k_queryPrevious:
        if (!period_of(rate + step, candidate)) return ZYRAERR_OUTOFRANGE;
        break;
      case k_queryNearest:
      case k_queryNearestSingle: {
        // The feature's period at or above the request, and the one below it.
        double below = 0;
        if (period_of(rate + step, below) && value - below < candidate - value) candidate = below;
        break;
      }
      default:
        return ZYRAERR_NOTIMPLEMENT;
    }
    value = candidate;
    return ZYRA_OK;
  }
  if (m_modelFlags4.has(iidc_model_flag4::exposure_from_interval)) {
    const double step = interval.get_step();
    const bool grid = interval.get_attribute().has(prop_attr::round_up) && step > 0;
    if (option == k_queryValue) {
      if (value < interval.get_min() || value > interval.get_max() || !grid) {
        value = std::clamp(value, interval.get_min(), interval.get_max());
      } else {
        value = std::min(round_up_to_grid(value, step), interval.get_max());
      }
      return ZYRA_OK;
    }
    return stepgrid_query_value(value, interval.get_min(), interval.get_max(), step, option);
  }
  return ZYRAERR_NOTIMPLEMENT;
}

result viewiidc::round_framerate(double& value, int32_t option) {
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  if (m_frameSkip.present) {
    if (!(value > 0)) return ZYRAERR_INVALIDPARAM;
    const int32_t skip = skip_for_framerate(value);
    const skip_choice chosen = move_skip(*this, skip, option, 1 / value, true);
    if (chosen.answer.failed()) return chosen.answer;
    const double period = frametime_for_skip(chosen.skip, false);
    if (!(period > 0)) return ZYRAERR_UNREACH;
    value = 1 / period;
    return ZYRA_OK;
  }
  const double step = rate.get_step();
  const double min = rate.get_min();
  const double max = rate.get_max();
  if (m_modelFlags4.has(iidc_model_flag4::rate_feature)) {
    if (!rate.get_attribute().has(prop_attr::round_up) || !(step > 0)) return ZYRA_OK;
    const auto rounded = [&](double r) {
      return r < min ? min : r > max ? max : std::min(rate_up_to_step(r, step), max);
    };
    switch (option) {
      case k_queryValue:
        value = rounded(value);
        return ZYRA_OK;
      case k_queryNext:
        if (value + step > max) return ZYRAERR_OUTOFRANGE;
        value = rounded(value + step);
        return ZYRA_OK;
      case k_queryPrevious:
        if (value - step < min) return ZYRAERR_OUTOFRANGE;
        value = rounded(value - step);
        return ZYRA_OK;
      case k_queryNearest: {
        const double up = rounded(value);
        const double low = rounded(value - step);
        value = up - value > value - low ? low : up;
        return ZYRA_OK;
      }
      case k_queryNearestSingle: {
        const double up = rounded(value);
        const double low = rounded(value - step);
        value = value > low * (1 + k_singlePrecisionSlack) ? up : low;
        return ZYRA_OK;
      }
      default:
        return ZYRAERR_NOTIMPLEMENT;
    }
  }
  if (m_modelFlags4.has(iidc_model_flag4::exposure_from_interval)) {
    switch (option) {
      case k_queryValue:
        if (step > 0) value = rate_down_to_step(value, step);
        value = std::clamp(value, min, max);
        return ZYRA_OK;
      case k_queryNext:
        if (value + step > max) return ZYRAERR_OUTOFRANGE;
        value += step;
        return ZYRA_OK;
      case k_queryPrevious:
        if (value - step < min) return ZYRAERR_OUTOFRANGE;
        value -= step;
        return ZYRA_OK;
      case k_queryNearest:
      case k_queryNearestSingle:
        // The setter takes any rate of the range and the exposure's own grid rounds it: the
        // nearest rate is the one asked for.
        value = std::clamp(value, min, max);
        return ZYRA_OK;
      default:
        return stepgrid_query_value(value, min, max, step, option);
    }
  }
  return ZYRAERR_NOTIMPLEMENT;
}

}  // namespace zyra
