// The per-view copies of the properties that hold a value for each view of a split frame. Each
// property takes four entries of the view-copy table: the first is what the base view reads
// outside split view, the second carries the values of both views, the others are plain copies.
#include <algorithm>
#include <array>

#include "vexa/driver/vexa_view.h"

namespace zyra {
namespace {

// The camera types whose split frames keep per-view exposures and windows, and the one type that
// keeps per-view exposures and gains.
constexpr std::array<int32_t, 3> k_splitFrameTypes = {102, 105, 118};
constexpr int32_t k_typeViewGains = 126;

struct byte_size_entry {
  view_copy_block entry;
  uint32_t index;
};
constexpr std::array<byte_size_entry, 4> k_byteSizes = {{
    {.entry = view_copy_block::image_framebytes, .index = prop_index::image_framebytes},
    {.entry = view_copy_block::image_top_offset_bytes, .index = prop_index::image_top_offset_bytes},
    {.entry = view_copy_block::buffer_framebytes, .index = prop_index::buffer_framebytes},
    {.entry = view_copy_block::buffer_top_offset_bytes, .index = prop_index::buffer_top_offset_bytes},
}};

bool is_split_frame_type(int32_t type) {
  return std::find(k_splitFrameTypes.begin(), k_splitFrameTypes.end(), type) != k_splitFrameTypes.end();
}

}  // namespace

void viewvexa::build_viewproperties() {
  if (is_split_frame_type(m_typeCode)) {
    if (!build_split_frame_copies()) return;
  } else if (m_typeCode == k_typeViewGains) {
    make_view_copies(view_copy_block::exposure_time, prop_index::exposure_time, k_view_copies_each, false);
    make_view_copies(view_copy_block::contrast_gain, prop_index::contrast_gain, k_view_copies_each, false);
  } else {
    return;
  }
  for (const byte_size_entry& size : k_byteSizes) make_view_copies(size.entry, size.index, k_view_copies_each, true);
}

// False when the camera keeps no per-view values at all: several channels, or no split view.
bool viewvexa::build_split_frame_copies() {
  const vexa_camstate& c = m_camstate;
  if (c.m_channelCount != 0) return false;
  if (c.m_cmdAMD.is_allowed('W')) {
    make_view_copies(view_copy_block::exposure_time, prop_index::exposure_time, k_view_copies_each, false);
  } else if (!c.m_cmdAMD.is_allowed('D') && !c.m_optionBits.has(output_option::split_view_possible)) {
    return false;
  }
  if (c.m_cmdSDH.is_supported()) {
    make_view_copies(view_copy_block::subarray_hpos, prop_index::subarray_hpos, k_view_copies_each, false);
    make_view_copies(view_copy_block::subarray_hsize, prop_index::subarray_hsize, 2, false);
  }
  make_view_copies(view_copy_block::subarray_vpos, prop_index::subarray_vpos, k_view_copies_each, false);
  make_view_copies(view_copy_block::subarray_vsize, prop_index::subarray_vsize, 2, false);
  if (c.m_cmdSRD.is_supported()) {
    make_view_copies(view_copy_block::shiftroiv_direction, prop_index::shiftroiv_direction, k_view_copies_each, false);
  }
  if (c.m_cmdWRD.is_supported()) {
    make_view_copies(view_copy_block::readout_direction, prop_index::readout_direction, k_view_copies_each, false);
  }
  return true;
}

// `count` copies from `first`; the second of four carries the values of both views.
void viewvexa::make_view_copies(view_copy_block block, uint32_t index, int32_t count, bool byte_size) {
  const auto first = static_cast<int32_t>(block);
  const zyra_property* source = m_properties.device(index);
  if (source == nullptr) return;
  for (int32_t n = 0; n < count; ++n) {
    zyra_property* copy = new_viewproperty(first + n, *source);
    if (copy == nullptr || n != 1 || count != k_view_copies_each) continue;
    copy->enable_twoviews(true);
    copy->change_attribute2(byte_size ? flags<prop_attr2>{prop_attr2::per_view_bytes} : flags<prop_attr2>{},
                            byte_size ? flags<prop_attr2>{} : flags<prop_attr2>{prop_attr2::per_view_bytes});
  }
}

}  // namespace zyra
