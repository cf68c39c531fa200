// How a property change reaches the camera and how the groups are read again: a set goes to the
// writer of its property's group, and the view base's update runs the updater of every marked
// group in the driver's fixed order. Both run under the view mutex that the view base holds; a
// mode restore runs the refresh again from inside a set, so nothing here keeps state of its own.
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/aux_data_buffers.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace mpp = propvalue::mpp_mode;

// MPP DRIVE's register values.
constexpr uint32_t k_mppDriveOff = 0;
constexpr uint32_t k_mppDriveOn = 1;

// A value the property rounds onto its range is first brought into it.
double clamped_to(const zyra_property& range, double value) {
  if (value > range.get_max()) return range.get_max();
  return value < range.get_min() ? range.get_min() : value;
}

}  // namespace

// ---- The USB view's dispatch ----

const group_setter_row<viewiidc2usb> viewiidc2usb::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &viewiidc2usb::set_sensormode_property},
    {.groups = prop_group::readout_speed, .set = &viewiidc2usb::set_readoutspeed_property},
    {.groups = prop_group::trigger, .set = &viewiidc2usb::set_trigger_property},
    {.groups = prop_group::exposure, .set = &viewiidc2usb::set_exposure_property},
    {.groups = prop_group::output_trigger, .set = &viewiidc2usb::set_outputtrigger_property},
    {.groups = prop_group::temperature, .set = &viewiidc2usb::set_cooling_property},
    {.groups = prop_group::corrections, .set = &viewiidc2usb::set_imageproc_group},
    {.groups = prop_group::output_data, .set = &viewiidc2usb::set_orientation_group},
    {.groups = prop_group::data_reduction, .set = &viewiidc2usb::set_datareduction_group},
    {.groups = prop_group::aux_data, .set = &viewiidc2usb::set_auxdatabuffer_property},
    {.groups = prop_group::sequential_trigger, .set = &viewiidc2usb::set_seqtrigger_property},
    {.groups = prop_group::image_format, .set = &viewiidc2usb::set_imageformat_group},
    {.groups = prop_group::subarray, .set = &viewiidc2usb::set_binning_group},
    {.groups = prop_group::master_pulse, .set = &viewiidc2usb::set_masterpulse_property},
    {.groups = prop_group::timing, .set = &viewiidc2usb::set_internaltiming_property},
    {.groups = prop_group::contrast_gain, .set = &viewiidc2usb::set_gain_property},
    {.groups = prop_group::frame_bundle, .set = &viewiidc2usb::set_framebundle_property},
};

// The refresh order of the USB view; each later group takes its place in it.
const group_updater_row<viewiidc2usb> viewiidc2usb::k_updaters[] = {
    {.groups = prop_group::sensor_mode, .update = &viewiidc2usb::update_sensormode_group},
    {.groups = prop_group::readout_speed, .update = &viewiidc2usb::update_readoutspeed_group},
    {.groups = prop_group::trigger, .update = &viewiidc2usb::update_trigger_group},
    {.groups = prop_group::exposure, .update = &viewiidc2usb::update_exposure_group},
    {.groups = prop_group::output_trigger, .update = &viewiidc2usb::update_outputtrigger_group},
    {.groups = prop_group::master_pulse, .update = &viewiidc2usb::update_masterpulse_group},
    {.groups = prop_group::light_mode, .update = &viewiidc2usb::update_mpp_group},
    {.groups = prop_group::temperature, .update = &viewiidc2usb::update_cooling_group},
    {.groups = prop_group::contrast_gain, .update = &viewiidc2usb::update_gain_group},
    {.groups = prop_group::output_data, .update = &viewiidc2usb::update_orientation_group},
    {.groups = prop_group::subarray, .update = &viewiidc2usb::update_binning_group},
    {.groups = prop_group::corrections, .update = &viewiidc2usb::update_usb_correction_group},
    {.groups = prop_group::data_reduction, .update = &viewiidc2usb::update_datareduction_group},
    {.groups = prop_group::aux_data, .update = &viewiidc2usb::update_auxdatabuffer_group},
    {.groups = prop_group::image_format, .update = &viewiidc2usb::update_framebundle_group},
    {.groups = prop_group::sequential_trigger, .update = &viewiidc2usb::update_seqtrigger_group},
    {.groups = prop_group::system, .update = &viewiidc2usb::update_system_group},
    {.groups = prop_group::timing | prop_group::exposure, .update = &viewiidc2usb::update_internaltiming_group},
    {.groups = prop_group::image_format, .update = &viewiidc2usb::update_imageformat_group},
    {.groups = prop_group::image_format, .update = &viewiidc2usb::update_record_group},
};

// EXPOSURE TIME of a view with per-view copies is brought into the range of the copy that the
// host's exposure stands for: the single view's, or in split view with individual exposures both
// views' together.
result viewiidc2usb::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (property->get_attribute().has(prop_attr::round_up)) {
    const zyra_property* range = property;
    if (property == &property_at(prop_index::exposure_time) && property->get_view_count() > 0) {
      const zyra_property& handling = property_at(prop_index::internal_trigger_handling);
      const bool shorter = handling.get_attribute().has(prop_attr::effective) &&
                           handling.get_int() == propvalue::internal_trigger_handling::shorter_exposure_time;
      result error;
      if (zyra_property* copy = get_viewproperty(error, property, is_splitview() && !shorter ? 1 : 0)) range = copy;
    }
    value = clamped_to(*range, value);
  }
  if (property->get_group() == prop_group::light_mode) {
    if (const result set = set_mpp_property(*property, value); set.failed()) return set;
    return viewgrab::set_propertyvalue(property, element, value);
  }
  const std::optional<result> handled = set_by_group<viewiidc2usb>(*this, k_setters, *property, element, value);
  if (!handled.has_value()) return ZYRAERR_UNREACH;
  if (handled->failed()) return *handled;
  return viewgrab::set_propertyvalue(property, element, value);
}

// MPP MODE drives the sensor in or out of multi-pinned phase; the exposure range depends on it.
result viewiidc2usb::set_mpp_property(zyra_property& property, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value) || &property != &property_at(prop_index::mpp_mode)) return ZYRAERR_INVALIDPARAM;
  if (value == property.get_value()) return ZYRA_OK;
  const auto wanted = static_cast<int32_t>(value);
  if (wanted != mpp::standard_mpp && wanted != mpp::non_mpp) return ZYRAERR_INVALIDPARAM;
  iidc2feature* drive = m_regmap->feature(feature_id::mpp_drive);
  if (drive == nullptr || !m_regmap->set_int(*drive, wanted == mpp::standard_mpp ? k_mppDriveOn : k_mppDriveOff)) {
    return ZYRAERR_INVALIDPARAM;
  }
  m_changes.raise(prop_group::exposure);
  property.set_value(value);
  return ZYRA_OK;
}

result viewiidc2usb::set_auxdatabuffer_property(zyra_property& property, uint32_t /*element*/, double value) {
  return set_auxdatabuffer(property, property_at(prop_index::aux_data_buffer_count),
                           property_at(prop_index::aux_data_buffer_size), value);
}

result viewiidc2usb::set_orientation_group(zyra_property& property, uint32_t /*element*/, double value) {
  return set_outputdata_orientation(&property, value);
}

result viewiidc2base::set_imageproc_group(zyra_property& property, uint32_t /*element*/, double value) {
  return set_imageproc_property(&property, value);
}

result viewiidc2usb::set_datareduction_group(zyra_property& property, uint32_t /*element*/, double value) {
  return set_datareduction_property(&property, value);
}

// ---- Refresh ----

// While the view opens every group is out of date, except on a camera that is configuring itself,
// which refreshes nothing.
result viewiidc2usb::update_changedgroups() {
  const opening_rule rule =
      m_openFlags.has(usb_open_flag::configuring) ? opening_rule::no_group : opening_rule::every_group;
  const group_changes changes = take_group_changes(*this, rule);
  if (changes.values.has(prop_group::image_format) && !is_capturing()) {
    m_forcedPixelFormat = m_regmap->get_pixel_format().value_or(0);
    m_footerSizeWord = get_footer_size();
  }
  run_group_updaters<viewiidc2usb>(*this, changes, k_updaters).ignore();  // a failed read leaves its group as it was
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();  // always answers 1
  return ZYRA_OK;
}

// The choices are the camera's and never change, so they are read while the view opens.
result viewiidc2usb::update_mpp_group(const group_changes& changes) {
  if (!m_opening) return ZYRA_OK;
  zyra_property& mode = property_at(prop_index::mpp_mode);
  iidc2feature* drive = m_regmap->feature(feature_id::mpp_drive);
  if (drive == nullptr || !drive->present()) return ZYRA_OK;
  if (!changes.attributes.none()) {
    m_regmap->load_enum_feature(*drive, false);
    std::vector<int32_t> values;
    if (m_regmap->allows(feature_id::mpp_drive, k_mppDriveOn)) values.push_back(mpp::standard_mpp);
    if (m_regmap->allows(feature_id::mpp_drive, k_mppDriveOff)) values.push_back(mpp::non_mpp);
    if (!values.empty()) {
      mode.clear_valuelist();
      mode.set_attribute(values.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
      mode.set_valuelist(values);
    }
  }
  if (!changes.values.none() && mode.is_readable()) {
    const std::optional<uint32_t> driven = m_regmap->get_int(*drive);
    if (driven == k_mppDriveOff) mode.set_value(mpp::non_mpp);
    if (driven == k_mppDriveOn) mode.set_value(mpp::standard_mpp);
  }
  return ZYRA_OK;
}

result viewiidc2usb::update_auxdatabuffer_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  if (!m_opening || !uses_auxdatabuffer()) return ZYRA_OK;
  publish_auxdatabuffers(property_at(prop_index::aux_data_buffer_count), property_at(prop_index::aux_data_buffer_size));
  return ZYRA_OK;
}

result viewiidc2usb::update_orientation_group(const group_changes& changes) {
  return apply_orientation(!changes.values.none(), !changes.attributes.none());
}

result viewiidc2usb::update_datareduction_group(const group_changes& changes) {
  return update_datareduction(!changes.values.none(), !changes.attributes.none());
}

result viewiidc2usb::update_record_group(const group_changes& changes) {
  update_record_fixedbytes(!changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

// The subarray steps of a single view follow the camera where its type or its units ask for it.
bool viewiidc2usb::has_subarray_step_rule() {
  if (is_multiview()) return false;
  return m_quirkFlags.has(gen2_quirk::subarray_step_rule) || m_subarrayUnitH > 0 || m_subarrayUnitV > 0;
}

}  // namespace zyra
