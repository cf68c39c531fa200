#include "bridge/reply_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/whole_number.h"

namespace zyra {
namespace {

constexpr size_t k_listValuesMax = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t digits_at(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - at;
}

// The value at the cursor, then a comma if one follows.
template <typename Value, typename Reader>
int32_t read_list(std::string_view text, std::span<Value> values, Reader read) {
  const size_t wanted = std::min(values.size(), k_listValuesMax);
  size_t count = 0;
  while (count < wanted) {
    skip_spaces(text);
    if (text.empty()) break;
    values[count++] = read(text);
    skip_spaces(text);
    if (text.empty() || text.front() != ',') break;
    text.remove_prefix(1);
  }
  return static_cast<int32_t>(count);
}

}  // namespace

void skip_spaces(std::string_view& cursor) {
  while (!cursor.empty() && (cursor.front() == ' ' || cursor.front() == '\t')) cursor.remove_prefix(1);
}

int32_t textcursor_read_int(std::string_view& cursor) {
  const size_t sign = !cursor.empty() && cursor.front() == '-' ? 1 : 0;
  const size_t digits = digits_at(cursor, sign);
  if (digits == 0) return 0;
  int64_t value = 0;
  // Too many digits for 64 bits stop at the limit like any value beyond int32.
  const auto parsed = std::from_chars(cursor.data(), cursor.data() + sign + digits, value);
  if (parsed.ec == std::errc::result_out_of_range)
    value = sign != 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  cursor.remove_prefix(sign + digits);
  return saturated_int(value);
}

double textcursor_read_real(std::string_view& cursor) {
  size_t end = 0;
  if (end < cursor.size() && (cursor[end] == '-' || cursor[end] == '+')) ++end;
  end += digits_at(cursor, end);
  if (end < cursor.size() && cursor[end] == '.') end += 1 + digits_at(cursor, end + 1);
  if (end < cursor.size() && (cursor[end] == 'E' || cursor[end] == 'e')) {
    size_t exponent = end + 1;
    if (exponent < cursor.size() && (cursor[exponent] == '-' || cursor[exponent] == '+')) ++exponent;
    const size_t digits = digits_at(cursor, exponent);
    if (digits > 0) end = exponent + digits;
  }
  std::string_view number = cursor.substr(0, end);
  cursor.remove_prefix(end);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double value = 0;
  if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc{}) return 0;
  return value;
}

int32_t read_int_list(std::string_view text, std::span<int32_t> values) {
  return read_list(text, values, [](std::string_view& cursor) { return textcursor_read_int(cursor); });
}

int32_t read_real_list(std::string_view text, std::span<double> values) {
  return read_list(text, values, [](std::string_view& cursor) { return textcursor_read_real(cursor); });
}

int32_t read_int_triple(std::string_view text, std::span<int32_t, 3> values) {
  return read_int_list(text, std::span<int32_t>(values));
}

int32_t parse_number_list(std::string_view text, std::span<int32_t> values) {
  size_t count = 0;
  while (count < values.size()) {
    while (!text.empty() && !is_digit(text.front())) text.remove_prefix(1);
    if (text.empty()) break;
    values[count++] = textcursor_read_int(text);
  }
  return static_cast<int32_t>(count);
}

}  // namespace zyra
