// The camera's own reports read into the command caches at open: the settings report ("MR", in
// its two forms), the region lists ("NR") and the timing report ("TL"). A report whose counts
// point past the numbers it gave, or that does not give the numbers it must, changes nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace zyra {

class xcmdset;

// The values of the settings report that the view keeps for itself.
struct line_report_values {
  int32_t modelNumber = 0;
  int32_t pitchCode = 0;
  int32_t reportValue2 = 0;
};

// Which timing value the host set last; the camera's echo of it is not taken back.
enum class timing_kind : int32_t { none = 0, exposure = 1, line_rate = 2, line_speed = 3 };

// The first form (two intensity limits) or, with `extended`, the second (four). True when the
// report was taken.
bool parse_settings_report(xcmdset& set, line_report_values& values, std::string_view reply, bool extended);
// "OE" and then "ME" regions; true when the report was taken.
bool parse_region_report(xcmdset& set, std::string_view reply);
// Line speed, line rate and exposure (ms) with the line's direction by the sign of the first.
// Unless `takeAll`, the value of `lastSet` stays as the host set it. True when three numbers came.
bool parse_timing_reply(xcmdset& set, std::string_view reply, bool takeAll, timing_kind lastSet);

}  // namespace zyra
