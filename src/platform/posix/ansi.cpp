// The ANSI code page of the POSIX back end is Latin-1: every byte is the code point of its value.
#include "platform/text.h"

namespace zyra::platform {

constexpr char16_t max_latin1 = 0xFF;

std::u16string ansi_to_wide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += static_cast<char16_t>(c);
  return out;
}

std::string wide_to_ansi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out += c <= max_latin1 ? static_cast<char>(c) : '?';
  return out;
}

bool is_lead_byte(char) { return false; }

}  // namespace zyra::platform
