/*
 * Turns the tap values cached in the command set into a table of taps and a map from sensor
 * position to output column, then answers questions from both. build must run first, and again
 * whenever the cached values change, because the lookups and the grabber's block read only what it
 * stored. The row assembly stands apart: it takes the tap records and two source frames from its
 * caller and keeps no state.
 */
#include "linesensor/gen1/tap_layout.h"

#include <algorithm>
#include <cstring>

#include "linesensor/gen1/commands/command_set.h"

namespace zyra {

namespace {

constexpr int32_t k_mostOffset = 65535;
constexpr int32_t k_lastDigitalMethod = 6;

int32_t read_or_zero(int32_t value) { return std::max(0, value); }

}  // namespace

// With "BG", only methods 1 to 6 double the horizontal factor: factors 2 and 4 with method 3 give
// h 4 and v 4. Without "BG", any method but 0 gives h 2, and v stays 1.
xline_binning current_binning(const xcmdset& set) {
  const bool digital = set.m_cmdOM.is_readable();
  const int32_t method = set.m_cmdOM.value();
  xline_binning factors;
  if (set.m_cmdBG.is_readable()) {
    factors.h = set.m_cmdBG.value(0);
    if (digital && method >= 1 && method <= k_lastDigitalMethod) factors.h *= 2;
    factors.v = set.m_cmdBG.value(1);
  } else {
    factors.h = digital && method != 0 ? 2 : 1;
  }
  return factors;
}

void tap_layout::build(const xcmdset& set) {
  const int32_t count = std::clamp(set.m_tapCount, 0, k_tapsMax);
  m_taps.assign(static_cast<size_t>(count), {});
  m_widthSum = 0;
  int32_t earliest = k_mostOffset;
  for (int32_t i = 0; i < count; ++i) {
    line_tap_record& tap = m_taps[static_cast<size_t>(i)];
    tap = {.start = read_or_zero(set.m_cmdPS.tap_value(i)),
           .width = read_or_zero(set.m_cmdPL.tap_value(i)),
           .offset = set.m_cmdPY.tap_value(i),
           .extra = set.m_cmdPO.tap_value(i)};
    m_widthSum += tap.width;
    earliest = std::min(earliest, tap.offset);
  }
  // Only a negative minimum shifts the offsets: -4, 0 and 8 become 0, 4 and 12, while 3 and 5 stay
  // as they are.
  if (count > 0 && earliest < 0)
    for (line_tap_record& tap : m_taps) tap.offset -= earliest;

  const int32_t width = std::max(0, set.m_sensorWidth);
  m_map.assign(static_cast<size_t>(width), k_noColumn);
  int32_t column = 0;
  for (int32_t i = 0; i < count; ++i) {
    const line_tap_record& tap = m_taps[static_cast<size_t>(i)];
    const int64_t first = int64_t{i} * set.m_pixelsPerTap + tap.start;
    // The column advances even where the position falls outside the sensor, so the columns of
    // later taps still match their place in the output row. With 100 pixels per tap, start 10 and
    // width 80, tap 1 puts column 80 at position 110.
    for (int32_t j = 0; j < tap.width; ++j, ++column) {
      const int64_t position = first + j;
      if (position >= 0 && position < width) m_map[static_cast<size_t>(position)] = column;
    }
  }
}

std::array<int32_t, tap_layout::k_blockWords> tap_layout::layout_block(int32_t flag, int32_t pixelsPerTap,
                                                                       int32_t h) const {
  const int32_t divisor = std::max(1, h);
  std::array<int32_t, k_blockWords> block{};
  block[0] = flag;
  block[1] = tap_count();
  block[2] = pixelsPerTap / divisor;
  // Eight taps fill words 3 to 18, the end of the block; with fewer, the remaining pairs stay 0.
  for (size_t k = 0; k < m_taps.size(); ++k) {
    block[3 + 2 * k] = m_taps[k].start / divisor;
    block[4 + 2 * k] = m_taps[k].width / divisor;
  }
  return block;
}

// Finds the two end columns separately, so the span includes unused pixels between taps. In the
// layout above, columns 79 and 80 lie at 89 and 110, giving start 89 and size 22. A last column
// without a position gives size 0.
position_span tap_layout::to_sensor(int32_t column, int32_t size) const {
  auto position_of = [this](int64_t wanted) -> int32_t {
    const auto found = std::find(m_map.begin(), m_map.end(), wanted);
    return found == m_map.end() ? k_noColumn : static_cast<int32_t>(found - m_map.begin());
  };
  position_span span{.start = position_of(column), .size = 0};
  if (size > 0) {
    const int32_t end = position_of(int64_t{column} + size - 1);
    if (end != k_noColumn) span.size = end - span.start + 1;
  }
  return span;
}

position_span tap_layout::map_sensor_range(int32_t start, int32_t size) const {
  const auto width = static_cast<int64_t>(m_map.size());
  auto entry = [&](int64_t position) {
    return position >= 0 && position < width ? m_map[static_cast<size_t>(position)] : k_noColumn;
  };
  if (size >= 1) {
    int32_t first = k_noColumn;
    int32_t last = k_noColumn;
    // Positions without a column are skipped: 85 to 114 in the same layout give columns 75 to 84,
    // size 10.
    for (int64_t p = start; p < int64_t{start} + size; ++p) {
      const int32_t column = entry(p);
      if (column < 0) continue;
      if (first < 0) first = column;
      last = column;
    }
    if (first >= 0) return {.start = first, .size = last - first + 1};
  }
  // Reached for an empty range or one wholly in a gap. Position 95 finds the next used one, 110,
  // and returns column 80 with size 0.
  for (int64_t p = std::max<int64_t>(start, 0); p < width; ++p)
    if (entry(p) >= 0) return {.start = entry(p), .size = 0};
  for (int64_t p = std::min<int64_t>(start, width - 1); p >= 0; --p)
    if (entry(p) >= 0) return {.start = entry(p), .size = 0};
  return {.start = k_noColumn, .size = 0};
}

// The frame must not overlap either source, since the rows are copied with memcpy.
void assemble_aligned_rows(std::span<uint8_t> frame, std::span<const uint8_t> previous,
                           std::span<const uint8_t> current, const aligned_geometry& geometry,
                           std::span<const line_tap_record> taps) {
  const int64_t rows = geometry.height;
  const int64_t rowBytes = geometry.rowBytes;
  const int64_t frameBytes = rows * rowBytes;
  if (rows <= 0 || rowBytes <= 0 || std::ssize(frame) < frameBytes || std::ssize(previous) < frameBytes ||
      std::ssize(current) < frameBytes)
    return;
  const int32_t h = std::max(1, geometry.binning.h);
  const int32_t v = std::max(1, geometry.binning.v);
  int64_t x = 0;
  for (const line_tap_record& tap : taps) {
    const int64_t offset = int64_t{geometry.pixelBytes} * x;
    const int64_t w = tap.width / h;
    x += w;
    if (offset >= rowBytes) break;
    const auto n = static_cast<size_t>(std::min(int64_t{geometry.pixelBytes} * w, rowBytes - offset));
    // With 100 rows, an offset of 32 and v 2, the lag is 16: rows 0 to 83 come from previous rows
    // 16 to 99, and rows 84 to 99 from current rows 0 to 15.
    const int64_t lag = std::clamp<int64_t>(tap.offset / v, 0, rows);
    for (int64_t row = 0; row < rows; ++row) {
      const bool fromPrevious = row < rows - lag;
      const int64_t source = fromPrevious ? row + lag : row - (rows - lag);
      const uint8_t* from = (fromPrevious ? previous : current).data() + source * rowBytes + offset;
      std::memcpy(frame.data() + row * rowBytes + offset, from, n);
    }
  }
}

}  // namespace zyra
