#include "vexa/timing/step_table.h"

namespace zyra {

namespace {

// A zero divisor adds nothing; the others divide truncating toward zero, as the camera does.
int64_t lines_by(int32_t value, int32_t divisor) { return divisor == 0 ? 0 : value / divisor; }

}  // namespace

resolved_step resolve_step(const timingstep& step, const readoutarea& area) {
  resolved_step out;
  out.flags = step.flags;
  out.lineClocks = int64_t{step.clocksperline} + int64_t{area.hsize} * step.clockspercolumn;
  out.singleLine = step.lines == 0 && step.vposdiv == 0 && step.vsizediv == 0;
  if (out.singleLine) {
    out.lines = 1;
    out.clocks = out.lineClocks;
  } else {
    out.lines = int64_t{step.lines} + lines_by(area.vpos, step.vposdiv) + lines_by(area.vsize, step.vsizediv);
    out.clocks = out.lines * out.lineClocks;
  }
  return out;
}

std::span<const timingstep> table_steps(timing_table table) {
  size_t n = 0;
  while (n < table.size() && table[n].flags != 0) ++n;
  return table.first(n);
}

size_t end_index(timing_table table) {
  std::span<const timingstep> steps = table_steps(table);
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].has(step_flag::end_mark)) return i;
  }
  return steps.size();
}

double clocks_to_seconds(double clocks, double clock) { return clock == 0 ? 0 : clocks / clock; }

double timingseq_readoutpart_time(double clock, timing_table table, const readoutarea& area) {
  double sum = 0;
  for (const timingstep& step : table_steps(table)) {
    if (step.has(step_flag::exposure_part) || step.has(step_flag::end_mark)) break;
    sum += static_cast<double>(resolve_step(step, area).clocks);
  }
  return clocks_to_seconds(sum, clock);
}

double timingseq_endmark_time(double clock, timing_table table, const readoutarea& area) {
  double sum = 0;
  for (const timingstep& step : table.first(end_index(table)))
    sum += static_cast<double>(resolve_step(step, area).clocks);
  return clocks_to_seconds(sum, clock);
}

double timingseq_exposurepart_time(double clock, timing_table table, const readoutarea& area) {
  double sum = 0;
  for (const timingstep& step : table.first(end_index(table))) {
    if (step.has(step_flag::exposure_part)) sum += static_cast<double>(resolve_step(step, area).clocks);
  }
  return clocks_to_seconds(sum, clock);
}

double timingseq_section3_time(double clock, timing_table table, const readoutarea& area) {
  double sum = 0;
  bool inside = false;
  for (const timingstep& step : table.first(end_index(table))) {
    inside = inside || step.has(step_flag::section_start);
    if (inside) sum += static_cast<double>(resolve_step(step, area).clocks);
  }
  return clocks_to_seconds(sum, clock);
}

double timingseq_aftermarker_time(double clock, timing_table table, const readoutarea& area) {
  enum class phase { before_marks, in_first_marks, summing } at = phase::before_marks;
  double sum = 0;
  for (const timingstep& step : table.first(end_index(table))) {
    bool marked = step.has(step_flag::marked);
    if (at == phase::before_marks && marked) at = phase::in_first_marks;
    if (at == phase::in_first_marks && !marked) at = phase::summing;
    if (at == phase::summing) sum += static_cast<double>(resolve_step(step, area).clocks);
  }
  return clocks_to_seconds(sum, clock);
}

double timingseq_minexposure_time(double clock, timing_table table, const readoutarea& area, bool sht_from_zero) {
  std::span<const timingstep> steps = table_steps(table);
  if (!steps.empty() && steps.front().has(step_flag::end_mark)) {
    return clocks_to_seconds(static_cast<double>(resolve_step(steps.front(), area).lineClocks), clock);
  }
  double sum = 0;
  for (size_t i = end_index(table); i-- > 0;) {
    if (!steps[i].has(step_flag::exposure_part)) continue;
    resolved_step step = resolve_step(steps[i], area);
    if (step.is_counted_block()) {
      if (!sht_from_zero) sum += static_cast<double>(step.lineClocks);
      break;
    }
    sum += static_cast<double>(step.singleLine ? step.lineClocks : step.clocks);
  }
  return clocks_to_seconds(sum, clock);
}

double timingseq_levelfloor_time(double clock, timing_table table, const readoutarea& area) {
  size_t end = end_index(table);
  double sum = 0;
  for (const timingstep& step : table.first(end)) {
    if (step.has(step_flag::uncounted_line)) sum += static_cast<double>(resolve_step(step, area).lineClocks);
  }
  if (end < table.size()) sum += static_cast<double>(resolve_step(table[end], area).lineClocks);
  return clocks_to_seconds(sum, clock);
}

double timingseq_markedline_time(double clock, timing_table table, const readoutarea& area) {
  for (const timingstep& step : table_steps(table)) {
    if (step.has(step_flag::marked))
      return clocks_to_seconds(static_cast<double>(resolve_step(step, area).lineClocks), clock);
  }
  return 0;
}

double timingseq_mincountedline_time(double clock, timing_table table, const readoutarea& area) {
  bool found = false;
  int64_t smallest = 0;
  for (const timingstep& step : table.first(end_index(table))) {
    if (!step.has(step_flag::counted)) continue;
    int64_t line = resolve_step(step, area).lineClocks;
    if (!found || line < smallest) smallest = line;
    found = true;
  }
  return clocks_to_seconds(static_cast<double>(smallest), clock);
}

double timingseq_endstep_line_time(double clock, timing_table table, const readoutarea& area) {
  size_t end = end_index(table);
  if (end >= table.size()) return 0;
  return clocks_to_seconds(static_cast<double>(resolve_step(table[end], area).lineClocks), clock);
}

int32_t find_first_atleast(double value, std::span<const double> list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] >= value) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(list.size()) - 1;
}

}  // namespace zyra
