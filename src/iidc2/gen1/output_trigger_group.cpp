// The output trigger group: connector n is the camera's IO line n + 1 and uses timer n. Each can
// give a fixed level, the exposure, a trigger-ready signal or a programmable pulse of its timer.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace kind = propvalue::output_trigger_kind;
namespace sensor = propvalue::output_trigger_base_sensor;
namespace source = propvalue::output_trigger_source;

constexpr uint32_t k_connectors = 16;
constexpr uint32_t k_programmableConnectors = 3;  // connectors 0 to 2 have a pulse source of their own
constexpr flags<prop_attr2> k_firstElement = flags<prop_attr2>::from_word(0x8000000);
constexpr flags<prop_attr2> k_laterElement = flags<prop_attr2>::from_word(0x4000000);
constexpr flags<prop_attr> k_clampedRange = flags<prop_attr>::from_word(0x830000);
constexpr flags<prop_group> k_preHsyncDependents = prop_group::timing | prop_group::trigger;

// A property value and the register map's type.
struct value_pair {
  int32_t value;
  int32_t type;
};
constexpr value_pair k_sources[] = {
    {source::exposure, 1}, {source::readout_end, 2}, {source::vsync, 4}, {source::hsync, 3}, {source::trigger, 5}};
constexpr value_pair k_sourceCaps[] = {{source::exposure, 0x1},
                                       {source::readout_end, 0x2},
                                       {source::vsync, 0x8},
                                       {source::hsync, 0x4},
                                       {source::trigger, 0x10}};
constexpr value_pair k_baseSensors[] = {
    {sensor::view_1, 8}, {sensor::view_2, 9}, {sensor::any_view, 2}, {sensor::all_views, 1}};
// The base sensor of each exposure timing caps bit: register values 0, 1, 32 and 33.
constexpr value_pair k_baseSensorCaps[] = {
    {sensor::all_views, 0x1}, {sensor::any_view, 0x2}, {sensor::view_1, 0x10}, {sensor::view_2, 0x20}};
constexpr uint32_t k_baseSensorCapBits = 0x33;
constexpr int32_t k_programmableKindBase = 8;  // connector n pulses from kind 8 + n
constexpr int32_t k_lineSourceExposure = 2;
constexpr int32_t k_lineSourceReady = 3;
constexpr int32_t k_lineSourceHigh = 15;
constexpr int32_t k_lineSourceLow = 1;
// IO LINE SOURCE capability bits: a level or pulse, the exposure, trigger ready, a high level.
constexpr uint32_t k_levelCap = 0x1;
constexpr uint32_t k_exposureCap = 0x2;
constexpr uint32_t k_readyCap = 0x4;
constexpr uint32_t k_highCap = 0x8000;
constexpr uint32_t k_readyOnlyCaps = k_readyCap;
constexpr int32_t k_inverterSet = 1;
constexpr int32_t k_inverterClear = 2;

std::optional<int32_t> type_of(std::span<const value_pair> table, int32_t value) {
  for (const value_pair& row : table) {
    if (row.value == value) return row.type;
  }
  return std::nullopt;
}

std::optional<int32_t> value_of_type(std::span<const value_pair> table, int32_t type) {
  for (const value_pair& row : table) {
    if (row.type == type) return row.value;
  }
  return std::nullopt;
}

int32_t kind_of_line_source(int32_t lineSource) {
  if (lineSource == k_lineSourceExposure) return kind::exposure;
  if (lineSource == k_lineSourceReady) return kind::trigger_ready;
  if (lineSource >= k_programmableKindBase && lineSource < k_programmableKindBase + 3) return kind::programmable;
  if (lineSource == k_lineSourceHigh) return kind::high;
  return kind::low;
}

void offer(zyra_property& p, std::vector<int32_t> values, flags<prop_attr2> element) {
  std::sort(values.begin(), values.end());
  p.clear_valuelist();
  p.set_attribute(values.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
  p.set_valuelist(values);
  p.change_attribute2(element, {});
}

}  // namespace

zyra_property* viewiidc2::output_element(uint32_t first, uint32_t connector) {
  return connector < k_connectors ? m_properties.device(first + connector) : nullptr;
}

result viewiidc2::get_output_connector_count(int32_t& count) {
  std::optional<uint32_t> lines = m_regmap->get_io_line_count();
  if (!lines) return ZYRAERR_NOTSUPPORT;
  count = m_quirkBits.has(iidc2_quirk::fixed_capabilities) ? 1 : static_cast<int32_t>(*lines);
  return ZYRA_OK;
}

// Which element of an output trigger property family a property is.
std::optional<std::pair<uint32_t, uint32_t>> viewiidc2::output_of(const zyra_property& property) {
  for (uint32_t first :
       {prop_index::output_trigger_source, prop_index::output_trigger_polarity, prop_index::output_trigger_active,
        prop_index::output_trigger_delay, prop_index::output_trigger_period, prop_index::output_trigger_kind,
        prop_index::output_trigger_base_sensor}) {
    for (uint32_t n = 0; n < k_connectors; ++n) {
      if (output_element(first, n) == &property) return std::pair{first, n};
    }
  }
  return std::nullopt;
}

result viewiidc2::set_outputtrigger_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const auto v = static_cast<int32_t>(value);
  if (&property == &property_at(prop_index::output_trigger_pre_hsync_count)) {
    const double old = property.get_value();
    property.set_value(value);
    if (is_progressive_or_dls()) {
      if (const result applied = apply_internal_frameinterval(nullptr, 0); applied.failed()) {
        property.set_value(old, 0, true);
        return applied;
      }
    }
    m_changes.raise(k_preHsyncDependents);
  } else if (std::optional<std::pair<uint32_t, uint32_t>> output = output_of(property)) {
    const auto [first, n] = *output;
    bool written = false;
    if (first == prop_index::output_trigger_source) {
      std::optional<int32_t> type = type_of(k_sources, v);
      written = type && m_regmap->set_timer_trigger_source(*type, n, false);
      if (written) property.set_aux_value(value);
    } else if (first == prop_index::output_trigger_polarity) {
      written = (v == propvalue::trigger_polarity::negative || v == propvalue::trigger_polarity::positive) &&
                m_regmap->set_io_line_inverter(
                    v == propvalue::trigger_polarity::positive ? k_inverterSet : k_inverterClear, n);
    } else if (first == prop_index::output_trigger_delay) {
      written = m_regmap->set_timer_delay(value, n);
    } else if (first == prop_index::output_trigger_period) {
      written = m_regmap->set_timer_duration(value, n);
    } else if (first == prop_index::output_trigger_kind) {
      int32_t lineSource = 0;
      if (v == kind::low) lineSource = k_lineSourceLow;
      if (v == kind::exposure) lineSource = k_lineSourceExposure;
      if (v == kind::trigger_ready) lineSource = k_lineSourceReady;
      if (v == kind::high) lineSource = k_lineSourceHigh;
      if (v == kind::programmable && n < k_programmableConnectors) {
        lineSource = k_programmableKindBase + static_cast<int32_t>(n);
      }
      written = lineSource != 0 && m_regmap->set_io_line_source(lineSource, n);
    } else if (first == prop_index::output_trigger_base_sensor) {
      std::optional<int32_t> type = type_of(k_baseSensors, v);
      written = type && m_regmap->set_io_line_exposure_timing(*type, n);
    } else {
      return ZYRAERR_UNREACH;  // OUTPUT TRIGGER ACTIVE is fixed
    }
    if (!written) return ZYRAERR_INVALIDVALUE;
  } else {
    return ZYRAERR_UNREACH;
  }
  property.set_value(value);
  m_changes.raise(prop_group::output_trigger);
  return ZYRA_OK;
}

void viewiidc2::update_output_sources(bool values, bool attributes, uint32_t count, flags<prop_attr2> first,
                                      flags<prop_attr2> later) {
  const bool withheld = m_quirkBits.has(iidc2_quirk::fixed_capabilities) || m_quirkBits.has(iidc2_quirk::command_check);
  for (uint32_t k = 0; k < count && !withheld; ++k) {
    std::optional<uint32_t> caps = m_regmap->get_timer_trigger_source_caps(k);
    if (!caps) break;
    zyra_property& p = *output_element(prop_index::output_trigger_source, k);
    if (attributes) {
      std::vector<int32_t> offered;
      for (const value_pair& row : k_sourceCaps) {
        if ((*caps & static_cast<uint32_t>(row.type)) != 0) offered.push_back(row.value);
      }
      offer(p, offered, k == 0 ? first : later);
    }
    if (values) {
      if (std::optional<int32_t> type = m_regmap->get_timer_trigger_source(k)) {
        if (std::optional<int32_t> shown = value_of_type(k_sources, *type)) p.set_value(*shown, 0, true);
      }
    }
  }
}

void viewiidc2::update_output_timers(bool values, bool attributes, uint32_t count, flags<prop_attr2> first,
                                     flags<prop_attr2> later) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities) || m_quirkBits.has(iidc2_quirk::command_check)) return;
  for (bool period : {false, true}) {
    iidc2feature* entry = m_regmap->feature(period ? feature_id::timer_duration : feature_id::timer_delay);
    const uint32_t elements = period ? prop_index::output_trigger_period : prop_index::output_trigger_delay;
    for (uint32_t g = 0; g < count; ++g) {
      if (entry == nullptr || !entry->present() || g >= m_regmap->m_timerCount || !m_regmap->select_timer(g)) break;
      m_regmap->reload(*entry, true);
      if (entry->kind != IIDC2KIND_NUMERIC) break;
      zyra_property& p = *output_element(elements, g);
      if (attributes) {
        std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
        if (!range) break;
        const double lo = std::min(range->minimum, range->maximum);
        const double hi = std::max(range->minimum, range->maximum);
        p.set_attribute(k_clampedRange);
        p.set_range(lo, hi, range->step);
        p.set_default(std::clamp(range->value, lo, hi));
        p.change_attribute2(g == 0 ? first : later, {});
      }
      if (values && m_regmap->select_timer(g)) {
        if (std::optional<double> read = m_regmap->get_real(*entry)) p.set_value(*read, 0, true);
      }
    }
  }
}

void viewiidc2::update_output_kinds(bool values, bool attributes, uint32_t count, flags<prop_attr2> first,
                                    flags<prop_attr2> later) {
  const bool readyOnly =
      m_quirkBits.has(iidc2_quirk::fixed_capabilities) || m_quirkBits.has(iidc2_quirk::command_check);
  for (uint32_t i = 0; i < count; ++i) {
    std::optional<uint32_t> caps = m_regmap->get_io_line_source_caps(i);
    if (!caps) break;
    const uint32_t mask = readyOnly ? k_readyOnlyCaps : *caps;
    zyra_property& p = *output_element(prop_index::output_trigger_kind, i);
    if (attributes) {
      std::vector<int32_t> offered;
      if ((mask & k_levelCap) != 0) offered.insert(offered.end(), {kind::low, kind::programmable});
      if ((mask & k_exposureCap) != 0) offered.push_back(kind::exposure);
      if ((mask & k_readyCap) != 0) offered.push_back(kind::trigger_ready);
      if ((mask & k_highCap) != 0) offered.push_back(kind::high);
      offer(p, offered, i == 0 ? first : later);
    }
    if (!values) continue;
    if (std::optional<int32_t> lineSource = m_regmap->get_io_line_source(i)) {
      p.set_value(kind_of_line_source(*lineSource), 0, true);
    }
    const int32_t k = p.get_int();
    for (uint32_t family : {prop_index::output_trigger_source, prop_index::output_trigger_active,
                            prop_index::output_trigger_delay, prop_index::output_trigger_period}) {
      zyra_property& q = *output_element(family, i);
      if (q.is_readable()) q.set_effective(k == kind::programmable);
    }
    zyra_property& polarity = *output_element(prop_index::output_trigger_polarity, i);
    if (polarity.is_readable()) polarity.set_effective(k != kind::low && k != kind::high);
  }
}

void viewiidc2::update_output_base_sensors(bool values, bool attributes, uint32_t count, flags<prop_attr2> first,
                                           flags<prop_attr2> later) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return;
  iidc2feature* timing = m_regmap->feature(feature_id::io_line_exposure_timing);
  for (uint32_t l = 0; l < count; ++l) {
    if (timing == nullptr || !timing->present() || l + 1 > m_regmap->m_ioLineCount) break;
    std::optional<uint32_t> caps = m_regmap->get_io_line_exposure_timing_caps(l);
    if (!caps || (*caps & k_baseSensorCapBits) == 0) break;
    zyra_property& p = *output_element(prop_index::output_trigger_base_sensor, l);
    if (attributes) {
      std::vector<int32_t> offered;
      for (const value_pair& row : k_baseSensorCaps) {
        if ((*caps & static_cast<uint32_t>(row.type)) != 0) offered.push_back(row.value);
      }
      offer(p, offered, l == 0 ? first : later);
      const uint32_t shift = l == 1 ? 10 : l == 2 ? 8 : 12;
      const uint32_t dipsw = (static_cast<uint32_t>(m_softwareDipsw) >> shift) & 0x3;
      constexpr int32_t k_defaults[] = {sensor::all_views, sensor::any_view, sensor::view_1, sensor::view_2};
      p.set_default(k_defaults[dipsw]);
      const int32_t k = value_of(prop_index::output_trigger_kind + l);
      p.set_effective(k == kind::exposure ||
                      (k == kind::programmable &&
                       value_of(prop_index::output_trigger_source + l) == propvalue::output_trigger_source::exposure));
    }
    if (values) {
      if (std::optional<int32_t> type = m_regmap->get_io_line_exposure_timing(l)) {
        p.set_value(value_of_type(k_baseSensors, *type).value_or(sensor::all_views), 0, true);
      }
    }
  }
}

result viewiidc2::update_outputtrigger_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  zyra_property& number = property_at(prop_index::number_of_output_trigger_connector);
  if (m_opening) {
    int32_t lines = 0;
    if (get_output_connector_count(lines).failed()) return ZYRA_OK;
    number.set_attribute(iidc2_attr::readable);
    number.set_longrange(lines, lines, 0);
    number.set_value(lines, 0, true);
  } else if (!number.is_readable()) {
    return ZYRA_OK;
  }
  const auto count = static_cast<uint32_t>(std::clamp(number.get_int(), 0, static_cast<int32_t>(k_connectors)));
  const flags<prop_attr2> first = count > 1 ? k_firstElement : flags<prop_attr2>{};
  const flags<prop_attr2> later = count > 1 ? k_laterElement : flags<prop_attr2>{};
  update_output_sources(values, attributes, count, first, later);
  // Polarities, while each line's inverter bit can change.
  iidc2feature* inverters = m_regmap->feature(feature_id::io_line_inverter_all);
  if (inverters != nullptr) m_regmap->load_bitfield_feature(*inverters, false);
  for (uint32_t m = 0; m < count; ++m) {
    if (inverters == nullptr || !inverters->present() || m + 1 > m_regmap->m_ioLineCount) break;
    const uint32_t changeable = std::get<bitfield_cache>(inverters->cache).mask;
    if ((changeable & (1u << (m + 1))) == 0) break;
    zyra_property& p = *output_element(prop_index::output_trigger_polarity, m);
    if (attributes) {
      offer(p, {propvalue::trigger_polarity::negative, propvalue::trigger_polarity::positive}, m == 0 ? first : later);
    }
    if (values) {
      if (std::optional<uint32_t> word = m_regmap->get_int(*inverters)) {
        p.set_value((*word & (1u << (m + 1))) != 0 ? propvalue::trigger_polarity::positive
                                                   : propvalue::trigger_polarity::negative,
                    0, true);
      }
    }
  }
  for (uint32_t n = 0; n < count; ++n) {
    zyra_property& p = *output_element(prop_index::output_trigger_active, n);
    if (attributes) {
      p.set_attribute(iidc2_attr::readable);
      p.add_modevalue(1);
      p.change_attribute2(n == 0 ? first : later, {});
    }
    if (values) p.set_value(1, 0, true);
  }
  update_output_timers(values, attributes, count, first, later);
  update_output_kinds(values, attributes, count, first, later);
  update_output_base_sensors(values, attributes, count, first, later);
  zyra_property& preHsync = property_at(prop_index::output_trigger_pre_hsync_count);
  iidc2feature* delay = m_regmap->feature(feature_id::output_prehsync_delay_number);
  iidc2feature* pulse = m_regmap->feature(feature_id::output_prehsync_pulse_number);
  const bool lines = delay != nullptr && delay->present() && delay->kind == IIDC2KIND_NUMERIC && pulse != nullptr &&
                     pulse->present() && pulse->kind == IIDC2KIND_NUMERIC;
  if (attributes && lines && !m_quirkBits.has(iidc2_quirk::fixed_capabilities)) {
    std::optional<iidc2rangeinfo> pulses = m_regmap->get_numeric_range(*pulse);
    std::optional<iidc2rangeinfo> delays = m_regmap->get_numeric_range(*delay);
    if (pulses && delays) {
      preHsync.set_attribute(iidc2_attr::read_write);
      preHsync.set_effective(is_progressive_or_dls());
      preHsync.set_longrange(truncated_int(pulses->minimum), truncated_int(delays->maximum),
                             truncated_int(pulses->step));
      preHsync.set_default(std::clamp(pulses->value, pulses->minimum, std::max(pulses->minimum, delays->maximum)));
    }
  }
  if (values && preHsync.is_readable() && is_progressive_or_dls() && lines) {
    if (std::optional<double> read = m_regmap->get_real(*pulse)) preHsync.set_value(*read, 0, true);
  }
  return ZYRA_OK;
}

}  // namespace zyra
