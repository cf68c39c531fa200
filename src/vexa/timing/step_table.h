// Readout step tables resolved against a readout area, and the measures that every timing model
// takes of them: sums of timing clocks over sections of a table, in seconds. Clock counts are
// 64-bit, so long lines and many of them cannot wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// The flag words of the usual kinds of step, for the tables that are built from parameters.
inline constexpr uint32_t k_readout_step = 0x8000000;
inline constexpr uint32_t k_trigger_wait_step = 0x18000000;  // a readout line that counts no line
inline constexpr uint32_t k_exposure_step = 0x4000000;
inline constexpr uint32_t k_marked_exposure_step = 0x4400000;
inline constexpr uint32_t k_counted_step = 0x5000000;
inline constexpr uint32_t k_end_step = 0x5200000;
inline constexpr uint32_t k_long_end_step = 0x5300000;

// One step with the area applied.
struct resolved_step {
  uint32_t flags = 0;
  bool singleLine = false;  // a step of no lines at all stands for one line
  int64_t lines = 0;        // may come out 0 or negative; used as it comes
  int64_t lineClocks = 0;   // clocks of one line
  int64_t clocks = 0;       // clocks of the whole step

  bool has(step_flag bit) const { return (flags & static_cast<uint32_t>(bit)) != 0; }
  bool is_counted_block() const { return !singleLine && has(step_flag::counted); }
};

resolved_step resolve_step(const timingstep& step, const readoutarea& area);

// The steps of a table before its terminator (flags 0), and the index of the first end mark or,
// without one, of the terminator.
std::span<const timingstep> table_steps(timing_table table);
size_t end_index(timing_table table);

// Seconds of the steps before the first exposure-part step or end mark.
double timingseq_readoutpart_time(double clock, timing_table table, const readoutarea& area);
// Seconds of every step before the end mark.
double timingseq_endmark_time(double clock, timing_table table, const readoutarea& area);
// Seconds of the exposure-part steps before the end mark.
double timingseq_exposurepart_time(double clock, timing_table table, const readoutarea& area);
// Seconds from the first section-start step (or the end mark) up to the end mark.
double timingseq_section3_time(double clock, timing_table table, const readoutarea& area);
// Seconds from the step after the first run of marked steps up to the end mark.
double timingseq_aftermarker_time(double clock, timing_table table, const readoutarea& area);
// Seconds from the last counted line to the end of the exposure part, plus one counted line unless
// the camera counts from zero.
double timingseq_minexposure_time(double clock, timing_table table, const readoutarea& area, bool sht_from_zero);
// Seconds of one line of each uncounted-line step before the end mark, plus one line of the step
// it stops at.
double timingseq_levelfloor_time(double clock, timing_table table, const readoutarea& area);
// Seconds of one line of the first marked step; 0 without one.
double timingseq_markedline_time(double clock, timing_table table, const readoutarea& area);
// Seconds of the shortest line among the counted steps up to the end mark; 0 without one.
double timingseq_mincountedline_time(double clock, timing_table table, const readoutarea& area);
// Seconds of one line of the end-mark step (the terminator when there is none).
double timingseq_endstep_line_time(double clock, timing_table table, const readoutarea& area);

// The index of the first entry at least `value`; the last index when none is, -1 for no entries.
int32_t find_first_atleast(double value, std::span<const double> list);

// Clocks over a clock rate; a rate of 0 gives 0, never infinity.
double clocks_to_seconds(double clocks, double clock);

}  // namespace zyra
