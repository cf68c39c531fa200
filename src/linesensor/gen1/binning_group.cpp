// Binning and subarray of a line sensor. The camera bins with "BG" (horizontal, vertical); BINNING
// offers the equal pairs. The subarray is a window along the line (and over the sensor's lines in
// the frame modes) that the view keeps for the image format and the grabber: no camera command
// carries it.
#include <algorithm>
#include <array>
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr flags<prop_attr> k_deviceSetting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr publish_options k_binningOffer{
    .attributes = k_deviceSetting, .access = capture_access::none, .write = host_write::with_choice};
constexpr std::array<int32_t, 2> k_offOn{propvalue::off_on::off, propvalue::off_on::on};
constexpr std::array<uint32_t, 4> k_windowProperties{pi::subarray_hpos, pi::subarray_vpos, pi::subarray_hsize,
                                                     pi::subarray_vsize};
// A binning changes the exposure range, the line timing and every size; any setting of the group
// the image format.
constexpr flags<prop_group> k_binningChanges = prop_group::exposure | prop_group::timing | prop_group::image_format;
constexpr flags<prop_group> k_groupChanges = prop_group::subarray | prop_group::image_format;

}  // namespace

result viewxline::update_binning_group(const group_changes& changes) {
  const xcmdset& s = m_cmdset;
  const cmd_xBG& bg = s.m_cmdBG;
  zyra_property* binning = prop(pi::binning);
  zyra_property* mode = prop(pi::subarray_mode);
  if (binning == nullptr || mode == nullptr) return ZYRA_OK;
  if (!changes.attributes.none()) {
    if (m_opening) {
      std::vector<int32_t> equal{1};
      if (bg.is_readable()) {
        for (int32_t factor : bg.valuelist(0).values())
          if (bg.is_validpair(factor, factor)) equal.push_back(factor);
      }
      publish_list(*binning, equal, k_binningOffer);
    }
    mode->set_attribute(k_deviceSetting);
    mode->clear_accessflags();
    mode->set_valuelist(k_offOn);
    publish_subarray_limits();
  }
  if (!changes.values.none()) {
    binning->set_value(bg.is_readable() ? bg.value(0) : 1);
    if (m_opening) {
      mode->set_value(propvalue::off_on::off);
      const std::array<int32_t, 4> start{0, 0, s.m_sensorWidth, s.m_linesPerFrame};
      for (size_t i = 0; i < k_windowProperties.size(); ++i)
        if (zyra_property* p = prop(k_windowProperties[i])) p->set_value(start[i]);
    }
  }
  return ZYRA_OK;
}

// The window's limits in sensor pixels at the current binning; the vertical ones take effect only
// where the sensor is read as an area.
void viewxline::publish_subarray_limits() {
  subarraylimits limits{};
  int32_t h = 0;
  int32_t v = 0;
  if (get_subarray_limits(limits, h, v).failed()) return;
  const std::array<int_limits, 4> ranges{limits.h_position, limits.v_position, limits.h_size, limits.v_size};
  const std::array<int32_t, 4> defaults{limits.h_position.min, limits.v_position.min, limits.h_size.max,
                                        limits.v_size.max};
  const bool on = !m_opening && value_of(pi::subarray_mode, 0) == propvalue::off_on::on;
  const bool vertical = m_cmdset.is_frame_mode();
  for (size_t i = 0; i < k_windowProperties.size(); ++i) {
    zyra_property* property = prop(k_windowProperties[i]);
    if (property == nullptr) continue;
    property->set_attribute(k_deviceSetting);
    property->clear_accessflags();
    property->set_longrange(ranges[i].min, ranges[i].max, ranges[i].step);
    property->set_default(defaults[i]);
    const bool horizontal = k_windowProperties[i] == pi::subarray_hpos || k_windowProperties[i] == pi::subarray_hsize;
    property->set_effective(on && (horizontal || vertical));
  }
}

result viewxline::set_binning_property(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  if (value == property.get_value()) {
    raise(k_groupChanges);
    return ZYRA_OK;
  }
  value_rollback undo{property};
  property.set_value(value);
  if (&property == prop(pi::binning)) {
    if (is_tdi_class()) {
      // A binning the camera refuses is not shown: the old one stays, and the host is told.
      const auto factor = static_cast<int32_t>(value);
      ZYRA_TRY(m_transport.set_xlong2(m_cmdset.m_cmdBG, factor, factor));
      drop_loaded_correction();
      if (!m_cmdset.is_frame_mode()) refresh_timing();
      raise(k_binningChanges);
    }
  } else if (&property == prop(pi::subarray_mode)) {
    const int64_t right = int64_t{value_of(pi::subarray_hpos, 0)} + value_of(pi::subarray_hsize, 0);
    if (value == propvalue::off_on::on && right > m_cmdset.m_sensorWidth) return ZYRAERR_INVALIDSUBARRAY;
  } else if (std::ranges::none_of(k_windowProperties, [&](uint32_t index) { return prop(index) == &property; })) {
    return ZYRAERR_NOTSUPPORT;
  }
  undo.dismiss();
  raise(k_groupChanges);
  return ZYRA_OK;
}

}  // namespace zyra
