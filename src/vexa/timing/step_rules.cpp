// The nineteen stepping rules of the base model, one for each way a camera takes its exposure:
// clock counts, sensor lines, frame counts, "AET" grids and digits, pulse widths and line counts.
// A rule whose count command has no range cannot step.
#include <algorithm>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/exposure_stepping.h"

namespace zyra {

namespace {

// Measured in counts, not seconds. It is taken off before rounding up, so a product that lands a
// hair above a whole count through floating-point error does not become the next count.
constexpr double k_clock_tolerance = 1e-10;
constexpr double k_grid_tolerance = 1e-6;
constexpr double k_fine_step = 1e-6;  // s; finer "AET" steps take a tenth of the step as tolerance
constexpr double k_est_unit = 1e-5;   // s per "EST" count, counted from one
constexpr int32_t k_svb_floor_lines = 81;
constexpr int32_t k_svb_floor_per_line = 30;  // clocks; the "HLN" floor above 81 lines is 30 × SVB + 570
constexpr int32_t k_svb_floor_base = 570;
constexpr double k_emd_floor_fast = 0.02;  // s, "AET" minimum of kind 37 with "SSP" 'H'
constexpr double k_emd_floor = 0.4;
constexpr double k_1200_clocks = 1200;
// Exposure part and counted, nothing else.
constexpr uint32_t k_plain_counted_block =
    static_cast<uint32_t>(step_flag::exposure_part) | static_cast<uint32_t>(step_flag::counted);

// Count stepping over a command's range; none without a range or outside it.
std::optional<int64_t> step_in_range(const cmd_long& command, int64_t n, int32_t a, int64_t unit) {
  std::optional<cmd_long::range> range = command.get_range();
  if (!range) return std::nullopt;
  return step_count(n, a, unit, range->min, range->max);
}

// With no count the time is left as the caller gave it. Otherwise the count is scaled first and
// the offset, already in seconds, is added after.
timing_status finish_count(std::optional<int64_t> v, double& t, double seconds_per_count, double offset = 0) {
  if (!v) return timing_status::out_of_range;
  t = static_cast<double>(*v) * seconds_per_count + offset;
  return timing_status::done;
}

double ceil_count(double value) { return std::ceil(value); }

timing_range aet_time_grid(const vexa_camstate& camera) {
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  return {aet.min, aet.max, aet.step};
}

// Count one stands for zero time, so one is added going in and taken off coming out. With a of 0,
// 25 µs is 2.5 units, rounds up to 3 and becomes count 4, which reads back as 30 µs.
timing_status step_est(const vexa_camstate& camera, double& t, int32_t a) {
  if (!camera.m_cmdEST.has_range()) return timing_status::not_supported;
  int64_t n = saturate_count(std::ceil(t / k_est_unit)) + int64_t{1};
  std::optional<int64_t> v = step_in_range(camera.m_cmdEST, n, a, 1);
  if (!v) return timing_status::out_of_range;
  t = static_cast<double>(*v - 1) * k_est_unit;
  return timing_status::done;
}

// Counts single clocks and ignores the step of the "HLN" range. The time changes only once a count
// has been accepted.
timing_status step_svb_limited_hln(const vexa_camstate& camera, double& t, int32_t a) {
  std::optional<cmd_long::range> range = camera.m_cmdHLN.get_range();
  if (!range) return timing_status::not_supported;
  double clock = camera.m_timingClock;
  int32_t svb = camera.m_cmdSVB.get_adjustedvalue();
  // Above 81 the SVB formula replaces the command's own minimum: an SVB of 100 gives 30 × 100 +
  // 570 = 3570 clocks. At 81 or below the range minimum holds. The maximum is the command's in
  // both cases.
  int64_t min = svb > k_svb_floor_lines ? int64_t{k_svb_floor_per_line} * svb + k_svb_floor_base : range->min;
  int64_t n = saturate_count(std::ceil(clock * t));
  std::optional<int64_t> v = step_count(n, a, 1, min, range->max);
  if (!v) return timing_status::out_of_range;
  t = clocks_to_seconds(static_cast<double>(*v), clock);
  return timing_status::done;
}

}  // namespace

// Turns the time into clocks, rounds up to a whole count, moves it in units of the command's step
// and turns the result back into seconds.
timing_status timinginfo::step_hlnclocks(const vexa_camstate& camera, double& t, int32_t a) const {
  std::optional<cmd_long::range> range = camera.m_cmdHLN.get_range();
  if (!range) return timing_status::not_supported;
  double clock = camera.m_timingClock;
  int64_t n = saturate_count(ceil_count(clock * t - k_clock_tolerance));
  std::optional<int64_t> v = step_count(n, a, range->step, range->min, range->max);
  if (!v) return timing_status::out_of_range;
  t = clocks_to_seconds(static_cast<double>(*v), clock);
  return timing_status::done;
}

// One "HLN" count here lasts as many clocks as there are lines, divided by k. At 1 MHz with 1000
// lines and k of 1, 2.5 ms is 2.5 counts, rounds up to 3 and gives 3 ms.
timing_status timinginfo::step_hlnlines(const vexa_camstate& camera, double& t, int32_t a) const {
  std::optional<cmd_long::range> range = camera.m_cmdHLN.get_range();
  if (!range) return timing_status::not_supported;
  double clock = camera.m_timingClock;
  int64_t lines = camera.m_cmdLVW.is_supported() ? camera.m_cmdLVW.get_adjustedvalue() : camera.m_sensorHeight;
  // SPX divides the count length only while SMD is 'S'. The floor of one keeps k usable as a
  // divisor in the conversion back.
  int64_t k = is_letter(camera.m_cmdSMD, 'S') ? std::max(1, camera.m_cmdSPX.get_adjustedvalue()) : 1;
  if (lines <= 0) return timing_status::not_supported;
  int64_t n =
      saturate_count(ceil_count(clock * t / static_cast<double>(lines) * static_cast<double>(k) - k_clock_tolerance));
  // Rounds up to a multiple of the step before moving: with a step of 4, count 10 becomes 12.
  // Testing for a step above one first also keeps a zero step out of the remainder.
  if (range->step > 1 && n % range->step != 0) n += range->step - n % range->step;
  std::optional<int64_t> v = step_count(n, a, range->step, range->min, range->max);
  if (!v) return timing_status::out_of_range;
  // The multiplication comes before the integer division, so the result is cut to a whole clock
  // only once. Count 10 with 1000 lines and k of 4 is 2500 clocks.
  t = clocks_to_seconds(static_cast<double>(*v * lines / k), clock);
  return timing_status::done;
}

timing_status timinginfo::step_fblcount(const vexa_camstate& camera, double& t, int32_t a) const {
  int32_t n = 0;
  if (timing_status status = time_to_fblcount(camera, t, n); status != timing_status::done) return status;
  std::optional<int64_t> v = step_in_range(camera.m_cmdFBL, n, a, 1);
  return finish_count(v, t, get_linetime(camera).value_or(0));
}

// Works in two ranges: times shorter than one frame are set in "SHT" lines, and times of one frame
// or more in "FBL" frames. A step that runs off the end of one range carries over into the other,
// provided the camera has that command.
timing_status timinginfo::step_framesandlines(const vexa_camstate& camera, double& t, int32_t a) const {
  base_terms terms(*this, camera);
  if (!terms.context().area) return timing_status::no_area;
  frames_and_lines counts;
  if (timing_status status = time_to_framecount(camera, t, counts); status != timing_status::done) return status;
  double frame = terms.exposure_part();
  cmd_long::range sht = range_or_empty(camera.m_cmdSHT);
  cmd_long::range fbl = range_or_empty(camera.m_cmdFBL);
  count_limits limits = terms.counts();
  // The lower limits come from the commands, the upper ones from the model's count limits.
  int64_t line_min = sht.min;
  int64_t line_max = limits.maxLines;
  int64_t frame_min = fbl.min;
  int64_t frame_max = limits.maxFrames;
  // The rule takes the model's conversion of a line count as it comes; the base one leaves the time.
  auto set_lines = [&](int64_t v) {
    timing_status ignored = shtcount_to_time(camera, t, saturate_count(v));
    (void)ignored;
  };
  auto set_frames = [&](int64_t v) { t = static_cast<double>(v) * frame; };
  if (t < frame) {
    if (a < 0) {
      // The count is brought down to the limit before stepping, so a count of 1200 with a limit of
      // 1000 and a of -1 gives 999, not 1199. Stepping up applies the lower limit in the same way.
      int64_t v = std::min<int64_t>(counts.lines, line_max) + a;
      if (v < line_min) return timing_status::out_of_range;
      set_lines(v);
    } else if (a == 0) {
      set_lines(std::min(std::max<int64_t>(counts.lines, line_min), line_max));
    } else {
      int64_t v = std::max<int64_t>(counts.lines, line_min) + a;
      if (v <= line_max) {
        set_lines(v);
      } else {
        if (!camera.m_cmdFBL.is_supported()) return timing_status::out_of_range;
        // Crossing from lines to frames uses up one step and lands on frame one, so only a - 1
        // steps remain. With a of 1 the result is one frame, if the frame range allows it.
        std::optional<int64_t> frames = step_count(1, a - 1, 1, frame_min, frame_max);
        if (!frames) return timing_status::out_of_range;
        set_frames(*frames);
      }
    }
    return timing_status::done;
  }
  if (a > 0) {
    int64_t v = std::max<int64_t>(counts.frames, frame_min) + a;
    if (v > frame_max) return timing_status::out_of_range;
    set_frames(v);
  } else if (a == 0) {
    set_frames(std::min(std::max<int64_t>(counts.frames, frame_min), frame_max));
  } else {
    int64_t v = std::min<int64_t>(counts.frames, frame_max) + a;
    if (v >= frame_min) {
      set_frames(v);
    } else {
      if (!camera.m_cmdSHT.is_supported()) return timing_status::out_of_range;
      // Crossing down to lines also uses up one step and lands on the longest line count. An a of
      // -1 gives line_max itself, and an a of -3 gives line_max - 2.
      int64_t lines = line_max + (a + 1);
      // Only steps left over after the crossing can be refused here. The crossing step alone is
      // accepted and, if need be, raised to line_min.
      if (a + 1 < 0 && lines < line_min) return timing_status::out_of_range;
      set_lines(std::max(lines, line_min));
    }
  }
  return timing_status::done;
}

timing_status timinginfo::step_aetrange(const vexa_camstate& camera, double& t, int32_t a) const {
  timing_range grid = aet_time_grid(camera);
  // The tolerance must stay well below the step, or neighbouring grid points could not be told
  // apart. A step of 0.1 µs gets 0.01 µs, and a step of 10 µs gets the fixed 1 µs.
  double tolerance = grid.step <= k_fine_step ? grid.step / 10 : k_grid_tolerance;
  return step_on_grid(t, a, grid, tolerance);
}

// AMD picks the unit: 'I' with SMD 'N' counts lines, letters other than 'N' and 'I' use "EST"
// counts, and what remains, 'N' or 'I' with another SMD, uses "HLN" clocks with the SVB floor.
timing_status timinginfo::step_by_amd_i(const vexa_camstate& camera, double& t, int32_t a) const {
  const cmd_char& amd = camera.m_cmdAMD;
  if (is_letter(amd, 'I') && is_letter(camera.m_cmdSMD, 'N')) return step_linecount(*this, camera, t, a);
  if (!is_letter(amd, 'N') && !is_letter(amd, 'I')) return step_est(camera, t, a);
  return step_svb_limited_hln(camera, t, a);
}

// Differs from step_by_amd_i in that AMD 'I' goes to "EST" here, and AMD 'N' counts lines unless
// SMD is 'B'.
timing_status timinginfo::step_by_amd_n(const vexa_camstate& camera, double& t, int32_t a) const {
  if (!is_letter(camera.m_cmdAMD, 'N')) return step_est(camera, t, a);
  if (is_letter(camera.m_cmdSMD, 'B')) return step_svb_limited_hln(camera, t, a);
  return step_linecount(*this, camera, t, a);
}

// The 'T' and 'X' letters are read again in step_hln_hlx_lines to choose between the two commands,
// so the letters accepted here must match that choice.
timing_status timinginfo::step_hln_hlx_frames(const vexa_camstate& camera, double& t, int32_t a) const {
  const cmd_char& amd = camera.m_cmdAMD;
  if (is_letter(amd, 'N') || is_letter(amd, 'E')) return step_linecount(*this, camera, t, a);
  if (!is_letter(amd, 'T') && !is_letter(amd, 'X')) return timing_status::not_supported;
  return step_hln_hlx_lines(camera, t, a);
}

// The exposure is a pulse width of count × unit + offset, so the offset is removed before dividing
// and put back at the end.
timing_status timinginfo::step_uswunits(const vexa_camstate& camera, double& t, int32_t a) const {
  const cmd_char& emd = camera.m_cmdEMD;
  // Where EMD offers 'U' it must also be selected. Where it does not, the mode number alone
  // decides.
  bool usw_mode = camera.m_uswMode == 2 && (!emd.is_allowed('U') || is_letter(emd, 'U'));
  std::optional<cmd_long::range> range = camera.m_cmdUSW.get_range();
  if (!usw_mode || !range || camera.m_uswUnit == 0) return timing_status::not_supported;
  int64_t n = saturate_count(std::ceil((t - camera.m_uswOffset) / camera.m_uswUnit));
  // A time outside the range starts from the nearest limit. With a range of 1 to 100, a time worth
  // 250 counts steps from 100.
  n = std::min<int64_t>(std::max<int64_t>(n, range->min), range->max);
  return finish_count(step_count(n, a, 1, range->min, range->max), t, camera.m_uswUnit, camera.m_uswOffset);
}

timing_status timinginfo::step_above_linetime(const vexa_camstate& camera, double& t, int32_t a) const {
  base_terms terms(*this, camera);
  if (!terms.context().area) return timing_status::no_area;
  // The floor and the step are applied to a copy, so a refused step leaves the caller's time as it
  // was, without the raise.
  double raised = t;
  if (is_letter(camera.m_cmdAMD, 'E') && !is_letter(camera.m_cmdEMD, 'S') && !is_letter(camera.m_cmdEMD, 'E')) {
    double floor = terms.context().externalLevel
                       ? timingseq_levelfloor_time(terms.clock(), terms.frame(), terms.area())
                       : timingseq_endstep_line_time(terms.clock(), terms.frame(), terms.area());
    raised = std::max(raised, floor);
  }
  // Both floor flags are needed to step on the "AET" grid. With one or neither, the step is made
  // in line counts.
  bool on_grid = camera.m_capFlags.has(capability::command_floor_internal) &&
                 camera.m_capFlags.has(capability::command_floor_external);
  timing_status status = on_grid ? step_aetrange(camera, raised, a) : step_linecount(*this, camera, raised, a);
  if (status == timing_status::done) t = raised;
  return status;
}

// SMD 'D' with work buffer mode 2 is answered with not_handled, which callers can tell apart from
// not_supported, before the time is touched.
timing_status timinginfo::step_exposurerange_smd(const vexa_camstate& camera, double& t, int32_t a) const {
  if (is_letter(camera.m_cmdSMD, 'D') && camera.m_workBufferMode == 2) return timing_status::not_handled;
  timing_range range;
  get_exposurerange(camera, range);
  return step_on_grid(t, a, range, k_grid_tolerance);
}

timing_status timinginfo::step_exposurerange(const vexa_camstate& camera, double& t, int32_t a) const {
  timing_range range;
  get_exposurerange(camera, range);
  return step_on_grid(t, a, range, k_grid_tolerance, clamp_rule::keep_input);
}

// Steps in units of one table line's clocks, counted from the shortest exposure rather than from
// zero. The valid times are range.min plus whole units.
timing_status timinginfo::step_sequenceunits(const vexa_camstate& camera, double& t, int32_t a) const {
  base_terms terms(*this, camera);
  double unit = 0;
  for (const timingstep& step : table_steps(terms.frame())) {
    // The flags must match exactly, so a step with any further flag is passed over. The search
    // ends at the first match that scales with the height or covers at least half of it. Failing
    // that, the last match supplies the unit.
    if (step.flags != k_plain_counted_block) continue;
    unit = step.clocksperline;
    if (step.vsizediv > 0 || step.lines >= terms.height() / 2) break;
  }
  if (unit <= 0) return timing_status::not_supported;
  timing_range range;
  get_exposurerange(camera, range);
  double clock = terms.clock();
  double f = t;
  // Only the limit that lies in the way is applied: stepping down caps at the maximum, stepping up
  // raises to the minimum, and an a of zero does both.
  if (a <= 0) f = std::min(f, range.max);
  if (a >= 0) f = std::max(f, range.min);
  double g = clock * f - clock * range.min;
  double o = std::floor(g / unit);
  // Rounds up only when a whole clock or more is left over. With a unit of 500 clocks, 1000.4
  // stays at 2 units while 1200 becomes 3.
  if (g - o * unit >= 1) o += 1;
  if (a < 0 && o >= 0 && o + a < 0) return timing_status::out_of_range;
  double h = clocks_to_seconds((o + a) * unit + clock * range.min, clock);
  double margin = clocks_to_seconds(unit, clock);
  // The result may pass either end by less than one unit, since the maximum need not fall on a
  // whole number of units from the minimum.
  if (h <= range.min - margin || h >= range.max + margin) return timing_status::out_of_range;
  t = h;
  return timing_status::done;
}

// Times are the sensor height over the line rate, plus whole units of 1200 clocks. With a base of
// 10 ms and a 1.2 MHz clock the unit is 1 ms, so 12.4 ms rounds to 13 ms, and an a of -1 gives 12
// ms. No upper limit is applied.
timing_status timinginfo::step_1200clocks(const vexa_camstate& camera, double& t, int32_t a) const {
  if (camera.m_lineRate == 0 || camera.m_timingClock == 0) return timing_status::not_supported;
  double base = camera.m_sensorHeight / camera.m_lineRate;
  double unit = k_1200_clocks / camera.m_timingClock;
  double d = std::ceil((t - base) / unit) * unit + base;
  if (a < 0) {
    double stepped = std::max(base, d) + a * unit;
    if (stepped < base) return timing_status::out_of_range;
    t = stepped;
  } else if (a == 0) {
    t = std::max(base, d);
  } else {
    // From below the base, a step up lands on the base itself, whatever the size of a.
    t = base > d ? base : d + a * unit;
  }
  return timing_status::done;
}

timing_status timinginfo::step_aetlines(const vexa_camstate& camera, double& t, int32_t a) const {
  cmd_long::range range = range_or_empty(camera.m_cmdAET);
  if (a != 0 && range.step == 0) return timing_status::not_supported;
  std::optional<double> line = get_linetime(camera);
  if (!line || *line <= 0) return timing_status::not_supported;
  int64_t x = saturate_count(std::ceil(t / *line));
  // Clamps only against the direction of travel. Stepping up from above the maximum is not pulled
  // back, and the range check below refuses it.
  if (a <= 0 && x > range.max) {
    x = range.max;
  } else if (a >= 0 && x < range.min) {
    x = range.min;
  }
  int64_t e = x + (range.step > 0 && x % range.step != 0 ? 1 : 0) + a;
  if (e < range.min || e > range.max) return timing_status::out_of_range;
  t = static_cast<double>(e) * *line;
  return timing_status::done;
}

timing_status timinginfo::step_shtcount(const vexa_camstate& camera, double& t, int32_t a) const {
  cmd_long::range sht = range_or_empty(camera.m_cmdSHT);
  int64_t min = sht.min;
  int64_t max = sht.max;
  // A positive limit or minimum from the model replaces the command's own. Zero or less leaves the
  // command's value in force.
  if (int32_t limit = get_shtcountlimit(camera); limit > 0) max = limit;
  if (int32_t least = get_minshtcount(camera); least > 0) min = least;
  int32_t n = 0;
  timing_status converted = time_to_shtcount(camera, t, n);
  if (converted != timing_status::done) return converted;
  // The sum is taken in 64 bits so a large a cannot overflow. The count is not clamped first, so
  // one already outside the limits is refused even with an a of zero.
  int64_t target = int64_t{n} + a;
  if (target < min || target > max) return timing_status::out_of_range;
  // The conversion back is the model's; the base one leaves the time as it was.
  timing_status back = shtcount_to_time(camera, t, saturate_count(target));
  (void)back;
  return timing_status::done;
}

// One count lasts as many clocks as the sensor has lines: at 1 MHz and 1000 lines, 4.5 ms rounds
// up to 5 counts, or 5 ms. Any AMD letter other than 'T' selects "HLX".
timing_status timinginfo::step_hln_hlx_lines(const vexa_camstate& camera, double& t, int32_t a) const {
  const cmd_long& count = is_letter(camera.m_cmdAMD, 'T') ? camera.m_cmdHLN : camera.m_cmdHLX;
  int32_t height = camera.m_sensorHeight;
  if (height <= 0 || !count.has_range()) return timing_status::not_supported;
  double clock = camera.m_timingClock;
  int64_t n = saturate_count(std::ceil(clock * t / height));
  std::optional<int64_t> v = step_in_range(count, n, a, 1);
  if (!v) return timing_status::out_of_range;
  t = clocks_to_seconds(static_cast<double>(*v) * height, clock);
  return timing_status::done;
}

timing_status timinginfo::step_aetrange_emdmin(const vexa_camstate& camera, double& t, int32_t a) const {
  timing_range grid = aet_time_grid(camera);
  if (is_letter(camera.m_cmdEMD, 'E') || is_letter(camera.m_cmdEMD, 'L')) {
    // Replaces the grid's minimum outright, even where the command's own is higher. The maximum
    // and step stay as the command gives them.
    grid.min = is_letter(camera.m_cmdSSP, 'H') ? k_emd_floor_fast : k_emd_floor;
  }
  return step_on_grid(t, a, grid, k_grid_tolerance);
}

// Uses the same limits as step_aetrange, but passes the command's mode word where the grid rules
// pass a tolerance.
timing_status timinginfo::step_aetdigits(const vexa_camstate& camera, double& t, int32_t a) const {
  return step_on_digits(t, a, aet_time_grid(camera), camera.m_cmdAETTime.get_modeword());
}

}  // namespace zyra
