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

// The first entry of each property's four; the table holds twelve such blocks.
constexpr int32_t k_entriesEach = 4;
constexpr int32_t k_entryExposure = 0;
constexpr int32_t k_entryHpos = 4;
constexpr int32_t k_entryHsize = 8;
constexpr int32_t k_entryVpos = 12;
constexpr int32_t k_entryVsize = 16;
constexpr int32_t k_entryReadoutDirection = 20;
constexpr int32_t k_entryShiftDirection = 24;
constexpr int32_t k_entryContrastGain = 44;

struct byte_size_entry {
  int32_t entry;
  uint32_t index;
};
constexpr std::array<byte_size_entry, 4> k_byteSizes = {{
    {.entry = 28, .index = prop_index::image_framebytes},
    {.entry = 32, .index = prop_index::image_top_offset_bytes},
    {.entry = 36, .index = prop_index::buffer_framebytes},
    {.entry = 40, .index = prop_index::buffer_top_offset_bytes},
}};

bool is_split_frame_type(int32_t type) {
  return std::find(k_splitFrameTypes.begin(), k_splitFrameTypes.end(), type) != k_splitFrameTypes.end();
}

}  // namespace

void viewvexa::build_viewproperties() {
  if (is_split_frame_type(m_typeCode)) {
    if (!build_split_frame_copies()) return;
  } else if (m_typeCode == k_typeViewGains) {
    make_view_copies(k_entryExposure, prop_index::exposure_time, k_entriesEach, false);
    make_view_copies(k_entryContrastGain, prop_index::contrast_gain, k_entriesEach, false);
  } else {
    return;
  }
  for (const byte_size_entry& size : k_byteSizes) make_view_copies(size.entry, size.index, k_entriesEach, true);
}

// False when the camera keeps no per-view values at all: several channels, or no split view.
bool viewvexa::build_split_frame_copies() {
  const vexa_camstate& c = m_camstate;
  if (c.m_channelCount != 0) return false;
  if (c.m_cmdAMD.is_allowed('W')) {
    make_view_copies(k_entryExposure, prop_index::exposure_time, k_entriesEach, false);
  } else if (!c.m_cmdAMD.is_allowed('D') && !c.m_optionBits.has(output_option::split_view_possible)) {
    return false;
  }
  if (c.m_cmdSDH.is_supported()) {
    make_view_copies(k_entryHpos, prop_index::subarray_hpos, k_entriesEach, false);
    make_view_copies(k_entryHsize, prop_index::subarray_hsize, 2, false);
  }
  make_view_copies(k_entryVpos, prop_index::subarray_vpos, k_entriesEach, false);
  make_view_copies(k_entryVsize, prop_index::subarray_vsize, 2, false);
  if (c.m_cmdSRD.is_supported()) {
    make_view_copies(k_entryShiftDirection, prop_index::shiftroiv_direction, k_entriesEach, false);
  }
  if (c.m_cmdWRD.is_supported()) {
    make_view_copies(k_entryReadoutDirection, prop_index::readout_direction, k_entriesEach, false);
  }
  return true;
}

// `count` copies from `first`; the second of four carries the values of both views.
void viewvexa::make_view_copies(int32_t first, uint32_t index, int32_t count, bool byte_size) {
  const zyra_property* source = m_properties.device(index);
  if (source == nullptr) return;
  for (int32_t n = 0; n < count; ++n) {
    zyra_property* copy = new_viewproperty(first + n, *source);
    if (copy == nullptr || n != 1 || count != k_entriesEach) continue;
    copy->enable_twoviews(true);
    copy->change_attribute2(byte_size ? flags<prop_attr2>{prop_attr2::per_view_bytes} : flags<prop_attr2>{},
                            byte_size ? flags<prop_attr2>{} : flags<prop_attr2>{prop_attr2::per_view_bytes});
  }
}

}  // namespace zyra
