// Conversions between exposure times and the line counts a camera takes, over one readout table:
// the counted lines of the exposure part, then further lines of the end-mark step. The plain form
// always answers; the strict form refuses what the camera cannot count; the marked forms count in
// units of the marked step.
#pragma once

#include <cstdint>
#include <optional>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// What a conversion reads of the camera state besides the table.
struct conversion_inputs {
  double clock = 0;  // Hz
  readoutarea area;
  bool shtFromZero = false;        // the camera can count zero lines
  bool exposurePartCounts = true;  // the exposure part overlaps the exposure in this mode
  bool countsMarkedUnits = false;  // the marked forms count plain units of the marked line
};

// Exposures above this many seconds are counted in units of 0.1 s on a long-exposure end.
inline constexpr double k_long_exposure_limit = 7200.0;

int32_t timingseq_time_to_lines(const conversion_inputs& in, timing_table table, double seconds);
std::optional<int32_t> timingseq_time_to_lines_strict(const conversion_inputs& in, timing_table table, double seconds);
double timingseq_lines_to_time(const conversion_inputs& in, timing_table table, int32_t lines);
double timingseq_lines_to_time_marked(const conversion_inputs& in, timing_table table, int32_t lines);
std::optional<int32_t> timingseq_time_to_lines_marked(const conversion_inputs& in, timing_table table, double seconds);

// A count computed in floating point, saturated to 32 bits; not-a-number gives 0.
int32_t saturate_count(double count);
int32_t saturate_count(int64_t count);

}  // namespace zyra
