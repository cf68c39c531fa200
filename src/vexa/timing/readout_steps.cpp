/*
 * Models a readout period as a list of line steps and converts between exposure times and counts
 * of its lines. The derived constructor fixes the area, sets the clocks of a read line and fills
 * the list; the base class then sums the list, or drops lines from its front to time the last
 * ones. The free operations that need a period build one from the camera state on each call, so a
 * changed command takes effect at the next call.
 */
#include "vexa/timing/readout_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vexa/commands/letter_tests.h"
#include "vexa/timing/base_terms.h"

namespace zyra {

namespace {

constexpr int32_t k_head_lines = 12;     // fast lines after the head step
constexpr int32_t k_trailing_fast = 2;   // fast lines that close the period
constexpr int32_t k_transfer_every = 7;  // every seventh line outside the area is a transfer line
constexpr int32_t k_slow_column_clocks = 31;
constexpr int32_t k_slow_column_clocks_variant2 = 7;
constexpr int32_t k_variant2 = 2;
constexpr sar_area k_full_period = {.hpos = 0, .vpos = 0, .hsize = 656, .vsize = 494, .binning = 1};

int64_t divide_or_zero(int64_t value, int64_t divisor) { return divisor != 0 ? value / divisor : 0; }

// A time in whole units, saturated; not-a-number is 0.
int64_t whole_units(double value) {
  if (std::isnan(value)) return 0;
  constexpr double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
  return static_cast<int64_t>(std::clamp(value, -limit, limit));
}

}  // namespace

int64_t readouttiming::step_lines(const readout_line_step& step) const {
  bool per_binning = step.kind == readout_line_kind::transfer_binned || step.kind == readout_line_kind::read_binned;
  int64_t b = per_binning ? std::max(m_area.binning, 1) : 1;
  // Each quotient is truncated on its own, and a zero divisor drops its term. In a binned step
  // with binning 2, vsize 101 and vsizediv 1 add 101 / 2 = 50 lines.
  return divide_or_zero(step.lines, b) + divide_or_zero(m_area.vpos, b * step.vposdiv) +
         divide_or_zero(m_area.vsize, b * step.vsizediv);
}

int64_t readouttiming::step_clocks(const readout_line_step& step) const {
  // A group of n binned lines costs n - 1 fast lines on top of its full one; at binning 1 this is
  // 0.
  int64_t binned_fast = int64_t{std::max(m_area.binning, 1) - 1} * m_clocksC;
  switch (step.kind) {
    case readout_line_kind::fast:
      return m_clocksC;
    case readout_line_kind::head:
      return m_clocksD;
    case readout_line_kind::transfer_binned:
      return binned_fast + m_clocksA;
    case readout_line_kind::transfer:
      return m_clocksA;
    case readout_line_kind::transfer_fast:
      return int64_t{m_clocksC} + m_clocksA;
    case readout_line_kind::transfer_fast3:
      return 3 * int64_t{m_clocksC} + m_clocksA;
    case readout_line_kind::read_binned:
      return binned_fast + m_clocksB;
    case readout_line_kind::read:
      return m_clocksB;
    case readout_line_kind::read_fast:
      return int64_t{m_clocksC} + m_clocksB;
    case readout_line_kind::read_fast3:
      return 3 * int64_t{m_clocksC} + m_clocksB;
    default:
      return 0;  // a kind the period never holds
  }
}

int64_t readouttiming::total_lines() const {
  int64_t lines = 0;
  for (const readout_line_step& step : get_steps()) lines += step_lines(step);
  return lines;
}

int64_t readouttiming::total_clocks() const {
  int64_t clocks = 0;
  for (const readout_line_step& step : get_steps()) clocks += step_lines(step) * step_clocks(step);
  return clocks;
}

double readouttiming::total_time() const { return m_unit * static_cast<double>(total_clocks()); }

double readouttiming::tail_time(int32_t n) const {
  std::span<const readout_line_step> steps = get_steps();
  int64_t total = total_lines();
  int64_t sum = total_clocks();
  if (total < n) {
    int64_t last = steps.empty() ? 0 : step_clocks(steps.back());
    return m_unit * (static_cast<double>(sum) + static_cast<double>(n - total) * static_cast<double>(last));
  }
  // Drop the first total - n lines.
  int64_t to_drop = total - n;
  int64_t walked = 0;
  int64_t dropped = 0;
  for (const readout_line_step& step : steps) {
    int64_t lines = step_lines(step);
    // The step that reaches to_drop loses only part of its lines. For n = 0 the walk drops every
    // line and the time is 0.
    if (walked + lines >= to_drop) {
      dropped += step_clocks(step) * (to_drop - walked);
      break;
    }
    dropped += lines * step_clocks(step);
    walked += lines;
  }
  return m_unit * static_cast<double>(sum - dropped);
}

// Rounds the time up to clocks, subtracts them from the period and counts the whole lines at the
// front that fit in the difference; the lines left are the answer. With the full area and
// 737-clock read lines, 2.7e-6 s is 27 clocks: the two closing fast lines cover 26, so a read line
// joins them and the result is 3.
int32_t readouttiming::time_to_steps(double time) const {
  std::span<const readout_line_step> steps = get_steps();
  int64_t total = total_lines();
  int64_t sum = total_clocks();
  double period = m_unit * static_cast<double>(sum);
  if (period < time) {
    // Beyond the period: more lines of its last step.
    double rest = time - period;
    double line = m_unit * static_cast<double>(steps.empty() ? 0 : step_clocks(steps.back()));
    // When the last step takes no time, more of its lines could not cover the rest, so the count
    // stops at the period's own lines.
    if (!(line > 0)) return saturate_count(total);
    int64_t more = whole_units(rest / line);
    if (rest - line * static_cast<double>(more) > 0) ++more;
    return saturate_count(total + more);
  }
  int64_t clocks = whole_units(time / m_unit);
  if (time > m_unit * static_cast<double>(clocks)) ++clocks;
  int64_t drop = sum - clocks;
  int64_t running = 0;
  int64_t dropped_lines = 0;
  for (const readout_line_step& step : steps) {
    int64_t lines = step_lines(step);
    int64_t step_total = lines * step_clocks(step);
    if (running + step_total >= drop) {
      dropped_lines += divide_or_zero(drop - running, step_clocks(step));
      break;
    }
    running += step_total;
    dropped_lines += lines;
  }
  return saturate_count(total - dropped_lines);
}

// --- the Z6102-80 period ---

readouttiming_Z6102_80::readouttiming_Z6102_80(const vexa_camstate& camera) {
  // The area comes first: the division by m_area.binning below and the loops in build_steps need
  // its adjusted values.
  take_area(camera);
  if (letter_is(camera.m_cmdSSP, 'S')) {
    // Slow scan reads each column of a line.
    int32_t per_column = camera.m_modelVariantCode == k_variant2 ? k_slow_column_clocks_variant2 : k_slow_column_clocks;
    // For the full area outside variant 2 this adds 656 / 1 × 31 = 20336 clocks, so a read line
    // takes 737 + 20336 = 21073.
    m_clocksB += saturate_count(int64_t{m_area.hsize / m_area.binning} * per_column);
  }
  build_steps();
}

// The "SAR" area in extended mode, cut to the sensor and to what the list can hold; else the full period.
void readouttiming_Z6102_80::take_area(const vexa_camstate& camera) {
  if (!letter_is(camera.m_cmdSMD, 'E')) {
    m_area = k_full_period;
    return;
  }
  sar_area area = readout_sar_area(camera);
  int32_t limit = camera.m_sensorHeight > 0 ? std::min(camera.m_sensorHeight, k_area_limit) : k_area_limit;
  area.binning = std::max(area.binning, 1);
  area.hsize = std::max(area.hsize, 0);
  // vpos is cut before vsize because it decides the room left: with a limit of 494, vpos 400 cuts
  // a vsize of 200 to 94. The list then needs at most 1 + 12 + 495 + 2 = 510 steps, which fits
  // k_capacity.
  area.vpos = std::clamp(area.vpos, 0, limit);
  area.vsize = std::clamp(area.vsize, 0, limit - area.vpos);
  m_area = area;
}

void readouttiming_Z6102_80::add(readout_line_kind kind) { m_storage[m_count++] = {.kind = kind, .lines = 1}; }

void readouttiming_Z6102_80::build_steps() {
  auto transfer_or_fast = [](int32_t line) {
    // Lines count from 0, so 6, 13 and 20 are transfer lines. The loop after the area passes
    // sensor line numbers too, which keeps the same rhythm across the area.
    return line % k_transfer_every == k_transfer_every - 1 ? readout_line_kind::transfer : readout_line_kind::fast;
  };
  add(readout_line_kind::head);
  for (int32_t i = 0; i < k_head_lines; ++i) add(readout_line_kind::fast);
  for (int32_t i = 0; i < m_area.vpos; ++i) add(transfer_or_fast(i));
  // One read line for each binned line of the area.
  for (int32_t j = 0; j < m_area.vsize; ++j) {
    // With binning 2 and vsize 5 the lines are fast, read, fast, read, fast: lines that do not
    // fill a last group get no read line.
    add(j % m_area.binning == m_area.binning - 1 ? readout_line_kind::read : readout_line_kind::fast);
  }
  for (int32_t r = m_area.vpos + m_area.vsize; r < k_sensor_lines; ++r) add(transfer_or_fast(r));
  for (int32_t i = 0; i < k_trailing_fast; ++i) add(readout_line_kind::fast);
  // The span takes its length from m_count, so it is set after the last add.
  m_steps = std::span<const readout_line_step>(m_storage.data(), m_count);
}

int32_t readouttiming_Z6102_80::time_to_steps(double time) const {
  int32_t n = readouttiming::time_to_steps(time);
  size_t first = k_capacity - static_cast<size_t>(std::clamp(n, 0, int32_t{k_capacity}));
  bool fast_first = first < m_count && m_storage[first].kind == readout_line_kind::fast;
  // Counts of 0 and of k_capacity or more pass unchanged, and split_exposure_by_readout tests for
  // both.
  if (n >= 1 && n < int32_t{k_capacity} && n % k_transfer_every == 0 && fast_first) ++n;
  return n;
}

// --- the free operations ---

namespace {

constexpr int32_t k_period_counts = 497;  // "SHT" counts of one period
constexpr int32_t k_head_counts = 17;     // counts ahead of the first exposure line
constexpr int32_t k_max_rest_counts = 496;
constexpr int32_t k_max_periods = 32000;
constexpr int32_t k_type26_sensor_lines = 480;
constexpr double k_count_floor = 8e-6;   // s: shorter rests add no count
constexpr double k_head_time = 1e-4;     // s: the head counts
constexpr double k_head_line = 8.09e-5;  // s a count ahead of the area
constexpr double k_fast_line = 7.37e-5;  // s a line at "SSP" 'H'
constexpr double k_clock = 1e-7;         // s
// Distinct from readouttiming::k_line_clocks, which is 737; readout_exposurestep uses this one.
constexpr int32_t k_line_clocks = 757;
constexpr double k_column_time = 3.2e-6;   // s
constexpr double k_binning_time = 1.2e-6;  // s per further binned line

// Whole periods of a time; a time that is not finite gives none.
int64_t periods_of(double time, double period) { return period > 0 ? whole_units(time / period) : 0; }

int64_t counts_of(double rest, double unit) {
  if (!(unit > 0)) return 0;
  return whole_units(std::ceil(rest / unit));
}

bool multiple_of_seven(int64_t value) { return value % k_transfer_every == 0; }

}  // namespace

sar_area readout_sar_area(const vexa_camstate& camera) {
  const cmd_SAR& sar = camera.m_cmdSAR;
  return sar.is_pending() ? sar.pending() : sar.current();
}

double readout_frametime(const vexa_camstate& camera) { return readouttiming_Z6102_80(camera).total_time(); }

timing_range readout_exposurerange(const vexa_camstate& camera) {
  readouttiming_Z6102_80 period(camera);
  // The minimum is the period's last line alone, a closing fast line of 13 clocks or 1.3e-6 s.
  return {.min = period.tail_time(1), .max = k_max_periods * period.total_time(), .step = readout_exposurestep(camera)};
}

double readout_exposuretime(const vexa_camstate& camera) {
  readouttiming_Z6102_80 period(camera);
  double periods = camera.m_cmdAET.get_adjustedvalue();
  int32_t lines = camera.m_cmdSHT.get_adjustedvalue();
  if (lines == 0) return periods * period.total_time();
  // The period count includes the one the lines belong to, so 3 periods with 10 lines last two
  // full periods plus the last 10 lines of another.
  return (periods - 1) * period.total_time() + period.tail_time(lines);
}

double readout_exposurestep(const vexa_camstate& camera) {
  sar_area area = readout_sar_area(camera);
  int32_t binning = std::max(area.binning, 1);
  double line = k_fast_line;
  if (!letter_is(camera.m_cmdSSP, 'H')) {
    int32_t h = area.hsize / binning;
    // The h columns take k_column_time each and the remaining clocks k_clock each. For h = 656
    // this is 101 × 1e-7 + 656 × 3.2e-6 = 2.1093e-3 s.
    line = (k_line_clocks - h) * k_clock + h * k_column_time;
  }
  return line + (binning - 1) * k_binning_time;
}

double readout_count_to_time(const vexa_camstate& camera, int32_t count) {
  readouttiming_Z6102_80 period(camera);
  // A count of 1000 is 2 periods of 497 and a rest of 6, timed as the last 6 lines.
  int32_t periods = count / k_period_counts;
  int32_t rest = count - k_period_counts * periods;
  return periods * period.total_time() + (rest > 0 ? period.tail_time(rest) : 0);
}

// Splits off whole periods, then finds how far back from the period's end the rest reaches: the
// head counts, the lines below the area, the area, or the lines above it. The tests run in that
// order because each branch measures from the bound that the one before it ruled out.
int32_t readout_time_to_count(const vexa_camstate& camera, double time) {
  readouttiming_Z6102_80 period(camera);
  double length = period.total_time();
  int64_t periods = periods_of(time, length);
  double rest = time - static_cast<double>(periods) * length;
  int64_t count = k_period_counts * periods;
  if (!(rest > k_count_floor)) return saturate_count(count);
  if (rest <= k_head_time) return saturate_count(count + k_head_counts);

  sar_area area = readout_sar_area(camera);
  int32_t binning = std::max(area.binning, 1);
  int32_t below_start = k_type26_sensor_lines - area.vpos;  // e
  int32_t below_area = below_start - area.vsize;            // p
  double below_area_time = period.tail_time(below_area + k_head_counts);
  // A rest of 3e-4 s in this branch gives 2e-4 / 8.09e-5, rounded up to 3, so 7 × 3 + 17 = 38
  // counts. Since 7k + 17 is never a multiple of seven, no extra count is needed here.
  if (below_area_time >= rest) {
    // Within the lines below the area: seven counts a head line.
    return saturate_count(count + k_transfer_every * counts_of(rest - k_head_time, k_head_line) + k_head_counts);
  }
  double step = readout_exposurestep(camera);
  double below_start_time = period.tail_time(below_start + k_head_counts);
  if (below_start_time >= rest) {
    // One step stands for a whole binned group and so adds binning counts: at binning 2, 2.5 steps
    // past the lines below the area add 3 × 2 = 6.
    int64_t lines = counts_of(rest - below_area_time, step) * binning + below_area;
    int64_t v = lines + k_head_counts;
    // Testing v alone is enough, because a whole period of 497 = 7 × 71 counts leaves the
    // remainder by seven unchanged.
    return saturate_count(count + v + (multiple_of_seven(v) ? 1 : 0));
  }
  int64_t lines = counts_of(rest - below_start_time, step) * binning + below_start;
  int64_t v = lines + k_head_counts;
  if (multiple_of_seven(v)) ++v;
  // The cap stays one below k_period_counts, so readout_count_to_time does not take the rest for a
  // further period; 496 is itself no multiple of seven.
  return saturate_count(count + std::min<int64_t>(v, k_max_rest_counts));
}

periods_and_lines split_exposure_by_readout(const vexa_camstate& camera, double time) {
  readouttiming_Z6102_80 period(camera);
  double length = period.total_time();
  int64_t periods = periods_of(time, length);
  int32_t lines = period.time_to_steps(time - static_cast<double>(periods) * length);
  if (lines >= int32_t{readouttiming_Z6102_80::k_capacity}) {
    lines = 0;
    ++periods;
  } else if (lines > 0) {
    // The period holding the lines is counted too, as readout_exposuretime expects: a time of 2.4
    // periods gives 3 periods and the lines that cover the 0.4.
    ++periods;
  }
  // A time of 0 gives no lines and is raised to one period, which readout_exposuretime reads as
  // one full period.
  return {.periods = std::max(saturate_count(periods), 1), .lines = lines};
}

}  // namespace zyra
