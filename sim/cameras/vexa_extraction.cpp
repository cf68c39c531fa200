#include "sim/cameras/vexa_extraction.h"

#include <algorithm>
#include <charconv>

namespace zyra::sim {
namespace {

// The 64 characters of the pattern code, each standing for its place.
constexpr std::string_view k_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._";
constexpr int32_t k_flagsAGroup = 4;
constexpr int32_t k_lastMixed = 15;    // 0 to 15: the changes of one group of four flags
constexpr int32_t k_lastClear = 31;    // 16 to 31: runs of unchanged groups
constexpr int32_t k_lastSet = 47;      // 32 to 47: runs of changed groups
constexpr int32_t k_lastChunked = 61;  // 48 to 61: runs of 16-group chunks, odd ones changed
constexpr int32_t k_restUnchanged = 62;
constexpr int32_t k_restChanged = 63;
constexpr int32_t k_runBase = 2;  // a run of value v holds v mod 16 + 2 groups
constexpr int32_t k_chunkGroups = 16;
constexpr int32_t k_chunkBase = 2;
constexpr int32_t k_valuesARange = 16;
constexpr int32_t k_chunkKinds = 8;

int32_t value_of(char letter) {
  const size_t at = k_alphabet.find(letter);
  return at == std::string_view::npos ? -1 : static_cast<int32_t>(at);
}

template <typename Number>
bool read_number(std::string_view text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

vexa_extraction::vexa_extraction(int32_t width, int32_t height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_flags(static_cast<size_t>(m_width / k_columnsAFlag)),
      m_pattern(m_flags, 0),
      m_lines(m_flags * static_cast<size_t>(m_height), 0) {}

bool vexa_extraction::is_extraction_command(std::string_view name) {
  return name == "DXA" || name == "DXC" || name == "DXS" || name == "DXW";
}

bool vexa_extraction::take(std::string_view name, std::string_view value) {
  if (name == "DXC") {
    std::fill(m_pattern.begin(), m_pattern.end(), uint8_t{0});
    return true;
  }
  if (name == "DXS") return take_pattern(value);
  if (name == "DXW") return take_window(value);
  if (name == "DXA") {
    // The map starts again: 0 keeps nothing, 1 every pixel.
    int32_t all = 0;
    if (!read_number(value, all) || (all != 0 && all != 1)) return false;
    std::fill(m_lines.begin(), m_lines.end(), static_cast<uint8_t>(all));
    return true;
  }
  return false;
}

bool vexa_extraction::marked(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
  const size_t flag = static_cast<size_t>(x / k_columnsAFlag);
  return flag < m_flags && m_lines[static_cast<size_t>(y) * m_flags + flag] != 0;
}

void vexa_extraction::toggle(size_t first, size_t count) {
  for (size_t flag = first; flag < std::min(first + count, m_flags); ++flag) m_pattern[flag] ^= 1;
}

// The text tells which flags of the pattern change, from the first: a character of a group of
// four, of a run of groups or of chunks of 16 groups, or the rest of the pattern.
bool vexa_extraction::take_pattern(std::string_view text) {
  size_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int32_t value = value_of(text[i]);
    if (value < 0) return false;
    if (value <= k_lastMixed) {
      for (int32_t bit = 0; bit < k_flagsAGroup; ++bit)
        if ((value >> (k_flagsAGroup - 1 - bit) & 1) != 0) toggle(at + static_cast<size_t>(bit), 1);
      at += k_flagsAGroup;
    } else if (value <= k_lastSet) {
      int32_t groups = value % k_valuesARange + k_runBase;
      if (value == k_lastClear || value == k_lastSet) {
        // A long run: its second character counts chunks of 16 groups, less two.
        if (++i >= text.size() || value_of(text[i]) < 0) return false;
        groups = (value_of(text[i]) + k_chunkBase) * k_chunkGroups;
      }
      const auto flags = static_cast<size_t>(groups) * k_flagsAGroup;
      if (value > k_lastClear) toggle(at, flags);
      at += flags;
    } else if (value <= k_lastChunked) {
      const auto flags = static_cast<size_t>((value / 2 % k_chunkKinds + k_chunkBase) * k_chunkGroups * k_flagsAGroup);
      if (value % 2 != 0) toggle(at, flags);
      at += flags;
    } else {
      if (value == k_restChanged) toggle(at, m_flags);
      return value == k_restUnchanged || value == k_restChanged;
    }
  }
  return true;
}

// "first,count": the lines from `first` take the pattern; lines off the sensor are passed over.
bool vexa_extraction::take_window(std::string_view value) {
  const size_t comma = value.find(',');
  int32_t first = 0;
  int32_t count = 0;
  if (comma == std::string_view::npos || !read_number(value.substr(0, comma), first) ||
      !read_number(value.substr(comma + 1), count) || count < 0)
    return false;
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min<int64_t>(int64_t{first} + count, m_height);
  for (int64_t line = from; line < to; ++line)
    std::copy(m_pattern.begin(), m_pattern.end(), m_lines.begin() + static_cast<std::ptrdiff_t>(line * m_flags));
  return true;
}

}  // namespace zyra::sim
