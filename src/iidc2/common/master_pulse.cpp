/*
 * Moves the pulse generator's settings between the host's properties and the register map. A
 * setter writes the camera first and stores the value only once the register map took it, so a
 * refused request leaves the property as it was. The offering functions publish lists, ranges and
 * attributes, and the reading function fills only properties that are readable, so the offers must
 * come first. The effective marks are worked out from the stored mode and so follow after the
 * values.
 */
#include "iidc2/common/master_pulse.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace pulse_mode = propvalue::master_pulse_mode;
namespace pulse_source = propvalue::master_pulse_trigger_source;

// The synchronous channel's type for its third register value.
constexpr int32_t k_lastChannelType = 3;

// The mode's change reaches the trigger group too: the trigger's choices depend on it.
constexpr flags<prop_group> k_modeGroups = prop_group::master_pulse | prop_group::trigger;

// Looks at the list published on the property, not at the camera, so the answer is false until the
// choices have been published.
bool offers(const zyra_property& property, int32_t value) {
  const auto list = property.get_valuelist();
  return std::find(list.begin(), list.end(), value) != list.end();
}

// An empty list leaves the property untouched: its attributes and any earlier list stay.
void publish_choices(zyra_property& property, const std::vector<int32_t>& values) {
  if (values.empty()) return;
  publish_list(property, values, {.attributes = iidc2_attr::read_write, .write = host_write::with_choice});
}

}  // namespace

// The group holds references only, so the view and the register map must outlive it. Each lookup
// is dereferenced at once, so the view must have all four properties.
masterpulse_group masterpulse_group_of(viewbase& view, iidc2regmap& regmap) {
  property_table& properties = view.m_properties;
  return {.view = view,
          .regmap = regmap,
          .mode = *properties.device(prop_index::master_pulse_mode),
          .source = *properties.device(prop_index::master_pulse_trigger_source),
          .interval = *properties.device(prop_index::master_pulse_interval),
          .burst = *properties.device(prop_index::master_pulse_burst_times)};
}

result set_masterpulse_mode(const masterpulse_group& group, double value) {
  const int32_t choice = truncated_int(value);
  // The check runs on the value with its fraction cut off and takes the whole span from CONTINUOUS
  // to BURST.
  if (choice < pulse_mode::continuous || choice > pulse_mode::burst) return ZYRAERR_INVALIDVALUE;
  if (!group.regmap.set_master_pulse_mode(choice)) return ZYRAERR_NOTIMPLEMENT;
  group.mode.set_value(value, 0, true);
  group.view.update_masterpulse_volatile().ignore();  // it only marks the property
  group.view.m_changes.raise(k_modeGroups);
  return ZYRA_OK;
}

result set_masterpulse_source(const masterpulse_group& group, double value, int32_t softwareChannel) {
  const int32_t choice = truncated_int(value);
  if (choice != pulse_source::external && choice != pulse_source::software) return ZYRAERR_INVALIDVALUE;
  // EXTERNAL is written under its own number, while SOFTWARE is replaced by the caller's channel.
  // With own_start the camera gets 3, yet the property goes on showing SOFTWARE.
  const int32_t channel = choice == pulse_source::software ? softwareChannel : pulse_source::external;
  if (!group.regmap.set_master_pulse_sync_channel(channel)) return ZYRAERR_NOTIMPLEMENT;
  group.source.set_value(value, 0, true);
  group.view.m_changes.raise(prop_group::trigger);
  return ZYRA_OK;
}

result set_masterpulse_burst(const masterpulse_group& group, double value) {
  iidc2feature* number = group.regmap.feature(feature_id::master_pulse_number);
  // The fraction is dropped for the camera and the property alike, so both hold the same count:
  // 4.7 becomes 4 in each.
  if (number == nullptr || !group.regmap.set_real(*number, std::trunc(value))) return ZYRAERR_NOTIMPLEMENT;
  group.burst.set_value(std::trunc(value), 0, true);
  return ZYRA_OK;
}

void offer_masterpulse_choices(const masterpulse_group& group, uint32_t softwareCapBit) {
  if (group.regmap.has(feature_id::master_pulse_mode)) {
    // A failed read counts as no capabilities, which leaves the mode property unpublished.
    const uint32_t caps = group.regmap.get_master_pulse_mode_caps().value_or(0);
    std::vector<int32_t> modes;
    for (const int32_t mode : {pulse_mode::continuous, pulse_mode::start, pulse_mode::burst}) {
      // Mode m is offered by bit m - 1, so a mode numbered 3 needs mask 0x4.
      if ((caps & (1u << (mode - 1))) != 0) modes.push_back(mode);
    }
    publish_choices(group.mode, modes);
  }
  // The channel matters only to a pulse that waits for a start, so it is offered only beside START
  // or BURST. This reads the list published just above, hence the order.
  if (group.regmap.has(feature_id::master_pulse_synchronous_channel) &&
      (offers(group.mode, pulse_mode::start) || offers(group.mode, pulse_mode::burst))) {
    const uint32_t caps = group.regmap.get_master_pulse_sync_channel_caps().value_or(0);
    std::vector<int32_t> sources;
    if ((caps & 0x1) != 0) sources.push_back(pulse_source::external);
    // The caller's bit is a ready mask, not a bit number.
    if ((caps & softwareCapBit) != 0) sources.push_back(pulse_source::software);
    publish_choices(group.source, sources);
  }
  iidc2feature* number = group.regmap.feature(feature_id::master_pulse_number);
  if (number != nullptr && number->present() && number->kind == IIDC2KIND_NUMERIC) {
    if (std::optional<iidc2rangeinfo> range = group.regmap.get_numeric_range(*number)) {
      group.burst.set_attribute(iidc2_attr::read_write);
      group.burst.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum),
                                truncated_int(range->step));
      // The camera's current count becomes the default, pulled into the range if it lies outside.
      group.burst.set_default(std::clamp(range->value, range->minimum, range->maximum));
    }
  }
}

std::optional<double> offer_masterpulse_interval(const masterpulse_group& group, std::optional<double> initial) {
  iidc2feature* entry = group.regmap.feature(feature_id::master_pulse_interval);
  if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC) return std::nullopt;
  const std::optional<iidc2rangeinfo> range = group.regmap.get_numeric_range(*entry);
  if (!range) return std::nullopt;
  group.interval.set_attribute(iidc2_attr::rounded_read_write);
  group.interval.set_range(range->minimum, range->maximum, range->step);
  // Only the camera's own interval is clamped; a caller's `initial` becomes the default as given.
  group.interval.set_default(initial.value_or(std::clamp(range->value, range->minimum, range->maximum)));
  return std::min(range->minimum, range->maximum);
}

// Each value is read on its own: a property that is not readable is skipped, and a failed read
// keeps the value shown before.
void read_masterpulse_values(const masterpulse_group& group, int32_t lastChannelShowsAs) {
  if (group.mode.is_readable()) {
    if (std::optional<int32_t> type = group.regmap.get_master_pulse_mode()) group.mode.set_value(*type, 0, true);
  }
  if (group.source.is_readable()) {
    if (std::optional<int32_t> type = group.regmap.get_master_pulse_sync_channel()) {
      group.source.set_value(*type == k_lastChannelType ? lastChannelShowsAs : *type, 0, true);
    }
  }
  if (iidc2feature* entry = group.regmap.feature(feature_id::master_pulse_interval);
      group.interval.is_readable() && entry) {
    if (std::optional<double> read = group.regmap.get_real(*entry)) group.interval.set_value(*read, 0, true);
  }
  if (iidc2feature* entry = group.regmap.feature(feature_id::master_pulse_number); group.burst.is_readable() && entry) {
    if (std::optional<double> read = group.regmap.get_real(*entry)) group.burst.set_value(*read, 0, true);
  }
}

// With the pulse as trigger source and START as mode, the mode, source and interval act and the
// burst count does not.
void mark_masterpulse_effective(const masterpulse_group& group, bool pulsed) {
  const int32_t current = group.mode.get_int();
  if (group.mode.is_readable()) group.mode.set_effective(pulsed);
  if (group.source.is_readable()) group.source.set_effective(pulsed && current != pulse_mode::continuous);
  if (group.interval.is_readable()) group.interval.set_effective(pulsed);
  if (group.burst.is_readable()) group.burst.set_effective(pulsed && current == pulse_mode::burst);
}

result reread_masterpulse_mode(const masterpulse_group& group) {
  const std::optional<int32_t> type = group.regmap.get_master_pulse_mode();
  // A failed read leaves the mode, its volatile mark and the source's effective mark unchanged.
  if (!type) return ZYRAERR_CAMERAREADFAIL;
  group.mode.set_value(*type, 0, true);
  if (*type == pulse_mode::continuous) {
    group.mode.remove_attribute(prop_attr::is_volatile);
    group.source.set_effective(false);
  }
  return ZYRA_OK;
}

}  // namespace zyra
