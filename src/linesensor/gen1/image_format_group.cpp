// The image format of a line sensor: sizes and bytes follow the binned regions, the bit depth is
// the camera's output, and the stamp producers say who stamps its frames. The frame width is the
// line; its height the bundle, the pace table's lines, or the sensor's lines in the frame modes.
#include <algorithm>
#include <array>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {

namespace {

namespace pi = prop_index;

// Who stamps the frames, by the registry's image-stamp choice.
struct stamp_producers {
  int32_t time;
  int32_t frame;
};

}  // namespace

// A line of fixed width may still be cut: the sizes reach down to one pixel, or to the largest
// binning's pixel where that is less.
void viewxline::widen_size_ranges() {
  const xcmdset& s = m_cmdset;
  subarraylimits limits{};
  if (get_binned_subarraylimits(limits, 0, 0).failed()) return;
  // The frames may be taller than the bundle, as the pace table's lines are: the sizes reach them.
  if (frameregion full{}, region{}; calc_binned_regions(limits, full, region)) limits = reaching_region(limits, region);
  const xline_binning binning = current_binning(s);
  const int32_t widestBinning = s.m_cmdBG.is_readable() ? s.m_cmdBG.range(0).max * (s.m_cmdOM.is_readable() ? 2 : 1)
                                                        : (s.m_cmdOM.is_readable() ? 2 : 1);
  const int32_t tallestBinning = s.m_cmdBG.is_readable() ? s.m_cmdBG.range(1).max : 1;
  const int32_t binnedLines = std::max(binning.v, 1);
  int32_t wmin = limits.h_size.min == limits.h_size.max ? 1 : limits.h_size.min;
  int32_t hmin = limits.v_size.min == limits.v_size.max ? 1 : limits.v_size.min;
  wmin = std::min(wmin, widestBinning / std::max(binning.h, 1));
  hmin = std::min(hmin, tallestBinning / binnedLines);
  for (uint32_t index : {pi::image_width, pi::frame_width})
    if (zyra_property* p = prop(index)) p->set_longrange(std::max(wmin, 1), limits.h_size.max, 1);
  for (uint32_t index : {pi::image_height, pi::frame_height})
    if (zyra_property* p = prop(index)) p->set_longrange(std::max(hmin, 1), limits.v_size.max, 1);
}

result viewxline::update_imageformat_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  const image_format_options options{.bitDepth = m_identity.outputBits, .packedRowStep = 0, .frameRangesAsImage = true};
  // The ranges first, so that the sizes stored next are not held to the whole line.
  if (attributes) {
    update_image_format(*this, false, true, options);
    widen_size_ranges();
  }
  if (values) update_image_format(*this, true, false, options);
  if (image_geometry geometry; image_layout(geometry)) {
    update_unit_layout(changes, geometry);
    update_tap_blocks(changes, geometry);
  }
  if (!m_opening) return ZYRA_OK;
  stamp_producers producers{propvalue::time_stamp_producer::none, propvalue::frame_stamp_producer::none};
  if (m_imageStamp == 1) {
    producers = {propvalue::time_stamp_producer::zyra_module, propvalue::frame_stamp_producer::zyra_module};
  } else if (m_imageStamp != 0) {
    producers = {has_grabber_frameinfo() ? propvalue::time_stamp_producer::capture_device
                                         : propvalue::time_stamp_producer::zyra_module,
                 is_grabber_frameinfo_extended() ? propvalue::frame_stamp_producer::capture_device
                                                 : propvalue::frame_stamp_producer::zyra_module};
  }
  const publish_options readOnly{.attributes = prop_attr::readable};
  const std::array<std::pair<uint32_t, int32_t>, 2> rows{
      {{pi::time_stamp_producer, producers.time}, {pi::frame_stamp_producer, producers.frame}}};
  for (const auto& [index, producer] : rows) {
    zyra_property* property = prop(index);
    if (property == nullptr) continue;
    if (attributes) publish_list(*property, std::array{producer}, readOnly);
    if (values) property->set_value(producer);
  }
  return ZYRA_OK;
}

}  // namespace zyra
