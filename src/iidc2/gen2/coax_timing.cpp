// The coaxial view's own answers to the camera operations of the groups: what older firmware
// hides, and the timing that the early cameras of the Z50159 family leave to the driver, which
// works it out from the line period.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/value_grid.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// HIGH DYNAMIC RANGE MODE as the map's switch types.
constexpr int32_t k_hdrOff = 1;
// Capability bits a restricted camera withdraws while high dynamic range is off.
constexpr uint32_t k_hdrOnlyPixelFormat = 0x8;
constexpr uint32_t k_hdrOnlyPixelSize = 0x10000;
constexpr uint32_t k_pixelSizeBits = 0x15100;
// LUT ENABLE's on value, and HIGH DYNAMIC RANGE MODE's off value, as capability bits.
constexpr uint32_t k_lutOnBit = 0x2;
constexpr uint32_t k_hdrOffBit = 0x1;
constexpr int32_t k_pixelMono16 = 4;
// The early cameras wait two lines before an exposure, and read four lines at a time with two
// more lines at the end.
constexpr double k_earlyDelayLines = 2;
constexpr int32_t k_earlyLinesPerRead = 4;
constexpr int32_t k_earlyReadoutExtraLines = 2;

}  // namespace

bool viewiidc2coax::hdr_reads_off() {
  const std::optional<int32_t> mode = m_regmap->get_high_dynamic_range_mode();
  return mode.has_value() && *mode == k_hdrOff;
}

result viewiidc2coax::get_pixelformat_caps(uint32_t& caps) {
  caps = m_regmap->get_pixel_format_caps();
  if (caps == 0) return translate_error(ZYRAERR_NOTSUPPORT);
  if (m_featureQuirks.has(coax_feature_quirk::hdr_limits_pixels) && hdr_reads_off()) caps &= ~k_hdrOnlyPixelFormat;
  return ZYRA_OK;
}

result viewiidc2coax::get_pixelsize_caps(uint32_t& caps) {
  caps = supported_values(feature_id::pixel_size).value_or(0) & k_pixelSizeBits;
  if (m_featureQuirks.has(coax_feature_quirk::hdr_limits_pixels) && hdr_reads_off()) caps &= ~k_hdrOnlyPixelSize;
  return ZYRA_OK;
}

result viewiidc2coax::get_coolerfan_caps(uint32_t& caps) {
  if (m_featureQuirks.has(coax_feature_quirk::no_cooler_fan)) return ZYRAERR_NOTSUPPORT;
  return viewiidc2base::get_coolerfan_caps(caps);
}

// With high dynamic range off, a camera with the switch offers no LUT; an unreadable switch
// counts as off.
result viewiidc2coax::get_lutenable_caps(uint32_t& caps) {
  if (m_featureQuirks.has(coax_feature_quirk::no_lut)) return ZYRAERR_NOTSUPPORT;
  if (const result offered = viewiidc2base::get_lutenable_caps(caps); offered.failed()) return offered;
  if (m_featureQuirks.has(coax_feature_quirk::hdr_firmware) &&
      m_regmap->get_high_dynamic_range_mode().value_or(k_hdrOff) == k_hdrOff) {
    caps &= ~k_lutOnBit;
  }
  return ZYRA_OK;
}

// 16-bit pixels keep high dynamic range on.
result viewiidc2coax::get_hdrmode_caps(uint32_t& caps) {
  if (m_featureQuirks.has(coax_feature_quirk::no_hdr)) return ZYRAERR_NOTSUPPORT;
  if (const result offered = viewiidc2base::get_hdrmode_caps(caps); offered.failed()) return offered;
  if (m_featureQuirks.has(coax_feature_quirk::hdr_firmware) && m_regmap->get_pixel_format() == k_pixelMono16) {
    caps &= ~k_hdrOffBit;
  }
  return ZYRA_OK;
}

// On a camera with the high-dynamic-range switch the LUT changes the pixels the camera sends, and
// with them the pixel formats and gains it offers.
result viewiidc2coax::set_intensitylut(zyra_property* property, double value) {
  const result set = viewiidc2base::set_intensitylut(property, value);
  if (set.succeeded() && m_featureQuirks.has(coax_feature_quirk::hdr_firmware) &&
      property == &property_at(prop_index::intensity_lut_mode)) {
    m_changes.raise(prop_group::image_format | prop_group::contrast_gain);
  }
  return set;
}

bool viewiidc2coax::has_lut() { return !m_featureQuirks.has(coax_feature_quirk::no_lut) && viewiidc2base::has_lut(); }

bool viewiidc2coax::has_conversion_factor() {
  return !m_featureQuirks.has(coax_feature_quirk::no_conversion) && viewiidc2base::has_conversion_factor();
}

bool viewiidc2coax::has_conversion_factor2() {
  return !m_featureQuirks.has(coax_feature_quirk::no_conversion) && viewiidc2base::has_conversion_factor2();
}

bool viewiidc2coax::get_exposuredelay(double& seconds) {
  if (viewiidc2base::get_exposuredelay(seconds)) return true;
  if (get_cameratype() != gen2_camera_type::z50159_early) return false;
  seconds = k_earlyDelayLines * get_frameinterval_scale();
  return true;
}

// The early cameras read the lines of the device subarray four at a time.
bool viewiidc2coax::get_sensor_readout_time(double& seconds) {
  if (viewiidc2base::get_sensor_readout_time(seconds)) return true;
  if (get_cameratype() != gen2_camera_type::z50159_early) return false;
  std::array<int32_t, 4> subarray{};
  if (!get_device_subarray(subarray)) return false;
  int32_t horizontal = 1;
  int32_t vertical = 1;
  get_currentbinning(horizontal, vertical);
  const int64_t lines = int64_t{subarray[3]} * vertical / k_earlyLinesPerRead + k_earlyReadoutExtraLines;
  seconds = static_cast<double>(lines) * get_frameinterval_scale();
  return true;
}

bool viewiidc2coax::get_lineperiod_divisor(double& divisor) {
  if (m_regmap->has(feature_id::line_period)) return viewiidc2base::get_lineperiod_divisor(divisor);
  if (get_cameratype() != gen2_camera_type::z50159_early) return false;
  iidc2feature* exposure = m_regmap->feature(feature_id::exposure_time);
  if (exposure == nullptr || !exposure->present()) return false;
  m_regmap->reload(*exposure);
  const numeric_cache* cache = std::get_if<numeric_cache>(&exposure->cache);
  if (cache == nullptr) return false;
  divisor = cache->scale.denominator;
  return true;
}

// A line or TDI frame lasts its bundle of lines.
bool viewiidc2coax::get_frame_interval(double& seconds) {
  if (is_sensormode_line() || is_sensormode_tdi()) {
    const zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
    double line = 0;
    if (!bundle.is_readable() || !get_lineinterval(line)) return false;
    seconds = bundle.get_value() * line;
    return true;
  }
  return viewiidc2base::get_frame_interval(seconds);
}

// The exposure delay may be the driver's own, worked out from the line period; without it or the
// readout the timing properties stay as they were.
void viewiidc2coax::update_timing_properties(bool values, bool attributes) {
  if (!values && !attributes) return;
  double readout = 0;
  double delay = 0;
  if (!get_sensor_readout_time(readout) || !get_exposuredelay(delay)) return;
  show_timing_properties(values, attributes, readout, delay);
}

bool viewiidc2coax::is_z50159_type() const {
  const int32_t type = get_cameratype();
  return type == gen2_camera_type::z50159_early || type == gen2_camera_type::z50159 ||
         type == gen2_camera_type::z50159_60;
}

// The lines the Z50159 family adds to the output's pre-sync delay: one on the early cameras, two on
// the later ones.
int32_t viewiidc2coax::prehsync_extra_lines() const {
  return get_cameratype() == gen2_camera_type::z50159_early ? 1 : 2;
}

// Where the host may set the frame interval, a Z50159 camera's frame lasts its pre-sync lines,
// its readout and its exposure (the later cameras' exposure without its offset); otherwise the
// later cameras take ACQUISITION FRAME INTERVAL's limits.
bool viewiidc2coax::get_frameinterval_range(gen2_range& range) {
  if (!is_z50159_type()) return viewiidc2base::get_frameinterval_range(range);
  const bool settable =
      is_writable(prop_index::internal_frame_rate) || is_writable(prop_index::internal_frame_interval);
  const bool early = get_cameratype() == gen2_camera_type::z50159_early;
  if (!settable && early) return viewiidc2base::get_frameinterval_range(range);
  if (!settable) {
    const std::optional<gen2_range> frame = numeric_range(feature_id::acquisition_frame_interval);
    range = frame.has_value() ? gen2_range{.minimum = frame->minimum, .maximum = frame->maximum, .step = frame->step}
                              : gen2_range{};
    return true;
  }
  const zyra_property& exposureTime = property_at(prop_index::exposure_time);
  double exposure = exposureTime.get_value();
  if (!early) exposure -= exposure_offset().value_or(0);
  double readout = 0;
  get_sensor_readout_time(readout);
  const double line = get_frameinterval_scale();
  gen2_range delay;
  if (get_prehsyncdelay_range(delay).failed()) delay = {};
  const double extra = prehsync_extra_lines();
  range = {.minimum = (delay.minimum + extra) * line + readout + exposure,
           .maximum = (delay.maximum + extra) * line + readout + exposure,
           .step = exposureTime.get_step()};
  double shortest = 0;
  if (get_min_frame_interval(shortest) && shortest > range.minimum) range.minimum = shortest;
  return true;
}

// The output's pre-sync delay of a Z50159 camera covers what the frame interval leaves beyond its
// pre-sync lines, exposure and readout when running free, the trigger delay else.
result viewiidc2coax::apply_prehsync(const zyra_property& changed, double value) {
  if (!is_z50159_type()) return viewiidc2base::apply_prehsync(changed, value);
  const bool early = get_cameratype() == gen2_camera_type::z50159_early;
  if (early ? !is_progressive_or_dls() : !uses_hline_timing()) return ZYRAERR_UNREACH;
  double readout = 0;
  get_sensor_readout_time(readout);
  const double line = get_frameinterval_scale();
  const double interval = &changed == &property_at(prop_index::internal_frame_interval)
                              ? value
                              : property_at(prop_index::internal_frame_interval).get_value();
  const std::optional<prehsync_counts> counts = read_prehsync_counts();
  if (!counts.has_value()) return translate_error(ZYRAERR_INVALIDPARAM);
  const auto [delayRange, count, base] = *counts;
  double slack = 0;
  if (is_freerun()) {
    double exposure = property_at(prop_index::exposure_time).get_value();
    if (!early) exposure -= exposure_offset().value_or(0);
    const double frame = static_cast<double>(base + prehsync_extra_lines()) * line + exposure + readout;
    slack = std::max(0.0, interval - frame);
  } else {
    if (!is_triggersource_external() && !is_triggersource_software() && !is_triggersource_masterpulse()) {
      return ZYRAERR_UNREACH;
    }
    if (!early && (&changed == &property_at(prop_index::internal_line_interval) ||
                   &changed == &property_at(prop_index::internal_line_speed))) {
      return ZYRA_OK;
    }
    slack = is_triggersource_software() ? 0 : property_at(prop_index::trigger_delay).get_value();
  }
  if (line <= 0) return translate_error(ZYRAERR_INVALIDPARAM);  // a line of no duration sets no count
  return write_prehsync(delayRange, count, base, slack, line);
}

// ---- Line-interval grid ----

// The grid is that of ACQUISITION LINE INTERVAL; a camera that gives it no step rounds nothing.
// A line interval less than a thousandth of a step above a grid point counts as on it. A rate
// rounded as an interval (`reciprocal`) chooses its neighbour and counts its steps on the rate
// scale, and on a camera whose rates round down takes the point below.
result viewiidc2coax::round_line_interval(double& value, int32_t option, bool reciprocal) {
  const std::optional<iidc2rangeinfo> range = m_regmap->get_line_interval_range();
  if (!range.has_value()) return ZYRAERR_NOTSUPPORT;
  const std::optional<value_grid> grid =
      value_grid::over(std::min(range->minimum, range->maximum), std::max(range->minimum, range->maximum), range->step);
  if (!grid || !std::isfinite(value)) return ZYRA_OK;
  return query_on_grid(*grid, value, option,
                       {.onPointDivisor = k_thousandthOfAStep,
                        .reciprocal = reciprocal,
                        .placesBelow = reciprocal && m_quirkFlags.has(gen2_quirk::rate_rounds_down)});
}

// In LINE and TDI modes the exposure is the line interval, over the region's lines in TDI (as its
// range and setter count it): the interval goes onto its grid and comes back as the exposure. LINE
// mode's range and setter take the interval alone, so its exposure is not divided: over the
// region's lines it would come back a whole region's lines of intervals long, outside its range.
result viewiidc2coax::query_exposure_value(zyra_property& property, double& value, int32_t option) {
  if (!is_sensormode_line() && !is_sensormode_tdi())
    return viewiidc2base::query_exposure_value(property, value, option);
  const double lines = is_sensormode_tdi() ? m_regionDataHeight : 1;
  if (lines < 1) return ZYRAERR_INVALIDVALUE;  // no interval without the region's lines
  double interval = value / lines;
  ZYRA_TRY(round_line_interval(interval, option, false));
  value = interval * lines;
  return ZYRA_OK;
}

// A line rate or speed goes onto the grid as the interval it stands for, and comes back as the
// rate or speed of the chosen interval.
result viewiidc2coax::query_linerate_value(zyra_property& /*property*/, double& value, int32_t option) {
  return query_as_line_interval(1, value, option);
}

result viewiidc2coax::query_linespeed_value(zyra_property& /*property*/, double& value, int32_t option) {
  const double pitch = pixel_pitch_metres();
  if (!(pitch > 0)) return ZYRAERR_INVALIDPARAM;
  return query_as_line_interval(pitch, value, option);
}

result viewiidc2coax::query_as_line_interval(double per_interval, double& value, int32_t option) {
  if (!(value > 0)) return ZYRAERR_INVALIDPARAM;  // no interval without a rate or a speed
  double interval = per_interval / value;
  if (const result rounded = round_line_interval(interval, option, true); rounded.failed()) return rounded;
  if (!(interval > 0)) return ZYRAERR_OUTOFRANGE;
  value = per_interval / interval;
  return ZYRA_OK;
}

}  // namespace zyra
