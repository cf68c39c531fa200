// The small vocabulary the model setups are written in: a command is offered with its letters, its
// range, its value list or its time range, and may be read-only, write-only or switched off. Mode
// patterns go into the slots of their mode codes, and the texts that identification stored are
// matched here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "vexa/commands/camera_state.h"

namespace zyra {

// The grabber channels of most area models; a model whose mask is 0 is never enumerated.
inline constexpr uint32_t k_standard_channels = 1024;
inline constexpr uint32_t k_no_channels = 0;

// An integer range and its default; `offer_range` leaves option 0x20 alone.
struct int_range {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 1;
  int32_t initial = 0;
};

// A time or real range in seconds (or the command's own unit).
struct real_range {
  double min = 0;
  double max = 0;
  double step = 0;
};

// Readable and writable, the letters allowed; the first becomes the default unless there is one.
inline void offer_letters(cmd_char& command, std::string_view letters) { command.allow_letters(letters); }
// The letters are replaced: current, default and allowed letters start afresh.
void reoffer_letters(cmd_char& command, std::string_view letters);
// Letters whose default is fixed by the model.
void offer_letters(cmd_char& command, std::string_view letters, char fixed_default);
// The letter the camera holds now.
inline void hold_letter(cmd_char& command, char letter) { command.store_value(letter); }

inline void offer_range(cmd_long& command, const int_range& range) {
  command.set_range(range.min, range.max, range.step, range.initial);
}
void offer_values(cmd_long& command, std::initializer_list<int32_t> values);
// The value list is emptied (no range) and replaced.
void reoffer_values(cmd_long& command, std::initializer_list<int32_t> values);
// Readable and writable with the range; where given, the default the model fixes.
void offer_real_range(cmd_real& command, const real_range& range);
void offer_real_range(cmd_real& command, const real_range& range, double fixed_default);
// A value list that only the camera states.
void offer_read_only_values(cmd_long& command, std::initializer_list<int32_t> values);
// The one value the command has: current, limits and default, no step, read-only.
void fix_value(cmd_long& command, int32_t value);

void make_read_only(command& command);
void make_write_only(command& command);
void switch_off(command& command);
// An action: sent even when its value has not changed.
inline void make_action(command& command) { command.m_state.set(cmd_state::always_send); }
// Kept in camera memory: synchronisation reads it back.
inline void keep_in_memory(command& command) { command.m_state.set(cmd_state::query_only); }
inline void round_to_step(command& command) { command.m_state.set(cmd_state::step_rounding); }

// The sensor as the camera describes it: "CAI H" the width, "CAI V" the height, "CAI O" its
// options and "CAI I" the depths it reads, all read-only.
void offer_sensor_readouts(vexa_camstate& camera, std::initializer_list<int32_t> depths);

// Mode pattern slots by mode code and ordinal; the internal slots by their own names.
void set_mode_pattern(vexa_camstate& camera, int mode_code, const vexa_modepattern& pattern, int ordinal = 1);
void clear_mode_pattern(vexa_camstate& camera, int mode_code, int ordinal = 1);
void clear_mode_patterns(vexa_camstate& camera, std::initializer_list<int> mode_codes);
bool has_mode_pattern(const vexa_camstate& camera, int mode_code, int ordinal = 1);
inline void set_internal_pattern(vexa_camstate& camera, internal_slot slot, const vexa_modepattern& pattern) {
  camera.m_modePatterns[static_cast<size_t>(slot)] = pattern;
}
inline void clear_internal_pattern(vexa_camstate& camera, internal_slot slot) {
  camera.m_modePatterns[static_cast<size_t>(slot)].reset();
}

// The trigger-signal letters: internal or software source, external source, then the letters of
// trigger connectors 1 to 4. A 0 names nothing: the letter stays as it was.
struct trigger_letters {
  char software = 0;
  char external = 0;
  char masterPulse = 0;
  char connector1 = 0;
  char connector2 = 0;
  char connector3 = 0;
  char connector4 = 0;
};
void set_trigger_letters(vexa_camstate& camera, const trigger_letters& letters);
// The letters of the models with the multi-pin connector: internal 'I', external 'M'.
inline constexpr trigger_letters k_multi_connector_letters{
    .software = 'I', .external = 'M', .connector1 = 'I', .connector3 = 'M'};
// The letters of the models with a BNC trigger input: internal 'I', external 'B'.
inline constexpr trigger_letters k_bnc_connector_letters{
    .software = 'I', .external = 'B', .connector1 = 'I', .connector2 = 'B'};

// The model text of "CAI T".
bool model_is(const vexa_camstate& camera, std::string_view pattern);
// The model text of the first attached unit ("CAI T/1").
bool unit_model_is(const vexa_camstate& camera, std::string_view pattern);
// The "ORG" text first while "ORG" is readable, then the model text.
bool model_or_org_is(const vexa_camstate& camera, std::string_view pattern);
// The firmware text of "VER" against a version text: negative below, 0 equal, positive later.
int firmware_compare(const vexa_camstate& camera, std::string_view version);
inline bool firmware_from(const vexa_camstate& camera, std::string_view version) {
  return firmware_compare(camera, version) >= 0;
}
inline bool firmware_below(const vexa_camstate& camera, std::string_view version) {
  return firmware_compare(camera, version) < 0;
}
// The readable "CAI O" option text is exactly the text.
bool option_text_is(const vexa_camstate& camera, std::string_view text);

}  // namespace zyra
