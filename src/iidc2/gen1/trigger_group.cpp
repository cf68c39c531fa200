// The trigger group. The camera knows one combined trigger type for each source, mode and active
// triple the host sees; the group converts between the two, offers what the camera's capability
// word allows and writes the other trigger features directly.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/trigger_settings.h"
#include "iidc2/common/trigger_types.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace source = propvalue::trigger_source;
namespace mode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;

namespace combined = iidc2_trigger_type;

namespace cap = iidc2_trigger_cap;
// The capabilities of the models that report none.
constexpr uint32_t k_fixedTriggerCaps = 0x7010003;

// ACQUIRE TRIGGER MODE's register bits: global reset (register 3) and delayed (register 0).
constexpr uint32_t k_acquireGlobalResetCap = 0x8;
constexpr uint32_t k_acquireDelayedCap = 0x1;

// Both bits may be set: 0x3 offers both polarities.
constexpr uint32_t k_inverterPositiveCap = 0x1;
constexpr uint32_t k_inverterNegativeCap = 0x2;

constexpr flags<prop_attr> k_volatile = prop_attr::is_volatile;

// The groups to refresh once a new source, mode or active value has reached the camera. This is
// the widest of the three sets; the two below leave out contrast_gain.
constexpr flags<prop_group> k_triggerDependents = prop_group::timing | prop_group::contrast_gain | prop_group::trigger |
                                                  prop_group::exposure | prop_group::output_trigger;
constexpr flags<prop_group> k_globalExposureValues =
    prop_group::timing | prop_group::trigger | prop_group::exposure | prop_group::output_trigger;
constexpr flags<prop_group> k_handlingDependents = prop_group::timing | prop_group::trigger | prop_group::exposure;

}  // namespace

// ---- Capabilities and the combined type ----

std::optional<uint32_t> viewiidc2::get_trigger_caps() {
  // Fixed-capability models get the constant and the camera is not asked. For the others an empty
  // result means that the word could not be read, and each caller chooses its own fallback.
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return k_fixedTriggerCaps;
  std::optional<uint32_t> caps = m_regmap->get_trigger_mode_caps();
  if (!caps) return std::nullopt;
  // Models with the command_check quirk are not offered level or syncreadout, even when the
  // capability word has those bits.
  if (m_quirkBits.has(iidc2_quirk::command_check)) *caps &= ~(cap::level | cap::syncreadout);
  return caps;
}

// With the software-start quirk a free-running camera is told a software start.
std::optional<int32_t> viewiidc2::get_trigger_mode_type() {
  std::optional<int32_t> type = m_regmap->get_trigger_mode();
  // This undoes on reading what apply_trigger_mode does on writing: the software start that stands
  // in for free running is reported as internal again. It needs the host's source to be internal,
  // so a software start the host asked for itself is still reported as such. A failed read passes
  // through empty.
  if (type && *type == combined::software_start && m_quirkBits.has(iidc2_quirk::software_start) &&
      is_triggersource_internal()) {
    return combined::internal;
  }
  return type;
}

// A zero argument means "take what the host last requested", which is the property's aux value. A
// caller that passes zeros must therefore store the new request in the property first. The mode
// now shown goes along separately as currentMode, because it may differ from the requested one.
result viewiidc2::apply_trigger_mode(int32_t src, int32_t md, int32_t act) {
  return write_trigger_type(*m_regmap,
                            {.source = src != 0 ? src : truncated_aux(prop_index::trigger_source),
                             .mode = md != 0 ? md : truncated_aux(prop_index::trigger_mode),
                             .active = act != 0 ? act : truncated_aux(prop_index::trigger_active),
                             .currentMode = value_of(prop_index::trigger_mode),
                             .caps = get_trigger_caps(),
                             .rule = {.internalAsSoftwareStart = m_quirkBits.has(iidc2_quirk::software_start)},
                             .checksPresets = true,
                             .presets = property_at(prop_index::sequential_trigger_number_of_preset).get_value(),
                             .startIndex = property_at(prop_index::sequential_trigger_start_index).get_aux_value()});
}

int32_t viewiidc2::truncated_aux(uint32_t index) { return static_cast<int32_t>(property_at(index).get_aux_value()); }

result viewiidc2::read_trigger_property(zyra_property& property) {
  // Properties are told apart by address. The source is the one handled here; for the others the
  // caller gets ZYRAERR_NOTIMPLEMENT.
  if (&property != &property_at(prop_index::trigger_source)) return ZYRAERR_NOTIMPLEMENT;
  std::optional<int32_t> type = get_trigger_mode_type();
  if (!type) return ZYRAERR_CAMERAREADFAIL;
  // A free-running camera has no use for the other trigger settings, so those four are handed over
  // together with the source to be shown accordingly.
  if (*type == combined::internal) {
    show_free_running(property, {&property_at(prop_index::trigger_active), &property_at(prop_index::trigger_mode),
                                 &property_at(prop_index::trigger_polarity), &property_at(prop_index::trigger_times)});
  }
  return ZYRA_OK;
}

result viewiidc2::finish_open() {
  // With this quirk, free running has to be written as a software start, so the combination is
  // sent once more at the end of the open. The zeros make it use the requests already stored.
  if (m_quirkBits.has(iidc2_quirk::software_start) && is_triggersource_internal()) {
    apply_trigger_mode(0, 0, 0).ignore();  // the open succeeds whatever the camera says
  }
  return ZYRA_OK;
}

// ---- Set handler ----

// Whether the trigger delay counts: for an external trigger (not a start in the progressive
// modes) and for the master pulse.
bool viewiidc2::trigger_delay_applies() {
  return trigger_delay_counts(value_of(prop_index::trigger_source), value_of(prop_index::trigger_mode),
                              is_progressive_or_dls());
}

// Brings the camera's delay in line after a trigger change. In the progressive modes the delay is
// part of the frame interval settings, so those are applied again as a whole. Otherwise
// m_triggerDelay remembers the last delay the camera accepted; a refused write leaves it as it
// was, so it still tells what was last taken.
void viewiidc2::refresh_trigger_delay() {
  const std::optional<double> wanted =
      trigger_delay_to_write(property_at(prop_index::trigger_delay), trigger_delay_applies(), m_triggerDelay);
  if (!wanted.has_value()) return;
  if (is_progressive_or_dls()) {
    apply_internal_frameinterval(nullptr, 0).ignore();
  } else if (m_regmap->set_trigger_delay(*wanted)) {
    m_triggerDelay = *wanted;
  }
}

// The delay lines in the progressive modes shown as time.
double viewiidc2::progressive_trigger_delay() {
  double line = 0;
  get_line_time(line);
  iidc2feature* delay = m_regmap->feature(feature_id::output_prehsync_delay_number);
  iidc2feature* pulse = m_regmap->feature(feature_id::output_prehsync_pulse_number);
  // An output_prehsync_pulse_number that is found but not present counts as 0 pulses below,
  // whereas a null one ends the calculation with a delay of 0.
  if (delay == nullptr || pulse == nullptr || !delay->present()) return 0;
  const double lines = m_regmap->get_real(*delay).value_or(0);
  const double pulses = pulse->present() ? m_regmap->get_real(*pulse).value_or(0) : 0;
  const double least = m_regmap->get_numeric_range(*delay).value_or(iidc2rangeinfo{}).minimum;
  // The line count in the camera includes the pulse, so the pulse is taken off, or the register's
  // minimum if that is larger. With a 10 microsecond line, 50 delay lines, 11 pulse lines and a
  // minimum of 1, the delay is 10 * (50 - 11) = 390 microseconds.
  return line * (lines - std::max(pulses, least));
}

result viewiidc2::set_trigger_delay_property(zyra_property& property, double value) {
  // While the delay does not count, the value is kept as shown value and request, and the camera
  // is not written.
  if (!property.is_effective()) {
    property.set_value(value);
    property.set_aux_value(value);
    return ZYRA_OK;
  }
  if (is_progressive_or_dls()) {
    const double old = property.get_value();
    const double oldRequest = property.get_aux_value();
    property.set_value(value);
    property.set_aux_value(value);
    // The call is passed no delay, so the property must already hold the new one; that is why the
    // old pair is saved above and put back on failure.
    if (apply_internal_frameinterval(nullptr, 0).failed()) {
      // The delay the camera cannot wait is not shown as taken.
      property.set_value(old);
      property.set_aux_value(oldRequest);
      return ZYRAERR_INVALIDPARAM;
    }
    // The value shown is worked out again from the camera's line counts and can differ from the
    // request, which stays in the aux value.
    property.set_value(progressive_trigger_delay(), 0, true);
    m_changes.raise(prop_group::timing);
  } else {
    // Here the camera is written first, so a refusal leaves the property untouched.
    if (!m_regmap->set_trigger_delay(value)) return ZYRAERR_INVALIDPARAM;
    property.set_value(value);
  }
  property.set_aux_value(value);
  m_triggerDelay = value;
  return ZYRA_OK;
}

// Handles source, mode, active and whatever set_trigger_property does not recognise. The request
// is stored before the write because apply_trigger_mode(0, 0, 0) builds the combined type from the
// aux values; a refused write puts the old value and request back.
result viewiidc2::set_trigger_combination(zyra_property& property, double value) {
  const double old = property.get_value();
  const double oldRequest = property.get_aux_value();
  property.set_value(value);
  property.set_aux_value(value);
  // Raised before the check for effectiveness, so the dependents are refreshed even if the new
  // handling has no effect at present.
  if (&property == &property_at(prop_index::internal_trigger_handling)) m_changes.raise(k_handlingDependents);
  if (!property.is_effective()) return ZYRA_OK;
  // Stays 0 when another property than the source is set; follow_masterpulse_source returns early
  // in that case and does not use it.
  const int32_t oldSource = static_cast<int32_t>(&property == &property_at(prop_index::trigger_source) ? old : 0);
  update_triggersource_volatile().ignore();
  if (apply_trigger_mode(0, 0, 0).failed()) {
    property.set_value(old, 0, true);
    property.set_aux_value(oldRequest, true);
    return ZYRAERR_INVALIDPARAM;
  }
  const bool progressive = is_progressive_or_dls();
  // Source and mode go into every record, but active is kept apart for progressive and other
  // modes. Records 1 and 3 are the progressive ones, 0 and 2 the others: in a progressive mode a
  // new active value reaches 1 and 3, while 0 and 2 keep theirs. Records from 4 on do not receive
  // it.
  for (size_t r = 0; r < m_formatInfo.size(); ++r) {
    iidc2formatinfo& record = m_formatInfo[r];
    record.triggerSource = property_at(prop_index::trigger_source).get_aux_value();
    record.triggerMode = property_at(prop_index::trigger_mode).get_aux_value();
    const bool progressiveRecord = r == 1 || r == 3;
    if ((r < 4) && progressiveRecord == progressive) {
      record.triggerActive = property_at(prop_index::trigger_active).get_aux_value();
    }
  }
  zyra_property& control = property_at(prop_index::exposure_time_control);
  int32_t cameraControl = 0;
  // After a trigger change the camera's exposure control may no longer be the one the host asked
  // for. If the two differ, the request is sent again; a failure is ignored, because the trigger
  // change itself has already succeeded.
  if (control.is_writable() && is_trigger_combination_valid() && get_exposure_control(cameraControl).succeeded() &&
      cameraControl != truncated_aux(prop_index::exposure_time_control)) {
    set_exposure_property(control, 0, control.get_aux_value()).ignore();
  }
  // This has to follow the new combination, since source and mode decide whether the delay counts.
  refresh_trigger_delay();
  m_changes.raise(k_triggerDependents);
  if (offers_value(property_at(prop_index::trigger_mode), mode::sequential))
    m_changes.raise(prop_group::sequential_trigger);
  if (offers_value(property_at(prop_index::trigger_source), source::master_pulse)) {
    follow_masterpulse_source(oldSource, property);
    m_changes.raise(prop_group::master_pulse);
  }
  return ZYRA_OK;
}

// The master pulse pauses while its interval changes under a running capture.
void viewiidc2::follow_masterpulse_source(int32_t oldSource, const zyra_property& property) {
  if (&property != &property_at(prop_index::trigger_source)) return;
  const double interval = property_at(prop_index::master_pulse_interval).get_aux_value();
  iidc2feature* pulses = m_regmap->feature(feature_id::master_pulse_control);
  const bool canPause = pulses != nullptr && pulses->present();
  // By now the property holds the new source, so the test for the master pulse below is about the
  // new one and oldSource about the previous one. Without a capture there are no running pulses to
  // stop and the interval is simply applied.
  if (!is_capturing()) {
    apply_masterpulse_interval(interval).ignore();
  } else if (!is_triggersource_masterpulse()) {
    // When the source leaves the master pulse, the pulses are stopped before the interval changes.
    if (oldSource == source::master_pulse && canPause) m_regmap->set_int(*pulses, 0);
    apply_masterpulse_interval(interval).ignore();
  } else {
    // When the source becomes the master pulse, the interval is set first, so that the pulses
    // start with the right one.
    apply_masterpulse_interval(interval).ignore();
    if (canPause) m_regmap->set_int(*pulses, 1);
  }
}

result viewiidc2::set_trigger_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const trigger_features features{.globalExposure = property_at(prop_index::trigger_global_exposure),
                                  .polarity = property_at(prop_index::trigger_polarity),
                                  .connector = property_at(prop_index::trigger_connector),
                                  .times = property_at(prop_index::trigger_times),
                                  .syncBlank = &property_at(prop_index::sync_readout_system_blank)};
  // An empty result means that the property is none of the features passed in, and the search goes
  // on below. A result that is set, good or bad, is final.
  if (const std::optional<result> set = set_trigger_feature(*m_regmap, features, property, value)) {
    if (set->succeeded() && &property == &features.globalExposure) {
      // The second set is narrower than the first: timing and output_trigger are named in the
      // first set alone.
      m_changes.raise(k_globalExposureValues, prop_group::trigger | prop_group::exposure);
    }
    if (set->succeeded() && &property == features.syncBlank) m_changes.raise(prop_group::timing);
    return *set;
  }
  if (&property == &property_at(prop_index::syncread_restart_cycle)) {
    if (!m_regmap->set_syncread_restart_cycle(value)) return ZYRAERR_INVALIDPARAM;
    property.set_value(value);
    return ZYRA_OK;
  }
  if (&property == &property_at(prop_index::trigger_delay)) return set_trigger_delay_property(property, value);
  return set_trigger_combination(property, value);
}

// ---- Updater ----

void viewiidc2::publish_trigger_choices(bool values) {
  std::optional<uint32_t> read = get_trigger_caps();
  // If the capability word cannot be read, free running is still offered.
  uint32_t caps = read.value_or(cap::internal);
  // The quirk is dropped when the word holds nothing beyond software, or nothing beyond start; a
  // word with both bits keeps it. This must come before get_trigger_mode_type below, which depends
  // on the quirk, as do apply_trigger_mode and finish_open later on.
  if (m_opening && ((caps & ~cap::software) == 0 || (caps & ~cap::start) == 0)) {
    m_quirkBits.clear(iidc2_quirk::software_start);
  }
  const int32_t t = get_trigger_mode_type().value_or(combined::internal);
  const trigger_choice_lists choices =
      trigger_choices_for(caps, t, m_modelFlags.has(iidc2_model_flag::master_pulse_source));
  zyra_property& src = property_at(prop_index::trigger_source);
  // Publishing the list sets the attributes anew, so the volatile mark is noted first and put back
  // afterwards.
  const bool wasVolatile = src.get_attribute().has(prop_attr::is_volatile);
  publish_list(src, choices.sources, {.attributes = iidc2_attr::read_write, .write = host_write::with_choice});
  if (wasVolatile) src.add_attribute(k_volatile);
  src.set_effective(true);
  zyra_property& md = property_at(prop_index::trigger_mode);
  zyra_property& act = property_at(prop_index::trigger_active);
  offer_trigger_choices(md, choices.modes);
  offer_trigger_choices(act, choices.actives);
  // Mode and active mean nothing while the camera runs free. The source stays effective, since it
  // is the way out of that state.
  md.set_effective(t != combined::internal);
  act.set_effective(t != combined::internal);
  (void)values;
}

void viewiidc2::read_trigger_choices() {
  const int32_t t = get_trigger_mode_type().value_or(0);
  if (m_opening) property_at(prop_index::sensor_mode).set_value(m_driverWord, 0, true);
  show_trigger_combination({.source = property_at(prop_index::trigger_source),
                            .mode = property_at(prop_index::trigger_mode),
                            .active = property_at(prop_index::trigger_active)},
                           split_trigger_type(t), m_opening);
}

void viewiidc2::publish_trigger_extras() {
  const bool fixed = m_quirkBits.has(iidc2_quirk::fixed_capabilities);
  zyra_property& global = property_at(prop_index::trigger_global_exposure);
  // Emptied first, so that no earlier choice remains if the capability is missing.
  global.clear_valuelist();
  std::optional<uint32_t> acquire = m_regmap->get_acquire_trigger_mode_caps();
  // Global reset is the condition for offering the property at all: 0x9 gives both choices, 0x8
  // global reset alone, and 0x1 none.
  if (!fixed && acquire && (*acquire & 0xF) != 0 && (*acquire & k_acquireGlobalResetCap) != 0) {
    std::vector<int32_t> choices = {propvalue::trigger_global_exposure::global_reset};
    if ((*acquire & k_acquireDelayedCap) != 0) choices.push_back(propvalue::trigger_global_exposure::delayed);
    publish_list(global, choices,
                 {.attributes = iidc2_attr::device_choice,
                  .access = capture_access::none,
                  .write = host_write::with_choice,
                  .initial = propvalue::trigger_global_exposure::delayed});
    global.set_effective(is_edge_or_level_trigger());
  }
  const zyra_property& src = property_at(prop_index::trigger_source);
  zyra_property& polarity = property_at(prop_index::trigger_polarity);
  // The test reads the source list, so publish_trigger_choices must have run before. Polarity is
  // offered once, at open, and afterwards it is just switched between effective and not.
  if (m_opening && offers_value(src, source::external)) {
    if (std::optional<uint32_t> inverter = m_regmap->get_input_line_inverter_caps()) {
      std::vector<int32_t> choices;
      if ((*inverter & k_inverterNegativeCap) != 0) choices.push_back(propvalue::trigger_polarity::negative);
      if ((*inverter & k_inverterPositiveCap) != 0) choices.push_back(propvalue::trigger_polarity::positive);
      offer_trigger_choices(polarity, choices);
    }
  }
  // A master pulse that waits for an external signal also uses the input, so polarity counts there
  // although the trigger source is not external.
  const bool externalPulse =
      is_triggersource_masterpulse() &&
      value_of(prop_index::master_pulse_mode) != propvalue::master_pulse_mode::continuous &&
      value_of(prop_index::master_pulse_trigger_source) == propvalue::master_pulse_trigger_source::external;
  if (polarity.is_readable()) polarity.set_effective(is_triggersource_external() || externalPulse);
  publish_trigger_connector();
  publish_trigger_delay();
  zyra_property& times = property_at(prop_index::trigger_times);
  if (!fixed && !m_quirkBits.has(iidc2_quirk::command_check)) {
    if (std::optional<iidc2rangeinfo> range = m_regmap->get_trigger_additional_parameter_range()) {
      // A step of 0 means that the count cannot be changed, and the property becomes read-only.
      times.set_attribute(range->step > 0 ? iidc2_attr::read_write : iidc2_attr::readable);
      times.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum), truncated_int(range->step));
      // std::clamp needs an upper bound no lower than the lower one. If a camera reported minimum
      // 1 and maximum 0, the inner max makes the bounds 1 and 1, and the default becomes 1.
      times.set_default(std::clamp(range->value, range->minimum, std::max(range->minimum, range->maximum)));
      const int32_t t = get_trigger_mode_type().value_or(0);
      times.set_effective(t == combined::external_syncreadout || t == combined::masterpulse_syncreadout);
    }
  }
  zyra_property& handling = property_at(prop_index::internal_trigger_handling);
  // The property exists for sensors that have a split view mode, but individual exposure times can
  // be chosen only while that mode is active.
  if (property_at(prop_index::sensor_mode).is_validvalue(propvalue::sensor_mode::split_view)) {
    std::vector<int32_t> choices = {propvalue::internal_trigger_handling::shorter_exposure_time};
    if (is_splitview()) choices.push_back(propvalue::internal_trigger_handling::individual_exposure_time);
    offer_trigger_choices(handling, choices);
    handling.clear_busyflag();
    handling.set_default(propvalue::internal_trigger_handling::shorter_exposure_time);
    handling.set_effective(is_freerun());
  }
  zyra_property& restart = property_at(prop_index::syncread_restart_cycle);
  if (std::optional<iidc2rangeinfo> range = m_regmap->get_syncread_restart_cycle_range()) {
    restart.set_attribute(iidc2_attr::read_write);
    restart.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum), truncated_int(range->step));
    restart.set_default(std::clamp(range->value, range->minimum, std::max(range->minimum, range->maximum)));
    // The active property keeps its value while the camera runs free, so its being effective is
    // checked as well as the value.
    restart.set_effective(property_at(prop_index::trigger_active).is_effective() &&
                          value_of(prop_index::trigger_active) == active::syncreadout);
  }
  zyra_property& blank = property_at(prop_index::sync_readout_system_blank);
  if (m_opening && !fixed) {
    std::optional<uint32_t> speeds = m_regmap->get_external_sync_speed_caps();
    std::optional<double> lines = m_regmap->get_external_sync_number();
    std::optional<iidc2rangeinfo> range = m_regmap->get_external_sync_number_range();
    // Kept even if the blank choices are not offered below.
    if (lines) m_externalSyncLines = static_cast<int32_t>(*lines);
    // The choice is offered only if the current line count is below the maximum. In the speed
    // word, bit 0 stands for standard and bit 1 for minimum, so 0x3 offers both.
    if (speeds && lines && range && *lines < range->maximum) {
      std::vector<int32_t> choices;
      if ((*speeds & 0x1) != 0) choices.push_back(propvalue::sync_readout_system_blank::standard);
      if ((*speeds & 0x2) != 0) choices.push_back(propvalue::sync_readout_system_blank::minimum);
      offer_trigger_choices(blank, choices);
    }
  }
  if (blank.is_readable()) blank.set_effective(is_syncreadout());
  for (uint32_t index : {prop_index::trigger_source, prop_index::trigger_mode, prop_index::trigger_active}) {
    zyra_property& p = property_at(index);
    // The source is skipped unless the trigger mode is sequential; mode and active are handled in
    // any mode.
    if (index == prop_index::trigger_source && !is_triggermode_sequential()) continue;
    if (p.is_readable() && p.is_writable()) p.clear_busyflag();
  }
}

// The connector depends on the master pulse settings as well as on the trigger source, so a change
// to any of the three values calls for publishing it again.
void viewiidc2::publish_trigger_connector() {
  publish_trigger_connector_choices(
      *m_regmap, property_at(prop_index::trigger_connector),
      connector_choice_of(value_of(prop_index::trigger_source), value_of(prop_index::master_pulse_mode),
                          value_of(prop_index::master_pulse_trigger_source)));
}

void viewiidc2::publish_trigger_delay() {
  zyra_property& delay = property_at(prop_index::trigger_delay);
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  if (is_progressive_or_dls()) {
    iidc2feature* lines = m_regmap->feature(feature_id::output_prehsync_delay_number);
    iidc2feature* pulse = m_regmap->feature(feature_id::output_prehsync_pulse_number);
    // Without the feature or its range the property is left as it was.
    if (lines == nullptr || !lines->present()) return;
    std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*lines);
    if (!range) return;
    double line = 0;
    get_line_time(line);
    double low = std::min(range->minimum, range->maximum);
    double high = std::max(range->minimum, range->maximum);
    if (pulse != nullptr && pulse->present()) {
      // The pulse uses up lines of the delay range. For a range of 1 to 1000 with 11 pulse lines,
      // high falls by 10 to 990, which leaves 989 lines or 9.89 ms at 10 microseconds a line.
      // progressive_trigger_delay gives the same for a count of 1000: 1000 - 11 = 989.
      if (std::optional<double> pulses = m_regmap->get_real(*pulse); pulses && *pulses > low) high -= *pulses - low;
    }
    // If the pulse takes up the whole range, the maximum is 0, the step follows, and the delay is
    // published as read-only.
    maximum = std::max(0.0, high - low) * line;
    step = maximum > 0 ? range->step * line : 0;
  } else {
    if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return;
    std::optional<iidc2rangeinfo> range = m_regmap->get_trigger_delay_range();
    if (!range) return;
    minimum = range->minimum;
    maximum = range->maximum;
    step = range->step;
    delay.set_default(std::clamp(range->value, minimum, std::max(minimum, maximum)));
  }
  delay.clear_valuelist();
  delay.set_attribute(step > 0 ? iidc2_attr::rounded_read_write : iidc2_attr::rounded_readable);
  delay.set_range(minimum, maximum, step);
  // In sequential mode, with a readable preset_feature_trigger_delay, the common delay is not
  // effective.
  const bool presetsRule = is_triggermode_sequential() && is_readable(prop_index::preset_feature_trigger_delay);
  delay.set_effective(trigger_delay_applies() && !presetsRule);
}

void viewiidc2::read_trigger_extras() {
  read_trigger_features(
      *m_regmap,
      {.globalExposure = property_at(prop_index::trigger_global_exposure),
       .polarity = property_at(prop_index::trigger_polarity),
       .connector = property_at(prop_index::trigger_connector),
       .times = property_at(prop_index::trigger_times)},
      value_of(prop_index::master_pulse_trigger_source) == propvalue::master_pulse_trigger_source::external);
  zyra_property& delay = property_at(prop_index::trigger_delay);
  // The request starts at 0, so a delay that does not count is shown as 0 after the open until the
  // host sets one.
  if (m_opening) delay.set_aux_value(0);
  // Relies on publish_trigger_delay having settled whether the delay is effective. If it is, the
  // camera's own delay is shown, otherwise the host's request.
  if (delay.is_effective()) {
    if (is_progressive_or_dls()) {
      delay.set_value(progressive_trigger_delay(), 0, true);
    } else if (std::optional<double> read = m_regmap->get_trigger_delay()) {
      delay.set_value(*read, 0, true);
    }
  } else {
    delay.set_value(delay.get_aux_value(), 0, true);
  }
  // If a read fails, the value shown before stays.
  if (std::optional<double> times = m_regmap->get_trigger_additional_parameter()) {
    property_at(prop_index::trigger_times).set_value(*times, 0, true);
  }
  if (std::optional<double> restart = m_regmap->get_syncread_restart_cycle()) {
    property_at(prop_index::syncread_restart_cycle).set_value(*restart, 0, true);
  }
  zyra_property& handling = property_at(prop_index::internal_trigger_handling);
  if (is_splitview()) {
    const double pending = handling.get_aux_value();
    // A request of 0 means that none has been made, and split view then starts with individual
    // exposure times.
    handling.set_value(pending > 0 ? pending : propvalue::internal_trigger_handling::individual_exposure_time, 0, true);
  } else {
    handling.set_value(propvalue::internal_trigger_handling::shorter_exposure_time, 0, true);
  }
  zyra_property& blank = property_at(prop_index::sync_readout_system_blank);
  std::optional<int32_t> speed = m_regmap->get_external_sync_speed();
  // An empty read equals neither 1 nor 2, so it ends in the default like an unknown code; with no
  // default the value stays as it is.
  if (speed == 1) {
    blank.set_value(propvalue::sync_readout_system_blank::standard, 0, true);
  } else if (speed == 2) {
    blank.set_value(propvalue::sync_readout_system_blank::minimum, 0, true);
  } else if (blank.has_default()) {
    blank.set_value(blank.get_default(), 0, true);
  }
}

// The order matters: lists and effective flags are published before the values that rely on them
// are read, and the source, mode and active choices come before the extras, which test them.
// Failed camera reads do not fail the update.
result viewiidc2::update_trigger_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (attributes) publish_trigger_choices(values);
  if (values) read_trigger_choices();
  if (attributes) publish_trigger_extras();
  if (values) read_trigger_extras();
  if (attributes) update_triggersource_volatile().ignore();
  return ZYRA_OK;
}

}  // namespace zyra
