#include "iidc2/common/view_copies.h"

#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

struct view_copy_row {
  size_t first;
  uint32_t index;
  bool byteSize;  // each view counts its own bytes
};
constexpr view_copy_row k_viewCopies[] = {
    {.first = iidc2_copy_slot::exposure_time, .index = prop_index::exposure_time, .byteSize = false},
    {.first = iidc2_copy_slot::subarray_hpos, .index = prop_index::subarray_hpos, .byteSize = false},
    {.first = iidc2_copy_slot::subarray_vpos, .index = prop_index::subarray_vpos, .byteSize = false},
    {.first = iidc2_copy_slot::readout_direction, .index = prop_index::readout_direction, .byteSize = false},
    {.first = iidc2_copy_slot::image_framebytes, .index = prop_index::image_framebytes, .byteSize = true},
    {.first = iidc2_copy_slot::image_top_offset_bytes, .index = prop_index::image_top_offset_bytes, .byteSize = true},
    {.first = iidc2_copy_slot::buffer_framebytes, .index = prop_index::buffer_framebytes, .byteSize = true},
    {.first = iidc2_copy_slot::buffer_top_offset_bytes, .index = prop_index::buffer_top_offset_bytes, .byteSize = true},
};

}  // namespace

void build_iidc2_view_copies(viewbase& view) {
  for (const view_copy_row& row : k_viewCopies) {
    const zyra_property* source = view.m_properties.device(row.index);
    if (source == nullptr) continue;
    for (size_t n = 0; n < iidc2_copy_slot::copies_each; ++n) {
      zyra_property* copy = view.new_viewproperty(static_cast<int32_t>(row.first + n), *source);
      if (copy == nullptr || n != iidc2_copy_slot::both) continue;
      copy->enable_twoviews(true);
      copy->change_attribute2(row.byteSize ? flags<prop_attr2>{prop_attr2::per_view_bytes} : flags<prop_attr2>{},
                              row.byteSize ? flags<prop_attr2>{} : flags<prop_attr2>{prop_attr2::per_view_bytes});
    }
  }
}

zyra_property* iidc2_view_copy(viewbase& view, uint32_t index, size_t copy) {
  if (copy >= iidc2_copy_slot::copies_each) return nullptr;
  for (const view_copy_row& row : k_viewCopies) {
    if (row.index == index) return view.m_properties.view_copy(row.first + copy);
  }
  return nullptr;
}

}  // namespace zyra
