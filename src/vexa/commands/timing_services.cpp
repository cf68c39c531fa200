// What the host sees of the timing model: its exposure against the camera's own, the exposure and
// line-interval ranges, the frame interval, cycle time and frame overhead, the USW and USO times,
// and the count ranges that follow the model. Without a model these give nothing and zero times.
#include <algorithm>
#include <cmath>
#include <span>

#include "vexa/commands/camera_state.h"

namespace zyra {

namespace {

constexpr double k_video_frame = 1.0 / 30;  // s, the shortest exposure of readout class 42
constexpr int32_t k_video_readout_class = 42;
constexpr int32_t k_svb_floor_threshold = 81;  // "SVB" above this raises the shortest line
constexpr int32_t k_svb_floor_clocks_per_unit = 30;
constexpr int32_t k_svb_floor_base_clocks = 570;
constexpr double k_line_interval_max = 0.01;  // s, the line-rate kinds without "HLN"
constexpr double k_line_interval_step = 1e-6;
constexpr int32_t k_type_svb_floor = 92;
constexpr int32_t k_type_line_trigger = 139;
// The line-grid cameras whose "HLN" period the host sets: the Z50117-22 types and the Z50145.
constexpr int32_t k_types_hln_period[] = {102, 105, 118};
// The types whose setups give "SHT" a range of its own that the model does not replace.
constexpr int32_t k_types_own_sht_range[] = {26, 80, 121, 122, 123};

bool is_one_of(int32_t type, std::span<const int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Clocks over the timing clock; no clock gives 0, never infinity.
double per_clock(double clocks, double clock) { return clock > 0 ? clocks / clock : 0; }

bool amd_line_or_window(const vexa_camstate& camera) {
  return camera.m_cmdAMD.is_value('L') || camera.m_cmdAMD.is_value('D');
}
bool lsm_started(const vexa_camstate& camera) { return camera.m_cmdLSM.is_value('I') || camera.m_cmdLSM.is_value('S'); }

// The shortest line that "SVB" allows: 30 clocks per unit above 81, plus 570.
int32_t svb_floor_clocks(int32_t svb) { return k_svb_floor_clocks_per_unit * svb + k_svb_floor_base_clocks; }

}  // namespace

// --- the terms the services share ---

// The frames that one host exposure covers in the frame-summing modes: "FSN" + 1, or "IFN" while
// "IPR" is 'I'. A camera reporting no frames counts as one.
int32_t vexa_camstate::frame_multiplier(bool with_start_mode) const {
  if (!is_modecode_2to25()) return 1;
  if (!is_internal_mode() && !(with_start_mode && is_start_mode())) return 1;
  int32_t n = 1;
  if (m_cmdFSN.is_readable()) {
    n = m_cmdFSN.get_adjustedvalue() + 1;
  } else if (m_cmdIFN.is_readable() && m_cmdIPR.is_value('I')) {
    n = m_cmdIFN.get_adjustedvalue();
  }
  return std::max(n, 1);
}

// The same on the way back to the host, where "IPR" is not looked at.
int32_t vexa_camstate::internal_frame_multiplier() const {
  if (!is_modecode_2to25() || !is_internal_mode()) return 1;
  int32_t n = 1;
  if (m_cmdFSN.is_readable()) {
    n = m_cmdFSN.get_adjustedvalue() + 1;
  } else if (m_cmdIFN.is_readable()) {
    n = m_cmdIFN.get_adjustedvalue();
  }
  return std::max(n, 1);
}

bool vexa_camstate::has_fixed_frame_interval() const {
  return m_capFlags.has_any(capability::grabber_timed_exposure | capability::fixed_frame_interval);
}

// The exposure of the frame: the fixed interval on the grabber-timed models, else the model's.
double vexa_camstate::model_exposure() const {
  if (has_fixed_frame_interval()) return m_fixedFrameInterval;
  return m_timing ? timing_value(m_timing->get_exposuretime(*this)) : 0;
}

double vexa_camstate::model_readoutdelay() const {
  if (!m_timing) return m_readoutDelay;
  return m_timing->get_readoutdelay(*this).value_or(m_readoutDelay);
}

// The line interval where it replaces the line time, else the line time.
double vexa_camstate::cycle_line_time() const {
  if (!m_timing) return 0;
  if (uses_lineinterval()) return timing_value(m_timing->get_lineinterval(*this));
  return timing_value(m_timing->get_linetime(*this));
}

// The line and window modes started from the camera add the "OPH" lines beyond the first value's
// minimum to a frame.
double vexa_camstate::line_extension_time(double sum) const {
  std::optional<double> interval = m_timing->get_lineinterval(*this);
  if (!amd_line_or_window(*this) || !lsm_started(*this) || !interval) return sum;
  int32_t minimum = m_cmdOPH.get_range(0).value_or(cmd_long::range{0, 0, 0}).min;
  return double(m_cmdOPH.get_adjustedvalue(0) - minimum) * *interval + sum;
}

// --- exposure translation ---

bool vexa_camstate::to_internal_exposure(double host_time, double& out) const {
  if (!m_timing) return false;
  double x = host_time;
  if (is_modecode_2to25() && is_internal_mode()) x /= frame_multiplier(false);
  double line = timing_value(m_timing->get_linetime(*this));
  double readout = timing_value(m_timing->get_readouttime(*this));
  if (m_exposureTimingKind == exposure_timing_kind::line_time_only) return false;
  if (!is_internal_mode() && !is_external_mode()) return false;
  if (!counts_overlap_part()) {
    out = x - readout;
  } else if (is_exposureconv3() && is_modecode_2to25()) {
    out = x - line;
  } else if (!m_capFlags.has(capability::section3_time)) {
    out = x - readout;
  } else {
    double section = timing_value(m_timing->get_sequence3time(*this));
    out = x == line ? section : x - line + section;
  }
  return true;
}

bool vexa_camstate::from_internal_exposure(double internal_time, double& out) const {
  if (!m_timing) return false;
  double x = internal_time;
  double line = timing_value(m_timing->get_linetime(*this));
  double readout = timing_value(m_timing->get_readouttime(*this));
  if (m_exposureTimingKind == exposure_timing_kind::line_time_only) {
    out = line;
    return true;
  }
  if (!is_internal_mode() && !is_external_mode()) return false;
  double host;
  if (!counts_overlap_part()) {
    host = readout + x;
  } else if (is_exposureconv3() && is_modecode_2to25()) {
    host = line + x;
  } else if (!m_capFlags.has(capability::section3_time)) {
    host = std::max(line, readout + x);
  } else {
    double section = timing_value(m_timing->get_sequence3time(*this));
    host = section > x ? line : line + x - section;
  }
  out = host * internal_frame_multiplier();
  return true;
}

bool vexa_camstate::get_timing_exposurerange(timing_range& range) const {
  range = {};
  return m_timing && m_timing->get_exposurerange(*this, range);
}

bool vexa_camstate::get_exposure_range(timing_range& range) const {
  range = {};
  if (!m_timing) return false;
  m_timing->get_exposurerange(*this, range);
  double line = timing_value(m_timing->get_linetime(*this));
  double readout = timing_value(m_timing->get_readouttime(*this));
  if (get_readout_class() == k_video_readout_class && !m_cmdIPR.is_value('I')) {
    range.min = k_video_frame;
    range.max = std::max(range.max + line, range.min);
  } else if (!counts_overlap_part()) {
    range.min += line;
    range.max += line;
  } else if (is_lsm_internal_or_start()) {
    double delay = model_readoutdelay();
    if (amd_line_or_window(*this) && m_cmdOPH.is_supported() && lsm_started(*this)) {
      double interval = 0;
      get_lineinterval(interval);
      double frame = model_exposure() + line + delay;
      cmd_long::range oph = m_cmdOPH.get_range(0).value_or(cmd_long::range{0, 0, 0});
      int32_t first = std::max(oph.min, m_cmdOPH.get_adjustedvalue(1));
      range.min = frame;
      range.max = double(oph.max - first) * interval + frame;
    } else {
      range.min += delay + line;
      range.max += delay + line;
    }
  } else if (range.min == range.max) {
    double fixed = line > range.min + readout ? line : range.min + readout;
    range.min = range.max = fixed;
  } else if (line > range.min + readout) {
    range.min = line;
    range.max = std::max(range.max, line);
  } else {
    range.min += readout;
  }
  if (m_cmdPET.is_readable()) {
    double pet = m_cmdPET.get_value();
    range.min += pet;
    range.max += pet;
    range.step += pet;
  }
  double n = frame_multiplier(true);
  range = {range.min * n, range.max * n, range.step * n};
  return true;
}

double vexa_camstate::get_min_exposure() const {
  if (m_minExposure > 0 && !is_usw_mode()) return m_minExposure;
  return m_timing ? timing_value(m_timing->get_minexposure(*this)) : 0;
}

bool vexa_camstate::round_exposure(double time, double& out) const {
  if (!m_timing || m_timing->round_exposure(*this, time, out) != timing_status::done) return false;
  cmd_real::range aet = m_cmdAETTime.get_range();
  out = std::min(std::max(out, aet.min), aet.max);
  return true;
}

bool vexa_camstate::round_channelexposure(double time, int32_t channel, double& out) const {
  if (!m_timing || m_timing->round_channelexposure(*this, time, channel, out) != timing_status::done) return false;
  cmd_real::range aet = m_cmdAETCh.get_range();
  out = std::min(std::max(out, aet.min), aet.max);
  return true;
}

bool vexa_camstate::step_exposure(double& time, int32_t step) const {
  if (!m_timing) return false;
  timing_status status = m_timing->step_exposure(*this, time, step);
  return status == timing_status::done || status == timing_status::not_supported;
}

bool vexa_camstate::step_linerate(double& rate, int32_t step) const {
  return m_timing && m_timing->step_linerate(*this, rate, step) == timing_status::done;
}

bool vexa_camstate::exposure_to_shtcount(double time, int32_t& count) const { return time_to_shtcount(time, count); }
bool vexa_camstate::time_to_shtcount(double time, int32_t& count) const {
  return m_timing && m_timing->time_to_shtcount(*this, time, count) == timing_status::done;
}
bool vexa_camstate::exposure_to_hlnclocks(double time, int32_t& clocks) const {
  return m_timing && m_timing->time_to_hlnclocks(*this, time, clocks) == timing_status::done;
}
bool vexa_camstate::exposure_to_fblcount(double time, int32_t& count) const {
  return m_timing && m_timing->time_to_fblcount(*this, time, count) == timing_status::done;
}
bool vexa_camstate::exposure_to_framecount(double time, frames_and_lines& out) const {
  return m_timing && m_timing->time_to_framecount(*this, time, out) == timing_status::done;
}

// --- timing measures ---

bool vexa_camstate::get_exposuretime(double& out) const {
  if (has_fixed_frame_interval()) {
    out = m_fixedFrameInterval;
    return true;
  }
  if (!m_timing) return false;
  std::optional<double> time = m_timing->get_exposuretime(*this);
  if (time) out = *time;
  return time.has_value();
}

bool vexa_camstate::get_dualexposure(dual_exposure& out) const {
  if (!m_timing) {
    out = {};
    return false;
  }
  if (has_fixed_frame_interval()) {
    out = {m_fixedFrameInterval, m_fixedFrameInterval};
    return true;
  }
  std::optional<dual_exposure> both = m_timing->get_dualexposure(*this);
  if (both) out = *both;
  return both.has_value();
}

bool vexa_camstate::get_timetriple(time_triple& out) const {
  auto triple = [](exposure_kind kind) {
    return kind == exposure_kind::triple_counts || kind == exposure_kind::triple_or_line_interval;
  };
  if (!m_timing || !(triple(m_exposureKindInternal) || triple(m_exposureKindExternal))) return false;
  std::optional<time_triple> times = m_timing->get_timetriple(*this);
  if (times) out = *times;
  return times.has_value();
}

bool vexa_camstate::get_readouttime(double& out) const {
  out = 0;
  if (!m_timing) return false;
  std::optional<double> time = m_timing->get_readouttime(*this);
  out = time.value_or(0);
  return time.has_value();
}

bool vexa_camstate::get_sequence3time(double& out) const {
  if (!m_capFlags.has(capability::section3_time)) {
    out = 0;
    return true;
  }
  if (!m_timing) return false;
  std::optional<double> time = m_timing->get_sequence3time(*this);
  if (time) out = *time;
  return time.has_value();
}

bool vexa_camstate::get_markedtime(double& out) const {
  std::optional<double> time = m_timing ? m_timing->get_markedtime(*this) : std::nullopt;
  if (time) out = *time;
  return time.has_value();
}

bool vexa_camstate::get_extraframetime(double& out) const {
  std::optional<double> time = m_timing ? m_timing->get_extraframetime(*this) : std::nullopt;
  if (time) out = *time;
  return time.has_value();
}

bool vexa_camstate::get_extratimerange(timing_range& range) const {
  std::optional<timing_range> times = m_timing ? m_timing->get_extratimerange(*this) : std::nullopt;
  if (times) range = *times;
  return times.has_value();
}

bool vexa_camstate::cache_linetime() {
  std::optional<double> line = m_timing ? m_timing->get_linetime(*this) : std::nullopt;
  m_lineTime = line.value_or(0);
  return line.has_value();
}

bool vexa_camstate::get_cached_linetime(double& out) const {
  const double line = m_lineTime;
  if (!(line > 0)) return false;
  out = line;
  return true;
}

double vexa_camstate::cached_line_or(double fallback) const {
  const double line = m_lineTime;
  return line > 0 ? line : fallback;
}

bool vexa_camstate::calc_frameinterval(double& out) const {
  if (!m_timing) return false;
  double line = timing_value(m_timing->get_linetime(*this));
  double exposure = model_exposure();
  double readout = timing_value(m_timing->get_readouttime(*this));
  if (m_exposureTimingKind == exposure_timing_kind::line_time_only) {
    out = line;
    return true;
  }
  if (!is_internal_mode() && !is_external_mode() && !is_start_mode()) return false;
  double frame;
  if (!counts_overlap_part()) {
    frame = readout + exposure;
  } else if (is_exposureconv3() && is_modecode_2to25()) {
    frame = exposure + line;
  } else if (!is_lsm_internal_or_start()) {
    double section = 0;
    if (m_capFlags.has(capability::section3_time)) section = timing_value(m_timing->get_sequence3time(*this));
    if (!m_capFlags.has(capability::section3_time)) {
      frame = std::max(line, readout + exposure);
    } else {
      frame = section <= exposure ? exposure + line - section : line;
    }
  } else {
    frame = line_extension_time(exposure + line + model_readoutdelay());
  }
  if (m_cmdPET.is_readable()) frame += m_cmdPET.get_value();
  out = frame * frame_multiplier(true);
  return true;
}

bool vexa_camstate::calc_cycletime(double& out) const {
  out = 0;
  if (!m_timing) return false;
  double line = cycle_line_time();
  double delay = m_cmdAMD.is_value('T') || m_cmdAMD.is_value('X') ? 0 : model_readoutdelay();
  double extra = timing_value(m_timing->get_extraframetime(*this));
  if (m_typeCode == k_type_line_trigger && m_cmdAMD.is_allowed('E')) {
    out = is_internal_mode() ? delay + line + extra : line + model_exposure();
    return true;
  }
  if (is_sync_mode()) {
    out = delay + line + extra;
    return true;
  }
  double exposure = model_exposure();
  if (is_external_level_mode()) {
    timing_range range;
    m_timing->get_exposurerange(*this, range);
    exposure = range.min;
  }
  double section = m_capFlags.has(capability::section3_time) ? timing_value(m_timing->get_sequence3time(*this)) : 0;
  double base = section == 0 ? exposure + line : (exposure < section ? line : exposure);
  out = base + delay + extra;
  return true;
}

bool vexa_camstate::calc_frame_overhead(double& out) const {
  out = 0;
  if (!m_timing) return false;
  double line = cycle_line_time();
  double delay = m_cmdAMD.is_value('T') || m_cmdAMD.is_value('X') ? 0 : model_readoutdelay();
  if (is_sync_mode()) {
    out = timing_value(m_timing->get_readouttime(*this));
  } else if (counts_overlap_part()) {
    double section = m_capFlags.has(capability::section3_time) ? timing_value(m_timing->get_sequence3time(*this)) : 0;
    out = delay + line - section;
  } else {
    out = uses_lineinterval() && is_external_mode() ? delay : delay + line;
  }
  return true;
}

bool vexa_camstate::get_lineinterval(double& out) const {
  double clock = m_timingClock;
  double interval = 0;
  int32_t hln = m_cmdHLN.get_adjustedvalue();
  if (m_typeCode == k_type_svb_floor) {
    int32_t svb = m_cmdSVB.get_adjustedvalue();
    int32_t clocks = hln;
    if (svb > k_svb_floor_threshold && clocks < svb_floor_clocks(svb)) clocks = svb_floor_clocks(svb);
    interval = per_clock(clocks, clock);
  } else if (m_typeCode == k_type_line_trigger) {
    double model = m_timing ? timing_value(m_timing->get_lineinterval(*this)) : 0;
    if (is_internal_mode()) {
      interval = model;
    } else if (m_cmdAMD.is_value('E')) {
      interval = per_clock(hln, clock) + model;
    } else {
      int32_t shortest = m_cmdHLN.get_range().value_or(cmd_long::range{0, 0, 0}).min;
      interval = model - per_clock(shortest, clock) + per_clock(hln, clock);
    }
  } else if (m_cmdAMD.is_value('X')) {
    interval = per_clock(m_cmdHLX.get_adjustedvalue(), clock);
  } else if (m_cmdHLN.is_readable()) {
    interval = per_clock(hln, clock);
    if (m_timingFlags.has(timing_option::svb_line_interval)) {
      interval += m_cmdSVB.get_adjustedvalue() * m_lineIntervalScale + m_lineIntervalOffset;
    }
  }
  out = interval;
  return interval > 0;
}

bool vexa_camstate::get_lineinterval_range(timing_range& range) const {
  double clock = m_timingClock;
  cmd_long::range counts{0, 0, 0};
  double extra = 0;
  if (m_cmdAMD.is_value('X')) {
    counts = m_cmdHLX.get_range().value_or(counts);
  } else if (!m_cmdHLN.is_readable()) {
    if (!is_internal_kind_29_39()) return false;
    range = {m_lineRate > 0 ? 1 / m_lineRate : 0, k_line_interval_max, k_line_interval_step};
    return true;
  } else {
    counts = m_cmdHLN.get_range().value_or(counts);
    std::optional<double> model = m_timing ? m_timing->get_lineinterval(*this) : std::nullopt;
    if (m_typeCode == k_type_line_trigger && model) {
      int32_t h = is_internal_mode() ? m_cmdHLN.get_adjustedvalue() : counts.min;
      extra = is_external_mode() ? *model : std::max(0.0, *model - per_clock(h, clock));
    }
  }
  if (m_lineIntervalMode != 0) {
    int32_t svb = m_cmdSVB.get_adjustedvalue();
    if (m_timingFlags.has(timing_option::svb_line_interval)) {
      extra = svb * m_lineIntervalScale + m_lineIntervalOffset;
    } else if (svb > k_svb_floor_threshold) {
      counts.min = svb_floor_clocks(svb);
    }
  }
  range = {per_clock(counts.min, clock) + extra, per_clock(counts.max, clock) + extra, per_clock(counts.step, clock)};
  return range.min > 0 && range.max > 0 && range.step > 0;
}

namespace {
bool has_hln_period(const vexa_camstate& camera) {
  return is_one_of(camera.m_typeCode, k_types_hln_period) && camera.m_cmdHLN.is_supported();
}
}  // namespace

bool vexa_camstate::get_hln_period(double& out) const {
  if (!has_hln_period(*this)) return false;
  if (amd_line_or_window(*this)) {
    out = per_clock(m_cmdHLN.get_adjustedvalue(), m_timingClock);
    return true;
  }
  std::optional<double> model = m_timing ? m_timing->get_lineinterval(*this) : std::nullopt;
  if (model) out = *model;
  return model.has_value();
}

bool vexa_camstate::get_hln_period_range(timing_range& range) const {
  if (!has_hln_period(*this)) return false;
  if (amd_line_or_window(*this)) {
    cmd_long::range hln = m_cmdHLN.get_range().value_or(cmd_long::range{0, 0, 0});
    range = {per_clock(hln.min, m_timingClock), per_clock(hln.max, m_timingClock), per_clock(hln.step, m_timingClock)};
    return true;
  }
  std::optional<double> model = m_timing ? m_timing->get_lineinterval(*this) : std::nullopt;
  if (model) range = {*model, *model, 0};
  return model.has_value();
}

bool vexa_camstate::is_internal_kind_29_39() const {
  int32_t kind = get_internal_exposurekind();
  return kind == static_cast<int32_t>(exposure_kind::triple_or_line_interval) ||
         kind == static_cast<int32_t>(exposure_kind::clocks_1200);
}

bool vexa_camstate::has_modepatterns() const {
  constexpr size_t k_mode28_slots[] = {23, 27};
  constexpr size_t k_mode36_first = 35;
  constexpr size_t k_mode36_second = 39;
  if (is_internal_kind_29_39()) return false;
  bool mode28 = std::any_of(std::begin(k_mode28_slots), std::end(k_mode28_slots),
                            [&](size_t slot) { return m_modePatterns[slot].has_value(); });
  bool mode36 = m_modePatterns[k_mode36_first].has_value() ||
                (m_lineIntervalMode != 0 && m_modePatterns[k_mode36_second].has_value());
  return mode28 || mode36;
}

// --- USW and USO ---

namespace {
struct pulse_terms {
  double base;  // s at count 0
  double unit;  // s per count
  double at(int64_t count) const { return base + static_cast<double>(count) * unit; }
};
}  // namespace

// A "USW" count, lowered so that "USO" and "USW" together stay within their shared limit.
int32_t vexa_camstate::usw_count_limit(int32_t count) const {
  if (m_usoUswLimit == 0) return count;
  int64_t room = int64_t{m_usoUswLimit} - m_cmdUSO.get_adjustedvalue();
  return count > room ? static_cast<int32_t>(std::max<int64_t>(room, INT32_MIN)) : count;
}

bool vexa_camstate::get_uswtime(double& out) const {
  pulse_terms usw{m_uswOffset, m_uswUnit};
  out = m_cmdUSW.is_readable() ? usw.at(m_cmdUSW.get_effectivevalue()) : m_uswOffset;
  return true;
}

bool vexa_camstate::get_usotime(double& out) const {
  pulse_terms uso{m_usoOffset, m_uswUnit};
  out = m_cmdUSO.is_readable() ? uso.at(m_cmdUSO.get_adjustedvalue()) : m_usoOffset;
  return true;
}

bool vexa_camstate::get_min_uswtime(double& out) const {
  pulse_terms usw{m_uswOffset, m_uswUnit};
  out = m_cmdUSW.is_supported() ? usw.at(usw_count_limit(m_cmdUSW.get_default())) : m_uswOffset;
  return true;
}

bool vexa_camstate::get_min_usotime(double& out) const {
  pulse_terms uso{m_usoOffset, m_uswUnit};
  out = m_cmdUSO.is_supported() ? uso.at(m_cmdUSO.get_default()) : m_usoOffset;
  return true;
}

bool vexa_camstate::get_uswtime_range(timing_range& range) const {
  std::optional<cmd_long::range> counts = m_cmdUSW.get_range();
  if (!m_cmdUSW.is_supported() || !counts) {
    range = {m_uswOffset, m_uswOffset, 0};
    return false;
  }
  pulse_terms usw{m_uswOffset, m_uswUnit};
  int32_t longest = m_usoUswLimit != 0 ? usw_count_limit(INT32_MAX) : counts->max;
  range = {usw.at(counts->min), usw.at(longest), counts->step * m_uswUnit};
  return true;
}

bool vexa_camstate::get_usotime_range(timing_range& range) const {
  std::optional<cmd_long::range> counts = m_cmdUSO.get_range();
  if (!m_cmdUSO.is_supported() || !counts) {
    range = {m_usoOffset, m_usoOffset, 0};
    return false;
  }
  pulse_terms uso{m_usoOffset, m_uswUnit};
  range = {uso.at(counts->min), uso.at(counts->max), counts->step * m_uswUnit};
  return true;
}

namespace {
int32_t pulse_count(const cmd_long& command, double time, double base, double unit) {
  double n = unit != 0 ? std::ceil((time - base) / unit) : 0;
  if (std::isnan(n)) n = 0;
  cmd_long::range range = command.get_range().value_or(cmd_long::range{INT32_MIN, INT32_MAX, 0});
  return static_cast<int32_t>(std::clamp(n, double(range.min), double(std::max(range.min, range.max))));
}
}  // namespace

bool vexa_camstate::usotime_to_count(double time, int32_t& count) const {
  count = pulse_count(m_cmdUSO, time, m_usoOffset, m_uswUnit);
  return true;
}

bool vexa_camstate::uswtime_to_count(double time, int32_t& count) const {
  count = pulse_count(m_cmdUSW, time, m_uswOffset, m_uswUnit);
  return true;
}

// --- count ranges ---

void vexa_camstate::update_countranges() {
  if (!m_timing) return;
  int32_t from = m_shtFromZero != 0 ? 0 : 1;
  if (m_cmdFBL.is_supported() && m_cmdSHT.is_supported()) {
    count_limits limits;
    m_timing->get_countlimits(*this, limits);
    // A range of one value fixes the command at it and makes it read-only.
    m_cmdFBL.set_range(1, limits.maxFrames, limits.maxFrames > 1 ? 1 : 0, 1);
    m_cmdSHT.set_range(from, limits.maxLines, limits.maxLines > from ? 1 : 0, from);
    return;
  }
  if (m_cmdSHT.is_supported()) {
    if (is_one_of(m_typeCode, k_types_own_sht_range)) return;
    int32_t longest = 0;
    (void)m_timing->get_maxshtcount(*this, longest);  // the count is written whatever the code
    int32_t shortest = m_timing->get_minshtcount(*this);
    m_cmdSHT.set_minmax(m_shtFromZero != 0 ? 0 : shortest, longest);
    if (m_cmdEST.is_supported() && m_estFollowsSht != 0) m_cmdEST.set_minmax(shortest, longest);
    return;
  }
  if (m_cmdAET.is_supported() && m_countRangeFlags.has(count_range::aet_from_timing)) {
    aet_count_range counts;
    m_timing->get_aetcountrange(*this, counts);
    std::optional<cmd_long::range> own = m_cmdAET.get_range();
    int32_t shortest = own ? own->min : counts.step;
    m_cmdAET.set_range(shortest, counts.max, counts.step, shortest);
  }
}

}  // namespace zyra
