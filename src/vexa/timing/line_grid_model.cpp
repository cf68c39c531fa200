/*
 * Works out exposure, readout delay and extra frame time, largely in line periods, from the
 * camera's present command letters and one record of constants. mode_of reads the letters,
 * get_lineclocks turns them into clocks per line, and fit_to_lines uses both to put a time on the
 * line grid. The single exposure, the exposure pair and the exposure range pass through
 * fit_to_lines, so they share its rounding and limits. The methods are const and only read
 * m_params, which the factories at the end fill, so each answer follows the camera state passed in
 * and no order of calls is needed.
 */
#include "vexa/timing/line_grid_model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/line_grid_terms.h"

namespace zyra {

namespace {

using namespace line_grid;

constexpr int32_t k_interval_clocks = 2592;  // the line interval outside the line modes
constexpr int32_t k_level_delay_lines = 5;   // the level trigger's readout delay
constexpr int32_t k_esn_extra_lines = 2;     // around the "ESN" lines of a frame start

constexpr std::array<timingstep, 2> k_fast_frame = {{{0x5000000, 1026, 0, 0, 0, 2592}, {}}};
constexpr std::array<timingstep, 2> k_slow_frame = {{{0x5000000, 1026, 0, 0, 0, 8640}, {}}};

// The letters the line grid tests, read once.
struct grid_mode {
  bool lineMode;    // "AMD" supported and 'L'
  bool windowMode;  // "AMD" supported and 'D'
  bool waveMode;    // "AMD" supported and 'W'
  bool slow;        // "SSP" readable and 'S'
  bool external;    // "AMD" 'E' with "EMD" 'E' or 'L'
  bool smdWindow;   // "SMD" 'W'
};

// 'E' is the one "AMD" letter tested here without is_supported; 'L', 'D' and 'W' need it. The
// external flag also wants an edge or level letter in "EMD", so 'E' with "EMD" 'S' is read at the
// normal line clocks.
grid_mode mode_of(const vexa_camstate& camera) {
  const cmd_char& amd = camera.m_cmdAMD;
  bool supported = amd.is_supported();
  return {.lineMode = supported && amd.is_value('L'),
          .windowMode = supported && amd.is_value('D'),
          .waveMode = supported && amd.is_value('W'),
          .slow = is_readable_letter(camera.m_cmdSSP, 'S'),
          .external = amd.is_value('E') && (is_letter(camera.m_cmdEMD, 'E') || is_letter(camera.m_cmdEMD, 'L')),
          .smdWindow = is_letter(camera.m_cmdSMD, 'W')};
}

// The lines of the 'L' and 'D' frames: the "SVW" or "SDV" height in window mode, else the sensor.
int32_t sheet_lines(const vexa_camstate& camera, const grid_mode& mode) {
  if (mode.lineMode) return mode.smdWindow ? camera.m_cmdSVW.get_adjustedvalue() : camera.m_sensorHeight;
  return mode.smdWindow ? camera.m_cmdSDV.get_current(cmd_SDHV::first_size) : camera.m_sensorHeight / 2;
}

}  // namespace

;

int32_t timinginfo_Z50145::get_lineclocks(const vexa_camstate& camera) const {
  grid_mode mode = mode_of(camera);
  // In these two modes the line period is what "HLN" holds and "SSP" has no effect on it. As the
  // value comes from the camera, fit_to_lines checks it for zero or less before dividing.
  if (mode.lineMode || mode.windowMode) return camera.m_cmdHLN.get_adjustedvalue();
  if (mode.external) return mode.slow ? m_params.lineClocksSlowExternal : m_params.lineClocksFastExternal;
  return mode.slow ? m_params.lineClocksSlow : m_params.lineClocksFast;
}

int32_t timinginfo_Z50145::get_triggerlines(const vexa_camstate& camera) const {
  if (camera.m_cmdESP.is_supported() && camera.m_cmdESP.is_value('F')) {
    return camera.m_cmdESN.get_adjustedvalue() + k_esn_extra_lines;
  }
  return m_params.triggerExtraLines;
}

// Rounds to whole lines first and clamps afterwards, so a time outside the limits ends on the
// limit itself, even if that is no whole number of lines. The maximum is applied last and wins
// should the limits cross.
void timinginfo_Z50145::fit_to_lines(const vexa_camstate& camera, double& time) const {
  grid_mode mode = mode_of(camera);
  double line = get_linetime(camera).value_or(0);
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  double min = aet.min;
  double max = aet.max;
  int32_t h = get_lineclocks(camera);
  if (mode.lineMode || mode.windowMode) {
    min = clock_seconds(h, camera);
    double lines = double(sheet_lines(camera, mode)) + m_params.areaExtraLines;
    // The height limit is rounded up to the "AET" step here, while get_exposurerange rounds it
    // down, so a time of exactly the full number of lines is not cut short. Without a step the
    // "AET" maximum stands alone.
    if (aet.step > 0) max = std::min(max, ceil_to(lines * clock_seconds(h, camera), aet.step));
  } else if (std::optional<floor_terms> floor = exposure_floor(camera)) {
    // The line time is the minimum while it lies between the two terms. With a floor of 0.001 s
    // and a cap of 0.003 s, a line time of 0.002 gives 0.002 and one of 0.01 gives 0.003. This
    // replaces the "AET" minimum.
    min = std::max(floor->floor, std::min(line, floor->cap));
  }
  // Without a positive line period there is no grid to divide by, and the time goes back as it
  // came, not clamped either.
  if (h <= 0) return;
  double clock = camera.m_timingClock;
  double n = std::floor(clock * time / h);
  // The remainder is compared with one clock, not with zero, so floating-point noise does not add
  // a line. With h = 2592, 5184.5 clocks stay 2 lines, 5185 become 3, and 0 becomes 1 through the
  // n == 0 test.
  if (n == 0 || clock * time - n * h >= 1) n += 1;
  time = clock_seconds(n * h, camera);
  if (time < min) time = min;
  if (time > max) time = max;
}

// The kind of sequence has no influence. Line and window operation take a fast table whatever
// "SSP" says, and the window letter is read from "OMD" here, not from "AMD" as in mode_of. 'E'
// without an edge or level letter falls through to the normal tables.
timing_table timinginfo_Z50145::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  const cmd_char& amd = camera.m_cmdAMD;
  bool readable_e = is_readable_letter(amd, 'E');
  bool line_or_window =
      (amd.is_allowed('L') && amd.is_value('L')) || (camera.m_cmdOMD.is_allowed('D') && camera.m_cmdOMD.is_value('D'));
  bool slow = is_readable_letter(camera.m_cmdSSP, 'S');
  if (line_or_window) return readable_e ? m_params.tableFastExternal : m_params.tableFast;
  if (readable_e && (is_letter(camera.m_cmdEMD, 'E') || is_letter(camera.m_cmdEMD, 'L'))) {
    return slow ? m_params.tableSlowExternal : m_params.tableFastExternal;
  }
  return slow ? m_params.tableSlow : m_params.tableFast;
}

std::optional<double> timinginfo_Z50145::get_lineinterval(const vexa_camstate& camera) const {
  grid_mode mode = mode_of(camera);
  if (camera.m_cmdHLN.is_supported() && (mode.lineMode || mode.windowMode)) {
    return clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera);
  }
  return clock_seconds(k_interval_clocks, camera);
}

std::optional<double> timinginfo_Z50145::get_readoutdelay(const vexa_camstate& camera) const {
  grid_mode mode = mode_of(camera);
  int32_t k = m_params.readoutDelayLines;
  const cmd_char& amd = camera.m_cmdAMD;
  if (mode.lineMode || mode.windowMode) {
    bool started = is_letter(camera.m_cmdLSM, 'I') || is_letter(camera.m_cmdLSM, 'S');
    if (started && !camera.m_cmdOPH.is_supported()) return 0.0;
    return clock_seconds((1.0 + k) * camera.m_cmdHLN.get_adjustedvalue(), camera);
  }
  if (amd.is_value('W')) {
    if (camera.m_cmdWMD.is_allowed('I') || camera.m_cmdWMD.is_allowed('S')) return 0.0;
    return clock_seconds(double(k) * m_params.lineClocksFastExternal, camera);
  }
  if (amd.is_value('N') || amd.is_value('S')) return 0.0;
  // Only the level letter adds lines: 5 + 0 lines of 2592 clocks are 12960 clocks, and an edge
  // gives 0. The fast external clocks are used in slow scan as well.
  int32_t level = is_letter(camera.m_cmdEMD, 'L') ? k_level_delay_lines : 0;
  return clock_seconds(double(level + k) * m_params.lineClocksFastExternal, camera);
}

std::optional<dual_exposure> timinginfo_Z50145::get_dualexposure(const vexa_camstate& camera) const {
  if (!camera.m_cmdWETT.is_supported() || !camera.m_cmdWETB.is_supported()) return std::nullopt;
  dual_exposure both{camera.m_cmdWETT.get_value(), camera.m_cmdWETB.get_value()};
  if (camera.m_cmdAMD.is_value('W')) {
    double shortest = is_letter(camera.m_cmdSSP, 'S') ? m_params.windowMinSlow : m_params.windowMinFast;
    // If either time is under the mode's minimum, both take the longer one: in fast scan 0.0005
    // and 0.02 s become 0.02 twice, while 0.002 and 0.02 stay apart. This has to precede
    // fit_to_lines, which could raise the short time and hide that it was too short.
    if (shortest > both.first || shortest > both.second) both.first = both.second = std::max(both.first, both.second);
  }
  fit_to_lines(camera, both.first);
  fit_to_lines(camera, both.second);
  return both;
}

std::optional<double> timinginfo_Z50145::get_exposuretime(const vexa_camstate& camera) const {
  if (camera.m_cmdAMD.is_value('W') || camera.m_cmdAMD.is_value('D')) {
    std::optional<dual_exposure> both = get_dualexposure(camera);
    if (!both) return std::nullopt;
    return std::max(both->first, both->second);
  }
  double time = camera.m_cmdAETTime.get_value();
  fit_to_lines(camera, time);
  return time;
}

bool timinginfo_Z50145::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  grid_mode mode = mode_of(camera);
  double line = get_linetime(camera).value_or(0);
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  range = {aet.min, aet.max, aet.step};
  int32_t h = get_lineclocks(camera);
  if (mode.lineMode || mode.windowMode) {
    range.min = clock_seconds(h, camera);
    double lines = double(sheet_lines(camera, mode)) + m_params.areaExtraLines;
    // Rounding down can lose part of a line, which fit_to_lines below rounds up again: with a step
    // shorter than a line, a limit of 1024 lines comes back as 1024 lines, unless "AET" allows
    // less.
    if (aet.step > 0) range.max = std::min(range.max, floor_to(lines * clock_seconds(h, camera), aet.step));
  } else if (mode.waveMode) {
    double lo = mode.slow ? m_params.windowMinSlow : m_params.windowMinFast;
    double hi = mode.slow ? m_params.windowMaxSlow : m_params.windowMaxFast;
    timing_context context = read_timing_context(camera);
    bool own_timing = context.internalMode || context.startMode;
    if (own_timing && !camera.m_areaOptionBits.has(area_option::exposure_per_view) && lo > line) {
      range.min = line;
      range.max = lo;
    } else {
      range.min = lo;
      range.max = hi;
    }
  } else if (std::optional<floor_terms> floor = exposure_floor(camera)) {
    range.min = std::max(range.min, floor->cap);
    // The line time may lower the minimum only outside external operation. With an "AET" minimum
    // of 0.00001 s, a cap of 0.001, a line time of 0.0005 and a floor of 0 the result is 0.0005,
    // or 0.001 if external. The floor comes last so that a short line time cannot undercut it.
    if (!mode.external) range.min = std::min(range.min, line);
    range.min = std::max(range.min, floor->floor);
  }
  fit_to_lines(camera, range.min);
  fit_to_lines(camera, range.max);
  // Set after the fitting, so the minimum is the line time itself and is not rounded or clamped
  // again.
  if (camera.m_cmdAMD.is_value('E') && camera.m_cmdEMD.is_readable() && camera.m_cmdEMD.get_effectivevalue() == 'S') {
    range.min = line;
  }
  return true;
}

// The line period is that of the present mode, so 10 lines are 25920 clocks in fast scan and 86400
// in slow. The product is formed in double, which keeps large counts from overflowing int32_t.
double timinginfo_Z50145::extra_lines_time(const vexa_camstate& camera, int32_t lines) const {
  return clock_seconds(double(lines) * get_lineclocks(camera), camera);
}

std::optional<double> timinginfo_Z50145::get_extraframetime(const vexa_camstate& camera) const {
  if (m_params.extraTimeLimit <= 0) return std::nullopt;
  grid_mode mode = mode_of(camera);
  const cmd_char& amd = camera.m_cmdAMD;
  const cmd_char& wmd = camera.m_cmdWMD;
  double limit = m_params.extraTimeLimit;
  double trigger = extra_lines_time(camera, get_triggerlines(camera));
  // The frame after a short exposure waits out the rest of the line time; a long one the limit.
  auto after_exposure = [&](double exposure, bool with_trigger) {
    // With a limit of 0.1 s, an exposure of 0.02 against a line time of 0.03 gives 0.01, and one
    // of 0.5 gives 0.1 plus the trigger lines if asked for. Exactly 0.1 still counts as short.
    if (exposure > limit) return limit + (with_trigger ? trigger : 0);
    return std::fabs(exposure - get_linetime(camera).value_or(0));
  };
  auto external_lines = [&]() {
    int32_t lines = camera.m_cmdATG.is_supported() && camera.m_cmdATG.is_value('O') ? m_params.frameExtraLinesAtg
                    : is_letter(camera.m_cmdSMD, 'W')                               ? m_params.frameExtraLinesWindow
                                                                                    : m_params.frameExtraLines;
    return extra_lines_time(camera, lines);
  };
  if (mode.lineMode || mode.windowMode)
    return extra_lines_time(camera, m_params.frameExtraLines + oph_extra_lines(camera));
  if (amd.is_value('W')) {
    bool by_waves = !camera.m_cmdSRM.is_readable() || camera.m_cmdSRM.is_value('F') || camera.m_cmdSRM.is_value('N');
    double exposure = by_waves ? std::max(camera.m_cmdWETT.get_value(), camera.m_cmdWETB.get_value())
                               : camera.m_cmdAETTime.get_value();
    if (wmd.is_value('I') || wmd.is_value('S') || wmd.is_value('U')) {
      return after_exposure(exposure, wmd.is_value('S') || wmd.is_value('U'));
    }
    if (wmd.is_value('E') || wmd.is_value('L')) return external_lines();
    return trigger;
  }
  if (amd.is_value('N') || amd.is_value('S')) return after_exposure(camera.m_cmdAETTime.get_value(), amd.is_value('S'));
  if (is_letter(camera.m_cmdEMD, 'E') || is_letter(camera.m_cmdEMD, 'L')) return external_lines();
  return trigger;
}

std::optional<timing_range> timinginfo_Z50145::get_extratimerange(const vexa_camstate& camera) const {
  if (m_params.extraTimeLimit <= 0) return std::nullopt;
  grid_mode mode = mode_of(camera);
  const cmd_char& amd = camera.m_cmdAMD;
  const cmd_char& wmd = camera.m_cmdWMD;
  // The branches below follow the order of those in get_extraframetime; a change to one needs the
  // same in the other, or a value and its range would describe different cases. Only the step of
  // the exposure range is used here.
  auto free_range = [&]() {
    timing_range range;
    get_exposurerange(camera, range);
    return timing_range{0, m_params.extraTimeLimit, range.step};
  };
  auto fixed_lines = [&](int32_t lines) {
    double time = extra_lines_time(camera, lines);
    return timing_range{time, time, 0};
  };
  int32_t external_lines = is_letter(camera.m_cmdSMD, 'W') ? m_params.frameExtraLinesWindow : m_params.frameExtraLines;
  if (mode.lineMode || mode.windowMode) {
    timing_range range;
    if (is_letter(camera.m_cmdLSM, 'I') || is_letter(camera.m_cmdLSM, 'S')) {
      get_exposurerange(camera, range);
      range.max = m_params.extraTimeLimit;
    } else {
      range = fixed_lines(m_params.frameExtraLines);
    }
    double line = extra_lines_time(camera, 1);
    double oph = oph_extra_lines(camera) * line;
    // The "OPH" lines shift both ends and the step grows by one line. A fixed range of 10 lines
    // with 3 "OPH" lines becomes 13 to 13, the same 13 lines that get_extraframetime returns.
    return timing_range{range.min + oph, range.max + oph, range.step + line};
  }
  if (amd.is_value('W')) {
    if (wmd.is_value('I') || wmd.is_value('S') || wmd.is_value('U')) return free_range();
    if (wmd.is_value('E') || wmd.is_value('L')) return fixed_lines(external_lines);
    return fixed_lines(get_triggerlines(camera));
  }
  if (amd.is_value('N') || amd.is_value('S')) return free_range();
  if (is_letter(camera.m_cmdEMD, 'E') || is_letter(camera.m_cmdEMD, 'L')) return fixed_lines(external_lines);
  return fixed_lines(get_triggerlines(camera));
}

namespace {

constexpr int32_t k_trigger_lines = 5;
constexpr int32_t k_trigger_lines_early = 18;

// Any nonzero flag sets the normal floor to 0.001 s, while the external floor is fixed. The clocks
// here must agree with the last number of the frame tables, 2592 and 8640.
line_grid_params z50145_params(int32_t flag, int32_t trigger_lines) {
  return {.lineClocksFast = 2592,
          .lineClocksFastExternal = 2592,
          .lineClocksSlow = 8640,
          .lineClocksSlowExternal = 8640,
          .extraLines = 2,
          .capFast = 0.001,
          .capFastExternal = 0.001,
          .capSlow = 0.003,
          .capSlowExternal = 0.003,
          .extraTimeLimit = 0.1,
          .floorNormal = flag != 0 ? 0.001 : 0,
          .floorExternal = 0.001,
          .windowMinFast = 0.001,
          .windowMaxFast = 2.0,
          .windowMinSlow = 0.003,
          .windowMaxSlow = 6.0,
          .tableFast = k_fast_frame,
          .tableFastExternal = k_fast_frame,
          .tableSlow = k_slow_frame,
          .tableSlowExternal = k_slow_frame,
          .frameExtraLines = 10,
          .triggerExtraLines = trigger_lines,
          .frameExtraLinesWindow = 10,
          .readoutDelayLines = 0,
          .frameExtraLinesAtg = 10,
          .areaExtraLines = 0};
}

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_Z50145(int32_t flag) {
  return std::make_unique<timinginfo_Z50145>(z50145_params(flag, k_trigger_lines));
}
std::unique_ptr<timinginfo> new_timinginfo_Z50145early(int32_t flag) {
  return std::make_unique<timinginfo_Z50145>(z50145_params(flag, k_trigger_lines_early));
}

}  // namespace zyra
