// The trigger group of the USB 3 and coaxial views. TRIGGER SOURCE, TRIGGER MODE and TRIGGER
// ACTIVE reach the camera together as one combined trigger type; the global exposure, polarity,
// connector and trigger times are one feature each, and the trigger delay is either the camera's
// own delay or, in the progressive modes, lines of the output's pre-sync delay. Each sensor mode
// keeps the trigger it was last used with. What the links do differently is a row of rules.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/trigger_settings.h"
#include "iidc2/common/trigger_types.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace source = propvalue::trigger_source;
namespace mode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;
namespace sensor = propvalue::sensor_mode;
namespace handling = propvalue::internal_trigger_handling;
namespace combined = iidc2_trigger_type;
namespace cap = iidc2_trigger_cap;

constexpr flags<prop_group> k_triggerDependents = prop_group::timing | prop_group::contrast_gain | prop_group::trigger |
                                                  prop_group::exposure | prop_group::output_trigger;
constexpr flags<prop_group> k_globalExposureValues =
    prop_group::timing | prop_group::trigger | prop_group::exposure | prop_group::output_trigger;
constexpr flags<prop_group> k_handlingDependents = prop_group::timing | prop_group::trigger | prop_group::exposure;

// EXPOSURE TIME's control byte types: free exposure, and the shorter one of a line camera.
constexpr int32_t k_controlFree = 1;
constexpr int32_t k_controlShorter = 2;
// ACQUIRE TRIGGER MODE's register bits: delayed (register 0) and global reset (register 3).
constexpr uint32_t k_acquireDelayedCap = 0x1;
constexpr uint32_t k_acquireGlobalResetCap = 0x8;
constexpr uint32_t k_inverterPositiveCap = 0x1;
constexpr uint32_t k_inverterNegativeCap = 0x2;
constexpr int32_t k_inverterSet = 1;
constexpr int32_t k_connectorInterface = 2;                    // TRIGGER SOURCE type 2, register 64
constexpr int32_t k_z50179_line = gen2_camera_type::z50179_2;  // its line mode has no burst

// The mode records whose TRIGGER ACTIVE the progressive modes keep apart from the others.
constexpr size_t k_progressiveRecord = 1;
constexpr size_t k_dualLightSheetRecord = 2;
constexpr size_t k_splitViewRecord = 3;

// The four properties a full refresh reads the trigger into, and the TDI record's own trigger.
constexpr size_t k_tdiRecord = 5;

// The coaxial camera's modes and activations, as masks of the capability word for each type.
struct choice_masks {
  uint32_t modes;
  uint32_t actives;
};
constexpr uint32_t k_allModes = cap::normal | cap::start | cap::sequential;
constexpr uint32_t k_allActives = cap::edge | cap::level | cap::syncreadout;

choice_masks coax_choice_masks(int32_t type) {
  if (type >= combined::external_edge && type <= combined::external_sequential) {
    return {k_allModes, type == combined::external_sequential ? cap::edge : k_allActives};
  }
  if (type >= combined::software_edge && type <= combined::software_sequential) return {k_allModes, cap::edge};
  if (type == combined::software_edge_own || type == combined::software_start_own) {
    return {cap::normal | cap::start, cap::edge};
  }
  if (type == combined::masterpulse_edge || type == combined::masterpulse_syncreadout) {
    return {cap::normal, cap::edge | cap::syncreadout};
  }
  return {k_allModes, k_allActives};
}

trigger_choice_lists coax_trigger_choices(uint32_t caps, int32_t type) {
  trigger_choice_lists lists = trigger_choices_for(caps, type, true);
  const choice_masks masks = coax_choice_masks(type);
  const uint32_t modes = caps & masks.modes;
  const uint32_t actives = caps & masks.actives;
  lists.modes.clear();
  lists.actives.clear();
  if ((modes & cap::normal) != 0) lists.modes.push_back(mode::normal);
  if ((modes & cap::start) != 0) lists.modes.push_back(mode::start);
  if ((modes & cap::sequential) != 0) lists.modes.push_back(mode::sequential);
  if ((actives & cap::edge) != 0) lists.actives.push_back(active::edge);
  if ((actives & cap::level) != 0) lists.actives.push_back(active::level);
  if ((actives & cap::syncreadout) != 0) lists.actives.push_back(active::syncreadout);
  return lists;
}

// The TRIGGER SOURCE capability bits of registers 64 and 125: either is the interface connector.
constexpr uint32_t k_interfaceCaps = trigger_source_cap::interface_;
constexpr uint32_t k_eitherInterfaceCaps = trigger_source_cap::interface_ | trigger_source_cap::own_software;
// TRIGGER SOURCE types the coaxial camera reads back: 3 for BNC or the interface, 5 its own software.
constexpr int32_t k_connectorEither = 3;
constexpr int32_t k_connectorOwnSoftware = 5;

// Both views' open gives what a combined type leaves open the defaults, as values and as what
// the host asked for, and keeps the source of a type they do not know.
constexpr trigger_open_rules k_openRules{.defaultsRequested = true, .keepsOpenFields = true};

}  // namespace

const gen2_trigger_rules viewiidc2base::usb_trigger_rules{
    .ownHandling = true,
    .progressiveRecords = true,
    .sequentialPresets = true,
    .clearsBusy = true,
    .polarityDefault = true,
    .clearsDelayRequest = true,
    .volatileLast = true,
};

// The coaxial camera's software triggers are its own where it has them, and its write refusals
// name their cause.
const gen2_trigger_rules viewiidc2base::coax_trigger_rules{
    .translatesRefusal = true,
    .delayByHlineTiming = true,
    .ownSoftwareTypes = true,
    .choicesByMasks = true,
    .connectorFirstMatch = true,
    .startHasNoActive = true,
};

// ---- Set handler ----

trigger_features viewiidc2base::trigger_feature_properties() {
  return {.globalExposure = property_at(prop_index::trigger_global_exposure),
          .polarity = property_at(prop_index::trigger_polarity),
          .connector = property_at(prop_index::trigger_connector),
          .times = property_at(prop_index::trigger_times),
          .syncBlank = trigger_rules().ownHandling ? &property_at(prop_index::sync_readout_system_blank) : nullptr,
          .interfaceConnector = trigger_rules().ownHandling ? k_connectorInterface : m_softTriggerKind};
}

// While the other camera of a pair captures, a change waits in the property until it stops.
result viewiidc2base::set_trigger_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (m_companion != nullptr && m_companion->is_capturing()) {
    property.set_value(value);
    return ZYRA_OK;
  }
  const trigger_features features = trigger_feature_properties();
  if (const std::optional<result> set = set_trigger_feature(*m_regmap, features, property, value)) {
    if (set->succeeded() && &property == &features.globalExposure) {
      m_changes.raise(k_globalExposureValues, prop_group::trigger | prop_group::exposure);
    }
    if (set->succeeded() && &property == features.syncBlank) m_changes.raise(prop_group::timing);
    if (set->failed() && trigger_rules().translatesRefusal) return translate_error(*set);
    return *set;
  }
  if (&property == &property_at(prop_index::trigger_delay)) return set_trigger_delay_property(property, value);
  return set_trigger_combination(property, value);
}

// In the progressive modes the delay is lines of the output's pre-sync delay, and the property
// shows what the camera took; a delay the camera cannot wait is refused, as any refused write of
// this view is, with the old one kept.
result viewiidc2base::set_trigger_delay_property(zyra_property& property, double value) {
  if (!property.is_effective()) {
    property.set_aux_value(value);
    property.set_value(value);
    return ZYRA_OK;
  }
  if (delay_in_prehsync_lines()) {
    const double old = property.get_value();
    property.set_value(value);
    if (apply_prehsync(property, 0).failed()) {
      property.set_value(old);
      return ZYRAERR_INVALIDPARAM;
    }
    property.set_value(prehsync_delay_written().value_or(value), 0, true);
    m_changes.raise(prop_group::timing);
  } else {
    iidc2feature* delay = m_regmap->feature(feature_id::trigger_delay);
    if (delay == nullptr || !m_regmap->set_real(*delay, value)) return ZYRAERR_INVALIDPARAM;
    property.set_value(value);
  }
  m_triggerDelay = value;
  return ZYRA_OK;
}

bool viewiidc2base::delay_in_prehsync_lines() {
  return trigger_rules().delayByHlineTiming ? uses_hline_timing() : is_progressive_or_dls();
}

// The delay a write just gave: the pre-sync lines beyond the count they were made from, the larger
// of the pulses and the shortest delay the camera takes.
std::optional<double> viewiidc2base::prehsync_delay_written() {
  const std::optional<double> lines = m_regmap->get_output_prehsync_delay();
  if (!lines.has_value()) return std::nullopt;
  gen2_range range;
  const double least = get_prehsyncdelay_range(range).succeeded() ? range.minimum : 0;
  const double from = std::max(m_regmap->get_output_prehsync_pulse().value_or(0), least);
  return (*lines - from) * get_frameinterval_scale();
}

// The delay the output's pre-sync lines show at a refresh, beyond the least the camera waits anyway.
std::optional<double> viewiidc2base::prehsync_trigger_delay() {
  const std::optional<double> lines = m_regmap->get_output_prehsync_delay();
  if (!lines.has_value()) return std::nullopt;
  const double pulses = m_regmap->get_output_prehsync_pulse().value_or(0);
  gen2_range range;
  const double least = get_prehsyncdelay_range(range).succeeded() ? range.minimum : 0;
  const double scale = get_frameinterval_scale();
  return (*lines > least ? *lines - pulses : *lines - least) * scale;
}

result viewiidc2base::set_trigger_combination(zyra_property& property, double value) {
  const double old = property.get_value();
  const double oldRequest = property.get_aux_value();
  property.set_value(value);
  property.set_aux_value(value);
  if (trigger_rules().ownHandling && &property == &property_at(prop_index::internal_trigger_handling)) {
    if (is_sensormode_line()) {
      m_regmap->set_exposure_time_control(
          static_cast<int32_t>(value) == handling::shorter_exposure_time ? k_controlShorter : k_controlFree);
    }
    m_changes.raise(k_handlingDependents);
  }
  if (!property.is_effective()) return ZYRA_OK;
  update_triggersource_volatile().ignore();  // the source's volatile bit only
  if (const result applied = apply_trigger(0, 0, 0); applied.failed()) {
    property.set_value(truncated_int(old), 0, true);
    property.set_aux_value(truncated_int(oldRequest), true);
    // A sequential start beyond the presets says so; any other refusal is an invalid trigger.
    return applied.code() == iidc2_start_index_past_presets ? applied : result{ZYRAERR_INVALIDPARAM};
  }
  keep_trigger_in_mode_records();
  reapply_exposure_control();
  follow_trigger_delay();
  if (is_capturing() && offers_value(property_at(prop_index::trigger_source), source::master_pulse)) {
    if (iidc2feature* pulses = m_regmap->feature(feature_id::master_pulse_control); pulses != nullptr) {
      if (is_triggersource_masterpulse()) {
        m_regmap->set_int(*pulses, 1);
      } else if (&property == &property_at(prop_index::trigger_source) && truncated_int(old) == source::master_pulse) {
        m_regmap->set_int(*pulses, 0);
      }
    }
  }
  m_changes.raise(k_triggerDependents);
  if (trigger_rules().sequentialPresets && offers_value(property_at(prop_index::trigger_mode), mode::sequential))
    m_changes.raise(prop_group::sequential_trigger);
  if (offers_value(property_at(prop_index::trigger_source), source::master_pulse))
    m_changes.raise(prop_group::master_pulse);
  return ZYRA_OK;
}

// Every mode takes the source and mode. On USB 3 the progressive modes keep their activation apart
// from the area and split-view modes; on the coaxial link the area record keeps it, and in TDI the
// area record runs free while the TDI record reads out synchronously.
void viewiidc2base::keep_trigger_in_mode_records() {
  const double sourceValue = truncated_int(property_at(prop_index::trigger_source).get_aux_value());
  const double modeValue = truncated_int(property_at(prop_index::trigger_mode).get_aux_value());
  const double activeValue = truncated_int(property_at(prop_index::trigger_active).get_aux_value());
  for (modesettings& record : m_modeSettings) {
    record.triggerSource = sourceValue;
    record.triggerMode = modeValue;
  }
  if (!trigger_rules().progressiveRecords) {
    m_modeSettings[0].triggerActive = activeValue;
    if (is_sensormode_tdi()) {
      m_modeSettings[0].triggerSource = source::internal;
      m_modeSettings[k_tdiRecord].triggerActive = active::syncreadout;
    }
  } else if (is_progressive_or_dls()) {
    m_modeSettings[k_progressiveRecord].triggerActive = activeValue;
    m_modeSettings[k_dualLightSheetRecord].triggerActive = activeValue;
  } else {
    m_modeSettings[0].triggerActive = activeValue;
    m_modeSettings[k_splitViewRecord].triggerActive = activeValue;
  }
}

bool viewiidc2base::trigger_delay_applies() {
  return trigger_delay_counts(value_of(prop_index::trigger_source), value_of(prop_index::trigger_mode),
                              is_progressive_or_dls());
}

// The camera waits the delay the host asked for only with a trigger that has one; the property
// keeps what the host asked for either way, and so does the last delay written.
void viewiidc2base::follow_trigger_delay() {
  zyra_property& delay = property_at(prop_index::trigger_delay);
  const std::optional<double> wanted = trigger_delay_to_write(delay, trigger_delay_applies(), m_triggerDelay);
  if (!wanted.has_value()) return;
  if (delay_in_prehsync_lines()) {
    apply_prehsync(delay, 0).ignore();  // the trigger is set either way
  } else if (iidc2feature* feature = m_regmap->feature(feature_id::trigger_delay); feature != nullptr) {
    m_regmap->set_real(*feature, *wanted);
  }
}

// ---- Re-read ----

// TRIGGER SOURCE is read again while a trigger may end by itself.
result viewiidc2base::read_trigger_value(zyra_property& property) {
  if (&property != &property_at(prop_index::trigger_source)) return ZYRAERR_NOTIMPLEMENT;
  int32_t type = 0;
  ZYRA_TRY(get_triggertype(type));
  if (type == combined::internal) {
    show_free_running(property, {&property_at(prop_index::trigger_mode), &property_at(prop_index::trigger_active),
                                 &property_at(prop_index::trigger_polarity), &property_at(prop_index::trigger_times)});
  }
  return ZYRA_OK;
}

// ---- Updater ----

result viewiidc2base::update_trigger_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (attributes) publish_trigger_choices();
  if (values) read_trigger_choices();
  if (attributes) publish_trigger_extras();
  if (values) read_trigger_extras();
  if (attributes && trigger_rules().volatileLast) update_triggersource_volatile().ignore();
  return ZYRA_OK;
}

int32_t viewiidc2base::current_trigger_type() {
  int32_t type = 0;
  return get_triggertype(type).succeeded() ? type : 0;
}

void viewiidc2base::publish_trigger_choices() {
  uint32_t caps = cap::internal;
  if (get_triggermode_caps(caps).failed()) caps = cap::internal;
  if (m_opening && ((caps & cap::software) == 0 || (caps & cap::start) == 0)) {
    m_quirkFlags.clear(gen2_quirk::internal_as_software_start);
  }
  const int32_t t = current_trigger_type();
  const trigger_choice_lists choices =
      trigger_rules().choicesByMasks ? coax_trigger_choices(caps, t) : trigger_choices_for(caps, t, true);
  zyra_property& src = property_at(prop_index::trigger_source);
  const bool wasVolatile = src.get_attribute().has(prop_attr::is_volatile);
  src.clear_valuelist();
  publish_list(src, choices.sources, {.attributes = iidc2_attr::read_write, .write = host_write::with_choice});
  if (wasVolatile) src.add_attribute(prop_attr::is_volatile);
  if ((m_triggerQuirks & trigger_quirk::clears_source_busy) != 0) src.clear_busyflag();
  src.set_effective(true);
  zyra_property& md = property_at(prop_index::trigger_mode);
  zyra_property& act = property_at(prop_index::trigger_active);
  offer_trigger_choices(md, choices.modes);
  offer_trigger_choices(act, choices.actives);
  md.set_effective(t != combined::internal);
  const bool start = t == combined::external_start || t == combined::software_start_own;
  act.set_effective(t != combined::internal && !(start && trigger_rules().startHasNoActive));
}

void viewiidc2base::read_trigger_choices() {
  show_trigger_combination({.source = property_at(prop_index::trigger_source),
                            .mode = property_at(prop_index::trigger_mode),
                            .active = property_at(prop_index::trigger_active)},
                           split_trigger_type(current_trigger_type(), trigger_rules().ownSoftwareTypes), m_opening,
                           k_openRules);
}

void viewiidc2base::publish_trigger_extras() {
  zyra_property& global = property_at(prop_index::trigger_global_exposure);
  global.clear_valuelist();
  uint32_t acquire = 0;
  if (get_acquiretriggermode_caps(acquire).succeeded() && (acquire & k_acquireGlobalResetCap) != 0) {
    std::vector<int32_t> choices = {propvalue::trigger_global_exposure::global_reset};
    if ((acquire & k_acquireDelayedCap) != 0) choices.push_back(propvalue::trigger_global_exposure::delayed);
    publish_list(global, choices,
                 {.attributes = iidc2_attr::device_choice,
                  .access = capture_access::none,
                  .write = host_write::with_choice,
                  .initial = propvalue::trigger_global_exposure::delayed});
    global.set_effective(is_edge_or_level_trigger());
  }
  publish_trigger_polarity();
  publish_trigger_connector();
  publish_trigger_delay();
  zyra_property& times = property_at(prop_index::trigger_times);
  gen2_range range;
  if (get_triggeradditional_range(range).succeeded()) {
    times.clear_valuelist();
    times.set_attribute(range.step > 0 ? iidc2_attr::read_write : iidc2_attr::readable);
    times.set_longrange(truncated_int(range.minimum), truncated_int(range.maximum), truncated_int(range.step));
    times.set_default(std::clamp(range.value, range.minimum, std::max(range.minimum, range.maximum)));
    times.set_effective(is_syncreadout_trigger());
  }
  if (!trigger_rules().ownHandling) return;
  publish_internal_trigger_handling();
  publish_sync_readout_blank();
  if (!trigger_rules().clearsBusy) return;
  for (uint32_t index : {prop_index::trigger_source, prop_index::trigger_mode, prop_index::trigger_active}) {
    zyra_property& p = property_at(index);
    if (index == prop_index::trigger_source && !is_triggermode_sequential()) continue;
    if (p.is_readable() && p.is_writable()) p.clear_busyflag();
  }
}

void viewiidc2base::publish_trigger_polarity() {
  zyra_property& polarity = property_at(prop_index::trigger_polarity);
  if (m_opening) {
    polarity.clear_valuelist();
    const std::optional<uint32_t> inverter = m_regmap->get_input_line_inverter_caps();
    if (offers_value(property_at(prop_index::trigger_source), source::external) && inverter.has_value()) {
      std::vector<int32_t> choices;
      if ((*inverter & k_inverterPositiveCap) != 0) choices.push_back(propvalue::trigger_polarity::positive);
      if ((*inverter & k_inverterNegativeCap) != 0) choices.push_back(propvalue::trigger_polarity::negative);
      offer_trigger_choices(polarity, choices);
      if (const std::optional<int32_t> set = m_regmap->get_input_line_inverter();
          set.has_value() && trigger_rules().polarityDefault) {
        polarity.set_default(*set == k_inverterSet ? propvalue::trigger_polarity::positive
                                                   : propvalue::trigger_polarity::negative);
      }
    }
  }
  if (!polarity.is_readable()) return;
  const bool externalPulse =
      is_triggersource_masterpulse() &&
      value_of(prop_index::master_pulse_mode) != propvalue::master_pulse_mode::continuous &&
      value_of(prop_index::master_pulse_trigger_source) == propvalue::master_pulse_trigger_source::external;
  polarity.set_effective(is_triggersource_external() || externalPulse);
}

// On the coaxial link the first trigger that matches offers its connectors, and a master pulse
// started neither way offers none; the interface is either of its two software registers.
void viewiidc2base::publish_trigger_connector() {
  const int32_t pulseTrigger = value_of(prop_index::master_pulse_trigger_source);
  connector_choice chosen =
      connector_choice_of(value_of(prop_index::trigger_source), value_of(prop_index::master_pulse_mode), pulseTrigger);
  chosen.interfaceCaps = k_interfaceCaps;
  if (trigger_rules().connectorFirstMatch) {
    chosen.interfaceCaps = k_eitherInterfaceCaps;
    const bool pulses = is_triggersource_masterpulse() && !chosen.continuousPulses;
    if (pulses && pulseTrigger != propvalue::master_pulse_trigger_source::external &&
        pulseTrigger != propvalue::master_pulse_trigger_source::software) {
      chosen.software = false;
      chosen.emptyIsBnc = false;
    }
  }
  publish_trigger_connector_choices(*m_regmap, property_at(prop_index::trigger_connector), chosen);
}

// In the progressive modes the delay is counted in lines of the output's pre-sync delay, beyond
// the pulses it sends first.
void viewiidc2base::publish_trigger_delay() {
  zyra_property& delay = property_at(prop_index::trigger_delay);
  gen2_range range;
  if (is_sensormode_progressive() || is_sensormode_duallightsheet()) {
    iidc2feature* lines = m_regmap->feature(feature_id::output_prehsync_delay_number);
    if (lines == nullptr || !lines->present() || lines->kind != IIDC2KIND_NUMERIC) return;
    const std::optional<gen2_range> limits = numeric_range(feature_id::output_prehsync_delay_number);
    if (!limits.has_value()) return;
    double lo = std::min(limits->minimum, limits->maximum);
    double hi = std::max(limits->minimum, limits->maximum);
    if (const std::optional<double> pulses = m_regmap->get_output_prehsync_pulse(); pulses && *pulses > lo) {
      hi -= *pulses - lo;
    }
    const double scale = get_frameinterval_scale();
    range =
        lo < hi ? gen2_range{.minimum = 0, .maximum = (hi - lo) * scale, .step = scale * limits->step} : gen2_range{};
  } else if (get_triggerdelay_range(range).failed()) {
    return;
  }
  delay.clear_valuelist();
  delay.set_attribute(range.step > 0 ? iidc2_attr::rounded_read_write : iidc2_attr::rounded_readable);
  delay.set_range(range.minimum, range.maximum, range.step);
  delay.set_default(range.value);
  const bool presetsRule = trigger_rules().sequentialPresets && is_triggermode_sequential() &&
                           is_readable(prop_index::preset_feature_trigger_delay);
  delay.set_effective(trigger_delay_applies() && !presetsRule);
}

// Split view lets each view expose on its own while running free; a line camera bursts its lines.
void viewiidc2base::publish_internal_trigger_handling() {
  zyra_property& itrh = property_at(prop_index::internal_trigger_handling);
  if (property_at(prop_index::sensor_mode).is_validvalue(sensor::split_view)) {
    std::vector<int32_t> choices = {handling::shorter_exposure_time};
    if (is_splitview()) choices.push_back(handling::individual_exposure_time);
    offer_trigger_choices(itrh, choices);
    itrh.clear_busyflag();
    itrh.set_default(handling::shorter_exposure_time);
    itrh.set_effective(is_freerun());
    return;
  }
  if (!is_sensormode_line()) return;
  const iidc2feature* exposure = m_regmap->feature(feature_id::exposure_time);
  if (m_opening && exposure != nullptr && exposure->has(inquiry_bit::control_byte) &&
      get_cameratype() != k_z50179_line) {
    offer_trigger_choices(itrh, {handling::shorter_exposure_time, handling::burst_mode});
    itrh.clear_busyflag();
    itrh.set_default(handling::burst_mode);
  }
  if (itrh.is_writable()) itrh.set_effective(is_freerun());
}

// Offered only where the camera's synchronous lines leave room below their limit.
void viewiidc2base::publish_sync_readout_blank() {
  zyra_property& blank = property_at(prop_index::sync_readout_system_blank);
  if (m_opening) {
    const std::optional<uint32_t> speeds = m_regmap->get_external_sync_speed_caps();
    const std::optional<double> lines = m_regmap->get_external_sync_number();
    const std::optional<iidc2rangeinfo> range = m_regmap->get_external_sync_number_range();
    const uint32_t offered = speeds.value_or(0) & (sync_speed_cap::standard | sync_speed_cap::minimum);
    if (offered != 0 && lines && range && *lines < std::max(range->minimum, range->maximum)) {
      std::vector<int32_t> choices;
      if ((offered & sync_speed_cap::standard) != 0) choices.push_back(propvalue::sync_readout_system_blank::standard);
      if ((offered & sync_speed_cap::minimum) != 0) choices.push_back(propvalue::sync_readout_system_blank::minimum);
      offer_trigger_choices(blank, choices);
    }
  }
  if (blank.is_readable()) blank.set_effective(is_syncreadout());
}

void viewiidc2base::read_trigger_extras() {
  const std::optional<int32_t> wired = read_trigger_features(
      *m_regmap, trigger_feature_properties(),
      value_of(prop_index::master_pulse_trigger_source) == propvalue::master_pulse_trigger_source::external);
  read_trigger_connector(wired);
  read_trigger_delay();
  zyra_property& times = property_at(prop_index::trigger_times);
  if (times.is_readable()) {
    if (const std::optional<double> read = m_regmap->get_trigger_additional_parameter()) {
      times.set_value(*read, 0, true);
    }
  }
  if (!trigger_rules().ownHandling) return;
  zyra_property& itrh = property_at(prop_index::internal_trigger_handling);
  if (itrh.is_readable()) {
    const double asked = itrh.get_aux_value();
    if (is_splitview()) {
      itrh.set_value(asked > 0 ? asked : handling::individual_exposure_time, 0, true);
    } else if (is_sensormode_line()) {
      itrh.set_value(asked > 0 ? asked : handling::burst_mode, 0, true);
    } else {
      itrh.set_value(handling::shorter_exposure_time, 0, true);
    }
  }
  zyra_property& blank = property_at(prop_index::sync_readout_system_blank);
  if (blank.is_readable()) {
    const std::optional<int32_t> speed = m_regmap->get_external_sync_speed();
    if (speed == 1) {
      blank.set_value(propvalue::sync_readout_system_blank::standard, 0, true);
    } else if (speed == 2) {
      blank.set_value(propvalue::sync_readout_system_blank::minimum, 0, true);
    } else if (blank.has_default()) {
      blank.set_value(blank.get_default(), 0, true);
    }
  }
}

// The coaxial camera's shared connector type is the interface only for a master pulse that software
// starts, and its own software source is the interface too.
void viewiidc2base::read_trigger_connector(std::optional<int32_t> wired) {
  zyra_property& connector = property_at(prop_index::trigger_connector);
  if (!trigger_rules().connectorFirstMatch || !connector.is_readable()) return;
  if (wired == k_connectorOwnSoftware) {
    connector.set_value(propvalue::trigger_connector::interface_, 0, true);
  } else if (wired == k_connectorEither) {
    const bool software =
        value_of(prop_index::master_pulse_trigger_source) == propvalue::master_pulse_trigger_source::software;
    connector.set_value(software ? propvalue::trigger_connector::interface_ : connector.get_default(), 0, true);
  }
}

// The view's table starts a full refresh without a requested delay; a delay that does not count
// shows what the host asked for.
void viewiidc2base::read_trigger_delay() {
  zyra_property& delay = property_at(prop_index::trigger_delay);
  if (!delay.is_readable()) return;
  if (m_opening && trigger_rules().clearsDelayRequest) delay.set_aux_value(0);
  if (!delay.is_effective()) {
    delay.set_value(delay.get_aux_value(), 0, true);
    return;
  }
  if (is_progressive_or_dls()) {
    if (const std::optional<double> shown = prehsync_trigger_delay()) delay.set_value(*shown, 0, true);
  } else if (const std::optional<double> read = m_regmap->get_trigger_delay()) {
    delay.set_value(*read, 0, true);
  }
}

}  // namespace zyra
