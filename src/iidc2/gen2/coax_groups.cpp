// The coaxial camera's own ways with its gain and frame bundles. Its high-dynamic-range switch may
// be HIGH FULL WELL MODE, which changes the camera's pixels to 16 bits and with them every mode's
// record; on firmware with a working switch the LUT goes with it. Where the grabber bundles
// frames itself, the camera is not asked.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/frame_bundle.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_on = propvalue::off_on::on;
constexpr int32_t k_off = propvalue::off_on::off;
// The switch types of HIGH FULL WELL MODE and of LUT ENABLE.
constexpr int32_t k_switchOff = 1;
constexpr int32_t k_switchOn = 2;
// The pixels of either full well: 16-bit containers holding 16 or 12 bits.
constexpr double k_pixelTypeMono16 = propvalue::image_pixel_type::mono16;
constexpr double k_fullWellBits = 16;
constexpr double k_standardWellBits = 12;
constexpr uint32_t k_dataTypeMono16 = 2;

// A change of the switch reaches the image format and the conversion factors; on firmware with a
// working switch the corrections too.
constexpr flags<prop_group> k_switchGroups = prop_group::contrast_gain | prop_group::image_format | prop_group::system;
constexpr flags<prop_group> k_fullWellGroups =
    prop_group::exposure | prop_group::corrections | prop_group::timing | prop_group::image_format;

}  // namespace

// The core answers an unchanged value before this runs; inner callers need the same shortcut.
result viewiidc2coax::set_coax_gain_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDVALUE;
  if (truncated_int(property.get_value()) == value) return ZYRA_OK;
  const gain_group group = gain_properties();
  if (&property == &group.contrast) {
    if (!m_regmap->set_gain(value)) return ZYRAERR_INVALIDPARAM;
  } else if (&property == &group.hdr) {
    const bool on = truncated_int(value) == k_on;
    const result switched = m_regmap->has_high_full_well_mode() ? switch_full_well(on) : switch_dynamic_range(on);
    if (switched.failed()) return switched;
  } else {
    return ZYRAERR_INVALIDVALUE;
  }
  flags<prop_group> raised = k_switchGroups;
  if (m_featureQuirks.has(coax_feature_quirk::hdr_firmware)) raised |= prop_group::corrections;
  m_changes.raise(raised);
  property.set_value(value);
  return ZYRA_OK;
}

// A full well of 16 bits: every mode that keeps a pixel type sends 16-bit pixels of the new depth.
result viewiidc2coax::switch_full_well(bool on) {
  if (!m_regmap->set_high_full_well_mode(on ? k_switchOn : k_switchOff)) return ZYRAERR_INVALIDVALUE;
  for (modesettings& record : m_modeSettings) {
    if (record.pixelType == 0) continue;
    record.pixelType = k_pixelTypeMono16;
    record.bits = on ? k_fullWellBits : k_standardWellBits;
  }
  m_datatype = k_dataTypeMono16;
  if (get_sensor_mode() == propvalue::sensor_mode::area) {
    m_changes.raise(prop_group::exposure);
    apply_exposure_time().ignore();  // the refresh shows the exposure the camera keeps
  }
  m_changes.raise(k_fullWellGroups);
  return ZYRA_OK;
}

// On firmware with a working switch the LUT is in use only with high dynamic range, as the host
// last asked for it; early firmware drops to 12 bits without it.
result viewiidc2coax::switch_dynamic_range(bool on) {
  if (!m_regmap->set_high_dynamic_range_mode(on ? k_switchOn : k_switchOff)) return ZYRAERR_INVALIDVALUE;
  zyra_property& lutMode = property_at(prop_index::intensity_lut_mode);
  if (m_featureQuirks.has(coax_feature_quirk::hdr_firmware)) {
    const int32_t lut = on && truncated_int(lutMode.get_aux_value()) == propvalue::intensity_lut_mode::page
                            ? propvalue::intensity_lut_mode::page
                            : propvalue::intensity_lut_mode::through;
    m_regmap->set_lut_enable(lut, no_timeout);  // the refresh shows what the camera took
    lutMode.set_value(lut, 0, true);
  } else if (m_featureQuirks.has(coax_feature_quirk::hdr_limits_pixels) && !on) {
    set_outputdata_orientation(&property_at(prop_index::bit_per_channel), k_standardWellBits)
        .ignore();  // the refresh shows the bits the camera sends
  }
  return ZYRA_OK;
}

// With the grabber bundling, the mode is the grabber's switch and the number its count.
result viewiidc2coax::set_coax_framebundle_property(zyra_property& property, uint32_t /*element*/, double value) {
  const framebundle_group group = framebundle_group_of(*this, *m_regmap);
  if (grabber_bundles_frames() && &property == &group.mode) {
    if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
    if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
    m_linkFlags.set(coax_link_flag::grabber_bundling_on, truncated_int(value) == k_on);
    m_changes.raise(framebundle_mode_groups);
    property.set_value(value, 0, true);
    return ZYRA_OK;
  }
  const result set = set_framebundle_group_property(
      group, property, value,
      {.onMeansOn = true, .grabberBundles = grabber_bundles_frames(), .otherPropertyCode = ZYRAERR_NOTIMPLEMENT});
  return set == ZYRAERR_CAMERAWRITEFAIL ? translate_error(ZYRAERR_CAMERAWRITEFAIL) : set;
}

result viewiidc2coax::update_coax_framebundle_group(const group_changes& changes) {
  if (!grabber_bundles_frames()) return update_framebundle_group(changes);
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const framebundle_group group = framebundle_group_of(*this, *m_regmap);
  const bool roiSwitching = get_sensor_mode() == propvalue::sensor_mode::roi_switching;
  const bool on = m_linkFlags.has(coax_link_flag::grabber_bundling_on);
  if (attributes) {
    const int32_t limit = get_fullframe_capacity();
    std::vector<int32_t> choices = {k_off};
    if (!roiSwitching && limit != 1) choices.push_back(k_on);
    publish_bundle_modes(group, choices);
    const int32_t most = std::max(limit, framebundle_least_frames);
    const int32_t step = most == framebundle_least_frames ? 0 : 1;
    zyra_property& number = group.number;
    number.set_attribute(step == 1 && !roiSwitching ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
    number.clear_accessflags();
    number.set_longrange(framebundle_least_frames, most, step);
    number.set_default(framebundle_least_frames);
    number.set_effective(on);
    if (group.mode.is_readable()) publish_framebundle_steps(group, bundle_steps());
  }
  if (values && !is_capturing()) {
    if (group.mode.is_readable()) group.mode.set_value(on && group.mode.is_validvalue(k_on) ? k_on : k_off, 0, true);
    if (group.number.is_readable()) group.number.set_value(group.number.get_aux_value(), 0, true);
    show_framebundle_steps(group, bundle_steps());
  }
  return ZYRA_OK;
}

}  // namespace zyra
