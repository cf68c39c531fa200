/*
 * Translates between the host's seconds and hertz and the camera's timing features. The line
 * interval is an integer count, scaled to seconds by a multiplier and a divider; line rate is its
 * reciprocal and bundle time a multiple of it, so all three rest on the same read of count and
 * scale. Exposure time is a floating-point feature, in microseconds or seconds by its unit text.
 * Under sync exposure, the setters for rate and exposure first switch ExposureMode and
 * AcquisitionLineRateEnable, then write the time. Nothing is cached between calls.
 */
#include "simpleviews/genicam/timing_features.h"

#include <cmath>
#include <string_view>

#include "base/value_grid.h"
#include "simpleviews/genicam/feature_access.h"
#include "simpleviews/genicam/feature_tables.h"

namespace zyra {
namespace {

constexpr const char* k_lineInterval = "AcquisitionLineInterval";
constexpr const char* k_lineIntervalMult = "AcquisitionLineIntervalMult";
constexpr const char* k_lineIntervalDiv = "AcquisitionLineIntervalDiv";
constexpr const char* k_exposureTime = "ExposureTime";
constexpr const char* k_exposureMult = "ExposureTimeMult";
constexpr const char* k_exposureDiv = "ExposureTimeDiv";
constexpr const char* k_exposureMode = "ExposureMode";
constexpr const char* k_lineRateEnable = "AcquisitionLineRateEnable";

constexpr std::string_view k_microseconds = "us";
constexpr double k_microsecondsPerSecond = 1000000.0;
constexpr float k_microsecondsPerSecondSingle = 1000000.0F;

// A time that lies exactly on a step can come out a hair below the whole count in binary; this
// lifts it back before the count is truncated. A time between two steps still truncates.
constexpr double k_countLift = 1e-6;
// The grid queries count a value as on a point within a thousandth of a step; the line interval
// takes its place below a value, as the lowest rate not below the one asked for, except at the
// top limit, which keeps the top point.
constexpr grid_rule k_exposureGrid{.onPointDivisor = k_thousandthOfAStep};
constexpr grid_rule k_lineRateGrid{
    .onPointDivisor = k_thousandthOfAStep, .reciprocal = true, .placesBelow = true, .topStays = true};

// The line interval's scale: one raw count is `step` seconds.
bool read_line_scale(grabbase3& grabber, feature_scale& scale) {
  return read_scale(grabber, k_lineIntervalMult, k_lineIntervalDiv, scale);
}

// The raw interval and its scale; all three must be read, and the count be at least 1.
bool read_line_interval(grabbase3& grabber, int64_t& raw, feature_scale& scale) {
  int64_t count = 0;
  // The count is handed out only on success, and one below 1 is refused because
  // genicam_get_line_rate divides by it.
  if (!genicam_get_int(grabber, k_lineInterval, count) || !read_line_scale(grabber, scale) || count < 1) return false;
  raw = count;
  return true;
}

// The raw limits of the line interval; a minimum below 1 counts as 1.
struct raw_limits {
  int64_t min = 0;
  int64_t max = 0;
};
bool read_line_limits(grabbase3& grabber, raw_limits& limits, feature_scale& scale) {
  int64_t raw = 0;
  feature_description description;
  if (!read_line_interval(grabber, raw, scale) ||
      !genicam_feature_info(grabber, k_lineInterval, feature_type::integer, description)) {
    return false;
  }
  // A reported minimum of 0 becomes 1, which keeps the highest line rate, 1 / (min x step),
  // finite. A range of 0 to 0 turns into 1 to 0 and is refused below.
  limits = {.min = std::max<int64_t>(description.intMin, 1), .max = description.intMax};
  return limits.max >= limits.min;
}

// The raw count for a time: seconds x Div / Mult, lifted and truncated; none for a time that no
// count holds.
std::optional<int64_t> raw_count(double seconds, const feature_scale& scale) {
  // With Mult 1 and Div 1000000, a time of 30 microseconds that comes out as 29.9999999999 is
  // lifted to 30.0000009999 and gives 30. A count of 29.5 still gives 29.
  const double count = seconds * static_cast<double>(scale.div) / static_cast<double>(scale.mult) + k_countLift;
  // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
  // The bounds lie just inside the int64_t range of about 9.22e18, outside of which the cast would
  // be undefined.
  if (!(count > -9.2e18 && count < 9.2e18)) return std::nullopt;
  return static_cast<int64_t>(count);
}

bool write_line_interval(grabbase3& grabber, double seconds) {
  int64_t raw = 0;
  feature_scale scale;
  // Only the scale goes into the new count, but the present count must also be readable and at
  // least 1, or nothing is written.
  if (!read_line_interval(grabber, raw, scale)) return false;
  const std::optional<int64_t> count = raw_count(seconds, scale);
  return count.has_value() && genicam_set_int(grabber, k_lineInterval, *count);
}

bool unit_is_microseconds(const feature_description& description) {
  return text_of(description.unit) == k_microseconds;
}

bool is_sync_exposure(rate_control_state control) {
  return control.has_value() && *control == line_rate_control::sync_exposure;
}

std::optional<value_grid> line_interval_grid(grabbase3& grabber) {
  raw_limits limits;
  feature_scale scale;
  if (!read_line_limits(grabber, limits, scale)) return std::nullopt;
  return value_grid::over(static_cast<double>(limits.min) * scale.step, static_cast<double>(limits.max) * scale.step,
                          scale.step);
}

}  // namespace

bool genicam_set_line_interval(grabbase3& grabber, double seconds) { return write_line_interval(grabber, seconds); }

bool genicam_get_line_interval(grabbase3& grabber, double& seconds) {
  int64_t raw = 0;
  feature_scale scale;
  if (!read_line_interval(grabber, raw, scale)) return false;
  seconds = scale.step * static_cast<double>(raw);
  return true;
}

bool genicam_line_interval_range(grabbase3& grabber, double& min, double& max, double& step) {
  raw_limits limits;
  feature_scale scale;
  if (!read_line_limits(grabber, limits, scale)) return false;
  min = static_cast<double>(limits.min) * scale.step;
  max = static_cast<double>(limits.max) * scale.step;
  step = scale.step;
  return true;
}

bool genicam_line_interval_access(grabbase3& grabber, bool& available, bool& writable) {
  feature_description description;
  if (!genicam_feature_info(grabber, k_lineInterval, feature_type::unknown, description)) return false;
  available = description.access != feature_mode::not_available;
  writable = description.access == feature_mode::write_only || description.access == feature_mode::read_write;
  return true;
}

bool genicam_line_interval_access_linemode(grabbase3& grabber, bool line_sensor, bool& available, bool& writable) {
  return line_sensor && genicam_line_interval_access(grabber, available, writable);
}

bool genicam_set_line_rate(grabbase3& grabber, rate_control_state control, double hertz) {
  // Under sync exposure a rate write lets the line rate lead: exposure mode off, line rate on. If
  // either switch is refused, the interval is not touched.
  if (is_sync_exposure(control) &&
      !(genicam_set_enum(grabber, k_exposureMode, "Off") && genicam_set_bool(grabber, k_lineRateEnable, true))) {
    return false;
  }
  // A time between two counts truncates to the shorter interval, so the rate comes out above the
  // one asked for. A rate of 0 gives an infinite time, which raw_count refuses.
  return write_line_interval(grabber, 1.0 / hertz);
}

bool genicam_get_line_rate(grabbase3& grabber, double& hertz) {
  int64_t raw = 0;
  feature_scale scale;
  if (!read_line_interval(grabber, raw, scale)) return false;
  hertz = 1.0 / (scale.step * static_cast<double>(raw));
  return true;
}

bool genicam_line_rate_range(grabbase3& grabber, double& min, double& max, double& step) {
  raw_limits limits;
  feature_scale scale;
  if (!read_line_limits(grabber, limits, scale)) return false;
  const double longest = static_cast<double>(limits.max) * scale.step;
  // The longest interval gives the lowest rate, so the limits change places: counts of 10 to 1000
  // at 1 microsecond give 1000 Hz to 100000 Hz. Rates are not evenly spaced, and the step is the
  // gap at the slow end, 1 / 0.000999 - 1000, about 1.001 Hz; at the fast end the gap is about
  // 9091 Hz.
  min = 1.0 / longest;
  max = 1.0 / (static_cast<double>(limits.min) * scale.step);
  // A range of one interval has no second rate to step to.
  step = limits.max > limits.min ? 1.0 / (longest - scale.step) - 1.0 / longest : 0.0;
  return true;
}

bool genicam_get_bundle_time(grabbase3& grabber, const bundle_height& bundle, int32_t vertical_binning,
                             double& seconds) {
  double interval = 0;
  if (!genicam_get_line_interval(grabber, interval)) return false;
  // The bundle height is cut to whole lines first: 128.7 lines at 10 microseconds with a binning
  // of 2 give 128 x 0.00001 x 2 = 0.00256 s.
  seconds = std::trunc(bundle.value) * interval * vertical_binning;
  return true;
}

bool genicam_bundle_time_range(grabbase3& grabber, const bundle_height& bundle, double& min, double& max,
                               double& step) {
  raw_limits limits;
  feature_scale scale;
  if (!read_line_limits(grabber, limits, scale)) return false;
  min = static_cast<double>(limits.min) * scale.step * bundle.min;
  max = bundle.max * static_cast<double>(limits.max) * scale.step;
  step = scale.step;
  return true;
}

bool genicam_set_linerate_control(grabbase3& grabber, int32_t code) {
  // Both choices start from timed exposure; the enable flag then tells them apart, true for
  // prioritized line rate and false for sync exposure.
  if (!genicam_set_enum(grabber, k_exposureMode, "Timed")) return false;
  if (code == line_rate_control::prioritize_linerate) return genicam_set_bool(grabber, k_lineRateEnable, true);
  if (code == line_rate_control::sync_exposure) return genicam_set_bool(grabber, k_lineRateEnable, false);
  return false;
}

bool genicam_get_linerate_control(grabbase3& grabber, int32_t& code) {
  bool enabled = false;
  feature_text mode{};
  if (!genicam_get_bool(grabber, k_lineRateEnable, enabled) || !genicam_get_enum(grabber, k_exposureMode, mode)) {
    return false;
  }
  const std::string_view text = text_of(mode);
  if (text != "Off" && text != "Timed" && text != "TriggerControlled") return false;
  // Only the flag together with "Timed" means prioritized line rate. The pair that
  // genicam_set_line_rate writes under sync exposure, "Off" with the flag true, therefore still
  // reads as sync exposure; testing the flag alone would make a rate write look like a change of
  // control.
  code = enabled && text == "Timed" ? line_rate_control::prioritize_linerate : line_rate_control::sync_exposure;
  return true;
}

bool genicam_linerate_control_values(grabbase3& grabber, intset& values) {
  feature_description enable;
  feature_description mode;
  if (!genicam_feature_info(grabber, k_lineRateEnable, feature_type::boolean, enable) ||
      !genicam_feature_info(grabber, k_exposureMode, feature_type::enumeration, mode) || mode.answer == 0) {
    return false;
  }
  values.insert(line_rate_control::sync_exposure);
  values.insert(line_rate_control::prioritize_linerate);
  return true;
}

bool genicam_set_exposure_time(grabbase3& grabber, rate_control_state control, double seconds) {
  // The reverse of genicam_set_line_rate: under sync exposure the exposure now leads, with timed
  // mode and line rate off. With another control or none, the mode is left as it is and just the
  // time is written.
  if (is_sync_exposure(control) &&
      !(genicam_set_enum(grabber, k_exposureMode, "Timed") && genicam_set_bool(grabber, k_lineRateEnable, false))) {
    return false;
  }
  feature_description description;
  if (!genicam_feature_info(grabber, k_exposureTime, feature_type::floating, description)) return false;
  // 0.01 s goes out as 10000 when the camera reports "us", and as 0.01 for any other unit text.
  const float scale = unit_is_microseconds(description) ? k_microsecondsPerSecondSingle : 1.0F;
  return genicam_set_float(grabber, k_exposureTime, static_cast<float>(seconds) * scale);
}

bool genicam_get_exposure_time(grabbase3& grabber, double& seconds) {
  float value = 0;
  feature_description description;
  if (!genicam_get_float(grabber, k_exposureTime, value) ||
      !genicam_feature_info(grabber, k_exposureTime, feature_type::floating, description)) {
    return false;
  }
  seconds = unit_is_microseconds(description) ? value / k_microsecondsPerSecond : value;
  return true;
}

bool genicam_exposure_time_range(grabbase3& grabber, double& min, double& max, double& step) {
  feature_description description;
  feature_scale grid;
  if (!genicam_feature_info(grabber, k_exposureTime, feature_type::floating, description) ||
      !read_scale(grabber, k_exposureMult, k_exposureDiv, grid, zero_mult::allowed)) {
    return false;
  }
  // The limits come in the camera's unit and are converted, while the step from Mult and Div is
  // passed on as it is. A zero multiplier is let through above because an exposure is written as a
  // float and never divided by Mult, as raw_count does for the line interval.
  const double unit = unit_is_microseconds(description) ? k_microsecondsPerSecond : 1.0;
  min = description.floatMin / unit;
  max = description.floatMax / unit;
  step = grid.step;
  return true;
}

result genicam_query_exposure_time(grabbase3& grabber, double& seconds, int32_t option) {
  double lo = 0;
  double hi = 0;
  double step = 0;
  if (!genicam_exposure_time_range(grabber, lo, hi, step)) return ZYRAERR_NOTSUPPORT;
  const std::optional<value_grid> grid = value_grid::over(lo, hi, step);
  if (!grid) return ZYRAERR_NOTSUPPORT;
  return query_on_grid(*grid, seconds, option, k_exposureGrid);
}

result genicam_query_line_interval(grabbase3& grabber, double& seconds, int32_t option) {
  const std::optional<value_grid> grid = line_interval_grid(grabber);
  if (!grid) return ZYRAERR_NOTSUPPORT;
  return query_on_grid(*grid, seconds, option, k_lineRateGrid);
}

result genicam_query_line_rate(grabbase3& grabber, double& hertz, int32_t option) {
  // The rate is looked up as an interval and turned back. Where the lookup rounds, with a step of
  // 1 microsecond, 30000 Hz becomes 33.33 microseconds, is placed at 33 and returns as about 30303
  // Hz, which is also what genicam_set_line_rate would reach. On failure hertz keeps its value.
  double interval = 1.0 / hertz;
  ZYRA_TRY(genicam_query_line_interval(grabber, interval, option));
  hertz = 1.0 / interval;
  return ZYRA_OK;
}

}  // namespace zyra
