// A text that grows by a fixed unit as it is built, or that scans a caller's buffer in place; the
// calibration file paths are built in one, and settings texts are read from one line by line.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/printf_format.h"

namespace zyra {

class vanqText {
 public:
  static constexpr int32_t k_defaultGrowth = 256;

  // An owned text that grows by `growth_unit` bytes (at least 1).
  explicit vanqText(int32_t growth_unit = k_defaultGrowth);
  // Reads or fills the caller's buffer, whose first `length` bytes are text; it never grows.
  vanqText(std::span<char> outside, int32_t length);
  virtual ~vanqText() = default;

  // Room for n more bytes; false for a text that cannot grow.
  bool reserve(int32_t n);
  bool append(std::string_view bytes);
  // printf-style; the count of characters appended, 0 for a null format, -1 when formatting fails
  // or the text would not fit a buffer that cannot grow.
  int32_t appendf(const char* format, ...) ZYRA_PRINTF_FORMAT(2, 3);

  // The text from the read position to the next CR or LF, at most the buffer's size, ended by a
  // zero when there is room; the position moves past it and one CR and one LF. True for a line that
  // is not empty.
  bool read_line(std::span<char> line);
  // An optional "-" and at least one decimal digit at the read position; false, the position
  // unchanged, otherwise.
  bool read_int(int32_t& value);

  std::string_view text() const { return {data(), static_cast<std::size_t>(m_length)}; }
  int32_t length() const { return m_length; }
  int32_t capacity() const { return m_capacity; }
  int32_t read_position() const { return m_readPos; }

 private:
  char* data() { return m_outside.empty() ? m_owned.data() : m_outside.data(); }
  const char* data() const { return m_outside.empty() ? m_owned.data() : m_outside.data(); }
  bool can_grow() const { return m_growth > 0; }
  bool resize_owned(int64_t bytes);

  std::vector<char> m_owned;
  std::span<char> m_outside;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
  int32_t m_readPos = 0;
  int32_t m_growth = 0;  // 0 for a caller's buffer
};

}  // namespace zyra
