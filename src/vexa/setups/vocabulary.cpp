/*
 * Gives the setups a small set of verbs for describing a camera: offering letters, values and
 * ranges, narrowing access, filling mode pattern slots and asking about model, firmware and
 * options. The functions hold no state of their own and work on the command or camera passed in.
 * Helpers that offer and restrict do so in that order, and the questions compare texts the camera
 * state already holds, so those must be read first.
 */
#include "vexa/setups/vocabulary.h"

#include "base/model_match.h"

namespace zyra {

void reoffer_letters(cmd_char& command, std::string_view letters) {
  // Without the clear, letters offered earlier would remain beside the new ones.
  command.clear_letters();
  command.allow_letters(letters);
}

void offer_letters(cmd_char& command, std::string_view letters, char fixed_default) {
  command.allow_letters(letters);
  // Follows the letters, so the caller's default has the last word.
  command.set_default(fixed_default);
}

void offer_values(cmd_long& command, std::initializer_list<int32_t> values) { command.set_values(values); }

void reoffer_values(cmd_long& command, std::initializer_list<int32_t> values) {
  command.clear_values();
  command.set_values(values);
}

void offer_real_range(cmd_real& command, const real_range& range) {
  // Leaves the default alone; the overload below sets one.
  command.set_range(range.min, range.max, range.step);
}

void offer_real_range(cmd_real& command, const real_range& range, double fixed_default) {
  offer_real_range(command, range);
  command.set_default(fixed_default);
}

void offer_read_only_values(cmd_long& command, std::initializer_list<int32_t> values) {
  offer_values(command, values);
  make_read_only(command);
}

void offer_sensor_readouts(vexa_camstate& camera, std::initializer_list<int32_t> depths) {
  // Takes the sensor size as it is now; a size changed later does not reach these values.
  offer_read_only_values(camera.m_cmdCAI_H, {camera.m_sensorWidth});
  offer_read_only_values(camera.m_cmdCAI_V, {camera.m_sensorHeight});
  make_read_only(camera.m_cmdCAI_O);
  offer_read_only_values(camera.m_cmdCAI_I, depths);
}

void fix_value(cmd_long& command, int32_t value) {
  // Equal limits and a step of 0 leave one possible value: 12 gives the range 12 to 12.
  command.set_range(value, value, 0, value);
  command.store_value(value);
  make_read_only(command);
}

void make_read_only(command& command) { command.m_state.set(cmd_state::readable).clear(cmd_state::writable); }

void make_write_only(command& command) { command.m_state.clear(cmd_state::readable).set(cmd_state::writable); }

// Clears the two access marks and nothing else; offered letters, ranges and stored values stay.
void switch_off(command& command) { command.m_state.clear(cmd_state::readable).clear(cmd_state::writable); }

namespace {

// Points into the camera's own pattern array, or is null when slot_of_mode knows no slot for the
// code and ordinal. The setter and the clearer then do nothing and report nothing.
std::optional<vexa_modepattern>* slot_for(vexa_camstate& camera, int mode_code, int ordinal) {
  std::optional<int> slot = slot_of_mode(mode_code, ordinal);
  return slot ? &camera.m_modePatterns[static_cast<size_t>(*slot)] : nullptr;
}

}  // namespace

void set_mode_pattern(vexa_camstate& camera, int mode_code, const vexa_modepattern& pattern, int ordinal) {
  if (auto* slot = slot_for(camera, mode_code, ordinal)) *slot = pattern;
}

void clear_mode_pattern(vexa_camstate& camera, int mode_code, int ordinal) {
  // Empties the slot, which has_mode_pattern then reports as absent.
  if (auto* slot = slot_for(camera, mode_code, ordinal)) slot->reset();
}

void clear_mode_patterns(vexa_camstate& camera, std::initializer_list<int> mode_codes) {
  for (int code : mode_codes) clear_mode_pattern(camera, code);
}

bool has_mode_pattern(const vexa_camstate& camera, int mode_code, int ordinal) {
  std::optional<int> slot = slot_of_mode(mode_code, ordinal);
  // False both for an unknown mode and for a known slot that is empty.
  return slot && camera.m_modePatterns[static_cast<size_t>(*slot)].has_value();
}

void set_trigger_letters(vexa_camstate& camera, const trigger_letters& letters) {
  auto name = [](char& slot, char letter) {
    // A letter of 0 means "not given" and keeps the camera's present one, so a setup names just
    // the letters it changes.
    if (letter != 0) slot = letter;
  };
  name(camera.m_softwareSourceLetter, letters.software);
  name(camera.m_externalSourceLetter, letters.external);
  name(camera.m_escMasterPulse, letters.masterPulse);
  name(camera.m_connectorLetters[1], letters.connector1);
  name(camera.m_connectorLetters[2], letters.connector2);
  name(camera.m_connectorLetters[3], letters.connector3);
  name(camera.m_connectorLetters[4], letters.connector4);
}

bool model_is(const vexa_camstate& camera, std::string_view pattern) {
  return match_model_pattern(camera.m_cmdCAI_T.get_value(), pattern);
}

bool unit_model_is(const vexa_camstate& camera, std::string_view pattern) {
  return match_model_pattern(camera.m_cmdCAI_T1.get_value(), pattern);
}

bool model_or_org_is(const vexa_camstate& camera, std::string_view pattern) {
  // A readable "ORG" that does not match is no final answer; the model text still gets its turn.
  if (camera.m_cmdORG.is_readable() && match_model_pattern(camera.m_cmdORG.get_value(), pattern)) return true;
  return model_is(camera, pattern);
}

int firmware_compare(const vexa_camstate& camera, std::string_view version) {
  return compare_version_text(camera.m_cmdVER.get_value(), version);
}

bool option_text_is(const vexa_camstate& camera, std::string_view text) {
  // Compares the whole text, and an unreadable option is false whatever text is stored.
  return camera.m_cmdCAI_O.is_readable() && camera.m_cmdCAI_O.get_value() == text;
}

}  // namespace zyra
