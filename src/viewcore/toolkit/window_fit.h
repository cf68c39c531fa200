// The grabber's window around a line sensor's image, one axis at a time: where the full frame
// starts and how wide it is, on the grid of the subarray limits. All in binned pixels and 64 bits.
#pragma once

#include <array>
#include <cstdint>

namespace zyra {

// One axis of the window.
struct window_span {
  int64_t start = 0;
  int64_t size = 0;
};

// The grid of one axis, from the subarray limits; the alignment (the limits' width alignment) is
// the unit the widest window ends on.
struct window_grid {
  int64_t positionStep = 0;
  int64_t sizeStep = 0;
  int64_t sizeMin = 0;
  int64_t sizeMax = 0;
  int64_t alignment = 0;
};

// The horizontal window around the image [begin, end), on a line `full` pixels wide.
window_span fit_window_across(int64_t begin, int64_t end, int64_t full, const window_grid& grid);
// The vertical window around the image [begin, end), on a frame `full` lines high.
window_span fit_window_down(int64_t begin, int64_t end, int64_t full, const window_grid& grid);

// A window along the line of a sensor of two units side by side, each `unitWidth` pixels wide, as
// each unit sees it: (start, size) in the first unit, then in the second.
std::array<window_span, 2> split_at_unit(int64_t position, int64_t size, int64_t unitWidth);

class zyra_property;
// SUBARRAY HPOS and HSIZE show each unit's share of the window in their first two elements.
void show_unit_windows(zyra_property* hpos, zyra_property* hsize, int64_t unitWidth);

}  // namespace zyra
