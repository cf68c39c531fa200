// The output-trigger group: the connectors' sources, kinds and base sensors and the strobe
// channels' polarity, delay and period, offered as the registers report them; and their writes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "base/model_match.h"
#include "base/whole_number.h"
#include "iidc/iidc_groups.h"
#include "iidc/output_trigger_codes.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace codes = output_trigger_codes;

constexpr flags<prop_attr> k_readOnly = prop_attr::readable;
constexpr flags<prop_attr> k_writable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_time = k_writable | prop_attr::round_up;
constexpr uint32_t k_elementStep = 0x100;  // property ids of one array a connector apart
constexpr uint64_t k_channelSync = 0x3090;
constexpr uint64_t k_programableStart = 0x30A0;
constexpr uint32_t k_presentBit = 0x80000000u;
constexpr uint32_t k_firstExposureBit = 0x8000;
constexpr int32_t k_negative = 1;
constexpr int32_t k_positive = 2;
constexpr int32_t k_kindValueProgramable = 3;
constexpr int32_t k_kindValueLow = 1;
constexpr int32_t k_kindValueHigh = 5;
constexpr int32_t k_activeEdge = 1;
constexpr std::array<int32_t, 4> k_splitKindDefaults{2, 3, 4, 2};

flags<prop_attr> by_count(size_t values) { return values > 1 ? k_writable : k_readOnly; }

// Element n of an array: its device entry.
zyra_property& element(viewiidc& view, uint32_t first, int32_t n) {
  return view.property_at(first + static_cast<uint32_t>(n));
}

void mark_element(zyra_property& property, int32_t n, int32_t count) {
  if (count > 1) property.change_attribute2(n == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
}

// The connector an array element belongs to; none for a property of no array of the group.
std::optional<int32_t> connector_of(uint32_t id, uint32_t first) {
  if (id < first) return std::nullopt;
  const uint32_t offset = id - first;
  constexpr uint32_t k_elements = 16;
  if (offset % k_elementStep != 0 || offset / k_elementStep >= k_elements) return std::nullopt;
  return static_cast<int32_t>(offset / k_elementStep);
}

}  // namespace

void iidc_output_trigger_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  viewiidc& view = m_view;
  if (view.is_initialising()) {
    int32_t connectors = 0;
    int32_t strobes = 0;
    if (view.count_outputtrigger_channels(connectors, strobes).failed()) return;
    publish_fixed(view.property_at(prop_index::number_of_output_trigger_connector), connectors,
                  {.attributes = k_readOnly});
    view.m_outputTriggerCount = connectors;
    view.m_strobeChannelCount = strobes;
  }
  if (view.m_outputTriggerCount > 0)
    update_attrs(values, attributes, view.m_outputTriggerCount, view.m_strobeChannelCount);
}

void iidc_output_trigger_group::update_attrs(bool values, bool attributes, int32_t connectors, int32_t strobes) {
  for (int32_t n = 0; n < connectors; ++n) update_source(n, connectors, values, attributes);
  update_strobes(values, attributes, strobes);
  for (int32_t n = 0; n < connectors; ++n) update_kind(n, connectors, values, attributes);
  viewiidc& view = m_view;
  if (view.is_initialising() && view.m_modelFlags2.has(iidc_model_flag2::two_head_camera)) {
    for (int32_t n = 0; n < connectors; ++n) update_base_sensor(n, connectors);
  }
  if (view.uses_usbtransfer()) update_sync_and_start(values, attributes);
}

void iidc_output_trigger_group::update_source(int32_t n, int32_t connectors, bool values, bool attributes) {
  viewiidc& view = m_view;
  int32_t mask = 0;
  if (view.get_outputtrigger_sourcesupport(mask, n).failed()) return;
  zyra_property& source = element(view, prop_index::output_trigger_source, n);
  if (attributes) {
    std::vector<int32_t> offered;
    for (const codes::source_row& row : codes::sources) {
      if ((mask & row.flag) != 0 && row.value != 0) offered.push_back(row.value);
    }
    std::sort(offered.begin(), offered.end());
    source.clear_valuelist();
    publish_list(source, offered, {.attributes = by_count(offered.size())});
    mark_element(source, n, connectors);
  }
  if (!values) return;
  if (view.is_initialising() && view.m_outputTriggerDefaultSource > 0) {
    if (const std::optional<int32_t> initial = codes::value_of_flag(codes::sources, view.m_outputTriggerDefaultSource))
      source.set_default(*initial);
  }
  int32_t flag = 0;
  if (view.get_outputtrigger_source(flag, n).failed()) return;
  // A source no property value names leaves the value as it was.
  if (const std::optional<int32_t> shown = codes::value_of_flag(codes::sources, flag))
    source.set_value(*shown, 0, true);
}

void iidc_output_trigger_group::update_strobes(bool values, bool attributes, int32_t strobes) {
  viewiidc& view = m_view;
  for (int32_t n = 0; n < strobes; ++n) {
    zyra_property& polarity = element(view, prop_index::output_trigger_polarity, n);
    if (attributes) {
      int32_t mask = 0;
      if (view.get_outputtrigger_polaritysupport(mask, n).failed()) continue;
      polarity.clear_valuelist();
      polarity.set_attribute(k_writable);
      polarity.add_modevalue(k_negative);
      polarity.add_modevalue(k_positive);
      polarity.set_default(k_negative);
      mark_element(polarity, n, strobes);
    }
    if (values && polarity.is_readable()) {
      int32_t positive = 0;
      const bool read = view.get_outputtrigger_polarity(positive, n).succeeded();
      polarity.set_value(read && positive != 0 ? k_positive : k_negative, 0, true);
    }
  }
  for (int32_t n = 0; n < strobes; ++n) {
    zyra_property& active = element(view, prop_index::output_trigger_active, n);
    if (attributes) {
      active.set_attribute(k_readOnly);
      active.add_modevalue(k_activeEdge);
      mark_element(active, n, strobes);
    }
    if (values) active.set_value(k_activeEdge, 0, true);
    output_trigger_range range;
    zyra_property& delay = element(view, prop_index::output_trigger_delay, n);
    if (view.get_outputtrigger_delayrange(range, n).succeeded()) {
      publish_time(delay, range, n, strobes, attributes);
      double seconds = 0;
      if (values) delay.set_value(view.get_outputtrigger_delay(seconds, n).succeeded() ? seconds : 0, 0, true);
    }
    zyra_property& period = element(view, prop_index::output_trigger_period, n);
    if (view.get_outputtrigger_periodrange(range, n).succeeded()) {
      publish_time(period, range, n, strobes, attributes);
      double seconds = 0;
      if (values) period.set_value(view.get_outputtrigger_period(seconds, n).succeeded() ? seconds : 0, 0, true);
    }
  }
}

void iidc_output_trigger_group::publish_time(zyra_property& property, const output_trigger_range& range, int32_t n,
                                             int32_t count, bool attributes) {
  if (!attributes) return;
  property.set_attribute(k_time);
  property.change_attribute2(prop_attr2::single_precision, {});
  property.set_range(range.min, range.max, range.step);
  property.set_default(range.initial);
  mark_element(property, n, count);
}

void iidc_output_trigger_group::update_kind(int32_t n, int32_t connectors, bool values, bool attributes) {
  viewiidc& view = m_view;
  int32_t mask = 0;
  if (view.get_outputtrigger_kindsupport(mask, n).failed()) return;
  zyra_property& kind = element(view, prop_index::output_trigger_kind, n);
  if (attributes) {
    std::vector<int32_t> offered;
    for (const codes::kind_row& row : codes::kinds) {
      if ((mask & row.flag) != 0) offered.push_back(row.value);
    }
    kind.clear_valuelist();
    publish_list(kind, offered, {.attributes = by_count(offered.size())});
    mark_element(kind, n, connectors);
  }
  if (!values) return;
  if (view.is_initialising()) {
    kind.set_default(view.is_split_kind_model() ? k_splitKindDefaults[static_cast<size_t>(std::clamp(n, 0, 3))]
                                                : k_kindValueLow);
  }
  int32_t flag = 0;
  const int32_t shown = view.get_outputtrigger_kind(flag, n).succeeded()
                            ? codes::value_of_flag(codes::kinds, flag).value_or(k_kindValueLow)
                            : k_kindValueLow;
  kind.set_value(shown, 0, true);
  const bool programable = shown == k_kindValueProgramable;
  for (uint32_t first : {prop_index::output_trigger_source, prop_index::output_trigger_active,
                         prop_index::output_trigger_delay, prop_index::output_trigger_period}) {
    zyra_property& property = element(view, first, n);
    if (property.is_readable()) property.set_effective(programable);
  }
  zyra_property& polarity = element(view, prop_index::output_trigger_polarity, n);
  if (polarity.is_readable()) {
    polarity.set_effective(view.m_modelFlags2.has(iidc_model_flag2::one_head_pair)
                               ? programable
                               : shown != k_kindValueLow && shown != k_kindValueHigh);
  }
}

void iidc_output_trigger_group::update_base_sensor(int32_t n, int32_t connectors) {
  viewiidc& view = m_view;
  zyra_property& base = element(view, prop_index::output_trigger_base_sensor, n);
  std::vector<int32_t> offered;
  for (const codes::value_flag& row : codes::base_sensors) offered.push_back(row.value);
  publish_list(base, offered, {.attributes = k_writable});
  int32_t flag = 0;
  if (view.get_outputtrigger_basesensor(flag, n).succeeded()) {
    if (const std::optional<int32_t> shown = codes::value_of_flag(codes::base_sensors, flag)) {
      base.set_default(*shown);
      base.set_value(*shown, 0, true);
    }
  }
  mark_element(base, n, connectors);
}

void iidc_output_trigger_group::update_sync_and_start(bool values, bool attributes) {
  viewiidc& view = m_view;
  zyra_property& sync = view.property_at(prop_index::output_trigger_channel_sync);
  zyra_property& start = view.property_at(prop_index::output_trigger_programmable_start);
  uint32_t word = 0;
  if (view.read_word(k_channelSync, word).succeeded() && (word & k_presentBit) != 0) {
    if (attributes) {
      constexpr std::array<int32_t, 3> k_syncs{1, 2, 3};
      sync.clear_valuelist();
      publish_list(sync, k_syncs, {.attributes = k_writable, .initial = 1});
      sync.clear_busyflag();
    }
    if (values)
      sync.set_value(codes::value_of_flag(codes::channel_syncs, codes::sync_flag(word & 0x3)).value_or(1), 0, true);
  }
  if (view.read_word(k_programableStart, word).failed() || (word & k_presentBit) == 0) return;
  if (attributes) {
    const bool multi = view.is_channelsync_multi();
    const std::vector<int32_t> offered = multi ? std::vector<int32_t>{1} : std::vector<int32_t>{1, 2};
    start.clear_valuelist();
    publish_list(start, offered, {.attributes = by_count(offered.size()), .initial = multi ? 1 : 2});
    start.clear_busyflag();
  }
  if (values) start.set_value((word & k_firstExposureBit) != 0 ? 1 : 2, 0, true);
  start.set_effective(view.is_triggersource_internal() || view.is_triggermode_start() || view.is_syncreadout());
}

// ---- Writes ----

result iidc_output_trigger_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (view.m_outputTriggerCount == 0) return ZYRAERR_NOTSUPPORT;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (std::isinf(value)) return ZYRAERR_INVALIDPARAM;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  const uint32_t id = property.get_id();
  // The times are written as they are; the codes of the others are whole numbers, and a value
  // past any code saturates to one that no table holds.
  const int32_t whole = truncated_int(value);
  flags<prop_group> raised = prop_group::output_trigger;
  if (const std::optional<int32_t> n = connector_of(id, prop_id::output_trigger_source)) {
    const std::optional<int32_t> flag = codes::flag_of_value(codes::sources, whole);
    if (!flag) return ZYRAERR_INVALIDVALUE;
    ZYRA_TRY(view.set_outputtrigger_source(*flag, *n));
  } else if (const std::optional<int32_t> n = connector_of(id, prop_id::output_trigger_polarity)) {
    const int32_t positive = whole == k_negative ? 0 : whole == k_positive ? 1 : whole;
    ZYRA_TRY(view.set_outputtrigger_polarity(positive, *n));
  } else if (const std::optional<int32_t> n = connector_of(id, prop_id::output_trigger_delay)) {
    ZYRA_TRY(write_time(value, *n, true));
  } else if (const std::optional<int32_t> n = connector_of(id, prop_id::output_trigger_period)) {
    ZYRA_TRY(write_time(value, *n, false));
  } else if (const std::optional<int32_t> n = connector_of(id, prop_id::output_trigger_kind)) {
    const std::optional<int32_t> flag = codes::flag_of_value(codes::kinds, whole);
    if (!flag) return ZYRAERR_INVALIDVALUE;
    ZYRA_TRY(view.set_outputtrigger_kind(*flag, *n));
  } else if (const std::optional<int32_t> n = connector_of(id, prop_id::output_trigger_base_sensor)) {
    const std::optional<int32_t> flag = codes::flag_of_value(codes::base_sensors, whole);
    if (!flag) return ZYRAERR_INVALIDVALUE;
    ZYRA_TRY(view.set_outputtrigger_basesensor(*flag, *n));
  } else if (id == prop_id::output_trigger_channel_sync) {
    const std::optional<int32_t> flag = codes::flag_of_value(codes::channel_syncs, whole);
    if (!flag) return ZYRAERR_INVALIDVALUE;
    ZYRA_TRY(view.set_channelsync(*flag));
    // Synchronised channels pulse from the first exposure, the only start they offer.
    if (whole != 1) view.set_programablestart(1).ignore();  // the group reads the start back
    raised |= prop_group::trigger;
  } else if (id == prop_id::output_trigger_programmable_start) {
    ZYRA_TRY(view.set_programablestart(whole));
  } else {
    return ZYRAERR_UNREACH;
  }
  property.set_value(value);
  view.m_changes.raise(raised);
  return ZYRA_OK;
}

// A delay or period goes to its register unless the register holds it already; a value the
// single-precision register cannot hold within its range is refused.
result iidc_output_trigger_group::write_time(double seconds, int32_t n, bool isDelay) {
  viewiidc& view = m_view;
  if (n >= view.m_strobeChannelCount) return ZYRAERR_INVALIDPROPERTY;
  if (!std::isfinite(static_cast<float>(seconds))) return ZYRAERR_INVALIDVALUE;
  double held = 0;
  const result read = isDelay ? view.get_outputtrigger_delay(held, n) : view.get_outputtrigger_period(held, n);
  if (read.succeeded() && held == static_cast<double>(static_cast<float>(seconds))) return ZYRA_OK;
  return isDelay ? view.set_outputtrigger_delay(static_cast<float>(seconds), n)
                 : view.set_outputtrigger_period(seconds, n);
}

void install_output_trigger_group(viewiidc& view) {
  view.install_group(iidc_slot::output_trigger, std::make_unique<iidc_output_trigger_group>(view));
}

}  // namespace zyra
