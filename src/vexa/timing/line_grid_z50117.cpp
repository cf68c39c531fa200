// The line grid as the Z50117-22 cameras and their Z50117-33 and -34 relatives read it. Unlike the
// Z50145 it tests plain "SSW", keeps the sensor's full height in the window mode's limits, has no
// per-wave range and reports the "/B" exposure first.
#include <algorithm>
#include <array>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/line_grid_model.h"
#include "vexa/timing/line_grid_terms.h"

namespace zyra {

namespace {

using namespace line_grid;

constexpr int32_t k_interval_clocks = 2592;  // the line interval outside the line modes
constexpr int32_t k_level_delay_lines = 5;   // the level trigger's readout delay
constexpr int32_t k_esn_extra_lines = 2;     // around the "ESN" lines of a frame start

// The letters the model tests, read once.
struct z50117_mode {
  bool lineMode;    // "AMD" supported and 'L'
  bool windowMode;  // "AMD" supported and 'D'
  bool slow;        // "SSP" readable and 'S'
  bool external;    // "AMD" 'E' with "EMD" 'E' or 'L'
};

// "AMD" is not looked at here: mode_of and get_sequence pair this test with 'E', and the
// extra-time methods reach it only once other "AMD" letters have been dealt with.
bool emd_edge_or_level(const vexa_camstate& camera) {
  return is_letter(camera.m_cmdEMD, 'E') || is_letter(camera.m_cmdEMD, 'L');
}

z50117_mode mode_of(const vexa_camstate& camera) {
  const cmd_char& amd = camera.m_cmdAMD;
  return {.lineMode = amd.is_supported() && amd.is_value('L'),
          .windowMode = amd.is_supported() && amd.is_value('D'),
          .slow = is_readable_letter(camera.m_cmdSSP, 'S'),
          .external = amd.is_value('E') && emd_edge_or_level(camera)};
}

// The lines of the 'L' and 'D' frames: the "SVW" or "SDV" height with "SMD" 'W', else the
// sensor's; the exposure range of the window mode counts half the sensor.
int32_t sheet_lines(const vexa_camstate& camera, const z50117_mode& mode, bool half_window) {
  bool smd_window = is_letter(camera.m_cmdSMD, 'W');
  if (mode.lineMode) return smd_window ? camera.m_cmdSVW.get_adjustedvalue() : camera.m_sensorHeight;
  if (smd_window) return camera.m_cmdSDV.get_current(cmd_SDHV::first_size);
  // The half height counts only in window mode without "SMD" 'W'. For a sensor of 2048 lines
  // get_exposurerange then works with 1024 and snap_to_lines with 2048, so the limit of the latter
  // does not cut the maximum of the range.
  return half_window ? camera.m_sensorHeight / 2 : camera.m_sensorHeight;
}

// Unlike the flags of mode_of, this does not ask whether "AMD" is supported.
bool amd_line_or_window(const vexa_camstate& camera) {
  return camera.m_cmdAMD.is_value('L') || camera.m_cmdAMD.is_value('D');
}

bool lsm_started(const vexa_camstate& camera) {
  return is_letter(camera.m_cmdLSM, 'I') || is_letter(camera.m_cmdLSM, 'S');
}

bool wmd_is_any(const vexa_camstate& camera, std::string_view letters) {
  return std::any_of(letters.begin(), letters.end(), [&](char c) { return camera.m_cmdWMD.is_value(c); });
}

}  // namespace

int32_t timinginfo_Z50117_22::get_lineclocks(const vexa_camstate& camera) const {
  z50117_mode mode = mode_of(camera);
  if (mode.lineMode || mode.windowMode) return camera.m_cmdHLN.get_adjustedvalue();
  // The external clocks differ from the normal ones in k_v103, where a line takes 2592 clocks
  // normally and 5320 with an external edge or level.
  int32_t fast = mode.external ? m_params.lineClocksFastExternal : m_params.lineClocksFast;
  int32_t slow = mode.external ? m_params.lineClocksSlowExternal : m_params.lineClocksSlow;
  // A variant without slow-scan clocks reads at the fast clocks whatever "SSP" reports.
  return mode.slow && slow > 0 ? slow : fast;
}

int32_t timinginfo_Z50117_22::get_extralines(const vexa_camstate& camera) const {
  // The "ESN" count replaces that of the record and is not added to it: an "ESN" of 20 gives 22
  // lines, where k_base alone would give 18.
  if (camera.m_cmdESP.is_supported() && camera.m_cmdESP.is_value('F')) {
    return camera.m_cmdESN.get_adjustedvalue() + k_esn_extra_lines;
  }
  return m_params.triggerExtraLines;
}

double timinginfo_Z50117_22::lines_time(const vexa_camstate& camera, double lines) const {
  return clock_seconds(lines * get_lineclocks(camera), camera);
}

// The kind of sequence has no influence. The 'L', 'P' and 'D' frames take a fast table whatever
// "SSP" says. 'E' with an "EMD" letter other than 'E' or 'L' passes on to the normal tables at the
// end.
timing_table timinginfo_Z50117_22::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  const cmd_char& amd = camera.m_cmdAMD;
  const cmd_char& omd = camera.m_cmdOMD;
  bool own_frame = (amd.is_allowed('L') && amd.is_value('L')) || (omd.is_allowed('P') && omd.is_value('P')) ||
                   (omd.is_allowed('D') && omd.is_value('D'));
  bool slow = is_readable_letter(camera.m_cmdSSP, 'S');
  if (is_readable_letter(amd, 'E')) {
    if (own_frame) return m_params.tableFastExternal;
    if (emd_edge_or_level(camera)) return slow ? m_params.tableSlowExternal : m_params.tableFastExternal;
  } else if (own_frame) {
    return m_params.tableFast;
  }
  return slow ? m_params.tableSlow : m_params.tableFast;
}

// Works out the limits of the mode, rounds to whole lines and clamps last, so a time outside the
// limits ends on the limit itself, whole lines or not. The upper limit wins should the two cross.
// Without a positive line period the rounding is skipped but the clamping still happens.
void timinginfo_Z50117_22::snap_to_lines(const vexa_camstate& camera, double& time) const {
  z50117_mode mode = mode_of(camera);
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  double lower = aet.min;
  double upper = aet.max;
  int32_t c = get_lineclocks(camera);
  if (mode.lineMode || mode.windowMode) {
    lower = clock_seconds(c, camera);
    double lines = double(m_params.areaExtraLines) + sheet_lines(camera, mode, false);
    upper = std::min(upper, ceil_to(clock_seconds(lines * c, camera), aet.step));
  } else if (std::optional<floor_terms> floor = exposure_floor(camera)) {
    // A missing line time counts as 0. With a cap and floor of 0 the lower limit is 0 too, and the
    // minimum of one line in the rounding below is what remains.
    lower = std::max(floor->floor, std::min(get_linetime(camera).value_or(0), floor->cap));
  }
  if (c > 0) {
    double clock = camera.m_timingClock;
    double n = std::floor(clock * time / c);
    // A remainder under one clock is taken as floating-point noise. At 2592 clocks a line, 5184.5
    // clocks stay 2 lines, 5185 become 3, and a time of 0 becomes 1 line.
    if (n == 0 || clock * time - n * c >= 1) n += 1;
    time = clock_seconds(n * c, camera);
  }
  time = std::min(std::max(time, lower), upper);
}

// Reads the "AET" time in each mode; the two wave times are reported by get_dualexposure alone.
std::optional<double> timinginfo_Z50117_22::get_exposuretime(const vexa_camstate& camera) const {
  double time = camera.m_cmdAETTime.get_value();
  snap_to_lines(camera, time);
  return time;
}

std::optional<dual_exposure> timinginfo_Z50117_22::get_dualexposure(const vexa_camstate& camera) const {
  if (!camera.m_cmdWETT.is_supported()) return std::nullopt;
  dual_exposure both{camera.m_cmdWETB.get_value(), camera.m_cmdWETT.get_value()};
  // Each time is snapped on its own and neither is raised to the other: at 2592 clocks a line,
  // 2000 and 6000 clocks become 1 and 3 lines before the limits apply.
  snap_to_lines(camera, both.first);
  snap_to_lines(camera, both.second);
  return both;
}

bool timinginfo_Z50117_22::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  z50117_mode mode = mode_of(camera);
  double line = get_linetime(camera).value_or(0);
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  range = {aet.min, aet.max, aet.step};
  int32_t c = get_lineclocks(camera);
  if (mode.lineMode || mode.windowMode) {
    range.min = clock_seconds(c, camera);
    double lines = double(m_params.areaExtraLines) + sheet_lines(camera, mode, true);
    double longest = floor_to(clock_seconds(lines * c, camera), aet.step);
    if (longest < range.max) range.max = longest;
  } else if (std::optional<floor_terms> floor = exposure_floor(camera)) {
    // The line time lowers the minimum here for external operation too. A cap of 0.003 s with a
    // line time of 0.002 and a floor of 0.001 gives 0.002; a line time of 0.0005 gives 0.001, as
    // the floor is applied last.
    range.min = std::max(std::min(std::max(range.min, floor->cap), line), floor->floor);
  }
  snap_to_lines(camera, range.min);
  snap_to_lines(camera, range.max);
  if (camera.m_cmdAMD.is_value('E') && camera.m_cmdEMD.is_readable() && camera.m_cmdEMD.get_effectivevalue() == 'S') {
    // Has to follow the snapping, which would otherwise round the line time to whole periods and
    // clamp it.
    range.min = line;
  }
  return true;
}

std::optional<double> timinginfo_Z50117_22::get_lineinterval(const vexa_camstate& camera) const {
  if (camera.m_cmdHLN.is_supported() && amd_line_or_window(camera)) {
    return clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera);
  }
  return clock_seconds(k_interval_clocks, camera);
}

std::optional<double> timinginfo_Z50117_22::get_readoutdelay(const vexa_camstate& camera) const {
  const cmd_char& amd = camera.m_cmdAMD;
  double k = m_params.readoutDelayLines;
  if (mode_of(camera).lineMode || amd.is_value('D')) {
    if (lsm_started(camera) && !camera.m_cmdOPH.is_supported()) return 0.0;
    return clock_seconds((1 + k) * camera.m_cmdHLN.get_adjustedvalue(), camera);
  }
  double external = m_params.lineClocksFastExternal;
  if (amd.is_value('W')) {
    if (camera.m_cmdWMD.is_allowed('I') || camera.m_cmdWMD.is_allowed('S')) return 0.0;
    return clock_seconds(k * external, camera);
  }
  if (amd.is_value('N') || amd.is_value('S')) return 0.0;
  double level = is_letter(camera.m_cmdEMD, 'L') ? k_level_delay_lines : 0;
  // With the 2 delay lines of k_v103 a level trigger waits 5 + 2 lines of 5320 clocks, 37240 in
  // all, and an edge 2 lines, 10640. Slow scan does not change the clocks used here.
  return clock_seconds((level + k) * external, camera);
}

double timinginfo_Z50117_22::external_lines_time(const vexa_camstate& camera, bool with_atg) const {
  int32_t lines = m_params.frameExtraLines;
  // "ATG" 'O' goes before "SMD" 'W', and a record that leaves frameExtraLinesAtg unset then gives
  // 0 lines. get_extratimerange passes false, so its range does not depend on "ATG".
  if (with_atg && camera.m_cmdATG.is_supported() && camera.m_cmdATG.is_value('O')) {
    lines = m_params.frameExtraLinesAtg;
  } else if (is_letter(camera.m_cmdSMD, 'W')) {
    lines = m_params.frameExtraLinesWindow;
  }
  return lines_time(camera, lines);
}

// After a long exposure the frame waits out the limit (and the start lines), after a short one
// the rest of the line time.
double timinginfo_Z50117_22::after_exposure(const vexa_camstate& camera, double exposure, bool with_start_lines) const {
  double limit = m_params.extraTimeLimit;
  // With a limit of 0.1 s, an exposure of 0.25 gives 0.1 plus the start lines if asked for, and
  // one of 0.02 against a line time of 0.03 gives 0.01. Exactly 0.1 still counts as short.
  if (exposure > limit) return limit + (with_start_lines ? lines_time(camera, get_extralines(camera)) : 0);
  return std::fabs(exposure - get_linetime(camera).value_or(0));
}

std::optional<double> timinginfo_Z50117_22::get_extraframetime(const vexa_camstate& camera) const {
  // k_v012, k_v100 and k_type106 leave the limit at 0, so neither this method nor
  // get_extratimerange has an answer for them.
  if (m_params.extraTimeLimit <= 0) return std::nullopt;
  const cmd_char& amd = camera.m_cmdAMD;
  if (amd_line_or_window(camera)) {
    return lines_time(camera, double(m_params.frameExtraLines) + oph_extra_lines(camera));
  }
  if (amd.is_value('W')) {
    const cmd_char& srm = camera.m_cmdSRM;
    bool by_aet = srm.is_readable() && !srm.is_value('F') && !srm.is_value('N');
    // Where "SRM" does not select the "AET" time, "WETT" alone decides; "WETB" is not compared
    // with it, as the Z50145 model does.
    double exposure = by_aet ? camera.m_cmdAETTime.get_value() : camera.m_cmdWETT.get_value();
    if (wmd_is_any(camera, "ISU")) return after_exposure(camera, exposure, wmd_is_any(camera, "SU"));
    if (wmd_is_any(camera, "EL")) return external_lines_time(camera, true);
    return lines_time(camera, get_extralines(camera));
  }
  if (amd.is_value('N') || amd.is_value('S')) {
    return after_exposure(camera, camera.m_cmdAETTime.get_value(), amd.is_value('S'));
  }
  if (emd_edge_or_level(camera)) return external_lines_time(camera, true);
  return lines_time(camera, get_extralines(camera));
}

std::optional<timing_range> timinginfo_Z50117_22::get_extratimerange(const vexa_camstate& camera) const {
  if (m_params.extraTimeLimit <= 0) return std::nullopt;
  const cmd_char& amd = camera.m_cmdAMD;
  auto fixed = [](double time) { return timing_range{time, time, 0}; };
  if (amd_line_or_window(camera)) {
    timing_range range;
    if (lsm_started(camera)) {
      get_exposurerange(camera, range);
      range.max = m_params.extraTimeLimit;
    } else {
      range = fixed(lines_time(camera, m_params.frameExtraLines));
    }
    double oph = lines_time(camera, oph_extra_lines(camera));
    // Both ends move by the "OPH" lines and the step grows by one line: with k_base and 4 "OPH"
    // lines the fixed range is 14 to 14 lines, matching get_extraframetime.
    return timing_range{range.min + oph, range.max + oph, range.step + lines_time(camera, 1)};
  }
  bool wave = amd.is_value('W');
  // With 'W' the "WMD" letter decides and without it "AMD" and "EMD" do. The cases have to stay in
  // step with get_extraframetime, or a value would be reported with the range of another case.
  if ((wave && wmd_is_any(camera, "ISU")) || (!wave && (amd.is_value('N') || amd.is_value('S')))) {
    timing_range range;
    get_exposurerange(camera, range);
    return timing_range{0, m_params.extraTimeLimit, range.step};
  }
  if ((wave && wmd_is_any(camera, "EL")) || (!wave && emd_edge_or_level(camera))) {
    return fixed(external_lines_time(camera, false));
  }
  return fixed(lines_time(camera, get_extralines(camera)));
}

// --- the variants ---

namespace {

// One frame of 1026 (1040 on the earliest firmware) lines of a line period.
constexpr std::array<timingstep, 2> frame_of(int32_t lines, int32_t clocks) {
  return {{{k_counted_step, lines, 0, 0, 0, clocks}, {}}};
}
constexpr auto k_1026x2592 = frame_of(1026, 2592);
// The line counts fit extraLines in the records: with half of a 2048-line sensor, 1024 + 16 lines
// make the 1040 of k_v012, and 1024 + 2 make the 1026 of k_base. The clocks have to match the
// record's clocks per line as well.
constexpr auto k_1040x2592 = frame_of(1040, 2592);
constexpr auto k_1026x5320 = frame_of(1026, 5320);
constexpr auto k_1026x8640 = frame_of(1026, 8640);
constexpr auto k_1026x25920 = frame_of(1026, 25920);

constexpr double k_normal_floor = 0.001;  // s, the minimum normal exposure that the flag sets

// The firmware from 1.04 on, before the slow scan.
constexpr line_grid_params k_base = {.lineClocksFast = 2592,
                                     .lineClocksFastExternal = 2592,
                                     .extraLines = 2,
                                     .capFast = 0.001,
                                     .capFastExternal = 0.001,
                                     .extraTimeLimit = 0.1,
                                     .floorExternal = 0.001,
                                     .tableFast = k_1026x2592,
                                     .tableFastExternal = k_1026x2592,
                                     .frameExtraLines = 10,
                                     .triggerExtraLines = 18,
                                     .frameExtraLinesWindow = 10};

// The slow scan of 2.50 and 2.60: 8640-clock lines and a floor of 3 ms.
constexpr line_grid_params with_slow_scan(line_grid_params p, int32_t clocks, double cap, timing_table table) {
  // p is a copy, so k_base stays without slow scan. Normal and external operation get the same
  // clocks, cap and table, and the "ATG" line count is set here as well.
  p.lineClocksSlow = clocks;
  p.lineClocksSlowExternal = clocks;
  p.capSlow = cap;
  p.capSlowExternal = cap;
  p.tableSlow = table;
  p.tableSlowExternal = table;
  p.frameExtraLinesAtg = 10;
  return p;
}

constexpr line_grid_params k_v260 = with_slow_scan(k_base, 8640, 0.003, k_1026x8640);
constexpr line_grid_params k_v295 = with_slow_scan(k_base, 25920, 0.01, k_1026x25920);

constexpr line_grid_params k_v250 = [] {
  line_grid_params p = k_v260;
  // Lengthens the exposure limit of the line and window modes in both snap_to_lines and
  // get_exposurerange: a height of 1024 lines allows 1027.
  p.areaExtraLines = 3;
  return p;
}();

constexpr line_grid_params k_type104 = [] {
  line_grid_params p = k_v260;
  p.extraLines = 12;
  return p;
}();

constexpr line_grid_params k_v012 = {.lineClocksFast = 2592,
                                     .lineClocksFastExternal = 2592,
                                     .extraLines = 16,
                                     .tableFast = k_1040x2592,
                                     .tableFastExternal = k_1040x2592};

constexpr line_grid_params k_v100 = {.lineClocksFast = 2592,
                                     .lineClocksFastExternal = 2592,
                                     .extraLines = 2,
                                     .tableFast = k_1026x2592,
                                     .tableFastExternal = k_1026x2592};

// The one record here whose external line period and table differ from the normal ones; both have
// to change together. It also has its own cap for external operation and, with "SMD" 'W', 1 extra
// frame line in place of 3.
constexpr line_grid_params k_v103 = {.lineClocksFast = 2592,
                                     .lineClocksFastExternal = 5320,
                                     .extraLines = 2,
                                     .capFast = 0.003,
                                     .capFastExternal = 0.00002,
                                     .extraTimeLimit = 0.1,
                                     .tableFast = k_1026x2592,
                                     .tableFastExternal = k_1026x5320,
                                     .frameExtraLines = 3,
                                     .triggerExtraLines = 17,
                                     .frameExtraLinesWindow = 1,
                                     .readoutDelayLines = 2};

// The Z50117-33 and -34: 5375-clock lines and no tables.
constexpr line_grid_params k_type106 = {.lineClocksFast = 5375, .lineClocksFastExternal = 5375, .extraLines = 16};

// Takes the record by value, so the shared constants stay unchanged. Any nonzero flag sets the
// normal floor to 0.001 s and zero clears it; the external floor is left as the record has it.
std::unique_ptr<timinginfo> with_floor_flag(line_grid_params params, int32_t flag) {
  params.floorNormal = flag != 0 ? k_normal_floor : 0;
  return std::make_unique<timinginfo_Z50117_22>(params);
}

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_Z50117_22(int32_t flag) { return with_floor_flag(k_base, flag); }
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v250(int32_t flag) { return with_floor_flag(k_v250, flag); }
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v295(int32_t flag) { return with_floor_flag(k_v295, flag); }
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v260(int32_t flag) { return with_floor_flag(k_v260, flag); }
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22type104(int32_t flag) { return with_floor_flag(k_type104, flag); }
// The factories without a flag use their record as it stands, so the normal floor stays at its
// default of 0.
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v012() { return std::make_unique<timinginfo_Z50117_22>(k_v012); }
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v100() { return std::make_unique<timinginfo_Z50117_22>(k_v100); }
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v103() { return std::make_unique<timinginfo_Z50117_22>(k_v103); }
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22type106() {
  return std::make_unique<timinginfo_Z50117_22>(k_type106);
}

}  // namespace zyra
