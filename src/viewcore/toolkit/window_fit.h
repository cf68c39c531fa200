// The grabber's window around a line sensor's image, one axis at a time: where the full frame
// starts and how wide it is, on the grid of the subarray limits. All in binned pixels and 64 bits.
#pragma once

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

}  // namespace zyra
