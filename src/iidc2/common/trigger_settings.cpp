/*
 * Translates between the camera's single trigger type and the separate source, mode and active
 * properties the host sees, and reads and writes the trigger features beside them. A type is split
 * into a row, and the row is shown on the three properties, with fields the type leaves open
 * filled from defaults or from the host's requests. The choice lists are narrowed by the
 * capability bits and the current type. The connector choices depend in the same way on where the
 * trigger comes from. A feature's property takes a new value only after the register write, where
 * one is made, has succeeded.
 */
#include "iidc2/common/trigger_settings.h"

#include <algorithm>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "iidc2/common/trigger_types.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace source = propvalue::trigger_source;
namespace mode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;
namespace combined = iidc2_trigger_type;

// Each row is a type with its source, mode and active. A 0 means that the type says nothing about
// that property: the start types leave active open, and internal leaves both mode and active open.
constexpr trigger_combination k_combinations[] = {
    {combined::internal, source::internal, 0, 0},
    {combined::external_edge, source::external, mode::normal, active::edge},
    {combined::external_level, source::external, mode::normal, active::level},
    {combined::external_syncreadout, source::external, mode::normal, active::syncreadout},
    {combined::external_start, source::external, mode::start, 0},
    {combined::external_sequential, source::external, mode::sequential, active::edge},
    {combined::software_edge, source::software, mode::normal, active::edge},
    {combined::software_start, source::software, mode::start, 0},
    {combined::software_sequential, source::software, mode::sequential, active::edge},
    {combined::masterpulse_edge, source::master_pulse, mode::normal, active::edge},
    {combined::masterpulse_syncreadout, source::master_pulse, mode::normal, active::syncreadout},
};
// These types show the same three values as software_edge and software_start above, so the host
// cannot tell them apart. They are looked up only when the caller asks for them.
constexpr trigger_combination k_ownSoftwareCombinations[] = {
    {combined::software_edge_own, source::software, mode::normal, active::edge},
    {combined::software_start_own, source::software, mode::start, 0},
};

// The camera's TRIGGER SOURCE types (register values 0, 64, 127, 126, 125).
constexpr int32_t k_connectorBnc = 1;
constexpr int32_t k_connectorInterface = 2;
constexpr int32_t k_connectorEither = 3;  // BNC for an external master pulse, else the interface
constexpr int32_t k_connectorUser = 4;
namespace cap = iidc2_trigger_cap;

// ACQUIRE TRIGGER MODE types and IO LINE INVERTER ALL's first bit.
constexpr int32_t k_acquireDelayed = 1;
constexpr int32_t k_acquireGlobalReset = 4;
constexpr int32_t k_inverterSet = 1;
constexpr int32_t k_inverterClear = 2;
constexpr uint32_t k_polarityFixed = 0x80000000u;  // second attribute word: the polarity is the host's

}  // namespace

trigger_combination split_trigger_type(int32_t type, bool ownSoftwareTypes) {
  for (const trigger_combination& row : k_combinations) {
    if (row.type == type) return row;
  }
  if (ownSoftwareTypes) {
    for (const trigger_combination& row : k_ownSoftwareCombinations) {
      if (row.type == type) return row;
    }
  }
  // An unknown type keeps its number and leaves all three fields open, which
  // show_trigger_combination then fills by its own rules.
  return {type, 0, 0, 0};
}

// While opening, the row's values and the defaults are shown, and those written through `show`
// also become the requests. Later only the shown values change and the requests stay, so a field
// the type leaves open can return to what was asked for.
void show_trigger_combination(const trigger_triple& triple, trigger_combination row, bool opening,
                              trigger_open_rules rules) {
  // The auxiliary value holds the request, apart from the value now shown.
  const auto requested = [](const zyra_property& p) { return static_cast<int32_t>(p.get_aux_value()); };
  if (opening) {
    const auto show = [](zyra_property& p, double value) {
      p.set_value(value, 0, true);
      p.set_aux_value(value);
    };
    // The default is always shown on a readable property, but it counts as a request only under
    // `defaultsRequested`.
    const auto show_default = [&](zyra_property& p) {
      if (!p.is_readable()) return;
      if (rules.defaultsRequested) {
        show(p, p.get_default());
      } else {
        p.set_value(p.get_default(), 0, true);
      }
    };
    // With `keepsOpenFields` an open source is left alone; without it the 0 itself is written as
    // value and request.
    if (row.source != 0 || !rules.keepsOpenFields) show(triple.source, row.source);
    // An open mode sends active to its default too, whatever the row holds for it.
    if (row.mode == 0) {
      show_default(triple.mode);
      show_default(triple.active);
    } else {
      show(triple.mode, row.mode);
      if (row.active != 0 || !rules.keepsOpenFields) {
        show(triple.active, row.active);
      } else {
        show_default(triple.active);
      }
    }
    return;
  }
  // The row is the function's own copy, so filling it in changes no table. For external_start with
  // a requested active of level, the host sees external, start and level.
  if (row.source == 0) row.source = requested(triple.source);
  if (row.mode == 0) row.mode = requested(triple.mode);
  if (row.active == 0) row.active = requested(triple.active);
  triple.source.set_value(row.source, 0, true);
  triple.mode.set_value(row.mode, 0, true);
  triple.active.set_value(row.active, 0, true);
}

bool offers_value(const zyra_property& property, int32_t value) {
  const auto list = property.get_valuelist();
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The old list is cleared first, so an empty set of values leaves the property with no choices
// rather than with those of an earlier type.
void offer_trigger_choices(zyra_property& property, const std::vector<int32_t>& values) {
  property.clear_valuelist();
  if (values.empty()) return;
  publish_list(property, values, {.attributes = iidc2_attr::read_write, .write = host_write::with_choice});
}

// The sources depend on the capability bits and `pulseSource` alone, so the host can always move
// to another source. The current type narrows only the actives and the modes.
trigger_choice_lists trigger_choices_for(uint32_t caps, int32_t type, bool pulseSource) {
  trigger_choice_lists lists;
  if ((caps & cap::internal) != 0) lists.sources.push_back(source::internal);
  if ((caps & cap::external) != 0) lists.sources.push_back(source::external);
  if ((caps & cap::software) != 0) lists.sources.push_back(source::software);
  if ((caps & cap::master_pulse) != 0 && pulseSource) lists.sources.push_back(source::master_pulse);
  // Sequential types work with edge only. The bits are dropped from the local `caps`, so the test
  // for normal mode further down sees the same reduced set.
  if (type == combined::external_sequential || type == combined::software_sequential) {
    caps &= ~(cap::level | cap::syncreadout);
  }
  // A range test: it relies on the software types from edge to sequential being numbered with no
  // other type in between.
  const bool softwareType = type >= combined::software_edge && type <= combined::software_sequential;
  const bool pulseType = type == combined::masterpulse_edge || type == combined::masterpulse_syncreadout;
  if ((caps & cap::edge) != 0) lists.actives.push_back(active::edge);
  if (!softwareType && !pulseType && (caps & cap::level) != 0) lists.actives.push_back(active::level);
  if (!softwareType && (caps & cap::syncreadout) != 0) lists.actives.push_back(active::syncreadout);
  // Normal mode needs an active it can be used with, except for pulse types. A software type on a
  // camera with level but no edge gets neither an active nor normal mode.
  const uint32_t activeBits = softwareType ? cap::edge : (cap::edge | cap::level | cap::syncreadout);
  if ((caps & cap::normal) != 0 && (pulseType || (caps & activeBits) != 0)) lists.modes.push_back(mode::normal);
  if (!pulseType) {
    if ((caps & cap::start) != 0) lists.modes.push_back(mode::start);
    if ((caps & cap::sequential) != 0) lists.modes.push_back(mode::sequential);
  }
  return lists;
}

// Each feature is read by itself. A missing answer for the exposure or the polarity leaves that
// property as it was, while the connector is always set. The camera's raw source type is returned,
// empty if the read failed.
std::optional<int32_t> read_trigger_features(iidc2regmap& regmap, const trigger_features& features,
                                             bool pulsesStartExternally) {
  if (std::optional<int32_t> acquire = regmap.get_acquire_trigger_mode()) {
    // Only the global reset type shows as such; every other answer shows as delayed.
    features.globalExposure.set_value(*acquire == k_acquireGlobalReset
                                          ? propvalue::trigger_global_exposure::global_reset
                                          : propvalue::trigger_global_exposure::delayed,
                                      0, true);
  }
  if (std::optional<int32_t> inverter = regmap.get_input_line_inverter()) {
    features.polarity.set_value(
        *inverter == k_inverterSet ? propvalue::trigger_polarity::positive : propvalue::trigger_polarity::negative, 0,
        true);
  }
  const std::optional<int32_t> wired = regmap.get_trigger_source();
  // The default stands for a failed read and for types not listed here, since an empty optional
  // equals none of the constants.
  auto shown = static_cast<int32_t>(features.connector.get_default());
  if (wired == k_connectorBnc) shown = propvalue::trigger_connector::bnc;
  if (wired == k_connectorInterface) shown = propvalue::trigger_connector::interface_;
  if (wired == k_connectorUser) shown = propvalue::trigger_connector::user;
  if (wired == k_connectorEither) {
    // The camera's type 3 covers two connectors, so the register alone cannot say which is in use;
    // the caller's knowledge of how the pulses start decides.
    shown = pulsesStartExternally ? propvalue::trigger_connector::bnc : propvalue::trigger_connector::interface_;
  }
  features.connector.set_value(shown, 0, true);
  return wired;
}

// Internal is stored as the request as well as the value, so a later row with an open source falls
// back to internal and not to an earlier trigger source.
void show_free_running(zyra_property& source, std::initializer_list<zyra_property*> triggerOnly) {
  source.set_value(propvalue::trigger_source::internal, 0, true);
  source.set_aux_value(propvalue::trigger_source::internal);
  source.remove_attribute(prop_attr::is_volatile);
  for (zyra_property* each : triggerOnly) each->set_effective(false);
}

// The property is recognised by its address, so `features` must refer to the very objects the host
// sets. An empty return means that the property is none of these and the caller has to handle it;
// a refused value returns an error and leaves the property unchanged.
std::optional<result> set_trigger_feature(iidc2regmap& regmap, const trigger_features& features,
                                          zyra_property& property, double value) {
  const auto type = static_cast<int32_t>(value);
  if (&property == &features.globalExposure) {
    // 0 marks a value with no register type; it is refused before the camera is written.
    const int32_t acquire = type == propvalue::trigger_global_exposure::delayed        ? k_acquireDelayed
                            : type == propvalue::trigger_global_exposure::global_reset ? k_acquireGlobalReset
                                                                                       : 0;
    if (acquire == 0 || !regmap.set_acquire_trigger_mode(acquire)) return result{ZYRAERR_INVALIDPARAM};
    property.set_value(value);
    return result{ZYRA_OK};
  }
  if (&property == &features.polarity) {
    // With the bit set the register is not written and the polarity is only stored. In both cases
    // the auxiliary value follows, keeping the request in step.
    if ((property.get_attribute2().value() & k_polarityFixed) == 0) {
      const int32_t inverter = type == propvalue::trigger_polarity::negative   ? k_inverterClear
                               : type == propvalue::trigger_polarity::positive ? k_inverterSet
                                                                               : 0;
      if (inverter == 0 || !regmap.set_input_line_inverter(inverter)) return result{ZYRAERR_INVALIDPARAM};
    }
    property.set_value(value);
    property.set_aux_value(value);
    return result{ZYRA_OK};
  }
  if (&property == &features.connector) {
    // The interface connector's register type comes from the caller, as it is not the same for
    // every camera; a 0 there refuses the choice.
    const int32_t connector = type == propvalue::trigger_connector::interface_ ? features.interfaceConnector
                              : type == propvalue::trigger_connector::bnc      ? k_connectorBnc
                              : type == propvalue::trigger_connector::user     ? k_connectorUser
                                                                               : 0;
    if (connector == 0 || !regmap.set_trigger_source(connector)) return result{ZYRAERR_INVALIDPARAM};
    property.set_value(value);
    return result{ZYRA_OK};
  }
  if (&property == &features.times) {
    if (!regmap.set_trigger_additional_parameter(value)) return result{ZYRAERR_INVALIDPARAM};
    property.set_value(value);
    return result{ZYRA_OK};
  }
  // This feature is a pointer and may be null, in which case no property matches it. Its property
  // values are written to the camera unchanged, so only the two known ones are let through.
  if (&property == features.syncBlank) {
    if ((type != propvalue::sync_readout_system_blank::standard &&
         type != propvalue::sync_readout_system_blank::minimum) ||
        !regmap.set_external_sync_speed(type)) {
      return result{ZYRAERR_INVALIDPARAM};
    }
    property.set_value(value);
    return result{ZYRA_OK};
  }
  return std::nullopt;
}

// At most one of the three flags is set. Pulses that are not continuous count as external or
// software by what starts them: a master pulse source with an external start gives `external`. An
// internal source sets none. The other fields of the result keep their defaults for the caller to
// fill.
connector_choice connector_choice_of(int32_t triggerSource, int32_t pulseMode, int32_t pulseTrigger) {
  const bool pulses = triggerSource == source::master_pulse;
  const bool continuous = pulseMode == propvalue::master_pulse_mode::continuous;
  const bool externalStart = pulseTrigger == propvalue::master_pulse_trigger_source::external;
  return {.external = triggerSource == source::external || (pulses && !continuous && externalStart),
          .software = triggerSource == source::software || (pulses && !continuous && !externalStart),
          .continuousPulses = pulses && continuous};
}

bool trigger_delay_counts(int32_t triggerSource, int32_t triggerMode, bool progressive) {
  if (triggerSource == source::master_pulse) return true;
  if (triggerSource != source::external) return false;
  // An external trigger loses its delay only when progressive readout and start mode meet; a
  // master pulse has returned true before this.
  return !progressive || triggerMode != mode::start;
}

// Gives the delay to send, or nothing if the camera already holds it. A delay that no longer
// counts is taken back to 0 once, and then a last written value of 0 stops further writes.
std::optional<double> trigger_delay_to_write(const zyra_property& delay, bool counts, double lastWritten) {
  double wanted = 0;
  if (counts) {
    if (lastWritten == delay.get_aux_value()) return std::nullopt;
    wanted = delay.get_aux_value();
  } else if (lastWritten == 0) {
    return std::nullopt;
  }
  // std::clamp needs an upper bound that is not below the lower one, so the minimum replaces a
  // smaller maximum. A wanted 0 becomes the minimum where that is above 0.
  return std::clamp(wanted, delay.get_min(), std::max(delay.get_min(), delay.get_max()));
}

// The connectors the chosen trigger may come through; BNC where nothing else is offered.
void publish_trigger_connector_choices(iidc2regmap& regmap, zyra_property& connector, const connector_choice& chosen) {
  std::optional<uint32_t> offered = regmap.get_trigger_source_caps();
  // Without an answer, or with no connector bit set, the property keeps its list, default and
  // effective mark.
  if (!offered || (*offered & trigger_source_cap::any_connector) == 0) return;
  const bool bnc = (*offered & trigger_source_cap::bnc) != 0;
  const bool interface = (*offered & chosen.interfaceCaps) != 0;
  const bool user = (*offered & trigger_source_cap::user) != 0;
  std::vector<int32_t> choices;
  bool effective = false;
  // Continuous pulses list BNC without asking the camera's bits, and the property stays out of
  // effect.
  if (chosen.continuousPulses) {
    choices.push_back(propvalue::trigger_connector::bnc);
  } else if (chosen.external) {
    if (bnc) choices.push_back(propvalue::trigger_connector::bnc);
    if (user) choices.push_back(propvalue::trigger_connector::user);
    effective = true;
  } else if (chosen.software) {
    if (interface) choices.push_back(propvalue::trigger_connector::interface_);
    effective = true;
  }
  // Reached with an empty list for an internal source, or when the camera lacks the connectors the
  // trigger needs. In the latter case the property is still marked as in effect.
  if (choices.empty() && chosen.emptyIsBnc) choices.push_back(propvalue::trigger_connector::bnc);
  offer_trigger_choices(connector, choices);
  // Tested on the property after its list is published, so that BNC becomes the default only where
  // the host can choose it.
  if (offers_value(connector, propvalue::trigger_connector::bnc))
    connector.set_default(propvalue::trigger_connector::bnc);
  connector.set_effective(effective);
}

}  // namespace zyra
