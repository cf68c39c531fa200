// The base conversions from exposure times to the counts the camera takes ("SHT", "FBL", "HLN",
// frames and lines), the rounding to a realisable exposure, and the count limits. A count that
// goes to the camera is always written and saturates; a table the model does not have is
// reported as no readout area.
#include <algorithm>
#include <cmath>

#include "vexa/timing/base_terms.h"

namespace zyra {

namespace {

constexpr double k_clock_tolerance = 1e-10;

// The area and frame table of a conversion, or why there is none.
struct conversion_table {
  timing_status status = timing_status::done;
  timing_table table;
};

conversion_table table_for(const base_terms& terms) {
  if (!terms.context().area) return {timing_status::no_area, {}};
  timing_table table = terms.frame();
  if (table.empty()) return {timing_status::no_area, {}};
  return {timing_status::done, table};
}

// n whole units of `unit` in `value`, plus one for any remainder.
int32_t count_up(double value, double unit) {
  double n = std::trunc(value / unit);
  if (value > n * unit) n += 1;
  return saturate_count(n);
}

}  // namespace

timing_status timinginfo::time_to_linecount(const vexa_camstate& camera, double time, int32_t& lines) const {
  base_terms terms(*this, camera);
  conversion_table frame = table_for(terms);
  if (frame.status != timing_status::done) return frame.status;
  lines = timingseq_time_to_lines(terms.conversion(), frame.table, time);
  return timing_status::done;
}

timing_status timinginfo::linecount_to_time(const vexa_camstate& camera, double& time, int32_t lines) const {
  base_terms terms(*this, camera);
  conversion_table frame = table_for(terms);
  if (frame.status != timing_status::done) return frame.status;
  time = timingseq_lines_to_time(terms.conversion(), frame.table, lines);
  return timing_status::done;
}

timing_status timinginfo::time_to_framecount(const vexa_camstate& camera, double time, frames_and_lines& out) const {
  base_terms terms(*this, camera);
  conversion_table frame = table_for(terms);
  if (frame.status != timing_status::done) return frame.status;
  count_limits limits = terms.counts();
  double part = terms.exposure_part();
  if (time > part) {
    out = {.frames = std::min(count_up(time, part), limits.maxFrames), .lines = 0};
    return timing_status::done;
  }
  std::optional<int32_t> lines = timingseq_time_to_lines_strict(terms.conversion(), frame.table, time);
  if (!lines || *lines > limits.maxLines) {
    out = {.frames = 1, .lines = 0};
  } else {
    out = {.frames = 0, .lines = *lines};
  }
  return timing_status::done;
}

timing_status timinginfo::time_to_fblcount(const vexa_camstate& camera, double time, int32_t& count) const {
  std::optional<double> line = get_linetime(camera);
  if (!line) return timing_status::no_area;
  count = clamp_to_range(camera.m_cmdFBL, count_up(time, *line));
  return timing_status::done;
}

timing_status timinginfo::time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const {
  // Whatever happens, the count is one the camera takes.
  count = range_or_empty(camera.m_cmdSHT).min;
  base_terms terms(*this, camera);
  if (!terms.context().area) return timing_status::no_area;
  int32_t limit = get_shtcountlimit(camera);
  double wanted = limit != 0 ? time : std::min(time, get_maxexposure());
  if (std::optional<int32_t> lines = terms.strict_lines(wanted)) count = limit != 0 ? std::min(*lines, limit) : *lines;
  return timing_status::done;
}

timing_status timinginfo::time_to_hlnclocks(const vexa_camstate& camera, double time, int32_t& clocks) const {
  const cmd_long& hln = camera.m_cmdHLN;
  if (!hln.is_readable()) return timing_status::not_handled;
  double clock = camera.m_timingClock;
  double whole = clock != 0 ? std::trunc(time / (1 / clock)) : 0;
  if (clock * time > whole + k_clock_tolerance) whole += 1;
  int64_t n = saturate_count(whole);
  if (std::optional<cmd_long::range> range = hln.get_range()) {
    if (range->step > 1 && n % range->step != 0) n += range->step - n % range->step;
    n = std::clamp<int64_t>(n, range->min, std::max(range->min, range->max));
  }
  clocks = saturate_count(n);
  return timing_status::done;
}

timing_status timinginfo::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  base_terms terms(*this, camera);
  if (!terms.context().area) return timing_status::no_area;
  rounding_limits limits = get_roundinglimits(camera);
  std::optional<int32_t> lines = terms.strict_lines(time);
  if (lines && *lines > 0) {
    out = terms.lines(*lines);
  } else {
    out = round_up_to(time, limits.quantum);
  }
  out = std::min(out, limits.maxTime);
  return timing_status::done;
}

timing_status timinginfo::round_channelexposure(const vexa_camstate&, double, int32_t, double&) const {
  return timing_status::not_handled;
}

timing_status timinginfo::shtcount_to_time(const vexa_camstate&, double&, int32_t) const {
  return timing_status::not_handled;
}

timing_status timinginfo::get_maxshtcount(const vexa_camstate& camera, int32_t& count) const {
  if (int32_t limit = get_shtcountlimit(camera); limit != 0) {
    count = limit;
    return timing_status::done;
  }
  base_terms terms(*this, camera);
  count = terms.strict_lines(get_maxexposure()).value_or(range_or_empty(camera.m_cmdSHT).max);
  return timing_status::done;
}

void timinginfo::get_countlimits(const vexa_camstate&, count_limits&) const {}
int32_t timinginfo::get_shtcountlimit(const vexa_camstate&) const { return 0; }
rounding_limits timinginfo::get_roundinglimits(const vexa_camstate&) const { return {}; }
int32_t timinginfo::get_minshtcount(const vexa_camstate&) const { return 1; }
void timinginfo::get_aetcountrange(const vexa_camstate&, aet_count_range&) const {}

}  // namespace zyra
