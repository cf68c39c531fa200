// The master pulse group: the camera's own pulse generator, which can serve as trigger source. Its
// shortest interval follows the frame interval on the models that check their acquisition
// commands, so the subarray, exposure and trigger groups apply the interval again after a change.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_clampedRealRange = flags<prop_attr>::from_word(0x830000);
constexpr double k_microseconds = 1000000.0;

// MASTER PULSE MODE and SYNCHRONOUS CHANNEL as types of the register map (register value + 1).
constexpr int32_t k_syncTypeLast = 3;  // register 2, read as EXTERNAL

constexpr flags<prop_group> k_modeGroups = prop_group::master_pulse | prop_group::trigger;

std::vector<int32_t> values_of_caps(uint32_t caps, int32_t count) {
  std::vector<int32_t> values;
  for (int32_t v = 1; v <= count; ++v) {
    if ((caps & (1u << (v - 1))) != 0) values.push_back(v);
  }
  return values;
}

bool offers(const zyra_property& property, int32_t value) {
  const auto list = property.get_valuelist();
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// On the command-checking models a master-pulse trigger may not outrun the frame: the interval is
// the frame interval raised to whole steps of the pulse interval.
double viewiidc2::get_masterpulse_interval_min() {
  if (!m_quirkBits.has(iidc2_quirk::command_check) || !is_triggersource_masterpulse()) return m_masterPulseIntervalMin;
  const double frame = m_regmap->get_real(*m_regmap->feature(feature_id::acquisition_frame_interval)).value_or(0);
  const double unit = property_at(prop_index::master_pulse_interval).get_step() * k_microseconds;
  if (unit <= 0) return frame;
  return std::ceil(frame * k_microseconds / unit) * unit / k_microseconds;
}

result viewiidc2::apply_masterpulse_interval(double requested) {
  zyra_property& interval = property_at(prop_index::master_pulse_interval);
  if (!interval.is_writable()) return ZYRAERR_NOTWRITABLE;
  const double target = std::max(get_masterpulse_interval_min(), requested);
  if (target == interval.get_value()) return ZYRA_OK;
  iidc2feature* entry = m_regmap->feature(feature_id::master_pulse_interval);
  if (entry == nullptr || !m_regmap->set_real(*entry, target)) return ZYRAERR_INVALIDPARAM;
  interval.set_value(target, 0, true);
  m_changes.raise(prop_group::master_pulse);
  return ZYRA_OK;
}

result viewiidc2::query_masterpulse_mode(zyra_property& property) {
  if (&property != &property_at(prop_index::master_pulse_mode)) return ZYRAERR_NOTSUPPORT;
  if (!property.is_readable()) return ZYRAERR_NOTREADABLE;
  std::optional<int32_t> type = m_regmap->get_master_pulse_mode();
  if (!type) return ZYRAERR_CAMERAREADFAIL;
  property.set_value(*type, 0, true);
  if (*type == propvalue::master_pulse_mode::continuous) {
    property.remove_attribute(prop_attr::is_volatile);
    property_at(prop_index::master_pulse_trigger_source).set_effective(false);
  }
  return ZYRA_OK;
}

void viewiidc2::publish_masterpulse_choices() {
  zyra_property& mode = property_at(prop_index::master_pulse_mode);
  if (m_regmap->has(feature_id::master_pulse_mode)) {
    const std::vector<int32_t> modes = values_of_caps(m_regmap->get_master_pulse_mode_caps().value_or(0), 3);
    if (!modes.empty()) {
      publish_list(mode, modes, {.attributes = iidc2_attr::read_write, .write = host_write::with_choice});
    }
  }
  zyra_property& source = property_at(prop_index::master_pulse_trigger_source);
  if (m_regmap->has(feature_id::master_pulse_synchronous_channel) &&
      (offers(mode, propvalue::master_pulse_mode::start) || offers(mode, propvalue::master_pulse_mode::burst))) {
    const std::vector<int32_t> sources = values_of_caps(m_regmap->get_master_pulse_sync_channel_caps().value_or(0), 2);
    if (!sources.empty()) {
      publish_list(source, sources, {.attributes = iidc2_attr::read_write, .write = host_write::with_choice});
    }
  }
  iidc2feature* interval = m_regmap->feature(feature_id::master_pulse_interval);
  if (interval != nullptr && interval->present() && interval->kind == IIDC2KIND_NUMERIC) {
    if (std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*interval)) {
      m_masterPulseIntervalMin = std::min(range->minimum, range->maximum);
      zyra_property& p = property_at(prop_index::master_pulse_interval);
      p.set_attribute(k_clampedRealRange);
      p.set_range(range->minimum, range->maximum, range->step);
      p.set_default(m_masterPulseInterval > 0 ? m_masterPulseInterval
                                              : std::clamp(range->value, range->minimum, range->maximum));
    }
  }
  iidc2feature* number = m_regmap->feature(feature_id::master_pulse_number);
  if (number != nullptr && number->present() && number->kind == IIDC2KIND_NUMERIC) {
    if (std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*number)) {
      zyra_property& p = property_at(prop_index::master_pulse_burst_times);
      p.set_attribute(iidc2_attr::read_write);
      p.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum), truncated_int(range->step));
      p.set_default(std::clamp(range->value, range->minimum, range->maximum));
    }
  }
}

result viewiidc2::update_masterpulse_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (!offers(property_at(prop_index::trigger_source), propvalue::trigger_source::master_pulse)) return ZYRA_OK;
  zyra_property& mode = property_at(prop_index::master_pulse_mode);
  zyra_property& source = property_at(prop_index::master_pulse_trigger_source);
  zyra_property& interval = property_at(prop_index::master_pulse_interval);
  zyra_property& burst = property_at(prop_index::master_pulse_burst_times);
  if (attributes) {
    if (m_opening) publish_masterpulse_choices();
    const bool pulsed = is_triggersource_masterpulse();
    const int32_t current = mode.get_int();
    if (mode.is_readable()) mode.set_effective(pulsed);
    if (source.is_readable()) source.set_effective(pulsed && current != propvalue::master_pulse_mode::continuous);
    if (interval.is_readable()) {
      interval.set_effective(pulsed);
      if (!interval.is_locked()) interval.set_min(get_masterpulse_interval_min());
    }
    if (burst.is_readable()) burst.set_effective(pulsed && current == propvalue::master_pulse_mode::burst);
    update_masterpulse_volatile().ignore();  // it only marks the property
  }
  if (values && m_opening) {
    if (std::optional<int32_t> type = m_regmap->get_master_pulse_mode()) mode.set_value(*type, 0, true);
    if (std::optional<int32_t> type = m_regmap->get_master_pulse_sync_channel()) {
      source.set_value(*type == k_syncTypeLast ? propvalue::master_pulse_trigger_source::external : *type, 0, true);
    }
    if (iidc2feature* entry = m_regmap->feature(feature_id::master_pulse_interval)) {
      if (std::optional<double> read = m_regmap->get_real(*entry)) interval.set_value(*read, 0, true);
    }
    if (iidc2feature* entry = m_regmap->feature(feature_id::master_pulse_number)) {
      if (std::optional<double> read = m_regmap->get_real(*entry)) burst.set_value(*read, 0, true);
    }
  }
  return ZYRA_OK;
}

result viewiidc2::set_masterpulse_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const int32_t choice = truncated_int(value);
  if (&property == &property_at(prop_index::master_pulse_mode)) {
    if (choice < propvalue::master_pulse_mode::continuous || choice > propvalue::master_pulse_mode::burst) {
      return ZYRAERR_INVALIDVALUE;
    }
    if (!m_regmap->set_master_pulse_mode(choice)) return ZYRAERR_NOTIMPLEMENT;
    property.set_value(value, 0, true);
    update_masterpulse_volatile().ignore();  // it only marks the property
    m_changes.raise(k_modeGroups);
    return ZYRA_OK;
  }
  if (&property == &property_at(prop_index::master_pulse_trigger_source)) {
    if (choice != propvalue::master_pulse_trigger_source::external &&
        choice != propvalue::master_pulse_trigger_source::software) {
      return ZYRAERR_INVALIDVALUE;
    }
    if (!m_regmap->set_master_pulse_sync_channel(choice)) return ZYRAERR_NOTIMPLEMENT;
    property.set_value(value, 0, true);
    m_changes.raise(prop_group::trigger);
    return ZYRA_OK;
  }
  if (&property == &property_at(prop_index::master_pulse_interval)) {
    const result applied = apply_masterpulse_interval(value);
    if (applied.succeeded()) property.set_aux_value(value);
    return applied;
  }
  if (&property == &property_at(prop_index::master_pulse_burst_times)) {
    iidc2feature* number = m_regmap->feature(feature_id::master_pulse_number);
    if (number == nullptr || !m_regmap->set_real(*number, std::trunc(value))) return ZYRAERR_NOTIMPLEMENT;
    property.set_value(std::trunc(value), 0, true);
    return ZYRA_OK;
  }
  return ZYRAERR_NOTIMPLEMENT;
}

}  // namespace zyra
