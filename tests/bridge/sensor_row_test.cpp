// The simulated grabber's row of one sample a pixel holds, pixel by pixel, what the sensor's rule
// gives each position: at every sample width, for bins of any size, rows read backwards or in odd
// steps, rows that start anywhere on the sensor, rows with blank columns after the camera's line,
// and frames whose higher digits and wraps show. It writes its own columns and no byte beyond.
#include "sim/bridge/sensor_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/bridge/sensor_pattern.h"

namespace zyra::sim {
namespace {

constexpr uint8_t k_untouched = 0xA5;
constexpr int32_t k_guardBytes = 8;

// The row as the plain rule writes it: each sensor pixel's value, then the blank columns' 0.
std::vector<uint8_t> by_rule(const sensor_row& row, int64_t frame, int32_t bits, int32_t sampleBytes) {
  std::vector<uint8_t> bytes(static_cast<size_t>(row.columns * sampleBytes + k_guardBytes), k_untouched);
  for (int32_t column = 0; column < row.columns; ++column) {
    const uint32_t value = column < row.ownColumns ? sensor_value(frame, row.x + column * row.step, row.y, bits) : 0;
    uint8_t* at = bytes.data() + static_cast<ptrdiff_t>(column) * sampleBytes;
    if (sampleBytes == 1) {
      *at = static_cast<uint8_t>(value);
    } else {
      const auto sample = static_cast<uint16_t>(value);
      std::memcpy(at, &sample, sizeof sample);
    }
  }
  return bytes;
}

struct width_case {
  int32_t bits;
  int32_t sampleBytes;
};

TEST(SensorRow, EveryPixelIsTheSensorsValue) {
  const width_case widths[] = {{8, 1}, {6, 1}, {10, 2}, {12, 2}, {14, 2}, {16, 2}};
  // Bins of 1 to 16, odd steps, rows read backwards (some past column 0), and a line whose pixels
  // all show one column.
  const int64_t steps[] = {1, 2, 4, 8, 16, 3, 7, -1, -2, -3, 0};
  const int64_t starts[] = {0, 1, 13, 2047};
  const int32_t lines[] = {0, 1, 7, 1023};
  const int32_t columnCounts[] = {1, 4, 5, 6, 64, 67};
  const int64_t frames[] = {0, 3, 17, 4097, 70000, (int64_t{1} << 20) + 5, int64_t{0x123456789}};
  for (const width_case& width : widths) {
    for (int64_t step : steps) {
      for (int64_t x : starts) {
        for (int32_t y : lines) {
          for (int32_t columns : columnCounts) {
            for (int32_t blank : {0, 3}) {
              const sensor_row row{.x = x,
                                   .y = y,
                                   .step = step,
                                   .columns = columns,
                                   .ownColumns = columns > blank ? columns - blank : 0};
              for (int64_t frame : frames) {
                std::vector<uint8_t> written(static_cast<size_t>(columns * width.sampleBytes + k_guardBytes),
                                             k_untouched);
                write_sensor_row(written.data(), row, frame, width.bits, width.sampleBytes);
                ASSERT_EQ(written, by_rule(row, frame, width.bits, width.sampleBytes))
                    << width.bits << " bits, step " << step << ", from (" << x << ", " << y << "), " << columns
                    << " columns, " << blank << " blank, frame " << frame;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zyra::sim
