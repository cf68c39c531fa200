// The questions the camera-state services ask of a letter command: which letter it will have once
// the pending one is sent, and which letters the model offers.
#pragma once

#include "vexa/commands/letter_command.h"

namespace zyra {

// The effective letter: the pending one while one is pending, else the current one.
inline bool letter_is(const cmd_char& command, char letter) { return command.get_effectivevalue() == letter; }

inline bool letter_is_any(const cmd_char& command, std::string_view letters) {
  int32_t effective = command.get_effectivevalue();
  return effective != 0 && letters.find(static_cast<char>(effective)) != std::string_view::npos;
}

inline bool offers(const cmd_char& command, char letter) { return command.is_allowed(letter); }

}  // namespace zyra
