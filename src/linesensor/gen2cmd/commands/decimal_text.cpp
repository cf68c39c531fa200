/*
 * Turns doubles and integers into ASCII text without consulting the locale, and works out how many
 * decimals a step needs. decimal_text takes its digits one by one and cuts off the rest, whereas
 * fixed6_text leaves the rounding to std::to_chars.
 */
#include "linesensor/gen2cmd/commands/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace zyra {

namespace {

// Added to the fraction before its digits are taken, so that a value stored as 0.000999... writes 0.001.
constexpr double k_fraction_nudge = 1e-10;
constexpr int k_fixed_decimals = 6;
constexpr int32_t k_step_decimals_limit = 10;
constexpr double k_int64_limit = 9.2e18;
constexpr std::size_t k_decimal_buffer = 96;

int64_t integer_part(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= k_int64_limit) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);
}

}  // namespace

void append_decimal(std::string& text, int64_t value) {
  std::array<char, 24> digits{};
  auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  for (const char* digit = digits.data(); digit != end; ++digit) text.push_back(*digit);
}

std::string decimal_text(double value, int32_t decimals, std::size_t limit) {
  std::string text;
  text.reserve(k_decimal_buffer);
  if (value < 0) {
    text.push_back('-');
    value = -value;
  }
  const int64_t whole = integer_part(value);
  append_decimal(text, whole);
  // The point must be in place before the zeros are trimmed, because it stops the trimming: 10000
  // with three decimals goes from "10000.000" to "10000." and ends as "10000.0".
  text.push_back('.');
  double fraction = value - static_cast<double>(whole) + k_fraction_nudge;
  // Further digits are dropped, not rounded: 166.6667 with three decimals gives "166.666".
  for (int32_t written = 0; written < decimals && text.size() < limit; ++written) {
    fraction *= 10;
    // The nudge can lift a fraction just below 1 over it; the digit stays a digit.
    const int digit = std::min(static_cast<int>(fraction), 9);
    text.push_back(static_cast<char>('0' + digit));
    fraction -= digit;
  }
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.push_back('0');
  return text;
}

std::string fixed6_text(double value) {
  // The largest double has 309 integer digits; sign, point and six decimals make 317 characters,
  // which fit.
  std::array<char, 400> digits{};
  auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), std::isfinite(value) ? value : 0.0,
                                    std::chars_format::fixed, k_fixed_decimals);
  return std::string(digits.data(), end);
}

int32_t decimals_of_step(double step) {
  double rest = std::fabs(step);
  rest -= std::floor(rest);
  // For 0.05 the first pass reaches 0.5, digit 0, and the second 5, so the result is 2.
  for (int32_t place = 1; place <= k_step_decimals_limit; ++place) {
    rest *= 10;
    if (static_cast<int>(rest + k_fraction_nudge) != 0) return place;
  }
  return 0;
}

}  // namespace zyra
