// The data extraction of a simulated VEXA camera: the regions of its sensor it keeps, as its
// extraction commands left them. "DXS" changes a pattern of one flag per four columns, "DXW"
// gives that pattern to a run of lines, "DXC" clears the pattern and "DXA" the whole map; while
// "DXO" is 'O' the camera sends only the pixels its map marks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zyra::sim {

class vexa_extraction {
 public:
  // Columns a pattern flag covers.
  static constexpr int32_t k_columnsAFlag = 4;

  // A map of `width` x `height` sensor pixels, nothing marked.
  vexa_extraction(int32_t width, int32_t height);

  // Whether `name` is one of the extraction commands.
  static bool is_extraction_command(std::string_view name);
  // A command the camera accepted, with its value (empty for "DXC"); whether the map took it.
  bool take(std::string_view name, std::string_view value);

  // Whether the sensor pixel at (x, y) is kept.
  bool marked(int32_t x, int32_t y) const;

 private:
  bool take_pattern(std::string_view text);
  bool take_window(std::string_view value);
  void toggle(size_t first, size_t count);

  int32_t m_width;
  int32_t m_height;
  size_t m_flags;                  // pattern flags of a line
  std::vector<uint8_t> m_pattern;  // the pattern "DXS" builds, one byte a flag
  std::vector<uint8_t> m_lines;    // the map: the pattern each line took, line after line
};

}  // namespace zyra::sim
