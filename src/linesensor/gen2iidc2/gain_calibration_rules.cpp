/*
 * Turns numeric ranges and register words into sorted choice lists, region ranges or a bank
 * number, each function working from its arguments alone with no shared state.
 */
#include "linesensor/gen2iidc2/gain_calibration_rules.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/whole_number.h"

namespace zyra {
namespace {

constexpr size_t k_longestList = 1024;

}  // namespace

std::vector<int32_t> correction_interval_choices(double lo, double hi, double step, std::span<const double> intervals) {
  std::vector<int32_t> list;
  const int32_t wholeStep = truncated_int(step);
  // Leaving here for a step that truncates to 0 also keeps a zero step out of the divisions below.
  if (wholeStep == 0) return list;
  const double m = std::trunc(lo / step);
  const double n = std::trunc(hi / step);
  for (double each : intervals) {
    const double v = std::trunc(each);
    // Intervals count in steps: with lo 100, hi 1000 and step 100, an interval of 5 lies within 1
    // to 10 and gives 500.
    if (v >= m && v <= n && list.size() < k_longestList) list.push_back(truncated_int(v) * wholeStep);
  }
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

correction_region_ranges correction_region_ranges_of(const iidc2regionlimits& limits) {
  correction_region_ranges ranges;
  ranges.positionMin = static_cast<int32_t>(limits[0]);
  ranges.positionStep = static_cast<int32_t>(limits[1]);
  ranges.sizeMin = static_cast<int32_t>(limits[2]);
  ranges.sizeStep = static_cast<int32_t>(limits[3]);
  ranges.sizeMax = static_cast<int32_t>(limits[4]);
  // The furthest position still leaves room for the smallest region: 4096 less 16 gives 4080.
  ranges.positionMax = ranges.sizeMax - ranges.sizeMin;
  ranges.positionMoves = ranges.positionMin != ranges.positionMax && ranges.positionStep != 0;
  ranges.sizeChanges = ranges.sizeMin != ranges.sizeMax && ranges.sizeStep != 0;
  return ranges;
}

std::optional<int32_t> highest_bank(uint32_t word) {
  if (word == 0) return std::nullopt;
  // Bit 0 is bank 0, so 0b0101 has 29 leading zeros and gives 2.
  return 31 - std::countl_zero(word);
}

std::vector<int32_t> calibration_sample_choices(double maximum) {
  std::vector<int32_t> list;
  // The 64-bit counter lets the doubling pass INT32_MAX and end the loop without overflow.
  for (int64_t n = 1; n <= maximum && n <= INT32_MAX; n *= 2) list.push_back(static_cast<int32_t>(n));
  return list;
}

std::vector<int32_t> line_averaging_choices(double lo, double hi, double step) {
  std::vector<int32_t> list = {1};
  const double low = std::min(lo, hi);
  const double high = std::max(lo, hi);
  // At most as many grid points as the list may hold, so a step too small to move the count ends.
  for (size_t k = 0; k < k_longestList && list.size() < k_longestList; ++k) {
    const double count = low + static_cast<double>(k) * step;
    // The negated test also stops on NaN, and the 1e9 bound keeps the count within int32_t.
    if (!(count <= high) || std::fabs(count) > 1e9) break;
    const int32_t whole = truncated_int(count);
    if (std::find(list.begin(), list.end(), whole) == list.end()) list.push_back(whole);
    if (!(step > 0)) break;
  }
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace zyra
