// Short text commands that read or write one 32-bit device register, as the host and the text pipe
// send them: "R address [format]" and "W address value [format]". Numbers are decimal, or
// hexadecimal after a "$"; the format's letters choose how the answer shows the value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zyra {

struct register_command {
  bool write = false;
  bool executes = false;  // only an upper-case "R" or "W" runs; a lower-case one is parsed as a read
  uint32_t address = 0;
  uint32_t value = 0;         // "W": the value to write, already as its register bits
  std::string letters = "x";  // the format's letters, after its "%"
};

// True when the text is a register command at all (it begins with "R " or "W ", in either case).
bool is_register_command(std::string_view text);
// ZYRAERR_INVALIDPARAM for a missing or unreadable token, ZYRAERR_INVALIDVALUE for a format token
// without its "%".
result parse_register_command(std::string_view text, register_command& command);
// "$%04X" of the address, then the value once for each format letter.
std::string format_register_answer(uint32_t address, uint32_t value, std::string_view letters);
// Copies `text` into the caller's buffer within its size, always terminated.
void copy_answer(std::string_view text, char* answer, int32_t answer_size);

}  // namespace zyra
