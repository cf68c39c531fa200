// Display bitmaps for the older host calls: a frame mapped through a 65,536-entry table onto 8-bit
// screen values, written bottom-up as one byte a pixel or three (blue, green, red).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zyra {

inline constexpr std::size_t display_table_size = 65536;
using display_table = std::array<uint8_t, display_table_size>;

// The linear map of sample values `input_low` to `input_high` onto `output_low` to `output_high`.
struct display_ramp {
  int32_t input_low;
  int32_t input_high;
  uint8_t output_low;
  uint8_t output_high;
};

// Fills the table: output low below the input range, output high from its top on, a truncated
// linear ramp between. The input range may lie partly outside the table; only 0 to 65,535 exist.
void build_display_ramp(display_table& table, const display_ramp& ramp);

// The rows a converter reads and writes. The first source row lands in the last destination row.
struct display_rows {
  uint8_t* destination;
  int64_t destination_row_bytes;
  const uint8_t* source;
  int64_t source_row_bytes;
  int32_t width;
  int32_t height;
};

using display_converter = void (*)(const display_rows& rows, const display_table& table);

// Three samples a pixel, written in reversed order (blue first) through the table.
void display_rgb16_swap(const display_rows& rows, const display_table& table);
// Three 8-bit samples a pixel, reversed, taken as they are.
void display_rgb8_swap(const display_rows& rows, const display_table& table);
void display_rgb16(const display_rows& rows, const display_table& table);
void display_rgb8(const display_rows& rows, const display_table& table);
// One sample a pixel, repeated into three equal bytes.
void display_grey16_rgb(const display_rows& rows, const display_table& table);
void display_grey8_rgb(const display_rows& rows, const display_table& table);
// One sample a pixel into one byte.
void display_grey16(const display_rows& rows, const display_table& table);
void display_grey8(const display_rows& rows, const display_table& table);

}  // namespace zyra
