// The property groups of the view: a change goes to the writer of its property's group, and the
// view base's update runs the updater of every marked group in a fixed order. Both run under the
// view mutex that the view base holds.
#include <algorithm>

#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/system_group.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

// The groups built so far; each later group adds its row where the refresh order puts it.
const group_updater_row<viewiidc2> viewiidc2::k_updaters[] = {
    {.groups = prop_group::sensor_mode, .update = &viewiidc2::update_sensormode_group},
    {.groups = prop_group::readout_speed, .update = &viewiidc2::update_readoutspeed_group},
    {.groups = prop_group::trigger, .update = &viewiidc2::update_trigger_group},
    {.groups = prop_group::exposure, .update = &viewiidc2::update_exposure_group},
    {.groups = prop_group::output_trigger, .update = &viewiidc2::update_outputtrigger_group},
    {.groups = prop_group::master_pulse, .update = &viewiidc2::update_masterpulse_group},
    {.groups = prop_group::temperature, .update = &viewiidc2::update_cooling_group},
    {.groups = prop_group::contrast_gain, .update = &viewiidc2::update_gain_group},
    {.groups = prop_group::output_data, .update = &viewiidc2::update_orientation_group},
    {.groups = prop_group::subarray, .update = &viewiidc2::update_subarray_group},
    {.groups = prop_group::corrections, .update = &viewiidc2::update_imageproc_group},
    {.groups = prop_group::data_reduction, .update = &viewiidc2::update_datareduction_group},
    {.groups = prop_group::aux_data, .update = &viewiidc2::update_auxdatabuffer_group},
    {.groups = prop_group::image_format, .update = &viewiidc2::update_framebundle_group},
    {.groups = prop_group::sequential_trigger, .update = &viewiidc2::update_seqtrigger_group},
    {.groups = prop_group::system, .update = &viewiidc2::update_system_group},
    {.groups = prop_group::timing | prop_group::exposure, .update = &viewiidc2::update_internaltiming_group},
    {.groups = prop_group::image_format, .update = &viewiidc2::update_imageformat_group},
    {.groups = prop_group::image_format, .update = &viewiidc2::update_record_group},
};

const group_setter_row<viewiidc2> viewiidc2::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &viewiidc2::set_sensormode_property},
    {.groups = prop_group::readout_speed, .set = &viewiidc2::set_readoutspeed_property},
    {.groups = prop_group::trigger, .set = &viewiidc2::set_trigger_property},
    {.groups = prop_group::exposure, .set = &viewiidc2::set_exposure_property},
    {.groups = prop_group::timing, .set = &viewiidc2::set_internaltiming_property},
    {.groups = prop_group::output_data, .set = &viewiidc2::set_orientation_property},
    {.groups = prop_group::corrections, .set = &viewiidc2::set_imageproc_group},
    {.groups = prop_group::data_reduction, .set = &viewiidc2::set_datareduction_group},
    {.groups = prop_group::output_trigger, .set = &viewiidc2::set_outputtrigger_property},
    {.groups = prop_group::master_pulse, .set = &viewiidc2::set_masterpulse_property},
    {.groups = prop_group::temperature, .set = &viewiidc2::set_cooling_property},
    {.groups = prop_group::contrast_gain, .set = &viewiidc2::set_gain_property},
    {.groups = prop_group::subarray, .set = &viewiidc2::set_subarray_property},
    {.groups = prop_group::aux_data, .set = &viewiidc2::set_auxdatabuffer_property},
    {.groups = prop_group::system, .set = &viewiidc2::set_system_property},
    {.groups = prop_group::image_format, .set = &viewiidc2::set_imageformat_property},
    {.groups = prop_group::frame_bundle, .set = &viewiidc2::set_framebundle_property},
    {.groups = prop_group::sequential_trigger, .set = &viewiidc2::set_seqtrigger_property},
};

// ---- Set dispatch ----

result viewiidc2::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (property->get_attribute().has(prop_attr::round_up)) {
    const zyra_property* range = property;
    if (property == &property_at(prop_index::exposure_time) && property->get_view_count() > 0) {
      const zyra_property& handling = property_at(prop_index::internal_trigger_handling);
      const bool whole =
          !is_splitview() || (handling.get_attribute().has(prop_attr::effective) &&
                              handling.get_int() == propvalue::internal_trigger_handling::shorter_exposure_time);
      result error;
      if (zyra_property* copy = get_viewproperty(error, property, whole ? 0 : 1); copy != nullptr) range = copy;
    }
    if (value > range->get_max()) {
      value = range->get_max();
    } else if (value < range->get_min()) {
      value = range->get_min();
    }
  }
  std::optional<result> handled = set_by_group<viewiidc2>(*this, k_setters, *property, element, value);
  if (!handled.has_value()) return ZYRAERR_UNREACH;
  if (handled->failed()) return *handled;
  return viewgrab::set_propertyvalue(property, element, value);
}

// The system group's values are the host's own: every value is taken as it is.
result viewiidc2::set_system_property(zyra_property& /*property*/, uint32_t /*element*/, double /*value*/) {
  return ZYRA_OK;
}

result viewiidc2::set_orientation_property(zyra_property& property, uint32_t /*element*/, double value) {
  return set_outputdata_orientation(&property, value);
}

result viewiidc2::set_imageproc_group(zyra_property& property, uint32_t /*element*/, double value) {
  return set_imageproc_property(&property, value);
}

result viewiidc2::set_datareduction_group(zyra_property& property, uint32_t /*element*/, double value) {
  return set_datareduction_property(&property, value);
}

// ---- Refresh ----

result viewiidc2::update_changedgroups() {
  const bool limited = m_quirkBits.has(iidc2_quirk::limited_mode);
  const group_changes changes = take_group_changes(*this, limited ? opening_rule::no_group : opening_rule::every_group);
  if (changes.values.has(prop_group::image_format) && !is_capturing()) refresh_format_words();
  run_group_updaters<viewiidc2>(*this, changes, k_updaters).ignore();  // a failed read leaves its group as it was
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();  // always answers 1
  return ZYRA_OK;
}

// The pixel format and the footer size that the image format group and the frame footers use.
void viewiidc2::refresh_format_words() {
  m_pixelFormat = m_regmap->get_pixel_format().value_or(0);
  m_footerSize = get_footer_size();
}

result viewiidc2::update_orientation_group(const group_changes& changes) {
  return apply_orientation(!changes.values.none(), !changes.attributes.none());
}

result viewiidc2::update_datareduction_group(const group_changes& changes) {
  return update_datareduction(!changes.values.none(), !changes.attributes.none());
}

result viewiidc2::update_record_group(const group_changes& changes) {
  update_record_fixedbytes(!changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

// ---- Volatile values ----

result viewiidc2::read_propertyvalue(zyra_property* property, uint32_t /*id*/) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (property->get_group() == prop_group::trigger) return read_trigger_property(*property);
  if (property->get_group() == prop_group::temperature) return refresh_cooling_value(*property);
  if (property->get_group() == prop_group::system) return update_systemalive(property);
  if (property->get_group() == prop_group::master_pulse) return query_masterpulse_mode(*property);
  return ZYRAERR_UNREACH;
}

result viewiidc2::update_systemalive(zyra_property* property) {
  return read_system_alive(*m_grabber, property_at(prop_index::system_alive), property);
}

// ---- Per-view copies ----

void viewiidc2::build_viewproperties() {
  if (m_quirkBits.has(iidc2_quirk::limited_mode) || m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return;
  if ((m_regmap->get_image_format_caps() & iidc2_two_view_formats) == 0) return;
  build_iidc2_view_copies(*this);
}

}  // namespace zyra
