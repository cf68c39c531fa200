/*
 * Publishes what the camera offers of its cooling, refreshes the values shown and carries the
 * host's settings to the camera. Publishing sets the attributes and ranges that reading and
 * setting then test, so it has to come first. The cooler switch links the group: its published
 * choices decide whether the status may show ALWAYS, and its value decides what the target and the
 * status show. A setting reaches its property only after the register map has accepted it, and
 * rereads are held back by stamps that the caller owns.
 */
#include "iidc2/common/cooling_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

#include "base/clock.h"
#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/regmap/register_map.h"
#include "platform/time.h"
#include "viewcore/property_ids.h"
#include "viewcore/property_table.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace cooler = propvalue::sensor_cooler;

constexpr flags<prop_attr> k_changing = flags<prop_attr>::from_word(0x90000);  // readable, changes by itself
constexpr flags<prop_attr2> k_deviceChoice = flags<prop_attr2>::from_word(0x1);

// COOLING SWITCH types 1 to 3 (registers 0 to 2) and the values of SENSOR COOLER.
constexpr int32_t k_switchValues[] = {cooler::off, cooler::on, cooler::max};

constexpr int32_t k_statusNone = propvalue::sensor_cooler_status::none;
constexpr int32_t k_statusAlways = propvalue::sensor_cooler_status::always;
constexpr int32_t k_statusReady = propvalue::sensor_cooler_status::ready;
constexpr int32_t k_statusWarning = propvalue::sensor_cooler_status::warning;
// What the register map makes of DEVICE STATUS ALL with its warning bit 0 set.
constexpr uint32_t k_deviceWarning = 1;

constexpr int32_t k_firstError = 16;
constexpr int32_t k_errorCount = 16;

constexpr cooler_status_row k_twoErrors[] = {{1, 1}, {2, 2}, {3, 3}, {16, -1}, {17, -2}};

// The plain states take indexes 0 to 2 and the errors follow from index 3, so status 18 sits at
// index 5 with the value -3.
constexpr std::array<cooler_status_row, 3 + k_errorCount> all_errors() {
  std::array<cooler_status_row, 3 + k_errorCount> rows{};
  for (int32_t plain = 1; plain <= 3; ++plain) rows[plain - 1] = {plain, plain};
  for (int32_t e = 0; e < k_errorCount; ++e) rows[3 + e] = {k_firstError + e, -1 - e};
  return rows;
}
constexpr std::array<cooler_status_row, 3 + k_errorCount> k_allErrors = all_errors();
struct status_cap {
  uint32_t bit;
  int32_t value;
};
// The order of the rows is the order of the choices. Bits 0 to 2 stand for the plain states 1 to 3
// and bits 16 and 17 for the errors, so a mask of 0x10003 yields -1, 1, 2.
constexpr status_cap k_statusCaps[] = {{0x20000, -2}, {0x10000, -1}, {0x1, 1}, {0x2, 2}, {0x4, 3}};

int64_t counter_ms() {
  const int64_t frequency = platform::performance_frequency();
  if (frequency <= 0) return 0;
  return static_cast<int64_t>(static_cast<double>(platform::performance_counter()) / static_cast<double>(frequency) *
                              1000.0);
}

int32_t status_value(std::span<const cooler_status_row> rows, int32_t status) {
  for (const cooler_status_row& row : rows) {
    if (row.status == status) return row.value;
  }
  return k_statusNone;
}

void publish_temperature(iidc2regmap& regmap, zyra_property& temperature) {
  iidc2feature* reading = regmap.feature(feature_id::temperature_reading);
  if (reading == nullptr || !reading->present() || reading->kind != IIDC2KIND_NUMERIC) return;
  if (std::optional<iidc2rangeinfo> range = regmap.get_temperature_range()) {
    temperature.set_attribute(k_changing);
    // The limits are sorted first: 50 and -40 are published as -40 to 50.
    temperature.set_range(std::min(range->minimum, range->maximum), std::max(range->minimum, range->maximum),
                          range->step);
  }
}

void publish_cooler(iidc2regmap& regmap, zyra_property& sensorCooler, bool offered) {
  iidc2feature* entry = regmap.feature(feature_id::cooling_switch);
  if (entry == nullptr || !entry->present()) return;
  regmap.reload(*entry);
  // A failed read counts as no capability, and bits beyond the three switch types are dropped; 0x5
  // leaves OFF and MAX.
  const uint32_t caps = regmap.get_cooling_switch_caps().value_or(0) & 0x7;
  // Returning before the list is cleared keeps the property's present choices.
  if (caps == 0 || !offered) return;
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

// A target whose limits meet, or that has no step, is shown but not set.
void publish_target(iidc2regmap& regmap, zyra_property& target) {
  iidc2feature* entry = regmap.feature(feature_id::target_temperature);
  if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC) return;
  std::optional<iidc2rangeinfo> range = regmap.get_target_temperature_range();
  if (!range) return;
  const double lo = std::min(range->minimum, range->maximum);
  const double hi = std::max(range->minimum, range->maximum);
  // Limits of -10 and 20 with a step of 1 can be set; limits of -10 and -10, or a step of 0, are
  // published as readable without a step.
  const bool writable = lo != hi && range->step != 0;
  target.set_attribute(writable ? iidc2_attr::rounded_read_write : iidc2_attr::readable);
  target.change_attribute2(k_deviceChoice, {});
  if (writable) {
    target.set_range(lo, hi, range->step);
  } else {
    target.set_rangenostep(lo, hi);
  }
}

// A cooler that can run at its maximum shows that as a status of its own.
void publish_status(iidc2regmap& regmap, const zyra_property& sensorCooler, zyra_property& status) {
  std::optional<uint32_t> mask = regmap.get_cooler_status_caps();
  if (!mask) return;
  std::vector<int32_t> choices;
  for (const status_cap& row : k_statusCaps) {
    if ((*mask & row.bit) != 0) choices.push_back(row.value);
  }
  // Looks at the choices held by the cooler property, not at the camera, so the result depends on
  // whether publish_cooler has already run in this refresh.
  const auto offered = sensorCooler.get_valuelist();
  if (std::find(offered.begin(), offered.end(), cooler::max) != offered.end()) choices.push_back(k_statusAlways);
  // A mask with none of the listed bits still publishes one choice, whereas a mask that cannot be
  // read leaves the list as it was.
  if (choices.empty()) choices.push_back(k_statusNone);
  publish_list(status, choices, {.attributes = k_changing});
  status.change_attribute2(k_deviceChoice, {});
  status.clear_default();
}

// The camera says only whether it warns of its cooling.
void publish_device_status(iidc2regmap& regmap, zyra_property& status) {
  // The reading itself is not used; it only shows that the camera can report a device status.
  if (!regmap.get_device_status()) return;
  const int32_t choices[] = {k_statusReady, k_statusWarning};
  publish_list(status, choices, {.attributes = k_changing});
  status.change_attribute2(k_deviceChoice, {});
}

void publish_fan(iidc2regmap& regmap, zyra_property& fan, bool offered) {
  iidc2feature* entry = regmap.feature(feature_id::cooler_fan);
  const uint32_t caps = regmap.get_cooler_fan_caps().value_or(0) & 0x3;
  if (entry == nullptr || !entry->present() || caps == 0) return;
  fan.clear_valuelist();
  // Unlike the cooler's, the fan's list has been emptied by now, so a fan that is not offered ends
  // up without choices.
  if (!offered) return;
  std::vector<int32_t> choices;
  if ((caps & 0x1) != 0) choices.push_back(propvalue::off_on::off);
  if ((caps & 0x2) != 0) choices.push_back(propvalue::off_on::on);
  publish_list(fan, choices, {.attributes = iidc2_attr::read_write});
  fan.change_attribute2(k_deviceChoice, {});
  fan.clear_default();
}

}  // namespace

std::span<const cooler_status_row> two_error_cooler_statuses() { return k_twoErrors; }
std::span<const cooler_status_row> all_error_cooler_statuses() { return k_allErrors; }

cooling_properties cooling_properties_in(const property_table& table) {
  return {.temperature = *table.device(prop_index::sensor_temperature),
          .target = *table.device(prop_index::sensor_temperature_target),
          .cooler = *table.device(prop_index::sensor_cooler),
          .status = *table.device(prop_index::sensor_cooler_status),
          .fan = *table.device(prop_index::sensor_cooler_fan)};
}

// The value has to pass three tests before the camera sees it: the property is writable, the value
// is finite, and it is valid for the property. A refusal by the register map returns before
// set_value, so the property keeps its former value.
result set_cooling_value(iidc2regmap& regmap, cooling_properties& properties, zyra_property& property, double value,
                         bool& coolerChanged) {
  // Cleared first so that every early return reports a switch that has not moved.
  coolerChanged = false;
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  // An infinite value or NaN is refused before it is converted for the camera.
  if (!std::isfinite(value) || !property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  // The switch and the fan go by this whole number; the target is sent as the value itself.
  const int32_t wanted = truncated_int(value);
  if (&property == &properties.target) {
    if (!regmap.set_target_temperature(value)) return ZYRAERR_INVALIDPARAM;
  } else if (&property == &properties.cooler) {
    const auto* found = std::find(std::begin(k_switchValues), std::end(k_switchValues), wanted);
    if (found == std::end(k_switchValues)) return ZYRAERR_INVALIDPARAM;
    // Switch types count from 1 while the array counts from 0: MAX is found at index 2 and sent as
    // type 3.
    if (!regmap.set_cooling_switch(static_cast<int32_t>(found - std::begin(k_switchValues)) + 1)) {
      return ZYRAERR_INVALIDPARAM;
    }
    coolerChanged = true;
  } else if (&property == &properties.fan) {
    if ((wanted != propvalue::off_on::off && wanted != propvalue::off_on::on) || !regmap.set_cooler_fan(wanted)) {
      return ZYRAERR_INVALIDPARAM;
    }
  } else {
    return ZYRAERR_INVALIDPROPERTY;
  }
  property.set_value(value);
  return ZYRA_OK;
}

bool is_reread_due(const cooling_reread_rule& rule, bool readBefore, int64_t stampMs, int64_t nowMs) {
  if (!readBefore) return true;
  const int64_t since = nowMs - stampMs;
  // With an interval of 1000 and a stamp of 5000, a value is due at 6000 by default, but not
  // before 6001 when afterInterval is set.
  return rule.afterInterval ? since > rule.intervalMs : since >= rule.intervalMs;
}

// readsCapabilities holds back only the temperature and the status here; the cooler, the target
// and the fan are looked up in either case. With statusFromDevice the capability mask is not used
// for the status, even when readsCapabilities is set.
void publish_cooling_choices(iidc2regmap& regmap, cooling_properties& properties, const cooling_offer& offer,
                             bool opening) {
  if (offer.readsCapabilities) publish_temperature(regmap, properties.temperature);
  if (!offer.coolerLast) publish_cooler(regmap, properties.cooler, offer.offersCooler);
  publish_target(regmap, properties.target);
  if (offer.statusFromDevice) {
    if (opening) publish_device_status(regmap, properties.status);
  } else if (offer.readsCapabilities) {
    publish_status(regmap, properties.cooler, properties.status);
  }
  if (offer.coolerLast) publish_cooler(regmap, properties.cooler, offer.offersCooler);
  publish_fan(regmap, properties.fan, offer.offersFan);
}

namespace {

void read_cooler_switch(iidc2regmap& regmap, zyra_property& sensorCooler) {
  if (!sensorCooler.is_readable()) return;
  std::optional<int32_t> type = regmap.get_cooling_switch();
  // A type outside 1 to 3 would index past the table, so it is ignored like a failed read and the
  // shown value stays.
  if (type && *type >= 1 && *type <= 3) sensorCooler.set_value(k_switchValues[*type - 1], 0, true);
}

}  // namespace

// At its maximum the cooler runs to the lowest target it has, whatever target was set.
void read_cooling_values(iidc2regmap& regmap, cooling_properties& properties, cooling_rereads& rereads, bool opening,
                         std::span<const cooler_status_row> statuses, const cooling_reread_rule& rule,
                         const cooling_offer& offer) {
  if (opening && offer.temperatureOnOpen && properties.temperature.is_readable()) {
    reread_cooling_value(regmap, properties, rereads, properties.temperature, statuses, rule)
        .ignore();  // stays as it was
  }
  zyra_property& sensorCooler = properties.cooler;
  // The target and, on opening, the status go by the cooler's value, so without coolerLast it is
  // refreshed before them.
  if (!offer.coolerLast) read_cooler_switch(regmap, sensorCooler);
  zyra_property& target = properties.target;
  if (target.is_readable()) {
    std::optional<double> read = regmap.get_target_temperature();
    const bool atMax = sensorCooler.get_int() == cooler::max;
    target.set_effective(sensorCooler.get_int() != cooler::off);
    // At MAX the minimum is shown even when the target cannot be read; otherwise a failed read
    // keeps the old value. The test also ensures that the optional is dereferenced only when it
    // holds a value.
    if (read || atMax) {
      // With a range of -40 to 20 and a target of -10, MAX shows -40 and ON shows -10.
      const double shown = atMax ? target.get_min() : *read;
      target.set_value(shown, 0, true);
      // Later refreshes leave the aux value alone, so showing the minimum at MAX does not
      // overwrite it.
      if (opening) target.set_aux_value(shown);
    }
  }
  if (opening && properties.status.is_readable()) {
    reread_cooling_value(regmap, properties, rereads, properties.status, statuses, rule).ignore();  // stays as it was
  }
  if (offer.coolerLast) read_cooler_switch(regmap, sensorCooler);
  zyra_property& fan = properties.fan;
  if (fan.is_readable()) {
    std::optional<int32_t> type = regmap.get_cooler_fan();
    // The fan's type is stored without conversion; an empty optional equals neither number, so a
    // failed read changes nothing.
    if (type == 1 || type == 2) fan.set_value(*type, 0, true);
  }
}

// The property is recognised by its address, so it must be the object that `properties` refers to.
// The temperature's stamp comes from the performance counter and the status's from the module's
// clock, so the two cannot be compared with each other.
result reread_cooling_value(iidc2regmap& regmap, cooling_properties& properties, cooling_rereads& rereads,
                            zyra_property& property, std::span<const cooler_status_row> statuses,
                            const cooling_reread_rule& rule) {
  if (&property == &properties.temperature) {
    const int64_t now = counter_ms();
    if (is_reread_due(rule, rereads.temperatureRead, rereads.temperatureMs, now)) {
      std::optional<double> read = regmap.get_temperature();
      if (!read) return ZYRAERR_CAMERAREADFAIL;
      rereads.temperatureRead = true;
      rereads.temperatureMs = now;
      property.set_value(*read, 0, true);
    } else {
      property.set_value(property.get_value(), 0, true);
    }
    return ZYRA_OK;
  }
  // Has to stand before the plain status branch, which would otherwise catch the same property.
  // The flag is the rule's own, so a caller that sets statusFromDevice in its offer has to set it
  // in the rule as well.
  if (&property == &properties.status && rule.statusFromDevice) {
    const int64_t now = clock_ms(false);
    if (is_reread_due(rule, rereads.statusRead, rereads.statusMs, now)) {
      std::optional<uint32_t> status = regmap.get_device_status();
      if (!status) return ZYRAERR_CAMERAREADFAIL;
      rereads.statusRead = true;
      rereads.statusMs = now;
      property.set_value(*status == k_deviceWarning ? k_statusWarning : k_statusReady, 0, true);
    } else {
      property.set_value(property.get_int(), 0, true);
    }
    return ZYRA_OK;
  }
  if (&property == &properties.status) {
    if (properties.cooler.get_int() == cooler::max) {
      property.set_value(k_statusAlways, 0, true);
      return ZYRA_OK;
    }
    const int64_t now = clock_ms(false);
    if (is_reread_due(rule, rereads.statusRead, rereads.statusMs, now)) {
      std::optional<int32_t> status = regmap.get_cooler_status();
      if (!status) return ZYRAERR_CAMERAREADFAIL;
      rereads.statusRead = true;
      rereads.statusMs = now;
      property.set_value(status_value(statuses, *status), 0, true);
    } else {
      property.set_value(property.get_int(), 0, true);
    }
    return ZYRA_OK;
  }
  return ZYRAERR_NOTIMPLEMENT;
}

}  // namespace zyra
