/*
 * Picks a readout table and count limits from a camera's "SMD" and "SPX" settings, and turns
 * shutter counts into time over the chosen table. Settings are first reduced to a binning, the
 * binning to a slot, and the slot to a table, with a fall-back where the set has none. Limits use
 * an index of their own into arrays parallel to k_fblsht_binnings. The QRT class overrides these
 * paths with arithmetic on its constants, so its base gets an empty table set. The functions at
 * the end pair a table set with a longest exposure.
 */
#include "vexa/timing/frame_shutter_model.h"

#include <algorithm>
#include <cmath>

#include "vexa/commands/letter_tests.h"
#include "vexa/timing/base_terms.h"
#include "vexa/timing/step_table.h"
#include "vexa/timing/table_selection.h"

namespace zyra {

namespace {

constexpr int32_t k_unreadable_spx_binning = 2;

// Readability is tested first, so an unreadable setting counts as neither 'S' nor 'A' and leads to
// the unbinned internal choice.
bool readable_letter(const cmd_char& command, char letter) {
  return command.is_readable() && letter_is(command, letter);
}
bool subarray_or_binned(const vexa_camstate& camera) {
  return readable_letter(camera.m_cmdSMD, 'S') || readable_letter(camera.m_cmdSMD, 'A');
}

// The slot of a binning in a table group, when the group has one for it.
std::optional<size_t> slot_of(int32_t binning, std::span<const int32_t> binnings) {
  for (size_t i = 0; i < binnings.size(); ++i) {
    // A slot holds only for the list that was searched: binning 8 is slot 3 of k_fblsht_binnings
    // but slot 2 of k_super_binnings.
    if (binnings[i] == binning) return i;
  }
  return std::nullopt;
}

// A chosen table, or the fall-back when the set lacks it.
timing_table or_fallback(std::optional<size_t> slot, std::span<const timing_table> group, timing_table fallback) {
  // The slot test must come first, since it guards the dereference. The group must have a table
  // for each entry of the searched list, as the slot is not checked against its size.
  if (!slot || group[*slot].empty()) return fallback;
  return group[*slot];
}

// Same order as fblsht_tables::super. Binning 1 is absent, so 'S' without binning finds no slot
// and takes the normal table.
constexpr std::array<int32_t, 4> k_super_binnings = {2, 4, 8, 816};

}  // namespace

int32_t timinginfo_fblsht::table_binning(const vexa_camstate& camera) {
  // "SPX" has no influence outside 'S' and 'A', even when it holds a higher binning.
  if (!subarray_or_binned(camera)) return 1;
  return camera.m_cmdSPX.is_readable() ? camera.m_cmdSPX.get_adjustedvalue() : k_unreadable_spx_binning;
}

timing_table timinginfo_fblsht::get_sequence(sequence_kind kind, const vexa_camstate& camera) const {
  // A frame request has no table of its own and must become one of the other kinds before the
  // tests below. From here on, every kind but line is served from the external tables.
  if (kind == sequence_kind::frame) kind = camera.is_internal_mode() ? sequence_kind::line : sequence_kind::variant;
  int32_t binning = table_binning(camera);
  if (kind != sequence_kind::line) {
    // The search skips binning 1, so a found slot is one too low and gets 1 added: binning 4 is
    // slot 1 here and external[2] in the set. Binning 1 and unknown binnings end at external[0].
    auto slot = slot_of(binning, std::span(k_fblsht_binnings).subspan(1));
    return or_fallback(slot ? std::optional(*slot + 1) : std::nullopt, m_tables.external, m_tables.external[0]);
  }
  if (readable_letter(camera.m_cmdSMD, 'S')) {
    return or_fallback(slot_of(binning, k_super_binnings), m_tables.super, m_tables.normal);
  }
  if (readable_letter(camera.m_cmdSMD, 'A')) {
    return or_fallback(slot_of(binning, k_fblsht_binnings), m_tables.area, m_tables.normal);
  }
  return m_tables.normal;
}

size_t timinginfo_fblsht::limit_index(const vexa_camstate& camera) {
  if (!subarray_or_binned(camera)) return 0;
  // An unknown binning takes the limits of binning 1, so the index stays within the five entries.
  // The choice ignores table fall-backs: 'A' with binning 4 uses index 2 even if area[2] is empty
  // and the normal table is read out.
  return slot_of(table_binning(camera), k_fblsht_binnings).value_or(0);
}

int32_t timinginfo_fblsht::get_shtcountlimit(const vexa_camstate& camera) const {
  return m_tables.shtLimits[limit_index(camera)];
}

void timinginfo_fblsht::get_countlimits(const vexa_camstate& camera, count_limits& limits) const {
  size_t index = limit_index(camera);
  limits.maxLines = m_tables.lineLimits[index];
  // Here "FBL" itself bounds the frames: the top of its range, or its present value when it has no
  // range. The line limit is already set, so the early return loses nothing.
  if (camera.m_capFlags.has(capability::fbl_on_vertical_change)) {
    std::optional<cmd_long::range> range = camera.m_cmdFBL.get_range();
    limits.maxFrames = range ? range->max : camera.m_cmdFBL.get_value();
    return;
  }
  limits.maxFrames = frame_limit_by_exposure(camera, m_tables.frameLimits[index]);
}

// The frames that fit the model's longest frames exposure; outside 'A' never more than the table's.
int32_t timinginfo_fblsht::frame_limit_by_exposure(const vexa_camstate& camera, int32_t frames) const {
  if (camera.m_maxFramesExposure <= 0) return frames;
  readoutarea area;
  if (!camera.get_readout_area(area)) return frames;
  // The internal table is used whatever the present mode, so the limit does not change when the
  // camera goes to external readout.
  double frame = timingseq_exposurepart_time(camera.m_timingClock, get_sequence(sequence_kind::line, camera), area);
  if (!(frame > 0)) return frames;  // no line table, or one that takes no time: nothing to divide by
  // Rounded up, so the last frame may pass the longest exposure: 1 s over frames of 0.03 s gives
  // 34.
  int32_t limit = saturate_count(std::ceil(camera.m_maxFramesExposure / frame));
  return readable_letter(camera.m_cmdSMD, 'A') ? limit : std::min(limit, frames);
}

timing_status timinginfo_fblsht::shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const {
  timing_context context = read_timing_context(camera);
  timing_table table = get_sequence(sequence_kind::frame, camera);
  // An empty table is reported as no_area too, and in both cases the caller's time stays
  // untouched.
  if (!context.area || table.empty()) return timing_status::no_area;
  time = timingseq_lines_to_time(context.conversion(*context.area), table, count);
  return timing_status::done;
}

// --- QRT ---

namespace {

// Counts after the first one that a time needs, rounded up; at most the camera's limit.
double counts_after_first(double time) {
  // 100 µs leaves 95.6 µs after the first count, or 4.59 counts, so 5. There is no lower bound: a
  // time at or below the first count gives zero or less.
  return std::min(std::ceil((time - timinginfo_Z6113_forQRT::k_first_count) / timinginfo_Z6113_forQRT::k_count),
                  static_cast<double>(timinginfo_Z6113_forQRT::k_max_counts));
}

// Counts start at 1. The full 86 counts give 85 × 20.85 + 4.4 = 1776.65 µs, which is exactly
// k_line.
double time_of_counts(int32_t count) {
  if (count == 1) return timinginfo_Z6113_forQRT::k_first_count;
  return (count - 1) * timinginfo_Z6113_forQRT::k_count + timinginfo_Z6113_forQRT::k_first_count;
}

}  // namespace

namespace {
// The base class keeps a reference to its table set, so this needs static lifetime; a temporary
// would dangle.
constexpr fblsht_tables k_no_tables{};
}  // namespace

timinginfo_Z6113_forQRT::timinginfo_Z6113_forQRT() : timinginfo_fblsht(k_no_tables) {}

std::optional<double> timinginfo_Z6113_forQRT::get_exposuretime(const vexa_camstate& camera) const {
  if (letter_is(camera.m_cmdNMD, 'S')) return time_of_counts(camera.m_cmdSHT.get_adjustedvalue());
  return k_fast_line;
}

std::optional<double> timinginfo_Z6113_forQRT::get_readouttime(const vexa_camstate& camera) const {
  double line = get_linetime(camera).value_or(0);
  double exposure = get_exposuretime(camera).value_or(0);
  // Readout is what the exposure leaves of the line, held at zero when the exposure fills it. With
  // k_line, 880.1 µs (43 counts) leaves 896.55 µs.
  return exposure < line ? line - exposure : 0;
}

bool timinginfo_Z6113_forQRT::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  if (letter_is(camera.m_cmdSMD, 'N')) {
    range = {.min = k_first_count, .max = k_line, .step = k_count};
  } else {
    range = {.min = k_fast_line, .max = k_fast_line, .step = 0};
  }
  return true;
}

std::optional<double> timinginfo_Z6113_forQRT::get_linetime(const vexa_camstate& camera) const {
  if (letter_is(camera.m_cmdSMD, 'N')) return k_line;
  // Outside 'N' only a binning of exactly 4 gives the fast line.
  return camera.m_cmdSPX.get_adjustedvalue() == k_fast_binning ? k_fast_line : k_line;
}

std::optional<double> timinginfo_Z6113_forQRT::get_minexposure(const vexa_camstate& camera) const {
  return letter_is(camera.m_cmdSMD, 'N') ? k_line : k_fast_line;
}

std::optional<double> timinginfo_Z6113_forQRT::get_sequence3time(const vexa_camstate&) const { return 0.0; }

timing_status timinginfo_Z6113_forQRT::time_to_framecount(const vexa_camstate& camera, double time,
                                                          frames_and_lines& out) const {
  if (letter_is(camera.m_cmdSMD, 'N')) {
    out = {.frames = 1, .lines = 0};
  } else {
    out.lines = saturate_count(counts_after_first(time));
  }
  return timing_status::done;
}

timing_status timinginfo_Z6113_forQRT::time_to_shtcount(const vexa_camstate&, double time, int32_t& count) const {
  // Not-a-number falls to the first count too.
  count = time > k_first_count ? saturate_count(counts_after_first(time) + 1) : 1;
  // Needed although counts_after_first is capped: adding the first count to a capped 86 would give
  // 87.
  count = std::min(count, k_max_counts);
  return timing_status::done;
}

timing_status timinginfo_Z6113_forQRT::shtcount_to_time(const vexa_camstate&, double& time, int32_t count) const {
  time = time_of_counts(count);
  return timing_status::done;
}

void timinginfo_Z6113_forQRT::get_countlimits(const vexa_camstate&, count_limits& limits) const {
  limits = {.maxFrames = 1, .maxLines = k_max_counts};
}

int32_t timinginfo_Z6113_forQRT::get_shtcountlimit(const vexa_camstate&) const { return k_max_counts; }
timing_table timinginfo_Z6113_forQRT::get_sequence(sequence_kind, const vexa_camstate&) const { return {}; }

// --- creation ---

std::unique_ptr<timinginfo> new_timinginfo_fblsht_type1() { return std::make_unique<timinginfo_fblsht>(k_fbl95); }
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type41(int32_t ext_tables) {
  // The model refers to the set without copying it, so only sets that outlive the model may be
  // passed.
  return std::make_unique<timinginfo_fblsht>(ext_tables != 0 ? k_fbl13early : k_fbl13_01,
                                             timinginfo_fblsht::k_short_max_exposure);
}
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type44() {
  return std::make_unique<timinginfo_fblsht>(k_fbl13_5x, timinginfo_fblsht::k_short_max_exposure);
}
// Without a second argument the longest exposure is the 10 s default, not the 1 s of the short
// models.
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type3() { return std::make_unique<timinginfo_fblsht>(k_fbl95NRK); }
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type4() { return std::make_unique<timinginfo_fblsht>(k_fbl95ER); }
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type41late() {
  return std::make_unique<timinginfo_fblsht>(k_fbl13, timinginfo_fblsht::k_short_max_exposure);
}
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type46() {
  return std::make_unique<timinginfo_fblsht>(k_fbl13_16, timinginfo_fblsht::k_short_max_exposure);
}
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type35() {
  return std::make_unique<timinginfo_fblsht>(k_fbl05, timinginfo_fblsht::k_short_max_exposure);
}
std::unique_ptr<timinginfo> new_timinginfo_Z6113_forQRT() { return std::make_unique<timinginfo_Z6113_forQRT>(); }

}  // namespace zyra
