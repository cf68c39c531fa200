#include "viewcore/change_groups.h"

#include <algorithm>
#include <initializer_list>

#include "viewcore/property.h"
#include "viewcore/property_table.h"

namespace zyra {
namespace {

flags<prop_group> group_bits(uint32_t word) { return flags<prop_group>::from_word(word); }

// Which legacy change a set property reports, and on what condition.
enum class legacy_condition { always, effective, binning_independent, subarray_mode };

struct legacy_change_row {
  uint32_t first;
  uint32_t last;  // ids first to last, element and view bits included
  uint32_t fixed = 0;
  uint32_t legacy_change_words::*driverWord = nullptr;
  uint32_t legacy_change_words::*secondWord = nullptr;
  legacy_condition when = legacy_condition::always;
};

constexpr uint32_t bits(std::initializer_list<legacy_change> changes) {
  uint32_t word = 0;
  for (legacy_change change : changes) word |= static_cast<uint32_t>(change);
  return word;
}

using lc = legacy_change;
using words = legacy_change_words;
constexpr uint32_t trigger_source_change = bits({lc::exposure, lc::trigger});
constexpr uint32_t binning_change = bits({lc::binning, lc::image_region, lc::image_size});
constexpr uint32_t region_change = bits({lc::image_region, lc::image_size});

// The defect array between the positions and the methods: no catalogue row has it, but a driver's
// own property of that id reports like the others.
constexpr uint32_t defect_correct_family_between = 0x00472000;

// Ranges cover a family of neighbouring ids; a single id is a range of one. Only element 0 of
// the region arrays counts, exactly as the older calls have always reported it.
constexpr legacy_change_row legacy_rows[] = {
    {.first = prop_id::trigger_source, .last = prop_id::trigger_source, .fixed = trigger_source_change},
    {.first = prop_id::trigger_active, .last = prop_id::trigger_active, .fixed = trigger_source_change},
    {.first = prop_id::internal_trigger_handling,
     .last = prop_id::internal_trigger_handling,
     .fixed = trigger_source_change},
    {.first = prop_id::trigger_mode, .last = prop_id::trigger_mode, .fixed = bits({lc::trigger})},
    {.first = prop_id::trigger_polarity, .last = prop_id::trigger_polarity, .fixed = bits({lc::trigger})},
    {.first = prop_id::sync_readout_system_blank, .last = prop_id::trigger_impedance, .fixed = bits({lc::trigger})},
    {.first = prop_id::trigger_enable_active,
     .last = prop_id::trigger_enable_burst_times,
     .fixed = bits({lc::trigger})},
    {.first = prop_id::timestamptrigger_polarity,
     .last = prop_id::timestamptrigger_impedance,
     .fixed = bits({lc::trigger})},
    {.first = prop_id::exposure_time, .last = prop_id::exposure_time, .fixed = bits({lc::exposure})},
    {.first = prop_id::exposure_time_control, .last = prop_id::exposure_time_control, .fixed = bits({lc::exposure})},
    {.first = prop_id::readout_speed, .last = prop_id::readout_speed, .driverWord = &words::readoutSpeed},
    {.first = prop_id::sensor_mode, .last = prop_id::sensor_mode, .driverWord = &words::sensorMode},
    {.first = prop_id::sensor_mode_slit_height,
     .last = prop_id::sensor_mode_slit_height,
     .fixed = bits({lc::image_size}),
     .when = legacy_condition::effective},
    {.first = prop_id::sensor_mode_line_bundle_height,
     .last = prop_id::sensor_mode_line_bundle_height,
     .fixed = bits({lc::image_size}),
     .when = legacy_condition::effective},
    {.first = prop_id::sensor_mode_framing_height,
     .last = prop_id::sensor_mode_framing_height,
     .fixed = bits({lc::image_size}),
     .when = legacy_condition::effective},
    {.first = prop_id::sensor_mode_panoramic_start_v,
     .last = prop_id::sensor_mode_panoramic_start_v,
     .fixed = bits({lc::image_size}),
     .when = legacy_condition::effective},
    {.first = prop_id::output_data_orientation,
     .last = prop_id::output_data_operation,
     .fixed = bits({lc::image_region})},
    {.first = prop_id::output_data_component,
     .last = prop_id::output_data_component,
     .fixed = bits({lc::image_region})},
    {.first = prop_id::binning,
     .last = prop_id::binning_independent,
     .fixed = binning_change,
     .driverWord = &words::binning},
    {.first = prop_id::specific_binning,
     .last = prop_id::specific_binning,
     .fixed = binning_change,
     .driverWord = &words::binning},
    {.first = prop_id::binning_horz,
     .last = prop_id::binning_vert,
     .fixed = binning_change,
     .driverWord = &words::binning,
     .when = legacy_condition::binning_independent},
    {.first = prop_id::subarray_hpos,
     .last = prop_id::subarray_hsize,
     .fixed = region_change,
     .driverWord = &words::horizontalSubarray,
     .when = legacy_condition::subarray_mode},
    {.first = prop_id::subarray_vpos,
     .last = prop_id::subarray_vsize,
     .fixed = region_change,
     .driverWord = &words::verticalSubarray,
     .when = legacy_condition::subarray_mode},
    {.first = prop_id::subarray_mode,
     .last = prop_id::digitalbinning_vert,
     .fixed = region_change,
     .driverWord = &words::horizontalSubarray,
     .secondWord = &words::verticalSubarray},
    {.first = prop_id::region_mode,
     .last = prop_id::number_of_region,
     .fixed = region_change,
     .driverWord = &words::horizontalSubarray,
     .secondWord = &words::verticalSubarray},
    {.first = prop_id::calibrate_region_mode,
     .last = prop_id::number_of_calibrate_region,
     .fixed = region_change,
     .driverWord = &words::horizontalSubarray,
     .secondWord = &words::verticalSubarray},
    {.first = prop_id::mask_region_mode,
     .last = prop_id::number_of_mask_region,
     .fixed = region_change,
     .driverWord = &words::horizontalSubarray,
     .secondWord = &words::verticalSubarray},
    {.first = prop_id::defect_correct_mode,
     .last = prop_id::number_of_defect_correct,
     .fixed = region_change,
     .driverWord = &words::horizontalSubarray,
     .secondWord = &words::verticalSubarray},
    {.first = prop_id::colortype, .last = prop_id::colortype, .fixed = bits({lc::pixel_format, lc::image_size})},
    {.first = prop_id::bit_per_channel,
     .last = prop_id::bit_per_channel,
     .fixed = bits({lc::pixel_format, lc::bit_depth, lc::image_size})},
    {.first = prop_id::image_pixel_type,
     .last = prop_id::image_pixel_type,
     .fixed = bits({lc::pixel_format, lc::bit_depth, lc::image_size})},
    {.first = prop_id::image_bit_depth_alignment,
     .last = prop_id::image_bit_depth_alignment,
     .fixed = bits({lc::bit_depth})},
    {.first = prop_id::framebundle_mode, .last = prop_id::framebundle_number, .fixed = bits({lc::image_size})},
};

// Element 0 of the defect and region arrays, which report like their mode.
constexpr uint32_t region_element_zero[] = {
    prop_id::defect_correct_hpos, defect_correct_family_between,  prop_id::defect_correct_method,
    prop_id::region_hpos,         prop_id::region_hsize,          prop_id::region_vpos,
    prop_id::region_vsize,        prop_id::calibrate_region_hpos, prop_id::calibrate_region_hsize,
    prop_id::mask_region_hpos,    prop_id::mask_region_hsize,
};

bool is_on(const property_table& table, uint32_t index) {
  const zyra_property* property = table.device(index);
  return property != nullptr && property->get_int() == propvalue::off_on::on;
}

bool condition_holds(legacy_condition when, const zyra_property& property, const property_table& table) {
  switch (when) {
    case legacy_condition::always:
      return true;
    case legacy_condition::effective:
      return property.get_attribute().has(prop_attr::effective);
    case legacy_condition::binning_independent:
      return is_on(table, prop_index::binning_independent);
    case legacy_condition::subarray_mode:
      return is_on(table, prop_index::subarray_mode);
  }
  return false;
}

uint32_t flags_of(const legacy_change_row& row, const legacy_change_words& driver) {
  uint32_t word = row.fixed;
  if (row.driverWord) word |= driver.*row.driverWord;
  if (row.secondWord) word |= driver.*row.secondWord;
  return word;
}

}  // namespace

void change_groups::raise(flags<prop_group> values, flags<prop_group> attributes) {
  m_changedMask1.fetch_or(values.value());
  m_changedMask2.fetch_or(attributes.value());
  m_raiseCount.fetch_add(1);
}

namespace {

// Most updates find nothing raised: a mask that reads clear is left alone, and a bit raised just
// after the look stays in it for the next update.
uint32_t take_word(std::atomic<uint32_t>& mask) { return mask.load() != 0 ? mask.exchange(0) : 0; }

void add_word(std::atomic<uint32_t>& mask, uint32_t bits) {
  if (bits != 0) mask.fetch_or(bits);
}

}  // namespace

group_changes change_groups::take(bool opening) {
  const uint32_t values = take_word(m_changedMask1);
  const uint32_t attributes = take_word(m_changedMask2);
  if (opening) return {every_prop_group, every_prop_group};
  return {group_bits(values), group_bits(attributes)};
}

group_changes change_groups::peek() const { return {group_bits(m_changedMask1), group_bits(m_changedMask2)}; }

void change_groups::collect_pending() {
  add_word(m_pendingMask1, m_changedMask1.load());
  add_word(m_pendingMask2, m_changedMask2.load());
}

group_changes change_groups::take_pending() {
  return {group_bits(take_word(m_pendingMask1)), group_bits(take_word(m_pendingMask2))};
}

uint32_t legacy_change_flags(const zyra_property& property, const property_table& table,
                             const legacy_change_words& words) {
  const uint32_t id = property.get_id();
  if (std::ranges::find(region_element_zero, id) != std::end(region_element_zero)) {
    return region_change | words.horizontalSubarray | words.verticalSubarray;
  }
  for (const legacy_change_row& row : legacy_rows) {
    if (id < row.first || id > row.last) continue;
    return condition_holds(row.when, property, table) ? flags_of(row, words) : 0;
  }
  return 0;
}

namespace {

void carry_to_host(const group_changes& carry, change_applier& applier) {
  applier.sync_host_subarray(carry.attributes.has(prop_group::subarray), carry.values.has(prop_group::subarray));
  applier.sync_host_imageformat(carry.attributes.has(prop_group::image_format),
                                carry.values.has(prop_group::image_format));
}

}  // namespace

void carry_pending_geometry(change_groups& changes, change_applier& applier) {
  carry_to_host(changes.take_pending(), applier);
}

result apply_property_changes(change_groups& changes, update_state& state, property_table& table,
                              change_applier& applier) {
  if (state.m_updateEnable) {
    applier.build_viewproperties();
    state.m_updateEnable = false;
  }
  const bool split = applier.is_table_split();
  // The driver clears the change masks; what it brings up to date must still reach the host.
  if (split) changes.collect_pending();
  const result updated = applier.update_changedgroups();
  if (updated.failed() || !split) return updated;
  if (state.m_updateMark) {
    table.sync_host_table();
    state.m_updateMark = false;
  }
  group_changes carry = changes.take_pending();
  if (!state.m_keepHostImage) carry.values |= prop_group::image_format;
  carry_to_host(carry, applier);
  state.m_keepHostImage = false;
  return updated;
}

}  // namespace zyra
