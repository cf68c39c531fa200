#include "base/vanq_text.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace zyra {
namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

vanqText::vanqText(int32_t growth_unit) : m_growth(std::max(growth_unit, 1)) {}

vanqText::vanqText(std::span<char> outside, int32_t length)
    : m_outside(outside),
      m_capacity(static_cast<int32_t>(std::min<std::size_t>(outside.size(), std::numeric_limits<int32_t>::max()))),
      m_length(std::clamp(length, 0, m_capacity)) {}

bool vanqText::reserve(int32_t n) {
  if (!can_grow() || n < 0) return false;
  // Sizes in 64 bits; a text beyond int32 is refused rather than wrapped.
  if (m_owned.empty()) {
    // The first buffer is whole units with room to spare: n rounded down, plus one unit.
    if (!resize_owned(int64_t{n} - n % m_growth + m_growth)) return false;
  }
  const int64_t needed = int64_t{m_length} + n;
  if (needed <= m_capacity) return true;
  return resize_owned((needed + m_growth - 1) / m_growth * m_growth);
}

bool vanqText::resize_owned(int64_t bytes) {
  if (bytes > std::numeric_limits<int32_t>::max()) return false;
  m_owned.resize(static_cast<std::size_t>(bytes));
  m_capacity = static_cast<int32_t>(bytes);
  return true;
}

bool vanqText::append(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - m_length)) return false;
  const auto n = static_cast<int32_t>(bytes.size());
  // Room for all n bytes past the text: reserving only what lies beyond the capacity would come
  // up short when an earlier reserve left spare room. At least one growth unit, so that a run of
  // small appends grows rarely.
  if (m_length + n > m_capacity && !reserve(std::max(m_growth, n))) return false;
  std::copy(bytes.begin(), bytes.end(), data() + m_length);
  m_length += n;
  return true;
}

int32_t vanqText::appendf(const char* format, ...) {
  if (format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  int32_t written = -1;
  if (needed >= 0 && (!can_grow() || reserve(needed + 1))) {
    const std::size_t room = static_cast<std::size_t>(m_capacity - m_length);
    if (static_cast<std::size_t>(needed) < room) {
      std::vsnprintf(data() + m_length, room, format, args);
      m_length += needed;
      written = needed;
    }
  } else if (needed >= 0) {
    written = 0;  // the text could not grow
  }
  va_end(args);
  return written;
}

bool vanqText::read_line(std::span<char> line) {
  const std::string_view rest = text().substr(static_cast<std::size_t>(m_readPos));
  std::size_t end = 0;
  while (end < rest.size() && end < line.size() && !is_line_end(rest[end])) ++end;
  std::copy_n(rest.begin(), end, line.begin());
  if (end < line.size()) line[end] = '\0';
  std::size_t next = end;
  if (next < rest.size() && rest[next] == '\r') ++next;
  if (next < rest.size() && rest[next] == '\n') ++next;
  m_readPos += static_cast<int32_t>(next);
  return end > 0;
}

bool vanqText::read_int(int32_t& value) {
  const std::string_view rest = text().substr(static_cast<std::size_t>(m_readPos));
  const std::size_t digits_at = !rest.empty() && rest.front() == '-' ? 1 : 0;
  if (digits_at >= rest.size() || !is_digit(rest[digits_at])) return false;
  int32_t parsed = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed);
  if (error != std::errc()) return false;
  value = parsed;
  m_readPos += static_cast<int32_t>(end - rest.data());
  return true;
}

}  // namespace zyra
