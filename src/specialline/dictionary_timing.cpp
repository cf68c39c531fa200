/*
 * Turns exposure times in seconds into the counts that a model's registers hold, and back. A
 * caller picks a row, turns it into an exposure_timing for the normal or doubled readout, and
 * passes that with the model's count_rule to the conversions. No state is kept between calls, so
 * the same timing and rule must be used for writing and reading back. Preset lists bypass counts
 * entirely.
 */
#include "specialline/dictionary_timing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "specialline/count_rounding.h"

namespace zyra {
namespace {

constexpr int32_t k_word_bits = 16;
constexpr int64_t k_word_mask = 0xFFFF;

// The exposure in counts, before any rounding.
double counts_of(const exposure_timing& timing, double seconds) { return (seconds - timing.offset) / timing.unit; }

// One count up or down, as the query option asks.
int32_t step_of(int32_t option) {
  if (option == k_round_one_up) return 1;
  if (option == k_round_one_down) return -1;
  return 0;
}

}  // namespace

const timing_row& pick_timing_row(std::span<const timing_row> rows, int32_t speedCode) {
  for (const timing_row& row : rows)
    if (row.speedCode == speedCode) return row;
  // A row for any speed counts only after the whole table has been searched for an exact match, so
  // its place in the table does not matter.
  for (const timing_row& row : rows)
    if (row.speedCode < 0) return row;
  // The table must not be empty, and it must outlive the returned reference.
  return rows.front();
}

exposure_timing timing_of(const timing_row& row, bool doubled) {
  return {.lineTime = doubled ? row.lineTimeDoubled : row.lineTime,
          .unit = doubled ? row.unitDoubled : row.unit,
          .offset = row.offset,
          .span = static_cast<double>(row.span),
          .firstTerm = static_cast<double>(row.firstTerm),
          .secondTerm = static_cast<double>(row.secondTerm)};
}

bool round_count(const exposure_timing& timing, const count_rule& rule, double seconds, int32_t option,
                 int32_t& count) {
  bool inside = true;
  const auto clamp = [&](int64_t n) {
    const int64_t kept = std::clamp<int64_t>(n, rule.roundMin, rule.roundMax);
    inside = inside && kept == n;
    return kept;
  };
  // Clamping before the step makes the step start from a valid count. With counts 1 to 100, a time
  // worth 250 counts and one down gives 100, then 99, and still counts as outside.
  int64_t n = clamp(trunc_count(counts_of(timing, seconds)));
  n = clamp(n + step_of(option));
  count = static_cast<int32_t>(n);
  return inside || !rule.reportsClamp;
}

exposure_words split_count(const exposure_timing& timing, const count_rule& rule, double seconds) {
  const double counts = counts_of(timing, seconds);
  // The register value is split at 16 bits: 69999 becomes high 1 and low 4463.
  const int32_t raw = rule.holds == count_register::count_minus_one ? trunc_count(counts - 1) : trunc_count(counts);
  const int64_t value = std::clamp<int64_t>(raw, 0, rule.registerMax);
  return {.high = static_cast<int32_t>(value >> k_word_bits), .low = static_cast<int32_t>(value & k_word_mask)};
}

double time_of_words(const exposure_timing& timing, const count_rule& rule, exposure_words words) {
  // The masks drop anything above 16 bits in either word, and widening before the shift keeps a
  // high word of 0x8000 or more positive.
  const int64_t value = (static_cast<int64_t>(words.high & k_word_mask) << k_word_bits) | (words.low & k_word_mask);
  const int64_t n = rule.holds == count_register::count_minus_one ? value + 1 : value;
  const int64_t count = std::clamp<int64_t>(n, rule.roundMin, rule.roundMax);
  return static_cast<double>(count) * timing.unit + timing.offset;
}

bool round_to_preset(std::span<const double> presets, double& seconds, int32_t option) {
  if (presets.empty()) return false;
  // The list is sorted in a copy because one step must mean the next longer or shorter time,
  // whatever order the caller's list has.
  std::vector<double> times(presets.begin(), presets.end());
  std::sort(times.begin(), times.end());
  std::size_t nearest = 0;
  // The strict comparison gives a tie to the shorter time: 1.5 between 1.0 and 2.0 picks 1.0.
  for (std::size_t i = 1; i < times.size(); ++i)
    if (std::fabs(times[i] - seconds) < std::fabs(times[nearest] - seconds)) nearest = i;
  const int64_t stepped = static_cast<int64_t>(nearest) + step_of(option);
  const int64_t kept = std::clamp<int64_t>(stepped, 0, static_cast<int64_t>(times.size()) - 1);
  // The time is replaced even when the step left the list; it is then the first or last preset.
  seconds = times[static_cast<std::size_t>(kept)];
  return kept == stepped;
}

}  // namespace zyra
