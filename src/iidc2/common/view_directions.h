// READOUT DIRECTION of a camera that shows two views: the camera reads each view forward or
// backward, and one direction type names the pair. Both IIDC2 generations split the type into the
// views' directions, combine a pair into its type and keep the views' copies of the property.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "iidc2/common/view_copies.h"
#include "viewcore/property.h"
#include "viewcore/view_base.h"

namespace zyra {

// Which of READOUT DIRECTION's four per-view copies.
namespace view_direction_slot = iidc2_copy_slot;

struct iidc2_direction_pair {
  int32_t view1 = 0;
  int32_t view2 = 0;
};

// The views' directions of direction types 1 to 4; none for any other type.
std::optional<iidc2_direction_pair> direction_pair_of(std::optional<int32_t> type);
// Both views forward where the type names no pair.
iidc2_direction_pair split_direction_type(std::optional<int32_t> type);
// The type of a pair of FORWARD and BACKWARD; none for any other direction.
std::optional<int32_t> combined_direction_type(iidc2_direction_pair pair);

struct view_direction_copies {
  zyra_property* single = nullptr;
  zyra_property* both = nullptr;
  zyra_property* view1 = nullptr;
  zyra_property* view2 = nullptr;
};
// Each view's copy takes its direction; the copy of both views their common one, or FORWARD with
// its extra flag set where they differ.
void store_direction_copies(const view_direction_copies& copies, iidc2_direction_pair pair);

// READOUT DIRECTION's choices, readable and writable with two or more: on the property itself
// without per-view copies; else the attribute on every copy and the list on the copy in use, and
// with two views on each view's copy too.
void publish_direction_choices(viewbase& view, zyra_property& readout, const view_direction_copies& copies,
                               bool twoViews, std::span<const int32_t> choices);

}  // namespace zyra
