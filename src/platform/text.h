// Text in the system's three forms: the ANSI code page, wide (UTF-16 on the wire everywhere) and
// UTF-8; stepping through double-byte text; comparison without regard to letter case. On POSIX the
// ANSI code page is Latin-1, which has no double-byte characters.
#pragma once

#include <string>
#include <string_view>

namespace zyra::platform {

std::u16string ansi_to_wide(std::string_view text);
// Characters without an ANSI form become "?".
std::string wide_to_ansi(std::u16string_view text);
std::string wide_to_utf8(std::u16string_view text);
// Ill-formed sequences become U+FFFD.
std::u16string utf8_to_wide(std::string_view text);
std::string ansi_to_utf8(std::string_view text);
std::string utf8_to_ansi(std::string_view text);

// Whether the byte opens a two-byte character of the ANSI code page.
bool is_lead_byte(char c);
// The next character of ANSI text: past a lead byte and its partner, never past the terminator.
const char* next_char(const char* text);

// ASCII letters compare without case; every other byte as it is.
int compare_nocase(std::string_view a, std::string_view b);
inline bool equal_nocase(std::string_view a, std::string_view b) { return compare_nocase(a, b) == 0; }
bool starts_with_nocase(std::string_view text, std::string_view prefix);

}  // namespace zyra::platform
