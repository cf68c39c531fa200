// Letter case in the texts these cameras and their hosts exchange: a camera may echo a command's
// name in either case, and the grabber-parameter texts are recognised in either case.
#pragma once

#include <string_view>

namespace zyra {

constexpr char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  return true;
}

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && equals_ignoring_case(text.substr(0, head.size()), head);
}

// The text up to its first control character, where a model text or a reply line ends.
constexpr std::string_view up_to_control(std::string_view text) {
  constexpr unsigned char k_first_printable = 0x20;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) < k_first_printable) return text.substr(0, i);
  return text;
}

}  // namespace zyra
