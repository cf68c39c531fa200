// The defect pixels of a sensor, read from the camera's defect list: for each row its defects sorted by
// column, each with the set of neighbours that may stand in for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"

namespace zyra {

// The sides of a defect whose neighbour is on the sensor and no defect itself. The diagonal ones
// are used only when no direct one is.
enum class neighbour_side : uint16_t {
  above = 0x01,
  left = 0x02,
  right = 0x04,
  below = 0x08,
  upper_left = 0x10,
  upper_right = 0x20,
  lower_left = 0x40,
  lower_right = 0x80,
};
ZYRA_FLAG_ENUM(neighbour_side)

// A defect of a row: its column and the neighbours that may stand in for it.
struct row_defect {
  int16_t column = 0;
  flags<neighbour_side> neighbours;
};

struct defect_point {
  int32_t x = 0;
  int32_t y = 0;
};

class defectmap {
 public:
  // Coordinates and sizes are 16-bit in the lists that cameras ship; larger ones are refused.
  static constexpr int32_t max_size = 32767;
  static constexpr int32_t max_coordinate = max_size - 1;

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  // The rows up to the last one that holds a defect.
  int32_t rows() const { return static_cast<int32_t>(m_rowStart.size()) - 1; }
  std::span<const row_defect> row(int32_t y) const;
  bool is_defect(int32_t x, int32_t y) const;
  size_t count() const { return m_entries.size(); }

  friend std::optional<defectmap> defectmap_from_points(std::span<const defect_point> points, int32_t w, int32_t h);

 private:
  void compute_masks();

  int32_t m_width = 0;
  int32_t m_height = 0;
  std::vector<row_defect> m_entries;  // by row, then column
  std::vector<uint32_t> m_rowStart;   // first entry of each row; one more than the rows
};

// Points outside width x height are dropped; none left gives nothing.
std::optional<defectmap> defectmap_from_points(std::span<const defect_point> points, int32_t w, int32_t h);
// The map of a readout region: defects inside it, moved to its origin, with neighbours judged at
// its edges.
std::optional<defectmap> defectmap_extract_region(const defectmap& map, int32_t w, int32_t h, int32_t x_offset,
                                                  int32_t y_offset);

// Parses the text of a defect list: "defect,W,H", then one "x,y" a line.
std::optional<defectmap> parse_defect_list(std::string_view text);
// Reads a defect list file; nothing when it is missing or holds no usable defect.
std::optional<defectmap> read_defect_list(const std::string& path);

}  // namespace zyra
