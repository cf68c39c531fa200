// Exposure, line rate and line speed of a line sensor, and the frame interval and rate they give.
// The camera ties the three together: setting one moves the others, which "TL" reports back. In
// the TDI mode the exposure shown is the camera's times the stages a binned line sees; in the
// frame modes it is counted in "FB" units.
#include <algorithm>
#include <array>
#include <cmath>

#include "linesensor/gen1/line_view.h"
#include "linesensor/gen1/value_queries.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace sm = propvalue::sensor_mode;
namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;

// "LS" counts its speed by the minute and the speed property by the second: 30 in the command is
// shown as 0.5.
constexpr double k_secondsPerMinute = 60;

// The pixel pitch a line travels per line, in metres, by the sensor's pitch code; 0 for a code
// without one. Code 6 has a pitch here although the detector size table has none.
double line_pitch_metres(int32_t code) {
  constexpr std::array<double, 7> k_pitch{0, 0.0004, 0.0008, 0.0016, 0.0002, 0.000048, 0.0003};
  // The code is the index into the table, so code 3 gives 0.0016. Negative codes and those from 7
  // on give 0, like code 0, and update_linetiming_group then offers no line speed.
  return code >= 1 && code < static_cast<int32_t>(k_pitch.size()) ? k_pitch[static_cast<size_t>(code)] : 0;
}
constexpr flags<prop_attr> k_exposureAttributes = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
constexpr flags<prop_attr> k_timingAttributes =
    prop_attr::readable | prop_attr::writable | prop_attr::round_up | prop_attr::not_fixed;
constexpr flags<prop_attr> k_intervalAttributes = prop_attr::readable | prop_attr::round_up | prop_attr::not_fixed;
constexpr flags<prop_attr> k_derivedAttributes = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_deviceSetting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr std::array<int32_t, 2> k_firstExposures{propvalue::trigger_first_exposure::new_,
                                                  propvalue::trigger_first_exposure::current};

}  // namespace

result viewxline::update_exposure_group(const group_changes& changes) {
  xcmdset& s = m_cmdset;
  zyra_property* exposure = prop(pi::exposure_time);
  if (exposure == nullptr) return ZYRA_OK;
  // Outside the TDI mode the factor is 1, so the products below leave the camera's limits as they
  // are. set_exposure_property divides by the same factor on the way back.
  const double r = sensor_mode() == sm::tdi ? tdi_factor() : 1;
  if (!changes.attributes.none()) {
    if (m_opening) {
      const real_limits& range = s.m_cmdET.range();
      exposure->set_attribute(k_exposureAttributes);
      // The host's limits are the camera's times the factor: with a factor of 4, a camera range of
      // 0.001 to 0.01 seconds is shown as 0.004 to 0.04.
      exposure->set_range(range.min * r, range.max * r, range.step * r);
      exposure->set_default(s.m_cmdET.default_value() * r);
      if (s.m_sensorClass == sensor_class::tdi_paced) {
        if (zyra_property* first = prop(pi::trigger_first_exposure)) {
          first->set_attribute(k_deviceSetting);
          first->clear_accessflags();
          first->set_valuelist(k_firstExposures);
          first->set_default(propvalue::trigger_first_exposure::new_);
          first->set_value(propvalue::trigger_first_exposure::new_);
        }
      }
    } else {
      // The timing ranges depend on the vertical binning. They are worked out again when the
      // binning differs from the one they were made for, and this must come before the limits are
      // read.
      if (!s.is_frame_mode() && s.m_timedByParameters && s.m_cmdET.m_rangeBinning != s.vertical_binning())
        s.update_timingranges();
      const range_with_default limits = s.get_exposure_limits();
      // The property is touched only when a limit has really moved. Both sides are multiplied by
      // the same factor, so exact comparison works for values set here earlier.
      if (limits.min * r != exposure->get_min() || limits.max * r != exposure->get_max() ||
          limits.step * r != exposure->get_step())
        exposure->set_range(limits.min * r, limits.max * r, limits.step * r);
      if (limits.initial * r != exposure->get_default()) exposure->set_default(limits.initial * r);
    }
    const bool pacing = is_readable(pi::pace_control_mode) && value_of(pi::pace_control_mode, 1) > 1;
    const bool levelled =
        value_of(pi::trigger_source, 0) == src::external &&
        value_of(pi::trigger_mode, 0) == propvalue::trigger_mode::normal &&
        (value_of(pi::trigger_active, 0) == act::level || value_of(pi::trigger_active, 0) == act::syncreadout);
    // The exposure does not take effect while a pace control mode above 1 is in use, nor with an
    // external level or syncreadout trigger in normal trigger mode.
    exposure->set_effective(!pacing && !levelled);
  }
  if (!changes.values.none()) {
    // The read-back comes first, so that the exposure stored on the next line is the one the
    // camera settled on.
    if (s.m_timedByParameters) read_back_timing(false);
    exposure->set_value(get_effective_exposure());
  }
  return ZYRA_OK;
}

result viewxline::update_linetiming_group(const group_changes& changes) {
  xcmdset& s = m_cmdset;
  zyra_property* rate = prop(pi::internal_line_rate);
  zyra_property* speed = prop(pi::internal_line_speed);
  zyra_property* interval = prop(pi::internal_frame_interval);
  zyra_property* frameRate = prop(pi::internal_frame_rate);
  // The four are worked out from each other, so the group is served as a whole or not at all.
  if (rate == nullptr || speed == nullptr || interval == nullptr || frameRate == nullptr) return ZYRA_OK;
  const range_with_default e = s.get_exposure_limits();
  const bool frameMode = s.is_frame_mode();
  const double pitch = line_pitch_metres(m_identity.report.pitchCode);
  if (!changes.attributes.none()) {
    if (frameMode) {
      frameRate->set_attribute(k_derivedAttributes);
      // Rate and period are reciprocal, so the ends change places: exposures of 0.01 to 0.1
      // seconds give rates of 10 to 100. The test keeps a zero limit out of the division.
      if (e.min > 0 && e.max > 0) frameRate->set_range(1 / e.max, 1 / e.min, 0);
      interval->set_attribute(k_derivedAttributes);
      interval->set_range(e.min, e.max, e.step);
    } else {
      const bool byExposure = is_tdi_class() && !s.m_timedByParameters && e.min > 0 && e.max > 0;
      const real_limits ss = s.m_cmdSS.range();
      // A TDI camera's rates follow its exposure range, inside what "SS" takes: the setter holds a
      // rate to that, so a rate past it would read back as its end.
      const double rateMin = byExposure ? std::max(1 / e.max, ss.min) : ss.min;
      const double rateMax = byExposure ? std::min(1 / e.min, ss.max) : ss.max;
      rate->set_attribute(k_timingAttributes);
      rate->set_range(rateMin, rateMax, ss.step);
      rate->set_default(s.m_cmdSS.default_value());
      if (pitch > 0) {
        const real_limits ls = s.m_cmdLS.range();
        // A binning below 1 is taken as 1, so that it cannot bring the speed range down to zero.
        const double b = std::max(s.vertical_binning(), 1);
        speed->set_attribute(k_timingAttributes);
        // When the exposure sets the range, a speed is binning times pitch times rate: 2 x 0.0004
        // x 1000 gives 0.8 metres a second. Otherwise the limits of "LS" are turned from minutes
        // to seconds.
        speed->set_range(byExposure ? b * pitch * rateMin : ls.min / k_secondsPerMinute,
                         byExposure ? b * pitch * rateMax : ls.max / k_secondsPerMinute, ls.step / k_secondsPerMinute);
        speed->set_default(s.m_cmdLS.default_value() / k_secondsPerMinute);
      }
      const zyra_property* bundle = prop(pi::sensor_mode_line_bundle_height);
      // A frame is a bundle of lines. Without the bundle property it counts as one line that
      // cannot vary, hence the step of 0.
      const double hmin = bundle != nullptr ? std::trunc(bundle->get_min()) : 1;
      const double hmax = bundle != nullptr ? std::trunc(bundle->get_max()) : 1;
      const double hstep = bundle != nullptr ? std::trunc(bundle->get_step()) : 0;
      interval->set_attribute(k_intervalAttributes);
      // The shortest frame has the fewest lines at the shortest exposure, the longest the most
      // lines at the longest. One to 100 lines at 0.0001 to 0.01 seconds give 0.0001 to 1 second,
      // and the frame rates below are the reciprocals.
      interval->set_range(hmin * e.min, hmax * e.max, hstep * e.step);
      frameRate->set_attribute(k_derivedAttributes);
      if (hmin * e.min > 0 && hmax * e.max > 0) frameRate->set_range(1 / (hmax * e.max), 1 / (hmin * e.min), 0);
    }
  }
  if (!changes.values.none()) {
    if (s.m_timedByParameters) read_back_timing(false);
    bool effective = false;
    rate->set_value(s.m_cmdSS.value());
    speed->set_value(s.m_cmdLS.value() / k_secondsPerMinute);
    if (frameMode) {
      // In the frame modes a frame takes the shortest exposure plus the one in effect: 0.02 and
      // 0.08 seconds give 0.1 seconds, or 10 frames a second.
      const double period = s.get_exposure_limits().min + get_effective_exposure();
      if (period > 0) frameRate->set_value(1 / period);
      interval->set_value(period);
    } else {
      effective = is_triggersource_internal();
      // The interval is the number of lines over the line rate: 100 lines at 1000 a second take
      // 0.1 seconds. When the line rate is 0, interval and frame rate keep their last values.
      const double lines = real_of(pi::sensor_mode_line_bundle_height, 1);
      const double lineRate = s.m_cmdSS.value();
      if (lineRate > 0) {
        interval->set_value(lines / lineRate);
        frameRate->set_value(1 / (lines / lineRate));
      }
    }
    // Rate and speed are marked effective only if they can be read, and in the frame modes the
    // flag stays false.
    if (rate->is_readable()) rate->set_effective(effective);
    if (speed->is_readable()) speed->set_effective(effective);
    // This has to come last, because pass_line_period reads the frame interval stored above.
    if (is_timed_channel()) pass_line_period();
  }
  return ZYRA_OK;
}

// A grabber that times the lines itself takes the period of a line bundle and of one line while the
// camera is triggered internally, and 0 otherwise; in the AREA mode a frame takes the shortest
// exposure.
void viewxline::pass_line_period() {
  // Both periods start at 0 and are sent in every case, so leaving the internal trigger also
  // clears what the grabber was given before.
  const bool internal = is_triggersource_internal();
  double bundle = 0;
  double line = 0;
  if (internal && is_sensormode_area()) {
    bundle = m_cmdset.get_exposure_limits().min;
    // The frame's time is shared evenly among the sensor lines: 0.064 seconds over 128 lines is
    // 0.0005 each. With no lines known the period stays 0.
    if (m_cmdset.m_sensorLines > 0) line = bundle / m_cmdset.m_sensorLines;
  } else if (internal) {
    bundle = real_of(pi::internal_frame_interval, 0);
    // No group serves the line interval: it holds what the catalogue gave it.
    if (const zyra_property* interval = prop(pi::internal_line_interval)) line = interval->get_elementvalue(0);
  }
  m_grabber->set_internal_line_rate(bundle).ignore();  // a grabber that does not time keeps its own
  m_grabber->setblock_item1808151(m_captureFormat.source_row_bytes, line).ignore();  // as above
}

result viewxline::set_exposure_property(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  xcmdset& s = m_cmdset;
  if (&property == prop(pi::trigger_first_exposure)) {
    property.set_value(value);
    send_line_count();
    // The first exposure's lines change a paced frame's height, and the image ranges reach it.
    raise(prop_group::image_format | prop_group::timing, prop_group::image_format | prop_group::sensor_mode);
    return ZYRA_OK;
  }
  // Any other property that arrives here is not stored or sent; the timing group is just raised
  // again.
  if (&property != prop(pi::exposure_time)) {
    raise(prop_group::timing, {});
    return ZYRA_OK;
  }
  // The direction handed to set_timing follows the trigger source: forward for the internal one,
  // reverse or stopped for an external one, and the command set's own choice for software.
  line_direction direction = line_direction::forward;
  switch (value_of(pi::trigger_source, src::internal)) {
    case src::external:
      direction = value_of(pi::trigger_active, act::edge) == act::syncreadout ? line_direction::stopped
                                                                              : line_direction::reverse;
      break;
    case src::software:
      direction = s.get_linerate_direction();
      break;
    default:
      break;
  }
  result sent = ZYRA_OK;
  if (s.is_frame_mode() && s.m_cmdFB.is_readable() && s.m_cmdFB.is_writable()) {
    const int_limits& fb = s.m_cmdFB.range();
    // The exposure is counted in units and rounded up, so the result is not shorter than asked:
    // 0.07 seconds in units of 0.02 is 3.5 and becomes 4.
    const double counts = std::ceil(value / s.frame_count_unit());
    // The count is limited while it is still a double, because converting a double beyond the
    // int32_t range is undefined.
    auto n = static_cast<int32_t>(std::clamp(counts, -2147483648.0, 2147483647.0));
    if (fb.step > 1) n += n % fb.step;
    n = std::clamp(n, fb.min, fb.max);
    sent = m_transport.set_xlong1(s.m_cmdFB, n);
  } else {
    real_limits range = s.m_cmdET.range();
    double x = value;
    if (sensor_mode() == sm::tdi) {
      // In the TDI mode the limits and the value are both brought to the camera's own scale before
      // the clamp. With a factor of 4, a requested 0.04 seconds is sent as 0.01.
      const range_with_default limits = s.get_exposure_limits();
      range = {limits.min, limits.max, limits.step};
      x /= tdi_factor();
    }
    sent = set_timing(timing_kind::exposure, direction, std::clamp(x, range.min, range.max));
  }
  if (sent.failed()) return sent;
  // What is stored is the exposure in effect after the command and not the value asked for, so
  // rounding and clamping show up in the property.
  property.set_value(get_effective_exposure());
  raise(prop_group::timing, {});
  return ZYRA_OK;
}

result viewxline::set_linetiming_property(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  xcmdset& s = m_cmdset;
  const bool isRate = &property == prop(pi::internal_line_rate);
  const bool isSpeed = &property == prop(pi::internal_line_speed);
  // Only the rate and the speed can be set in this group; the frame interval and rate are derived
  // from them.
  if (!isRate && !isSpeed) return ZYRAERR_NOTSUPPORT;
  // Zero and negative values are refused before the clamp, which would otherwise turn them into
  // the lowest rate or speed.
  if (value <= 0) return ZYRAERR_INVALIDPARAM;
  const line_direction direction = s.get_linerate_direction();
  if (isRate) {
    const real_limits range = s.m_cmdSS.range();
    const double v = std::clamp(value, range.min, range.max);
    if (const result sent = set_timing(timing_kind::line_rate, direction, v); sent.failed()) return sent;
    property.set_value(v);
  } else {
    const real_limits range = s.m_cmdLS.range();
    // The value is turned to minutes first, since the range of "LS" is in minutes. With a maximum
    // of 24, a request of 0.5 becomes 30, is cut to 24 and is stored as 0.4.
    const double w = std::clamp(value * k_secondsPerMinute, range.min, range.max);
    if (const result sent = set_timing(timing_kind::line_speed, direction, w); sent.failed()) return sent;
    property.set_value(w / k_secondsPerMinute);
  }
  // The exposure is raised along with the timing, because the camera may have moved it to fit the
  // new rate or speed.
  raise(prop_group::timing | prop_group::exposure);
  return ZYRA_OK;
}

result viewxline::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  // The null test must stay ahead of the comparisons: prop can return null too, and a null
  // property would then match a property that is not there.
  if (property == nullptr) return ZYRAERR_INVALIDPARAM;
  const auto word = static_cast<uint32_t>(option);
  if (property == prop(pi::exposure_time))
    return query_exposure(value, m_cmdset, sensor_mode() == sm::tdi ? tdi_factor() : 1, word);
  if (property == prop(pi::internal_line_rate)) return query_line_rate(value, m_cmdset.m_cmdSS.range(), word);
  if (property == prop(pi::internal_line_speed)) return query_line_speed(value, m_cmdset.m_cmdLS.range(), word);
  return viewbase::query_propertyvalue(property, value, option);
}

}  // namespace zyra
