/*
 * Translates between the output trigger properties, which come in families with one element per
 * connector, and the register map's timers and I/O lines. A host write is checked, traced back to
 * its family and connector, turned into a register type and stored only after the camera took it.
 * Updates run the other way, from capabilities to choices and from registers to values, for as
 * many connectors as the published number property says. Most of these walks end at the first
 * connector the camera does not answer for. Kinds and sources are updated before the base sensors,
 * whose effective mark depends on both.
 */
#include "iidc2/common/output_triggers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace kind = propvalue::output_trigger_kind;
namespace sensor = propvalue::output_trigger_base_sensor;
namespace source = propvalue::output_trigger_source;
namespace polarity = propvalue::trigger_polarity;

// Both the limit on the connector count and the width of the search in element_of, so each family
// needs this many consecutive property indices.
constexpr uint32_t k_connectors = 16;
constexpr uint32_t k_programmableConnectors = 3;  // connectors 0 to 2 have a pulse source of their own
// Connector 0 carries the first mark and the later ones the second; neither is given when there is
// only one connector.
constexpr flags<prop_attr2> k_firstElement = flags<prop_attr2>::from_word(0x8000000);
constexpr flags<prop_attr2> k_laterElement = flags<prop_attr2>::from_word(0x4000000);
// The pulse count moves the frame's timing and with it what the trigger allows.
constexpr flags<prop_group> k_preHsyncDependents = prop_group::timing | prop_group::trigger;

// A property value and the register map's type, or the capability bit that offers the value.
struct value_pair {
  int32_t value;
  int32_t type;
};
constexpr value_pair k_sources[] = {
    {source::exposure, 1}, {source::readout_end, 2}, {source::vsync, 4}, {source::hsync, 3}, {source::trigger, 5}};
// Here the second number is a mask, 1 << (type - 1) of the table above: VSYNC is type 4 and so
// 0x8, HSYNC type 3 and so 0x4.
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
// The four masks above joined: 0x1, 0x2, 0x10 and 0x20. A line with none of them has no base
// sensor to choose.
constexpr uint32_t k_baseSensorCapBits = 0x33;

// IO LINE SOURCE kinds of the map: a level, the exposure, trigger ready, any row's exposure,
// timer n's pulse from 8 + n, a high level.
constexpr int32_t k_lineSourceLow = 1;
constexpr int32_t k_lineSourceExposure = 2;
constexpr int32_t k_lineSourceReady = 3;
constexpr int32_t k_lineSourceAnyRow = 4;
constexpr int32_t k_lineSourceTimer = 8;
constexpr int32_t k_lineSourceHigh = 15;
// And their capability bits.
constexpr uint32_t k_levelCap = 0x1;
constexpr uint32_t k_exposureCap = 0x2;
constexpr uint32_t k_readyCap = 0x4;
constexpr uint32_t k_anyRowCap = 0x8;
// Three bits, 0x10, 0x20 and 0x40; any one of them is enough to offer the pulse.
constexpr uint32_t k_timerCaps = 0x70;
constexpr uint32_t k_highCap = 0x8000;
constexpr int32_t k_inverterSet = 1;
constexpr int32_t k_inverterClear = 2;

// None for a value outside the table, which write_element passes on as a value that cannot be
// written.
std::optional<int32_t> type_of(std::span<const value_pair> table, int32_t value) {
  for (const value_pair& row : table) {
    if (row.value == value) return row.type;
  }
  return std::nullopt;
}

// The reverse lookup is unambiguous because no type appears twice in a table.
std::optional<int32_t> value_of_type(std::span<const value_pair> table, int32_t type) {
  for (const value_pair& row : table) {
    if (row.type == type) return row.value;
  }
  return std::nullopt;
}

// Rows are tested by mask and come out in table order; offer sorts them later. With the source
// table, a mask of 0x9 gives EXPOSURE and VSYNC.
std::vector<int32_t> offered_by(std::span<const value_pair> caps, uint32_t mask) {
  std::vector<int32_t> offered;
  for (const value_pair& row : caps) {
    if ((mask & static_cast<uint32_t>(row.type)) != 0) offered.push_back(row.value);
  }
  return offered;
}

// None means that this connector cannot show the kind, and the host's request then ends as an
// invalid value.
std::optional<int32_t> line_source_of(const output_trigger_rules& rules, int32_t shown, uint32_t connector) {
  switch (shown) {
    case kind::low:
      return k_lineSourceLow;
    case kind::exposure:
      return k_lineSourceExposure;
    case kind::trigger_ready:
      return k_lineSourceReady;
    case kind::high:
      return k_lineSourceHigh;
    case kind::anyrow_exposure:
      return rules.anyRowExposure ? std::optional<int32_t>{k_lineSourceAnyRow} : std::nullopt;
    case kind::programmable:
      if (connector >= k_programmableConnectors) return std::nullopt;
      // Each programmable connector is tied to the timer of its own number, so connector 1 writes
      // line source 9. Connectors from 3 on were turned away above, since 11 and up are not timer
      // sources here.
      return k_lineSourceTimer + static_cast<int32_t>(connector);
    default:
      return std::nullopt;
  }
}

// The way back from line_source_of, but more lenient: timer sources 8 to 10 show as PROGRAMMABLE
// whichever connector they are read on, and a source not known here shows as LOW.
int32_t kind_of_line_source(const output_trigger_rules& rules, int32_t lineSource) {
  if (lineSource == k_lineSourceExposure) return kind::exposure;
  if (lineSource == k_lineSourceReady) return kind::trigger_ready;
  if (lineSource == k_lineSourceAnyRow && rules.anyRowExposure) return kind::anyrow_exposure;
  if (lineSource >= k_lineSourceTimer && lineSource < k_lineSourceTimer + 3) return kind::programmable;
  if (lineSource == k_lineSourceHigh) return kind::high;
  return kind::low;
}

std::vector<int32_t> kinds_offered(const output_trigger_rules& rules, uint32_t mask) {
  std::vector<int32_t> offered;
  if ((mask & k_levelCap) != 0) offered.push_back(kind::low);
  // Under levelOffersPulse the pulse comes with the level bit instead of the timer bits. A mask of
  // 0x3 then gives LOW, PROGRAMMABLE and EXPOSURE; without the rule it gives LOW and EXPOSURE.
  if ((mask & (rules.levelOffersPulse ? k_levelCap : k_timerCaps)) != 0) offered.push_back(kind::programmable);
  if ((mask & k_exposureCap) != 0) offered.push_back(kind::exposure);
  if ((mask & k_readyCap) != 0) offered.push_back(kind::trigger_ready);
  if (rules.anyRowExposure && (mask & k_anyRowCap) != 0) offered.push_back(kind::anyrow_exposure);
  if ((mask & k_highCap) != 0) offered.push_back(kind::high);
  return offered;
}

// Sorts the choices and drops duplicates before publishing. The host may write only when there is
// a real choice: a single value, or none, makes the property read-only.
void offer(zyra_property& p, std::vector<int32_t> values, flags<prop_attr2> element) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  p.clear_valuelist();
  p.set_attribute(values.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
  p.set_valuelist(values);
  p.change_attribute2(element, {});
}

// The property of connector n in a family of elements.
zyra_property& element(const iidc2_output_group& group, uint32_t first, uint32_t connector) {
  // A family's elements lie at consecutive indices, with `first` the one of connector 0. The
  // lookup is dereferenced unchecked, so the connector must stay below k_connectors.
  return *group.view.m_properties.device(first + connector);
}

// The families a host write can be traced to. A family added here also needs a branch in
// write_element, which treats whatever it does not name as a base sensor.
constexpr uint32_t k_families[] = {prop_index::output_trigger_source,     prop_index::output_trigger_polarity,
                                   prop_index::output_trigger_active,     prop_index::output_trigger_delay,
                                   prop_index::output_trigger_period,     prop_index::output_trigger_kind,
                                   prop_index::output_trigger_base_sensor};

// Which family and which connector a property is.
std::optional<std::pair<uint32_t, uint32_t>> element_of(const iidc2_output_group& group,
                                                        const zyra_property& property) {
  // Compares addresses, not values, so the caller must hand in the view's own property object; a
  // copy would match nothing.
  for (uint32_t first : k_families) {
    for (uint32_t n = 0; n < k_connectors; ++n) {
      if (group.view.m_properties.device(first + n) == &property) return std::pair{first, n};
    }
  }
  return std::nullopt;
}

// The register-map write of one element: none when the value is not in the group's table.
std::optional<bool> write_element(const iidc2_output_group& group, uint32_t first, uint32_t n, double value) {
  // Two kinds of failure stay apart: an empty result means nothing was sent because the value has
  // no register type, while false means the register map did not take the write. The setter
  // answers them with different errors.
  iidc2regmap& map = group.regmap;
  const int32_t shown = truncated_int(value);
  if (first == prop_index::output_trigger_source) {
    const std::optional<int32_t> type = type_of(k_sources, shown);
    if (!type) return std::nullopt;
    return map.set_timer_trigger_source(*type, n, false);
  }
  if (first == prop_index::output_trigger_polarity) {
    if (shown != polarity::negative && shown != polarity::positive) return std::nullopt;
    // POSITIVE is the line with its inverter bit set, the same reading update_polarities uses on
    // the way back.
    return map.set_io_line_inverter(shown == polarity::positive ? k_inverterSet : k_inverterClear, n);
  }
  // Delay and period go out as the full real number, not as the truncated `shown`, which would
  // lose every fraction of a second.
  if (first == prop_index::output_trigger_delay) return map.set_timer_delay(value, n);
  if (first == prop_index::output_trigger_period) return map.set_timer_duration(value, n);
  if (first == prop_index::output_trigger_kind) {
    const std::optional<int32_t> lineSource = line_source_of(group.rules, shown, n);
    if (!lineSource) return std::nullopt;
    return map.set_io_line_source(*lineSource, n);
  }
  // Only the base sensor is left here, because the setter turns ACTIVE away before calling.
  const std::optional<int32_t> type = type_of(k_baseSensors, shown);
  if (!type) return std::nullopt;
  return map.set_io_line_exposure_timing(*type, n);
}

struct element_marks {
  flags<prop_attr2> first;
  flags<prop_attr2> later;
  flags<prop_attr2> of(uint32_t n) const { return n == 0 ? first : later; }
};

// Choices and values are refreshed separately, as the two flags ask. While the timers are withheld
// nothing is touched.
void update_sources(const iidc2_output_group& group, bool values, bool attributes, uint32_t count,
                    element_marks marks) {
  for (uint32_t k = 0; k < count && !group.timersWithheld; ++k) {
    const std::optional<uint32_t> caps = group.regmap.get_timer_trigger_source_caps(k);
    if (!caps) break;
    zyra_property& p = element(group, prop_index::output_trigger_source, k);
    if (attributes) {
      const std::vector<int32_t> offered = offered_by(k_sourceCaps, *caps);
      offer(p, offered, marks.of(k));
      // The group's default is taken only if this connector offers it; otherwise the property
      // keeps the default it had.
      if (group.sourceDefault && std::find(offered.begin(), offered.end(), *group.sourceDefault) != offered.end()) {
        p.set_default(*group.sourceDefault);
      }
    }
    if (values) {
      if (const std::optional<int32_t> type = group.regmap.get_timer_trigger_source(k)) {
        // A type outside the table leaves the shown source as it was.
        if (const std::optional<int32_t> shown = output_source_of_type(*type)) p.set_value(*shown, 0, true);
      }
    }
  }
}

// Polarities, while each line's inverter bit can change.
void update_polarities(const iidc2_output_group& group, bool values, bool attributes, uint32_t count,
                       element_marks marks) {
  iidc2feature* inverters = group.regmap.feature(feature_id::io_line_inverter_all);
  // The load must come before the loop, since the mask of changeable lines is taken from the
  // feature's cache.
  if (inverters != nullptr) group.regmap.load_bitfield_feature(*inverters, false);
  for (uint32_t m = 0; m < count; ++m) {
    if (inverters == nullptr || !inverters->present() || m + 1 > group.regmap.m_ioLineCount) break;
    const uint32_t changeable = std::get<bitfield_cache>(inverters->cache).mask;
    // Connector m is bit m + 1 of the word, so connector 0 is tested with 0x2 and connector 2 with
    // 0x8. The first line whose inverter is fixed ends the walk, and later connectors are left
    // alone.
    if ((changeable & (1u << (m + 1))) == 0) break;
    zyra_property& p = element(group, prop_index::output_trigger_polarity, m);
    if (attributes) offer(p, {polarity::negative, polarity::positive}, marks.of(m));
    if (values) {
      if (const std::optional<uint32_t> word = group.regmap.get_int(*inverters)) {
        p.set_value((*word & (1u << (m + 1))) != 0 ? polarity::positive : polarity::negative, 0, true);
      }
    }
  }
}

// Needs nothing from the camera: every connector shows the one fixed mode 1, read-only, and the
// setter refuses to change it.
void update_actives(const iidc2_output_group& group, bool values, bool attributes, uint32_t count,
                    element_marks marks) {
  for (uint32_t n = 0; n < count; ++n) {
    zyra_property& p = element(group, prop_index::output_trigger_active, n);
    if (attributes) {
      p.set_attribute(iidc2_attr::readable);
      p.add_modevalue(1);
      p.change_attribute2(marks.of(n), {});
    }
    if (values) p.set_value(1, 0, true);
  }
}

void update_timers(const iidc2_output_group& group, bool values, bool attributes, uint32_t count, element_marks marks) {
  if (group.timersWithheld) return;
  iidc2regmap& map = group.regmap;
  // All delays are done before the periods. A missing range ends only the inner loop, so a camera
  // without a delay range can still publish its periods.
  for (const bool period : {false, true}) {
    const uint32_t family = period ? prop_index::output_trigger_period : prop_index::output_trigger_delay;
    for (uint32_t g = 0; g < count; ++g) {
      const std::optional<iidc2rangeinfo> range =
          period ? map.get_timer_duration_range(g) : map.get_timer_delay_range(g);
      if (!range) break;
      zyra_property& p = element(group, family, g);
      if (attributes) {
        // The range's ends are put in order first, because std::clamp needs its lower limit not to
        // exceed the upper one.
        const double lo = std::min(range->minimum, range->maximum);
        const double hi = std::max(range->minimum, range->maximum);
        p.set_attribute(iidc2_attr::rounded_read_write);
        p.set_range(lo, hi, range->step);
        p.set_default(std::clamp(range->value, lo, hi));
        p.change_attribute2(marks.of(g), {});
      }
      if (values) {
        const std::optional<double> read = period ? map.get_timer_duration(g) : map.get_timer_delay(g);
        if (read) p.set_value(*read, 0, true);
      }
    }
  }
}

// What acts follows the kind: a timer's settings only for its pulse, the polarity for anything but
// a fixed level.
void mark_effective(const iidc2_output_group& group, uint32_t n) {
  // Works from the kind stored in the property, so the kind must be up to date before this runs.
  // PROGRAMMABLE makes the timer settings and the polarity act, EXPOSURE only the polarity, HIGH
  // none of them.
  const int32_t k = element(group, prop_index::output_trigger_kind, n).get_int();
  for (uint32_t family : {prop_index::output_trigger_source, prop_index::output_trigger_active,
                          prop_index::output_trigger_delay, prop_index::output_trigger_period}) {
    zyra_property& q = element(group, family, n);
    if (q.is_readable()) q.set_effective(k == kind::programmable);
  }
  zyra_property& p = element(group, prop_index::output_trigger_polarity, n);
  if (p.is_readable()) p.set_effective(k != kind::low && k != kind::high);
}

void update_kinds(const iidc2_output_group& group, bool values, bool attributes, uint32_t count, element_marks marks) {
  for (uint32_t i = 0; i < count; ++i) {
    const std::optional<uint32_t> caps = group.regmap.get_io_line_source_caps(i);
    if (!caps) break;
    zyra_property& p = element(group, prop_index::output_trigger_kind, i);
    // With the timers withheld the camera's own capabilities are replaced by the ready bit alone.
    // TRIGGER READY is then the single choice, which offer makes read-only.
    if (attributes) offer(p, kinds_offered(group.rules, group.timersWithheld ? k_readyCap : *caps), marks.of(i));
    if (!values) continue;
    if (const std::optional<int32_t> lineSource = group.regmap.get_io_line_source(i)) {
      p.set_value(kind_of_line_source(group.rules, *lineSource), 0, true);
    }
    // Without the every-update rule the marks are renewed only when values are read, one connector
    // at a time, and stop where the capabilities stop.
    if (!group.rules.effectiveEveryUpdate) mark_effective(group, i);
  }
  if (!group.rules.effectiveEveryUpdate) return;
  // Under the rule the marks are renewed on every pass, even one that refreshes attributes only,
  // and for all `count` connectors, including those the loop above did not reach.
  for (uint32_t i = 0; i < count; ++i) mark_effective(group, i);
}

// The switch word's two bits of a connector give its base sensor's default: bits 12-13 for
// connector 0 and any beyond 2, 10-11 for connector 1, 8-9 for connector 2.
int32_t base_sensor_default(const iidc2_output_group& group, uint32_t connector) {
  // Without a switch word the default is ALL VIEWS. As an example, 0x2400 gives connector 0 the
  // bits 2 and so VIEW 1, connector 1 the bits 1 and so ANY VIEW, and connector 2 the bits 0 and
  // so ALL VIEWS.
  if (!group.dipswWord) return sensor::all_views;
  const uint32_t shift = connector == 1 ? 10 : connector == 2 ? 8 : 12;
  constexpr std::array<int32_t, 4> k_defaults = {sensor::all_views, sensor::any_view, sensor::view_1, sensor::view_2};
  return k_defaults[(*group.dipswWord >> shift) & 0x3];
}

void update_base_sensors(const iidc2_output_group& group, bool values, bool attributes, uint32_t count,
                         element_marks marks) {
  if (!group.rules.baseSensors || group.capsFixed) return;
  iidc2feature* timing = group.regmap.feature(feature_id::io_line_exposure_timing);
  for (uint32_t l = 0; l < count; ++l) {
    if (timing == nullptr || !timing->present() || l + 1 > group.regmap.m_ioLineCount) break;
    const std::optional<uint32_t> caps = group.regmap.get_io_line_exposure_timing_caps(l);
    // A line that offers none of the known sensors ends the walk just as a failed read does.
    if (!caps || (*caps & k_baseSensorCapBits) == 0) break;
    zyra_property& p = element(group, prop_index::output_trigger_base_sensor, l);
    if (attributes) {
      offer(p, offered_by(k_baseSensorCaps, *caps), marks.of(l));
      p.set_default(base_sensor_default(group, l));
      const int32_t k = element(group, prop_index::output_trigger_kind, l).get_int();
      const int32_t s = element(group, prop_index::output_trigger_source, l).get_int();
      // The base sensor matters only where the line follows the exposure, directly or through a
      // pulse that the exposure starts. Kind and source are taken from their properties, which is
      // why this family is updated last.
      p.set_effective(k == kind::exposure || (k == kind::programmable && s == source::exposure));
    }
    if (values) {
      if (const std::optional<int32_t> type = group.regmap.get_io_line_exposure_timing(l)) {
        // Unlike a source, an unknown timing type does not keep the old value but shows as ALL
        // VIEWS.
        p.set_value(value_of_type(k_baseSensors, *type).value_or(sensor::all_views), 0, true);
      }
    }
  }
}

}  // namespace

std::optional<int32_t> output_source_of_type(int32_t type) { return value_of_type(k_sources, type); }

// Must run before update_output_connectors, which does nothing until this property is readable and
// takes its connector count from here. Equal range ends pin the number to `count`.
void publish_output_connectors(const iidc2_output_group& group, int32_t count) {
  zyra_property& number = *group.view.m_properties.device(prop_index::number_of_output_trigger_connector);
  number.set_attribute(iidc2_attr::readable);
  number.set_longrange(count, count, 0);
  number.set_value(count, 0, true);
}

result set_output_trigger(const iidc2_output_group& group, zyra_property& property, double value,
                          const std::function<result()>& applyPreHsync) {
  // Both checks come before anything is stored or written, so a refused value changes neither the
  // property nor the camera.
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  if (&property == group.view.m_properties.device(prop_index::output_trigger_pre_hsync_count)) {
    const double old = property.get_value();
    // The property takes the new count before the callback runs, because the callback receives no
    // argument and the count is not handed to it. If it fails, the old count is put back with its
    // fraction cut off and no group is raised.
    property.set_value(value);
    if (applyPreHsync) {
      if (const result applied = applyPreHsync(); applied.failed()) {
        property.set_value(std::trunc(old), 0, true);
        return applied;
      }
    }
    group.view.m_changes.raise(k_preHsyncDependents);
  } else if (const std::optional<std::pair<uint32_t, uint32_t>> at = element_of(group, property)) {
    const auto [first, n] = *at;
    if (first == prop_index::output_trigger_active) return ZYRAERR_UNREACH;  // always EDGE
    const std::optional<bool> written = write_element(group, first, n, value);
    if (!written) return ZYRAERR_INVALIDVALUE;
    // The view may name its own error for a write the camera refused; without that callback the
    // answer is an invalid value. Either way the property keeps its old value.
    if (!*written) return group.refusal ? group.refusal() : result{ZYRAERR_INVALIDVALUE};
    // Of all the families, only the source also records the host's request as the auxiliary value.
    if (first == prop_index::output_trigger_source) property.set_aux_value(value);
  } else {
    return ZYRAERR_UNREACH;
  }
  property.set_value(value);
  // Raised after the value is stored, for elements and the pulse count alike, since changing one
  // element can alter which others act.
  group.view.m_changes.raise(prop_group::output_trigger);
  return ZYRA_OK;
}

void update_output_connectors(const iidc2_output_group& group, bool values, bool attributes) {
  const zyra_property& number = *group.view.m_properties.device(prop_index::number_of_output_trigger_connector);
  if (!number.is_readable()) return;
  // Held to 0 through 16, so the walks below cannot index past a family's last element.
  const auto count = static_cast<uint32_t>(std::clamp(number.get_int(), 0, static_cast<int32_t>(k_connectors)));
  const element_marks marks = count > 1 ? element_marks{k_firstElement, k_laterElement} : element_marks{};
  update_sources(group, values, attributes, count, marks);
  update_polarities(group, values, attributes, count, marks);
  update_actives(group, values, attributes, count, marks);
  update_timers(group, values, attributes, count, marks);
  // The kinds follow the timers and sources and must precede the base sensors, which read the kind
  // and source just stored.
  update_kinds(group, values, attributes, count, marks);
  update_base_sensors(group, values, attributes, count, marks);
}

void update_output_pre_hsync(const iidc2_output_group& group, bool values, bool attributes, bool effective,
                             bool readable) {
  zyra_property& preHsync = *group.view.m_properties.device(prop_index::output_trigger_pre_hsync_count);
  iidc2regmap& map = group.regmap;
  iidc2feature* delay = map.feature(feature_id::output_prehsync_delay_number);
  iidc2feature* pulse = map.feature(feature_id::output_prehsync_pulse_number);
  const bool lines = delay != nullptr && delay->present() && delay->kind == IIDC2KIND_NUMERIC && pulse != nullptr &&
                     pulse->present() && pulse->kind == IIDC2KIND_NUMERIC;
  // Both features are needed, because the property's range is put together from the two.
  if (!lines) return;
  if (attributes && !group.capsFixed) {
    const std::optional<iidc2rangeinfo> pulses = map.get_numeric_range(*pulse);
    const std::optional<iidc2rangeinfo> delays = map.get_numeric_range(*delay);
    if (pulses && delays) {
      preHsync.set_attribute(iidc2_attr::read_write);
      preHsync.set_effective(effective);
      // The lower end and the step come from the pulse count and the upper end from the delay:
      // pulses from 1 to 4 with delays up to 10 would give 1 to 10.
      preHsync.set_longrange(truncated_int(pulses->minimum), truncated_int(delays->maximum),
                             truncated_int(pulses->step));
      // The upper limit is raised to at least the lower one, since std::clamp needs its limits in
      // order.
      preHsync.set_default(std::clamp(pulses->value, pulses->minimum, std::max(pulses->minimum, delays->maximum)));
    }
  }
  // Independent of capsFixed: fixed capabilities keep the range and attributes as they are, while
  // the count is still read. A failed read keeps the value shown before.
  if (values && preHsync.is_readable() && readable) {
    if (const std::optional<double> read = map.get_real(*pulse)) preHsync.set_value(*read, 0, true);
  }
}

}  // namespace zyra
