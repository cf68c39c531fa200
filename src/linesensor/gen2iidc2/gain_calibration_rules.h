// The choices the IIDC2 line sensors' gain and correction groups build from the camera's words:
// the correction intervals a model offers within the camera's range, the ranges of a correction
// region, the banks a selector numbers, the sample counts of a calibration and the line counts the
// camera averages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "iidc2/regmap/feature_entry.h"

namespace zyra {

// The model's intervals, whole, that lie within lo / step to hi / step (whole), each times the
// step; none when the step is not a whole one. Ascending, without repeats, at most 1024.
std::vector<int32_t> correction_interval_choices(double lo, double hi, double step, std::span<const double> intervals);

// A correction region's position and size: the limit words 0 to 4 are the least position, the
// position step, the least size, the size step and the largest size.
struct correction_region_ranges {
  int32_t positionMin = 0;
  int32_t positionMax = 0;
  int32_t positionStep = 0;
  int32_t sizeMin = 0;
  int32_t sizeMax = 0;
  int32_t sizeStep = 0;
  bool positionMoves = false;  // more than one position, on a step
  bool sizeChanges = false;
};
correction_region_ranges correction_region_ranges_of(const iidc2regionlimits& limits);

// The highest bank a selector's capability word numbers; none without banks.
std::optional<int32_t> highest_bank(uint32_t word);

// The powers of two from 1 up to `maximum`.
std::vector<int32_t> calibration_sample_choices(double maximum);

// LINE AVERAGING: 1 (none), then lo, lo + step, ... up to hi, whole, ascending, without repeats, at
// most 1024. A step that is not above 0 offers lo alone beside 1.
std::vector<int32_t> line_averaging_choices(double lo, double hi, double step);

}  // namespace zyra
