/*
 * Converts between seconds and the camera's time texts. format_time chooses unit and digits by the
 * size of the time, and time_fits_text uses the same limits to tell whether the resulting count
 * fits 32 bits, so the two must change together. In the other direction parse_time isolates one
 * line, reads its numbers through read_real_skip and scales them by clock position or unit.
 */
#include "vexa/commands/time_text.h"

#include <cmath>
#include <limits>

#include "vexa/commands/command.h"

namespace zyra {

namespace {

// Limits in seconds, each belonging to the next band: 0.01 is written as 10MS, and 10 as 10.00.
constexpr double k_microsecond_limit = 0.01;
constexpr double k_millisecond_limit = 10;
constexpr double k_hundredths_limit = 100;
constexpr size_t k_fixed_text_limit = 62;
constexpr size_t k_time_text_limit = 127;

// A count for the text; the camera has no use for an out-of-range one, so it saturates.
int64_t whole(double value) {
  // The negated comparison also catches NaN, which gives 0. The bound of 9e18 lies inside the
  // 64-bit range, so the cast below is defined.
  if (!(value > -9e18)) return value != value ? 0 : std::numeric_limits<int64_t>::min();
  if (value > 9e18) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);
}

void append_padded(std::string& text, int64_t value, int digits) {
  std::string part;
  append_int(part, value);
  for (int pad = digits - static_cast<int>(part.size()); pad > 0; --pad) text += '0';
  text += part;
}

}  // namespace

std::string format_time(double t) {
  std::string text;
  if (t < k_microsecond_limit) {
    append_int(text, whole(std::floor(t * 1000000 + 0.5)));
    return text + "US";
  }
  if (t < k_millisecond_limit) {
    append_int(text, whole(std::floor(t * 1000 + 0.5)));
    return text + "MS";
  }
  if (t < k_hundredths_limit) {
    int64_t n = whole(std::floor(t * 100 + 0.5));
    append_int(text, n / 100);
    text += '.';
    // Without the padding 12.05 would come out as 12.5.
    append_padded(text, n % 100, 2);
    return text;
  }
  // Adding 0.5 before floor rounds to the nearest tenth: 123.46 gives 1235 and then 123.5.
  int64_t n = whole(std::floor(t * 10 + 0.5));
  append_int(text, n / 10);
  text += '.';
  append_int(text, n % 10);
  return text;
}

bool time_fits_text(double t) {
  if (!std::isfinite(t)) return false;
  double per_second = 10;
  if (t < k_microsecond_limit) {
    per_second = 1000000;
  } else if (t < k_millisecond_limit) {
    per_second = 1000;
  } else if (t < k_hundredths_limit) {
    per_second = 100;
  }
  return std::fabs(t * per_second) <= std::numeric_limits<int32_t>::max();
}

// Cuts digits instead of rounding, so 1.999 with two decimals gives 1.99. Trailing zeros are
// dropped, and a time that is not finite is written as zero.
std::string format_fixed(double t, int decimals) {
  std::string text;
  double integral = 0;
  double fraction = std::modf(std::isfinite(t) ? t : 0.0, &integral);
  append_int(text, whole(integral));
  text += '.';
  fraction = std::fabs(fraction);
  for (int written = 0; written < decimals && text.size() < k_fixed_text_limit; ++written) {
    fraction *= 10;
    int digit = static_cast<int>(fraction);
    text += static_cast<char>('0' + digit);
    fraction -= digit;
  }
  while (!text.empty() && text.back() == '0') text.pop_back();
  // Trimming 3.000 leaves a bare point; the zero makes it 3.0.
  if (!text.empty() && text.back() == '.') text += '0';
  if (text.size() == 1) text = "0.0";
  return text;
}

std::optional<double> read_real_skip(reply_cursor& cursor) {
  std::string_view rest = cursor.rest();
  size_t length = (!rest.empty() && rest[0] == '-') ? 1 : 0;
  size_t digit_count = 0;
  auto digits = [&] {
    for (; length < rest.size() && rest[length] >= '0' && rest[length] <= '9'; ++length) ++digit_count;
  };
  digits();
  if (length < rest.size() && rest[length] == '.') {
    ++length;
    digits();
  }
  // A lone sign or point is no number, and the cursor stays where it was. Exponents are not read
  // either: "1E3" stops before the E.
  if (digit_count == 0) return std::nullopt;
  cursor.advance(length);
  return reply_cursor(rest.substr(0, length)).read_real();
}

std::optional<double> parse_time(reply_cursor& cursor) {
  while (cursor.peek() == ' ') cursor.advance(1);
  // The time is the text up to the end of the line, at most 127 characters.
  std::string_view rest = cursor.rest();
  size_t length = 0;
  while (length < rest.size() && length < k_time_text_limit && rest[length] != '\n' && rest[length] != '\r') ++length;
  // The caller's cursor passes the whole text even if no number is found below, but stays before
  // the line break.
  cursor.advance(length);
  reply_cursor text(rest.substr(0, length));

  std::optional<double> number = read_real_skip(text);
  if (!number) return std::nullopt;
  // "2:30" is 150 seconds and "1:30:15" is 5415; a part left empty counts as 0, so "5:" is 300.
  if (text.peek() == ':') {
    text.advance(1);
    double second = read_real_skip(text).value_or(0);
    if (text.peek() != ':') return *number * 60 + second;
    text.advance(1);
    double third = read_real_skip(text).value_or(0);
    return *number * 3600 + second * 60 + third;
  }
  auto unit_is = [&text](std::string_view unit) {
    std::string_view after = text.rest();
    if (!starts_with_nocase(after, unit)) return false;
    // The unit must end the text or stand before a slash, so "5MS" does not match M and the order
    // of the tests below is free.
    return after.size() == unit.size() || after[unit.size()] == '/';
  };
  if (unit_is("H")) return *number * 3600;
  if (unit_is("M")) return *number * 60;
  if (unit_is("MS")) return *number * 0.001;
  if (unit_is("US")) return *number * 0.000001;
  if (unit_is("NS")) return *number * 0.000000001;
  // A number without a known unit is taken as seconds.
  return number;
}

}  // namespace zyra
