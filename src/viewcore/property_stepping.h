// Stepping a value through the values a property allows: a sorted list of values, or an even grid
// from the minimum to the maximum. Cameras that round in single precision step the same grid with
// floats and a few differences of their own; both precisions share one walk.
#pragma once

#include <cstdint>
#include <span>

namespace zyra {

// Moves `x` by n entries of an ascending table of reals without duplicates, as `intset::step` does
// for whole values; n = 0 succeeds only when `x` is in the table. A value between entries counts
// its neighbours as the first steps down and up. False leaves `x` unchanged.
template <typename Value>
bool step_sorted(std::span<const Value> list, Value& x, int32_t n) {
  size_t at = 0;
  while (at < list.size() && list[at] < x) ++at;
  const bool found = at < list.size() && list[at] == x;
  const int64_t from = static_cast<int64_t>(at);
  const int64_t target = found ? from + n : from + n - (n > 0 ? 1 : 0);
  if ((!found && n == 0) || target < 0 || target >= static_cast<int64_t>(list.size())) return false;
  x = list[static_cast<size_t>(target)];
  return true;
}

// An even grid of allowed values from `min` to `max`.
struct step_grid {
  double min = 0;
  double max = 0;
  double step = 0;
  // Snap upwards onto the grid instead of counting the snap as a step.
  bool roundUp = false;
  // Whole steps are on the grid when they are multiples of the step, as validity tests them for
  // such properties; the walk from there still counts from the minimum.
  bool onGridFromZero = false;
};

// Moves `x` by n grid values (n = 0 only snaps it); false when the walk leaves the grid, and
// then `x` is unchanged.
bool step_on_grid(const step_grid& grid, double& x, int32_t n);
bool step_on_grid_single(const step_grid& grid, double& x, int32_t n);

}  // namespace zyra
