// Image orientation as the frame path sees it: the eight codes (mirror, flip, quarter turns and
// their mixes), how a window's pixel moves under each, and how the orientation a host asks for
// combines with the one a camera already delivers. Codes 4 to 7 transpose: width and height swap.
#pragma once

#include <cstdint>

namespace zyra {

// Orientation codes 0 to 7. The frame-data form carries them in bits 16-18, an image format's
// code in bits 24-26.
enum class orientation : uint8_t {
  normal = 0,
  mirror = 1,           // columns reversed
  flip = 2,             // rows reversed
  half_turn = 3,        // both
  turn_right = 4,       // a quarter turn clockwise
  turn_right_flip = 5,  // a quarter turn, then rows reversed
  turn_left = 6,        // a quarter turn anticlockwise
  transpose = 7,        // rows become columns
};
inline constexpr int32_t orientation_count = 8;

constexpr bool orientation_transposes(orientation code) { return static_cast<uint8_t>(code) >= 4; }

// The OUTPUT DATA ORIENTATION choices that turn into a code.
enum class orientation_choice : int32_t { normal = 1, mirror = 2, flip = 3 };

// The code of an OUTPUT DATA ORIENTATION choice and an OUTPUT DATA ROTATION in degrees; any other
// choice (ROTATE included) or angle gives `normal`.
orientation orientation_from_choice(int32_t choice, int32_t rotation_degrees);

// What a host asks for (`requested`) applied to what the device delivers (`delivered`). A delivered
// image that is transposed already stays as it is.
orientation compose_orientation(orientation delivered, orientation requested);

// Where the pixel at row r, column c of a window `width` x `height` lands, as affine coefficients:
// destination row = row0 + row_per_r * r + row_per_c * c, and likewise for the column.
struct orientation_map {
  int32_t row0;
  int32_t row_per_r;
  int32_t row_per_c;
  int32_t col0;
  int32_t col_per_r;
  int32_t col_per_c;

  int64_t dest_row(int64_t r, int64_t c) const { return row0 + row_per_r * r + row_per_c * c; }
  int64_t dest_col(int64_t r, int64_t c) const { return col0 + col_per_r * r + col_per_c * c; }
};
orientation_map map_orientation(orientation code, int32_t width, int32_t height);

// The same map followed by a vertical flip of the destination (bitmaps are stored bottom-up).
orientation_map map_orientation_bottom_up(orientation code, int32_t width, int32_t height);

}  // namespace zyra
