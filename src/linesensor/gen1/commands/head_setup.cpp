// The commands that depend on the heads attached to the sensor ("OT"), its width and its bit depth:
// regions, defect lists, tap gains, correction memories and the calibration limits.
#include "linesensor/gen1/commands/head_setup.h"

#include <array>
#include <cctype>

#include "linesensor/gen1/commands/command_set.h"

namespace zyra {

namespace {

// The calibration intensity limits of one bit depth: (minimum, default, maximum) of the lower and
// of the upper limit.
struct intensity_limits {
  // The key of the row, compared for equality with the output bits: a depth of 11 finds no row.
  int32_t bits;
  std::array<int32_t, 3> lower;
  std::array<int32_t, 3> upper;
};

constexpr std::array<intensity_limits, 5> k_intensityLimits{{
    {.bits = 8, .lower = {2, 31, 255}, .upper = {16, 32, 255}},
    {.bits = 10, .lower = {8, 63, 1023}, .upper = {64, 64, 1023}},
    {.bits = 12, .lower = {32, 511, 4095}, .upper = {256, 512, 4095}},
    {.bits = 14, .lower = {128, 2047, 16383}, .upper = {1024, 2048, 16383}},
    {.bits = 16, .lower = {512, 8191, 65535}, .upper = {4096, 8192, 65535}},
}};

// The custom shading target of one bit depth.
struct target_range {
  int32_t bits;
  int32_t min;
  int32_t max;
};

constexpr std::array<target_range, 5> k_shadingTargets{{
    {8, 64, 255},
    {10, 256, 1023},
    {12, 1024, 4095},
    {14, 4096, 16383},
    {16, 16384, 65535},
}};

// Test pattern selectors and the highest value of each.
struct pattern_row {
  // A code, not an index: the codes in the table jump from 3 to 8.
  int32_t selector;
  int32_t max;
};
constexpr std::array<pattern_row, 5> k_patterns{{{0, 9}, {1, 9}, {2, 8}, {3, 255}, {8, 0}}};

constexpr int32_t k_lastDefectMethod = 5;
constexpr int32_t k_lastDefectMethodWide = 10;
constexpr int32_t k_lastDigitalBinning = 6;
constexpr int32_t k_lastGainMethod = 2;
constexpr int32_t k_lastGainMemory = 3;
constexpr int32_t k_lastBlackMode = 2;
constexpr int32_t k_lastMemoryKind = 2;
constexpr int32_t k_pixelsPerBlock = 32;  // "OU" and "CU" count blocks of 32 pixels
constexpr int32_t k_lastOffset = 1023;
constexpr double k_lastGain = 15.996;
constexpr double k_gainStep = 0.001;

void setup_pattern(xcmdset& set) {
  cmd_xTP& tp = set.m_cmdTP;
  tp.set_switch_ranges(1, 1);
  tp.set_selector_list(cmd_xTP::k_selectorCodes);
  for (const pattern_row& row : k_patterns) tp.set_selector_range(row.selector, row.max);
}

void setup_defect_lists(xcmdset& set, int32_t last) {
  // `last` is the highest pixel position. In each of these lists element 0 is the method, counted
  // from 1, and element 1 a position from 0.
  if (set.m_bpFlag) {
    set.m_cmdBP.set_range(0, 1, k_lastDefectMethod, 1);
    set.m_cmdBP.set_range(1, 0, last, 1);
  } else {
    set.m_cmdBP.make_unavailable();
  }
  // "DP" hangs on this head alone, whatever was decided for "BP"; without the head neither "DP"
  // object is given a range.
  if (!set.has_head("W50213-01")) return;
  // Both objects use the code "DP", so just one of them is set up: the three-value form, with
  // methods up to 10, for cameras whose type text starts this way, and the two-value form for the
  // others.
  if (!set.m_cmdCT.text().starts_with("Z50128-27FGC")) {
    set.m_cmdDP2.set_range(0, 1, k_lastDefectMethod, 1);
    set.m_cmdDP2.set_range(1, 0, last, 1);
    return;
  }
  set.m_cmdDP3.set_range(0, 1, k_lastDefectMethodWide, 1);
  set.m_cmdDP3.set_range(1, 0, last, 1);
  set.m_cmdDP3.set_range(2, 0, 1, 1);
}

// Tap gains: on a two-unit model each unit has its own memory and gain.
void setup_tap_gains(xcmdset& set, int32_t gains) {
  const bool twoUnits = set.m_cameraKind == line_kind::z50109;
  // `gains` is a count and the gain numbers start at 0, so 4 gains give the range 0 to 3.
  const int32_t lastGain = gains - 1;
  if (twoUnits) {
    set.m_cmdGA3.set_range(0, 0, lastGain, 1);
    set.m_cmdGA3.set_range(1, 0, lastGain, 1);
    set.m_cmdGA3.set_range(2, 0, k_lastGainMethod, 1);
  } else {
    set.m_cmdGA2.set_range(0, 0, lastGain, 1);
    set.m_cmdGA2.set_range(1, 0, k_lastGainMethod, 1);
    set.m_cmdGA2.set_values(0, 0);
  }
  // The gain memories are numbered 1 to 3, so the default and the cached value must start at 1; 0
  // would lie outside the range.
  set.m_cmdGW.set_range(1, k_lastGainMemory, 1);
  set.m_cmdGW.set_default(1);
  set.m_cmdGW.set_value(1);
}

void setup_tap_gain_list(xcmdset& set, int32_t gains) {
  const int32_t readouts = set.m_readoutCount;
  if (set.m_cameraKind == line_kind::z50109) {
    // The first value runs up to the readout count itself: 8 readouts allow 0 to 8, nine values,
    // while the gain list below gets 8 as its count.
    set.m_cmdGT3.set_range(0, 0, readouts, 1);
    set.m_cmdGT3.set_range(1, 0, gains - 1, 1);
    set.m_cmdGT3.set_range(2, 0, gains - 1, 1);
    set.m_cmdGLpairs.set_count(readouts, true);
  } else {
    set.m_cmdGT2.set_range(0, 0, readouts, 1);
    set.m_cmdGT2.set_range(1, 0, gains - 1, 1);
    set.m_cmdGT2.set_values(0, 0);
    set.m_cmdGL.set_count(readouts, false);
  }
}

void setup_offsets_and_gains(xcmdset& set, int32_t last) {
  const int32_t lastBlock = last / k_pixelsPerBlock - 1;
  set.m_cmdOR.set_range(0, 0, last, 1);
  set.m_cmdOR.set_range(1, 0, last, 1);
  // "CW" and "CU" pair a whole-number position with a real gain, so the two halves get their
  // ranges by separate calls.
  set.m_cmdCW.set_int_range(0, last, 1);
  set.m_cmdCW.set_real_range(0, k_lastGain, k_gainStep);
  set.m_cmdCR.set_range(0, 0, last, 1);
  set.m_cmdCR.set_range(1, 0, last, 1);
  set.m_cmdOU.set_range(0, 0, lastBlock, 1);
  set.m_cmdOU.set_range(1, 0, k_lastOffset, 1);
  set.m_cmdCU.set_int_range(0, lastBlock, 1);
  set.m_cmdCU.set_real_range(0, k_lastGain, k_gainStep);
}

void setup_correction_memories(xcmdset& set) {
  // The number of memories comes from the camera's "FR" reply, which must be in the cache by now;
  // a reply of 4 allows the memories 0 to 3.
  const int32_t memories = set.m_cmdFR.int_value();
  for (cmd_xlong2* store : {&set.m_cmdCS, &set.m_cmdCL}) {
    store->set_range(0, 0, memories - 1, 1);
    store->set_range(1, 0, k_lastMemoryKind, 1);
    // `command_access` passes this flag on to the property as its write-always attribute.
    store->m_flags |= xcmd_flag::attr_write_always;
  }
}

void setup_intensity_limits(xcmdset& set) {
  // Stays all zero when the bit depth has no row, which leaves every limit with the range 0 to 0.
  intensity_limits limits{.bits = 0, .lower = {}, .upper = {}};
  for (const intensity_limits& row : k_intensityLimits)
    if (row.bits == set.m_outputBits) limits = row;
  // The triples are ordered minimum, default, maximum, hence the indices 0 and 2 for the range.
  // The lower limit at 12 bits becomes 32 to 4095 with the default 511.
  auto apply = [](auto& command, size_t e, const std::array<int32_t, 3>& triple) {
    command.set_range(e, triple[0], triple[2], 1);
    command.set_default(e, triple[1]);
  };
  // The four-value form holds two lower and upper pairs, one after the other: elements 0 and 2 are
  // lower limits, 1 and 3 upper limits.
  if (set.m_cameraKind == line_kind::z50109) {
    apply(set.m_cmdBS4, 0, limits.lower);
    apply(set.m_cmdBS4, 2, limits.lower);
    apply(set.m_cmdBS4, 1, limits.upper);
    apply(set.m_cmdBS4, 3, limits.upper);
  } else {
    apply(set.m_cmdBS2, 0, limits.lower);
    apply(set.m_cmdBS2, 1, limits.upper);
  }
}

// How far the shading calibration samples: the TDI and newer line models sample more.
void setup_sampling(xcmdset& set) {
  constexpr int32_t k_lastInterval = 200;
  constexpr std::array<int32_t, 3> k_defaults{10, 50, 5};
  // Both stay 0 for a camera that matches neither branch below, so its first and third "JS" values
  // are limited to 0.
  int32_t lines = 0;
  int32_t steps = 0;
  const std::string& model = set.m_cmdCT.text();
  const line_kind kind = set.m_cameraKind;
  const bool wideSampling = set.is_tdi() || kind == line_kind::z6149 || kind == line_kind::z6129 ||
                            kind == line_kind::z50103 || kind == line_kind::z50109 || kind == line_kind::z50128;
  // Tested first, so a wide-sampling sensor gets 100 and 10 even if its type text starts with one
  // of the names in the next branch.
  if (!model.empty() && wideSampling) {
    lines = 100;
    steps = 10;
  } else if (model.starts_with("Z6111") || model.starts_with("Z6117")) {
    lines = 64;
    steps = 8;
  }
  set.m_cmdJS.set_range(0, 0, lines, 1);
  set.m_cmdJS.set_range(1, 0, k_lastInterval, 1);
  set.m_cmdJS.set_range(2, 0, steps, 1);
  for (size_t e = 0; e < k_defaults.size(); ++e) set.m_cmdJS.set_default(e, k_defaults[e]);
}

void setup_shading_method(xcmdset& set) {
  set.m_cmdCM.set_mode_range(0, cmd_xCM::k_customMode, 1);
  // As with the intensity limits, a bit depth without a row leaves the target range at 0 to 0; 12
  // bits give 1024 to 4095.
  target_range target{0, 0, 0};
  for (const target_range& row : k_shadingTargets)
    if (row.bits == set.m_outputBits) target = row;
  set.m_cmdCM.set_custom_range(target.min, target.max, 1);
}

// The sensor width that the position ranges span.
int32_t positions_width(const xcmdset& set) {
  // A width of 8192 with divisor 2 gives positions for 4096 pixels. A divisor of 0, its initial
  // value, or 1 means the full width, and the test also prevents a division by zero.
  return set.m_widthDivisor > 1 ? set.m_sensorWidth / set.m_widthDivisor : set.m_sensorWidth;
}

}  // namespace

// The pattern must cover the whole entry, and '#' in it stands for one decimal digit: "W6130-0#"
// matches "W6130-01" but neither "W6130-0A" nor "W6130-011".
bool head_entry_matches(std::string_view entry, std::string_view pattern) {
  if (entry.size() != pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The cast is needed because `std::isdigit` is undefined for negative values, which a plain
    // char can hold.
    const bool digit = std::isdigit(static_cast<unsigned char>(entry[i])) != 0;
    if (pattern[i] == '#' ? !digit : entry[i] != pattern[i]) return false;
  }
  return true;
}

// Walks the comma-separated "OT" text. Entries are compared as they stand, so a blank after a
// comma would belong to the entry and prevent a match.
bool xcmdset::has_head(std::string_view pattern) const {
  std::string_view heads = m_cmdOT.text();
  while (true) {
    const size_t comma = heads.find(',');
    // Compared before the test for a missing comma, so the last or only entry is looked at too.
    if (head_entry_matches(heads.substr(0, comma), pattern)) return true;
    if (comma == std::string_view::npos) return false;
    heads.remove_prefix(comma + 1);
  }
}

// Works from cached replies ("OT", "GN", "RM", "FR", "CT") and from model fields such as camera
// kind, width, bit depth and readout count. All of these must be filled in first, as nothing here
// queries the camera.
void setup_headcommands(xcmdset& set) {
  const bool gainHead = set.has_head("W6130-01");
  // Without the gain head, or when the "GN" reply starts with a NAK, the reply is not read as a
  // number and the count is 0.
  const int32_t gains = gainHead && !begins_with_nak(set.m_cmdGN.text()) ? set.m_cmdGN.int_value() : 0;
  set.m_cmdVO.set_range(0, 1, 1);
  set.m_cmdVO.set_default(0);
  set.setup_timingranges();
  if (set.has_head("W50212-01")) {
    set.m_cmdOM.set_range(0, k_lastDigitalBinning, 1);
    set.m_cmdOM.set_default(0);
  }
  setup_pattern(set);
  // Positions count from 0, so a width of 4096 gives 4095; where units share the width, this is
  // the last pixel of one unit.
  const int32_t last = positions_width(set) - 1;
  set.m_cmdME.set_position_range(0, last, 1);
  setup_defect_lists(set, last);
  set.m_cmdBM.set_range(0, k_lastBlackMode, 1);
  set.m_cmdBM.set_default(0);
  if (gainHead) setup_tap_gains(set, gains);
  // Wider than the "W6130-01" test above: a head ending in another digit gets "AI" but no tap
  // gains. The upper end of the range comes from the "RM" reply.
  if (set.has_head("W6130-0#")) {
    set.m_cmdAI.set_range(0, set.m_cmdRM.int_value(), 1);
    set.m_cmdAI.set_default(0);
    set.m_cmdAI.set_value(0);
  }
  if (gainHead) setup_tap_gain_list(set, gains);
  setup_offsets_and_gains(set, last);
  setup_correction_memories(set);
  setup_intensity_limits(set);
  setup_sampling(set);
  set.m_cmdOE.set_position_range(0, last, 1);
  set.m_cmdES.set_position_range(0, last, 1);
  setup_shading_method(set);
  // Kept as a bit in the set, so later code can test for this head without searching the "OT" text
  // again.
  if (set.has_head("W50212-11")) set.m_heads |= head_flag::aligned_binning_head;
}

}  // namespace zyra
