// The letters a letter command offers, in alphabetical order, as a data sheet lists them.
#pragma once

#include <string>

#include "vexa/commands/letter_command.h"
#include "vexa/commands/mode_patterns.h"

namespace zyra::sheet_test {

inline std::string letters_of(const cmd_char& command) {
  std::string text;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (command.is_allowed(letter)) text.push_back(letter);
  return text;
}

inline bool has_pattern(const mode_pattern_slots& slots, int mode_code, int ordinal = 1) {
  return slots[static_cast<size_t>(*slot_of_mode(mode_code, ordinal))].has_value();
}

}  // namespace zyra::sheet_test
