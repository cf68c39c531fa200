/*
 * Writes and reads numbers through `to_chars` and `from_chars`, which ignore the locale; rounding
 * reuses the three-decimal writer, so a rounded value matches the text that would be sent.
 */
#include "linesensor/gen1/commands/wire_numbers.h"

#include <charconv>
#include <cmath>

#include "bridge/reply_text.h"

namespace zyra {

namespace {

constexpr int k_decimals = 3;
constexpr double k_thousandths = 1000.0;

}  // namespace

void append_fixed3(std::string& text, double value) {
  if (!std::isfinite(value)) value = 0;
  // Large enough for any finite double: the longest has a sign, 309 digits, a point and 3
  // decimals, 314 characters in all.
  char digits[400];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, k_decimals);
  text.append(digits, end);
}

double round_thousandths(double value) {
  if (!std::isfinite(value)) return value;
  std::string text;
  append_fixed3(text, value);
  double back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back, std::chars_format::fixed);
  return back;
}

double trunc_thousandths(double value) { return std::trunc(value * k_thousandths) / k_thousandths; }

bool read_leading_int(std::string_view text, int32_t& value) {
  std::string_view cursor = text;
  skip_spaces(cursor);
  std::string_view digits = cursor;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
  // The "+" is dropped before parsing, while a "-" stays so that the value keeps its sign.
  if (cursor.front() == '+') cursor.remove_prefix(1);
  value = textcursor_read_int(cursor);
  return true;
}

}  // namespace zyra
