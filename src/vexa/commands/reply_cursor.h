// A bounded reader over one camera reply. Every reader of a reply goes through it, so that a short,
// foreign or overlong answer is refused instead of read past its end, and numbers saturate.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zyra {

class reply_cursor {
 public:
  explicit reply_cursor(std::string_view text, size_t pos = 0)
      : m_text(text), m_pos(pos < text.size() ? pos : text.size()) {}

  bool at_end() const { return m_pos >= m_text.size(); }
  size_t position() const { return m_pos; }
  std::string_view rest() const { return m_text.substr(m_pos); }
  // The character under the cursor, 0 at the end of the reply.
  char peek() const { return at_end() ? '\0' : m_text[m_pos]; }
  void advance(size_t count) { m_pos = count < m_text.size() - m_pos ? m_pos + count : m_text.size(); }
  // Moves past one character; false when the reply has none left.
  bool skip_one();
  void skip_blanks();
  // Moves past `text` when the reply continues with it (letters compared without case).
  bool skip_text(std::string_view text);

  // Blanks, an optional "-", then decimal digits; the value saturates to 32 bits. Without a digit
  // the cursor stays and nothing is read.
  std::optional<int32_t> read_int();
  // Hexadecimal digits, with an optional "0x" in front; saturates to 32 bits.
  std::optional<int32_t> read_hex();
  // Blanks, then a decimal number with optional sign, fraction and exponent.
  std::optional<double> read_real();

 private:
  std::string_view m_text;
  size_t m_pos;
};

// Compares the first `prefix.size()` characters of `text` with `prefix`, ignoring case.
bool starts_with_nocase(std::string_view text, std::string_view prefix);
bool equals_nocase(std::string_view a, std::string_view b);

}  // namespace zyra
