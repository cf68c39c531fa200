// The internal timing group: the camera's timing figures (readout time, shortest trigger interval
// and blanking, cyclic trigger period, how exposures overlap) and the internal frame and line
// timing the host may set. A frame interval is realised through the output's pre-sync delay; a
// line interval through the camera's line clocks, or in the line mode directly.
#include <algorithm>
#include <array>

#include "iidc2/common/attribute_words.h"
#include "iidc2/common/line_clocks.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace sensor = propvalue::sensor_mode;

constexpr double k_micrometre = 1e-6;
// Settable with its value brought into range; the line speed also keeps its requested value.
constexpr flags<prop_attr> k_settable = flags<prop_attr>::from_word(0x820000);
constexpr flags<prop_attr> k_settableSpeed = flags<prop_attr>::from_word(0xC20000);

// A frame interval change moves the exposure range and the output's timing.
constexpr flags<prop_group> k_frameDependents = prop_group::timing | prop_group::exposure | prop_group::output_trigger;
constexpr flags<prop_group> k_lineDependents = k_frameDependents | prop_group::trigger;

// The camera types whose exposures always roll.
constexpr std::array<int32_t, 6> k_rollingTypes = {
    gen2_camera_type::z50169, gen2_camera_type::z50183, gen2_camera_type::z50184,
    gen2_camera_type::z50197, gen2_camera_type::z50210, gen2_camera_type::z50209,
};

double reciprocal(double x) { return x > 0 ? 1 / x : 0; }

}  // namespace

// The detector's pixel height in metres: while the view opens its property is not read yet.
double viewiidc2base::pixel_pitch_metres() {
  if (m_opening) {
    const std::optional<std::array<double, 2>> size = m_regmap->get_image_detector_size();
    return size ? (*size)[1] * k_micrometre : 0;
  }
  return property_at(prop_index::image_detector_pixel_height).get_value() * k_micrometre;
}

result viewiidc2base::set_internaltiming_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (is_frame_timing(property)) return set_frame_timing(property, value);
  return set_line_timing(property, value);
}

bool viewiidc2base::is_frame_timing(const zyra_property& property) {
  return &property == &property_at(prop_index::internal_frame_interval) ||
         &property == &property_at(prop_index::internal_frame_rate);
}

// The frame interval, given as itself or as a rate, realised through the output's pre-sync delay.
result viewiidc2base::set_frame_timing(zyra_property& property, double value) {
  zyra_property& frame = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  if (value <= 0) return ZYRAERR_INVALIDPARAM;  // no interval without a rate, nor a rate without one
  const double interval = &property == &frame ? value : 1 / value;
  const result applied = apply_prehsync(frame, interval);
  if (applied.failed()) return applied;
  double taken = 0;
  if (get_frame_interval(taken)) {
    frame.set_value(taken, 0, true);
    rate.set_value(reciprocal(taken), 0, true);
  }
  // Each keeps the other's request, so that either can program the interval again.
  (&property == &frame ? rate : frame).set_aux_value(1 / value);
  m_changes.raise(k_frameDependents);
  return applied;
}

// The line interval, given as itself or as the speed of a pixel row across the detector.
result viewiidc2base::set_line_timing(zyra_property& property, double value) {
  zyra_property& lineInterval = property_at(prop_index::internal_line_interval);
  zyra_property& lineSpeed = property_at(prop_index::internal_line_speed);
  if (&property != &lineInterval && &property != &lineSpeed) return ZYRAERR_NOTSUPPORT;
  const bool speed = &property == &lineSpeed;
  const double pitch = pixel_pitch_metres();
  if (value <= 0 || (speed && pitch <= 0)) return ZYRAERR_INVALIDPARAM;
  const double interval = speed ? pitch / value : value;
  if (is_sensormode_line()) {
    if (!set_lineinterval(interval)) return ZYRAERR_INVALIDPARAM;
    property.set_value(value, 0, true);
  } else if (const result written = write_line_clocks(property, interval, speed); written.failed()) {
    return written;
  }
  if (is_progressive_or_dls()) apply_prehsync(property, 0).ignore();  // the frame follows where it can
  m_changes.raise(k_lineDependents);
  return ZYRA_OK;
}

// The line interval as whole line clocks within HORIZONTAL LINE NUMBER's range; the property shows
// the interval, or the speed, that the clocks give.
result viewiidc2base::write_line_clocks(zyra_property& property, double interval, bool speed) {
  gen2_range lines;
  double divisor = 0;
  if (get_hlinenumber_range(lines).failed()) return ZYRAERR_INVALIDPARAM;
  if (!get_lineperiod_divisor(divisor) || divisor < 1) return ZYRAERR_INVALIDPARAM;
  const double count = line_clock_count(interval, divisor, std::min(lines.minimum, lines.maximum),
                                        std::max(lines.minimum, lines.maximum));
  if (const result written = set_hlinenumber(count); written.failed()) return written;
  const double taken = count / divisor;
  property.set_value(speed ? pixel_pitch_metres() / taken : taken, 0, true);
  return ZYRA_OK;
}

result viewiidc2base::update_internaltiming_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const int32_t mode = get_sensor_mode();
  const timing_modes modes{
      .area = mode == sensor::area || mode == sensor::split_view || mode == sensor::photon_number_resolving,
      .progressive = is_progressive_or_dls(),
      .line = mode == sensor::line,
      .freerun = is_freerun(),
  };
  if (attributes) publish_internal_timing(modes);
  if (values) read_internal_timing(modes);
  update_timing_properties(values, attributes);
  return ZYRA_OK;
}

void viewiidc2base::publish_internal_timing(const timing_modes& modes) {
  for (const uint32_t figure : {prop_index::timing_readout_time, prop_index::timing_cyclic_trigger_period,
                                prop_index::timing_min_trigger_blanking, prop_index::timing_min_trigger_interval}) {
    property_at(figure).set_attribute(iidc2_attr::figure);
  }
  if (std::find(k_rollingTypes.begin(), k_rollingTypes.end(), get_cameratype()) != k_rollingTypes.end()) {
    zyra_property& exposure = property_at(prop_index::timing_exposure);
    exposure.set_attribute(iidc2_attr::figure);
    const int32_t rolling[] = {propvalue::timing_exposure::rolling};
    exposure.set_valuelist(rolling);
  }
  zyra_property& frame = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  zyra_property& lineRate = property_at(prop_index::internal_line_rate);
  zyra_property& lineInterval = property_at(prop_index::internal_line_interval);
  zyra_property& lineSpeed = property_at(prop_index::internal_line_speed);
  if (modes.line) {
    const auto offer = [](zyra_property& property, const gen2_range& range) {
      property.set_attribute(iidc2_attr::figure);
      if (range.maximum > range.minimum) property.add_attribute(k_settable);
      property.set_range(range.minimum, range.maximum, range.step);
      property.set_default(range.maximum);
    };
    gen2_range range;
    if (get_linerate_range(range)) offer(lineRate, range);
    if (get_lineinterval_range(range)) offer(lineInterval, range);
  } else {
    publish_frame_timing(modes, true);
    publish_line_interval_limits();
  }
  property_at(prop_index::timing_cyclic_trigger_period).set_effective(modes.area);
  property_at(prop_index::timing_min_trigger_blanking).set_effective(!modes.freerun);
  property_at(prop_index::timing_min_trigger_interval).set_effective(!modes.freerun);
  frame.set_effective(modes.freerun && modes.area);
  rate.set_effective(modes.freerun && modes.area);
  lineRate.set_effective(modes.freerun && modes.line);
  lineSpeed.set_effective(modes.freerun && (modes.line || modes.progressive));
  lineInterval.set_effective(modes.freerun && (modes.line || modes.progressive));
}

// The frame interval is settable only on a camera that times its frames by lines, and only while
// it runs free in such a mode; a range without room leaves nothing to set.
void viewiidc2base::publish_frame_timing(const timing_modes& modes, bool equalBoundsFixed) {
  zyra_property& frame = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  for (zyra_property* p : {&frame, &rate}) {
    p->set_attribute(iidc2_attr::figure);
    if (offers_progressive_or_dls()) {
      if (modes.progressive && modes.freerun) {
        p->add_attribute(k_settable);
      } else {
        p->remove_attribute(k_settable);
      }
    }
  }
  gen2_range range;
  if (!get_frameinterval_range(range)) return;
  frame.set_rangenostep(range.minimum, range.maximum);
  if (range.minimum > 0 && range.maximum > 0) rate.set_rangenostep(1 / range.maximum, 1 / range.minimum);
  if (equalBoundsFixed && range.minimum == range.maximum) {
    frame.remove_attribute(k_settable);
    rate.remove_attribute(k_settable);
  }
}

void viewiidc2base::publish_line_interval_limits() {
  gen2_range limits;
  if (!get_lineinterval_limits(limits)) return;
  zyra_property& lineInterval = property_at(prop_index::internal_line_interval);
  zyra_property& lineSpeed = property_at(prop_index::internal_line_speed);
  if (m_opening) {
    gen2_range lines;
    if (get_hlinenumber_range(lines).succeeded()) {
      lineInterval.set_attribute(iidc2_attr::figure);
      if (m_regmap->get_image_detector_size()) lineSpeed.set_attribute(iidc2_attr::figure);
    }
  }
  if (uses_hline_timing()) {
    if (lineSpeed.is_readable()) lineSpeed.add_attribute(k_settableSpeed);
    lineInterval.add_attribute(k_settable);
  } else {
    lineSpeed.remove_attribute(k_settableSpeed);
    lineInterval.remove_attribute(k_settable);
  }
  lineInterval.set_range(limits.minimum, limits.maximum, limits.step);
  const double pitch = pixel_pitch_metres();
  // A speed range needs intervals that divide: a limit of no duration leaves it as it was.
  if (!lineSpeed.is_readable() || limits.minimum <= 0 || limits.maximum <= 0) return;
  const double shorter = limits.maximum - limits.step;
  const double step = limits.step > 0 && shorter > 0 ? (1 / shorter - 1 / limits.maximum) * pitch : 0;
  lineSpeed.set_range(pitch / limits.maximum, pitch / limits.minimum, step);
}

// A triggered camera takes its next trigger once the frame, or at least its readout, has passed
// and two lines more.
void viewiidc2base::read_internal_timing(const timing_modes& modes) {
  zyra_property& readout = property_at(prop_index::timing_readout_time);
  double shortest = 0;
  if (get_min_frame_interval(shortest)) readout.set_value(shortest, 0, true);
  property_at(prop_index::timing_cyclic_trigger_period).set_value(0, 0, true);
  property_at(prop_index::timing_min_trigger_blanking).set_value(0, 0, true);
  const double unit = get_frameinterval_scale();
  double interval = 0;
  const bool intervalRead = get_frame_interval(interval);
  zyra_property& minInterval = property_at(prop_index::timing_min_trigger_interval);
  if (minInterval.is_readable()) {
    double wait = 0;
    if (!modes.freerun) wait = (is_trigger_combination_valid() ? interval : readout.get_value()) + 2 * unit;
    minInterval.set_value(std::max(readout.get_value(), wait), 0, true);
  }
  zyra_property& exposure = property_at(prop_index::timing_exposure);
  if (exposure.is_readable()) exposure.set_value(propvalue::timing_exposure::rolling, 0, true);
  zyra_property& lineRate = property_at(prop_index::internal_line_rate);
  zyra_property& lineInterval = property_at(prop_index::internal_line_interval);
  zyra_property& lineSpeed = property_at(prop_index::internal_line_speed);
  if (modes.line) {
    double read = 0;
    if (lineRate.is_readable()) lineRate.set_value(get_linerate(read) ? read : 0, 0, true);
    read = 0;
    if (lineInterval.is_readable()) lineInterval.set_value(get_lineinterval(read) ? read : 0, 0, true);
    return;
  }
  if (intervalRead) show_frame_interval(interval);
  if (lineInterval.is_readable()) lineInterval.set_value(unit, 0, true);
  if (lineSpeed.is_readable()) lineSpeed.set_value(unit > 0 ? pixel_pitch_metres() / unit : 0, 0, true);
}

void viewiidc2base::show_frame_interval(double interval) {
  property_at(prop_index::internal_frame_interval).set_value(interval, 0, true);
  property_at(prop_index::internal_frame_rate).set_value(reciprocal(interval), 0, true);
}

}  // namespace zyra
