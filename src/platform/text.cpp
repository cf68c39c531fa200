// UTF-8 and comparison without case, alike on every system.
#include "platform/text.h"

#include <cstdint>

namespace zyra::platform {
namespace {

constexpr char32_t replacement_character = 0xFFFD;
constexpr char32_t max_code_point = 0x10FFFF;
constexpr char32_t first_high_surrogate = 0xD800;
constexpr char32_t last_high_surrogate = 0xDBFF;
constexpr char32_t first_low_surrogate = 0xDC00;
constexpr char32_t last_low_surrogate = 0xDFFF;
constexpr char32_t first_supplementary = 0x10000;  // needs two UTF-16 units, four UTF-8 bytes
constexpr char32_t first_three_byte = 0x800;
constexpr char32_t first_two_byte = 0x80;

bool is_surrogate(char32_t c) { return c >= first_high_surrogate && c <= last_low_surrogate; }
bool is_high_surrogate(char32_t c) { return c >= first_high_surrogate && c <= last_high_surrogate; }
bool is_low_surrogate(char32_t c) { return c >= first_low_surrogate && c <= last_low_surrogate; }

void append_utf8(std::string& out, char32_t c) {
  if (c < first_two_byte) {
    out += static_cast<char>(c);
  } else if (c < first_three_byte) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < first_supplementary) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < first_supplementary) {
    out += static_cast<char16_t>(c);
  } else {
    c -= first_supplementary;
    out += static_cast<char16_t>(first_high_surrogate | (c >> 10));
    out += static_cast<char16_t>(first_low_surrogate | (c & 0x3FF));
  }
}

// One code point of UTF-8 at `at`, which moves past it; ill-formed bytes give the replacement.
char32_t decode_utf8(std::string_view text, std::size_t& at) {
  auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (trailing < 0 || lead > 0xF4) return replacement_character;
  char32_t c = lead & (0x3F >> trailing);
  for (int i = 0; i < trailing; ++i) {
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return replacement_character;
    c = (c << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  static constexpr char32_t shortest[] = {0, first_two_byte, first_three_byte, first_supplementary};
  if (c < shortest[trailing] || c > max_code_point || is_surrogate(c)) return replacement_character;
  return c;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string wide_to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      c = first_supplementary + ((c - first_high_surrogate) << 10) + (text[++i] - first_low_surrogate);
    } else if (is_surrogate(c)) {
      c = replacement_character;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string utf8_to_wide(std::string_view text) {
  std::u16string out;
  for (std::size_t at = 0; at < text.size();) append_utf16(out, decode_utf8(text, at));
  return out;
}

std::string ansi_to_utf8(std::string_view text) { return wide_to_utf8(ansi_to_wide(text)); }
std::string utf8_to_ansi(std::string_view text) { return wide_to_ansi(utf8_to_wide(text)); }

const char* next_char(const char* text) {
  if (*text == '\0') return text;
  if (is_lead_byte(*text) && text[1] != '\0') return text + 2;
  return text + 1;
}

int compare_nocase(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    auto x = static_cast<unsigned char>(ascii_lower(a[i]));
    auto y = static_cast<unsigned char>(ascii_lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

}  // namespace zyra::platform
