// The feature groups of a line sensor: the order in which their updaters run, and which setter a
// host's set reaches. The order is one of dependence: corrections before the binning that reads
// the output operation, the sensor mode before the trigger, pace-control and exposure groups that
// follow it, the exposure range before the line timing derived from it, the image format last.
#include "linesensor/gen1/line_view.h"

namespace zyra {

const group_updater_row<viewxline> viewxline::k_updaters[] = {
    {.groups = prop_group::system, .update = &viewxline::update_system_group},
    {.groups = prop_group::corrections, .update = &viewxline::update_correction_group},
    {.groups = prop_group::camera_status, .update = &viewxline::update_camerastatus_group},
    {.groups = prop_group::sensor_mode, .update = &viewxline::update_sensormode_group},
    {.groups = prop_group::pace_control, .update = &viewxline::update_pacecontrol_group},
    {.groups = prop_group::trigger, .update = &viewxline::update_trigger_group},
    {.groups = prop_group::contrast_gain, .update = &viewxline::update_tapcalib_group},
    {.groups = prop_group::exposure, .update = &viewxline::update_exposure_group},
    {.groups = prop_group::subarray, .update = &viewxline::update_binning_group},
    // An exposure change moves the line rate's range too.
    {.groups = prop_group::timing | prop_group::exposure, .update = &viewxline::update_linetiming_group},
    {.groups = prop_group::image_format, .update = &viewxline::update_imageformat_group},
};

const group_setter_row<viewxline> viewxline::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &viewxline::set_sensormode_property},
    {.groups = prop_group::trigger, .set = &viewxline::set_trigger_property},
    {.groups = prop_group::exposure, .set = &viewxline::set_exposure_property},
    {.groups = prop_group::contrast_gain, .set = &viewxline::set_tapcalib_property},
    {.groups = prop_group::subarray, .set = &viewxline::set_binning_property},
    {.groups = prop_group::corrections, .set = &viewxline::set_correction_property},
    {.groups = prop_group::timing, .set = &viewxline::set_linetiming_property},
    {.groups = prop_group::system, .set = &viewxline::set_system_property},
    {.groups = prop_group::pace_control, .set = &viewxline::set_pacecontrol_property},
};

result viewxline::update_changedgroups() {
  // The masks are taken before the updaters run, so that a bit the poller or an updater raises
  // meanwhile is kept for the next pass. A line-speed command moved every value: all groups.
  const group_changes taken = take_group_changes(*this);
  const bool everything = m_opening || m_cmdset.m_refreshAll;
  m_cmdset.m_refreshAll = false;
  const group_changes changes = everything ? group_changes{every_prop_group, every_prop_group} : taken;
  run_group_updaters<viewxline>(*this, changes, k_updaters).ignore();  // the updaters report nothing
  update_record_fixedbytes(changes.values.has(prop_group::image_format),
                           changes.attributes.has(prop_group::image_format));
  if (taken.attributes.has(prop_group::trigger)) update_capabilities().ignore();
  return ZYRA_OK;
}

result viewxline::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPARAM;
  const std::optional<result> answer = set_by_group<viewxline>(*this, k_setters, *property, element, value);
  if (!answer.has_value()) return ZYRAERR_UNREACH;
  if (answer->failed()) return *answer;
  return viewgrab::set_propertyvalue(property, element, value);
}

}  // namespace zyra
