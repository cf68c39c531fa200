// The confocal unit's frame geometry: the frame is always the subunits' columns side by side at
// full height, which the correction tables are laid out for, so the frame-wide subarray is shown,
// not set; each subunit's element of SUBARRAY HPOS and HSIZE shows that subunit's columns. The
// scan lines and zoom, which size the scan, are read with them. Runs under the view mutex.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/subarray_geometry.h"
#include "iidc2/common/subarray_ranges.h"
#include "iidc2/gen2/confocal_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

// ---- Limits ----

// The sensor's active area does not narrow the unit's frame, and no model ends the rule early.
result viewiidc2pelor::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const int32_t binnedVerticalMax = limits.v_size.max;
  scale_limit_axis(limits.h_position, limits.h_size, std::max(horizontal, 1));
  scale_limit_axis(limits.v_position, limits.v_size, std::max(vertical, 1));
  apply_subarray_units(limits, binnedVerticalMax, has_subarray_step_rule());
  return ZYRA_OK;
}

result viewiidc2pelor::get_halfsubarray_limits(int32_t /*subunit*/, subarraylimits& limits, int32_t horizontal,
                                               int32_t vertical) {
  limits = {};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  const std::optional<iidc2rangeinfo> channel = m_regmap->get_channel_width_range();
  if (!channel) return ZYRAERR_NOTSUPPORT;
  limits.h_position.max = truncated_int((channel->maximum - channel->step) * horizontal);
  limits.h_size.max = truncated_int(channel->maximum * horizontal);
  return ZYRA_OK;
}

// ---- Updater ----

result viewiidc2pelor::update_binning_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  update_binning_values(true).ignore();  // the map always answers its binning masks
  if (attributes) {
    const std::array<int32_t, 2> pair = binning_pair();
    publish_frame_subarray(pair[0], pair[1]);
  }
  if (values) read_frame_subarray();
  if (has_subarray_copies()) {
    const size_t source = is_multiview() ? subarray_copy_slot::both : subarray_copy_slot::single;
    for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos}) {
      if (const zyra_property* copy = subarray_view_copy(index, static_cast<int32_t>(source))) {
        property_at(index).copy_attributes(*copy, true);
      }
    }
  }
  update_scan_group(changes).ignore();  // always answers 1
  return ZYRA_OK;
}

// The four frame-wide properties fixed at the camera's limits and never in effect, SUBARRAY MODE
// OFF only; each subunit's element reaches over one channel.
void viewiidc2pelor::publish_frame_subarray(int32_t horizontal, int32_t vertical) {
  subarraylimits limits;
  if (get_subarray_limits(limits, horizontal, vertical).failed()) return;
  publish_subarray_ranges(*this, limits, {.fixedRows = true, .fixedHeight = true, .fixedColumns = true}, {});
  zyra_property& hpos = property_at(prop_index::subarray_hpos);
  zyra_property& hsize = property_at(prop_index::subarray_hsize);
  for (const uint32_t index :
       {prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos, prop_index::subarray_vsize}) {
    property_at(index).set_effective(false);
  }
  for (zyra_property* area : {&hpos, &hsize}) {
    area->change_attribute2(prop_attr2::view_elements, {});
    area->set_elementcount(m_subunitCount);
    if (area->elements().empty()) m_properties.create_array_elements(*area, m_subunitCount);
  }
  subarraylimits channel;
  for (uint32_t u = 0; u < hpos.elements().size() && u < hsize.elements().size(); ++u) {
    if (get_halfsubarray_limits(static_cast<int32_t>(u), channel, 0, 0).failed()) return;
    zyra_property& position = *hpos.elements()[u];
    position.set_longrange(channel.h_position.min, channel.h_position.max, channel.h_position.step);
    position.set_default(0);
    position.set_effective(false);
    hsize.elements()[u]->set_longrange(channel.h_size.min, channel.h_size.max, channel.h_size.step);
  }
}

// On every pass, in sensor pixels: the camera's area times the binning, each subunit's columns
// (its whole channel when it is on, none when off) and BINNING as the factors it stands for.
void viewiidc2pelor::read_frame_subarray() {
  int32_t h = 1;
  int32_t v = 1;
  get_currentbinning(h, v);
  const iidc2rect area = read_camera_area().value_or(iidc2rect{});
  const auto times = [](uint32_t value, int32_t factor) { return static_cast<double>(int64_t{value} * factor); };
  zyra_property& hpos = property_at(prop_index::subarray_hpos);
  zyra_property& hsize = property_at(prop_index::subarray_hsize);
  hpos.set_value(times(area.hpos, h), 0, true);
  hsize.set_value(times(area.hsize, h), 0, true);
  property_at(prop_index::subarray_vpos).set_value(times(area.vpos, v), 0, true);
  property_at(prop_index::subarray_vsize).set_value(times(area.vsize, v), 0, true);
  if (const std::optional<double> width = m_regmap->get_channel_width()) {
    for (uint32_t u = 0; u < hsize.elements().size() && u < hpos.elements().size(); ++u) {
      const bool on = m_regmap->get_output_channel_enable(u) == propvalue::off_on::on;
      hpos.elements()[u]->set_value(0, 0, true);
      hsize.elements()[u]->set_value(on ? *width * h : 0, 0, true);
    }
  }
  if (is_readable(prop_index::binning)) {
    property_at(prop_index::binning).set_value(shown_binning_value(h, v), 0, true);
  }
}

// The choices are the camera's ranges of SCANLINES and ZOOM. SCANLINES offers its maximum halved
// until the next would fall below the minimum.
result viewiidc2pelor::update_scan_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  zyra_property& lines = property_at(prop_index::confocal_scanlines);
  zyra_property& zoom = property_at(prop_index::confocal_zoom);
  if (m_opening && !changes.attributes.none()) {
    if (const std::optional<iidc2rangeinfo> range = m_regmap->get_scanlines_range()) {
      const double lo = std::min(range->minimum, range->maximum);
      const double hi = std::max(range->minimum, range->maximum);
      // The full scan halved again and again, down to the first count not above the least.
      std::vector<int32_t> offered;
      for (double v = std::floor(hi); std::floor(hi) > lo; v = std::floor(v / 2)) {
        offered.insert(offered.begin(), truncated_int(v));
        if (v <= lo || v < 1) break;
      }
      lines.set_attribute(range->step >= 1 ? iidc2_attr::device_choice : iidc2_attr::readable);
      lines.clear_busyflag();
      lines.set_valuelist(offered);
      lines.set_default(std::clamp(range->value, lo, hi));
    }
    if (const std::optional<iidc2rangeinfo> range = m_regmap->get_zoom_range()) {
      zoom.set_attribute(range->step >= 1 ? iidc2_attr::device_choice : iidc2_attr::readable);
      zoom.clear_busyflag();
      zoom.set_range(std::trunc(range->minimum), std::trunc(range->maximum), std::trunc(range->step));
      zoom.set_default(std::clamp(range->value, std::trunc(range->minimum), std::trunc(range->maximum)));
    }
  }
  if (!changes.values.none()) {
    if (const std::optional<double> read = m_regmap->get_scanlines(); read && lines.is_readable())
      lines.set_value(*read);
    if (const std::optional<double> read = m_regmap->get_zoom(); read && zoom.is_readable()) zoom.set_value(*read);
  }
  return ZYRA_OK;
}

}  // namespace zyra
