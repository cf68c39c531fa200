/*
 * Checks the conversions between exposure times and line counts, in both directions, against clock
 * sums worked out by hand. Each test passes conversion_inputs and a step table, either the
 * fixture's k_counted_frame or a small one built in place that ends in an empty step. The plain
 * form answers with a count, while the strict and marked forms return nullopt where the table
 * gives them none. A started line counts as a whole one, so going to lines and back can lengthen a
 * time.
 */
#include "vexa/timing/line_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "timing_fixture.h"

namespace zyra {
namespace {

constexpr double k_clock = 1e6;
// At 1 MHz a clock lasts one microsecond, so the clock numbers of the tables read directly as
// microseconds: clocks(104500) is 0.1045 s.
constexpr double clocks(double n) { return n / k_clock; }

constexpr double k_exposure_clocks = k_counted_frame_clocks;

conversion_inputs inputs(bool from_zero = false) { return {.clock = k_clock, .shtFromZero = from_zero}; }

TEST(line_conversion, times_inside_the_exposure_part_count_lines_back_from_its_end) {
  struct row {
    double clockCount;
    int32_t lines;
  } rows[] = {
      {k_exposure_clocks, 1052},           // the whole part: every counted line
      {200000, 2},                         // the last long line and part of one more
      {127900, 1},                         // exactly the last line
      {k_exposure_clocks + 104500, 1053},  // one line of the end mark beyond
      {k_exposure_clocks + 1, 1053},
  };
  for (const row& r : rows) {
    // The 200000 row shows the direction: the last line takes 127900 clocks, the 72100 left over
    // only start the 104500-clock line before it, and the started line counts, which gives 2.
    EXPECT_EQ(timingseq_time_to_lines(inputs(), k_counted_frame, clocks(r.clockCount)), r.lines) << r.clockCount;
    EXPECT_EQ(timingseq_time_to_lines_strict(inputs(), k_counted_frame, clocks(r.clockCount)), r.lines) << r.clockCount;
  }
}

TEST(line_conversion, a_time_shorter_than_a_line_is_one_line_unless_the_camera_counts_from_zero) {
  EXPECT_EQ(timingseq_time_to_lines(inputs(false), k_counted_frame, 0), 1);
  // Only the lower bound changes with shtFromZero; the same zero time gives 1 for cameras whose
  // counts start at one.
  EXPECT_EQ(timingseq_time_to_lines(inputs(true), k_counted_frame, 0), 0);
}

TEST(line_conversion, the_target_tolerates_a_millionth_of_a_clock) {
  // Lines of a single clock make the count equal to the clocks rounded up, so the rounding
  // tolerance shows directly in the result.
  std::array<timingstep, 2> unit_lines{{{0x5000000, 5000, 0, 0, 0, 1}, {}}};
  EXPECT_EQ(timingseq_time_to_lines(inputs(), unit_lines, clocks(1000.0000005)), 1000);
  EXPECT_EQ(timingseq_time_to_lines(inputs(), unit_lines, clocks(1000.01)), 1001);
}

TEST(line_conversion, lines_convert_back_to_the_time_that_ends_them) {
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time(inputs(), k_counted_frame, 1052), clocks(k_exposure_clocks));
  // Three counts above the part's 1052 each add one end-mark line of 104500 clocks.
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time(inputs(), k_counted_frame, 1055), clocks(k_exposure_clocks + 3 * 104500));
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time(inputs(), k_counted_frame, 2), clocks(127900 + 104500));
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time(inputs(), k_counted_frame, 0), 0);
}

TEST(line_conversion, a_whole_step_is_never_split) {
  // Five plain counted lines, then ten that the camera only takes together.
  std::array<timingstep, 3> whole_last{{{0x5000000, 5, 0, 0, 0, 100}, {0x25000000, 10, 0, 0, 0, 100}, {}}};
  // The plain form raises the answer only to 1, while the strict form gives all 10 lines, the
  // smallest count the indivisible step can deliver.
  EXPECT_EQ(timingseq_time_to_lines(inputs(), whole_last, clocks(50)), 1);
  EXPECT_EQ(timingseq_time_to_lines_strict(inputs(), whole_last, clocks(50)), 10);
  // A count of 3 falls inside the indivisible step, so its time is that of all ten lines, 10 × 100
  // clocks.
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time(inputs(), whole_last, 3), clocks(1000));
}

TEST(line_conversion, long_exposures_count_tenths_of_a_second_beyond_two_hours) {
  // Ten counted lines of 1 ms (N = 10, E = 10 ms), then the long-exposure end of 1 ms lines.
  std::array<timingstep, 3> long_end{{{0x5000000, 10, 0, 0, 0, 1000}, {0x5300000, 0, 0, 0, 0, 1000}, {}}};
  // 7200.05 s: one tenth above the 7199990 lines from the exposure part to 7200 s.
  int32_t n = timingseq_time_to_lines(inputs(), long_end, 7200.05);
  // The ten counted lines and 7199990 more make 7200000 lines for 7200 s; the remaining 0.05 s
  // rounds up to one count of 0.1 s, which is why the way back gives 7200.1 and not 7200.05.
  EXPECT_EQ(n, 1 + 7199990 + 10);
  EXPECT_NEAR(timingseq_lines_to_time(inputs(), long_end, n), 7200.1, 1e-9);
  // 100 s: whole lines from the exposure part on.
  EXPECT_EQ(timingseq_time_to_lines(inputs(), long_end, 100), 100000);
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time(inputs(), long_end, 100000), 100);
  // A time beyond the exposure part of a table with this long-exposure end has no strict answer,
  // although the plain form counts it.
  EXPECT_EQ(timingseq_time_to_lines_strict(inputs(), long_end, 100), std::nullopt);
}

TEST(line_conversion, the_strict_form_refuses_a_part_that_does_not_count) {
  conversion_inputs uncounted = inputs();
  uncounted.exposurePartCounts = false;
  std::array<timingstep, 2> no_part{{{0x8000000, 0, 0, 0, 0, 10}, {}}};
  EXPECT_EQ(timingseq_time_to_lines_strict(uncounted, no_part, clocks(5)), std::nullopt);
  // With the part not counted every exposure lies beyond it.
  EXPECT_EQ(timingseq_time_to_lines(uncounted, k_counted_frame, clocks(104500)), 1052 + 1);
}

// The internal VGA frame: 500 exposure-part lines around a marked block of vsize lines.
constexpr std::array<timingstep, 7> k_marked_frame = {{
    {0x8000000, 0, 0, 0, 0, 24000},
    {0x4000000, 0, 1, 0, 0, 48},
    {0x4000000, 10, 0, 0, 0, 1478},
    {0x4400000, 0, 0, 1, 0, 1478},
    {0x4000000, 10, 0, 0, 0, 1478},
    {0x4000000, 480, -1, -1, 0, 48},
    {},
}};
// The third and fourth fields of a step scale vpos and vsize: the second step becomes 0 + 100
// lines, the marked one 0 + 200 and the last 480 - 100 - 200 = 180. With the two blocks of 10 this
// gives 500 lines for any position and height that fit.
constexpr readoutarea k_area{.vpos = 100, .hsize = 640, .vsize = 200};
// Comes to 338600 clocks; the 24000 clocks of the first step are left out because it does not
// belong to the exposure part.
constexpr double k_marked_clocks = 100 * 48 + 14780 + 200 * 1478 + 14780 + 180 * 48;

TEST(line_conversion, marked_counts_extend_the_frame_by_marked_lines) {
  conversion_inputs in{.clock = k_clock, .area = k_area};
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time_marked(in, k_marked_frame, 500), clocks(k_marked_clocks));
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time_marked(in, k_marked_frame, 502), clocks(k_marked_clocks + 2 * 1478));
  EXPECT_EQ(timingseq_time_to_lines_marked(in, k_marked_frame, clocks(k_marked_clocks + 3 * 1478)), 503);
  // 1000 clocks are far shorter than the 338600 of the part, and the marked form gives no count
  // for them.
  EXPECT_EQ(timingseq_time_to_lines_marked(in, k_marked_frame, clocks(1000)), std::nullopt);
}

TEST(line_conversion, marked_units_count_plain_marked_lines) {
  // With countsMarkedUnits the count no longer includes the 500 lines of the part: 10 means ten
  // marked lines of 1478 clocks, and one clock more starts the eleventh.
  conversion_inputs in{.clock = k_clock, .area = k_area, .countsMarkedUnits = true};
  EXPECT_DOUBLE_EQ(timingseq_lines_to_time_marked(in, k_marked_frame, 10), clocks(14780));
  EXPECT_EQ(timingseq_time_to_lines_marked(in, k_marked_frame, clocks(14781)), 11);
  EXPECT_EQ(timingseq_time_to_lines_marked(in, k_counted_frame, 1), std::nullopt);
}

TEST(line_conversion, counts_saturate_and_never_come_from_nan) {
  EXPECT_EQ(saturate_count(1e300), INT32_MAX);
  EXPECT_EQ(saturate_count(-1e300), INT32_MIN);
  EXPECT_EQ(saturate_count(std::nan("")), 0);
  // The lines of 1e30 s exceed an int32_t, so the result must stop at the limit; converting such a
  // double directly would be undefined behaviour.
  EXPECT_EQ(timingseq_time_to_lines(inputs(), k_counted_frame, 1e30), INT32_MAX);
  // NaN falls to the lowest count of a camera that counts from one, whereas saturate_count alone
  // gives 0.
  EXPECT_EQ(timingseq_time_to_lines(inputs(), k_counted_frame, std::nan("")), 1);
  EXPECT_EQ(timingseq_time_to_lines_strict(inputs(), k_counted_frame, std::nan("")), std::nullopt);
}

}  // namespace
}  // namespace zyra
