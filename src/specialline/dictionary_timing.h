// Exposure timing of the register dictionary cameras: per model the line time, the exposure unit
// and offset and the range of exposure counts, and the conversions between a time and the counts.
// An exposure time is count x unit + offset; a set register 000A doubles line time and unit.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace zyra {

struct exposure_timing {
  double lineTime = 0;  // seconds
  double unit = 0;      // seconds per exposure count
  double offset = 0;    // seconds
  double span = 0;      // counts
  double firstTerm = 0;
  double secondTerm = 0;  // the smallest count is first + second, the largest second + span

  double shortest() const { return (firstTerm + secondTerm) * unit + offset; }
  double longest() const { return (secondTerm + span) * unit + offset; }
};

// The timing of one readout: a model's, or one readout speed's of it.
struct timing_row {
  int32_t speedCode = -1;  // the readout-speed code it belongs to; -1 any
  double lineTime = 0;
  double lineTimeDoubled = 0;  // the camera's own constants, not computed by doubling
  double unit = 0;
  double unitDoubled = 0;
  double offset = 0;
  int32_t span = 0;
  int32_t firstTerm = 0;
  int32_t secondTerm = 0;
};

// How a model's exposure registers hold a count n.
enum class count_register : int32_t {
  count_minus_one,  // the register holds n - 1
  count,            // the register holds n
};

// The exposure counts of a model.
struct count_rule {
  count_register holds = count_register::count_minus_one;
  int32_t roundMin = 1;      // the smallest count a time rounds to
  int32_t roundMax = 0;      // the largest
  int32_t registerMax = 0;   // the largest register value written
  bool reportsClamp = true;  // rounding a time outside the counts answers ZYRAERR_OUTOFRANGE
};

// Query options of the rounding: one count (or preset) up or down.
inline constexpr int32_t k_round_one_up = 0x0100'0000;
inline constexpr int32_t k_round_one_down = static_cast<int32_t>(0xFF00'0000u);

// The exposure registers' values for a time: the high and low 16 bits.
struct exposure_words {
  int32_t high = 0;
  int32_t low = 0;
};

// The row for a readout speed, the first row when none is for it.
const timing_row& pick_timing_row(std::span<const timing_row> rows, int32_t speedCode);
exposure_timing timing_of(const timing_row& row, bool doubled);

// The count of a time on the rounding grid, one count up or down by the option. False when the time
// or the option left the counts, the count then at the nearer end.
bool round_count(const exposure_timing& timing, const count_rule& rule, double seconds, int32_t option, int32_t& count);
exposure_words split_count(const exposure_timing& timing, const count_rule& rule, double seconds);
// The time the registers stand for, their count brought into the model's counts.
double time_of_words(const exposure_timing& timing, const count_rule& rule, exposure_words words);

// Outside the count mode the camera knows only a list of times: the nearest one, one up or down
// by the option. False when the option stepped off the list.
bool round_to_preset(std::span<const double> presets, double& seconds, int32_t option);

}  // namespace zyra
