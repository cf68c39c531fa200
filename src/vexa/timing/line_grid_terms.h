// What the two line-grid models share: whole line periods of a time, grid floors and ceilings,
// the "OPH" lines of the line and window modes, and the readout line time of a frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vexa/commands/camera_state.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/step_table.h"

namespace zyra::line_grid {

// The line periods that the line and window modes add to their frames.
inline constexpr int32_t k_sheet_extra_lines = 9;

// Whole line periods of t, a remainder of one clock or more counting as one more.
inline double whole_lines(double clock, double t, int32_t line_clocks) {
  double n = std::floor(clock * t / line_clocks);
  if (clock * t - n * line_clocks >= 1) n += 1;
  return n;
}

// The lines that the second "OPH" value adds above the first one's minimum.
inline int32_t oph_extra_lines(const vexa_camstate& camera) {
  int32_t minimum = camera.m_cmdOPH.get_range(0).value_or(cmd_long::range{0, 0, 0}).min;
  return std::max(0, camera.m_cmdOPH.get_adjustedvalue(1) - minimum);
}

// The readout lines of a frame at `line_clocks` each: the "SVW" or full height in the line mode,
// else half the sensor or the "SDV" height, with the extra lines of the mode.
inline double frame_line_time(const vexa_camstate& camera, int32_t extra_lines, int32_t line_clocks) {
  const cmd_char& amd = camera.m_cmdAMD;
  const cmd_char& smd = camera.m_cmdSMD;
  bool smd_window = smd.is_supported() && smd.is_value('W');
  int32_t lines;
  int32_t extra;
  if (amd.is_supported() && amd.is_value('L')) {
    lines = smd_window ? camera.m_cmdSVW.get_adjustedvalue() : camera.m_sensorHeight;
    extra = k_sheet_extra_lines;
  } else {
    lines = smd_window ? camera.m_cmdSDV.get_current(cmd_SDHV::first_size) : camera.m_sensorHeight / 2;
    const cmd_char& wmd = camera.m_cmdWMD;
    bool wave_external = amd.is_value('W') && (wmd.is_value('E') || wmd.is_value('L') || wmd.is_value('R'));
    if (amd.is_supported() && amd.is_value('D')) {
      extra = k_sheet_extra_lines;
    } else if (smd.is_supported() && smd.is_allowed('W') && (wave_external || amd.is_value('E') || smd.is_value('W'))) {
      extra = 0;
    } else {
      extra = extra_lines;
    }
  }
  return clock_seconds((double(extra) + lines) * line_clocks, camera);
}

// A time rounded to whole line periods of `line_clocks`, then down onto the "AET" step, within
// [lower, upper].
inline double round_to_periods(const vexa_camstate& camera, double time, int32_t line_clocks, double step, double lower,
                               double upper) {
  double n = line_clocks > 0 ? whole_lines(camera.m_timingClock, time, line_clocks) : 0;
  return std::max(std::min(floor_to(clock_seconds(n * line_clocks, camera), step), upper), lower);
}

// Steps a time by whole line periods; the result must lie within one period of the range.
inline timing_status step_periods(const vexa_camstate& camera, double& time, int32_t a, const timing_range& range,
                                  int32_t line_clocks) {
  if (line_clocks <= 0) return timing_status::not_supported;
  double clock = camera.m_timingClock;
  double n = whole_lines(clock, time, line_clocks);
  if (!std::isfinite(n) || (a < 0 && n < -double(a))) return timing_status::out_of_range;
  n += a;
  double clocks = n * line_clocks;
  if (!(clock * range.min - line_clocks < clocks && clocks < clock * range.max + line_clocks)) {
    return timing_status::out_of_range;
  }
  time = clock_seconds(clocks, camera);
  return timing_status::done;
}

}  // namespace zyra::line_grid
