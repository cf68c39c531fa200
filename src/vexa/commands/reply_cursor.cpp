/*
 * Turns the text of a camera reply into numbers and matched words by moving one position forward
 * through a view of it. The three number readers skip blanks first, then scan ahead and move the
 * cursor past the number only once one is found, so a caller can test for nullopt and try
 * something else at the same place. Text matching ignores the case of ASCII letters.
 */
#include "vexa/commands/reply_cursor.h"

#include <charconv>
#include <limits>

namespace zyra {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Past this magnitude the value is saturated anyway; stopping the growth keeps it in 64 bits.
constexpr int64_t k_saturated_magnitude = int64_t{1} << 40;

}  // namespace

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  // This length check keeps text[i] in bounds below; an empty prefix matches any text.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

bool equals_nocase(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_with_nocase(a, b); }

bool reply_cursor::skip_one() {
  if (at_end()) return false;
  ++m_pos;
  return true;
}

void reply_cursor::skip_blanks() {
  while (peek() == ' ' || peek() == '\t') ++m_pos;
}

bool reply_cursor::skip_text(std::string_view text) {
  if (!starts_with_nocase(rest(), text)) return false;
  // The match proves that this many characters remain, so m_pos cannot pass the end.
  m_pos += text.size();
  return true;
}

std::optional<int32_t> reply_cursor::read_int() {
  skip_blanks();
  // Scanning on a copy leaves a lone "-" unread when no digit follows it.
  size_t pos = m_pos;
  bool negative = false;
  if (pos < m_text.size() && m_text[pos] == '-') {
    negative = true;
    ++pos;
  }
  if (pos >= m_text.size() || !is_digit(m_text[pos])) return std::nullopt;
  int64_t value = 0;
  // Digits beyond the cap are still consumed, so the cursor lands after the whole number:
  // "99999999999" gives 2147483647 with nothing left over.
  for (; pos < m_text.size() && is_digit(m_text[pos]); ++pos) {
    if (value < k_saturated_magnitude) value = value * 10 + (m_text[pos] - '0');
  }
  m_pos = pos;
  return saturate(negative ? -value : value);
}

std::optional<int32_t> reply_cursor::read_hex() {
  skip_blanks();
  size_t pos = m_pos;
  // The prefix is skipped only when a hex digit follows it; "0xZ" reads as 0 and leaves the cursor
  // on the 'x'.
  if (pos + 1 < m_text.size() && m_text[pos] == '0' && lower(m_text[pos + 1]) == 'x' && pos + 2 < m_text.size() &&
      hex_value(m_text[pos + 2]) >= 0) {
    pos += 2;
  }
  if (pos >= m_text.size() || hex_value(m_text[pos]) < 0) return std::nullopt;
  int64_t value = 0;
  for (; pos < m_text.size() && hex_value(m_text[pos]) >= 0; ++pos) {
    if (value < k_saturated_magnitude) value = value * 16 + hex_value(m_text[pos]);
  }
  m_pos = pos;
  // No sign is read and nothing wraps: "FFFFFFFF" gives 2147483647, not -1.
  return saturate(value);
}

std::optional<double> reply_cursor::read_real() {
  skip_blanks();
  std::string_view text = rest();
  // std::from_chars rejects a leading '+', so it is stepped over here.
  size_t start = (!text.empty() && text[0] == '+') ? 1 : 0;
  // Only digits make a number: "INF" or "nan" in a camera text is no value.
  size_t first = (text.size() > start && text[start] == '-') ? start + 1 : start;
  if (first >= text.size() || !(is_digit(text[first]) || text[first] == '.')) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  // A lone "." passes the check above and is refused here.
  if (error == std::errc::invalid_argument) return std::nullopt;
  // An out-of-range number still consumed its digits; it reads as the largest finite magnitude.
  if (error == std::errc::result_out_of_range) {
    bool negative = text.size() > start && text[start] == '-';
    value = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  }
  // Measured from text.data(), not from the start offset, so a skipped '+' is counted too.
  m_pos += static_cast<size_t>(end - text.data());
  return value;
}

}  // namespace zyra
