// The per-view copies of a two-view camera, alike in both IIDC2 generations: for each property
// that holds a value per view, four copies in the view-copy table (the whole frame, both views
// together, view 1 and view 2), one after the other from the property's first slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewcore/view_base.h"

namespace zyra {

// Where each property's four copies begin in the view-copy table, and which of the four.
namespace iidc2_copy_slot {
inline constexpr size_t exposure_time = 0;
inline constexpr size_t subarray_hpos = 4;
inline constexpr size_t subarray_vpos = 12;
inline constexpr size_t readout_direction = 20;
inline constexpr size_t image_framebytes = 28;
inline constexpr size_t image_top_offset_bytes = 32;
inline constexpr size_t buffer_framebytes = 36;
inline constexpr size_t buffer_top_offset_bytes = 40;
inline constexpr size_t copies_each = 4;
inline constexpr size_t single = 0;  // the whole frame, while it shows one view
inline constexpr size_t both = 1;    // both views together
inline constexpr size_t view1 = 2;
inline constexpr size_t view2 = 3;
}  // namespace iidc2_copy_slot

// The image formats with two image areas, in the camera's image format capability word.
inline constexpr uint32_t iidc2_two_view_formats = 0x4 | 0x8;

// The copies of every per-view property the view has. The copy of both views carries the two
// views; a byte count's view copies count each view's own bytes.
void build_iidc2_view_copies(viewbase& view);

// Copy `copy` of the property at `index`; none where the property has no copies or none was built.
zyra_property* iidc2_view_copy(viewbase& view, uint32_t index, size_t copy);

}  // namespace zyra
