// The remaining Z50117 models and the Z50131 family: exposures on a grid of lines after a start,
// on the counted lines of a table, on counts of a pixel clock, or on the "AET" command's own step
// and significant digits.
#include <algorithm>
#include <array>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/count_grid_models.h"
#include "vexa/timing/exposure_stepping.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/step_table.h"

namespace zyra {

namespace {

// --- Z50117NZ1 ---

constexpr int32_t k_nz1_start_clocks = 201;
constexpr int32_t k_nz1_line_clocks = 660;
constexpr int32_t k_nz1_frame_lines = 3120;
constexpr std::array<timingstep, 3> k_nz1_frame = {{
    {k_counted_step, 1, 0, 0, 0, k_nz1_start_clocks},
    {k_counted_step, 3112, 0, 0, 0, k_nz1_line_clocks},
    {},
}};

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_Z50117NZ1() { return std::make_unique<timinginfo_Z50117NZ1>(); }

double timinginfo_Z50117NZ1::snap_to_grid(const vexa_camstate& camera, double time) const {
  double clock = camera.m_timingClock;
  // The camera takes whole clocks after the start before it counts lines.
  int32_t after_start = saturate_count(std::trunc(clock * time - k_nz1_start_clocks));
  double n = std::ceil(after_start / double(k_nz1_line_clocks));
  double t = clock_seconds(n * k_nz1_line_clocks + k_nz1_start_clocks, camera);
  timing_range aet = aet_time_range(camera);
  return std::max(std::min(floor_to(t, aet.step), aet.max), aet.min);
}

std::optional<double> timinginfo_Z50117NZ1::get_exposuretime(const vexa_camstate& camera) const {
  return snap_to_grid(camera, camera.m_cmdAETTime.get_value());
}
bool timinginfo_Z50117NZ1::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  timing_range aet = aet_time_range(camera);
  range = {snap_to_grid(camera, aet.min), snap_to_grid(camera, aet.max), clock_seconds(k_nz1_line_clocks, camera)};
  return true;
}
timing_status timinginfo_Z50117NZ1::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  out = snap_to_grid(camera, time);
  return timing_status::done;
}
std::optional<double> timinginfo_Z50117NZ1::get_linetime(const vexa_camstate& camera) const {
  return clock_seconds(double(k_nz1_frame_lines) * k_nz1_line_clocks, camera);
}
std::optional<double> timinginfo_Z50117NZ1::get_readouttime(const vexa_camstate&) const { return 0.0; }
std::optional<double> timinginfo_Z50117NZ1::get_readoutdelay(const vexa_camstate&) const { return 0.0; }
std::optional<double> timinginfo_Z50117NZ1::get_extraframetime(const vexa_camstate&) const { return 0.0; }
std::optional<double> timinginfo_Z50117NZ1::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}
rounding_limits timinginfo_Z50117NZ1::get_roundinglimits(const vexa_camstate& camera) const {
  return aet_rounding_limits(camera);
}
timing_table timinginfo_Z50117NZ1::get_sequence(sequence_kind, const vexa_camstate&) const { return k_nz1_frame; }

// --- Z50117-10 ---

namespace {

constexpr int32_t k_10_line_clocks = 2200;
constexpr int32_t k_10_frame_extra_lines = 45;
constexpr std::array<timingstep, 6> k_10_frame = {{
    {k_readout_step, 0, 0, 0, 0, 1289},
    {k_counted_step, 0, 0, 1, 0, k_10_line_clocks},
    {k_counted_step, 44, 0, 0, 0, k_10_line_clocks},
    {k_counted_step, 1, 0, 0, 0, 3111},
    {k_end_step, 0, 0, 0, 0, k_10_line_clocks},
    {},
}};

// The modes whose shortest exposure is the frame: a synchronous trigger, or a level or edge with
// the trigger gate open, and the start mode with "ATC" 'O'.
bool exposure_floor_is_frame(const vexa_camstate& camera) {
  const cmd_char& amd = camera.m_cmdAMD;
  int32_t emd = camera.m_cmdEMD.get_effectivevalue();
  bool gated = camera.m_cmdATG.is_value('O');
  if (amd.is_value('E')) return emd == 'S' || ((emd == 'E' || emd == 'L') && gated);
  return amd.is_value('S') && camera.m_cmdATC.is_value('O');
}

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_Z50117_10() { return std::make_unique<timinginfo_Z50117_10>(); }

timing_status timinginfo_Z50117_10::snap_to_sequence(const vexa_camstate& camera, double x, double& t) const {
  base_terms terms(*this, camera);
  if (!terms.context().area) return timing_status::no_area;
  std::optional<int32_t> lines = terms.strict_lines(x);
  if (lines && *lines > 0) {
    t = terms.lines(*lines);
    return timing_status::done;
  }
  t = round_up_to(t, get_roundinglimits(camera).quantum);
  return timing_status::done;
}

std::optional<double> timinginfo_Z50117_10::get_exposuretime(const vexa_camstate& camera) const {
  double t = camera.m_cmdAETTime.get_value();
  snap_to_sequence(camera, t, t);
  return t;
}

bool timinginfo_Z50117_10::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  timing_range aet = aet_time_range(camera);
  range = {aet.min, aet.max, clock_seconds(k_10_line_clocks, camera)};
  snap_to_sequence(camera, aet.min, range.min);
  snap_to_sequence(camera, aet.max, range.max);
  if (exposure_floor_is_frame(camera)) range.min = get_linetime(camera).value_or(0);
  return true;
}

std::optional<double> timinginfo_Z50117_10::get_linetime(const vexa_camstate& camera) const {
  const cmd_char& smd = camera.m_cmdSMD;
  int32_t lines = smd.is_value('N') || smd.is_value('S') ? camera.m_sensorHeight : camera.m_cmdSVW.get_adjustedvalue();
  return clock_seconds((double(lines) + k_10_frame_extra_lines) * k_10_line_clocks, camera);
}

timing_status timinginfo_Z50117_10::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  base_terms terms(*this, camera);
  if (!terms.context().area) return timing_status::no_area;
  double min = camera.m_cmdAETTime.get_range().min;
  rounding_limits limits = get_roundinglimits(camera);
  double q = limits.quantum;
  double snapped;
  if (std::optional<int32_t> lines = terms.strict_lines(time); lines && *lines > 0) {
    snapped = terms.lines(*lines);
  } else {
    snapped = std::min(round_up_to(time, q), limits.maxTime);
  }
  // The camera realises half a step less than the grid point it is given.
  out = std::min(std::max(snapped - q / 2, min), limits.maxTime);
  return timing_status::done;
}

std::optional<double> timinginfo_Z50117_10::get_extraframetime(const vexa_camstate& camera) const {
  if (!camera.is_external_mode()) return 0.0;
  bool fixed = camera.m_capFlags.has_any(capability::grabber_timed_exposure | capability::fixed_frame_interval);
  double exposure = fixed ? camera.m_fixedFrameInterval : get_exposuretime(camera).value_or(0);
  double line = camera.m_lineTime;
  return line > 0 && line > exposure ? line - exposure : 0.0;
}

std::optional<double> timinginfo_Z50117_10::get_readouttime(const vexa_camstate&) const { return 0.0; }
std::optional<double> timinginfo_Z50117_10::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}
rounding_limits timinginfo_Z50117_10::get_roundinglimits(const vexa_camstate& camera) const {
  return aet_rounding_limits(camera);
}
timing_table timinginfo_Z50117_10::get_sequence(sequence_kind, const vexa_camstate&) const { return k_10_frame; }

// --- Z50117-34C-01 ---

namespace {

constexpr double k_fast_pixel_clock = 48e6;  // Hz with "SSP" 'H'
constexpr double k_slow_pixel_clock = 40e6;  // with "SSP" 'S'
constexpr double k_count_offset_clocks = 887.52;
constexpr double k_count_unit_clocks = 129;
constexpr double k_count_tolerance = 1e-10;
// The frame: per line 129 (fast) or 516 (slow) pixel clocks, one line more, and a fixed tail.
constexpr double k_fast_line_clocks = 129;
constexpr double k_fast_frame_tail = 4.8375e-5;  // s
constexpr double k_slow_line_clocks = 516;
constexpr double k_slow_frame_tail = 7.74e-5;

constexpr timinginfo_Z50117_34C_01::count_limits_by_speed k_34c_limits{
    .minFast = 3, .maxFast = 372087, .minSlow = 13, .maxSlow = 310071};
constexpr timinginfo_Z50117_34C_01::count_limits_by_speed k_34c_limits_early{
    .minFast = 366, .maxFast = 372087, .minSlow = 304, .maxSlow = 310071};

double counts_to_time(int64_t n, double pixel_clock) {
  return (static_cast<double>(n) * k_count_unit_clocks + k_count_offset_clocks) / pixel_clock;
}

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_Z50117_34C_01() {
  return std::make_unique<timinginfo_Z50117_34C_01>(k_34c_limits);
}
std::unique_ptr<timinginfo> new_timinginfo_Z50117_34C_01early() {
  return std::make_unique<timinginfo_Z50117_34C_01>(k_34c_limits_early);
}

double timinginfo_Z50117_34C_01::get_pixelclock(const vexa_camstate& camera) const {
  if (camera.m_cmdSSP.is_value('H')) return k_fast_pixel_clock;
  if (camera.m_cmdSSP.is_value('S')) return k_slow_pixel_clock;
  return camera.m_timingClock;
}

std::optional<timinginfo_Z50117_34C_01::count_pair> timinginfo_Z50117_34C_01::counts(
    const vexa_camstate& camera) const {
  if (camera.m_cmdSSP.is_value('H')) return count_pair{m_limits.minFast, m_limits.maxFast};
  if (camera.m_cmdSSP.is_value('S')) return count_pair{m_limits.minSlow, m_limits.maxSlow};
  return std::nullopt;
}

// The time of the whole counts that a time takes, within the scan speed's counts.
std::optional<double> timinginfo_Z50117_34C_01::counted_time(const vexa_camstate& camera, double time) const {
  std::optional<count_pair> pair = counts(camera);
  if (!pair) return std::nullopt;
  double p = get_pixelclock(camera);
  double n = std::ceil((time * p - k_count_offset_clocks) / k_count_unit_clocks - k_count_tolerance);
  int64_t clamped = std::clamp<int64_t>(saturate_count(n), pair->min, pair->max);
  return counts_to_time(clamped, p);
}

std::optional<double> timinginfo_Z50117_34C_01::get_exposuretime(const vexa_camstate& camera) const {
  return counted_time(camera, camera.m_cmdAETTime.get_value());
}

timing_status timinginfo_Z50117_34C_01::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  std::optional<double> t = counted_time(camera, time);
  if (!t) return timing_status::not_supported;
  timing_range aet = aet_time_range(camera);
  out = std::max(std::min(*t, aet.max), aet.min);
  return timing_status::done;
}

bool timinginfo_Z50117_34C_01::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  std::optional<count_pair> pair = counts(camera);
  if (!pair) return false;
  double p = get_pixelclock(camera);
  range = {counts_to_time(pair->min, p), counts_to_time(pair->max, p), camera.m_cmdAETTime.get_range().step};
  return true;
}

std::optional<double> timinginfo_Z50117_34C_01::get_linetime(const vexa_camstate& camera) const {
  bool subarray = camera.m_cmdSVW.is_supported() && camera.m_cmdSMD.is_value('A');
  double lines = subarray ? camera.m_cmdSVW.get_adjustedvalue() : camera.m_sensorHeight;
  double p = get_pixelclock(camera);
  if (camera.m_cmdSSP.is_value('H')) return (k_fast_line_clocks * lines + k_fast_line_clocks) / p + k_fast_frame_tail;
  if (camera.m_cmdSSP.is_value('S')) return (k_slow_line_clocks * lines + k_slow_line_clocks) / p + k_slow_frame_tail;
  return std::nullopt;
}

timing_status timinginfo_Z50117_34C_01::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  // The camera rounds to the nearest step, so a remainder above half a step is the next one.
  timing_range aet = aet_time_range(camera);
  return step_on_grid(time, a, aet, aet.step / 2);
}

std::optional<double> timinginfo_Z50117_34C_01::get_readouttime(const vexa_camstate&) const { return 0.0; }
std::optional<double> timinginfo_Z50117_34C_01::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}
rounding_limits timinginfo_Z50117_34C_01::get_roundinglimits(const vexa_camstate& camera) const {
  return aet_rounding_limits(camera);
}

// --- Z50131 ---

namespace {

constexpr double k_z50131_line_clocks = 2704;  // per sensor line
constexpr double k_z50131_frame_clocks = 16;
constexpr double k_z50131_11v021_line_time = 0.05535;  // s
constexpr double k_shutter_open_extra = 5.5e-6;        // s with "ASH" 'G'
constexpr double k_shutter_closed_extra = 2e-7;
constexpr double k_step_shave = 100;  // the -51 takes a hundredth of a step off the count

double z50131_linetime(const vexa_camstate& camera) {
  return clock_seconds(k_z50131_line_clocks * camera.m_sensorHeight + k_z50131_frame_clocks, camera);
}

// A time outside the range goes to its end unrounded; one inside is rounded up to the digits.
double round_within(const vexa_camstate& camera, const timing_range& range, double x) {
  if (x < range.min) return range.min;
  if (x > range.max) return range.max;
  return timinginfo_Z50131_11::round_to_digits(camera, x).value_or(x);
}

}  // namespace

std::optional<double> timinginfo_Z50131_11::round_to_digits(const vexa_camstate& camera, double x) {
  int32_t digits = camera.m_cmdAETTime.get_modeword();
  if (digits < 1) return std::nullopt;
  std::optional<double> q = significant_unit(x, camera.m_cmdAETTime.get_range().step, digits);
  if (!q) return std::nullopt;
  double f = std::floor(x / *q);
  return x - f * *q > k_grid_tolerance ? (f + 1) * *q : f * *q;
}

std::unique_ptr<timinginfo> new_timinginfo_Z50131_51() { return std::make_unique<timinginfo_Z50131_51>(); }

std::optional<double> timinginfo_Z50131_51::get_exposuretime(const vexa_camstate& camera) const {
  timing_range range = aet_time_range(camera);
  double v = camera.m_cmdAETTime.get_value();
  if (!(range.step > 0)) return v;
  double m = std::ceil((v - range.min) / range.step - range.step / k_step_shave);
  return m * range.step + range.min;
}
bool timinginfo_Z50131_51::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = aet_time_range(camera);
  return true;
}
timing_status timinginfo_Z50131_51::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  out = round_within(camera, aet_time_range(camera), time);
  return timing_status::done;
}
std::optional<double> timinginfo_Z50131_51::get_linetime(const vexa_camstate& camera) const {
  return z50131_linetime(camera);
}
std::optional<double> timinginfo_Z50131_51::get_readouttime(const vexa_camstate&) const { return 0.0; }
std::optional<double> timinginfo_Z50131_51::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}
rounding_limits timinginfo_Z50131_51::get_roundinglimits(const vexa_camstate& camera) const {
  return aet_rounding_limits(camera);
}
timing_table timinginfo_Z50131_51::get_sequence(sequence_kind, const vexa_camstate&) const { return {}; }

std::unique_ptr<timinginfo> new_timinginfo_Z50131_11() { return std::make_unique<timinginfo_Z50131_11>(); }

std::optional<double> timinginfo_Z50131_11::get_exposuretime(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_value();
}
bool timinginfo_Z50131_11::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = aet_time_range(camera);
  // Reading the frame ahead of the exposure makes the frame the shortest exposure.
  if (camera.m_cmdSMD.is_value('D') || camera.m_cmdASH.is_value('R')) {
    double line = z50131_linetime(camera);
    range.min = round_to_digits(camera, line).value_or(line);
  }
  return true;
}
timing_status timinginfo_Z50131_11::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  timing_range range;
  get_exposurerange(camera, range);
  out = round_within(camera, range, time);
  return timing_status::done;
}
std::optional<double> timinginfo_Z50131_11::get_linetime(const vexa_camstate& camera) const {
  return z50131_linetime(camera);
}
std::optional<double> timinginfo_Z50131_11::get_readouttime(const vexa_camstate& camera) const {
  if (camera.m_cmdASH.is_value('R')) return 0.0;
  return z50131_linetime(camera);
}
std::optional<double> timinginfo_Z50131_11::get_extraframetime(const vexa_camstate& camera) const {
  if (camera.m_cmdAMD.is_value('N')) return 0.0;
  return camera.m_cmdASH.is_value('G') ? k_shutter_open_extra : k_shutter_closed_extra;
}
std::optional<timing_range> timinginfo_Z50131_11::get_extratimerange(const vexa_camstate& camera) const {
  double extra = get_extraframetime(camera).value_or(0);
  return timing_range{extra, extra, 0};
}
std::optional<double> timinginfo_Z50131_11::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}
timing_table timinginfo_Z50131_11::get_sequence(sequence_kind, const vexa_camstate&) const { return {}; }

std::unique_ptr<timinginfo> new_timinginfo_Z50131_11v021() { return std::make_unique<timinginfo_Z50131_11v021>(); }

std::optional<double> timinginfo_Z50131_11v021::get_exposuretime(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_value();
}
bool timinginfo_Z50131_11v021::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = aet_time_range(camera);
  return true;
}
timing_status timinginfo_Z50131_11v021::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  timing_range range = aet_time_range(camera);
  if (time < range.min) {
    out = range.min;
  } else if (time > range.max) {
    out = range.max;
  } else {
    out = round_up_onto_grid(time, range.min, range.step);
  }
  return timing_status::done;
}
std::optional<double> timinginfo_Z50131_11v021::get_linetime(const vexa_camstate&) const {
  return k_z50131_11v021_line_time;
}
std::optional<double> timinginfo_Z50131_11v021::get_readouttime(const vexa_camstate&) const { return 0.0; }
std::optional<double> timinginfo_Z50131_11v021::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}

}  // namespace zyra
