// Reading numbers and identifiers out of texts that hosts, registry values and settings files
// supply, and writing the numbers that cameras read. Every reader stops at the first character out
// of place and never reads past the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zyra {

// The decimal number at the start of the text, after blanks and an optional sign, as the C
// runtime's atoi reads it: "12ab" is 12, "ab" is 0. Values beyond int32 stop at its limits.
int32_t parse_leading_int(std::string_view text);

// Exactly four (or two) hexadecimal digits of either case. The cursor moves past every character
// looked at; false at the first one that is not a digit, with the digits read so far in `value`.
bool parse_hex16(std::string_view& cursor, uint16_t& value);
bool parse_hex8(std::string_view& cursor, uint8_t& value);

// A GUID as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", without braces. The fourth group is kept as
// two bytes in text order, so that a GUID read from text and one that a host passes in binary
// compare alike. Text after the last digit is ignored.
struct guid_text {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  bool operator==(const guid_text&) const = default;
};

bool parse_guid_text(guid_text& guid, std::string_view text);

// True when both exist and are equal.
bool equal_guid(const guid_text& a, const guid_text* b);

// A decimal integer, as "%d" writes it: plain ASCII, whatever the host's locale.
void append_int(std::string& text, int64_t value);

}  // namespace zyra
