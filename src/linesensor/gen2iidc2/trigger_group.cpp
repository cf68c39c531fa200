// The trigger group of both IIDC2 line-sensor views. The camera folds TRIGGER MODE, SEQUENCE and
// SOURCE into one combined type; the host sees it as TRIGGER SOURCE, MODE and ACTIVE and is offered
// only what the camera supports while its current type is in force. Polarity, connector and the
// trigger enable are one camera feature each.
#include <algorithm>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "iidc2/common/trigger_settings.h"
#include "iidc2/common/trigger_types.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace source = propvalue::trigger_source;
namespace mode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;
namespace cap = iidc2_trigger_cap;
namespace combined = iidc2_trigger_type;

// A camera that cannot tell what it supports runs on its internal trigger only.
constexpr uint32_t k_internalOnly = cap::internal;
// The polarity answers of IO LINE INVERTER ALL's capabilities: bit 0 set, bit 1 clear.
constexpr uint32_t k_inverterMayBeSet = 0x1;
constexpr uint32_t k_inverterMayBeClear = 0x2;
// TRIGGER ENABLE types: register values 0 (always) and 8 (from a start).
constexpr int32_t k_enableAlways = 1;
// These are the register map's types, one above the first pair of the capability bits below:
// read_trigger_values compares them with what the camera reports, and set_trigger_property writes
// them.
constexpr int32_t k_enableStart = 2;
// The capability word is a mask, so 0x3 offers both choices and makes the property writable, while
// 0x1 alone leaves ALWAYS as a value that is merely shown.
constexpr uint32_t k_enableAlwaysCap = 0x1;
constexpr uint32_t k_enableStartCap = 0x2;
// The master pulse starts on the external connector, and runs by itself.
constexpr int32_t k_pulseContinuous = propvalue::master_pulse_mode::continuous;
constexpr int32_t k_pulseFromExternal = propvalue::master_pulse_trigger_source::external;
// The groups a new trigger marks: what the trigger decides, the exposure's effect among them.
constexpr flags<prop_group> k_triggerChanges = prop_group::trigger | prop_group::exposure | prop_group::output_trigger |
                                               prop_group::contrast_gain | prop_group::timing;

// Both views' writes reach the camera through write_combined_trigger, which hands this rule to
// combined_trigger_type, so a change here affects the USB and the CoaXPress view alike.
constexpr trigger_type_rule k_lineSensorRule{.pulseAndSequentialShownOnly = true};

// The first three become the choices of TRIGGER ACTIVE, the last two those of TRIGGER MODE. They
// are worked out together because the normal mode needs at least one activation to go with it.
struct offered_triggers {
  bool edge = false;
  bool level = false;
  bool sync = false;
  bool normal = false;
  bool start = false;
};

// What the capability word offers while the camera runs `type`: a software trigger only on an
// edge; a camera with one source and no trigger type of its own only a normal edge.
offered_triggers offered_for(uint32_t caps, int32_t type, size_t sourceCount) {
  // The range test counts each type from external_edge to external_start as external, so those
  // values must stay next to each other in the register map.
  const bool external = type >= combined::external_edge && type <= combined::external_start;
  const bool software = type == combined::software_edge || type == combined::software_start;
  offered_triggers offered;
  // A camera that offers just its internal source and runs on it comes here: sourceCount is 1 and
  // the type is neither external nor software. Both lists then get one value each, which
  // offer_list shows without making it writable. A trigger type that could not be read arrives as
  // 0 and is treated the same way when there is one source.
  if (!external && !software && sourceCount == 1) {
    offered.edge = true;
    offered.normal = true;
    return offered;
  }
  offered.edge = (caps & cap::edge) != 0;
  // With the capabilities edge, level, normal and an external type in force, ACTIVE offers edge
  // and level. Once the type is a software one, level drops out and edge alone remains, so the
  // choices have to be published again after the source changes.
  offered.level = !software && (caps & cap::level) != 0;
  offered.sync = !software && (caps & cap::syncreadout) != 0;
  // Normal is withheld when no activation is left to pair it with. Start has no such condition and
  // can be the single mode offered.
  offered.normal = (caps & cap::normal) != 0 && (offered.edge || offered.level || offered.sync);
  offered.start = (caps & cap::start) != 0;
  return offered;
}

// One value offered is shown, more are a choice.
void offer_list(zyra_property& property, const std::vector<int32_t>& values, bool keepVolatile) {
  // The old list goes first, even when nothing replaces it. An empty offer returns before the
  // attributes are touched, so the property then keeps its access as it was.
  property.clear_valuelist();
  if (values.empty()) return;
  // The mark is read before set_attribute gives the property its new access words, and is put back
  // afterwards where the caller asks for it.
  const bool wasVolatile = property.get_attribute().has(prop_attr::is_volatile);
  property.set_attribute(values.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
  if (keepVolatile && wasVolatile) property.add_attribute(prop_attr::is_volatile);
  property.set_valuelist(values);
}

// The busy mark is taken off a property the host can both read and write; one that is just shown,
// or missing, is left alone.
void clear_busy_if_writable(zyra_property* property) {
  if (property != nullptr && property->is_readable() && property->is_writable()) property->clear_busyflag();
}

// The auxiliary value holds what the host asked for, which can differ from the value shown while
// the camera's type does not allow the request. The write functions below build the camera's type
// from it.
int32_t requested(const zyra_property& property) { return static_cast<int32_t>(property.get_aux_value()); }

}  // namespace

// Looks in the list publish_trigger_choices last filled, not at the camera, so the answer is as
// fresh as that list. Without a TRIGGER MODE property no mode is offered.
bool viewxline2iidc2::mode_offered(int32_t value) {
  const zyra_property* triggerMode = m_properties.device(pi::trigger_mode);
  return triggerMode != nullptr && offers_value(*triggerMode, value);
}

// The single place where a trigger combination is written. The three values are merged into one
// type, and a camera that refuses it yields an invalid-parameter error, on which
// set_trigger_combination_property puts the host's value back.
result viewxline2iidc2::write_combined_trigger(int32_t sourceValue, int32_t modeValue, int32_t activeValue) {
  const int32_t type = combined_trigger_type(sourceValue, modeValue, activeValue, k_lineSensorRule);
  return m_regmap->set_trigger_mode(type) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

void viewxline2iidc2::publish_trigger_choices(bool) {
  zyra_property* sourceProp = m_properties.device(pi::trigger_source);
  zyra_property* modeProp = m_properties.device(pi::trigger_mode);
  zyra_property* activeProp = m_properties.device(pi::trigger_active);
  if (sourceProp == nullptr || modeProp == nullptr || activeProp == nullptr) return;
  // An unreadable capability word becomes the internal source alone, so sources has one entry and
  // TRIGGER SOURCE is shown but cannot be set.
  const uint32_t caps = m_regmap->get_trigger_mode_caps().value_or(k_internalOnly);
  std::vector<int32_t> sources;
  if ((caps & cap::internal) != 0) sources.push_back(source::internal);
  if ((caps & cap::external) != 0) sources.push_back(source::external);
  if ((caps & cap::software) != 0) sources.push_back(source::software);
  // The type must be read before the choices are worked out, since offered_for narrows them by it,
  // and the sources must already be counted.
  const int32_t type = m_regmap->get_trigger_mode().value_or(0);
  const offered_triggers offered = offered_for(caps, type, sources.size());
  std::vector<int32_t> modes;
  if (offered.normal) modes.push_back(mode::normal);
  if (offered.start) modes.push_back(mode::start);
  std::vector<int32_t> actives;
  if (offered.edge) actives.push_back(active::edge);
  if (offered.level) actives.push_back(active::level);
  if (offered.sync) actives.push_back(active::syncreadout);

  // TRIGGER SOURCE alone keeps its volatile mark, because update_triggersource_volatile manages
  // that mark and a new list must not undo it.
  offer_list(*sourceProp, sources, true);
  sourceProp->set_effective(true);
  offer_list(*modeProp, modes, false);
  offer_list(*activeProp, actives, false);
  // On the internal trigger neither property has an effect. The effective mark also steers
  // set_trigger_combination_property: without it a new value is stored and not written to the
  // camera.
  modeProp->set_effective(type != combined::internal);
  activeProp->set_effective(type != combined::internal && !actives.empty());
}

// Polarity, connector and trigger enable; the polarity and enable choices are the camera's for good.
void viewxline2iidc2::publish_trigger_extras() {
  zyra_property* polarity = m_properties.device(pi::trigger_polarity);
  if (polarity != nullptr && m_opening) {
    polarity->clear_valuelist();
    // Both bits set give two choices, hence a writable property; one bit gives one value that is
    // shown. When the capabilities cannot be read, the negative polarity is shown as the fixed
    // value.
    if (const std::optional<uint32_t> inverter = m_regmap->get_input_line_inverter_caps()) {
      std::vector<int32_t> values;
      if ((*inverter & k_inverterMayBeClear) != 0) values.push_back(propvalue::trigger_polarity::negative);
      if ((*inverter & k_inverterMayBeSet) != 0) values.push_back(propvalue::trigger_polarity::positive);
      offer_list(*polarity, values, false);
    } else {
      polarity->set_attribute(iidc2_attr::readable);
      polarity->add_modevalue(propvalue::trigger_polarity::negative);
    }
  }
  if (polarity != nullptr && polarity->is_readable()) {
    // The polarity also matters when the trigger is the master pulse, provided the pulse does not
    // run by itself and is started from the external connector. With a continuous pulse the
    // connector plays no part.
    const bool pulsesFromConnector =
        is_triggersource_masterpulse() && !readable_equals(m_properties, pi::master_pulse_mode, k_pulseContinuous) &&
        readable_equals(m_properties, pi::master_pulse_trigger_source, k_pulseFromExternal);
    polarity->set_effective(is_triggersource_external() || pulsesFromConnector);
  }
  if (zyra_property* connector = m_properties.device(pi::trigger_connector)) {
    if (m_regmap->has(feature_id::trigger_source)) {
      // The feature is loaded again before its choices are published, so that they follow the
      // camera's present trigger and not what was loaded before the trigger changed.
      m_regmap->reload(feature_id::trigger_source);
      publish_trigger_connector_choices(
          *m_regmap, *connector, {.external = is_triggersource_external(), .software = is_triggersource_software()});
    }
  }
  // A CoaXPress camera whose sensor mode offers area has its trigger-enable choices published at
  // each attribute change. On the others they are published once, while the camera opens.
  const bool enableAgain = is_coaxial() && m_properties.device(pi::sensor_mode) != nullptr &&
                           offers_value(*m_properties.device(pi::sensor_mode), line_sensor_mode::area);
  zyra_property* enable = m_properties.device(pi::trigger_enable_active);
  if (enable != nullptr && (m_opening || enableAgain) && m_regmap->has(feature_id::trigger_enable)) {
    m_regmap->reload(feature_id::trigger_enable);
    // An unreadable capability word counts as 0. The list stays empty and both trigger-enable
    // properties are left untouched, the polarity included, since it is shown just where the
    // enable itself has a choice or a value.
    const uint32_t caps = m_regmap->get_trigger_enable_caps().value_or(0);
    std::vector<int32_t> values;
    if ((caps & k_enableAlwaysCap) != 0) values.push_back(propvalue::trigger_enable_active::always);
    if ((caps & k_enableStartCap) != 0) values.push_back(propvalue::trigger_enable_active::start);
    if (!values.empty()) {
      offer_list(*enable, values, false);
      enable->clear_busyflag();
      if (zyra_property* enablePolarity = m_properties.device(pi::trigger_enable_polarity)) {
        enablePolarity->clear_valuelist();
        enablePolarity->set_attribute(iidc2_attr::readable);
        enablePolarity->add_modevalue(propvalue::trigger_enable_polarity::negative);
      }
    }
  }
  clear_busy_if_writable(m_properties.device(pi::trigger_mode));
  clear_busy_if_writable(m_properties.device(pi::trigger_active));
}

void viewxline2iidc2::read_trigger_values() {
  zyra_property* sourceProp = m_properties.device(pi::trigger_source);
  zyra_property* modeProp = m_properties.device(pi::trigger_mode);
  zyra_property* activeProp = m_properties.device(pi::trigger_active);
  zyra_property* sensorMode = m_properties.device(pi::sensor_mode);
  // While the camera opens, the sensor mode takes the value kept in m_driverWord; later value
  // passes leave it alone.
  if (m_opening && sensorMode != nullptr) sensorMode->set_value(m_driverWord, 0, true);
  if (sourceProp != nullptr && modeProp != nullptr && activeProp != nullptr) {
    trigger_combination row = split_trigger_type(m_regmap->get_trigger_mode().value_or(0));
    // A type that fixes the mode but not the activation opens at the activation's default.
    if (m_opening && row.mode != 0 && row.active == 0) row.active = static_cast<int32_t>(activeProp->get_default());
    // The activation's default has to be filled in before this call, since the combination is what
    // the three properties then show. On a later pass the row goes through as the type was split.
    show_trigger_combination({*sourceProp, *modeProp, *activeProp}, row, m_opening);
    // When the type names no mode, the values shown are also stored as the host's requests.
    // Otherwise the first change of TRIGGER SOURCE would build its type from requests nobody has
    // made.
    if (m_opening && row.mode == 0) {
      for (zyra_property* each : {modeProp, activeProp})
        if (each->is_readable()) each->set_aux_value(each->get_value(), true);
    }
  }
  zyra_property* polarity = m_properties.device(pi::trigger_polarity);
  zyra_property* connector = m_properties.device(pi::trigger_connector);
  if ((polarity != nullptr && polarity->is_readable()) || (connector != nullptr && connector->is_readable())) {
    zyra_property unusedExposure;
    zyra_property unusedPolarity;
    zyra_property unusedConnector;
    zyra_property unusedTimes;
    read_trigger_features(*m_regmap,
                          {.globalExposure = unusedExposure,
                           .polarity = polarity != nullptr && polarity->is_readable() ? *polarity : unusedPolarity,
                           .connector = connector != nullptr && connector->is_readable() ? *connector : unusedConnector,
                           .times = unusedTimes},
                          readable_equals(m_properties, pi::master_pulse_trigger_source, k_pulseFromExternal));
  }
  // CoaXPress cameras have the trigger enable read at each value pass, the others while opening.
  // The readable tests rely on publish_trigger_extras having set the attributes earlier.
  if (is_coaxial() || m_opening) {
    zyra_property* enable = m_properties.device(pi::trigger_enable_active);
    if (enable != nullptr && enable->is_readable()) {
      // A failed read equals neither type, so the property keeps its value.
      const std::optional<int32_t> type = m_regmap->get_trigger_enable();
      if (type == k_enableAlways) enable->set_value(propvalue::trigger_enable_active::always, 0, true);
      if (type == k_enableStart) enable->set_value(propvalue::trigger_enable_active::start, 0, true);
    }
    zyra_property* enablePolarity = m_properties.device(pi::trigger_enable_polarity);
    if (enablePolarity != nullptr && enablePolarity->is_readable())
      enablePolarity->set_value(propvalue::trigger_enable_polarity::negative, 0, true);
  }
}

result viewxline2iidc2::read_propertyvalue(zyra_property* property, uint32_t id) {
  // Other groups go to the base class. For the trigger group one read of the combined type
  // refreshes SOURCE, MODE and ACTIVE together, whichever property was asked for, so the three
  // cannot show parts of different types.
  if (property == nullptr || property->get_group() != prop_group::trigger)
    return viewxline2base::read_propertyvalue(property, id);
  zyra_property* sourceProp = m_properties.device(pi::trigger_source);
  zyra_property* modeProp = m_properties.device(pi::trigger_mode);
  zyra_property* activeProp = m_properties.device(pi::trigger_active);
  if (sourceProp == nullptr || modeProp == nullptr || activeProp == nullptr) return ZYRA_OK;
  // A failed read keeps what the properties show.
  if (const std::optional<int32_t> type = m_regmap->get_trigger_mode())
    show_trigger_combination({*sourceProp, *modeProp, *activeProp}, split_trigger_type(*type), false);
  return ZYRA_OK;
}

result viewxline2iidc2::update_trigger_group(const group_changes& changes) {
  // Attributes come before values: read_trigger_values fills properties that are readable, and the
  // first pass is what makes them so.
  if (!changes.attributes.none()) {
    publish_trigger_choices(true);
    publish_trigger_extras();
  }
  if (!changes.values.none()) read_trigger_values();
  return ZYRA_OK;
}

// TRIGGER SOURCE, MODE and ACTIVE are written together as the camera's combined type; a refusal
// puts the property back as it was.
result viewxline2iidc2::set_trigger_combination_property(zyra_property& property, double value) {
  // From here each early return restores the property unless undo is dismissed first. That covers
  // the failure path of ZYRA_TRY below.
  value_rollback undo{property};
  property.set_value(value, 0, true);
  // A locked property shows the new value but keeps its earlier request.
  if (!property.is_locked()) property.set_aux_value(value, true);
  // A value without effect is accepted and kept for later. On the internal trigger, ACTIVE set to
  // level returns ZYRA_OK with nothing written; when SOURCE then becomes external,
  // write_host_trigger on the USB view takes level from the stored request.
  if (!property.get_attribute().has(prop_attr::effective)) {
    undo.dismiss();
    return ZYRA_OK;
  }
  update_triggersource_volatile().ignore();  // only marks TRIGGER SOURCE for re-reads
  ZYRA_TRY(write_host_trigger());
  undo.dismiss();
  // The groups are marked after the camera has taken the type, so a refused trigger causes no
  // updates.
  m_changes.raise(k_triggerChanges);
  return ZYRA_OK;
}

result viewxline2iidc2::set_trigger_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  // While the paired camera captures, the trigger waits in the property.
  if (m_companion != nullptr && m_companion->is_capturing()) {
    // The camera is not written and no group is marked. The auxiliary value is left as well, so
    // the waiting trigger is found in the property's value.
    property.set_value(value, 0, true);
    return ZYRA_OK;
  }
  // The property is told by its address, not its identifier, so the caller must pass the view's
  // own object and not a copy.
  if (&property == m_properties.device(pi::trigger_polarity) ||
      &property == m_properties.device(pi::trigger_connector)) {
    zyra_property unusedExposure;
    zyra_property unusedTimes;
    zyra_property unusedOther;
    zyra_property* polarity = m_properties.device(pi::trigger_polarity);
    zyra_property* connector = m_properties.device(pi::trigger_connector);
    // An empty answer means that the call wrote neither feature, and the host gets an
    // invalid-parameter error for it.
    const std::optional<result> written =
        set_trigger_feature(*m_regmap,
                            {.globalExposure = unusedExposure,
                             .polarity = polarity != nullptr ? *polarity : unusedOther,
                             .connector = connector != nullptr ? *connector : unusedOther,
                             .times = unusedTimes},
                            property, value);
    return written.value_or(result{ZYRAERR_INVALIDPARAM});
  }
  if (&property == m_properties.device(pi::trigger_enable_active)) {
    const auto wanted = static_cast<int32_t>(value);
    const int32_t type = wanted == propvalue::trigger_enable_active::always  ? k_enableAlways
                         : wanted == propvalue::trigger_enable_active::start ? k_enableStart
                                                                             : 0;
    // An unknown value gives type 0 and is refused before the camera is asked. The property
    // changes after the write succeeds, so no rollback is needed here.
    if (type == 0 || !m_regmap->set_trigger_enable(type)) return ZYRAERR_INVALIDPARAM;
    property.set_value(value, 0, true);
    return ZYRA_OK;
  }
  return set_trigger_combination_property(property, value);
}

// The output-trigger group has no features on these cameras.
result viewxline2iidc2::update_outputtrigger_group(const group_changes&) { return ZYRA_OK; }
result viewxline2iidc2::set_outputtrigger_property(zyra_property&, uint32_t, double) { return ZYRAERR_NOTSUPPORT; }

}  // namespace zyra

namespace zyra {

// The host's TRIGGER SOURCE and ACTIVE, and its TRIGGER MODE where the mode list takes it, else
// the mode shown.
result viewxline2usb::write_host_trigger() {
  const zyra_property* sourceProp = m_properties.device(pi::trigger_source);
  const zyra_property* modeProp = m_properties.device(pi::trigger_mode);
  const zyra_property* activeProp = m_properties.device(pi::trigger_active);
  if (sourceProp == nullptr || modeProp == nullptr || activeProp == nullptr) return ZYRAERR_INVALIDPARAM;
  // The check is against the published mode list. A request for start on a camera now offering
  // just normal therefore sends the mode shown, and the request stays stored for a later type that
  // allows it.
  const int32_t modeValue = mode_offered(requested(*modeProp)) ? requested(*modeProp) : modeProp->get_int();
  return write_combined_trigger(requested(*sourceProp), modeValue, requested(*activeProp));
}

result viewxline2coax::write_host_trigger() {
  // Starts from the values the properties show, unlike the USB view, which starts from the host's
  // requests. A value of 0 falls back to the request in write_trigger_combination.
  return write_trigger_combination(current_int(m_properties, pi::trigger_source),
                                   current_int(m_properties, pi::trigger_mode),
                                   current_int(m_properties, pi::trigger_active));
}

// A 0 takes what the host asked for; a mode the mode list does not take keeps the mode shown.
result viewxline2coax::write_trigger_combination(int32_t sourceValue, int32_t modeValue, int32_t activeValue) {
  const zyra_property* sourceProp = m_properties.device(pi::trigger_source);
  const zyra_property* modeProp = m_properties.device(pi::trigger_mode);
  const zyra_property* activeProp = m_properties.device(pi::trigger_active);
  // The zeros are filled in before the mode is checked, because the request may itself be a mode
  // the camera does not offer. With mode 0, a request for start and a list of normal alone,
  // modeValue becomes start, fails the check and ends as the mode shown.
  if (sourceValue == 0 && sourceProp != nullptr) sourceValue = requested(*sourceProp);
  if (modeValue == 0 && modeProp != nullptr) modeValue = requested(*modeProp);
  if (activeValue == 0 && activeProp != nullptr) activeValue = requested(*activeProp);
  if (modeProp != nullptr && !mode_offered(modeValue)) modeValue = modeProp->get_int();
  return write_combined_trigger(sourceValue, modeValue, activeValue);
}

}  // namespace zyra
