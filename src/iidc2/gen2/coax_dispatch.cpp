// How a property change reaches a coaxial camera and how its groups are read again: a set goes to
// the writer of its property's group, the view base's update runs the updater of every
// marked group in the coaxial order. It runs under the view mutex that the view base holds.
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The coaxial camera writes no footer behind the image and keeps no bits per mode; its width and
// height start at 1, any bundle holds the largest bundle of the subarray, and its buffers also
// take the colour types, default to the pixel type the camera sends, and take the buffer's top
// offset anywhere in it.
const gen2_imageformat_row k_coaxImageFormat{
    .pixelStepsFirst = true,
    .colourDefaultFirst = true,
    .twelveBitType = propvalue::image_pixel_type::mono12p,
    .openBitsDefault = true,
    .readsOutsideCapture = true,
    .stampsAlwaysListed = true,
    .geometry = {.bundleByFormat = true,
                 .topOffsetsOnOpen = true,
                 .sizesFromOne = true,
                 .bundleBySubarray = true,
                 .bufferTopOffsetSpansFrame = true,
                 .colourBufferTypes = true,
                 .bufferDefaultCurrent = true,
                 .packedBufferAsIs = true},
};

// The coaxial camera's exposure grid starts at the exposure's own range; its master pulse fires
// from the camera's own software start where it has one, the channel's register value 2 being
// that start. Its cooler's choices come after the status's and its cooler is read after the
// target, and the temperature is left for the host's first read.
const gen2_group_rules k_coaxRules{
    .masterPulseLastChannel = propvalue::master_pulse_trigger_source::software,
    .coolerStatuses = all_error_cooler_statuses(),
    .masterPulseOwnStart = true,
    .exposureGridWithOffset = false,
    .cooling = {.coolerLast = true, .temperatureOnOpen = false},
    .gainFollowsPresets = false,
    .hdrByFullWell = true,
    .fullWellGroup = false,
    .bundleNumberWithoutMode = true,
    .bundleWidthIsSubarray = true,
    .masterPulseIntervalDefault = true,
    .detectorLineRow = false,
    .conversionRangesEveryPass = false,
    .viewCount = false,
    .outputIntensity = true,
};

}  // namespace

const gen2_imageformat_row& viewiidc2coax::imageformat_row() const { return k_coaxImageFormat; }
const gen2_group_rules& viewiidc2coax::group_rules() const { return k_coaxRules; }

const group_setter_row<viewiidc2coax> viewiidc2coax::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &viewiidc2coax::set_sensormode_property},
    {.groups = prop_group::roi_switching, .set = &viewiidc2coax::set_roiswitching_property},
    {.groups = prop_group::readout_speed, .set = &viewiidc2coax::set_readoutspeed_property},
    {.groups = prop_group::temperature, .set = &viewiidc2coax::set_cooling_property},
    {.groups = prop_group::trigger, .set = &viewiidc2coax::set_trigger_property},
    {.groups = prop_group::exposure, .set = &viewiidc2coax::set_exposure_property},
    {.groups = prop_group::output_trigger, .set = &viewiidc2coax::set_outputtrigger_property},
    {.groups = prop_group::image_format, .set = &viewiidc2coax::set_imageformat_group},
    {.groups = prop_group::subarray, .set = &viewiidc2coax::set_binning_group},
    {.groups = prop_group::corrections, .set = &viewiidc2coax::set_imageproc_group},
    {.groups = prop_group::contrast_gain, .set = &viewiidc2coax::set_coax_gain_property},
    {.groups = prop_group::frame_bundle, .set = &viewiidc2coax::set_coax_framebundle_property},
    {.groups = prop_group::master_pulse, .set = &viewiidc2coax::set_masterpulse_property},
    {.groups = prop_group::timing, .set = &viewiidc2coax::set_coax_internaltiming_property},
    {.groups = prop_group::system, .set = &viewiidc2coax::set_system_property},
};

// The coaxial refresh order; each later group takes its place in it.
const group_updater_row<viewiidc2coax> viewiidc2coax::k_updaters[] = {
    {.groups = prop_group::sensor_mode, .update = &viewiidc2coax::update_sensormode_group},
    {.groups = prop_group::roi_switching, .update = &viewiidc2coax::update_roiswitching_group},
    {.groups = prop_group::readout_speed, .update = &viewiidc2coax::update_readoutspeed_group},
    {.groups = prop_group::trigger, .update = &viewiidc2coax::update_trigger_group},
    {.groups = prop_group::exposure, .update = &viewiidc2coax::update_exposure_group},
    {.groups = prop_group::output_trigger, .update = &viewiidc2coax::update_outputtrigger_group},
    {.groups = prop_group::master_pulse, .update = &viewiidc2coax::update_masterpulse_group},
    {.groups = prop_group::temperature, .update = &viewiidc2coax::update_cooling_group},
    {.groups = prop_group::contrast_gain, .update = &viewiidc2coax::update_gain_group},
    {.groups = prop_group::subarray, .update = &viewiidc2coax::update_binning_group},
    {.groups = prop_group::image_format, .update = &viewiidc2coax::update_coax_framebundle_group},
    {.groups = prop_group::corrections, .update = &viewiidc2coax::update_coax_correction_group},
    {.groups = prop_group::timing | prop_group::exposure, .update = &viewiidc2coax::update_coax_internaltiming_group},
    {.groups = prop_group::image_format, .update = &viewiidc2coax::update_imageformat_group},
    {.groups = prop_group::image_format, .update = &viewiidc2coax::update_record_group},
    {.groups = prop_group::system, .update = &viewiidc2coax::update_system_group},
};

result viewiidc2coax::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const std::optional<result> handled = set_by_group<viewiidc2coax>(*this, k_setters, *property, element, value);
  if (!handled.has_value()) return ZYRAERR_UNREACH;
  if (handled->failed()) return *handled;
  return viewgrab::set_propertyvalue(property, element, value);
}

// While the view opens every group is out of date.
result viewiidc2coax::update_changedgroups() {
  const group_changes changes = take_group_changes(*this, opening_rule::every_group);
  if (changes.values.has(prop_group::image_format) && !is_capturing()) m_footerSizeWord = get_footer_size();
  run_group_updaters<viewiidc2coax>(*this, changes, k_updaters).ignore();  // a failed read leaves its group as it was
  sweep_effective_attributes();
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();  // always answers 1
  return ZYRA_OK;
}

result viewiidc2coax::update_record_group(const group_changes& changes) {
  update_record_fixedbytes(!changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

}  // namespace zyra
