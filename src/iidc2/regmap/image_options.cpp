// Reversal, test patterns and the smaller image options of the image format group.
#include <bit>

#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

constexpr uint32_t reverse_bit = 0x1;

// Test pattern types 1 to 9 and 1000: the pattern and whether it is inverted.
struct test_pattern_row {
  int32_t type;
  uint32_t pattern;
  uint32_t inverter;
};
constexpr uint32_t inverter_untouched = 0xFFFFFFFFu;  // the camera's own inverter setting
constexpr int32_t camera_pattern_type = 1000;
// Patterns 125, 16, 33 and 127 have two rows each, plain and inverted. Pattern 0 has only a plain
// row, and get_test_pattern allows for that by ignoring the inverter there.
constexpr std::array<test_pattern_row, 10> test_patterns = {{{1, 0, 0},
                                                             {2, 125, 0},
                                                             {3, 125, 1},
                                                             {4, 16, 0},
                                                             {5, 16, 1},
                                                             {6, 33, 0},
                                                             {7, 33, 1},
                                                             {8, 127, 0},
                                                             {9, 127, 1},
                                                             {camera_pattern_type, 120, inverter_untouched}}};
// Caps bits of the patterns, and of the inverter.
constexpr std::array<uint32_t, 5> plain_patterns = {0, 125, 16, 33, 127};
constexpr uint32_t camera_pattern = 120;
// Bits 20 and 24 for the camera pattern and the inverter lie well above bits 0 to 4, which
// mask_of_values fills from plain_patterns, so the three sources cannot collide.
constexpr uint32_t camera_pattern_cap = 0x100000;
constexpr uint32_t inverter_cap = 0x1000000;
constexpr uint32_t inverted = 1;

constexpr uint32_t zigzag_config_values = 16;
constexpr uint32_t byte_bits = 8;
constexpr uint32_t low_byte = 0xFF;

constexpr uint32_t output_channels = 4;
constexpr uint32_t channel_bits = 0xF;
// The top bit keeps this answer apart from both_states, which uses bits 0 and 1 for types 1 and 2.
constexpr uint32_t fixed_channel = 0x80000000u;
constexpr uint32_t both_states = 0x3;

}  // namespace

std::optional<int32_t> iidc2regmap::get_reverse_x() {
  std::optional<uint32_t> value = read_value(feature_id::reverse_x);
  if (!value) return std::nullopt;
  // Only bit 0 counts, so a register value of 3 still answers type 2 and a value of 2 answers type
  // 1.
  return static_cast<int32_t>((*value & reverse_bit) + 1);
}

bool iidc2regmap::set_reverse_x(int32_t type) {
  constexpr int32_t reversed = 2;
  // Type 2 sets the bit and any other type clears it.
  return change_bit(feature_id::reverse_x, reverse_bit, type == reversed);
}

// Either both states are on offer or there is no answer; a camera that does not offer the bit
// gives nullopt, not a mask with one state.
std::optional<uint32_t> iidc2regmap::get_reverse_x_caps() {
  std::optional<uint32_t> mask = reloaded_bitmask(feature_id::reverse_x);
  if (!mask || (*mask & reverse_bit) == 0) return std::nullopt;
  return both_states;
}

// Reversed in Y answers 3, never 2.
std::optional<int32_t> iidc2regmap::get_reverse_y() {
  constexpr int32_t normal = 1;
  constexpr int32_t reversed = 3;
  std::optional<uint32_t> value = read_value(feature_id::reverse_y);
  if (!value) return std::nullopt;
  // The same register bit as for X, but with its own type numbers, so the + 1 used in
  // get_reverse_x cannot be used here.
  return (*value & reverse_bit) != 0 ? reversed : normal;
}

bool iidc2regmap::set_test_pattern(int32_t type) {
  const test_pattern_row* row = nullptr;
  for (const test_pattern_row& candidate : test_patterns) {
    if (candidate.type == type) row = &candidate;
  }
  // An unknown type or an absent feature ends here, before anything is written.
  if (row == nullptr || !has(feature_id::test_pattern)) return false;
  // Read before the write so that the old pattern can return if the inverter refuses its value.
  const std::optional<uint32_t> old = read_value(feature_id::test_pattern);
  if (!write_value(feature_id::test_pattern, row->pattern)) return false;
  const iidc2feature* inverter = feature(feature_id::test_pattern_inverter);
  // The inverter is optional: where it is absent or read-only, the pattern alone decides the
  // result.
  if (!inverter->present() || !inverter->has(inquiry_bit::writable)) return true;
  if (write_value(feature_id::test_pattern_inverter, row->inverter)) return true;
  // If the old pattern could not be read there is nothing to put back, and the new one stays
  // although the call fails.
  if (old) write_value(feature_id::test_pattern, *old);
  return false;
}

std::optional<int32_t> iidc2regmap::get_test_pattern() {
  // An inverter that is absent or cannot be read counts as not inverted.
  const bool isInverted =
      has(feature_id::test_pattern_inverter) && read_value(feature_id::test_pattern_inverter) == inverted;
  std::optional<uint32_t> pattern = read_value(feature_id::test_pattern);
  if (!pattern) return std::nullopt;
  // Has to come before the loop: the camera pattern's row holds inverter_untouched, which never
  // equals the 0 or 1 compared there.
  if (*pattern == camera_pattern) return camera_pattern_type;
  for (const test_pattern_row& row : test_patterns) {
    // Pattern 16 with the inverter on matches type 5, and with it off type 4. Pattern 0 is
    // compared as plain even when the inverter is on, so it always answers type 1.
    if (row.pattern == *pattern && row.inverter == (isInverted && row.pattern != 0 ? inverted : 0)) return row.type;
  }
  return std::nullopt;
}

std::optional<uint32_t> iidc2regmap::get_test_pattern_caps() {
  std::optional<uint32_t> mask = mask_of_values(feature_id::test_pattern, plain_patterns);
  if (!mask) return std::nullopt;
  if (allows(feature_id::test_pattern, camera_pattern)) *mask |= camera_pattern_cap;
  // Tested before the inverter bit is added, so an inverter with no usable pattern does not count
  // as support.
  if (*mask == 0) return std::nullopt;
  const iidc2feature* inverter = feature(feature_id::test_pattern_inverter);
  // The bit needs an inverter that is present, writable and accepts 1. Patterns 0 and 16, the
  // camera pattern and such an inverter together give 0x1 | 0x4 | 0x100000 | 0x1000000 =
  // 0x1100005.
  if (inverter->present() && inverter->has(inquiry_bit::writable) &&
      allows(feature_id::test_pattern_inverter, inverted)) {
    *mask |= inverter_cap;
  }
  return mask;
}

bool iidc2regmap::set_test_pattern_parameter(double value) {
  return set_value(feature_id::test_pattern_additional_parameter, value);
}
std::optional<double> iidc2regmap::get_test_pattern_parameter() {
  return get_value(feature_id::test_pattern_additional_parameter);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_test_pattern_parameter_range() {
  return get_range(feature_id::test_pattern_additional_parameter);
}
bool iidc2regmap::has_test_pattern_parameter() const { return has(feature_id::test_pattern_additional_parameter); }

bool iidc2regmap::set_zigzag_correction(int32_t type) {
  return set_choice(switch_of(feature_id::zigzag_correction), type);
}
std::optional<int32_t> iidc2regmap::get_zigzag_correction() {
  return get_choice(switch_of(feature_id::zigzag_correction));
}
std::optional<uint32_t> iidc2regmap::get_zigzag_correction_caps() {
  return get_choice_caps(switch_of(feature_id::zigzag_correction));
}
bool iidc2regmap::has_zigzag_correction() const { return has(feature_id::zigzag_correction); }

// Takes the register value itself, not a type number as set_zigzag_correction does.
bool iidc2regmap::set_zigzag_sensor_config(uint32_t value) {
  return write_value(feature_id::zigzag_sensor_configuration_selector, value);
}

// For each of the two low bytes: every bit from the byte's first up to its highest allowed one.
std::optional<uint32_t> iidc2regmap::get_zigzag_sensor_config_caps() {
  std::array<uint32_t, zigzag_config_values> values{};
  // Value i sits at position i, so bit i of the mask is simply value i. The 16 values fill exactly
  // the two bytes split below.
  for (uint32_t i = 0; i < values.size(); ++i) values[i] = i;
  std::optional<uint32_t> allowed = mask_of_values(feature_id::zigzag_sensor_configuration_selector, values);
  if (!allowed) return std::nullopt;
  uint32_t mask = 0;
  // Each byte is filled on its own. Allowed bits 0x0204 give 0x07 from the low byte, whose highest
  // bit is 2, and 0x0300 from the next one, whose highest is 1: 0x0307 in all.
  for (uint32_t shift : {0u, byte_bits}) {
    const uint32_t byteCaps = (*allowed >> shift) & low_byte;
    // An empty byte must be skipped: countl_zero would return 8, 7 - 8 would wrap, and the loop
    // below would have no reachable end.
    if (byteCaps == 0) continue;
    // The cast to uint8_t makes countl_zero count within 8 bits; on the 32-bit value it would
    // return 24 more.
    const uint32_t highest = byte_bits - 1 - static_cast<uint32_t>(std::countl_zero(static_cast<uint8_t>(byteCaps)));
    for (uint32_t bit = 0; bit <= highest; ++bit) mask |= 1u << (bit + shift);
  }
  if (mask == 0) return std::nullopt;
  return mask;
}
bool iidc2regmap::has_zigzag_sensor_config() const { return has(feature_id::zigzag_sensor_configuration_selector); }

// The line period follows the full well mode.
bool iidc2regmap::set_high_full_well_mode(int32_t type) {
  // The result is kept in a variable so that the line period can be reloaded before returning. The
  // reload runs after a failure as well.
  const bool committed = set_format_choice(switch_of(feature_id::high_full_well_mode), type);
  reload(feature_id::line_period);
  return committed;
}
std::optional<int32_t> iidc2regmap::get_high_full_well_mode() {
  return get_choice(switch_of(feature_id::high_full_well_mode));
}
std::optional<uint32_t> iidc2regmap::get_high_full_well_mode_caps() {
  return get_choice_caps(switch_of(feature_id::high_full_well_mode));
}
bool iidc2regmap::has_high_full_well_mode() const { return has(feature_id::high_full_well_mode); }

bool iidc2regmap::set_scanlines(double value) {
  // The commit runs only after an accepted write, and both must succeed. Zoom below is written
  // without a commit.
  return set_value(feature_id::scanlines, value) && apply_image_format();
}
std::optional<double> iidc2regmap::get_scanlines() { return get_value(feature_id::scanlines); }
std::optional<iidc2rangeinfo> iidc2regmap::get_scanlines_range() { return get_range(feature_id::scanlines); }

bool iidc2regmap::set_zoom(double value) { return set_value(feature_id::zoom, value); }
std::optional<double> iidc2regmap::get_zoom() { return get_value(feature_id::zoom); }
std::optional<iidc2rangeinfo> iidc2regmap::get_zoom_range() { return get_range(feature_id::zoom); }

std::optional<uint32_t> iidc2regmap::get_output_channel_count() {
  std::optional<uint32_t> value = read_value(feature_id::output_channel_enable_all);
  if (!value) return std::nullopt;
  // Counts enabled channels, so the register value 0b1011 gives 3. The mask drops the bits above
  // the four channels, which would otherwise be counted.
  return static_cast<uint32_t>(std::popcount(*value & channel_bits));
}

bool iidc2regmap::set_output_channel_enable(int32_t type, uint32_t channel) {
  constexpr int32_t enabled = 2;
  // Channels count from 0 to 3. The check comes before the shift, which would be undefined for 32
  // or more.
  if (channel >= output_channels) return false;
  // Channel 2 uses bit 0x4. Type 2 enables the channel and any other type disables it.
  return change_bit(feature_id::output_channel_enable_all, 1u << channel, type == enabled);
}

std::optional<int32_t> iidc2regmap::get_output_channel_enable(uint32_t channel) {
  if (channel >= output_channels) return std::nullopt;
  std::optional<uint32_t> value = read_value(feature_id::output_channel_enable_all);
  if (!value) return std::nullopt;
  // Answers 1 for off and 2 for on, the same numbers the setter takes. With a register value of
  // 0x5, channel 0 answers 2 and channel 1 answers 1.
  return static_cast<int32_t>(((*value >> channel) & 1u) + 1);
}

// A channel the camera keeps fixed answers so, with success.
std::optional<uint32_t> iidc2regmap::get_output_channel_enable_caps(uint32_t channel) {
  if (channel >= output_channels) return std::nullopt;
  std::optional<uint32_t> mask = reloaded_bitmask(feature_id::output_channel_enable_all);
  if (!mask) return std::nullopt;
  // A channel whose bit the camera offers can take both types. One whose bit is missing answers
  // fixed_channel, while nullopt is kept for a bad channel number or a mask that could not be
  // loaded.
  return (*mask >> channel) & 1u ? both_states : fixed_channel;
}

}  // namespace zyra
