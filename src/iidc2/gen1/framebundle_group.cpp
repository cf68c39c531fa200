// The frame bundle group: the camera delivers several consecutive frames as one transfer. The
// bundle is offered only when more than one frame of the current size fits where a full frame
// does; its number is written to the camera only while bundling is on, and kept as the last
// request while it is off.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "frames/image_format.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/frame_bundle.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint32_t k_capOff = 0x1;
constexpr uint32_t k_capOn = 0x2;

}  // namespace

bool viewiidc2::is_subarray_partial() {
  if (!is_readable(prop_index::subarray_mode) || value_of(prop_index::subarray_mode) == propvalue::off_on::off) {
    return false;
  }
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  return hsize.get_int() != truncated_int(hsize.get_max()) || vsize.get_int() != truncated_int(vsize.get_max());
}

result viewiidc2::get_framebundle_caps(uint32_t& mask) {
  mask = 0;
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  mask = m_regmap->get_frame_bundle_mode_caps().value_or(0);
  return mask != 0 ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
}

// How many frames of the current size fit where one full frame does.
int32_t viewiidc2::calc_framebundle_limit() {
  imageformat format;
  if (get_device_pixelformat(format).failed()) return 0;
  const int64_t hmax = truncated_int(property_at(prop_index::subarray_hsize).get_max());
  const int64_t vmax = truncated_int(property_at(prop_index::subarray_vsize).get_max());
  int64_t width = hmax;
  int64_t height = vmax;
  if (is_subarray_partial()) {
    subarraylimits limits;
    frameregion full;
    frameregion region;
    const bool limited = get_binned_subarraylimits(limits, 0, 0).succeeded();
    if (limited && calc_binned_regions(limits, full, region)) {
      width = full.width;
      height = full.height / bundle_number();
    } else {
      width = value_of(prop_index::subarray_hsize);
      height = value_of(prop_index::subarray_vsize);
    }
  }
  const int64_t one = height * imageformat_rowbytes(format, width);
  if (one <= 0) return 0;
  return saturated_int(vmax * imageformat_rowbytes(format, hmax) / one);
}

// The row bytes of one bundled frame and the step from one frame of the bundle to the next.
framebundle_steps viewiidc2::bundle_steps() {
  imageformat format;
  if (get_device_pixelformat(format).failed()) return {};
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const bool partial = is_subarray_partial();
  const int64_t w = (partial ? value_of(prop_index::subarray_hsize)
                             : truncated_int(property_at(prop_index::subarray_hsize).get_max())) /
                    std::max(hb, 1);
  int64_t h = (partial ? value_of(prop_index::subarray_vsize)
                       : truncated_int(property_at(prop_index::subarray_vsize).get_max())) /
              std::max(vb, 1);
  if (is_multiview() && m_properties.view_copy(iidc2_copy_slot::subarray_hpos) != nullptr) h *= 2;
  return framebundle_steps_of(format, w, h, footer_bytes().first);
}

result viewiidc2::update_framebundle_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  const framebundle_group group = framebundle_group_of(*this, *m_regmap);
  if (attributes) {
    const int32_t limit = calc_framebundle_limit();
    uint32_t offered = 0;
    if (m_regmap->has(feature_id::frame_bundle_mode) && get_framebundle_caps(offered).succeeded()) {
      std::vector<int32_t> choices;
      if ((offered & k_capOff) != 0) choices.push_back(propvalue::off_on::off);
      if ((offered & k_capOn) != 0 && limit > 1) choices.push_back(propvalue::off_on::on);
      publish_list(
          group.mode, choices,
          {.attributes = iidc2_attr::device_choice, .access = capture_access::none, .write = host_write::with_choice});
    }
    if (group.mode.is_readable()) {
      publish_framebundle_number(group, limit);
      publish_framebundle_steps(group, bundle_steps());
    }
  }
  if (values && !is_capturing()) read_framebundle_values(group, bundle_steps());
  return ZYRA_OK;
}

result viewiidc2::set_framebundle_property(zyra_property& property, uint32_t /*element*/, double value) {
  return set_framebundle_group_property(framebundle_group_of(*this, *m_regmap), property, value);
}

result viewiidc2::switch_off_framebundle() {
  if (!is_framebundle_on()) return ZYRA_OK;
  return set_framebundle_property(property_at(prop_index::framebundle_mode), 0, propvalue::off_on::off);
}

}  // namespace zyra
