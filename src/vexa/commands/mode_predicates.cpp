// Mode classification: the current letters of the mode commands and the trigger state, matched
// against the model's pattern slots, give the mode code; the family chosen by the setup decides
// what counts as internal, external, synchronous or start-triggered, and which exposure-stepping
// kind the mode uses. Nothing is cached: a pending letter counts before it is sent.

#include <span>

#include "base/model_match.h"
#include "vexa/commands/camera_state.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {

namespace {

// Mode codes with a meaning of their own.
constexpr int32_t k_mode_ordinary = 2;
// What the special readout classes answer when none of their slots matches; the general search
// falls back to 2 instead.
constexpr int32_t k_mode_special_normal = 36;
constexpr int32_t k_mode_mode14 = 14;

// Raw readout classes that change how the mode code is found.
constexpr int32_t k_class_special = 39;
// Counts as special only while "SMD" is 'B', whereas class 39 is special whatever that letter is.
constexpr int32_t k_class_special_by_smd = 12;
// Classes 21 and 22 try lists of their own under "SMD" 'B', but a miss there goes on to the
// general search instead of ending at 36.
constexpr int32_t k_class_special_21 = 21;
constexpr int32_t k_class_special_22 = 22;
constexpr int32_t k_class_fixed_model = 7;
constexpr int32_t k_class_always_ordinary = 43;

// The one model of readout class 7 whose "SMD" 'I' is the ordinary mode.
constexpr std::string_view k_ordinary_smd_i_model = "Z6102-41SF-09C355";

// Signature trigger states.
constexpr int32_t k_signature_any = 0;
constexpr int32_t k_signature_first = 1;
constexpr int32_t k_signature_second = 2;
constexpr int32_t k_signature_master_pulse = 3;

// Trigger states that the view's trigger group sets.
constexpr int32_t k_trigger_state_4 = 4;
// These number the view's trigger state, not the signature's. State 4 becomes signature state 1
// and state 3 becomes 2, unless the master pulse turns either into 3.
constexpr int32_t k_trigger_state_3 = 3;
constexpr int32_t k_trigger_state_master = 5;

// Type codes whose level trigger has a floor of its own.
constexpr int32_t k_level_floor_types[] = {57, 58, 59, 63, 117};

// One pattern slot of a mode code: its n-th slot, counted from 1.
struct slot_ref {
  int32_t code;
  int ordinal = 1;
};

// The order inside each list is its priority, because the first filled slot that matches wins. The
// ordinal matters: {36, 2} is slot 39, while {36, 1} is slot 35.
constexpr slot_ref k_special_slots[] = {{38}, {39}, {40}};
constexpr slot_ref k_special21_slots[] = {{36, 2}, {38, 2}, {41}};
constexpr slot_ref k_special22_slots[] = {{36, 1}, {38, 1}, {40}};
// Code 28 owns slots 23, 24, 25 and 27, so each of its ordinals has to be listed; a slot left out
// here would never give its code, even when the model fills it.
constexpr slot_ref k_line_slots[] = {{28, 1}, {28, 2}, {28, 3}, {28, 4}, {29},    {30},
                                     {31, 1}, {31, 2}, {32, 1}, {32, 2}, {33, 1}, {33, 2}};
constexpr slot_ref k_lsm_state4_slots[] = {{50}, {51}};
constexpr slot_ref k_lsm_slots[] = {{46}, {47}, {48}, {49}};
constexpr slot_ref k_wmd_state4_slots[] = {{59}, {60}};
constexpr slot_ref k_wmd_slots[] = {{54}, {55}, {56}, {57}, {58}, {63}, {64}};
constexpr slot_ref k_dual_state4_slots[] = {{71}, {72}};
constexpr slot_ref k_dual_slots[] = {{67}, {68}, {69}, {70}};
// The second slot of code 16 comes last, so it is tried only after the first slots of 13 to 18
// have failed. The list for state 3 treats code 8 the same way.
constexpr slot_ref k_state4_slots[] = {{13}, {14}, {15}, {16}, {17}, {18}, {16, 2}};
constexpr slot_ref k_state3_slots[] = {{4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {8, 2}};
// Not in numeric order: a signature that fits the patterns of both 21 and 19 gives 21.
constexpr slot_ref k_master_slots[] = {{21}, {22}, {23}, {24}, {19}, {20}, {25}};

// The wildcard works one way. A 0 in the pattern accepts anything, but a 0 in the signature, as
// from an unsupported command, is met only by a pattern that asks for nothing in that field.
bool field_matches(int32_t pattern, int32_t signature) { return pattern == 0 || pattern == signature; }

// All six fields must agree. A pattern of amd 'E' and emd 'L' with the rest 0 fits every signature
// with those two letters, whatever its other fields hold.
bool pattern_matches(const vexa_modepattern& pattern, const vexa_modepattern& signature) {
  return field_matches(pattern.amd, signature.amd) && field_matches(pattern.emd, signature.emd) &&
         field_matches(pattern.tmd, signature.tmd) && field_matches(pattern.lsm, signature.lsm) &&
         field_matches(pattern.wmd, signature.wmd) && field_matches(pattern.triggerState, signature.triggerState);
}

// The mode code of the first filled slot that matches the signature.
std::optional<int32_t> first_match(const mode_pattern_slots& slots, const vexa_modepattern& signature,
                                   std::span<const slot_ref> refs) {
  for (const slot_ref& ref : refs) {
    std::optional<int> slot = slot_of_mode(ref.code, ref.ordinal);
    // An entry that the slot table does not know is passed over and the search goes on.
    if (!slot) continue;
    const std::optional<vexa_modepattern>& pattern = slots[static_cast<size_t>(*slot)];
    // An empty slot is a mode the model does not offer and cannot match, while a filled slot with
    // six zero fields would match any signature.
    if (pattern && pattern_matches(*pattern, signature)) return ref.code;
  }
  return std::nullopt;
}

// The effective value is virtual: for "AMD" under a lock it is the saved letter, so a parked
// camera is still classified by the mode that was asked for.
char signature_letter(const cmd_char& command) {
  return command.is_supported() ? static_cast<char>(command.get_effectivevalue()) : 0;
}

bool is_level_floor_type(int32_t type_code) {
  for (int32_t type : k_level_floor_types)
    if (type == type_code) return true;
  return false;
}

}  // namespace

// Takes the five letters first, then works out the trigger state from the view's state, the
// capabilities and "ESC", "PMD" and "PSC". get_modecode matches the result against the model's
// slots.
vexa_modepattern vexa_camstate::get_modepattern() const {
  vexa_modepattern signature{.amd = signature_letter(m_cmdAMD),
                             .emd = signature_letter(m_cmdEMD),
                             .tmd = signature_letter(m_cmdTMD),
                             .lsm = signature_letter(m_cmdLSM),
                             .wmd = signature_letter(m_cmdWMD)};
  bool emulated = m_capFlags.has(capability::emulation_thread);
  bool master_pulse = letter_is(m_cmdESC, 'P');
  // Master pulse by way of "PSC" needs the emulation thread, "ESC" at 'P' and "PMD" at 'S'
  // together; the trigger state then decides which "PSC" letter counts.
  bool pulse_by_psc = emulated && master_pulse && letter_is(m_cmdPMD, 'S');
  switch (m_triggerState) {
    case 0:
    case 1: {
      // With "AMD" at 'T' the line-rate capability decides, otherwise the emulation thread does.
      // When the deciding one is absent the signature state stays 0, which fits only patterns
      // without a trigger state.
      bool triggered = letter_is(m_cmdAMD, 'T') ? m_capFlags.has(capability::line_rate_camera) : emulated;
      if (triggered) signature.triggerState = master_pulse ? k_signature_master_pulse : k_signature_first;
      break;
    }
    case 2:
    case k_trigger_state_4:
      // The whole "&&" chain is the condition of the "?:". States 2 and 4 look for "PSC" 'I',
      // state 3 for 'M'; any other letter leaves the plain state.
      signature.triggerState = pulse_by_psc && letter_is(m_cmdPSC, 'I') ? k_signature_master_pulse : k_signature_first;
      break;
    case k_trigger_state_3:
      signature.triggerState = pulse_by_psc && letter_is(m_cmdPSC, 'M') ? k_signature_master_pulse : k_signature_second;
      break;
    default:
      // The master pulse state and anything unknown keep only the patterns of any trigger state.
      signature.triggerState = k_signature_any;
      break;
  }
  // Comes after the switch so that it overrides whatever was chosen there, the state of the
  // default branch included.
  if (m_featureOptions.has(feature_option::esc_p_master_pulse) && master_pulse)
    signature.triggerState = k_signature_master_pulse;
  return signature;
}

bool vexa_camstate::reads_unbinned_on_its_own_timing() const {
  return m_readoutClass == k_class_fixed_model && letter_is(m_cmdSMD, 'I') &&
         match_model_pattern(m_cmdCAI_T.get_value(), k_ordinary_smd_i_model);
}

// Matches one signature, taken once at the start, against list after list and answers the first
// hit. Readout classes with rules of their own come first, then the lists that apply in every
// trigger state, then the one list of the current trigger state.
int32_t vexa_camstate::get_modecode() const {
  vexa_modepattern signature = get_modepattern();
  auto match = [&](std::span<const slot_ref> refs) { return first_match(m_modePatterns, signature, refs); };
  bool smd_b = letter_is(m_cmdSMD, 'B');

  // The search ends here for these classes, so no general slot can give them a code.
  if (m_readoutClass == k_class_special || (m_readoutClass == k_class_special_by_smd && smd_b))
    return match(k_special_slots).value_or(k_mode_special_normal);
  if (m_readoutClass == k_class_special_21 && smd_b) {
    if (auto code = match(k_special21_slots)) return *code;
  }
  if (m_readoutClass == k_class_special_22 && smd_b) {
    if (auto code = match(k_special22_slots)) return *code;
  }
  // Asked ahead of the general lists, so this model answers 2 even when one of its filled slots
  // would match.
  if (reads_unbinned_on_its_own_timing()) return k_mode_ordinary;
  if (m_readoutClass == k_class_always_ordinary) return k_mode_ordinary;

  bool state4 = m_triggerState == k_trigger_state_4;
  // Patterns with wildcards can fit one signature in several lists, so the order of these searches
  // is part of the result: a list moved up would take codes from those now ahead of it.
  if (auto code = match(k_line_slots)) return *code;
  if (state4) {
    if (auto code = match(k_lsm_state4_slots)) return *code;
  }
  if (auto code = match(k_lsm_slots)) return *code;
  if (state4) {
    if (auto code = match(k_wmd_state4_slots)) return *code;
  }
  if (auto code = match(k_wmd_slots)) return *code;
  if (state4) {
    if (auto code = match(k_dual_state4_slots)) return *code;
  }
  if (auto code = match(k_dual_slots)) return *code;
  // From here the trigger state picks a single list and a miss ends in 2. States without a list,
  // such as 0, 1 and 2, go straight to 2.
  if (state4) return match(k_state4_slots).value_or(k_mode_ordinary);
  if (m_triggerState == k_trigger_state_3) return match(k_state3_slots).value_or(k_mode_ordinary);
  if (m_triggerState == k_trigger_state_master) return match(k_master_slots).value_or(k_mode_ordinary);
  return k_mode_ordinary;
}

// The range takes in 2, so every fallback to the ordinary mode answers true as well.
bool vexa_camstate::is_modecode_2to25() const {
  int32_t code = get_modecode();
  return code >= 2 && code <= 25;
}

bool vexa_camstate::is_modecode_28to33() const {
  int32_t code = get_modecode();
  return code >= 28 && code <= 33;
}

// Covers the fallback code 36 and the codes 38 to 41 of the special lists.
bool vexa_camstate::is_modecode_36to41() const {
  int32_t code = get_modecode();
  return code >= 36 && code <= 41;
}

// Which letters mean internal depends on the family. A family without a case answers true here and
// false in the external, level and sync tests, so it is taken as internal.
bool vexa_camstate::is_internal_mode() const {
  bool amd_n = letter_is(m_cmdAMD, 'N');
  switch (m_family) {
    case 3:
    case 4:
      return letter_is(m_cmdAMD, 'I');
    case 5:
    case 7:
    case 8:
    case 9:
      // Under 'T' or 'X' the letter of "TMD" decides. When it cannot be read the mode is not
      // internal, and is_sync_mode takes the same case as synchronous.
      if (letter_is_any(m_cmdAMD, "TX")) return m_cmdTMD.is_readable() && letter_is(m_cmdTMD, 'I');
      return amd_n;
    case 10:
      // With a line interval mode set, "TMD" no longer counts and only 'N' is internal.
      if (m_lineIntervalMode != 0) return amd_n;
      return amd_n || letter_is(m_cmdTMD, 'I');
    case 11:
      // Reads the stored saved letter directly, lock or no lock. It starts at 0, so the answer is
      // false until an 'N' has been saved.
      return m_cmdAMD.get_saved() == 'N';
    case 13:
      // Without "AMD" there is nothing to select, so the mode is internal; with it, family 13
      // follows the rule of family 14.
      if (!m_cmdAMD.is_supported()) return true;
      [[fallthrough]];
    case 14:
      // 'D' in "SMD" is internal whatever "AMD" says. For family 14 the external, level and sync
      // tests each exclude 'D', which keeps them from overlapping with this one.
      return letter_is(m_cmdSMD, 'D') || amd_n;
    case 18:
      if (letter_is_any(m_cmdAMD, "LD")) return letter_is(m_cmdLSM, 'I');
      if (letter_is(m_cmdAMD, 'W')) return letter_is(m_cmdWMD, 'I');
      return amd_n;
    case 12:
    case 15:
    case 16:
    case 17:
    case 19:
    case 21:
    case 22:
      return amd_n;
    case 20:
      return amd_n || letter_is(m_cmdTMD, 'I');
    default:
      return true;
  }
}

bool vexa_camstate::is_external_mode() const {
  bool amd_e = letter_is(m_cmdAMD, 'E');
  bool edge = amd_e && letter_is(m_cmdEMD, 'E');
  switch (m_family) {
    case 3:
    case 4:
    case 12:
    case 16:
    case 22:
      // These families are external on "AMD" 'E' alone; the others also need the edge letter, so
      // that a level trigger is not counted here.
      return amd_e;
    case 18:
      if (letter_is_any(m_cmdAMD, "LD")) return letter_is(m_cmdLSM, 'E');
      if (letter_is(m_cmdAMD, 'W')) return letter_is(m_cmdWMD, 'E');
      return edge;
    case 5:
    case 7:
    case 8:
    case 17:
    case 19:
    case 21:
      return edge;
    case 9:
      return amd_e && letter_is_any(m_cmdEMD, "TE");
    case 13:
    case 15:
      return m_cmdAMD.is_supported() && edge;
    case 14:
      return !letter_is(m_cmdSMD, 'D') && edge;
    default:
      return false;
  }
}

bool vexa_camstate::is_external_level_mode() const {
  bool level = letter_is(m_cmdAMD, 'E') && letter_is(m_cmdEMD, 'L');
  switch (m_family) {
    case 18:
      if (letter_is_any(m_cmdAMD, "LD")) return letter_is(m_cmdLSM, 'L');
      if (letter_is(m_cmdAMD, 'W')) return letter_is(m_cmdWMD, 'L');
      return level;
    case 5:
    case 7:
    case 8:
    case 9:
    case 17:
    case 19:
    case 21:
      return level;
    case 13:
    case 15:
      return m_cmdAMD.is_supported() && level;
    case 14:
      return !letter_is(m_cmdSMD, 'D') && level;
    case 22:
      // This family has an "AMD" letter for level, so "EMD" is not asked.
      return letter_is(m_cmdAMD, 'L');
    default:
      return false;
  }
}

// Under "AMD" 'E' the sync letter of "EMD" is 'S', next to 'E' for edge and 'L' for level in the
// two tests above.
bool vexa_camstate::is_sync_mode() const {
  switch (m_family) {
    case 5:
    case 7:
    case 8:
    case 9:
    case 17:
    case 18:
    case 19:
    case 21:
      if (letter_is(m_cmdAMD, 'E')) return letter_is(m_cmdEMD, 'S');
      // Only a "TMD" that can be read and is not 'E' rules sync out; one that cannot be read
      // counts as synchronous.
      if (letter_is_any(m_cmdAMD, "TX")) return !(m_cmdTMD.is_readable() && !letter_is(m_cmdTMD, 'E'));
      if (letter_is(m_cmdAMD, 'W')) return letter_is(m_cmdWMD, 'R');
      return false;
    case 10:
    case 20:
      return letter_is(m_cmdAMD, 'T');
    case 14:
      if (!offers(m_cmdEMD, 'S') || letter_is(m_cmdSMD, 'D')) return false;
      return letter_is(m_cmdAMD, 'E') && letter_is(m_cmdEMD, 'S');
    case 22:
      // Judged by the letters the command offers, not by the current one: 'R' on offer and 'E'
      // not.
      return offers(m_cmdAMD, 'R') && !offers(m_cmdAMD, 'E');
    default:
      return false;
  }
}

// Needs no family: 'S' counts in "AMD" itself, or in the command that 'L', 'D' or 'W' hands the
// choice to.
bool vexa_camstate::is_start_mode() const {
  if (!m_cmdAMD.is_readable()) return false;
  return letter_is(m_cmdAMD, 'S') || (letter_is_any(m_cmdAMD, "LD") && letter_is(m_cmdLSM, 'S')) ||
         (letter_is(m_cmdAMD, 'W') && letter_is(m_cmdWMD, 'S'));
}

// Where "EMD" offers no 'U' the stored mode alone decides; where it does, 'U' must also be the
// letter in use.
bool vexa_camstate::is_usw_mode() const {
  return m_uswMode == 2 && (!offers(m_cmdEMD, 'U') || letter_is(m_cmdEMD, 'U'));
}

// Goes by type code, unlike is_external_level_mode, which goes by family; the two can differ for
// the same letters.
bool vexa_camstate::is_external_level() const {
  return is_level_floor_type(m_typeCode) && letter_is(m_cmdAMD, 'E') && letter_is(m_cmdEMD, 'L');
}

bool vexa_camstate::is_lsm_internal_or_start() const {
  return m_family == 18 && letter_is_any(m_cmdAMD, "LD") && letter_is_any(m_cmdLSM, "IS");
}

// The order of the tests matters once either flag is set: internal and start modes follow their
// own flag, sync always counts, and the usw mode never does. With only the internal flag set, a
// plain edge trigger still counts.
bool vexa_camstate::counts_overlap_part() const {
  if (!m_capFlags.has_any(capability::overlap_uncounted_internal | capability::overlap_uncounted_no_usw)) return true;
  if (is_internal_mode() || is_start_mode()) return !m_capFlags.has(capability::overlap_uncounted_internal);
  if (is_sync_mode()) return true;
  if (is_usw_mode()) return false;
  return !m_capFlags.has(capability::overlap_uncounted_no_usw);
}

// Each side has its own flag, and start modes go with the internal side.
bool vexa_camstate::keeps_command_minimum() const {
  if (!m_capFlags.has_any(capability::command_floor_internal | capability::command_floor_external)) return false;
  bool internal = is_internal_mode() || is_start_mode();
  return m_capFlags.has(internal ? capability::command_floor_internal : capability::command_floor_external);
}

// Frame grabber timing overrides everything. An external kind of 1 or less names no kind of its
// own, so the internal kind is used even in an external mode.
int32_t vexa_camstate::get_exposurekind() const {
  if (m_capFlags.has(capability::grabber_timed_exposure)) return static_cast<int32_t>(exposure_kind::fixed_interval);
  if (is_internal_mode() || is_start_mode() || static_cast<int32_t>(m_exposureKindExternal) <= 1)
    return get_internal_exposurekind();
  return get_external_exposurekind();
}

// Several stored kinds stand for a choice that the current "AMD" or "SMD" letter settles. Kinds
// without a case are returned as stored.
int32_t vexa_camstate::get_internal_exposurekind() const {
  using enum exposure_kind;
  bool amd_t = letter_is(m_cmdAMD, 'T');
  exposure_kind kind = m_exposureKindInternal;
  switch (kind) {
    case hln_or_fbl:
    case hln_or_fbl_b:
      kind = amd_t ? hln_lines : fbl_frames;
      break;
    case hln_aet_or_frames:
      if (amd_t) {
        kind = hln_lines;
      } else if (letter_is(m_cmdSMD, 'A')) {
        kind = aet_time;
      } else {
        kind = m_cmdFBL.is_supported() ? uncounted_frames : aet_time;
      }
      break;
    case hln_or_sht:
    case hln_or_sht_b:
      kind = amd_t ? hln_lines : sht_lines;
      break;
    case hln_by_amd_i:
      // Settled by "SMD": 'B' keeps the kind, any other letter makes it sht_lines. The external
      // side keeps it without asking.
      kind = letter_is(m_cmdSMD, 'B') ? hln_by_amd_i : sht_lines;
      break;
    case hln_or_line_time:
      kind = amd_t ? hln_lines : line_time;
      break;
    case hln_or_aet:
      kind = amd_t ? hln_lines : aet_time;
      break;
    case sht_or_fixed:
      kind = letter_is(m_cmdSMD, 'N') ? sht_lines : fixed;
      break;
    case hln_hlx_frames:
      kind = letter_is(m_cmdAMD, 'N') ? aet_lines : hln_hlx_frames;
      break;
    case hln_hlx_lines:
      kind = letter_is(m_cmdAMD, 'N') ? aet_time : hln_hlx_lines;
      break;
    case aet_emd_min:
      // The distinct kind exists only on the external side; internally it steps as aet_time.
      kind = aet_time;
      break;
    case clocks_1200:
      kind = amd_t ? clocks_1200 : aet_lines;
      break;
    default:
      break;
  }
  return static_cast<int32_t>(kind);
}

// The first branch that applies wins. Some branches test the internal kind, because the model's
// internal stepping can also decide the external one, and the usw units replace the stored kind
// only when no earlier branch took it.
int32_t vexa_camstate::get_external_exposurekind() const {
  using enum exposure_kind;
  exposure_kind external = m_exposureKindExternal;
  exposure_kind internal = m_exposureKindInternal;
  bool amd_line = letter_is_any(m_cmdAMD, "TX");
  exposure_kind kind = external;
  if (m_capFlags.has(capability::grabber_timed_exposure)) {
    kind = fixed_interval;
  } else if (external == hln_by_amd_i) {
    kind = hln_by_amd_i;
  } else if (external == hln_hlx_frames) {
    kind = amd_line ? hln_hlx_frames : aet_lines;
  } else if (internal == clocks_1200) {
    kind = letter_is(m_cmdAMD, 'T') ? clocks_1200 : aet_lines;
  } else if (internal == hln_hlx_lines) {
    kind = amd_line ? hln_hlx_lines : above_line_time;
  } else if (external == aet_emd_min) {
    // An 'S' in either command drops back to plain aet_time, the same answer the internal side
    // gives.
    kind = letter_is(m_cmdAMD, 'S') || letter_is(m_cmdEMD, 'S') ? aet_time : aet_emd_min;
  } else if (is_usw_mode()) {
    kind = usw_units;
  }
  return static_cast<int32_t>(kind);
}

// Dereferencing without a check holds only because the slot table lists code 14, at slot 15;
// without that row this and clear_mode14_pattern would read an empty optional.
bool vexa_camstate::has_mode14_pattern() const {
  return m_modePatterns[static_cast<size_t>(*slot_of_mode(k_mode_mode14))].has_value();
}

// Slot 15 is the only one of code 14, so get_modecode cannot answer 14 until the slot is filled
// again.
void vexa_camstate::clear_mode14_pattern() {
  m_modePatterns[static_cast<size_t>(*slot_of_mode(k_mode_mode14))].reset();
}

// The setup option narrows 'A' to internal modes, so the answer can change with the "AMD" letter.
bool vexa_camstate::can_use_smd_a() const {
  if (!m_cmdSMD.is_writable() || !offers(m_cmdSMD, 'A')) return false;
  return !m_setupOptionBits.has(setup_option::smd_a_internal_only) || is_internal_mode();
}

bool vexa_camstate::is_smd_a() const { return m_cmdSMD.is_writable() && letter_is(m_cmdSMD, 'A'); }
bool vexa_camstate::is_smd_b() const { return m_cmdSMD.is_writable() && letter_is(m_cmdSMD, 'B'); }
bool vexa_camstate::is_smd_m() const { return m_cmdSMD.is_writable() && letter_is(m_cmdSMD, 'M'); }

// "ASL" has priority over "SSP": as soon as it can be read its letter alone decides, with 'N' as
// the slow one.
bool vexa_camstate::is_ceg_slowmode() const {
  if (!m_cmdCEG2.is_readable()) return false;
  if (m_cmdASL.is_readable()) return letter_is(m_cmdASL, 'N');
  if (m_cmdSSP.is_readable()) return letter_is(m_cmdSSP, 'S');
  return false;
}

// Support for "ASL" rules this out at once, as it makes is_not_slowscan true, so the two never
// both answer true.
bool vexa_camstate::has_sag_slowscan() const {
  if (m_cmdASL.is_supported()) return false;
  return m_cmdSSP.is_readable() && letter_is(m_cmdSSP, 'S') && m_cmdSAG.is_readable();
}

bool vexa_camstate::is_not_slowscan() const {
  if (m_cmdASL.is_supported()) return true;
  return !(m_cmdSSP.is_readable() && letter_is(m_cmdSSP, 'S'));
}

// Null unless the range is marked for rereading, so the caller has to test the pointer.
cmd_long* vexa_camstate::get_fbl_command() {
  return m_cmdFBL.m_state.has(cmd_state::range_reread) ? &m_cmdFBL : nullptr;
}

// Packs two yes-or-no letters into 0 to 3: 'H' adds 2 and 'O' adds 1, so 'H' with 'O' is 3 and 'H'
// with another letter is 2.
int32_t vexa_camstate::letter_pair_code(int32_t first, int32_t second) {
  return 2 * (first == 'H' ? 1 : 0) + (second == 'O' ? 1 : 0);
}

}  // namespace zyra
