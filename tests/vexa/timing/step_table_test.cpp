/*
 * Checks the functions that turn a table of timing steps into times. resolve_step works out the
 * lines and clocks of one step for a given readout area; the timingseq functions add up such
 * clocks over a section of the table, for example the readout part, the exposure part or the
 * stretch up to the end mark, and divide by the clock rate. The sample tables close with an
 * all-zero step.
 */
#include "vexa/timing/step_table.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "timing_fixture.h"

namespace zyra {
namespace {

constexpr double k_clock = 1e6;  // one clock per microsecond, so clocks read as µs
constexpr double clocks(double n) { return n / k_clock; }

// An external frame of a VGA sensor: two readout lines, then the exposure part with a marked
// block of vsize lines, then the end mark.
constexpr std::array<timingstep, 9> k_external_frame = {{
    {0x18000000, 0, 0, 0, 0, 24000},
    {0x8000000, 0, 0, 0, 0, 24000},
    {0x4000000, 0, 1, 0, 0, 48},
    {0x4000000, 10, 0, 0, 0, 1478},
    {0x4400000, 0, 0, 1, 0, 1478},
    {0x4000000, 10, 0, 0, 0, 1478},
    {0x4000000, 480, -1, -1, 0, 48},
    {0x5200000, 0, 0, 0, 0, 1478},
    {},
}};

// In the 480-line step of the frame above, this area leaves 480 - 100 - 200 = 180 lines.
constexpr readoutarea k_area{.hpos = 0, .vpos = 100, .hsize = 640, .vsize = 200};

TEST(step_table, a_step_counts_its_lines_from_the_area_and_its_clocks_in_64_bits) {
  // Divisors of -1 subtract the area's offset and height: 1024 - 100 - 800 = 124 lines of 48
  // clocks.
  resolved_step block = resolve_step({0x4000000, 1024, -1, -1, 0, 48}, {.vpos = 100, .vsize = 800});
  EXPECT_EQ(block.lines, 124);
  EXPECT_EQ(block.clocks, 5952);

  resolved_step single = resolve_step({0x4000000, 0, 0, 0, 0, 1791}, {.hsize = 100});
  // No lines and no divisors mean one line, not none.
  EXPECT_TRUE(single.singleLine);
  EXPECT_EQ(single.clocks, 1791);
  // The fifth field adds clocks per column to the line: 15 × 100 columns = 1500.
  EXPECT_EQ(resolve_step({0x4000000, 0, 0, 0, 15, 1791}, {.hsize = 100}).clocks, 1791 + 1500);

  // 2592-clock lines of a 1026-line frame, 8.07 s worth of clocks many times over.
  resolved_step huge = resolve_step({0x5000000, 2000000000, 0, 0, 0, 2592}, {});
  // The product is 5.184e12, far beyond 32 bits, so the multiplication itself has to be done in 64
  // bits. At 266 MHz it is about 19489 s.
  EXPECT_EQ(huge.clocks, int64_t{2000000000} * 2592);
  EXPECT_GT(
      timingseq_exposurepart_time(266e6, std::array<timingstep, 2>{{{0x5000000, 2000000000, 0, 0, 0, 2592}, {}}}, {}),
      1e4);
}

TEST(step_table, measures_sum_their_sections) {
  // Resolved clocks: 24000, 24000, 100 × 48, 10 × 1478, 200 × 1478, 10 × 1478, 180 × 48.
  EXPECT_DOUBLE_EQ(timingseq_readoutpart_time(k_clock, k_external_frame, k_area), clocks(48000));
  // The 48000 clocks of readout plus the 338600 of exposure; the end step's own 1478 are left out.
  EXPECT_DOUBLE_EQ(timingseq_endmark_time(k_clock, k_external_frame, k_area), clocks(386600));
  EXPECT_DOUBLE_EQ(timingseq_exposurepart_time(k_clock, k_external_frame, k_area), clocks(338600));
  // The marked block is not included, just the two steps between it and the end mark.
  EXPECT_DOUBLE_EQ(timingseq_aftermarker_time(k_clock, k_external_frame, k_area), clocks(14780 + 8640));
  // One line of the trigger wait plus the end step; nothing in between counts.
  EXPECT_DOUBLE_EQ(timingseq_levelfloor_time(k_clock, k_external_frame, k_area), clocks(24000 + 1478));
  // A trigger wait of one whole line counts in the level floor too.
  std::array<timingstep, 3> level{{{0x18000000, 1, 0, 0, 0, 50045}, {0x5300000, 0, 0, 0, 0, 2}, {}}};
  EXPECT_DOUBLE_EQ(timingseq_levelfloor_time(k_clock, level, k_area), clocks(50047));
  // One line of the marked block, not all 200.
  EXPECT_DOUBLE_EQ(timingseq_markedline_time(k_clock, k_external_frame, k_area), clocks(1478));
  EXPECT_DOUBLE_EQ(timingseq_endstep_line_time(k_clock, k_external_frame, k_area), clocks(1478));
  EXPECT_DOUBLE_EQ(timingseq_section3_time(k_clock, k_external_frame, k_area), 0);
  // Without counted steps the minimum exposure is the whole exposure part.
  EXPECT_DOUBLE_EQ(timingseq_minexposure_time(k_clock, k_external_frame, k_area, false), clocks(338600));
  EXPECT_DOUBLE_EQ(timingseq_mincountedline_time(k_clock, k_external_frame, k_area), 0);
}

TEST(step_table, the_minimum_exposure_ends_at_the_last_counted_line) {
  EXPECT_DOUBLE_EQ(timingseq_minexposure_time(k_clock, k_counted_frame, {}, false), clocks(127900));
  EXPECT_DOUBLE_EQ(timingseq_minexposure_time(k_clock, k_counted_frame, {}, true), 0);
  EXPECT_DOUBLE_EQ(timingseq_mincountedline_time(k_clock, k_counted_frame, {}), clocks(104500));

  std::array<timingstep, 3> starts_at_end{{{0x5200000, 0, 0, 0, 0, 700}, {0x4000000, 0, 0, 0, 0, 9}, {}}};
  // The end step comes first, so its own 700 clocks are the minimum, and the 9 after it do not
  // count.
  EXPECT_DOUBLE_EQ(timingseq_minexposure_time(k_clock, starts_at_end, {}, false), clocks(700));

  std::array<timingstep, 4> sectioned{
      {{0x8000000, 0, 0, 0, 0, 5}, {0x4800000, 0, 0, 0, 0, 7}, {0x4000000, 2, 0, 0, 0, 3}, {}}};
  // The section runs from the 0x4800000 step to the terminator: 7 + 2 × 3 = 13 clocks, without the
  // 5 before it.
  EXPECT_DOUBLE_EQ(timingseq_section3_time(k_clock, sectioned, {}), clocks(13));
}

TEST(step_table, an_empty_table_measures_nothing_and_a_zero_clock_gives_zero) {
  // An empty table lacks even the closing step, so its size has to be respected as well as the
  // terminator.
  EXPECT_EQ(timingseq_endmark_time(k_clock, {}, k_area), 0);
  EXPECT_EQ(timingseq_minexposure_time(k_clock, {}, k_area, false), 0);
  EXPECT_EQ(timingseq_levelfloor_time(k_clock, {}, k_area), 0);
  // A floating-point division by this clock would give infinity; the result has to be 0 instead.
  EXPECT_EQ(timingseq_exposurepart_time(0, k_counted_frame, k_area), 0);
}

TEST(step_table, find_first_atleast_falls_back_to_the_last_entry) {
  std::vector<double> list{1, 2, 3};
  EXPECT_EQ(find_first_atleast(0, list), 0);
  EXPECT_EQ(find_first_atleast(2.5, list), 2);
  // 5 exceeds the whole list, yet the index of 3 comes back, so a caller that needs a large enough
  // value must compare the entry itself. The -1 for an empty list must not be used as an index.
  EXPECT_EQ(find_first_atleast(5, list), 2);
  EXPECT_EQ(find_first_atleast(1, std::vector<double>{}), -1);
}

}  // namespace
}  // namespace zyra
