// Replacing listed defect pixels by the mean of their usable neighbours. The replacement reads only
// neighbours that are no defects, so a correction in place gives the same image as one into a copy.
#pragma once

#include <array>
#include <optional>

#include "imageops/defect_map.h"
#include "imageops/image.h"

namespace zyra {

struct neighbour_step {
  neighbour_side bit;
  int32_t dx;
  int32_t dy;
};

inline constexpr std::array<neighbour_step, 4> direct_neighbours{{
    {neighbour_side::above, 0, -1},
    {neighbour_side::left, -1, 0},
    {neighbour_side::right, 1, 0},
    {neighbour_side::below, 0, 1},
}};
inline constexpr std::array<neighbour_step, 4> diagonal_neighbours{{
    {neighbour_side::upper_left, -1, -1},
    {neighbour_side::upper_right, 1, -1},
    {neighbour_side::lower_left, -1, 1},
    {neighbour_side::lower_right, 1, 1},
}};

// The mean of the neighbours that the entry names and the image holds: a column at or beyond the
// width, or a row below the last one, is not used. Nothing when no neighbour is left.
// value(dx, dy) gives the neighbour's value as a double.
template <class Value>
std::optional<double> neighbour_mean(const row_defect& entry, int32_t width, bool has_row_below, Value&& value) {
  constexpr flags<neighbour_side> direct =
      neighbour_side::above | neighbour_side::left | neighbour_side::right | neighbour_side::below;
  const auto& steps = entry.neighbours.has_any(direct) ? direct_neighbours : diagonal_neighbours;
  double sum = 0;
  int32_t used = 0;
  for (const neighbour_step& n : steps) {
    if (!entry.neighbours.has(n.bit)) continue;
    if (entry.column + n.dx >= width || (n.dy > 0 && !has_row_below)) continue;
    sum += value(n.dx, n.dy);
    ++used;
  }
  if (used == 0) return std::nullopt;
  return sum / used;
}

// The defect correction of a camera frame: as imagebuf::correct_defects, but a value stored into an
// 8- or 16-bit pixel is limited to its range instead of keeping its low bits.
result correct_defects_limited(imagebuf& dst, const defectmap& map, const imagebuf& src);

}  // namespace zyra
