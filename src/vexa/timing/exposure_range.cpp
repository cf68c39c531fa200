// The base answers of the time queries: exposure time and range by exposure kind, and the small
// measures of the frame and line sequences. A query that would need a table the model does not
// have gives no value.
#include <algorithm>
#include <cmath>

#include "vexa/timing/base_terms.h"

namespace zyra {

namespace {

constexpr double k_est_unit = 1e-5;           // s per "EST" count
constexpr double k_video_frame = 1.0 / 30.0;  // s, the frame of the video-rate kind
// At 81 lines the growing rule would give (81 + 19) × 30 = 3000 clocks, which is this same 1e-4 s
// when the clock runs at 30 MHz. At another clock the floor jumps between 81 and 82 lines.
constexpr double k_svb_floor_time = 1e-4;     // s, the floor of the "SVB" kinds up to 81 lines
constexpr int32_t k_svb_floor_lines = 81;     // above this the floor grows with "SVB"
constexpr int32_t k_svb_floor_extra = 19;     // floor = (SVB + 19) × 30 clocks
constexpr int32_t k_svb_floor_clocks = 30;
constexpr int32_t k_svb_range_lines = 256;     // lines of the minimum of kind 18
constexpr double k_stored_lines_min = 0.0267;  // s, kind 13
constexpr double k_stored_lines_step = 5.085714285714285e-5;
constexpr double k_stored_lines_span = 30000;  // s
constexpr double k_frame_time_min = 0.025;     // s, kind 14
constexpr double k_frame_time_max = 2;
constexpr double k_frame_time_step = 1e-6;
constexpr double k_mst_time_floor = 0.4;        // s, kind 37 away from high speed
constexpr double k_mst_time_floor_fast = 0.02;  // s, kind 37 with "SSP" 'H'

// Mode codes whose exposure follows the external kind.
bool is_external_exposure_mode(int32_t code, bool with_19_and_20) {
  // The flag moves the end of the first block: codes 19 and 20 count as external for
  // read_back_kind, which passes true, and as internal for get_timetriple, which passes false.
  int32_t last_edge = with_19_and_20 ? 20 : 18;
  return (code >= 4 && code <= last_edge) || (code >= 29 && code <= 31) || (code >= 38 && code <= 41);
}

// "SVB" line intervals in place of the floor.
bool timing_flag_line_interval(const vexa_camstate& camera) {
  return camera.m_timingFlags.has(timing_option::svb_line_interval);
}

}  // namespace

double base_terms::uso_time() const {
  const vexa_camstate& c = m_camera;
  // The USO count is scaled by the USW unit. Both counts share that unit, which is what lets
  // usw_range and get_minexposure subtract a USO count from the joint limit. Without a readable
  // command the offset alone is the time.
  return c.m_cmdUSO.is_readable() ? c.m_usoOffset + c.m_cmdUSO.get_adjustedvalue() * c.m_uswUnit : c.m_usoOffset;
}

double base_terms::usw_time() const {
  const vexa_camstate& c = m_camera;
  return c.m_cmdUSW.is_readable() ? c.m_uswOffset + c.m_cmdUSW.get_adjustedvalue() * c.m_uswUnit : c.m_uswOffset;
}

timing_range base_terms::usw_range() const {
  const vexa_camstate& c = m_camera;
  // Without the command the width cannot change, so the range is one value with step 0.
  if (!c.m_cmdUSW.is_supported()) return {c.m_uswOffset, c.m_uswOffset, 0};
  cmd_long::range usw = range_or_empty(c.m_cmdUSW);
  int32_t longest = usw.max;
  // A nonzero joint limit replaces the command's own maximum with what the USO count leaves of it:
  // limit 1000 and USO 200 give 800 counts. The top of the range therefore moves whenever USO
  // changes.
  if (c.m_usoUswLimit != 0) longest = c.m_usoUswLimit - c.m_cmdUSO.get_adjustedvalue();
  return {c.m_uswOffset + usw.min * c.m_uswUnit, c.m_uswOffset + longest * c.m_uswUnit, usw.step * c.m_uswUnit};
}

int32_t base_terms::spx_divisor() const {
  if (!is_letter(m_camera.m_cmdSMD, 'S')) return 1;
  // Kind 8 divides by this result, so a count of zero or less is raised to 1.
  return std::max(1, m_camera.m_cmdSPX.get_adjustedvalue());
}

// --- the do-nothing defaults ---

std::optional<dual_exposure> timinginfo::get_dualexposure(const vexa_camstate&) const { return std::nullopt; }
std::optional<double> timinginfo::get_lineinterval(const vexa_camstate&) const { return std::nullopt; }
std::optional<double> timinginfo::get_readoutdelay(const vexa_camstate&) const { return std::nullopt; }
// Unlike its neighbours this default is a real zero, so a caller that adds it to a frame time
// still gets a sum.
std::optional<double> timinginfo::get_extraframetime(const vexa_camstate&) const { return 0.0; }
std::optional<timing_range> timinginfo::get_extratimerange(const vexa_camstate&) const { return std::nullopt; }
// An empty table is how a model says it has none; get_sequence3time turns it into no value.
timing_table timinginfo::get_sequence(sequence_kind, const vexa_camstate&) const { return {}; }
// Kind 10 hands over its finished range here, to be altered in place. This default leaves it as it
// is.
void timinginfo::spare(timing_range&) const {}

// --- measures of the sequences ---

std::optional<double> timinginfo::get_readouttime(const vexa_camstate& camera) const {
  base_terms terms(*this, camera);
  if (terms.frame().empty()) return std::nullopt;
  return timingseq_readoutpart_time(terms.clock(), terms.frame(), terms.area());
}

std::optional<double> timinginfo::get_linetime(const vexa_camstate& camera) const {
  base_terms terms(*this, camera);
  if (terms.line().empty()) return std::nullopt;
  return timingseq_endmark_time(terms.clock(), terms.line(), terms.area());
}

std::optional<double> timinginfo::get_markedtime(const vexa_camstate& camera) const {
  base_terms terms(*this, camera);
  if (terms.frame().empty()) return std::nullopt;
  return timingseq_aftermarker_time(terms.clock(), terms.frame(), terms.area());
}

std::optional<double> timinginfo::get_sequence3time(const vexa_camstate& camera) const {
  // The capability is tested before the model is asked for its section table, so a model may
  // return a section table and still get no value here when the flag is missing.
  if (!camera.m_capFlags.has(capability::section3_time)) return std::nullopt;
  base_terms terms(*this, camera);
  timing_table section = get_sequence(sequence_kind::section, camera);
  if (section.empty()) return std::nullopt;
  return timingseq_section3_time(terms.clock(), section, terms.area());
}

std::optional<double> timinginfo::get_minexposure(const vexa_camstate& camera) const {
  base_terms terms(*this, camera);
  const timing_context& context = terms.context();
  double minimum;
  // Under external kind 30 the minimum comes from the USW setting and needs no line table. In the
  // other cases it is the exposure part of the line table, and an empty table gives no value.
  if (!context.internalMode && context.externalKind == 30) {
    minimum = camera.m_uswOffset;
    if (camera.m_cmdUSW.is_supported()) {
      int32_t n = camera.m_cmdUSW.get_default();
      int32_t limit = camera.m_usoUswLimit;
      int32_t uso = camera.m_cmdUSO.get_adjustedvalue();
      // The default count is lowered to what USO leaves of the joint limit: default 10, limit 100
      // and USO 95 give 5 counts. The sum is taken in 64 bits, since two large 32-bit counts could
      // overflow.
      if (limit != 0 && int64_t{n} + uso > limit) n = limit - uso;
      minimum = camera.m_uswOffset + camera.m_uswUnit * n;
    }
  } else {
    if (terms.line().empty()) return std::nullopt;
    minimum = timingseq_exposurepart_time(terms.clock(), terms.line(), terms.area());
  }
  // A zero or negative minimum is returned as it stands; a positive one goes onto the exposure
  // quantum.
  return minimum > 0 ? round_up_to(minimum, get_exposurequantum()) : minimum;
}

std::optional<time_triple> timinginfo::get_timetriple(const vexa_camstate& camera) const {
  base_terms terms(*this, camera);
  const timing_context& context = terms.context();
  int32_t kind = is_external_exposure_mode(context.modeCode, false) ? context.externalKind : context.internalKind;
  if (kind != 23 && kind != 29) return std::nullopt;
  if (terms.frame().empty()) return std::nullopt;
  // In this state the channel counts are not used: the three entries all carry the exposure part
  // of the frame.
  if (terms.internal_n()) {
    double e = terms.exposure_part();
    return time_triple{e, e, e};
  }
  const cmd_rgblong::values& mst = camera.m_cmdMST.get_values();
  return time_triple{terms.lines(mst[0]), terms.lines(mst[1]), terms.lines(mst[2])};
}

// --- exposure time ---

namespace {

// The kind the exposure in force is read back by. A model without an exposure form of its own for
// external modes writes them in its internal one.
int32_t read_back_kind(const base_terms& terms) {
  const timing_context& context = terms.context();
  // Both conditions must hold, otherwise the internal kind is used. The second one depends on the
  // numeric order of exposure_kind, so adding or moving an enumerator around fixed changes which
  // models read back by their external kind.
  const bool external =
      is_external_exposure_mode(context.modeCode, true) &&
      static_cast<int32_t>(terms.camera().m_exposureKindExternal) > static_cast<int32_t>(exposure_kind::fixed);
  return external ? context.externalKind : context.internalKind;
}

// The "AET" value put onto counted lines, or rounded to the quantum when it does not convert.
std::optional<double> aet_on_lines(const base_terms& terms, double value) {
  rounding_limits limits = terms.rounding();
  value = std::min(value, limits.maxTime);
  if (std::optional<int32_t> n = terms.strict_lines(value)) return terms.lines(*n);
  // Rounding up can pass the maximum again, hence the second cap. With a maximum of 1.05 s and a
  // quantum of 0.1 s, a value of 1.05 s rounds to 1.1 s and is brought back to 1.05 s.
  return std::min(round_up_to(value, limits.quantum), limits.maxTime);
}

std::optional<double> aet_with_floor(const timinginfo& model, const base_terms& terms, double value) {
  rounding_limits limits = terms.rounding();
  value = std::min(value, limits.maxTime);
  if (terms.context().keepsCommandMinimum) {
    // A model that cannot tell its minimum counts as having a minimum of 0, so no positive time is
    // raised. A raised value is returned directly, without the rounding and the cap below.
    double minimum = model.get_minexposure(terms.camera()).value_or(0);
    if (value < minimum) return minimum;
  }
  return std::min(round_up_to(value, limits.quantum), limits.maxTime);
}

// A limit of 0 means no limit, not a limit of zero lines: 500 with limit 300 gives 300, and 500
// with limit 0 stays 500.
int32_t lowered_to_limit(int32_t count, int32_t limit) { return limit != 0 ? std::min(count, limit) : count; }

std::optional<double> sht_lines(const base_terms& terms) {
  if (terms.internal_n()) return terms.exposure_part();
  return terms.lines(lowered_to_limit(terms.camera().m_cmdSHT.get_adjustedvalue(), terms.sht_limit()));
}

std::optional<double> frames_and_lines_time(const base_terms& terms) {
  const vexa_camstate& camera = terms.camera();
  count_limits limits = terms.counts();
  if (is_letter(camera.m_cmdNMD, 'S'))
    return terms.lines(std::min(camera.m_cmdSHT.get_adjustedvalue(), limits.maxLines));
  if (is_letter(camera.m_cmdNMD, 'F')) {
    // 'F' counts whole exposure parts, so FBL 4 gives four times the exposure part. The maximum in
    // the range of kind 4 is built from the same product.
    return std::min(camera.m_cmdFBL.get_adjustedvalue(), limits.maxFrames) * terms.exposure_part();
  }
  return terms.exposure_part();
}

std::optional<double> svb_line_time(const base_terms& terms) {
  const vexa_camstate& camera = terms.camera();
  bool internal_letter = is_letter(camera.m_cmdAMD, 'N') || is_letter(camera.m_cmdAMD, 'I');
  // The count is one ahead of the time: EST 1 is 0 s and EST 101 is 1 ms. This matches the range
  // of 0 to 1 s in steps of 1e-5 s that svb_range gives for the same letters.
  if (!internal_letter) return (camera.m_cmdEST.get_adjustedvalue() - 1) * k_est_unit;
  if (is_letter(camera.m_cmdSMD, 'N')) {
    // Only this path reads the frame table, so kinds 18 and 19 are left out of k_table_kinds and
    // the test is made here. The other paths still answer without a table.
    if (terms.frame().empty()) return std::nullopt;
    return sht_lines(terms);
  }
  int32_t svb = camera.m_cmdSVB.get_adjustedvalue();
  double floor = 0;
  double interval = 0;
  if (timing_flag_line_interval(camera)) {
    // With line intervals the floor stays 0 and the interval is added to the HLN time. Without
    // them nothing is added and the floor may replace the HLN time: SVB 181 gives (181 + 19) × 30
    // = 6000 clocks.
    interval = svb * camera.m_lineIntervalScale + camera.m_lineIntervalOffset;
  } else {
    floor = svb <= k_svb_floor_lines
                ? k_svb_floor_time
                : clocks_to_seconds((svb + k_svb_floor_extra) * double{k_svb_floor_clocks}, terms.clock());
  }
  return std::max(clocks_to_seconds(camera.m_cmdHLN.get_adjustedvalue(), terms.clock()), floor) + interval;
}

std::optional<double> triple_time(const base_terms& terms, int32_t kind) {
  const vexa_camstate& camera = terms.camera();
  if (kind == 29 && is_letter(camera.m_cmdAMD, 'T')) {
    // Each line exposes for what USO and USW leave of its period. A period of 100 µs with USO 10
    // µs and USW 20 µs leaves 70 µs, which over 500 lines makes 35 ms.
    return (camera.m_grabberLinePeriod - (terms.uso_time() + terms.usw_time())) * terms.height();
  }
  if (terms.internal_n()) return terms.exposure_part();
  int32_t longest;
  // The three channel counts can come from MST or from the separate SHTR, SHTG and SHTB commands,
  // and the flag tells which side was written last. The single time reported is that of the
  // longest channel.
  if (camera.m_mstFlags.has(mst_option::last_written_by_mst)) {
    const cmd_rgblong::values& mst = camera.m_cmdMST.get_values();
    longest = std::max({mst[0], mst[1], mst[2]});
  } else {
    longest = std::max({camera.m_cmdSHTR.get_adjustedvalue(), camera.m_cmdSHTG.get_adjustedvalue(),
                        camera.m_cmdSHTB.get_adjustedvalue()});
  }
  return terms.lines(longest);
}

std::optional<double> hln_sensor_lines(const base_terms& terms, double fallback_aet) {
  const vexa_camstate& camera = terms.camera();
  if (is_letter(camera.m_cmdAMD, 'T')) {
    // The count is made a double before it is multiplied: 2,000,000 clocks over 2048 lines is
    // about 4.1e9, more than 32 bits hold.
    return clocks_to_seconds(double(camera.m_cmdHLN.get_adjustedvalue()) * terms.height(), terms.clock());
  }
  if (is_letter(camera.m_cmdAMD, 'X')) {
    return clocks_to_seconds(double(camera.m_cmdHLX.get_adjustedvalue()) * terms.height(), terms.clock());
  }
  return aet_on_lines(terms, fallback_aet);
}

// The kinds that always read the frame table: without one they give no value. Kind 2 falls back
// to the quantum.
constexpr int32_t k_table_kinds[] = {4, 6, 7, 13, 23, 29, 41};

bool kind_needs_table(int32_t kind) {
  return std::find(std::begin(k_table_kinds), std::end(k_table_kinds), kind) != std::end(k_table_kinds);
}

// What a kind's rule gives: known says the kind has a rule here; a known kind may give no time.
struct kind_answer {
  bool known = false;
  std::optional<double> time;
};

// Marks the kind as handled even when the time is empty. get_exposuretime then stops with no
// value, where an unknown kind would go on to the next switch and at last to the line time.
kind_answer known(std::optional<double> time) { return {true, time}; }

// The kinds that count lines, frames or shutter counts.
kind_answer count_kind_time(const timinginfo& model, const base_terms& terms, int32_t kind) {
  const vexa_camstate& camera = terms.camera();
  switch (kind) {
    case 4:
      return known(frames_and_lines_time(terms));
    case 5:
    case 11: {
      std::optional<double> line = model.get_linetime(camera);
      if (!line) return known(std::nullopt);
      // Kind 11 reads AET as a number of lines, through m_cmdAET; the kinds that take AET as a
      // time read m_cmdAETTime instead.
      const cmd_long& count = kind == 5 ? camera.m_cmdFBL : camera.m_cmdAET;
      return known(count.get_adjustedvalue() * *line);
    }
    case 6:
      return known(sht_lines(terms));
    case 7: {
      int32_t limit = terms.sht_limit();
      int32_t n = camera.m_cmdEST.get_adjustedvalue();
      double time = terms.lines(limit > 0 ? std::min(n, limit) : n);
      // With a shutter limit the count has already been lowered. Without one the count is free, so
      // the time itself is capped at the maximum exposure.
      return known(limit == 0 ? std::min(time, terms.max_exposure()) : time);
    }
    case 13: {
      int32_t limit = terms.sht_limit();
      // Without a shutter limit the maximum exposure is converted to lines and takes its place. If
      // it does not convert, the limit stays 0 and so caps the stored count at 0.
      if (limit == 0) limit = terms.strict_lines(terms.max_exposure()).value_or(0);
      return known(terms.lines(std::min(limit, camera.m_storedExposureLines)));
    }
    case 18:
    case 19:
      return known(svb_line_time(terms));
    case 23:
    case 29:
      return known(triple_time(terms, kind));
    case 41:
      return known(terms.internal_n()
                       ? terms.exposure_part()
                       : terms.lines_marked(lowered_to_limit(camera.m_cmdSHT.get_adjustedvalue(), terms.sht_limit())));
    default:
      return kind_answer{};
  }
}

// The kinds that read a time or a clock count.
kind_answer time_kind_time(const timinginfo& model, const base_terms& terms, int32_t kind) {
  const vexa_camstate& camera = terms.camera();
  double aet = camera.m_cmdAETTime.get_value();
  switch (kind) {
    case 2:
      return known(aet_on_lines(terms, aet));
    case 3:
      return known(aet_with_floor(model, terms, aet));
    case 8: {
      // The product is formed in 64 bits before the division, so it does not overflow and loses
      // less than one clock: 1001 clocks over 3 lines with divisor 2 is 3003 / 2, giving 1501.
      int64_t clocks = int64_t{camera.m_cmdHLN.get_adjustedvalue()} * terms.height() / terms.spx_divisor();
      return known(clocks_to_seconds(static_cast<double>(clocks), terms.clock()));
    }
    case 9:
      return known(clocks_to_seconds(camera.m_cmdHLN.get_adjustedvalue(), terms.clock()));
    case 10:
    case 26:
      // These two are known to have no time to read back, which keeps them from falling through to
      // the line time.
      return known(std::nullopt);
    case 14:
      return known(camera.m_frameTimeUs * 1e-6);
    case 28:
    case 32:
      return known(hln_sensor_lines(terms, aet));
    case 30:
      return known(terms.usw_time());
    case 31:
      // The minimum is applied on read-back only when both floor capabilities are present; with
      // one or none, the value is put onto counted lines.
      return known(camera.m_capFlags.has(capability::command_floor_internal) &&
                           camera.m_capFlags.has(capability::command_floor_external)
                       ? aet_with_floor(model, terms, aet)
                       : aet_on_lines(terms, aet));
    case 37:
    case 39:
      return known(aet);
    case 40:
      return known(k_video_frame);
    case 42:
      return known(camera.m_fakeTimes.back());
    default:
      return kind_answer{};
  }
}

}  // namespace

std::optional<double> timinginfo::get_exposuretime(const vexa_camstate& camera) const {
  base_terms terms(*this, camera);
  const int32_t kind = read_back_kind(terms);
  // This must come before the rules run: sht_lines, frames_and_lines_time and triple_time use the
  // exposure part and line times without testing for a table themselves.
  if (kind_needs_table(kind) && terms.frame().empty()) return std::nullopt;
  // No kind appears in both switches, so the order of the two calls does not affect the answer. A
  // new kind must go into one of them only, or the second rule is never reached.
  kind_answer answer = count_kind_time(*this, terms, kind);
  if (!answer.known) answer = time_kind_time(*this, terms, kind);
  if (!answer.known) {
    // Any other kind: the line time while the camera runs on its own timing.
    if (!terms.context().internalMode) return std::nullopt;
    return get_linetime(camera);
  }
  if (!answer.time) return std::nullopt;
  return round_up_to(*answer.time, get_exposurequantum());
}

// --- exposure range ---

namespace {

// The floor of the kinds that take the "AET" time: the minimum exposure where the exposure part
// counts, else one line of the end step (or the level floor of the level-trigger models).
timing_range aet_floor_range(const base_terms& terms, bool with_level_floor) {
  const vexa_camstate& camera = terms.camera();
  timing_range range;
  if (terms.context().exposurePartCounts) {
    range.min = terms.min_exposure();
  } else if (with_level_floor && terms.context().externalLevel) {
    range.min = timingseq_levelfloor_time(terms.clock(), terms.frame(), terms.area());
  } else {
    range.min = timingseq_endstep_line_time(terms.clock(), terms.frame(), terms.area());
  }
  rounding_limits limits = terms.rounding();
  range.max = limits.maxTime;
  range.step = limits.quantum;
  // A writable AET command can only narrow the range: a floor of 20 µs and a maximum of 10 s
  // against a command range of 10 µs to 1 s gives 20 µs to 1 s. The step stays the quantum, not
  // the command's step.
  if (camera.m_cmdAETTime.is_writable()) {
    cmd_real::range aet = camera.m_cmdAETTime.get_range();
    range.min = std::max(range.min, aet.min);
    range.max = std::min(range.max, aet.max);
  }
  return range;
}

// The shortest time a kind that takes the "AET" time reads back: its floor as the camera keeps it
// (on counted lines, or on the rounding grid), so that a host that sets the published minimum reads
// it back. Where the kept time would itself be kept as another, the rounding is not the camera's
// own read-back (some models keep the floor as sent), and the floor stays as it is.
template <typename ReadBack>
double settled_floor(double quantum, double floor, ReadBack read_back) {
  // With a quantum of 10 µs and lines of 30 µs, a floor of 95 µs is kept as 120 µs. Reading 120 µs
  // back gives 120 µs again, so 120 µs is published; had it given 150 µs, the 95 µs would stay.
  const double kept = round_up_to(read_back(floor).value_or(floor), quantum);
  // Written as a negation so that a result that is not a number also leaves the floor alone.
  if (!(kept > floor)) return floor;
  const double again = round_up_to(read_back(kept).value_or(kept), quantum);
  return again == kept ? kept : floor;
}

// The model's own rounding is what the camera is sent, and so what it reads back.
double settled_on_lines(const timinginfo& model, const base_terms& terms, double quantum, double floor) {
  return settled_floor(quantum, floor, [&](double time) -> std::optional<double> {
    double rounded = time;
    // When the model does not round, the empty answer makes settled_floor use the time itself, so
    // the floor is put on the quantum only.
    if (model.round_exposure(terms.camera(), time, rounded) != timing_status::done) return std::nullopt;
    return rounded;
  });
}

// A kind that reads the "AET" time back through the model's floor: the time the set holds (rounded
// as the set rounds it, within the command's range), as that floor reads it.
double settled_with_floor(const timinginfo& model, const base_terms& terms, double quantum, double floor) {
  return settled_floor(quantum, floor, [&](double time) -> std::optional<double> {
    double held = time;
    // The order follows a real set and read: the camera rounds the time first, then the same
    // aet_with_floor that get_exposuretime uses for kind 3 reads it.
    if (!terms.camera().round_exposure(time, held)) return std::nullopt;
    return aet_with_floor(model, terms, held);
  });
}

double sht_maximum(const base_terms& terms) {
  int32_t limit = terms.sht_limit();
  return limit != 0 ? terms.lines(limit) : terms.max_exposure();
}

timing_range hln_range(const cmd_long& command, double clock, double lines) {
  cmd_long::range r = range_or_empty(command);
  // The step is multiplied by the lines as well, because one more clock in the command lengthens
  // every line.
  return {clocks_to_seconds(r.min, clock) * lines, clocks_to_seconds(r.max, clock) * lines,
          clocks_to_seconds(r.step, clock) * lines};
}

timing_range aet_command_range(const vexa_camstate& camera) {
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  return {aet.min, aet.max, aet.step};
}

double level_or_end_line(const base_terms& terms) {
  if (terms.context().externalLevel) return timingseq_levelfloor_time(terms.clock(), terms.frame(), terms.area());
  return timingseq_endstep_line_time(terms.clock(), terms.frame(), terms.area());
}

timing_range svb_range(const base_terms& terms, int32_t kind) {
  const vexa_camstate& camera = terms.camera();
  double clock = terms.clock();
  bool internal_letter = is_letter(camera.m_cmdAMD, 'N') || is_letter(camera.m_cmdAMD, 'I');
  if (!internal_letter) return {0, 1, k_est_unit};
  cmd_long::range hln = range_or_empty(camera.m_cmdHLN);
  int32_t svb = camera.m_cmdSVB.get_adjustedvalue();
  bool intervals = timing_flag_line_interval(camera);
  double interval = kind == 18 && intervals ? svb * camera.m_lineIntervalScale + camera.m_lineIntervalOffset : 0;
  if (is_letter(camera.m_cmdSMD, 'B')) {
    double shortest = clocks_to_seconds(hln.min, clock);
    if (svb > k_svb_floor_lines && !(kind == 18 && intervals)) {
      shortest = clocks_to_seconds((svb + k_svb_floor_extra) * double{k_svb_floor_clocks}, clock);
    }
    // The interval shifts both ends and leaves the step alone, since it does not depend on the HLN
    // count.
    return {shortest + interval, clocks_to_seconds(hln.max, clock) + interval, clocks_to_seconds(hln.step, clock)};
  }
  double minimum = kind == 18 ? terms.lines(k_svb_range_lines) : terms.min_exposure();
  return {minimum, sht_maximum(terms), terms.counted_line()};
}

timing_range marked_range(const base_terms& terms) {
  const vexa_camstate& camera = terms.camera();
  double unit = timingseq_markedline_time(terms.clock(), terms.frame(), terms.area());
  bool by_unit = is_readable_letter(camera.m_cmdAMD, 'E') || camera.m_capFlags.has(capability::emulation_thread);
  if (by_unit) {
    int32_t limit = terms.sht_limit();
    return {unit, limit != 0 ? terms.lines_marked(limit) : terms.max_exposure(), unit};
  }
  double minimum = terms.min_exposure();
  // With 'N' the exposure cannot be varied, so both ends are the minimum and the step is 0.
  if (is_readable_letter(camera.m_cmdNMD, 'N')) return {minimum, minimum, 0};
  int32_t limit = terms.sht_limit();
  return {minimum, limit != 0 ? terms.lines_marked(limit) : terms.max_exposure(), unit};
}

// The ranges of the kinds that count lines, frames or shutter counts.
bool count_kind_range(const timinginfo& model, const base_terms& terms, int32_t kind, timing_range& range) {
  const vexa_camstate& camera = terms.camera();
  double line = terms.line_time();
  switch (kind) {
    case 4: {
      double maximum = terms.counts().maxFrames * terms.exposure_part();
      // A positive model limit caps the product, and zero or less means none: 16 frames of 0.5 s
      // make 8 s, which a limit of 4 s lowers to 4 s.
      if (camera.m_maxFramesExposure > 0) maximum = std::min(maximum, camera.m_maxFramesExposure);
      range = {terms.min_exposure(), maximum, terms.counted_line()};
      return true;
    }
    case 5: {
      cmd_long::range fbl = range_or_empty(camera.m_cmdFBL);
      range = {fbl.min * line, fbl.max * line, fbl.step * line};
      return true;
    }
    case 6:
    case 23:
    case 29: {
      double minimum = terms.min_exposure();
      int32_t least = model.get_minshtcount(camera);
      // A model that needs several shutter counts raises the minimum in proportion: 30 µs with a
      // least count of 3 becomes 90 µs. Counts of 0 and 1 change nothing.
      if (least > 1) minimum *= least;
      if (kind == 29 && is_letter(camera.m_cmdAMD, 'T') && camera.m_lineRate != 0) {
        // This replaces the minimum worked out above, including the least count, by the time USO
        // and USW leave of each line. The rate is tested for zero beforehand because it is a
        // divisor.
        minimum = (1 / camera.m_lineRate - (terms.uso_time() + terms.usw_time())) * terms.height();
      }
      range = {minimum, sht_maximum(terms), terms.counted_line()};
      return true;
    }
    case 7:
      range = {terms.min_exposure(), sht_maximum(terms), terms.counted_line()};
      return true;
    case 11: {
      cmd_long::range aet = range_or_empty(camera.m_cmdAET);
      range = {aet.min * line, aet.max * line, aet.step * line};
      return true;
    }
    case 13:
      range = {k_stored_lines_min, k_stored_lines_min + k_stored_lines_step + k_stored_lines_span, k_stored_lines_step};
      return true;
    case 14:
      range = {k_frame_time_min, k_frame_time_max, k_frame_time_step};
      return true;
    case 18:
    case 19:
      range = svb_range(terms, kind);
      return true;
    case 41:
      range = marked_range(terms);
      return true;
    default:
      return false;
  }
}

// The ranges of the kinds that take a time or a clock count.
bool time_kind_range(const timinginfo& model, const base_terms& terms, int32_t kind, timing_range& range) {
  const vexa_camstate& camera = terms.camera();
  double clock = terms.clock();
  switch (kind) {
    case 2:
      range = aet_floor_range(terms, true);
      // The range may be asked for a kind other than the one the exposure is read back by. The
      // floor is settled only when the two agree, since otherwise the read-back follows another
      // rule.
      if (read_back_kind(terms) == kind)
        range.min = settled_on_lines(model, terms, model.get_exposurequantum(), range.min);
      return true;
    case 3:
      range = aet_floor_range(terms, true);
      if (read_back_kind(terms) == kind)
        range.min = settled_with_floor(model, terms, model.get_exposurequantum(), range.min);
      return true;
    case 8: {
      int32_t k = is_letter(camera.m_cmdSMD, 'B')   ? camera.m_cmdSVB.get_value()
                  : is_letter(camera.m_cmdSMD, 'S') ? camera.m_cmdSPX.get_value()
                                                    : 1;
      // A factor of 0 counts as 1, which avoids dividing by zero. The division is real, so 1000
      // lines with factor 3 give 333.3 lines.
      double lines = k != 0 ? double(terms.height()) / k : double(terms.height());
      range = hln_range(camera.m_cmdHLN, clock, lines);
      return true;
    }
    case 9:
      range = hln_range(camera.m_cmdHLN, clock, 1);
      return true;
    case 10:
      range = {clocks_to_seconds(1, clock), model.get_maxexposure(), clocks_to_seconds(1, clock)};
      model.spare(range);
      return true;
    case 26:
      // The range is left as the caller passed it, and true keeps the line-time fallback from
      // overwriting it.
      return true;
    case 28:
      if (is_letter(camera.m_cmdAMD, 'T') || is_letter(camera.m_cmdAMD, 'X')) {
        const cmd_long& count = is_letter(camera.m_cmdAMD, 'T') ? camera.m_cmdHLN : camera.m_cmdHLX;
        range = hln_range(count, clock, terms.height());
      } else {
        range = aet_floor_range(terms, false);
        if (read_back_kind(terms) == kind)
          range.min = settled_on_lines(model, terms, model.get_exposurequantum(), range.min);
      }
      return true;
    case 30:
      range = terms.usw_range();
      return true;
    case 31: {
      range = aet_command_range(camera);
      if (is_letter(camera.m_cmdAMD, 'S')) {
        range.min = terms.min_exposure();
      } else if (is_letter(camera.m_cmdEMD, 'E')) {
      } else if (is_letter(camera.m_cmdEMD, 'L')) {
        range.min = level_or_end_line(terms);
      } else {
        range.min = terms.min_exposure();
      }
      return true;
    }
    case 32: {
      const cmd_long& count = is_letter(camera.m_cmdAMD, 'T') ? camera.m_cmdHLN : camera.m_cmdHLX;
      range = hln_range(count, clock, terms.height());
      return true;
    }
    case 37:
      range = aet_command_range(camera);
      if (is_letter(camera.m_cmdEMD, 'E') || is_letter(camera.m_cmdEMD, 'L')) {
        range.min = is_letter(camera.m_cmdSSP, 'H') ? k_mst_time_floor_fast : k_mst_time_floor;
      }
      return true;
    case 39:
      range = aet_command_range(camera);
      // The shortest time is one line period, or 0 when no line rate is set.
      range.min = camera.m_lineRate != 0 ? 1 / camera.m_lineRate : 0;
      return true;
    case 40:
      // Only the two ends are written; the step keeps whatever the caller's range held.
      range.min = 0;
      range.max = k_video_frame;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool timinginfo::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  base_terms terms(*this, camera);
  int32_t kind = terms.context().exposureKind;
  // A switch that does not know the kind returns false without touching the range, so the second
  // can be tried and then the fallback: a single line time with step 0. The function thus answers
  // for any kind.
  if (!count_kind_range(*this, terms, kind, range) && !time_kind_range(*this, terms, kind, range)) {
    double line = terms.line_time();
    range = {line, line, 0};
  }
  // The sensor-line kind keeps the camera's own grid.
  if (kind != 32) {
    // Both ends go up onto the quantum, so the published maximum can lie slightly above the
    // computed one. The step is not rounded.
    range.min = round_up_to(range.min, get_exposurequantum());
    range.max = round_up_to(range.max, get_exposurequantum());
  }
  return true;
}

}  // namespace zyra
