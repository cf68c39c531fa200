// Trigger mode, source and parameters, the software trigger, synchronisation and master pulse.
#include "base/clock.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/toolkit/calibration_poller.h"

namespace zyra {

namespace {

// The combined trigger types: mode, sequence and source (none: left as the camera has it).
struct trigger_row {
  int32_t type;
  uint32_t sequence;
  uint32_t source;
};
constexpr int32_t free_running = 1;
constexpr uint32_t mode_free = 0;
constexpr uint32_t mode_triggered = 1;
// Searched by type when setting and by the pair of sequence and source when reading, so both must
// stay unique: a second row with the same pair would never be reported. Type 1 has no row, as free
// running is tested for before either search.
constexpr std::array<trigger_row, 12> trigger_rows = {{{2, 0, 0},
                                                       {3, 1, 0},
                                                       {4, 127, 0},
                                                       {5, 126, 0},
                                                       {7, 124, 0},
                                                       {16, 0, 64},
                                                       {17, 126, 64},
                                                       {18, 124, 64},
                                                       {32, 0, 125},
                                                       {33, 126, 125},
                                                       {256, 0, 127},
                                                       {257, 127, 127}}};

// Caps of the combined mode.
struct cap_row {
  uint32_t value;
  uint32_t bit;
};
constexpr uint32_t free_running_cap = 0x1000000;
// The bits do not follow the values: sequence 127 answers with 0x4, while 126 and 124 lie above
// 0x10000. None of them overlaps the source bits or the free-running bit, so get_trigger_mode_caps
// can OR them all.
constexpr std::array<cap_row, 5> sequence_caps = {{{0, 0x1}, {1, 0x2}, {127, 0x4}, {126, 0x20000}, {124, 0x40000}}};
// Covers the bits of sequences 0, 1 and 127; if the camera allows at least one of them,
// any_simple_sequence_cap is reported as well.
constexpr uint32_t simple_sequences = 0x7;
constexpr uint32_t any_simple_sequence_cap = 0x10000;
// Equals 0x10000 | 0x1, the same answer as from a sequence feature that allows sequence 0 and
// nothing else.
constexpr uint32_t no_sequence_feature_caps = 0x10001;
constexpr std::array<cap_row, 3> source_caps = {{{0, 0x2000000}, {64, 0x4000000}, {127, 0x8000000}}};

// Wider than the table above: source 126 is in no row, so for a triggered camera set to it
// get_trigger_mode returns nothing.
constexpr std::array<uint32_t, 5> trigger_sources = {0, 64, 127, 126, 125};
constexpr std::array<uint32_t, 2> trigger_enable_values = {0, 8};
constexpr std::array<uint32_t, 4> four_choices = {0, 1, 2, 3};
// Shared by the master pulse mode and its synchronous channel, so a value added for one is offered
// for the other too.
constexpr std::array<uint32_t, 3> three_choices = {0, 1, 2};

constexpr uint32_t software_trigger_fire = 8;
constexpr uint32_t software_trigger_taken = 0;
constexpr uint32_t default_trigger_wait_ms = 10000;
constexpr uint32_t trigger_poll_ms = 1;

// The result always holds a value, 0 when no row is allowed, which is why get_trigger_mode_caps
// dereferences it without a test.
std::optional<uint32_t> caps_of(const iidc2regmap& map, feature_id id, std::span<const cap_row> rows) {
  uint32_t mask = 0;
  for (const cap_row& row : rows) {
    if (map.allows(id, row.value)) mask |= row.bit;
  }
  return mask;
}

}  // namespace

// Each of the three is written only where it differs; a failure puts back what was read.
bool iidc2regmap::set_trigger_mode(int32_t type) {
  // Free running needs the mode alone; sequence and source keep their values.
  if (type == free_running) return write_value(feature_id::trigger_mode, mode_free);
  const trigger_row* row = nullptr;
  for (const trigger_row& candidate : trigger_rows) {
    if (candidate.type == type) row = &candidate;
  }
  if (row == nullptr) return false;
  const std::array ids = {feature_id::trigger_mode, feature_id::trigger_sequence, feature_id::trigger_source};
  const std::array wanted = {mode_triggered, row->sequence, row->source};
  std::array<std::optional<uint32_t>, 3> before{};
  // All three are read before the first write, so that the rollback has the earlier state. A
  // failed read leaves an empty entry, which differs from every wanted value: that register is
  // then written, but cannot be restored.
  for (size_t i = 0; i < ids.size(); ++i) before[i] = read_value(ids[i]);
  bool allWritten = true;
  for (size_t i = 0; i < ids.size(); ++i) {
    // Going from type 2 to type 16 turns {1, 0, 0} into {1, 0, 64}, so just the source is written.
    // A failed write does not end the loop; the remaining registers are still tried before the
    // rollback.
    if (before[i] != wanted[i] && !write_value(ids[i], wanted[i])) allWritten = false;
  }
  if (allWritten) return true;
  for (size_t i = 0; i < ids.size(); ++i) {
    // Puts back every value that was read, whether or not it was changed. The results are not
    // looked at, so the false below says only that the new type was not fully written.
    if (before[i]) write_value(ids[i], *before[i]);
  }
  return false;
}

// Needs all three reads to succeed, even for a free-running camera. A mode other than 0 counts as
// triggered and the pair is looked up: sequence 126 with source 64 gives type 17. A pair without a
// row gives nothing.
std::optional<int32_t> iidc2regmap::get_trigger_mode() {
  std::optional<uint32_t> mode = read_value(feature_id::trigger_mode);
  std::optional<uint32_t> sequence = read_value(feature_id::trigger_sequence);
  std::optional<uint32_t> source = read_value(feature_id::trigger_source);
  if (!mode || !sequence || !source) return std::nullopt;
  if (*mode == mode_free) return free_running;
  for (const trigger_row& row : trigger_rows) {
    if (row.sequence == *sequence && row.source == *source) return row.type;
  }
  return std::nullopt;
}

std::optional<uint32_t> iidc2regmap::get_trigger_mode_caps() {
  if (!has(feature_id::trigger_mode)) return std::nullopt;
  for (feature_id id : {feature_id::trigger_mode, feature_id::trigger_sequence, feature_id::trigger_source}) {
    reload(id);
  }
  uint32_t mask = allows(feature_id::trigger_mode, mode_free) ? free_running_cap : 0;
  // Without the triggered mode the sequence and source bits stay out, and the mask is 0x1000000 or
  // 0.
  if (!allows(feature_id::trigger_mode, mode_triggered)) return mask;
  if (has(feature_id::trigger_sequence)) {
    const uint32_t sequences = *caps_of(*this, feature_id::trigger_sequence, sequence_caps);
    // With sequences 0 and 126 allowed, caps_of gives 0x20001; its overlap with 0x7 is not zero,
    // so 0x10000 joins it and the sequence part becomes 0x30001. With 126 alone it stays 0x20000.
    mask |= sequences | ((sequences & simple_sequences) != 0 ? any_simple_sequence_cap : 0);
  } else {
    mask |= no_sequence_feature_caps;
  }
  return mask | *caps_of(*this, feature_id::trigger_source, source_caps);
}

// Names the source feature alone, where set_trigger_mode also handles mode and sequence.
bool iidc2regmap::set_trigger_source(int32_t type) {
  return set_choice({.id = feature_id::trigger_source, .values = trigger_sources}, type);
}
std::optional<int32_t> iidc2regmap::get_trigger_source() {
  return get_choice({.id = feature_id::trigger_source, .values = trigger_sources});
}
std::optional<uint32_t> iidc2regmap::get_trigger_source_caps() {
  return get_choice_caps({.id = feature_id::trigger_source, .values = trigger_sources});
}

// Seconds are handed on as given; no range check or conversion takes place at this level.
bool iidc2regmap::set_trigger_delay(double seconds) { return set_value(feature_id::trigger_delay, seconds); }
std::optional<double> iidc2regmap::get_trigger_delay() { return get_value(feature_id::trigger_delay); }
std::optional<iidc2rangeinfo> iidc2regmap::get_trigger_delay_range() { return get_range(feature_id::trigger_delay); }
// The entry is dereferenced without a presence test, so the map must hold one for this id even if
// the camera lacks the feature.
bool iidc2regmap::set_trigger_delay_element(double seconds, uint32_t index) {
  return set_array_element(*feature(feature_id::array_of_trigger_delay), seconds, index);
}
std::optional<double> iidc2regmap::get_trigger_delay_element(uint32_t index) {
  return get_array_element(*feature(feature_id::array_of_trigger_delay), index);
}
std::optional<uint32_t> iidc2regmap::get_trigger_delay_array_count() const {
  const iidc2feature& entry = *feature(feature_id::array_of_trigger_delay);
  // Has to come before std::get, which throws if the cache does not hold an array_cache. The count
  // is taken from the cached entry, without a register read.
  if (!entry.present()) return std::nullopt;
  return std::get<array_cache>(entry.cache).dimensions[0];
}
bool iidc2regmap::set_trigger_additional_parameter(double value) {
  return set_value(feature_id::trigger_additional_parameter, value);
}
std::optional<double> iidc2regmap::get_trigger_additional_parameter() {
  return get_value(feature_id::trigger_additional_parameter);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_trigger_additional_parameter_range() {
  return get_range(feature_id::trigger_additional_parameter);
}
bool iidc2regmap::set_syncread_restart_cycle(double value) {
  return set_value(feature_id::syncread_restart_cycle, value);
}
std::optional<double> iidc2regmap::get_syncread_restart_cycle() {
  return get_value(feature_id::syncread_restart_cycle);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_syncread_restart_cycle_range() {
  return get_range(feature_id::syncread_restart_cycle);
}

bool iidc2regmap::set_trigger_enable(int32_t type) {
  return has(feature_id::trigger_enable) &&
         set_choice({.id = feature_id::trigger_enable, .values = trigger_enable_values}, type);
}
std::optional<int32_t> iidc2regmap::get_trigger_enable() {
  if (!has(feature_id::trigger_enable)) return std::nullopt;
  return get_choice({.id = feature_id::trigger_enable, .values = trigger_enable_values});
}
std::optional<uint32_t> iidc2regmap::get_trigger_enable_caps() {
  return get_choice_caps({.id = feature_id::trigger_enable, .values = trigger_enable_values});
}

// The camera clears the register once it took the trigger; failed reads are asked again.
bool iidc2regmap::fire_software_trigger(uint32_t timeoutMs) {
  if (!allows(feature_id::software_trigger, software_trigger_fire)) return false;
  if (!write_value(feature_id::software_trigger, software_trigger_fire)) return false;
  // A time-out of 0 means the default of 10 seconds, not an immediate answer.
  const uint32_t limit = timeoutMs == 0 ? default_trigger_wait_ms : timeoutMs;
  std::optional<bool> taken = poll_until(
      [this]() -> std::optional<bool> {
        // A failed read is an empty optional and so never equals 0; it counts as not yet taken,
        // and the empty return keeps the polling going.
        if (read_value(feature_id::software_trigger) == software_trigger_taken) return true;
        return std::nullopt;
      },
      trigger_poll_ms, limit);
  // Running out of time ends as false too, but by then the fire value has been written: this false
  // does not prove that the camera ignored the trigger.
  return taken.value_or(false);
}

bool iidc2regmap::set_acquire_trigger_mode(int32_t type) {
  return set_choice({.id = feature_id::acquire_trigger_mode, .values = four_choices}, type);
}
std::optional<int32_t> iidc2regmap::get_acquire_trigger_mode() {
  return get_choice({.id = feature_id::acquire_trigger_mode, .values = four_choices});
}
std::optional<uint32_t> iidc2regmap::get_acquire_trigger_mode_caps() {
  return get_choice_caps({.id = feature_id::acquire_trigger_mode, .values = four_choices});
}
bool iidc2regmap::set_external_sync_speed(int32_t type) {
  return set_choice(switch_of(feature_id::external_synchronous_speed), type);
}
std::optional<int32_t> iidc2regmap::get_external_sync_speed() {
  return get_choice(switch_of(feature_id::external_synchronous_speed));
}
std::optional<uint32_t> iidc2regmap::get_external_sync_speed_caps() {
  return get_choice_caps(switch_of(feature_id::external_synchronous_speed));
}
std::optional<double> iidc2regmap::get_external_sync_number() {
  return get_value(feature_id::external_synchronous_number);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_external_sync_number_range() {
  return get_range(feature_id::external_synchronous_number);
}
bool iidc2regmap::set_master_pulse_control(int32_t type) {
  return set_choice(switch_of(feature_id::master_pulse_control), type);
}
bool iidc2regmap::set_master_pulse_mode(int32_t type) {
  return set_choice({.id = feature_id::master_pulse_mode, .values = three_choices}, type);
}
std::optional<int32_t> iidc2regmap::get_master_pulse_mode() {
  return get_choice({.id = feature_id::master_pulse_mode, .values = three_choices});
}
std::optional<uint32_t> iidc2regmap::get_master_pulse_mode_caps() {
  return get_choice_caps({.id = feature_id::master_pulse_mode, .values = three_choices});
}
bool iidc2regmap::set_master_pulse_sync_channel(int32_t type) {
  return set_choice({.id = feature_id::master_pulse_synchronous_channel, .values = three_choices}, type);
}
std::optional<int32_t> iidc2regmap::get_master_pulse_sync_channel() {
  return get_choice({.id = feature_id::master_pulse_synchronous_channel, .values = three_choices});
}
std::optional<uint32_t> iidc2regmap::get_master_pulse_sync_channel_caps() {
  return get_choice_caps({.id = feature_id::master_pulse_synchronous_channel, .values = three_choices});
}
bool iidc2regmap::set_master_pulse_interval(double seconds) {
  return set_value(feature_id::master_pulse_interval, seconds);
}
std::optional<double> iidc2regmap::get_master_pulse_interval() { return get_value(feature_id::master_pulse_interval); }
std::optional<iidc2rangeinfo> iidc2regmap::get_master_pulse_interval_range() {
  return get_range(feature_id::master_pulse_interval);
}
bool iidc2regmap::set_master_pulse_number(double value) { return set_value(feature_id::master_pulse_number, value); }
std::optional<double> iidc2regmap::get_master_pulse_number() { return get_value(feature_id::master_pulse_number); }
std::optional<iidc2rangeinfo> iidc2regmap::get_master_pulse_number_range() {
  return get_range(feature_id::master_pulse_number);
}
// The count travels as a double, like the other plain values here, and is not rounded at this
// level.
bool iidc2regmap::set_sequential_preset_count(double value) {
  return set_value(feature_id::sequential_number_of_preset, value);
}
std::optional<double> iidc2regmap::get_sequential_preset_count() {
  return get_value(feature_id::sequential_number_of_preset);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_sequential_preset_count_range() {
  return get_range(feature_id::sequential_number_of_preset);
}
bool iidc2regmap::set_sequential_start_index(double value) {
  return set_value(feature_id::sequential_start_index, value);
}
std::optional<double> iidc2regmap::get_sequential_start_index() {
  return get_value(feature_id::sequential_start_index);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_sequential_start_index_range() {
  return get_range(feature_id::sequential_start_index);
}

}  // namespace zyra
