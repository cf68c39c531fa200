// The taps of a multi-tap sensor as the camera reports them: where each tap's used pixels start,
// how many there are and by how many lines the tap lags. From them come the map from sensor
// positions to output columns, the layout block the grabber takes, and the rows of an aligned
// frame, reassembled from the previous and the current frame so that the taps line up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zyra {

class xcmdset;

// The horizontal and vertical binning in effect.
struct xline_binning {
  int32_t h = 1;
  int32_t v = 1;
};
// "BG" when the camera has it, the horizontal factor doubled by a digital binning method.
xline_binning current_binning(const xcmdset& set);

struct line_tap_record {
  int32_t start = 0;
  int32_t width = 0;
  int32_t offset = 0;  // lines behind the earliest tap
  int32_t extra = 0;
};

// A start and a size; a start of -1 where no position holds the column.
struct position_span {
  int32_t start = 0;
  int32_t size = 0;
};

class tap_layout {
 public:
  static constexpr int32_t k_tapsMax = 8;
  static constexpr size_t k_blockWords = 19;  // flag, tap count, pixels per tap, 8 pairs
  static constexpr int32_t k_noColumn = -1;

  // Reads the taps of the set, at most the first eight; a start or width never read or below 0
  // counts as 0, and positions beyond the sensor are left out of the map.
  void build(const xcmdset& set);

  int32_t tap_count() const { return static_cast<int32_t>(m_taps.size()); }
  std::span<const line_tap_record> taps() const { return m_taps; }
  int32_t width_sum() const { return m_widthSum; }
  const std::vector<int32_t>& pixel_map() const { return m_map; }

  // The grabber's block, sizes in binned pixels.
  std::array<int32_t, k_blockWords> layout_block(int32_t flag, int32_t pixelsPerTap, int32_t h) const;
  // Output columns p to p + s - 1 as sensor positions.
  position_span to_sensor(int32_t column, int32_t size) const;
  // Sensor positions as output columns; a span without output pixels has count 0 and the nearest
  // column after it, or before it, or none.
  position_span map_sensor_range(int32_t start, int32_t size) const;

 private:
  std::vector<line_tap_record> m_taps;
  int32_t m_widthSum = 0;
  std::vector<int32_t> m_map;
};

// The geometry of an aligned frame: rows, bytes per row, bytes per pixel and the binning.
struct aligned_geometry {
  int32_t height = 0;
  int32_t rowBytes = 0;
  int32_t pixelBytes = 1;
  xline_binning binning;
};

// Rewrites `frame` tap by tap: each tap's rows are the previous frame's from its line offset on,
// followed by the current frame's first rows. An offset is held to the height and no row copy runs
// past the row.
void assemble_aligned_rows(std::span<uint8_t> frame, std::span<const uint8_t> previous,
                           std::span<const uint8_t> current, const aligned_geometry& geometry,
                           std::span<const line_tap_record> taps);

}  // namespace zyra
