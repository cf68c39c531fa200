#include "vexa/timing/formula_models.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/exposure_stepping.h"

namespace zyra {

namespace {

constexpr double k_fake_time = 0.01;  // s
constexpr double k_z50172_line_time = 0.014;
constexpr double k_video_frame = 1.0 / 30.0;
constexpr int32_t k_z50204_line_clocks = 411008;
constexpr double k_clock_tolerance = 1e-10;
constexpr double k_grid_tolerance = 1e-6;
constexpr double k_us = 1e6;

double seconds(double clocks, const vexa_camstate& camera) { return clocks_to_seconds(clocks, camera.m_timingClock); }

timing_range scaled(const cmd_long& command, double per_count, double offset = 0) {
  cmd_long::range r = range_or_empty(command);
  return {r.min * per_count + offset, r.max * per_count + offset, r.step * per_count};
}

timing_range aet_range(const cmd_real& aet) {
  cmd_real::range r = aet.get_range();
  return {r.min, r.max, r.step};
}

// A line-clock count stepped within the "HLN" range, a positive step lengthening the line.
std::optional<int64_t> step_hln_count(const vexa_camstate& camera, int64_t n, int32_t a) {
  cmd_long::range hln = range_or_empty(camera.m_cmdHLN);
  return step_count(n, a, std::max(1, hln.step), hln.min, hln.max);
}

}  // namespace

// --- fake camera ---

std::optional<double> timinginfo_fake::get_readouttime(const vexa_camstate&) const { return 0.0; }
bool timinginfo_fake::get_exposurerange(const vexa_camstate&, timing_range& range) const {
  range = {m_min, m_max, m_step};
  return true;
}
std::optional<double> timinginfo_fake::get_linetime(const vexa_camstate&) const { return m_min; }
std::optional<double> timinginfo_fake::get_minexposure(const vexa_camstate&) const { return m_min; }

// --- standard line sensors ---

std::optional<double> timinginfo_standardline::get_readouttime(const vexa_camstate& camera) const {
  return seconds(m_extraClocks, camera);
}
bool timinginfo_standardline::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = scaled(camera.m_cmdHLN, seconds(1, camera));
  return true;
}
std::optional<double> timinginfo_standardline::get_linetime(const vexa_camstate& camera) const {
  return seconds(double(camera.m_cmdHLN.get_adjustedvalue()) + m_extraClocks, camera) * camera.m_lineBundleHeight;
}
std::optional<double> timinginfo_standardline::get_lineinterval(const vexa_camstate& camera) const {
  return seconds(double(camera.m_cmdHLN.get_adjustedvalue()) + m_extraClocks, camera);
}
std::optional<double> timinginfo_standardline::get_minexposure(const vexa_camstate& camera) const {
  return seconds(camera.m_cmdHLN.get_default(), camera);
}

// --- Z50172 ---

std::optional<double> timinginfo_Z50172_01::get_exposuretime(const vexa_camstate& camera) const {
  return camera.m_cmdFBL.get_adjustedvalue() * m_fblUnit + m_offset;
}
std::optional<double> timinginfo_Z50172_01::get_readouttime(const vexa_camstate&) const { return 0.0; }
bool timinginfo_Z50172_01::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = scaled(camera.m_cmdFBL, m_fblUnit, m_offset);
  return true;
}
std::optional<double> timinginfo_Z50172_01::get_linetime(const vexa_camstate&) const { return k_z50172_line_time; }
std::optional<double> timinginfo_Z50172_01::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdFBL.get_default() * m_fblUnit + m_offset;
}
timing_status timinginfo_Z50172_01::time_to_fblcount(const vexa_camstate& camera, double time, int32_t& count) const {
  double above = time - m_offset;
  double n = std::trunc(above / m_fblUnit);
  if (above > n * m_fblUnit) n += 1;
  count = clamp_to_range(camera.m_cmdFBL, saturate_count(n));
  return timing_status::done;
}
timing_status timinginfo_Z50172_01::step_fblcount(const vexa_camstate& camera, double& time, int32_t a) const {
  int32_t counted = 0;
  if (timing_status status = time_to_fblcount(camera, time, counted); status != timing_status::done) return status;
  cmd_long::range fbl = range_or_empty(camera.m_cmdFBL);
  std::optional<int64_t> n = step_count(counted, a, 1, fbl.min, fbl.max);
  if (!n) return timing_status::out_of_range;
  time = static_cast<double>(*n) * m_fblUnit + m_offset;
  return timing_status::done;
}

// --- Z50155 ---

namespace {
bool line_rate_timing(const vexa_camstate& camera) { return is_letter(camera.m_cmdAMD, 'T'); }
}  // namespace

std::optional<double> timinginfo_Z50155_01::get_exposuretime(const vexa_camstate& camera) const {
  if (line_rate_timing(camera))
    return seconds(double(camera.m_cmdHLN.get_adjustedvalue()) * camera.m_sensorHeight, camera);
  return camera.m_cmdSHT.get_adjustedvalue() * m_shtUnit;
}
std::optional<double> timinginfo_Z50155_01::get_readouttime(const vexa_camstate&) const { return 0.0; }
bool timinginfo_Z50155_01::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = line_rate_timing(camera) ? scaled(camera.m_cmdHLN, seconds(camera.m_sensorHeight, camera))
                                   : scaled(camera.m_cmdSHT, m_shtUnit);
  return true;
}
std::optional<double> timinginfo_Z50155_01::get_linetime(const vexa_camstate& camera) const {
  if (line_rate_timing(camera)) {
    return seconds(double(camera.m_cmdHLN.get_adjustedvalue()) * camera.m_lineBundleHeight, camera);
  }
  return seconds(double(camera.m_sensorHeight + m_extraLine) * m_clocksPerLine, camera);
}
std::optional<double> timinginfo_Z50155_01::get_lineinterval(const vexa_camstate& camera) const {
  if (line_rate_timing(camera) && is_letter(camera.m_cmdTMD, 'E')) {
    return seconds(range_or_empty(camera.m_cmdHLN).min, camera);
  }
  return seconds(camera.m_cmdHLN.get_adjustedvalue(), camera);
}
std::optional<double> timinginfo_Z50155_01::get_minexposure(const vexa_camstate& camera) const {
  if (line_rate_timing(camera)) return seconds(range_or_empty(camera.m_cmdHLN).min, camera) * camera.m_sensorHeight;
  return range_or_empty(camera.m_cmdSHT).min * m_shtUnit;
}
timing_status timinginfo_Z50155_01::time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const {
  count = clamp_to_range(camera.m_cmdSHT, saturate_count(std::ceil(time / m_shtUnit)));
  return timing_status::done;
}
timing_status timinginfo_Z50155_01::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  double clock = camera.m_timingClock;
  int32_t height = camera.m_sensorHeight;
  if (line_rate_timing(camera)) {
    if (height <= 0) return timing_status::not_supported;
    int64_t n = saturate_count(std::ceil(time * clock / height));
    std::optional<int64_t> v = step_hln_count(camera, n, a);
    if (!v) return timing_status::out_of_range;
    time = seconds(static_cast<double>(*v) * height, camera);
    return timing_status::done;
  }
  cmd_long::range sht = range_or_empty(camera.m_cmdSHT);
  std::optional<int64_t> v = step_count(saturate_count(std::ceil(time / m_shtUnit)), a, 1, sht.min, sht.max);
  if (!v) return timing_status::out_of_range;
  time = static_cast<double>(*v) * m_shtUnit;
  return timing_status::done;
}
timing_status timinginfo_Z50155_01::step_linerate(const vexa_camstate& camera, double& rate, int32_t a) const {
  double clock = camera.m_timingClock;
  std::optional<int64_t> v = step_hln_count(camera, saturate_count(std::ceil(clock / rate)), a);
  if (!v || *v <= 0) return timing_status::out_of_range;
  rate = clock / static_cast<double>(*v);
  return timing_status::done;
}

// --- Z50178 ---

std::optional<double> timinginfo_Z50178_10::get_exposuretime(const vexa_camstate& camera) const {
  return seconds(camera.m_cmdHLN.get_adjustedvalue(), camera);
}
std::optional<double> timinginfo_Z50178_10::get_readouttime(const vexa_camstate&) const { return 0.0; }
std::optional<double> timinginfo_Z50178_10::get_readoutdelay(const vexa_camstate&) const { return 0.0; }
bool timinginfo_Z50178_10::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = scaled(camera.m_cmdHLN, seconds(1, camera));
  return true;
}
std::optional<double> timinginfo_Z50178_10::get_minexposure(const vexa_camstate& camera) const {
  return seconds(camera.m_cmdHLN.get_default(), camera);
}
std::optional<double> timinginfo_Z50178_10::get_lineinterval(const vexa_camstate& camera) const {
  if (is_letter(camera.m_cmdAMD, 'E')) return (m_intervalA + m_intervalB) / k_us + seconds(2.0 * m_extraClocks, camera);
  if (is_letter(camera.m_cmdAMD, 'R'))
    return seconds(double(range_or_empty(camera.m_cmdHLN).min) + m_extraClocks, camera);
  return seconds(double(camera.m_cmdHLN.get_adjustedvalue()) + m_extraClocks, camera);
}
std::optional<double> timinginfo_Z50178_10::get_linetime(const vexa_camstate& camera) const {
  timing_context context = read_timing_context(camera);
  if (context.internalMode || !context.externalEdgeMode) {
    return seconds(double(camera.m_cmdHLN.get_adjustedvalue()) + m_extraClocks, camera) * camera.m_lineBundleHeight;
  }
  std::optional<double> exposure = get_exposuretime(camera);
  std::optional<double> interval = get_lineinterval(camera);
  if (!exposure || !interval) return std::nullopt;
  return (*exposure + *interval) * camera.m_lineBundleHeight;
}
timing_status timinginfo_Z50178_10::step_linerate(const vexa_camstate& camera, double& rate, int32_t a) const {
  double clock = camera.m_timingClock;
  cmd_long::range hln = range_or_empty(camera.m_cmdHLN);
  int64_t n =
      rate <= 0 ? hln.max
                : saturate_count(std::trunc(std::ceil((1 / rate - m_extraClocks / clock - k_clock_tolerance) * clock)));
  std::optional<int64_t> v = step_hln_count(camera, n, a);
  if (!v || *v + m_extraClocks <= 0) return timing_status::out_of_range;
  rate = 1 / seconds(double(m_extraClocks) + static_cast<double>(*v), camera);
  return timing_status::done;
}

// --- Z50177 ---

std::optional<double> timinginfo_Z50177_aet::get_exposuretime(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_value();
}
std::optional<double> timinginfo_Z50177_aet::get_readouttime(const vexa_camstate&) const { return 0.0; }
bool timinginfo_Z50177_aet::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = aet_range(camera.m_cmdAETTime);
  return true;
}
std::optional<double> timinginfo_Z50177_aet::get_minexposure(const vexa_camstate& camera) const {
  return std::max(camera.m_cmdAETTime.get_default(), camera.m_cmdAETTime.get_range().min);
}
timing_status timinginfo_Z50177_aet::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  if (time < aet.min) {
    out = aet.min;
  } else if (time > aet.max) {
    out = aet.max;
  } else {
    out = aet.step > 0 ? std::trunc(ceil_steps(time / aet.step)) * aet.step : time;
  }
  return timing_status::done;
}

std::optional<double> timinginfo_Z50177_51E_51::get_linetime(const vexa_camstate& camera) const {
  int32_t clocks = camera.m_cmdCLK.get_adjustedvalue();
  if (clocks <= 0) return std::nullopt;
  double readout =
      (m_clocksPerLine / double(clocks) + m_lineTimeA + m_lineTimeB) * m_lines + m_extraLines * m_lineTimeA;
  double idle = 1 / m_frameRateLimit - (camera.m_cmdAETTime.get_value() + m_exposureAddend + readout);
  return idle > 0 ? readout + idle : readout;
}

namespace {

// Two readout lines, then the exposure lines; only the readout counts in the line time.
constexpr std::array<timingstep, 7> k_z50177_50e_frame = {{
    {0x8000000, 0, 0, 0, 0, 100},
    {0x8000000, 0, 0, 0, 0, 1280},
    {0x5800000, 3, 0, 0, 0, 5},
    {0x5800000, 3, 2, 0, 0, 1047},
    {0x5800000, 0, 0, 2, 0, 1047},
    {0x5800000, 250, -2, -2, 0, 1047},
    {},
}};

}  // namespace

timing_table timinginfo_Z50177_50E_50::get_sequence(sequence_kind, const vexa_camstate&) const {
  // The internal and the triggered frames read out alike.
  return k_z50177_50e_frame;
}

std::optional<double> timinginfo_Z50177_50E_50::get_linetime(const vexa_camstate& camera) const {
  timing_table table = get_sequence(sequence_kind::frame, camera);
  if (table.empty()) return 0.0;
  readoutarea area = read_timing_context(camera).area_or_zero();
  double clocks = 0;
  for (const timingstep& step : table_steps(table)) {
    if (!step.has(step_flag::exposure_part)) clocks += static_cast<double>(resolve_step(step, area).clocks);
  }
  return std::max(seconds(clocks, camera) + camera.m_cmdAETTime.get_value(), 1 / m_frameRateLimit);
}

// --- Z50204 ---

double timinginfo_Z50204_01::round_to_grid(const vexa_camstate& camera, double time) const {
  cmd_real::range aet = camera.m_cmdAETCh.get_range();
  if (time < aet.min) return aet.min;
  if (time > aet.max) return aet.max;
  double clock = camera.m_timingClock;
  double grid = seconds(k_grid_clocks, camera);
  double lines = std::trunc(std::ceil((time - m_exposureOffset) * clock / k_grid_clocks));
  return std::min(lines * grid + m_exposureOffset, aet.max);
}

namespace {

// The exposures of the two channels, read without selecting either: other threads read them
// while the view selects a channel to send.
dual_exposure channel_exposures(const vexa_camstate& camera) {
  const cmd_time_ch& aet = camera.m_cmdAETCh;
  int32_t channels = aet.get_channelcount();
  return {channels >= 1 ? aet.get_channelvalue(1) : aet.get_value(),
          channels >= 2 ? aet.get_channelvalue(2) : aet.get_value()};
}

}  // namespace

std::optional<dual_exposure> timinginfo_Z50204_01::get_dualexposure(const vexa_camstate& camera) const {
  if (!camera.m_cmdAETCh.is_readable()) return std::nullopt;
  dual_exposure both = channel_exposures(camera);
  return dual_exposure{round_to_grid(camera, both.first), round_to_grid(camera, both.second)};
}
std::optional<double> timinginfo_Z50204_01::get_exposuretime(const vexa_camstate& camera) const {
  dual_exposure both = channel_exposures(camera);
  return round_to_grid(camera, std::max(both.first, both.second));
}
std::optional<double> timinginfo_Z50204_01::get_readouttime(const vexa_camstate& camera) const {
  if (is_letter(camera.m_cmdIPR, 'I')) return 0.0;
  dual_exposure both = get_dualexposure(camera).value_or(dual_exposure{});
  double line = get_linetime(camera).value_or(0);
  return std::max(0.0, k_video_frame - (line + std::max(both.first, both.second)));
}
bool timinginfo_Z50204_01::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = aet_range(camera.m_cmdAETCh);
  // The exposure reads back on the line grid: the shortest a host can set is the command's minimum
  // as it lands there.
  range.min = std::min(round_to_grid(camera, range.min), std::max(range.min, range.max));
  return true;
}
std::optional<double> timinginfo_Z50204_01::get_linetime(const vexa_camstate& camera) const {
  return seconds(k_z50204_line_clocks, camera);
}
std::optional<double> timinginfo_Z50204_01::get_minexposure(const vexa_camstate& camera) const {
  return round_to_grid(camera, camera.m_cmdAETCh.get_entrydefault());
}
timing_status timinginfo_Z50204_01::round_channelexposure(const vexa_camstate& camera, double time, int32_t,
                                                          double& out) const {
  cmd_real::range aet = camera.m_cmdAETCh.get_range();
  double grid = seconds(k_grid_clocks, camera);
  double stepped = aet.step > 0 ? std::trunc(std::ceil((time - grid) / aet.step)) * aet.step : time;
  out = std::clamp(stepped, aet.min, std::max(aet.min, aet.max));
  return timing_status::done;
}
timing_status timinginfo_Z50204_01::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  cmd_real::range aet = camera.m_cmdAETCh.get_range();
  if (a != 0 && aet.step == 0) return timing_status::not_supported;
  double clock = camera.m_timingClock;
  double grid = seconds(k_grid_clocks, camera);
  double t = time;
  if (a <= 0) t = std::min(t, aet.max);
  if (a >= 0) t = std::max(t, aet.min);
  double v = aet.step > 0 ? (std::trunc(std::ceil((t - grid) / aet.step)) + a) * aet.step : t;
  double n = std::trunc(std::floor((v - m_exposureOffset) * clock / k_grid_clocks));
  if (v - (n * k_grid_clocks / clock + m_exposureOffset) > std::min(grid / 100, k_grid_tolerance)) n += 1;
  double stepped = n * k_grid_clocks / clock + m_exposureOffset;
  if (a == 0) stepped = std::min(stepped, aet.max);
  if (!std::isfinite(stepped) || stepped < aet.min || stepped > aet.max) return timing_status::out_of_range;
  time = stepped;
  return timing_status::done;
}

// --- creation ---

std::unique_ptr<timinginfo> new_timinginfo_fake() {
  return std::make_unique<timinginfo_fake>(k_fake_time, k_fake_time, 0);
}
std::unique_ptr<timinginfo> new_timinginfo_Y50211demo() { return std::make_unique<timinginfo_Y50211demo>(); }
std::unique_ptr<timinginfo> new_timinginfo_Z50172_01() { return std::make_unique<timinginfo_Z50172_01>(); }
std::unique_ptr<timinginfo> new_timinginfo_Z50155_01(bool extra_line) {
  return std::make_unique<timinginfo_Z50155_01>(extra_line);
}
std::unique_ptr<timinginfo> new_timinginfo_Z50178_10() { return std::make_unique<timinginfo_Z50178_10>(); }
std::unique_ptr<timinginfo> new_timinginfo_Z50177_51E_51() { return std::make_unique<timinginfo_Z50177_51E_51>(); }
std::unique_ptr<timinginfo> new_timinginfo_Z50177_50E_50() { return std::make_unique<timinginfo_Z50177_50E_50>(); }
std::unique_ptr<timinginfo> new_timinginfo_Z50204_01() { return std::make_unique<timinginfo_Z50204_01>(); }

}  // namespace zyra
