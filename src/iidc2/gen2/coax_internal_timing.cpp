// The coaxial camera's internal timing: its readout time is the sensor's own, its frame interval is
// set whenever it runs free, and a camera with a TDI mode sets its line rate and speed there, from
// its own line clock or from ACQUISITION LINE INTERVAL on the driver's grid. Elsewhere the line
// interval is set through the line clocks, as on USB 3.
#include <algorithm>
#include <cmath>

#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace sensor = propvalue::sensor_mode;

// The TDI line timing: settable with its value brought into range and kept as requested, or only
// shown; both volatile with the exposure.
constexpr flags<prop_attr> k_tdiSettable = flags<prop_attr>::from_word(0xC34000);
constexpr flags<prop_attr> k_tdiShown = flags<prop_attr>::from_word(0xC14000);
constexpr flags<prop_attr> k_hidden = flags<prop_attr>::from_word(0);

constexpr flags<prop_group> k_frameDependents = prop_group::timing | prop_group::exposure | prop_group::output_trigger;
constexpr flags<prop_group> k_lineDependents = k_frameDependents | prop_group::trigger;

// A grid point counts as reached within a thousandth of a step.
constexpr double k_gridSlack = 1e-3;

double reciprocal(double x) { return x > 0 ? 1 / x : 0; }

// The rate range of a line-interval range: the longest interval gives the lowest rate.
gen2_range rate_of_intervals(const gen2_range& intervals, double scale) {
  if (intervals.minimum <= 0 || intervals.maximum <= 0) return {};
  const double shorter = intervals.maximum - intervals.step;
  const double step = intervals.step > 0 && shorter > 0 ? 1 / shorter - 1 / intervals.maximum : 0;
  return {.minimum = scale / intervals.maximum, .maximum = scale / intervals.minimum, .step = scale * step};
}

}  // namespace

bool viewiidc2coax::offers_tdi() { return property_at(prop_index::sensor_mode).is_validvalue(sensor::tdi); }

result viewiidc2coax::set_coax_internaltiming_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (is_frame_timing(property)) return set_frame_timing(property, value);
  zyra_property& lineRate = property_at(prop_index::internal_line_rate);
  zyra_property& lineInterval = property_at(prop_index::internal_line_interval);
  zyra_property& lineSpeed = property_at(prop_index::internal_line_speed);
  if (&property != &lineRate && &property != &lineInterval && &property != &lineSpeed) return ZYRAERR_NOTSUPPORT;
  if (property.is_locked()) return ZYRA_OK;
  if (value <= 0) return ZYRAERR_INVALIDPARAM;  // no interval without a rate or a speed
  if (uses_hline_timing()) return set_clocked_line(property, value);
  if (m_quirkFlags.has(gen2_quirk::own_line_rounding)) return set_gridded_line(property, value);
  return set_camera_line(property, value);
}

// Line clocks: the frame follows the new line at once, once the last fired frame is over.
result viewiidc2coax::set_clocked_line(zyra_property& property, double value) {
  const bool speed = &property == &property_at(prop_index::internal_line_speed);
  if (&property == &property_at(prop_index::internal_line_rate)) return ZYRAERR_UNREACH;
  const double pitch = pixel_pitch_metres();
  if (speed && pitch <= 0) return ZYRAERR_INVALIDPARAM;
  if (const result written = write_line_clocks(property, speed ? pitch / value : value, speed); written.failed()) {
    return written;
  }
  if (m_softTriggerWait) on_frame_deadline();
  apply_prehsync(property, 0).ignore();  // the frame follows where it can
  m_changes.raise(k_lineDependents);
  return ZYRA_OK;
}

// The driver's own grid of ACQUISITION LINE INTERVAL: the refresh shows what the camera took.
result viewiidc2coax::set_gridded_line(zyra_property& property, double value) {
  const bool speed = &property == &property_at(prop_index::internal_line_speed);
  if (&property == &property_at(prop_index::internal_line_interval)) return ZYRAERR_UNREACH;
  const double pitch = pixel_pitch_metres();
  if (speed && pitch <= 0) return ZYRAERR_INVALIDPARAM;
  double interval = speed ? pitch / value : 1 / value;
  gen2_range range;
  if (m_quirkFlags.has(gen2_quirk::rate_rounds_down) && get_lineinterval_range(range)) {
    interval = std::clamp(interval, std::min(range.minimum, range.maximum), std::max(range.minimum, range.maximum));
    if (range.step > 0) {
      const double steps = (interval - range.minimum) / range.step;
      if (steps - std::floor(steps) > k_gridSlack) interval -= range.step;
    }
  }
  if (!set_lineinterval(interval)) return ZYRAERR_INVALIDPARAM;
  double taken = 0;
  get_lineinterval(taken);  // read back for the camera's rounding; the refresh shows it
  m_changes.raise(k_frameDependents);
  return ZYRA_OK;
}

// The camera's own line rate and speed; a speed it refuses goes as the interval it stands for.
result viewiidc2coax::set_camera_line(zyra_property& property, double value) {
  double taken = 0;
  if (&property == &property_at(prop_index::internal_line_rate)) {
    if (!set_linerate(value)) return ZYRAERR_INVALIDPARAM;
    if (get_linerate(taken)) property.set_value(taken, 0, true);
  } else if (&property == &property_at(prop_index::internal_line_speed)) {
    if (set_linespeed(value)) {
      if (get_linespeed(taken)) property.set_value(taken, 0, true);
    } else {
      const double pitch = pixel_pitch_metres();
      if (pitch <= 0 || !set_lineinterval(pitch / value)) return ZYRAERR_INVALIDPARAM;
      if (get_lineinterval(taken) && taken > 0) property.set_value(pitch / taken, 0, true);
    }
  } else {
    return ZYRAERR_UNREACH;
  }
  m_changes.raise(k_frameDependents);
  return ZYRA_OK;
}

result viewiidc2coax::update_coax_internaltiming_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const int32_t mode = get_sensor_mode();
  const timing_modes modes{
      .area = mode == sensor::area || mode == sensor::progressive || mode == sensor::photon_number_resolving,
      .progressive = is_progressive_or_dls(),
      .line = false,
      .freerun = is_freerun(),
  };
  if (attributes) publish_coax_timing(modes);
  if (values) read_coax_timing(modes);
  update_timing_properties(values, attributes);
  return ZYRA_OK;
}

void viewiidc2coax::publish_coax_timing(const timing_modes& modes) {
  zyra_property& exposure = property_at(prop_index::timing_exposure);
  exposure.set_attribute(iidc2_attr::figure);
  const int32_t rolling[] = {propvalue::timing_exposure::rolling};
  exposure.set_valuelist(rolling);
  property_at(prop_index::timing_readout_time).set_attribute(iidc2_attr::figure);
  zyra_property& cyclic = property_at(prop_index::timing_cyclic_trigger_period);
  cyclic.set_attribute(iidc2_attr::figure);
  if (modes.area) cyclic.set_effective(true);  // it keeps what an earlier mode gave it
  for (const uint32_t figure : {prop_index::timing_min_trigger_blanking, prop_index::timing_min_trigger_interval}) {
    property_at(figure).set_attribute(iidc2_attr::figure);
    property_at(figure).set_effective(!modes.freerun);
  }
  publish_frame_timing(modes, false);
  property_at(prop_index::internal_frame_interval).set_effective(modes.freerun);
  property_at(prop_index::internal_frame_rate).set_effective(modes.freerun);
  if (offers_tdi()) {
    publish_tdi_line_timing();
    return;
  }
  gen2_range limits;
  if (!get_lineinterval_limits(limits)) return;
  publish_line_interval_limits();
  const bool clocked = uses_hline_timing();
  property_at(prop_index::internal_line_interval).set_effective(clocked);
  property_at(prop_index::internal_line_speed).set_effective(clocked);
}

// In the TDI mode the line rate and speed act while the camera runs free, elsewhere they stay at
// their highest.
void viewiidc2coax::publish_tdi_line_timing() {
  const double pitch = pixel_pitch_metres();
  gen2_range rate;
  gen2_range speed;
  gen2_range intervals;
  const bool haveIntervals = get_lineinterval_range(intervals);
  if (m_quirkFlags.has(gen2_quirk::own_line_rounding)) {
    if (haveIntervals) {
      rate = rate_of_intervals(intervals, 1);
      speed = rate_of_intervals(intervals, pitch);
    }
  } else {
    if (!get_linerate_range(rate)) rate = {};
    if (!get_linespeed_range(speed)) speed = haveIntervals ? rate_of_intervals(intervals, pitch) : gen2_range{};
  }
  const bool tdi = get_sensor_mode() == sensor::tdi;
  const bool internal = value_of(prop_index::trigger_source) == propvalue::trigger_source::internal;
  const auto offer = [&](zyra_property& property, const gen2_range& range) {
    if (range.maximum <= 0) return;
    if (tdi) {
      property.set_attribute(internal ? k_tdiSettable : k_tdiShown);
      property.set_effective(internal);
      property.set_range(range.minimum, range.maximum, range.step);
    } else {
      property.set_attribute(k_tdiShown);
      property.set_effective(false);
      property.set_range(range.maximum, range.maximum, 0);
    }
    property.set_default(range.maximum);
  };
  offer(property_at(prop_index::internal_line_rate), rate);
  offer(property_at(prop_index::internal_line_speed), speed);
}

// A triggered camera takes its next trigger once the frame, or at least its shortest frame, has
// passed and two lines more; without the line's length the figure is hidden.
void viewiidc2coax::read_coax_timing(const timing_modes& modes) {
  zyra_property& exposure = property_at(prop_index::timing_exposure);
  if (exposure.is_readable()) exposure.set_value(propvalue::timing_exposure::rolling, 0, true);
  zyra_property& readout = property_at(prop_index::timing_readout_time);
  double seconds = 0;
  if (get_sensor_readout_time(seconds)) {
    readout.set_value(seconds, 0, true);
  } else {
    readout.set_attribute(k_hidden);
  }
  property_at(prop_index::timing_cyclic_trigger_period).set_value(0, 0, true);
  property_at(prop_index::timing_min_trigger_blanking).set_value(0, 0, true);
  double interval = 0;
  const bool intervalRead = get_frame_interval(interval);
  zyra_property& minInterval = property_at(prop_index::timing_min_trigger_interval);
  double shortest = 0;
  if (!get_min_frame_interval(shortest) || shortest <= 0) {
    minInterval.set_attribute(k_hidden);
  } else if (const std::optional<double> unit = m_regmap->get_frame_interval_scale()) {
    double wait = 0;
    if (!modes.freerun) wait = (is_trigger_combination_valid() ? interval : shortest) + 2 * *unit;
    minInterval.set_value(std::max(shortest, wait), 0, true);
  } else {
    minInterval.set_attribute(k_hidden);
    minInterval.set_value(readout.get_value(), 0, true);
  }
  if (intervalRead) show_frame_interval(interval);
  if (offers_tdi()) {
    read_tdi_line_timing();
    return;
  }
  zyra_property& lineInterval = property_at(prop_index::internal_line_interval);
  zyra_property& lineSpeed = property_at(prop_index::internal_line_speed);
  if (!lineInterval.is_readable() || !lineSpeed.is_readable()) return;
  const double unit = m_regmap->get_frame_interval_scale().value_or(0);
  lineInterval.set_value(unit, 0, true);
  lineSpeed.set_value(unit > 0 ? pixel_pitch_metres() / unit : 0, 0, true);
}

void viewiidc2coax::read_tdi_line_timing() {
  zyra_property& lineRate = property_at(prop_index::internal_line_rate);
  zyra_property& lineSpeed = property_at(prop_index::internal_line_speed);
  const double pitch = pixel_pitch_metres();
  double interval = 0;
  if (m_quirkFlags.has(gen2_quirk::own_line_rounding)) {
    if (!get_lineinterval(interval)) return;
    if (lineRate.is_readable()) lineRate.set_value(reciprocal(interval), 0, true);
    if (lineSpeed.is_readable()) lineSpeed.set_value(pitch * reciprocal(interval), 0, true);
    return;
  }
  double read = 0;
  if (lineRate.is_readable()) lineRate.set_value(get_linerate(read) ? read : 0, 0, true);
  if (!lineSpeed.is_readable()) return;
  if (get_linespeed(read)) {
    lineSpeed.set_value(read, 0, true);
  } else {
    lineSpeed.set_value(get_lineinterval(interval) ? pitch * reciprocal(interval) : 0, 0, true);
  }
}

}  // namespace zyra
