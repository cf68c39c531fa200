/*
 * Runs the camera's feature groups through one fixed update order, and sends each property write
 * or read to whoever answers for the property's group bit. The update pass walks small step tables
 * and hands a group just its share of the change masks. The request calls use a separate row table
 * that leads to a group object or to the grabber. Both paths look at the camera's not_ready flag
 * first and take an empty slot as a group the model lacks. Older trigger-mode codes are translated
 * here too, from facts read off the camera state and without touching the groups.
 */
#include "vexa/driver/group_dispatch.h"

#include <algorithm>

#include "vexa/commands/mode_patterns.h"
#include "vexa/features/trigger_modes.h"
#include "viewcore/legacy_tables.h"

namespace zyra {
namespace {

// One update of the pass: the group object and the bits of both masks that it is handed.
struct update_step {
  // Several steps may share a group bit: image_format is handed to the frame_bundle, image_format
  // and record_sizes slots.
  feature_slot slot;
  // Cuts both the value mask and the attribute mask, so a group never sees a change outside these
  // bits.
  flags<prop_group> bits;
};

// The mode, trigger and readout groups come first: the exposure and the layout depend on them.
constexpr update_step k_modeAndReadoutUpdates[] = {
    {.slot = feature_slot::system, .bits = prop_group::system},
    {.slot = feature_slot::sensor_mode, .bits = prop_group::sensor_mode},
    {.slot = feature_slot::trigger, .bits = prop_group::trigger},
    {.slot = feature_slot::light_mode, .bits = prop_group::light_mode},
    {.slot = feature_slot::sensitivity, .bits = prop_group::sensitivity},
    {.slot = feature_slot::em_gain_warning, .bits = prop_group::em_gain_warning},
    {.slot = feature_slot::temperature, .bits = prop_group::temperature},
    {.slot = feature_slot::mechanical_shutter, .bits = prop_group::mechanical_shutter},
    {.slot = feature_slot::contrast_gain, .bits = prop_group::contrast_gain},
    {.slot = feature_slot::colour, .bits = prop_group::colour},
    {.slot = feature_slot::readout_speed, .bits = prop_group::readout_speed},
    {.slot = feature_slot::output_data, .bits = prop_group::output_data},
    {.slot = feature_slot::binning, .bits = prop_group::subarray},
    {.slot = feature_slot::corrections, .bits = prop_group::corrections},
    {.slot = feature_slot::data_reduction, .bits = prop_group::data_reduction},
};
// Kept out of the tables because its result is kept for the caller and the line time has to be
// cached just before it.
constexpr update_step k_exposureUpdate{.slot = feature_slot::exposure, .bits = prop_group::exposure};
// These run after the exposure step, and like it they are skipped while the camera is not ready.
constexpr update_step k_afterExposureUpdates[] = {
    {.slot = feature_slot::output_trigger, .bits = prop_group::output_trigger},
    {.slot = feature_slot::master_pulse, .bits = prop_group::master_pulse},
    {.slot = feature_slot::frame_bundle, .bits = prop_group::image_format},
};
// An exposure change moves the frame timing too.
constexpr update_step k_timingUpdate{.slot = feature_slot::timing, .bits = prop_group::timing | prop_group::exposure};
// Both steps run on every pass, ready or not, and come last so that they see what the earlier
// groups decided.
constexpr update_step k_layoutUpdates[] = {
    {.slot = feature_slot::image_format, .bits = prop_group::image_format},
    {.slot = feature_slot::record_sizes, .bits = prop_group::image_format},
};

// A group bit should stand in one row, as the lookup stops at the first match. A row that names no
// answerer leaves both requests to the group's object. Bit and slot need not share a name:
// subarray properties are served by the binning slot.
constexpr group_dispatch_row k_dispatchRows[] = {
    {.group = prop_group::sensor_mode, .slot = feature_slot::sensor_mode},
    {.group = prop_group::trigger, .slot = feature_slot::trigger},
    {.group = prop_group::exposure, .slot = feature_slot::exposure},
    {.group = prop_group::output_trigger, .slot = feature_slot::output_trigger},
    {.group = prop_group::sensitivity, .slot = feature_slot::sensitivity},
    {.group = prop_group::mechanical_shutter, .slot = feature_slot::mechanical_shutter},
    {.group = prop_group::light_mode, .slot = feature_slot::light_mode},
    {.group = prop_group::temperature, .slot = feature_slot::temperature},
    {.group = prop_group::contrast_gain, .slot = feature_slot::contrast_gain},
    {.group = prop_group::colour, .slot = feature_slot::colour},
    {.group = prop_group::subarray, .slot = feature_slot::binning},
    {.group = prop_group::readout_speed, .slot = feature_slot::readout_speed},
    {.group = prop_group::corrections,
     .slot = feature_slot::corrections,
     .set = answered_by::grabber_corrections,
     .read = answered_by::correction_status},
    // The output-data group serves its own properties and hands the orientation to the grabber view.
    {.group = prop_group::output_data, .slot = feature_slot::output_data},
    {.group = prop_group::frame_bundle, .slot = feature_slot::frame_bundle},
    {.group = prop_group::em_gain_warning, .slot = feature_slot::em_gain_warning},
    {.group = prop_group::timing, .slot = feature_slot::timing},
    {.group = prop_group::image_format, .slot = feature_slot::image_format},
    // The system group asks the grabber first and falls back on the camera's answer.
    {.group = prop_group::system, .slot = feature_slot::system},
    {.group = prop_group::camera_status,
     .slot = std::nullopt,
     .set = answered_by::nobody,
     .read = answered_by::calibration_status},
    {.group = prop_group::master_pulse, .slot = feature_slot::master_pulse},
    {.group = prop_group::data_reduction,
     .slot = feature_slot::data_reduction,
     .set = answered_by::grabber_data_reduction,
     .read = answered_by::nobody},
};

// Masks the changes down to the step and calls the group even when nothing is left. With only the
// exposure value changed, the exposure step gets that bit, the timing step gets it too because its
// mask holds both, and the other groups are called with empty masks.
result run_step(const feature_groups& groups, const update_step& step, const group_changes& changes) {
  feature_group* group = groups.find(step.slot);
  if (group == nullptr) return ZYRA_OK;  // the model has no such group
  return group->update({.values = changes.values & step.bits, .attributes = changes.attributes & step.bits});
}

// Every update of the steps; only the exposure and timing answers are passed on.
void run_steps(const feature_groups& groups, std::span<const update_step> steps, const group_changes& changes) {
  // A failed step does not stop the ones behind it.
  for (const update_step& step : steps) run_step(groups, step, changes).ignore();
}

// Compares for equality, not for a shared bit, so a property is found only when its group is
// exactly the one bit of a row. Null means that no row serves the group.
const group_dispatch_row* row_of(const zyra_property& property) {
  const auto row = std::find_if(std::begin(k_dispatchRows), std::end(k_dispatchRows),
                                [&](const group_dispatch_row& r) { return r.group == property.get_group(); });
  return row == std::end(k_dispatchRows) ? nullptr : &*row;
}

// Guards both the requests and the larger part of the update pass.
bool is_ready_for_features(const vexa_camstate& camera) { return !camera.m_capFlags.has(capability::not_ready); }

// The object that answers a group's requests; null when the model has none.
feature_group* group_of(const feature_groups& groups, const group_dispatch_row& row) {
  // The camera_status row has no slot at all, which ends as null just like a slot that the model
  // left empty.
  return row.slot ? groups.find(*row.slot) : nullptr;
}

// Mode codes that decide the older codes' answers, each when the camera has its letters.
constexpr int k_pivSyncReadoutMode = 11;
constexpr int k_sensorTdiMode = 29;
constexpr int k_internalTdiMode = 28;

}  // namespace

// The span views a constant array, so it stays valid for the whole run of the program.
std::span<const group_dispatch_row> group_dispatch_table() { return k_dispatchRows; }

// Takes the masks as they are and clears nothing in the view; the caller has already collected
// them. A failure is reported only after the whole pass has run.
result run_feature_updates(const feature_groups& groups, vexa_camstate& camera, const group_changes& changes) {
  result exposure = ZYRA_OK;
  if (is_ready_for_features(camera)) {
    // Must stay ahead of the line time and the exposure, since the readout speed and sensor mode
    // are settled in these steps.
    run_steps(groups, k_modeAndReadoutUpdates, changes);
    // The exposure group reads the line time of the readout just decided.
    if (changes.values.has(prop_group::timing)) camera.cache_linetime();
    exposure = run_step(groups, k_exposureUpdate, changes);
    run_steps(groups, k_afterExposureUpdates, changes);
  }
  // Outside the readiness test, so that timing is brought up to date even while the feature groups
  // are held back. In that case the exposure result stays ZYRA_OK.
  const result timing = run_step(groups, k_timingUpdate, changes);
  run_steps(groups, k_layoutUpdates, changes);
  // Both results are known by now. When both steps failed the exposure failure is returned and the
  // timing failure is dropped.
  if (exposure.failed()) return exposure;
  if (timing.failed()) return timing;
  return ZYRA_OK;
}

// Resolves the request in three stages: readiness of the camera, the row of the property's group,
// then the grabber or the group's object. Neither the option nor the value is checked or changed
// on the way.
result dispatch_set(const feature_groups& groups, grabber_group_requests& grabber, const vexa_camstate& camera,
                    zyra_property& property, int32_t option, double value) {
  if (!is_ready_for_features(camera)) return ZYRAERR_INVALIDPROPERTY;
  const group_dispatch_row* row = row_of(property);
  // A group without a row and one whose writes nobody answers look the same to the caller.
  if (row == nullptr || row->set == answered_by::nobody) return ZYRAERR_UNREACH;
  // Decided before the slot is looked up, so corrections and data reduction reach the grabber for
  // writes even when the model has no object in that slot.
  if (row->set != answered_by::group) return grabber.grabber_set(row->set, property, option, value);
  feature_group* group = group_of(groups, *row);
  if (group == nullptr) return ZYRAERR_UNREACH;
  return group->set(property, option, value);
}

// Follows the same stages as dispatch_set but goes by the row's read column, which can differ:
// camera_status refuses writes and yet has its reads answered by the grabber, while data_reduction
// is the other way round.
result dispatch_read(const feature_groups& groups, grabber_group_requests& grabber, const vexa_camstate& camera,
                     zyra_property& property, int32_t option) {
  if (!is_ready_for_features(camera)) return ZYRAERR_INVALIDPROPERTY;
  const group_dispatch_row* row = row_of(property);
  if (row == nullptr || row->read == answered_by::nobody) return ZYRAERR_UNREACH;
  if (row->read != answered_by::group) return grabber.grabber_read(row->read, property, option);
  feature_group* group = group_of(groups, *row);
  if (group == nullptr) return ZYRAERR_UNREACH;
  return group->read(property, option);
}

// Reads only the camera state; whether TDI EXTENDED is wanted and offered must come from the
// caller, and both have to be true for it to count.
legacy_trigger_facts legacy_trigger_facts_of(const vexa_camstate& camera, bool tdi_extended_wanted,
                                             bool tdi_extended_offered) {
  return {.softwareSyncReadout = camera.m_capFlags.has(capability::fixed_frame_interval),
          .offersPivSyncReadout = can_take_mode(camera, k_pivSyncReadoutMode),
          .offersSensorTdi = can_take_mode(camera, k_sensorTdiMode),
          .offersInternalTdi = can_take_mode(camera, k_internalTdiMode),
          .tdiAsExtended = tdi_extended_wanted && tdi_extended_offered};
}

// Fills all four properties together for a known code. An unknown code returns
// ZYRAERR_INVALIDPARAM and leaves the caller's structure as it was.
result vexa_triggermode_to_properties(int32_t code, const legacy_trigger_facts& facts,
                                      triggermode_properties& properties) {
  namespace sm = propvalue::sensor_mode;
  namespace ts = propvalue::trigger_source;
  namespace tm = propvalue::trigger_mode;
  namespace ta = propvalue::trigger_active;
  // The TDI flavour for the cases where the camera lacks the matching TDI mode of its own.
  const int32_t tdi = facts.tdiAsExtended ? sm::tdi_extended : sm::tdi;
  // The external codes outside TDI differ only in mode and active, so area mode and the external
  // source are fixed here.
  const auto external = [](int32_t mode, int32_t active) {
    return triggermode_properties{.sensor_mode = sm::area, .source = ts::external, .mode = mode, .active = active};
  };
  switch (code) {
    case legacy_trigger::internal:
      // With the internal source there is no trigger to describe, hence 0 for mode and active.
      properties = {.sensor_mode = sm::area, .source = ts::internal, .mode = 0, .active = 0};
      return ZYRA_OK;
    case legacy_trigger::edge:
      properties = external(tm::normal, ta::edge);
      return ZYRA_OK;
    case legacy_trigger::level:
      properties = external(tm::normal, ta::level);
      return ZYRA_OK;
    case legacy_trigger::software:
      // With a fixed frame interval the software trigger ends the readout cycle as SYNCREADOUT;
      // otherwise it acts as an edge.
      properties = {.sensor_mode = sm::area,
                    .source = ts::software,
                    .mode = tm::normal,
                    .active = facts.softwareSyncReadout ? ta::syncreadout : ta::edge};
      return ZYRA_OK;
    case legacy_trigger::piv:
      properties = external(tm::piv, facts.offersPivSyncReadout ? ta::syncreadout : ta::edge);
      return ZYRA_OK;
    case legacy_trigger::tdi_external:
      // The sensor's own TDI mode takes the edge; otherwise the readout follows the trigger.
      properties = facts.offersSensorTdi
                       ? triggermode_properties{.sensor_mode = sm::tdi,
                                                .source = ts::external,
                                                .mode = tm::normal,
                                                .active = ta::edge}
                       : triggermode_properties{
                             .sensor_mode = tdi, .source = ts::external, .mode = tm::normal, .active = ta::syncreadout};
      return ZYRA_OK;
    case legacy_trigger::tdi_internal:
      // The internal TDI mode likewise wins over the extended flavour. Without it the result is
      // tdi_extended or tdi, as chosen at the top.
      properties = {
          .sensor_mode = facts.offersInternalTdi ? sm::tdi : tdi, .source = ts::internal, .mode = 0, .active = 0};
      return ZYRA_OK;
    case legacy_trigger::start:
      properties = external(tm::start, ta::edge);
      return ZYRA_OK;
    case legacy_trigger::syncreadout:
      properties = external(tm::normal, ta::syncreadout);
      return ZYRA_OK;
    default:
      return ZYRAERR_INVALIDPARAM;
  }
}

}  // namespace zyra
