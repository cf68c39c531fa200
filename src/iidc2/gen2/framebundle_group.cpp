// The frame bundle group: the camera packs several frames into one transfer. Its choices follow
// FRAME BUNDLE MODE and the frames of the current size that fit into a full one; the row and step
// bytes are worked out in every pass, since hosts walk a bundle by them.
#include <algorithm>
#include <span>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/frame_bundle.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {

result viewiidc2base::set_framebundle_property(zyra_property& property, uint32_t /*element*/, double value) {
  return set_framebundle_group_property(framebundle_group_of(*this, *m_regmap), property, value);
}

result viewiidc2base::update_framebundle_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const framebundle_group group = framebundle_group_of(*this, *m_regmap);
  if (attributes) {
    // Where a bundle holds one frame of the current size, the coaxial camera cannot bundle at all.
    const bool withoutMode = group_rules().bundleNumberWithoutMode;
    const int32_t limit = get_fullframe_capacity();
    uint32_t caps = 0;
    const bool offered = get_framebundlemode_caps(caps).succeeded();
    if (offered) {
      std::vector<int32_t> choices;
      if ((caps & 0x1) != 0) choices.push_back(propvalue::off_on::off);
      if ((caps & 0x2) != 0 && !(withoutMode && limit == 1)) choices.push_back(propvalue::off_on::on);
      publish_bundle_modes(group, choices);
    }
    if (withoutMode ? offered : group.mode.is_readable()) publish_framebundle_number(group, limit);
    if (group.mode.is_readable()) publish_framebundle_steps(group, bundle_steps());
  }
  if (values && !is_capturing()) read_framebundle_values(group, bundle_steps());
  return ZYRA_OK;
}

void viewiidc2base::publish_bundle_modes(const framebundle_group& group, std::span<const int32_t> choices) {
  publish_list(
      group.mode, choices,
      {.attributes = iidc2_attr::device_choice, .access = capture_access::none, .write = host_write::with_choice});
}

// One frame of the bundle is the subarray, or the whole sensor, binned; two views stack. Frames
// kept in the camera carry the footer of the last refresh.
framebundle_steps viewiidc2base::bundle_steps() {
  imageformat format;
  if (get_device_pixelformat(format).failed()) return {};
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  const bool subarrayAlone = group_rules().bundleWidthIsSubarray;
  const bool partial = subarrayAlone || is_subarray_partial();
  const int64_t width = truncated_int(partial ? hsize.get_value() : hsize.get_max()) / std::max(hb, 1);
  int64_t height = truncated_int(partial ? vsize.get_value() : vsize.get_max()) / std::max(vb, 1);
  if (!subarrayAlone && is_multiview() && property_at(prop_index::subarray_hpos).get_view_count() > 0) height *= 2;
  return framebundle_steps_of(format, width, height, std::max<int64_t>(bundle_footer_bytes(), 0));
}

int64_t viewiidc2base::bundle_footer_bytes() { return keeps_frames_indevice() ? m_footerSizeWord : 0; }

// The camera's footer travels behind each frame of a bundle, whether or not a stamp is read from it.
int64_t viewiidc2usb::bundle_footer_bytes() {
  if (keeps_frames_indevice() || is_framebundle_on()) return m_footerSizeWord;
  int32_t size = 0;
  int32_t offset = 0;
  return get_footer_layout(size, offset) ? size : 0;
}

}  // namespace zyra
