// Gain and gamma, the gain array, LUT segments and their commit, dynamic range and user gain
// tables. Long camera operations are started by a control value and polled until it clears.
#include <bit>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/toolkit/calibration_poller.h"

namespace zyra {

namespace {

// Milliseconds that set_gamma hands to set_value as its write timeout; set_gain passes none.
constexpr int32_t gamma_timeout_ms = 15000;
constexpr std::array<uint32_t, 4> lut_banks = {0, 1, 2, 3};
// A LUT that spans one input step or the full output range is only switched as it was.
constexpr uint32_t least_input_span = 1;
constexpr uint32_t full_output_span = 255;
constexpr uint32_t lut_off = 0;
constexpr uint32_t lut_on = 1;
constexpr uint32_t values_per_point = 2;

// Each value equals its own index. set_full_well_mode and get_full_well_mode depend on that, since
// they compare with size() instead of searching the list. A value out of sequence would need a
// real lookup in both.
constexpr std::array<uint32_t, 2> full_well_values = {0, 1};
// One value for each bit of a 32-bit mask, so value i and mask bit i stay the same number in
// mask_up_to_highest.
constexpr uint32_t low_values = 32;
// The user gain table commands of types 5 and 6, and what the caps answer for them.
struct control_row {
  int32_t type;
  uint32_t value;
};
constexpr std::array<control_row, 2> gain_table_commands = {{{5, 24}, {6, 25}}};
constexpr std::array<uint32_t, 3> gain_table_cap_values = {0, 24, 25};
// Paired by index with gain_table_cap_values. 0x10 is bit 4 for type 5 and 0x20 is bit 5 for type
// 6, the usual bit (type - 1). Value 0 answers 0x1 but has no row in gain_table_commands, so it
// cannot be run as a command.
constexpr std::array<uint32_t, 3> gain_table_cap_bits = {0x1, 0x10, 0x20};
constexpr uint32_t control_poll_ms = 100;
constexpr uint32_t control_done = 0;

}  // namespace

bool iidc2regmap::set_gain(double value) { return set_value(feature_id::gain, value); }
std::optional<double> iidc2regmap::get_gain() { return get_value(feature_id::gain); }
std::optional<iidc2rangeinfo> iidc2regmap::get_gain_range() { return get_range(feature_id::gain); }
bool iidc2regmap::set_gamma(double value) { return set_value(feature_id::gamma, value, gamma_timeout_ms); }
std::optional<double> iidc2regmap::get_gamma() { return get_value(feature_id::gamma); }
std::optional<iidc2rangeinfo> iidc2regmap::get_gamma_range() { return get_range(feature_id::gamma); }

// Flattens row and column with the second dimension as the row length: with dimensions[1] = 4, row
// 2 and column 3 give 4 * 2 + 3 = 11. The sum is made in 64 bits, where no pair of 32-bit inputs
// can overflow, and callers must check it before narrowing. std::get throws if the feature holds
// another kind of cache.
uint64_t iidc2regmap::element_index(feature_id array, uint32_t row, uint32_t column) const {
  const array_cache& cache = std::get<array_cache>(feature(array)->cache);
  return uint64_t{cache.dimensions[1]} * row + column;
}

// The range of element 0 answers for the whole array. The entry is reloaded first, so the limits
// are not taken from an older state of the cache.
std::optional<iidc2rangeinfo> iidc2regmap::first_element_range(feature_id array) {
  iidc2feature* entry = present_feature(array);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  return get_array_range(*entry, 0);
}

// An absent feature gives nullopt, while a k past the last dimension gives 0. With dimensionWords
// = 2, k = 0 and 1 return sizes and k = 2 returns 0. The second test keeps the index inside the
// fixed storage even if the camera reports more dimensions than it holds.
std::optional<uint32_t> iidc2regmap::array_dimension(feature_id array, uint32_t k) const {
  const iidc2feature& entry = *feature(array);
  if (!entry.present()) return std::nullopt;
  const array_cache& cache = std::get<array_cache>(entry.cache);
  return k < cache.dimensionWords && k < cache.dimensions.size() ? cache.dimensions[k] : 0;
}

std::optional<uint32_t> iidc2regmap::array_rank(feature_id array) const {
  const iidc2feature& entry = *feature(array);
  if (!entry.present()) return std::nullopt;
  return std::get<array_cache>(entry.cache).dimensionWords;
}

bool iidc2regmap::set_gain_element(double value, uint32_t index) {
  return set_array_element(*feature(feature_id::array_of_gain), value, index);
}
std::optional<double> iidc2regmap::get_gain_element(uint32_t index) {
  return get_array_element(*feature(feature_id::array_of_gain), index);
}
bool iidc2regmap::set_gain_element_at(double value, uint32_t row, uint32_t column) {
  const uint64_t index = element_index(feature_id::array_of_gain, row, column);
  // An index above 32 bits is refused, not cut: 4294967296 would narrow to 0 and the write would
  // land on element 0.
  return index <= UINT32_MAX && set_gain_element(value, static_cast<uint32_t>(index));
}
std::optional<double> iidc2regmap::get_gain_element_at(uint32_t row, uint32_t column) {
  const uint64_t index = element_index(feature_id::array_of_gain, row, column);
  if (index > UINT32_MAX) return std::nullopt;
  return get_gain_element(static_cast<uint32_t>(index));
}
std::optional<iidc2rangeinfo> iidc2regmap::get_gain_array_range() {
  return first_element_range(feature_id::array_of_gain);
}
std::optional<uint32_t> iidc2regmap::get_gain_array_dimension(uint32_t k) const {
  return array_dimension(feature_id::array_of_gain, k);
}
std::optional<uint32_t> iidc2regmap::get_gain_array_rank() const { return array_rank(feature_id::array_of_gain); }

// Only points that were read go back.
bool iidc2regmap::restore_lut_points(std::span<const std::optional<int32_t>> points) {
  iidc2feature& values = *feature(feature_id::lut_value_all_expanded);
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i]) set_array_element(values, *points[i], static_cast<uint32_t>(i));
  }
  return false;
}

// A finished LUT is switched on or off as it was; a partial one is committed first.
bool iidc2regmap::finish_lut(const iidc2lutpoint& first, const iidc2lutpoint& last) {
  // Differences between the end points only; the points between them are not looked at. Inputs 0
  // to 1023 with outputs 0 to 200 give spans 1023 and 200, and the call fails because 200 is below
  // 255. Outputs 0 to 4095 pass and go on to the commit.
  const uint32_t inputSpan = static_cast<uint32_t>(last.input) - static_cast<uint32_t>(first.input);
  const uint32_t outputSpan = static_cast<uint32_t>(last.output) - static_cast<uint32_t>(first.output);
  // Read before apply_lut, because the last step needs the switch state from before the commit.
  std::optional<uint32_t> enabled = read_value(feature_id::lut_enable);
  if (inputSpan < least_input_span || outputSpan < full_output_span) return false;
  // An empty optional is unequal to both values, so a failed read ends here too. The later uses of
  // *enabled rely on this check.
  if (enabled != lut_off && enabled != lut_on) return false;
  if (inputSpan == least_input_span || outputSpan == full_output_span) {
    return write_value(feature_id::lut_enable, *enabled);
  }
  if (!apply_lut()) return false;
  // A LUT that was on needs no further write. One that was off gets lut_off written once more
  // after the commit, and that write decides the result.
  return *enabled == lut_on || write_value(feature_id::lut_enable, lut_off);
}

// Selects the bank, sets the segment count, saves the old points, writes the new ones and then
// commits. The old points are written back if a point write or the last step fails. With finish
// set, the last step is finish_lut, which may only rewrite the enable switch; otherwise it is a
// plain apply_lut.
bool iidc2regmap::set_lut_segments(int32_t bankType, std::span<const iidc2lutpoint> points, bool finish) {
  if (!set_lut_bank(bankType)) return false;
  const double count = static_cast<double>(points.size());
  std::optional<double> segments = get_value(feature_id::number_of_lut_segments);
  // The count is written only if it differs or cannot be read. The comparison is made on whole
  // numbers, since the feature reports a double.
  if ((!segments || truncated_int(*segments) != static_cast<int64_t>(points.size())) &&
      !set_value(feature_id::number_of_lut_segments, count)) {
    return false;
  }
  iidc2feature& values = *feature(feature_id::lut_value_all_expanded);
  // Two slots for each point, laid out like the camera array: input at 2k and output at 2k + 1, so
  // point 3 uses elements 6 and 7.
  std::vector<std::optional<int32_t>> before(points.size() * values_per_point);
  for (size_t i = 0; i < before.size(); ++i) {
    // An element that cannot be read stays empty and is skipped by restore_lut_points, so no
    // invented value is written back.
    if (std::optional<double> old = get_array_element(values, static_cast<uint32_t>(i)))
      before[i] = truncated_int(*old);
  }
  for (size_t k = 0; k < points.size(); ++k) {
    const uint32_t at = static_cast<uint32_t>(k * values_per_point);
    if (!set_array_element(values, points[k].input, at) || !set_array_element(values, points[k].output, at + 1)) {
      return restore_lut_points(before);
    }
  }
  // The empty check must come first, because front() and back() on an empty span are undefined. An
  // empty list therefore fails when finish is set.
  const bool done = finish ? !points.empty() && finish_lut(points.front(), points.back()) : apply_lut();
  return done || restore_lut_points(before);
}

// The setter, getter and caps query must name the same feature and value list, or a type read back
// would not match the type that was set.
bool iidc2regmap::set_lut_bank(int32_t type) {
  return set_choice({.id = feature_id::lut_bank_selector, .values = lut_banks}, type);
}
std::optional<int32_t> iidc2regmap::get_lut_bank() {
  return get_choice({.id = feature_id::lut_bank_selector, .values = lut_banks});
}
std::optional<uint32_t> iidc2regmap::get_lut_bank_caps() {
  return get_choice_caps({.id = feature_id::lut_bank_selector, .values = lut_banks});
}
bool iidc2regmap::set_lut_segment_count(double value) { return set_value(feature_id::number_of_lut_segments, value); }
std::optional<double> iidc2regmap::get_lut_segment_count() { return get_value(feature_id::number_of_lut_segments); }
std::optional<iidc2rangeinfo> iidc2regmap::get_lut_segment_count_range() {
  return get_range(feature_id::number_of_lut_segments);
}
bool iidc2regmap::set_lut_enable(int32_t type, int32_t timeoutMs) {
  return set_choice(switch_of(feature_id::lut_enable), type, timeoutMs);
}
std::optional<int32_t> iidc2regmap::get_lut_enable() { return get_choice(switch_of(feature_id::lut_enable)); }
std::optional<uint32_t> iidc2regmap::get_lut_enable_caps() {
  return get_choice_caps(switch_of(feature_id::lut_enable));
}
bool iidc2regmap::has_lut_enable() const { return has(feature_id::lut_enable); }

bool iidc2regmap::set_high_dynamic_range_mode(int32_t type) {
  return set_choice(switch_of(feature_id::high_dynamic_range_mode), type);
}
std::optional<int32_t> iidc2regmap::get_high_dynamic_range_mode() {
  return get_choice(switch_of(feature_id::high_dynamic_range_mode));
}
std::optional<uint32_t> iidc2regmap::get_high_dynamic_range_mode_caps() {
  return get_choice_caps(switch_of(feature_id::high_dynamic_range_mode));
}
bool iidc2regmap::is_high_dynamic_range_mode_writable() { return is_writable(feature_id::high_dynamic_range_mode); }

bool iidc2regmap::set_full_well_mode(uint32_t value) {
  return value < full_well_values.size() && write_value(feature_id::full_well_mode, value);
}
std::optional<uint32_t> iidc2regmap::get_full_well_mode() {
  std::optional<uint32_t> value = read_value(feature_id::full_well_mode);
  if (!value || *value >= full_well_values.size()) return std::nullopt;
  return value;
}
// Bit i of the answer stands for entry i of full_well_values, here the same as the value itself.
std::optional<uint32_t> iidc2regmap::get_full_well_mode_caps() {
  return mask_of_values(feature_id::full_well_mode, full_well_values);
}

bool iidc2regmap::set_user_gain_table_number(uint32_t value) {
  return write_value(feature_id::user_gain_table_number, value);
}

// Every bit from bit 0 up to the highest value the camera allows below 32.
std::optional<uint32_t> iidc2regmap::mask_up_to_highest(feature_id id) {
  std::array<uint32_t, low_values> values{};
  for (uint32_t i = 0; i < low_values; ++i) values[i] = i;
  std::optional<uint32_t> allowed = mask_of_values(id, values);
  // Zero has to leave here: countl_zero(0) is 32, and 31 - 32 would wrap to a huge shift count.
  if (!allowed || *allowed == 0) return std::nullopt;
  // Allowed values 0, 2 and 5 make the mask 0x25, so the highest is 5 and the result (2 << 5) - 1
  // = 0x3F, which also covers 1, 3 and 4.
  const uint32_t highest = low_values - 1 - static_cast<uint32_t>(std::countl_zero(*allowed));
  return highest == low_values - 1 ? UINT32_MAX : (2u << highest) - 1;
}

std::optional<uint32_t> iidc2regmap::get_user_gain_table_number_caps() {
  return mask_up_to_highest(feature_id::user_gain_table_number);
}

// Writes the control value and, when asked, waits for the camera to clear it; a failed read ends
// the wait as a failure.
bool iidc2regmap::start_and_wait(feature_id id, uint32_t value, int32_t writeTimeoutMs, bool wait, uint32_t limitMs) {
  if (!write_value(id, value, writeTimeoutMs)) return false;
  if (!wait) return true;
  std::optional<bool> done = poll_until(
      [this, id]() -> std::optional<bool> {
        std::optional<uint32_t> state = read_value(id);
        if (!state) return false;
        if (*state == control_done) return true;
        return std::nullopt;
      },
      control_poll_ms, limitMs);
  // No answer within limitMs leaves the optional empty, which counts as failure.
  return done.value_or(false);
}

// Type 5 writes 24 and type 6 writes 25, then the call blocks until the control value reads 0 or
// the wait ends. Any other type returns false without touching the camera.
bool iidc2regmap::run_user_gain_table_control(int32_t type) {
  for (const control_row& row : gain_table_commands) {
    if (row.type == type) {
      return start_and_wait(feature_id::user_gain_table_control, row.value, no_timeout, true, uncapped_control_wait_ms);
    }
  }
  return false;
}

std::optional<uint32_t> iidc2regmap::get_user_gain_table_control_caps() {
  std::optional<uint32_t> offered = mask_of_values(feature_id::user_gain_table_control, gain_table_cap_values);
  if (!offered || *offered == 0) return std::nullopt;
  uint32_t mask = 0;
  // Translates list positions into caps bits. If values 0 and 25 are offered, offered is 0b101 and
  // the mask becomes 0x1 | 0x20 = 0x21.
  for (size_t i = 0; i < gain_table_cap_bits.size(); ++i) {
    if ((*offered >> i) & 1u) mask |= gain_table_cap_bits[i];
  }
  return mask;
}

}  // namespace zyra
