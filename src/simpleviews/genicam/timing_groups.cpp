// The timing groups of the GenICam view: exposure time, the line interval shown as a line rate
// and as the interval of a bundle of lines, the sensor temperature and the gain. The line
// interval is a count of Mult / Div seconds; the exposure is a float in its own unit.
#include <cmath>

#include "platform/time.h"
#include "simpleviews/genicam/feature_tables.h"
#include "simpleviews/genicam/genicam_view.h"
#include "simpleviews/genicam/group_attributes.h"
#include "simpleviews/genicam/timing_features.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The value list the property gets in update_exposure_group when the camera has both features
// behind the control.
constexpr int32_t k_rateControls[] = {line_rate_control::sync_exposure, line_rate_control::prioritize_linerate};
// The camera is asked for its temperature at most once a second.
constexpr int64_t k_temperatureAgeMs = 999;

// Divides the counter by whole ticks per millisecond: at 10,000,000 ticks per second the divisor
// is 10,000, so a count of 50,000,000 gives 5000. A frequency below 1000 would make that divisor
// 0, so 1 is used instead. A frequency of 0 or less gives 0.
int64_t now_ms() {
  const int64_t frequency = platform::performance_frequency();
  return frequency > 0 ? platform::performance_counter() / (frequency / 1000 > 0 ? frequency / 1000 : 1) : 0;
}

// Only the yes or no of the lookup counts here; the description it fills is dropped.
bool has_feature(grabbase3& grabber, const char* name, feature_type type) {
  feature_description description;
  return genicam_feature_info(grabber, name, type, description);
}

}  // namespace

// The setters of exposure and line rate take this as their control argument, so while the property
// is not effective they are told there is no control to switch.
rate_control_state viewgenicam::line_rate_control() {
  zyra_property& control = property_at(prop_index::internal_line_rate_control);
  if (!control.is_effective()) return std::nullopt;
  return control.get_int();
}

// Both factors start at 1, the value for no binning, so the result stays usable as a multiplier if
// the call leaves them alone.
int32_t viewgenicam::vertical_binning() {
  int32_t horizontal = 1;
  int32_t vertical = 1;
  get_currentbinning(horizontal, vertical);
  return vertical;
}

// Attributes come before values in this group, because the value reads further down test
// is_readable() and is_effective(), which the attribute step has just settled.
result viewgenicam::update_exposure_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  zyra_property& control = property_at(prop_index::internal_line_rate_control);
  const bool internal = value_of(prop_index::trigger_source) == trigger_code::source_internal;
  if (attributes && has_feature(*m_grabber, "AcquisitionLineRateEnable", feature_type::boolean) &&
      has_feature(*m_grabber, "ExposureMode", feature_type::enumeration)) {
    control.set_attribute(gc_attr::with_choice(gc_attr::readable, internal));
    control.set_valuelist(k_rateControls);
    control.set_default(line_rate_control::sync_exposure);
    // Effective only under the internal trigger; under any other source line_rate_control()
    // therefore answers none.
    control.set_effective(internal);
  }
  if (values && control.is_readable()) {
    int32_t code = 0;
    // A failed read keeps the value the property already had.
    if (genicam_get_linerate_control(*m_grabber, code)) control.set_value(code);
  }
  zyra_property& exposure = property_at(prop_index::exposure_time);
  if (attributes) {
    double min = 0, max = 0, step = 0;
    // A failed read becomes the range 0 to 0, which the tests below treat like a fixed exposure:
    // nothing to choose, so not writable.
    if (!genicam_exposure_time_range(*m_grabber, min, max, step)) min = max = step = 0;
    // The whole attribute and the default are laid down only while opening. Later updates touch
    // just the writable bit, so the other bits and the default from opening survive a change of
    // range.
    if (m_opening) {
      exposure.set_attribute(gc_attr::with_choice(gc_attr::exposure, min != max));
      double seconds = 0;
      if (genicam_get_exposure_time(*m_grabber, seconds)) exposure.set_default(seconds);
    } else if (min != max) {
      exposure.add_attribute(prop_attr::writable);
    } else {
      exposure.remove_attribute(prop_attr::writable);
    }
    exposure.set_range(min, max, step);
    // With an invalid trigger combination the exposure is not effective, and the value step below
    // then leaves the camera unasked.
    exposure.set_effective(is_trigger_combination_valid());
  }
  if (values && exposure.is_readable() && exposure.is_effective()) {
    double seconds = 0;
    if (genicam_get_exposure_time(*m_grabber, seconds)) exposure.set_value(seconds, 0, true);
  }
  return ZYRA_OK;
}

// Derives three properties from the one line interval: the line rate, the frame interval of a
// bundle of lines and its reciprocal, the frame rate. The value half ends by telling the grabber
// how to pace itself, so it must run after the properties it reads have been refreshed.
result viewgenicam::update_linerate_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  zyra_property& rate = property_at(prop_index::internal_line_rate);
  zyra_property& frameRate = property_at(prop_index::internal_frame_rate);
  zyra_property& frameInterval = property_at(prop_index::internal_frame_interval);
  zyra_property& bundleHeight = property_at(prop_index::sensor_mode_line_bundle_height);
  const bool line = is_line_sensor();
  // Taken once from the property, so the range and the value below are worked out from the same
  // bundle height.
  const bundle_height bundle{
      .value = bundleHeight.get_elementvalue(0), .min = bundleHeight.get_min(), .max = bundleHeight.get_max()};
  if (attributes) {
    feature_description interval;
    const bool exists = genicam_feature_info(*m_grabber, "AcquisitionLineInterval", feature_type::unknown, interval) &&
                        interval.access != feature_mode::absent;
    // A feature that exists but is not available at the moment keeps its attributes and merely
    // stops being effective; an absent one leaves the properties untouched.
    const bool available = exists && interval.access != feature_mode::not_available;
    if (line && exists) {
      for (zyra_property* property : {&frameRate, &frameInterval}) {
        property->set_attribute(gc_attr::fixed_value);
        property->set_effective(available);
      }
      // Starting from the present limits keeps the old range when the camera is not asked.
      double dmin = frameInterval.get_min();
      double dmax = frameInterval.get_max();
      double step = 0;
      if (available && bundleHeight.is_readable()) genicam_bundle_time_range(*m_grabber, bundle, dmin, dmax, step);
      // The reciprocal swaps the ends: intervals from 0.001 to 0.1 seconds become rates from 10 to
      // 1000 Hz. The test for positive limits keeps the division away from zero.
      if (dmin > 0 && dmax > 0) frameRate.set_range(1.0 / dmax, 1.0 / dmin, 0);
      frameInterval.set_range(dmin, dmax, 0);
    }
    if (exists) {
      const bool directlyWritable =
          interval.access == feature_mode::write_only || interval.access == feature_mode::read_write;
      const bool underSync = control_is_sync_exposure();
      // Under SYNC EXPOSURETIME the interval may not be writable itself, yet the rate is still
      // offered as writable, because genicam_set_line_rate is handed the control state and
      // switches the control before it writes.
      rate.set_attribute(gc_attr::with_choice(gc_attr::line_rate, directlyWritable || (available && underSync)));
      rate.set_effective(available);
      double min = rate.get_min(), max = rate.get_max(), step = rate.get_step();
      if (available) genicam_line_rate_range(*m_grabber, min, max, step);
      rate.set_range(min, max, step);
      // The default is the fastest rate of the range just set, so it moves whenever that range
      // does.
      rate.set_default(max);
    }
  }
  if (!values) return ZYRA_OK;
  if (frameInterval.is_readable()) {
    // Stays 0 when there is no line sensor or no readable bundle height, and that 0 is then what
    // the grabber receives below.
    double seconds = 0;
    if (line && bundleHeight.is_readable() &&
        genicam_get_bundle_time(*m_grabber, bundle, vertical_binning(), seconds) && seconds > 0) {
      frameRate.set_value(1.0 / seconds);
      frameInterval.set_value(seconds);
    }
    m_grabber->set_internal_line_rate(seconds).ignore();  // a grabber without pacing ignores it
  }
  double hertz = 0;
  if (rate.is_readable() && genicam_get_line_rate(*m_grabber, hertz)) rate.set_value(hertz);
  if (on_genicam_bridge()) {
    // Pacing needs all three: the internal trigger, an enable mode other than burst, and a line
    // sensor. Otherwise both calls below pass 0.
    const bool paced = value_of(prop_index::trigger_source) == trigger_code::source_internal &&
                       value_of(prop_index::trigger_enable_active) != trigger_code::enable_burst && line;
    // Read from the property, so it is the rate refreshed a few lines above.
    const double lineRate = rate.get_elementvalue(0);
    m_grabber->set_internal_line_rate(paced ? frameInterval.get_elementvalue(0) : 0).ignore();  // as above
    // One row of binned data spans several sensor lines: binning 2 at 50,000 lines per second
    // gives 2 / 50,000 = 0.00004 seconds. A rate of 0 gives a period of 0 instead of a division by
    // zero.
    const double period = paced && lineRate > 0 ? vertical_binning() / lineRate : 0;
    m_grabber->setblock_item1808151(m_captureFormat.source_row_bytes, period).ignore();  // as above
  }
  return ZYRA_OK;
}

// An ineffective control has no value and so does not count as SYNC EXPOSURETIME.
bool viewgenicam::control_is_sync_exposure() {
  const rate_control_state control = line_rate_control();
  return control.has_value() && *control == line_rate_control::sync_exposure;
}

// The camera is read here only while opening; after that the value is renewed through
// read_sensortemperature. When the range cannot be read, the attribute and range stay as they
// were.
result viewgenicam::update_temperature_group(const group_changes& changes) {
  zyra_property& temperature = property_at(prop_index::sensor_temperature);
  const bool values = !changes.values.none();
  if (!changes.attributes.none()) {
    double min = 0, max = 0, step = 0;
    if (get_scaled_range(*m_grabber, genicam::temperature, min, max, step)) {
      temperature.set_attribute(gc_attr::volatile_value);
      temperature.set_range(min, max, step);
    }
  }
  if (values && m_opening && temperature.is_readable()) read_sensortemperature(temperature).ignore();  // kept
  return ZYRA_OK;
}

// Serves the stored temperature while it is fresh and asks the camera once it has aged past
// k_temperatureAgeMs. Any other property is turned away.
result viewgenicam::read_sensortemperature(zyra_property& property) {
  if (property.get_id() != property_at(prop_index::sensor_temperature).get_id()) return ZYRAERR_NOTIMPLEMENT;
  const int64_t now = now_ms();
  // Within the age limit this stored value is what gets set again below.
  double value = property.get_value();
  // Never read yet: the first request always asks the camera.
  if (!m_temperatureTime || now - *m_temperatureTime > k_temperatureAgeMs) {
    // Leaves before the time is stamped, so the next request asks the camera again instead of
    // waiting out the age limit.
    if (!get_scaled_value(*m_grabber, genicam::temperature, value)) return ZYRAERR_CAMERAREADFAIL;
    // With a stamp of 5000, a request at 5999 is 999 ms old and still uses the stored value; one
    // at 6000 reads the camera.
    m_temperatureTime = now;
  }
  property.set_value(value, 0, true);
  return ZYRA_OK;
}

result viewgenicam::update_contrastgain_group(const group_changes& changes) {
  zyra_property& gain = property_at(prop_index::contrast_gain);
  if (!changes.attributes.none()) {
    double min = 0, max = 0, step = 0;
    if (get_scaled_range(*m_grabber, genicam::gain, min, max, step)) {
      gain.set_attribute(gc_attr::with_choice(gc_attr::readable, max > min));
      // Limits and step are cut to whole numbers toward zero: 0.5 to 27.9 becomes 0 to 27, and a
      // step below 1 becomes 0. The attribute above is decided on the uncut limits.
      gain.set_range(std::trunc(min), std::trunc(max), std::trunc(step));
      gain.set_effective(true);
      gain.set_default(std::trunc(min));
    }
  }
  double value = 0;
  if (!changes.values.none() && gain.is_readable() && get_scaled_value(*m_grabber, genicam::gain, value)) {
    gain.set_value(value);
  }
  return ZYRA_OK;
}

// ---- Writing ----

result viewgenicam::set_exposure_property(zyra_property& property, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  const uint32_t id = property.get_id();
  if (id == property_at(prop_index::internal_line_rate_control).get_id()) {
    if (!genicam_set_linerate_control(*m_grabber, static_cast<int32_t>(value))) return ZYRAERR_INVALIDPARAM;
    property.set_value(value);
    // The control decides whether the line rate can be written and how an exposure write proceeds,
    // so both groups are raised.
    m_changes.raise(prop_group::timing | prop_group::exposure);
    return ZYRA_OK;
  }
  if (id != property_at(prop_index::exposure_time).get_id()) return ZYRAERR_NOTSUPPORT;
  double stored = value;
  // While the trigger combination is invalid the camera is left alone, but the value is still
  // stored and the call succeeds.
  if (is_trigger_combination_valid()) {
    if (!genicam_set_exposure_time(*m_grabber, line_rate_control(), value)) return ZYRAERR_INVALIDPARAM;
    genicam_get_exposure_time(*m_grabber, stored);  // what the camera made of it, when it tells
  }
  property.set_value(stored);
  // The auxiliary value holds the request, not the camera's answer: asking for 0.01 and reading
  // back 0.00999 stores 0.00999 as the value and 0.01 here.
  if (!property.is_locked()) property.set_aux_value(value);
  m_changes.raise(prop_group::timing | prop_group::exposure);
  return ZYRA_OK;
}

// Writes the rate through the line interval and stores what reads back, which can differ from the
// request because the interval is a whole count of steps. If the read back leaves hertz alone, the
// requested rate is stored.
result viewgenicam::set_linerate_property(zyra_property& property, double value) {
  if (property.get_id() != property_at(prop_index::internal_line_rate).get_id()) return ZYRAERR_NOTSUPPORT;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (!genicam_set_line_rate(*m_grabber, line_rate_control(), value)) return ZYRAERR_INVALIDPARAM;
  double hertz = value;
  genicam_get_line_rate(*m_grabber, hertz);  // the rate the interval gives, when it can be read
  property.set_value(hertz);
  // The exposure is raised too, since the write may have switched the control that ties it to the
  // line.
  m_changes.raise(prop_group::timing | prop_group::exposure);
  return ZYRA_OK;
}

// Unlike exposure and line rate, the gain is not read back: the requested value is stored once the
// camera accepts it.
result viewgenicam::set_contrastgain_property(zyra_property& property, double value) {
  if (property.get_id() != property_at(prop_index::contrast_gain).get_id()) return ZYRAERR_NOTSUPPORT;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (!set_scaled_value(*m_grabber, genicam::gain, value)) return ZYRAERR_INVALIDPARAM;
  property.set_value(value);
  m_changes.raise(prop_group::contrast_gain | prop_group::image_format | prop_group::system);
  return ZYRA_OK;
}

}  // namespace zyra
