/*
 * Turns a host's orientation and rotation choice into one of the eight codes, merges that code
 * with what the device already delivers, and expresses the result as affine coefficients for
 * placing pixels. The first two steps are table lookups; the last gives coefficients that a copier
 * can apply to every pixel without branching on the code. Nothing here keeps state.
 */
#include "frames/orientation.h"

#include <array>

namespace zyra {
namespace {

using enum orientation;

// Rows: the orientation choice (NORMAL, MIRROR, FLIP); columns: 0, 90, 180 and 270 degrees.
constexpr std::array<std::array<orientation, 4>, 3> choice_codes{{
    {normal, turn_right, half_turn, turn_left},
    {mirror, turn_right_flip, flip, transpose},
    {flip, transpose, mirror, turn_right_flip},
}};

// A requested code applied to a delivered code that is not transposed (rows 0 to 3).
constexpr std::array<std::array<uint8_t, orientation_count>, 4> composed_codes{{
    {0, 1, 2, 3, 4, 5, 6, 7},
    {1, 0, 3, 2, 5, 4, 7, 6},
    {2, 3, 0, 1, 7, 6, 5, 4},
    {3, 2, 1, 0, 6, 7, 4, 5},
}};

}  // namespace

// The choice counts as applied before the clockwise rotation: mirror (2) with 90 degrees reads
// choice_codes[1][1], turn_right_flip.
orientation orientation_from_choice(int32_t choice, int32_t rotation_degrees) {
  if (choice < static_cast<int32_t>(orientation_choice::normal) ||
      choice > static_cast<int32_t>(orientation_choice::flip))
    return normal;
  int32_t quarter = 0;
  switch (rotation_degrees) {
    case 0:
      quarter = 0;
      break;
    case 90:
      quarter = 1;
      break;
    case 180:
      quarter = 2;
      break;
    case 270:
      quarter = 3;
      break;
    default:
      return normal;
  }
  return choice_codes[choice - 1][quarter];
}

orientation compose_orientation(orientation delivered, orientation requested) {
  // Besides keeping the delivered image as it is, this return holds the row index to 0 to 3, the
  // only rows composed_codes has.
  if (orientation_transposes(delivered)) return delivered;
  return static_cast<orientation>(composed_codes[static_cast<uint8_t>(delivered)][static_cast<uint8_t>(requested)]);
}

// `width` and `height` are those of the source window, before any transposing. With 640 x 480 and
// turn_right, pixel (0, 0) lands at row 0, column 479.
orientation_map map_orientation(orientation code, int32_t width, int32_t height) {
  const int32_t last_col = width - 1;
  const int32_t last_row = height - 1;
  switch (code) {
    case normal:
      return {0, 1, 0, 0, 0, 1};
    case mirror:
      return {0, 1, 0, last_col, 0, -1};
    case flip:
      return {last_row, -1, 0, 0, 0, 1};
    case half_turn:
      return {last_row, -1, 0, last_col, 0, -1};
    case turn_right:
      return {0, 0, 1, last_row, -1, 0};
    case turn_right_flip:
      return {last_col, 0, -1, last_row, -1, 0};
    case turn_left:
      return {last_col, 0, -1, 0, 1, 0};
    case transpose:
      return {0, 0, 1, 0, 1, 0};
  }
  return {0, 1, 0, 0, 0, 1};
}

orientation_map map_orientation_bottom_up(orientation code, int32_t width, int32_t height) {
  orientation_map map = map_orientation(code, width, height);
  // A transposing code makes the source width the destination's height, so the flip has to count
  // from that.
  const int32_t dest_height = orientation_transposes(code) ? width : height;
  map.row0 = dest_height - 1 - map.row0;
  map.row_per_r = -map.row_per_r;
  map.row_per_c = -map.row_per_c;
  return map;
}

}  // namespace zyra
