#include "viewcore/toolkit/window_fit.h"

#include <algorithm>
#include <cmath>

#include "viewcore/property.h"

namespace zyra {

namespace {

int64_t round_up(int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; }
int64_t round_down(int64_t value, int64_t step) { return step > 0 ? value / step * step : value; }

}  // namespace

window_span fit_window_across(int64_t begin, int64_t end, int64_t full, const window_grid& grid) {
  if (grid.positionStep == 0)
    return grid.sizeStep == 0 ? window_span{0, full} : window_span{0, round_up(end, grid.sizeStep)};
  // A position grid without a size grid: the window runs on to the end of the line.
  if (grid.sizeStep == 0) {
    const int64_t start = round_down(begin, grid.positionStep);
    return {start, full - start};
  }
  if (end == grid.sizeMin) return {0, grid.sizeMin};
  window_span window{round_down(begin, grid.positionStep), 0};
  window.size = std::max(round_up(end - window.start, grid.sizeStep), grid.sizeMin);
  if (grid.alignment > 0) {
    const int64_t last = round_up(grid.sizeMax, grid.alignment);
    if (window.start + window.size > last) window.start = last - window.size;
  }
  if (window.start + window.size > grid.sizeMax) return {0, full};
  return window;
}

window_span fit_window_down(int64_t begin, int64_t end, int64_t full, const window_grid& grid) {
  if (grid.positionStep == 0 && grid.sizeStep > 0) return {0, round_up(end, grid.sizeStep)};
  if (grid.positionStep > 0 && grid.sizeStep == 0) {
    const int64_t start = round_down(begin, grid.positionStep);
    return {start, full - start};
  }
  return {0, full};
}

std::array<window_span, 2> split_at_unit(int64_t position, int64_t size, int64_t unitWidth) {
  if (position >= unitWidth) return {window_span{0, 0}, {position - unitWidth, std::min(size, unitWidth)}};
  if (position + size > unitWidth)
    return {window_span{position, unitWidth - position}, {0, std::min(position + size - unitWidth, unitWidth)}};
  return {window_span{position, size}, {0, 0}};
}

void show_unit_windows(zyra_property* hpos, zyra_property* hsize, int64_t unitWidth) {
  if (hpos == nullptr || hsize == nullptr || hpos->elements().size() < 2 || hsize->elements().size() < 2) return;
  const std::array<window_span, 2> units =
      split_at_unit(static_cast<int64_t>(std::trunc(hpos->get_value())),
                    static_cast<int64_t>(std::trunc(hsize->get_value())), unitWidth);
  for (size_t i = 0; i < units.size(); ++i) {
    hpos->elements()[i]->set_value(static_cast<double>(units[i].start));
    hsize->elements()[i]->set_value(static_cast<double>(units[i].size));
  }
}

}  // namespace zyra
