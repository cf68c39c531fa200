/*
 * Puts requested line rates, line speeds and exposures on the grid the camera allows, and answers
 * questions on time-outs, regions and the default frame from cached command values and model
 * fields. The steppers share `bound_request`; rate and speed then go through floating-point
 * `step_on_grid`, exposure through `step_on_microseconds`, which counts in integers. The results
 * depend on ranges and mode values having been filled in before.
 */
#include "linesensor/gen1/commands/command_set.h"

#include <algorithm>
#include <cmath>

#include "base/whole_number.h"
#include "linesensor/gen1/commands/line_timing.h"

namespace zyra {

namespace {

constexpr int32_t k_replyWaitUnitMs = 100;
constexpr int32_t k_timeoutPerUnitMs = 1000;
constexpr int32_t k_baseTimeoutMs = 5000;
constexpr double k_secondsPerMinute = 60.0;
constexpr double k_onGridTolerance = 1e-6;  // a rate this close above a grid point is on it
constexpr double k_microsecond = 1e-6;
constexpr double k_microsecondRounding = 5e-8;  // whole microseconds, with a margin for the division
// In seconds, a thousandth of a microsecond: it keeps rounding noise from pushing an exposure to
// the next grid point.
constexpr double k_exposureTolerance = 1e-9;

// The three-point value stepping of the rates and exposures: the bounds first, then a grid point.
struct stepping {
  // Grid points are min + k * step; a step of 0 means bounds without a grid.
  double min;
  double max;
  double step;
};

// The requested value before it is put on the grid; false when a direction has no grid to walk.
bool bound_request(const stepping& grid, double& v, int32_t direction) {
  // Only the side that the step moves away from is pulled in. With bounds 10 to 100, a step down
  // from 500 starts at 100, but a step down from 5 stays at 5 and fails the caller's range test.
  // The inner `std::max` keeps `std::clamp` defined when max lies below min.
  if (direction != 0 && grid.step == 0) return false;
  if (direction < 0 && v > grid.max) v = grid.max;
  if (direction > 0 && v < grid.min) v = grid.min;
  if (direction == 0) v = std::clamp(v, grid.min, std::max(grid.min, grid.max));
  return true;
}

bool step_on_grid(const stepping& grid, double& value, int32_t direction) {
  double v = value;
  if (!bound_request(grid, v, direction)) return false;
  // Without a step there is no grid, only the bounds.
  if (grid.step == 0) {
    value = v;
    return true;
  }
  // A value between two points goes up to the higher one before the direction counts. With min 10
  // and step 5, 22 gives k = 2 (point 20), then k = 3: direction 0 yields 25, -1 yields 20 and +1
  // yields 30.
  double k = std::floor((v - grid.min) / grid.step);
  if (v > grid.min + k * grid.step + k_onGridTolerance) k += 1;
  k += direction;
  const double g = grid.min + k * grid.step;
  // Rounding up can leave the range when max is off the grid: with 0 to 10 and step 4, a request
  // of 9 leads to 12 and is refused.
  if (g < grid.min || g > grid.max) return false;
  value = g;
  return true;
}

int64_t whole_microseconds(double seconds) {
  // The margin makes a quotient such as 2.99999999 count as 3, where plain truncation would give
  // 2.
  return static_cast<int64_t>(truncated_int(seconds / k_microsecond + k_microsecondRounding));
}

bool step_on_microseconds(const stepping& grid, double& value, int32_t direction) {
  double v = value;
  if (!bound_request(grid, v, direction)) return false;
  const int64_t v_us = whole_microseconds(v);
  const int64_t min_us = whole_microseconds(grid.min);
  const int64_t max_us = whole_microseconds(grid.max);
  const int64_t step_us = whole_microseconds(grid.step);
  // Also reached when a tiny step truncates to zero microseconds; the division below needs a step
  // other than zero.
  if (step_us == 0) {
    value = v;
    return true;
  }
  int64_t k = (v_us - min_us) / step_us;
  // Compares the untruncated seconds, so a lost fraction still counts: with min 10 and step 10
  // microseconds, 30.4 truncates to 30, yet moves up to 40.
  if (v > static_cast<double>(min_us + k * step_us) * k_microsecond + k_exposureTolerance) k += 1;
  k += direction;
  const int64_t g_us = min_us + k * step_us;
  if (g_us < min_us || g_us > max_us) return false;
  value = static_cast<double>(g_us) * k_microsecond;
  return true;
}

// The mode values whose line count is the sensor's in the frame modes.
constexpr int32_t k_areaFrameMode = 8;
constexpr int32_t k_pacedFrameMode = 10;
constexpr int32_t k_freeRunMode = 0;

}  // namespace

xcmdset::xcmdset() = default;
xcmdset::~xcmdset() = default;

// The pointers lead into this object and last as long as it does. The list must hold exactly
// `k_commandCount` entries: a shorter one would end in null pointers, a longer one does not
// compile.
std::array<xcommand*, xcmdset::k_commandCount> xcmdset::commands() {
  return {&m_cmdSR, &m_cmdCB,      &m_cmdCT,  &m_cmdOT, &m_cmdRR,  &m_cmdNS,  &m_cmdRM,  &m_cmdFR,    &m_cmdML,
          &m_cmdHP, &m_cmdIT,      &m_cmdLS,  &m_cmdSS, &m_cmdET,  &m_cmdOM,  &m_cmdMR,  &m_cmdMRext, &m_cmdNR,
          &m_cmdTL, &m_cmdTP,      &m_cmdME,  &m_cmdBP, &m_cmdDP2, &m_cmdDP3, &m_cmdVO,  &m_cmdST,    &m_cmdBM,
          &m_cmdSP, &m_cmdGA2,     &m_cmdGA3, &m_cmdGW, &m_cmdAI,  &m_cmdAA,  &m_cmdDB,  &m_cmdGT2,   &m_cmdGT3,
          &m_cmdGL, &m_cmdGLpairs, &m_cmdGN,  &m_cmdDA, &m_cmdBA,  &m_cmdCI,  &m_cmdFL,  &m_cmdOW,    &m_cmdOR,
          &m_cmdCW, &m_cmdCR,      &m_cmdOU,  &m_cmdCU, &m_cmdCS,  &m_cmdCL,  &m_cmdBS2, &m_cmdBS4,   &m_cmdJS,
          &m_cmdOE, &m_cmdES,      &m_cmdCM,  &m_cmdIL, &m_cmdGM,  &m_cmdDF,  &m_cmdFT,  &m_cmdCP,    &m_cmdDT,
          &m_cmdBG, &m_cmdCAI,     &m_cmdFB,  &m_cmdPS, &m_cmdPL,  &m_cmdPY,  &m_cmdPO};
}

int32_t xcmdset::get_command_timeout(const xcommand& command) const {
  // Whole units of 100 ms count and the rest is dropped: a wait of 250 ms gives 2 * 1000 + 5000 =
  // 7000 ms, and one below 100 ms gives the base 5000. The sum is 64-bit so that adding the extra
  // wait cannot overflow.
  const int64_t wait = static_cast<int64_t>(command.get_replywait()) + m_extraReplyWaitMs;
  return saturated_int(wait / k_replyWaitUnitMs * k_timeoutPerUnitMs + k_baseTimeoutMs);
}

real_limits xcmdset::get_linerate_range() const { return m_cmdSS.range(); }

real_limits xcmdset::get_linespeed_range() const {
  const real_limits& perMinute = m_cmdLS.range();
  return {perMinute.min / k_secondsPerMinute, perMinute.max / k_secondsPerMinute, perMinute.step / k_secondsPerMinute};
}

bool xcmdset::step_linerate(double& value, int32_t direction) const {
  const real_limits& range = m_cmdSS.range();
  return step_on_grid({range.min, range.max, range.step}, value, direction);
}

bool xcmdset::step_linespeed(double& value, int32_t direction) const {
  const real_limits& range = m_cmdLS.range();
  // Stepped in the command's own unit, per minute, so the grid points are the command's; `value`
  // is written back only on success.
  double perMinute = value * k_secondsPerMinute;
  if (!step_on_grid({range.min, range.max, range.step}, perMinute, direction)) return false;
  value = perMinute / k_secondsPerMinute;
  return true;
}

bool xcmdset::step_exposure(double& value, int32_t direction) const {
  stepping grid{m_cmdET.range().min, m_cmdET.range().max, m_cmdET.range().step};
  // In a frame mode the exposure is a count of "FB" units, so the count's limits are turned into
  // seconds: 1 to 10 at 0.001 s per unit becomes 0.001 to 0.01 s.
  if (is_frame_mode() && m_cmdFB.is_available()) {
    const double unit = frame_count_unit();
    grid = {m_cmdFB.range().min * unit, m_cmdFB.range().max * unit, m_cmdFB.range().step * unit};
  }
  return step_on_microseconds(grid, value, direction);
}

// A bit test, not a comparison: modes 8 and 10 both carry the bit 0x8.
bool xcmdset::is_frame_mode() const { return m_cmdGM.is_available() && (m_cmdGM.value() & k_frameModeBit) != 0; }

void xcmdset::get_region_limits(subarraylimits& limits) const {
  limits.h_position = {};
  limits.v_position = {};
  limits.h_size = {m_sensorWidth, m_sensorWidth, 0};
  if (is_frame_mode()) {
    limits.v_size = {m_sensorLines, m_sensorLines, 0};
  } else {
    limits.v_size = {1, m_linesPerFrame, 1};
  }
}

bool xcmdset::check_default_frame(frameregion& frame) const {
  const int32_t mode = m_cmdGM.value();
  int32_t lines = m_linesPerFrame;
  // On a paced sensor mode 0 keeps the lines per frame, mode 10 takes the sensor's lines and any
  // other mode takes the second "IL" value. On a plain TDI sensor modes 8 and 10 take the sensor's
  // lines.
  if (m_sensorClass == sensor_class::tdi_paced) {
    if (mode == k_pacedFrameMode) lines = m_sensorLines;
    if (mode != k_freeRunMode && mode != k_pacedFrameMode) lines = m_cmdIL.value(1);
  } else if (m_sensorClass == sensor_class::tdi && (mode == k_areaFrameMode || mode == k_pacedFrameMode)) {
    lines = m_sensorLines;
  }
  // The frame is filled in before the fit is judged, so the caller receives it with a false answer
  // too.
  frame.x = 0;
  frame.y = 0;
  frame.width = m_sensorWidth;
  frame.height = lines;
  const bool sensorHigh = is_tdi() && (mode == k_areaFrameMode || mode == k_pacedFrameMode);
  const int32_t highest = sensorHigh ? m_sensorLines : m_lines.max;
  return frame.width <= m_sensorWidth && frame.height <= highest;
}

double xcmdset::get_pixelpitch(int32_t code) {
  // Pitch codes of the settings report, in mm.
  constexpr std::array<double, 6> k_pitchMm{0, 0.4, 0.8, 1.6, 0.2, 0.048};
  // Code 2 gives 0.8 mm; zero, negative codes and codes past the table give 0. The test comes
  // before the cast, which would turn a negative code into a huge index.
  if (code < 1 || code >= static_cast<int32_t>(k_pitchMm.size())) return 0;
  return k_pitchMm[static_cast<size_t>(code)];
}

}  // namespace zyra
