// The exposure and timing groups of both IIDC2 line-sensor views. In area mode the exposure is
// the camera's EXPOSURE TIME; in line and TDI mode it is the line interval, which a TDI sensor
// exposes once a stage. The timing group shows the line interval, rate and speed, and the rate and
// interval at which frames follow from the bundle height.
#include <algorithm>
#include <cmath>

#include "iidc2/common/exposure_grid.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// Attribute words of the exposure as the view opens: a real range, or a single point.
constexpr flags<prop_attr> k_exposureRange = flags<prop_attr>::from_word(0x830000);
constexpr flags<prop_attr> k_exposurePoint = flags<prop_attr>::from_word(0x810000);
// What a later pass keeps marked on the exposure whatever its range.
constexpr flags<prop_attr> k_exposureMarks = prop_attr::busy_access | prop_attr::ready_access | prop_attr::effective |
                                             prop_attr::has_range | prop_attr::has_step | prop_attr::has_default;
// A line rate or speed set on its own, rounded up onto its grid.
constexpr flags<prop_attr> k_rateWritable = prop_attr::writable | prop_attr::irregular | prop_attr::round_up;
constexpr flags<prop_attr> k_rateFigure = flags<prop_attr>::from_word(0x14000);
constexpr flags<prop_attr> k_usbRateWord = flags<prop_attr>::from_word(0xC14000);
// The groups an exposure write marks: the timing follows the exposure.
constexpr flags<prop_group> k_exposureValues = prop_group::exposure | prop_group::timing;
constexpr flags<prop_group> k_exposureAttributes = prop_group::timing;
// A timing write marks the exposure and the trigger too.
constexpr flags<prop_group> k_timingChanges = prop_group::trigger | prop_group::exposure | prop_group::timing;
// A written interval within this part of a step above a grid point counts as on it.
constexpr double k_snapToleranceDivisor = 1000.0;

void show(zyra_property* property, double value) {
  if (property != nullptr) property->set_value(value, 0, true);
}

bool differs(double a, double b) { return a != b; }

// 1 / x, or none where x gives no finite reciprocal.
std::optional<double> reciprocal(double x) {
  if (x == 0 || !std::isfinite(x)) return std::nullopt;
  return 1.0 / x;
}

}  // namespace

feature_id viewxline2iidc2::exposure_source() {
  if (!is_line_or_tdi_mode()) return feature_id::exposure_time;
  if (is_coaxial()) return feature_id::acquisition_line_interval;
  return m_regmap->has(feature_id::exposure_time) && m_regmap->is_exposure_time_writable()
             ? feature_id::exposure_time
             : feature_id::acquisition_line_interval;
}

// The source's range with its current value clamped into it as the default, scaled to a whole
// TDI exposure; a USB 3 line interval the host may not write pins the exposure to its minimum.
std::optional<iidc2rangeinfo> viewxline2iidc2::exposure_source_range(feature_id source) {
  std::optional<iidc2rangeinfo> range = m_regmap->get_range(source);
  if (!range) return std::nullopt;
  range->value = std::clamp(range->value, range->minimum, std::max(range->minimum, range->maximum));
  if (is_coaxial() && is_sensormode_tdi()) {
    const double stages = exposure_stage_count();
    range->minimum *= stages;
    range->maximum *= stages;
    range->step *= stages;
    range->value *= stages;
  }
  if (!is_coaxial() && source == feature_id::acquisition_line_interval && !m_regmap->is_line_interval_writable()) {
    range->maximum = range->minimum;
    range->value = range->minimum;
    range->step = 0;
  }
  return range;
}

void viewxline2iidc2::publish_exposure_range(zyra_property& exposure) {
  if (const std::optional<iidc2rangeinfo> range = exposure_source_range(exposure_source())) {
    const bool span = range->minimum != range->maximum;
    if (m_opening) {
      exposure.set_attribute(span ? k_exposureRange : k_exposurePoint);
      exposure.set_range(range->minimum, range->maximum, range->step);
      exposure.set_default(range->value);
    } else {
      if (span) {
        exposure.add_attribute(prop_attr::writable);
      } else {
        exposure.remove_attribute(prop_attr::writable);
      }
      exposure.add_attribute(k_exposureMarks);
      if (differs(exposure.get_min(), range->minimum) || differs(exposure.get_max(), range->maximum) ||
          differs(exposure.get_step(), range->step)) {
        exposure.set_range(range->minimum, range->maximum, range->step);
      }
      if (differs(exposure.get_default(), range->value)) exposure.set_default(range->value);
    }
  }
  // Under ROI switching and the triggers that time the exposure themselves, it is not in effect.
  exposure.set_effective(m_opening || is_trigger_combination_valid());
}

// The CoaXPress view keeps what it showed when a read fails; the USB 3 view shows 0.
void viewxline2iidc2::read_exposure(zyra_property& exposure) {
  std::optional<double> value;
  if (is_coaxial()) {
    if (is_line_or_tdi_mode()) {
      if (const std::optional<double> interval = get_lineinterval()) value = *interval * exposure_stage_count();
    } else {
      value = m_regmap->get_value(feature_id::exposure_time);
    }
    if (!value) return;
  } else {
    if (!is_line_or_tdi_mode() || m_regmap->is_exposure_time_writable()) {
      value = m_regmap->get_value(feature_id::exposure_time);
    } else if (m_opening || !is_syncreadout() || exposure.is_writable()) {
      value = get_lineinterval();
    } else {
      value = exposure.get_min();
    }
    if (!value) value = 0.0;
  }
  exposure.set_value(*value, 0, true);
  if (!is_coaxial() && m_opening && !exposure.is_locked()) exposure.set_aux_value(*value, true);
}

result viewxline2iidc2::update_exposure_group(const group_changes& changes) {
  zyra_property* exposure = m_properties.device(pi::exposure_time);
  if (exposure == nullptr) return ZYRA_OK;
  if (!changes.attributes.none()) publish_exposure_range(*exposure);
  if (!changes.values.none() && exposure->is_readable() && exposure->get_attribute().has(prop_attr::effective))
    read_exposure(*exposure);
  return ZYRA_OK;
}

// Under a trigger that times the exposure itself the camera is told nothing: the value waits in
// the property for a trigger under which it counts.
result viewxline2iidc2::set_exposure_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid_onto_range(property, value));
  if (&property != m_properties.device(pi::exposure_time)) return ZYRAERR_NOTSUPPORT;
  double stored = value;
  if (is_trigger_combination_valid()) {
    if (is_coaxial() && is_sensormode_tdi()) {
      const double stages = exposure_stage_count();
      if (!set_lineinterval(value / stages)) return ZYRAERR_INVALIDVALUE;
      stored = stages * get_lineinterval().value_or(value / stages);
    } else if (is_coaxial() && is_sensormode_line()) {
      if (!set_lineinterval(value)) return ZYRAERR_INVALIDVALUE;
    } else if (!is_coaxial() && is_line_or_tdi_mode() && !m_regmap->is_exposure_time_writable()) {
      if (!set_lineinterval(value)) return ZYRAERR_INVALIDVALUE;
      stored = get_lineinterval().value_or(value);
    } else {
      if (!m_regmap->set_value(feature_id::exposure_time, value)) return ZYRAERR_INVALIDVALUE;
      stored = m_regmap->get_value(feature_id::exposure_time).value_or(value);
    }
  }
  if (!property.is_locked()) property.set_aux_value(value, true);
  property.set_value(stored, 0, true);
  m_changes.raise(k_exposureValues, k_exposureAttributes);
  return ZYRA_OK;
}

// In area mode the candidate moves on EXPOSURE TIME's own grid; in line and TDI mode on the
// interval grid, a TDI exposure a stage at a time.
result viewxline2iidc2::query_exposuretime(double& value, int32_t option) {
  if (!is_coaxial()) return ZYRA_OK;
  if (is_line_or_tdi_mode()) {
    if (!rounds_on_interval_grid()) return ZYRA_OK;
    const double stages = exposure_stage_count();
    double interval = value / stages;
    ZYRA_TRY(read_value_table(interval, option, 0));
    value = stages * interval;
    return ZYRA_OK;
  }
  const std::optional<iidc2rangeinfo> range = m_regmap->get_range(feature_id::exposure_time);
  if (!range) return ZYRA_OK;  // no grid to round on: the candidate stands
  return query_exposure_grid(range->minimum, range->maximum, range->step, value, option);
}

std::optional<double> viewxline2iidc2::pixel_pitch() {
  if (const std::optional<std::array<double, 2>> size = m_regmap->get_image_detector_size()) return (*size)[1];
  return std::nullopt;
}

// A rate or speed over the interval grid: the rate of the longest and of the shortest interval,
// and the rate step of the two longest; a pitch turns rates into speeds.
void viewxline2iidc2::publish_line_rate_range(zyra_property& property, bool speed) {
  const std::optional<line_limits> own = speed ? get_linespeed_range() : get_linerate_range();
  if (!own) return;
  line_limits range = *own;
  if (is_coaxial()) {
    property.set_attribute(k_rateFigure);
    if (is_line_or_tdi_mode()) {
      if (rounds_on_interval_grid()) {
        if (const std::optional<line_limits> interval = get_lineinterval_range()) {
          const double factor = speed ? pixel_pitch().value_or(own->maximum) : 1.0;
          const std::optional<double> slowest = reciprocal(interval->maximum);
          const std::optional<double> fastest = reciprocal(interval->minimum);
          const std::optional<double> nextSlowest = reciprocal(interval->maximum - interval->step);
          if (slowest && fastest && nextSlowest)
            range = {factor * *slowest, factor * *fastest, factor * *nextSlowest - factor * *slowest};
        }
      }
      property.add_attribute(k_rateWritable);
      property.set_range(range.minimum, range.maximum, range.step);
    } else {
      property.remove_attribute(k_rateWritable);
      property.set_range(range.maximum, range.maximum, 0);
    }
    property.set_default(range.maximum);
    property.set_effective(is_sensormode_area());
    return;
  }
  if (m_opening) property.set_attribute(k_usbRateWord);
  const feature_id own_feature = speed ? feature_id::acquisition_line_speed : feature_id::acquisition_line_rate;
  if (m_regmap->has(own_feature) && m_regmap->is_writable(own_feature)) {
    property.add_attribute(prop_attr::writable);
  } else {
    property.remove_attribute(prop_attr::writable);
  }
  property.set_range(range.minimum, range.maximum, range.step);
  property.set_default(range.maximum);
  property.set_effective(is_triggersource_internal() && !is_sensormode_area());
}

void viewxline2iidc2::read_line_rate_and_speed() {
  zyra_property* rate = m_properties.device(pi::internal_line_rate);
  zyra_property* speed = m_properties.device(pi::internal_line_speed);
  const bool rateShown = rate != nullptr && rate->is_readable();
  const bool speedShown = speed != nullptr && speed->is_readable();
  if (is_coaxial() && rounds_on_interval_grid()) {
    if (!rateShown && !speedShown) return;
    const std::optional<double> interval = get_lineinterval();
    if (!interval || *interval == 0) return;
    if (rateShown) show(rate, 1.0 / *interval);
    if (speedShown) show(speed, pixel_pitch().value_or(*interval) / *interval);
    return;
  }
  if (rateShown)
    if (const std::optional<double> value = get_linerate()) show(rate, *value);
  if (speedShown)
    if (const std::optional<double> value = get_linespeed()) show(speed, *value);
}

result viewxline2iidc2::update_timing_group(const group_changes& changes) {
  zyra_property* frameRate = m_properties.device(pi::internal_frame_rate);
  zyra_property* frameInterval = m_properties.device(pi::internal_frame_interval);
  if (!changes.attributes.none()) {
    if (const std::optional<line_limits> limits = get_lineinterval_limits()) {
      const bool effective = !is_coaxial() && is_triggersource_internal();
      const std::optional<double> slowest = reciprocal(limits->maximum);
      const std::optional<double> fastest = reciprocal(limits->minimum);
      if (frameRate != nullptr && slowest && fastest) {
        frameRate->set_attribute(k_rateFigure);
        frameRate->set_range(*slowest, *fastest, 0);
        frameRate->set_effective(effective);
      }
      if (frameInterval != nullptr) {
        frameInterval->set_attribute(k_rateFigure);
        frameInterval->set_range(limits->minimum, limits->maximum, 0);
        frameInterval->set_effective(effective);
      }
    }
    if (zyra_property* rate = m_properties.device(pi::internal_line_rate)) publish_line_rate_range(*rate, false);
    if (zyra_property* speed = m_properties.device(pi::internal_line_speed)) publish_line_rate_range(*speed, true);
  }
  if (!changes.values.none()) {
    if (frameInterval != nullptr && frameInterval->is_readable()) {
      if (const std::optional<double> period = get_lineinterval_effective()) {
        if (const std::optional<double> rate = reciprocal(*period)) show(frameRate, *rate);
        show(frameInterval, *period);
      }
    }
    read_line_rate_and_speed();
  }
  return ZYRA_OK;
}

// The register map rounds a written interval up onto the camera's grid; an interval lying more than
// a thousandth of a step above a point is lowered by a step first, so that the point below is
// what the camera takes.
double viewxline2iidc2::snapped_interval(double interval) {
  const std::optional<line_limits> grid = get_lineinterval_range();
  if (!grid) return interval;
  if (interval < grid->minimum) return grid->minimum;
  if (interval >= grid->maximum) return grid->maximum;
  if (!(grid->step > 0)) return interval;
  const double below = grid->minimum + std::floor((interval - grid->minimum) / grid->step) * grid->step;
  return interval > below + grid->step / k_snapToleranceDivisor ? interval - grid->step : interval;
}

result viewxline2iidc2::write_line_timing(zyra_property& property, double value) {
  const bool overGrid = is_coaxial() && rounds_on_interval_grid();
  double stored = value;
  if (&property == m_properties.device(pi::internal_line_rate) ||
      &property == m_properties.device(pi::internal_line_speed)) {
    const bool speed = &property == m_properties.device(pi::internal_line_speed);
    if (overGrid) {
      double factor = 1.0;
      if (speed) {
        const std::optional<double> pitch = pixel_pitch();
        if (!pitch) return ZYRAERR_NOTSUPPORT;
        factor = *pitch;
      }
      if (value == 0) return ZYRAERR_INVALIDPARAM;
      double interval = factor / value;
      if (snaps_line_interval()) interval = snapped_interval(interval);
      if (!set_lineinterval(interval)) return ZYRAERR_INVALIDPARAM;
      const std::optional<double> taken = get_lineinterval();
      stored = taken && *taken != 0 ? factor / *taken : factor / interval;
    } else if (speed) {
      if (!set_linespeed(value)) return ZYRAERR_INVALIDPARAM;
      stored = get_linespeed().value_or(value);
    } else {
      if (!set_linerate(value)) return ZYRAERR_INVALIDPARAM;
      stored = get_linerate().value_or(value);
    }
  } else if (&property == m_properties.device(pi::internal_line_interval)) {
    if (!set_lineinterval(value)) return ZYRAERR_INVALIDPARAM;
    stored = get_lineinterval().value_or(value);
  } else {
    return ZYRAERR_NOTSUPPORT;
  }
  property.set_value(stored, 0, true);
  return ZYRA_OK;
}

// A USB 3 camera with its own writable exposure gets back the exposure the host asked for once the
// new timing allows it, or the longest the timing allows when the exposure is longer. The writes'
// answers are not looked at: the raised masks read the camera again.
void viewxline2iidc2::refit_exposure() {
  zyra_property* exposure = m_properties.device(pi::exposure_time);
  if (exposure == nullptr) return;
  const feature_id source = exposure_source();
  const std::optional<iidc2rangeinfo> range = m_regmap->get_range(source);
  if (!range) return;
  double limit = range->maximum;
  if (source == feature_id::acquisition_line_interval && !m_regmap->is_line_interval_writable())
    limit = std::min(range->minimum, range->maximum);
  const double requested = exposure->get_aux_value();
  if (limit > requested) {
    (void)m_regmap->set_value(feature_id::exposure_time, requested);
  } else if (limit > exposure->get_value()) {
    (void)m_regmap->set_value(feature_id::exposure_time, limit);
  }
}

// A rate or speed rounded onto its range takes a value past an end as that end.
result viewxline2iidc2::set_timing_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid_onto_range(property, value));
  ZYRA_TRY(write_line_timing(property, value));
  if (!is_coaxial() && m_regmap->has(feature_id::exposure_time) && m_regmap->is_exposure_time_writable())
    refit_exposure();
  m_changes.raise(k_timingChanges);
  return ZYRA_OK;
}

// Rates and speeds step as the intervals they stand for.
result viewxline2iidc2::query_linerate(double& value, int32_t option) {
  if (!is_coaxial() || !rounds_on_interval_grid()) return ZYRA_OK;
  const std::optional<double> interval = reciprocal(value);
  if (!interval) return ZYRAERR_OUTOFRANGE;
  double stepped = *interval;
  ZYRA_TRY(read_value_table(stepped, option, 1));
  if (const std::optional<double> rate = reciprocal(stepped)) value = *rate;
  return ZYRA_OK;
}

result viewxline2iidc2::query_linespeed(double& value, int32_t option) {
  if (!is_coaxial() || !rounds_on_interval_grid()) return ZYRA_OK;
  const std::optional<double> pitch = pixel_pitch();
  if (!pitch) return ZYRAERR_NOTSUPPORT;
  if (value == 0) return ZYRAERR_OUTOFRANGE;
  double stepped = *pitch / value;
  ZYRA_TRY(read_value_table(stepped, option, 1));
  if (stepped != 0) value = *pitch / stepped;
  return ZYRA_OK;
}

}  // namespace zyra
