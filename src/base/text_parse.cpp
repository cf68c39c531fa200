#include "base/text_parse.h"

#include <charconv>
#include <limits>

namespace zyra {
namespace {

constexpr char k_guidSeparator = '-';
constexpr std::size_t k_guidTailBytes = 6;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The value of a hexadecimal digit, or -1.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <typename Number>
bool parse_hex_digits(std::string_view& cursor, Number& value, int digits) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    if (cursor.empty()) return false;
    const int digit = hex_digit(cursor.front());
    cursor.remove_prefix(1);
    if (digit < 0) return false;
    value = static_cast<Number>((value << 4) | digit);
  }
  return true;
}

bool parse_separator(std::string_view& cursor) {
  if (cursor.empty() || cursor.front() != k_guidSeparator) return false;
  cursor.remove_prefix(1);
  return true;
}

}  // namespace

int32_t parse_leading_int(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // Digits without the sign, so that the most negative value is read as well.
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  const uint64_t limit = negative ? uint64_t{1} << 31 : static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  if (error == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;
  if (end == text.data()) return 0;
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}

bool parse_hex16(std::string_view& cursor, uint16_t& value) { return parse_hex_digits(cursor, value, 4); }

bool parse_hex8(std::string_view& cursor, uint8_t& value) { return parse_hex_digits(cursor, value, 2); }

bool parse_guid_text(guid_text& guid, std::string_view text) {
  std::string_view cursor = text;
  uint16_t high = 0;
  uint16_t low = 0;
  if (!parse_hex16(cursor, high) || !parse_hex16(cursor, low)) return false;
  guid.data1 = (uint32_t{high} << 16) | low;
  if (!parse_separator(cursor) || !parse_hex16(cursor, guid.data2)) return false;
  if (!parse_separator(cursor) || !parse_hex16(cursor, guid.data3)) return false;
  if (!parse_separator(cursor) || !parse_hex8(cursor, guid.data4[0]) || !parse_hex8(cursor, guid.data4[1]))
    return false;
  if (!parse_separator(cursor)) return false;
  for (std::size_t i = 0; i < k_guidTailBytes; ++i)
    if (!parse_hex8(cursor, guid.data4[2 + i])) return false;
  return true;
}

bool equal_guid(const guid_text& a, const guid_text* b) { return b != nullptr && a == *b; }

void append_int(std::string& text, int64_t value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, end);
}

}  // namespace zyra
