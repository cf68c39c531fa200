/*
 * Converts exposure times to line counts and back by walking a readout table. A forward pass up to
 * the end mark sums the counted lines and the clocks of the exposure part. A target within those
 * clocks is resolved by walking the steps backwards from the end mark; a longer one adds lines of
 * the end-mark step. The marked forms need only the sums and the line of a marked step. Each
 * direction must treat exposurePartCounts and long-exposure ends alike, or a count would not
 * convert back to its time.
 */
#include "vexa/timing/line_conversion.h"

#include <cmath>
#include <limits>

#include "base/whole_number.h"
#include "vexa/timing/step_table.h"

namespace zyra {

namespace {

// The target is taken in whole clocks, a millionth of a clock below counting as the clock itself.
constexpr double k_target_tolerance = 1e-6;
// A part of a long-exposure line above this counts as one more line.
constexpr double k_long_line_tolerance = 1.1920928955078125e-07;
// Exposures just above the limit still count as whole lines.
constexpr double k_long_exposure_edge = 7200.000000119209;
constexpr double k_long_exposure_unit = 0.1;  // s
// In clocks: keeps floating-point residue on an exact multiple from rounding up to one more line.
constexpr double k_marked_tolerance = 1e-10;

// What one forward pass over the steps before the end mark gives.
struct forward_pass {
  int64_t counted = 0;         // N: counted lines
  int64_t exposureClocks = 0;  // E
  size_t end = 0;              // k: the end mark, or the terminator
};

// Whether a single-line step flagged uncounted_line still adds to the count: the plain forms skip
// it, the strict form counts it.
enum class single_lines { skip_uncounted, all_count };

forward_pass pass_forward(const conversion_inputs& in, timing_table table, single_lines rule) {
  forward_pass pass;
  pass.end = end_index(table);
  // The end mark is left out; its lines are added later, only for exposures that outlast the
  // exposure part.
  for (const timingstep& raw : table.first(pass.end)) {
    resolved_step step = resolve_step(raw, in.area);
    if (step.singleLine) {
      if (rule == single_lines::all_count || !step.has(step_flag::uncounted_line)) ++pass.counted;
    } else if (step.has(step_flag::counted)) {
      pass.counted += step.lines;
    }
    // Independent of the counting above: a step that adds no lines still lengthens the exposure.
    if (step.has(step_flag::exposure_part)) pass.exposureClocks += step.clocks;
  }
  return pass;
}

// The bound is tested first because the end index may equal the table size; a terminator without
// the mark also answers no.
bool has_end_mark(timing_table table, size_t end) { return end < table.size() && table[end].has(step_flag::end_mark); }

double target_clocks(const conversion_inputs& in, double seconds) {
  // 400.0000001 clocks give 400, while 400.5 give 401.
  return std::ceil(in.clock * seconds - k_target_tolerance);
}

// Walks the exposure part backwards from the end mark until the target lies inside a counted step.
struct backward_walk {
  int64_t lines = 0;
  bool stopped = false;
};

backward_walk walk_to_target(const conversion_inputs& in, timing_table table, size_t end, double target,
                             bool take_whole_steps) {
  backward_walk walk;
  double passed = 0;
  // The decrement inside the test visits end - 1 down to 0 and ends cleanly for an unsigned index,
  // also when end is 0.
  for (size_t i = end; i-- > 0;) {
    if (!table[i].has(step_flag::exposure_part)) continue;
    resolved_step step = resolve_step(table[i], in.area);
    // Single lines and uncounted steps use up part of the target but add nothing to walk.lines.
    if (step.singleLine) {
      passed += static_cast<double>(step.lineClocks);
      continue;
    }
    if (!step.has(step_flag::counted)) {
      passed += static_cast<double>(step.clocks);
      continue;
    }
    bool whole = take_whole_steps && step.has(step_flag::whole_step);
    // A step is taken in full when the target lies beyond it, when the strict form may not split
    // it, or when its line has no clocks, which also guards the division below.
    if (whole || target > passed + static_cast<double>(step.clocks) || step.lineClocks <= 0) {
      walk.lines += step.lines;
      passed += static_cast<double>(step.clocks);
      continue;
    }
    // With target 1000, 300 clocks passed and a line of 200, 3.5 lines round up to 4. If the
    // uncounted steps already cover the target, no line is added.
    if (target > passed)
      walk.lines += saturate_count(std::ceil((target - passed) / static_cast<double>(step.lineClocks)));
    walk.stopped = true;
    break;
  }
  return walk;
}

// The lines of an exposure that ends inside the exposure part.
int64_t lines_inside(const conversion_inputs& in, const forward_pass& pass, const backward_walk& walk) {
  if (walk.lines <= 0) return in.shtFromZero ? 0 : 1;
  // A walk that ran out of steps without stopping used the whole exposure part, so the forward
  // count stands.
  return walk.stopped ? walk.lines : pass.counted;
}

// The lines of an exposure that reaches beyond the exposure part; none on a long-exposure end in
// the strict form.
std::optional<int64_t> lines_beyond(const conversion_inputs& in, timing_table table, const forward_pass& pass,
                                    double seconds, double target, bool strict) {
  // Without an end mark no step can be repeated, so longer times stay at the counted lines.
  if (!has_end_mark(table, pass.end)) return pass.counted;
  const timingstep& end = table[pass.end];
  double exposure = static_cast<double>(pass.exposureClocks);
  if (end.has(step_flag::long_exposure)) {
    if (strict) return std::nullopt;
    double unit = end.clocksperline;
    if (unit <= 0) return pass.counted;
    if (seconds > k_long_exposure_edge) {
      // Past the limit the count is the lines that reach 7200 s plus one for each started 0.1 s:
      // 7205 s adds 50.
      double tenths = std::ceil((seconds - k_long_exposure_limit) / k_long_exposure_unit);
      double to_limit = std::ceil((in.clock * k_long_exposure_limit - exposure) / unit);
      return saturate_count(tenths + to_limit + static_cast<double>(pass.counted));
    }
    // The exposure part is first rounded up to whole units. With 2500 clocks and a unit of 1000
    // the base is 3000, and a target of 5200 needs 2.2, so 3 more lines. A target of 2700 gives
    // -0.3, which truncates to none.
    double base = std::ceil(exposure / unit) * unit;
    double lines = (target - base) / unit;
    double whole = std::trunc(lines);
    double extra = lines - whole > k_long_line_tolerance ? std::ceil(lines) : whole;
    return saturate_count(static_cast<double>(pass.counted) + extra);
  }
  double line = static_cast<double>(resolve_step(end, in.area).lineClocks);
  if (line <= 0) return pass.counted;
  double extra = std::ceil((target - exposure) / line);
  // A positive line number on the end step caps the extra lines; zero leaves them unbounded.
  if (end.lines > 0 && extra > end.lines) extra = end.lines;
  return saturate_count(static_cast<double>(pass.counted) + extra);
}

}  // namespace

int32_t saturate_count(double count) { return truncated_int(count); }

int32_t saturate_count(int64_t count) { return saturated_int(count); }

int32_t timingseq_time_to_lines(const conversion_inputs& in, timing_table table, double seconds) {
  if (std::isnan(seconds)) seconds = 0;  // no time at all: the shortest exposure
  forward_pass pass = pass_forward(in, table, single_lines::skip_uncounted);
  // With the clocks at zero, every target above zero goes to lines_beyond, while the counted lines
  // remain in the sum.
  if (!in.exposurePartCounts) pass.exposureClocks = 0;
  double target = target_clocks(in, seconds);
  if (static_cast<double>(pass.exposureClocks) >= target) {
    backward_walk walk = walk_to_target(in, table, pass.end, target, false);
    return saturate_count(lines_inside(in, pass, walk));
  }
  // The dereference holds because lines_beyond returns no value only in the strict form.
  return saturate_count(*lines_beyond(in, table, pass, seconds, target, false));
}

std::optional<int32_t> timingseq_time_to_lines_strict(const conversion_inputs& in, timing_table table, double seconds) {
  if (std::isnan(seconds)) return std::nullopt;
  forward_pass pass = pass_forward(in, table, single_lines::all_count);
  if (!in.exposurePartCounts) {
    // Must be tested before the clocks are cleared, as it asks whether the table has an exposure
    // part at all.
    if (pass.exposureClocks == 0) return std::nullopt;
    pass.exposureClocks = 0;
  }
  double target = target_clocks(in, seconds);
  if (static_cast<double>(pass.exposureClocks) >= target) {
    backward_walk walk = walk_to_target(in, table, pass.end, target, true);
    // With no line found and none counted, lines_inside would still answer 1 for cameras that
    // cannot count zero; the strict form refuses instead.
    if (walk.lines <= 0 && pass.counted == 0) return std::nullopt;
    return saturate_count(lines_inside(in, pass, walk));
  }
  std::optional<int64_t> lines = lines_beyond(in, table, pass, seconds, target, true);
  if (!lines) return std::nullopt;
  return saturate_count(*lines);
}

double timingseq_lines_to_time(const conversion_inputs& in, timing_table table, int32_t lines) {
  forward_pass pass = pass_forward(in, table, single_lines::skip_uncounted);
  if (!in.exposurePartCounts) pass.exposureClocks = 0;
  double exposure = static_cast<double>(pass.exposureClocks);
  if (lines >= pass.counted) {
    double beyond = static_cast<double>(int64_t{lines} - pass.counted);
    if (beyond == 0 || !has_end_mark(table, pass.end)) return clocks_to_seconds(exposure, in.clock);
    const timingstep& end = table[pass.end];
    if (end.has(step_flag::long_exposure)) {
      double unit = end.clocksperline;
      if (unit <= 0) return clocks_to_seconds(exposure, in.clock);
      // Mirrors the rounding in lines_beyond: 2500 clocks, a unit of 1000 and 3 lines beyond give
      // (3 + 3) × 1000 = 6000 clocks.
      double seconds = clocks_to_seconds((std::ceil(exposure / unit) + beyond) * unit, in.clock);
      if (seconds > k_long_exposure_edge) {
        // Past the limit each unit stands for 0.1 s whatever its clocks, so the excess is turned
        // back into a number of units, rounded to the nearest: 50 units give 7205 s.
        seconds = k_long_exposure_limit +
                  k_long_exposure_unit * std::floor((seconds - k_long_exposure_limit) * in.clock / unit + 0.5);
      }
      return seconds;
    }
    double line = static_cast<double>(resolve_step(end, in.area).lineClocks);
    return clocks_to_seconds(exposure + beyond * line, in.clock);
  }
  int64_t remaining = lines;
  double passed = 0;
  for (size_t i = pass.end; i-- > 0;) {
    if (!table[i].has(step_flag::exposure_part)) continue;
    resolved_step step = resolve_step(table[i], in.area);
    if (step.singleLine) {
      passed += static_cast<double>(step.lineClocks);
      continue;
    }
    // A whole step is passed in full even if fewer lines remain, so the remainder can turn
    // negative: 3 left before a whole step of 4 gives -1.
    if (remaining > step.lines || step.has(step_flag::whole_step)) {
      passed += static_cast<double>(step.clocks);
      remaining -= step.lines;
      continue;
    }
    // A negative remainder must not take time off again.
    if (remaining >= 0) passed += static_cast<double>(remaining) * static_cast<double>(step.lineClocks);
    break;
  }
  return clocks_to_seconds(passed, in.clock);
}

namespace {

// The marked passes: lines of the exposure-part blocks, the line of the last marked step, and the
// exposure-part clocks, over the steps up to `end`.
struct marked_pass {
  int64_t lines = 0;
  int64_t unit = 0;
  int64_t exposureClocks = 0;
};

marked_pass pass_marked(const conversion_inputs& in, std::span<const timingstep> steps) {
  marked_pass pass;
  for (const timingstep& raw : steps) {
    resolved_step step = resolve_step(raw, in.area);
    // The last marked step wins, and it sets the unit even when it lies outside the exposure part.
    if (step.has(step_flag::marked)) pass.unit = step.lineClocks;
    if (!step.has(step_flag::exposure_part)) continue;
    if (!step.singleLine) pass.lines += step.lines;
    pass.exposureClocks += step.clocks;
  }
  if (!in.exposurePartCounts) pass.exposureClocks = 0;
  return pass;
}

std::optional<int64_t> first_marked_line(const conversion_inputs& in, timing_table table) {
  for (const timingstep& step : table_steps(table)) {
    // Here the first marked step decides, unlike in pass_marked.
    if (step.has(step_flag::marked)) return resolve_step(step, in.area).lineClocks;
  }
  return std::nullopt;
}

}  // namespace

double timingseq_lines_to_time_marked(const conversion_inputs& in, timing_table table, int32_t lines) {
  if (in.countsMarkedUnits) {
    std::optional<int64_t> unit = first_marked_line(in, table);
    if (!unit || *unit <= 0) return 0;
    return clocks_to_seconds(static_cast<double>(lines) * static_cast<double>(*unit), in.clock);
  }
  marked_pass pass = pass_marked(in, table.first(end_index(table)));
  double exposure = static_cast<double>(pass.exposureClocks);
  // Counts up to pass.lines all give the full exposure-part time; only lines above it add. With 10
  // lines in the part and a unit of 500, a count of 13 adds 1500 clocks.
  if (lines > pass.lines) {
    exposure += static_cast<double>(int64_t{lines} - pass.lines) * static_cast<double>(pass.unit);
  }
  return clocks_to_seconds(exposure, in.clock);
}

std::optional<int32_t> timingseq_time_to_lines_marked(const conversion_inputs& in, timing_table table, double seconds) {
  if (std::isnan(seconds)) return std::nullopt;
  double target = in.clock * seconds;
  if (in.countsMarkedUnits) {
    std::optional<int64_t> unit = first_marked_line(in, table);
    if (!unit || *unit <= 0) return std::nullopt;
    return saturate_count(std::ceil(target / static_cast<double>(*unit)));
  }
  // This pass runs over the whole table: the end mark does not stop it.
  marked_pass pass = pass_marked(in, table_steps(table));
  // Times shorter than the exposure part are refused, not shortened, and a missing marked step
  // leaves the unit at 0, which could not divide.
  if (!in.exposurePartCounts || static_cast<double>(pass.exposureClocks) > target || pass.unit <= 0) {
    return std::nullopt;
  }
  double beyond = std::ceil((target - static_cast<double>(pass.exposureClocks) - k_marked_tolerance) /
                            static_cast<double>(pass.unit));
  return saturate_count(static_cast<double>(pass.lines) + beyond);
}

}  // namespace zyra
