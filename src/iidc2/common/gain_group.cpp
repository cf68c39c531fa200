/*
 * Sets a camera's gain, high dynamic range and full well registers from the host's properties and
 * publishes or refreshes the dynamic range switch from the camera's answers. One setter serves the
 * whole group and finds the register by the address of the property it is given, so callers must
 * pass the group's own objects, not copies. Refreshing skips a switch that is not readable, so it
 * follows the offer.
 */
#include "iidc2/common/gain_group.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "iidc2/common/direct_gain.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_on = propvalue::off_on::on;
constexpr int32_t k_hdrOff = 1;  // HIGH DYNAMIC RANGE MODE types: registers 0 and 1
constexpr int32_t k_hdrOn = 2;
constexpr uint32_t k_hdrCaps = 0x3;
constexpr uint32_t k_fullWellStandard = 0;
constexpr uint32_t k_fullWellHigh = 1;

constexpr flags<prop_group> k_gainDependents = prop_group::system | prop_group::contrast_gain;

}  // namespace

gain_group gain_group_of(viewbase& view, iidc2regmap& regmap) {
  property_table& properties = view.m_properties;
  return {.view = view,
          .regmap = regmap,
          .contrast = *properties.device(prop_index::contrast_gain),
          .directMode = *properties.device(prop_index::direct_gain_mode),
          .hdr = *properties.device(prop_index::high_dynamic_range_mode),
          .fullWell = *properties.device(prop_index::fullwell_mode),
          .triggerMode = *properties.device(prop_index::trigger_mode)};
}

// The camera is written first and the property stored last, so a refused register write returns
// with the old value still in place and no group marked.
result set_gain_group_property(const gain_group& group, const gain_rules& rules, zyra_property& property,
                               double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  double stored = value;
  if (&property == &group.contrast) {
    // Both conversions run so that the property shows what the camera took: with factors 1.0, 1.5
    // and 2.0, a host value of 1.2 is sent as the register value of 1.5 and stored as 1.5.
    const bool convert = !rules.factors.empty() && group.directMode.is_readable() && group.directMode.get_int() == k_on;
    const double raw = convert ? direct_gain_register(rules.factors, value) : value;
    if (!group.regmap.set_gain(raw)) return ZYRAERR_INVALIDPARAM;
    stored = convert ? direct_gain_of(rules.factors, raw) : raw;
  } else if (&property == &group.directMode) {
    property.set_value(value);
    // Gain factors can be fractions while register values are whole numbers, so the mode decides
    // the type of the contrast property.
    group.contrast.set_type(static_cast<int32_t>(value) == k_on ? prop_type::real : prop_type::integer);
    if (group.triggerMode.is_validvalue(propvalue::trigger_mode::sequential)) {
      group.view.m_changes.raise(prop_group::sequential_trigger);
    }
  } else if (&property == &group.hdr) {
    if (!group.regmap.set_high_dynamic_range_mode(static_cast<int32_t>(value) == k_on ? k_hdrOn : k_hdrOff)) {
      return ZYRAERR_INVALIDPARAM;
    }
  } else if (rules.fullWell && &property == &group.fullWell) {
    if (!group.regmap.set_full_well_mode(static_cast<int32_t>(value) == 0 ? k_fullWellStandard : k_fullWellHigh)) {
      return ZYRAERR_INVALIDPARAM;
    }
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  group.view.m_changes.raise(k_gainDependents);
  property.set_value(stored);
  return ZYRA_OK;
}

void offer_dynamic_range(const gain_group& group) {
  std::optional<uint32_t> caps = group.regmap.get_high_dynamic_range_mode_caps();
  if (!caps) return;
  offer_dynamic_range_of(group, *caps, group.regmap.get_high_dynamic_range_mode());
}

void offer_dynamic_range_of(const gain_group& group, uint32_t caps, std::optional<int32_t> current) {
  if ((caps & k_hdrCaps) == 0) return;
  std::vector<int32_t> choices;
  // Each capability bit adds one choice: caps 0x1 lists OFF alone, 0x3 lists both.
  if ((caps & 0x1) != 0) choices.push_back(k_off);
  if ((caps & 0x2) != 0) choices.push_back(k_on);
  publish_list(
      group.hdr, choices,
      {.attributes = iidc2_attr::read_write, .access = capture_access::none, .write = host_write::with_choice});
  // An empty optional equals neither type, so it is not dereferenced and the default stays as it
  // was.
  if (current == k_hdrOff || current == k_hdrOn) group.hdr.set_default(*current == k_hdrOn ? k_on : k_off);
}

void read_dynamic_range(const gain_group& group) { read_dynamic_range_of(group, false); }

void read_dynamic_range_of(const gain_group& group, bool fullWellStandsIn) {
  if (!group.hdr.is_readable()) return;
  std::optional<int32_t> current = group.regmap.get_high_dynamic_range_mode();
  // An empty answer also differs from both types, so a failed read and an unknown value alike fall
  // through to the second register.
  if (fullWellStandsIn && current != k_hdrOff && current != k_hdrOn) current = group.regmap.get_high_full_well_mode();
  if (current == k_hdrOff || current == k_hdrOn) group.hdr.set_value(*current == k_hdrOn ? k_on : k_off, 0, true);
}

}  // namespace zyra
