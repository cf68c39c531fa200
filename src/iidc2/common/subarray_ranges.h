// The subarray properties both IIDC2 generations publish from the sensor's limits: which of HPOS,
// HSIZE, VPOS and VSIZE the host may set, SUBARRAY MODE's choices, what takes effect, the ranges
// and, on two-view cameras, the ranges of each view's position copies; and BINNING as the host
// sees the camera's factors. What differs between the generations is a row.
#pragma once

#include <cstdint>
#include <functional>

#include "frames/image_format.h"
#include "iidc2/common/view_copies.h"
#include "viewcore/view_base.h"

namespace zyra {

// Which of the four per-view copies of a subarray position.
namespace subarray_copy_slot = iidc2_copy_slot;

struct subarray_range_rule {
  bool fixedRows = false;         // VPOS stays where it is, whatever the vertical step
  bool fixedHeight = false;       // VSIZE stays too
  bool verticalEffective = true;  // VPOS and VSIZE take effect with SUBARRAY MODE ON
  bool fixedColumns = false;      // HPOS and HSIZE stay where they are, whatever the steps
  // A position reaches as far as the last size step before the end of the line, not as far as
  // the camera's position limits say.
  bool positionsBeforeLastSize = false;
  int32_t heightDefault = 0;  // VSIZE's default; 0 the largest height
  bool modeOffOnOpen = true;  // SUBARRAY MODE starts OFF when the view opens
  // The camera switches between two areas of its own: the host sets none of the four, SUBARRAY
  // MODE offers ON alone, the positions are always in effect and the sizes keep their marks.
  bool cameraAreas = false;
};

// The per-view copy of HPOS or VPOS; none without copies.
using subarray_copy_lookup = std::function<zyra_property*(uint32_t index, size_t copy)>;

void publish_subarray_ranges(viewbase& view, const subarraylimits& limits, const subarray_range_rule& rule,
                             const subarray_copy_lookup& copyOf);

// What refuses a subarray or binning set before anything is stored: a property the host may not
// write, a value it does not take, a capture that runs or is not settled.
result refuse_subarray_set(viewbase& view, const zyra_property& property, double value);

// BINNING of a factor pair: the square factors as themselves, any other pair as 1.
int32_t shown_binning_value(int32_t horizontal, int32_t vertical);

}  // namespace zyra
