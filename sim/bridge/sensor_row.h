// A row of one sample a pixel as the simulated grabber writes it, in about a nanosecond a pixel: a
// tiny frame is made on the path from the grabber's frame to the host's wait.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/bridge/sensor_pattern.h"

namespace zyra::sim {

// Where a row of the image lies on the sensor: `columns` pixels on sensor line `y`, the first at
// sensor column `x` and each next one `step` columns on. The pixels from `ownColumns` on are the
// blank columns that a grabber adds after the camera's line.
struct sensor_row {
  int64_t x = 0;
  int32_t y = 0;
  int64_t step = 0;
  int32_t columns = 0;
  int32_t ownColumns = 0;
};

namespace detail {

// Five pixels apart the site comes back, and within one site a pixel's value grows by one a sensor
// column: the row is a count of steps, one pass the compiler turns into vector stores, to which a
// second pass adds each site's own start at a stride of five. The samples wrap as the rule's
// values do, and `mask` keeps them to their bits.
template <typename Sample>
void write_counted_row(uint8_t* line, const sensor_row& row, const std::array<uint32_t, k_patternSites>& starts,
                       uint32_t mask) {
  const auto step = static_cast<uint32_t>(row.step);
  for (int32_t column = 0; column < row.ownColumns; ++column) {
    const auto count = static_cast<Sample>(static_cast<uint32_t>(column) * step);
    std::memcpy(line + static_cast<std::ptrdiff_t>(column) * sizeof(Sample), &count, sizeof count);
  }
  for (int32_t site = 0; site < k_patternSites; ++site) {
    const uint32_t start = starts[static_cast<std::size_t>(site)];
    for (int32_t column = site; column < row.ownColumns; column += k_patternSites) {
      uint8_t* at = line + static_cast<std::ptrdiff_t>(column) * sizeof(Sample);
      Sample value;
      std::memcpy(&value, at, sizeof value);
      value = static_cast<Sample>((value + start) & mask);
      std::memcpy(at, &value, sizeof value);
    }
  }
  std::memset(line + static_cast<std::ptrdiff_t>(row.ownColumns) * sizeof(Sample), 0,
              static_cast<std::size_t>(row.columns - row.ownColumns) * sizeof(Sample));
}

}  // namespace detail

// Writes `row` of frame `frame` in samples of `sampleBytes` bytes kept to `bits`, each pixel the
// value `sensor_value` gives its sensor position, and the blank columns 0.
inline void write_sensor_row(uint8_t* line, const sensor_row& row, int64_t frame, int32_t bits, int32_t sampleBytes) {
  constexpr int32_t k_wholeWord = 32;
  // Each of the row's first five pixels, less the steps before it: what its site adds to the count.
  std::array<uint32_t, k_patternSites> starts{};
  for (int32_t site = 0; site < k_patternSites; ++site) {
    const uint32_t value = sensor_value(frame, row.x + site * row.step, row.y, k_wholeWord);
    starts[static_cast<std::size_t>(site)] = value - static_cast<uint32_t>(site) * static_cast<uint32_t>(row.step);
  }
  const uint32_t mask = bits >= k_wholeWord ? ~uint32_t{0} : (uint32_t{1} << bits) - 1;
  if (sampleBytes == 1) {
    detail::write_counted_row<uint8_t>(line, row, starts, mask);
  } else {
    detail::write_counted_row<uint16_t>(line, row, starts, mask);
  }
}

}  // namespace zyra::sim
