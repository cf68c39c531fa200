// Reading the confocal unit's correction text. The unit stores its text in 32-bit little-endian
// words, so each group of four bytes is reversed before it is read: the file tag that reads "VTRC"
// lies in memory as "CRTV". Numbers are hexadecimal text, the format version a decimal number.
//
// A text is a file header (tag, version, header length, and the length L of all that follows),
// then up to six tables, each a header (tag "DIST", its length, R, C and a digit D) and 3 x (R + C)
// values: four hexadecimal digits of a half-precision number in format 1.0, eight of a
// single-precision one in format 2.0. The last table is the one with D = 2 and 240 rows.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string_view>

#include "iidc2/gen2/distortion_tables.h"

namespace zyra {
namespace {

constexpr std::string_view k_fileTag = "VTRC";
constexpr std::string_view k_tableTag = "DIST";
constexpr size_t k_fileHeaderFields = 20;   // tag, version, header length, two groups of L
constexpr size_t k_tableHeaderFields = 28;  // up to the digit D at byte 27
constexpr int32_t k_lastTableDigit = 2;
constexpr int32_t k_lastTableRows = 240;
constexpr int32_t k_leastTableSide = 2;  // a position is clamped to [0, side - 2]
constexpr uint32_t k_firstTextBlock = 0x1F00;
constexpr uint32_t k_textBlockShift = 19;
constexpr uint32_t k_firstAlternativeBlock = 0x3E00;
constexpr uint32_t k_alternativeBlockShift = 18;
constexpr uint16_t k_halfSignBit = 0x8000;

// The value of the hexadecimal digits at the start of `text`; the first other character ends it.
uint32_t hextext_to_int(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      break;
    }
    value = (value << 4) | digit;
  }
  return value;
}

enum class value_format { none, half, single };

value_format format_of(std::string_view text) {
  double version = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
  (void)end;
  if (error != std::errc{}) return value_format::none;
  if (version == 1.0) return value_format::half;
  if (version == 2.0) return value_format::single;
  return value_format::none;
}

// How one page ended for the reader.
enum class page_outcome { more, finished, failed, switch_base };

// The reader's state over the pages of one subunit's text.
class text_parser {
 public:
  text_parser(int32_t scanLines, int32_t channelWidth)
      : m_valueCapacity(3 * (int64_t{std::max(scanLines, 0)} + std::max(channelWidth, 0))) {}

  // One page's text, its groups already turned round and cut at its first zero byte.
  page_outcome take(std::string_view text) {
    if (text.empty()) return page_outcome::switch_base;
    size_t at = 0;
    while (at + 4 <= text.size()) {
      const std::string_view group = text.substr(at, 4);
      if (group == k_fileTag) {
        if (!take_file_header(text, at)) return page_outcome::failed;
      } else if (group == k_tableTag) {
        if (!take_table_header(text, at)) return page_outcome::failed;
      } else {
        if (m_tables.empty()) return page_outcome::switch_base;
        if (!take_value(text, at)) return page_outcome::failed;
      }
    }
    m_readBytes += text.size();
    if (m_total == 0) return page_outcome::failed;
    if (!m_tables.empty()) {
      const distortion_coefficients& last = m_tables.back();
      if (complete(last) && last.digit == k_lastTableDigit && last.rows == k_lastTableRows) {
        return page_outcome::finished;
      }
    }
    // A text that runs on past its length ends here; the length check then refuses it.
    if (m_extraValues > 0 || m_readBytes > m_fileHeaderBytes + uint64_t{m_total}) return page_outcome::finished;
    return page_outcome::more;
  }

  // The tables, once the text has ended: every table whole and L what was counted.
  std::optional<std::vector<distortion_coefficients>> tables() && {
    if (m_tables.empty() || m_counted != m_total) return std::nullopt;
    if (!std::all_of(m_tables.begin(), m_tables.end(), [](const auto& table) { return complete(table); })) {
      return std::nullopt;
    }
    return std::move(m_tables);
  }

 private:
  static int64_t expected(const distortion_coefficients& table) { return 3 * (int64_t{table.columns} + table.rows); }
  static bool complete(const distortion_coefficients& table) {
    return static_cast<int64_t>(table.values.size()) == expected(table);
  }

  bool take_file_header(std::string_view text, size_t& at) {
    if (at + k_fileHeaderFields > text.size()) return false;
    m_format = format_of(text.substr(at + 4, 4));
    const uint32_t length = hextext_to_int(text.substr(at + 8, 4));
    m_total = hextext_to_int(text.substr(at + 12, 8));
    if (length == 0 || m_total == 0 || at + length > text.size()) return false;
    if (m_fileHeaderBytes == 0) m_fileHeaderBytes = length;
    at += length;
    return true;
  }

  bool take_table_header(std::string_view text, size_t& at) {
    if (m_total == 0 || at + k_tableHeaderFields > text.size()) return false;
    if (!m_tables.empty() && !complete(m_tables.back())) return false;
    if (m_tables.size() >= static_cast<size_t>(k_distortionTablesPerSubunit)) return false;
    const uint32_t length = hextext_to_int(text.substr(at + 8, 4));
    if (length == 0 || at + length > text.size()) return false;
    distortion_coefficients table;
    table.columns = static_cast<int32_t>(hextext_to_int(text.substr(at + 16, 4)));
    table.rows = static_cast<int32_t>(hextext_to_int(text.substr(at + 20, 4)));
    const char digit = text[at + 27];
    table.digit = digit >= '0' && digit <= '9' ? digit - '0' : -1;
    if (table.columns < k_leastTableSide || table.rows < k_leastTableSide) return false;
    if (expected(table) > m_valueCapacity) return false;
    table.values.reserve(static_cast<size_t>(expected(table)));
    m_tables.push_back(std::move(table));
    m_counted += length;
    at += length;
    return true;
  }

  // A single-precision value may begin at the end of one page and end in the next.
  bool take_value(std::string_view text, size_t& at) {
    if (m_format == value_format::none) return false;
    if (m_format == value_format::half) {
      count_value(half_bits_to_real(static_cast<uint16_t>(hextext_to_int(text.substr(at, 4)))), 4);
      at += 4;
      return true;
    }
    if (m_pendingHigh.empty() && at + 8 > text.size()) {
      m_pendingHigh = std::string(text.substr(at, 4));
      at += 4;
      return true;
    }
    const std::string digits =
        m_pendingHigh.empty() ? std::string(text.substr(at, 8)) : m_pendingHigh + std::string(text.substr(at, 4));
    at += m_pendingHigh.empty() ? 8 : 4;
    m_pendingHigh.clear();
    count_value(std::bit_cast<float>(hextext_to_int(digits)), 8);
    return true;
  }

  void count_value(double value, uint32_t bytes) {
    distortion_coefficients& table = m_tables.back();
    if (complete(table)) {
      ++m_extraValues;
      return;
    }
    table.values.push_back(value);
    m_counted += bytes;
  }

  int64_t m_valueCapacity;
  value_format m_format = value_format::none;
  uint32_t m_total = 0;
  uint64_t m_counted = 0;    // table headers and the values that belong to a table, to match L
  uint64_t m_readBytes = 0;  // every byte of text taken
  uint32_t m_fileHeaderBytes = 0;
  int64_t m_extraValues = 0;
  std::string m_pendingHigh;
  std::vector<distortion_coefficients> m_tables;
};

// The page's text with each group of four bytes turned round, up to its first zero byte.
std::string_view page_text(std::span<uint8_t> page, std::array<char, k_distortionPageBytes>& turned) {
  const auto zero = std::find(page.begin(), page.end(), uint8_t{0});
  const size_t length = static_cast<size_t>(zero - page.begin());
  const size_t groups = length / 4;
  for (size_t g = 0; g < groups; ++g) {
    for (size_t b = 0; b < 4; ++b) turned[4 * g + b] = static_cast<char>(page[4 * g + 3 - b]);
  }
  return {turned.data(), groups * 4};
}

}  // namespace

// Subunit u's text lies in the unit's memory at block (u + first block) of 512 KiB, or of 256 KiB
// in the other place. For subunit 0 both are one address.
uint32_t distortion_text_base(uint32_t subunit) { return (subunit + k_firstTextBlock) << k_textBlockShift; }

uint32_t distortion_text_alternative_base(uint32_t subunit) {
  return (subunit + k_firstAlternativeBlock) << k_alternativeBlockShift;
}

double half_bits_to_real(uint16_t bits) {
  const int32_t exponent = (bits >> 10) & 0x1F;
  const int32_t mantissa = bits & 0x3FF;
  const double magnitude = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(mantissa + 1024, exponent - 25);
  return (bits & k_halfSignBit) != 0 ? -magnitude : magnitude;
}

// An empty page, or data that starts without a table, sends the reader once to the subunit's
// other place, where the text must start with its file tag; a second miss ends the read. For
// subunit 0 both places are one, so an empty unit fails rather than reading for ever.
std::optional<std::vector<distortion_coefficients>> read_distortion_text(uint32_t subunit, int32_t scanLines,
                                                                         int32_t channelWidth,
                                                                         const distortion_page_reader& read_page) {
  text_parser parser(scanLines, channelWidth);
  std::array<uint8_t, k_distortionPageBytes> page{};
  std::array<char, k_distortionPageBytes> turned{};
  uint32_t address = distortion_text_base(subunit);
  bool switched = false;
  bool firstAfterSwitch = false;
  for (;;) {
    page.fill(0);
    if (!read_page(address, page)) break;
    const std::string_view text = page_text(page, turned);
    if (firstAfterSwitch && !text.starts_with(k_fileTag)) return std::nullopt;
    firstAfterSwitch = false;
    const page_outcome outcome = parser.take(text);
    if (outcome == page_outcome::failed) return std::nullopt;
    if (outcome == page_outcome::finished) break;
    if (outcome == page_outcome::switch_base) {
      if (switched) return std::nullopt;
      switched = true;
      firstAfterSwitch = true;
      parser = text_parser(scanLines, channelWidth);
      address = distortion_text_alternative_base(subunit);
      continue;
    }
    address += k_distortionPageBytes;
  }
  return std::move(parser).tables();
}

}  // namespace zyra
