// The split-frame models carry the directions of both views in one letter ("WRD" for the readout,
// "SRD" for the shift of the region): 'F' both forward, 'B' both backward, 'C' view 1 forward and
// view 2 backward, 'D' the reverse. A host sets one view at a time, so a set starts from the pair
// that the present letter gives and replaces one half.
#pragma once

#include <cstdint>

#include "vexa/driver/group_context.h"

namespace zyra {

// The direction of each view, as READOUT DIRECTION values: 1 forward, 2 backward.
struct view_direction_pair {
  int32_t first = 1;
  int32_t second = 1;
  bool differ() const { return first != second; }
  bool operator==(const view_direction_pair&) const = default;
};

// The pair that `letter` carries; a letter outside 'F', 'B', 'C', 'D' gives `unknown`. The readings
// take an unknown letter for both forward, the sets for both backward.
view_direction_pair directions_of_letter(int32_t letter, view_direction_pair unknown);

// The pair with view 1 (`view` 1) or view 2 (`view` 2) replaced, or both for any other view.
view_direction_pair with_view_direction(view_direction_pair present, int32_t view, int32_t direction);

// The letter of a pair; a direction other than backward counts as forward.
char letter_of_directions(view_direction_pair pair);

// Shows a pair in the per-view copies: view 1 and view 2 their own direction, the copy of both
// `both_value`, marked when the views differ. Copies that the model does not keep are skipped.
void show_view_directions(const view_copies& copies, view_direction_pair pair, int32_t both_value, bool force);

}  // namespace zyra
