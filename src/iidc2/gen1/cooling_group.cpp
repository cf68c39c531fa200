// The cooling group: the sensor's cooler, its target and the fan, and the temperature and cooler
// status, which change by themselves and are read again at most once a second.
#include <algorithm>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace cooler = propvalue::sensor_cooler;

constexpr flags<prop_attr> k_changing = flags<prop_attr>::from_word(0x90000);  // readable, changes by itself
constexpr flags<prop_attr> k_clampedRange = flags<prop_attr>::from_word(0x830000);
constexpr flags<prop_attr2> k_deviceChoice = flags<prop_attr2>::from_word(0x1);

// COOLING SWITCH types 1 to 3 (registers 0 to 2) and the values of SENSOR COOLER.
constexpr int32_t k_switchValues[] = {cooler::off, cooler::on, cooler::max};

struct status_cap {
  uint32_t bit;
  int32_t value;
};
constexpr status_cap k_statusCaps[] = {{0x20000, -2}, {0x10000, -1}, {0x1, 1}, {0x2, 2}, {0x4, 3}};

constexpr int32_t k_cooledByAir = 1;  // COOLER TYPE 0

}  // namespace

result viewiidc2::get_cooler_status_caps(uint32_t& mask) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  std::optional<uint32_t> caps = m_regmap->get_cooler_status_caps();
  if (!caps) return ZYRAERR_NOTSUPPORT;
  mask = *caps;
  return ZYRA_OK;
}

result viewiidc2::get_temperature_range(double& minimum, double& maximum, double& step, double& value) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  std::optional<iidc2rangeinfo> range = m_regmap->get_temperature_range();
  if (!range) return ZYRAERR_NOTSUPPORT;
  minimum = range->minimum;
  maximum = range->maximum;
  step = range->step;
  value = range->value;
  return ZYRA_OK;
}

result viewiidc2::refresh_cooling_value(zyra_property& property) {
  return reread_cooling_value(cooling_rereads_of(*this, *m_regmap, m_coolingReads, two_error_cooler_statuses()),
                              property);
}

result viewiidc2::set_cooling_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const auto wanted = static_cast<int32_t>(value);
  if (&property == &property_at(prop_index::sensor_temperature_target)) {
    if (!m_regmap->set_target_temperature(value)) return ZYRAERR_INVALIDPARAM;
  } else if (&property == &property_at(prop_index::sensor_cooler)) {
    const auto* found = std::find(std::begin(k_switchValues), std::end(k_switchValues), wanted);
    if (found == std::end(k_switchValues)) return ZYRAERR_INVALIDPARAM;
    if (!m_regmap->set_cooling_switch(static_cast<int32_t>(found - std::begin(k_switchValues)) + 1)) {
      return ZYRAERR_INVALIDPARAM;
    }
    m_changes.raise(prop_group::temperature);
  } else if (&property == &property_at(prop_index::sensor_cooler_fan)) {
    if ((wanted != propvalue::off_on::off && wanted != propvalue::off_on::on) || !m_regmap->set_cooler_fan(wanted)) {
      return ZYRAERR_INVALIDPARAM;
    }
  } else {
    return ZYRAERR_INVALIDPROPERTY;
  }
  property.set_value(value);
  return ZYRA_OK;
}

void viewiidc2::publish_cooling() {
  if (m_opening) {
    if (std::optional<int32_t> type = m_regmap->get_cooler_type()) m_coolerType = *type;
  }
  const bool fixed = m_quirkBits.has(iidc2_quirk::fixed_capabilities);
  iidc2feature* reading = m_regmap->feature(feature_id::temperature_reading);
  if (!fixed && reading != nullptr && reading->present() && reading->kind == IIDC2KIND_NUMERIC) {
    if (std::optional<iidc2rangeinfo> range = m_regmap->get_temperature_range()) {
      zyra_property& temperature = property_at(prop_index::sensor_temperature);
      temperature.set_attribute(k_changing);
      temperature.set_range(std::min(range->minimum, range->maximum), std::max(range->minimum, range->maximum),
                            range->step);
    }
  }
  zyra_property& sensorCooler = property_at(prop_index::sensor_cooler);
  if (iidc2feature* entry = m_regmap->feature(feature_id::cooling_switch); entry != nullptr && entry->present()) {
    m_regmap->reload(*entry);
    const uint32_t caps = m_regmap->get_cooling_switch_caps().value_or(0) & 0x7;
    const bool withheld = m_coolingFlags.has(iidc2_cooling_flag::cooler) && m_coolerType == k_cooledByAir;
    if (caps != 0 && !withheld) {
      std::vector<int32_t> choices;
      for (size_t bit = 0; bit < std::size(k_switchValues); ++bit) {
        if ((caps & (1u << bit)) != 0) choices.push_back(k_switchValues[bit]);
      }
      sensorCooler.clear_valuelist();
      sensorCooler.set_attribute(choices.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
      sensorCooler.change_attribute2(k_deviceChoice, {});
      sensorCooler.set_valuelist(choices);
      sensorCooler.clear_default();
    }
  }
  iidc2feature* target = m_regmap->feature(feature_id::target_temperature);
  if (target != nullptr && target->present() && target->kind == IIDC2KIND_NUMERIC) {
    if (std::optional<iidc2rangeinfo> range = m_regmap->get_target_temperature_range()) {
      const double lo = std::min(range->minimum, range->maximum);
      const double hi = std::max(range->minimum, range->maximum);
      zyra_property& p = property_at(prop_index::sensor_temperature_target);
      const bool writable = lo != hi && range->step != 0;
      p.set_attribute(writable ? k_clampedRange : iidc2_attr::readable);
      p.change_attribute2(k_deviceChoice, {});
      if (writable) {
        p.set_range(lo, hi, range->step);
      } else {
        p.set_rangenostep(lo, hi);
      }
    }
  }
  uint32_t statusMask = 0;
  if (get_cooler_status_caps(statusMask).succeeded()) {
    std::vector<int32_t> choices;
    for (const status_cap& row : k_statusCaps) {
      if ((statusMask & row.bit) != 0) choices.push_back(row.value);
    }
    const auto offered = sensorCooler.get_valuelist();
    if (std::find(offered.begin(), offered.end(), cooler::max) != offered.end())
      choices.push_back(propvalue::sensor_cooler_status::always);
    if (choices.empty()) choices.push_back(propvalue::sensor_cooler_status::none);
    zyra_property& status = property_at(prop_index::sensor_cooler_status);
    publish_list(status, choices, {.attributes = k_changing});
    status.change_attribute2(k_deviceChoice, {});
    status.clear_default();
  }
  iidc2feature* fan = m_regmap->feature(feature_id::cooler_fan);
  const uint32_t fanCaps = m_regmap->get_cooler_fan_caps().value_or(0) & 0x3;
  if (fan != nullptr && fan->present() && fanCaps != 0) {
    zyra_property& p = property_at(prop_index::sensor_cooler_fan);
    p.clear_valuelist();
    if (!m_coolingFlags.has(iidc2_cooling_flag::cooler_status) && m_coolerType == k_cooledByAir) {
      std::vector<int32_t> choices;
      if ((fanCaps & 0x1) != 0) choices.push_back(propvalue::off_on::off);
      if ((fanCaps & 0x2) != 0) choices.push_back(propvalue::off_on::on);
      publish_list(p, choices, {.attributes = iidc2_attr::read_write});
      p.change_attribute2(k_deviceChoice, {});
      p.clear_default();
    }
  }
}

void viewiidc2::read_cooling() {
  zyra_property& temperature = property_at(prop_index::sensor_temperature);
  if (m_opening && temperature.is_readable()) refresh_cooling_value(temperature).ignore();
  zyra_property& sensorCooler = property_at(prop_index::sensor_cooler);
  if (sensorCooler.is_readable()) {
    std::optional<int32_t> type = m_regmap->get_cooling_switch();
    if (type && *type >= 1 && *type <= 3) sensorCooler.set_value(k_switchValues[*type - 1], 0, true);
  }
  zyra_property& target = property_at(prop_index::sensor_temperature_target);
  zyra_property& status = property_at(prop_index::sensor_cooler_status);
  if (target.is_readable()) {
    std::optional<double> read = m_regmap->get_target_temperature();
    const bool atMax = sensorCooler.get_int() == cooler::max;
    target.set_effective(sensorCooler.get_int() != cooler::off);
    if (read || atMax) {
      const double shown = atMax ? target.get_min() : *read;
      target.set_value(shown, 0, true);
      if (m_opening) target.set_aux_value(shown);
    }
  }
  if (m_opening && status.is_readable()) refresh_cooling_value(status).ignore();
  zyra_property& fan = property_at(prop_index::sensor_cooler_fan);
  if (fan.is_readable()) {
    std::optional<int32_t> type = m_regmap->get_cooler_fan();
    if (type == 1 || type == 2) fan.set_value(*type, 0, true);
  }
}

result viewiidc2::update_cooling_group(const group_changes& changes) {
  if (!changes.attributes.none()) publish_cooling();
  if (!changes.values.none()) read_cooling();
  return ZYRA_OK;
}

}  // namespace zyra
