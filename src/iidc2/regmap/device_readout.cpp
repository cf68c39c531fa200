// Device identity and status, cooling, readout, footers and stamps, the user area, compression and
// extraction data, buried data, the quadlet list and the subunits of a scanner unit.
#include <algorithm>
#include <bit>
#include <new>
#include <vector>

#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

// Turns typed calls into register reads and writes through helpers of iidc2regmap, naming the
// target by feature_id and checking or translating values against the constant tables below. Where
// the camera's numbers differ from the caller's, a table or a small offset maps between them, and
// an empty optional or false tells the caller that no usable answer exists. Several queries reload
// a feature before testing which values it allows, so that order matters. The subunit calls share
// one piece of camera state, the subunit selector: it is written first, the value register is used
// afterwards, and the selector is left where it was put.
constexpr std::array device_strings = {feature_id::device_vendor_name,      feature_id::device_model_name,
                                       feature_id::device_firmware_version, feature_id::device_id,
                                       feature_id::device_user_id,          feature_id::device_model_series_name,
                                       feature_id::device_model_nick_name,  feature_id::device_firmware_information,
                                       feature_id::device_limited_version,  feature_id::minimum_zyra_version,
                                       feature_id::original_model_name,     feature_id::sensor_info};
// The same number is written by reset_device and probed by get_device_reset_caps, so the two
// cannot drift apart.
constexpr uint32_t device_reset_value = 127;

// DEVICE STATUS ALL: the first of bits 0, 1 and 2 that is set names the status; else bit 3 or 0.
struct status_bit_row {
  uint32_t bit;
  uint32_t status;
};
// Row order is the priority, because the lookup stops at the first match: a register value of 0x6
// gives status 2, not 4.
constexpr std::array<status_bit_row, 3> device_status_bits = {{{0x1, 1}, {0x2, 2}, {0x4, 4}}};
constexpr uint32_t device_status_rest = 0x8;

// These tables have static storage, so a choice description built on the fly in a call can refer
// to them without a lifetime concern.
constexpr std::array<uint32_t, 3> three_choices = {0, 1, 2};
// COOLER STATUS: 0 to 2 are types 1 to 3, 32 to 47 are types 16 to 31.
constexpr uint32_t cooler_status_low = 3;
// Both ends of the upper block are inclusive, and subtracting the shift gives the type: 32 becomes
// 16 and 47 becomes 31. Raw values 3 to 31 lie between the blocks and have no type.
constexpr uint32_t cooler_status_first_high = 32;
constexpr uint32_t cooler_status_last_high = 47;
constexpr uint32_t cooler_status_high_shift = 16;
// Pairs a raw register value with the bit that reports it in a capability mask.
struct cap_row {
  uint32_t value;
  uint32_t bit;
};
// The low states use the bit one below their type, so raw 0 (type 1) is bit 0. The high states use
// the bit numbered like their type, so raw 32 (type 16) is bit 16. One shift formula therefore
// cannot replace the table.
constexpr std::array<cap_row, 5> cooler_status_caps = {{{0, 0x1}, {1, 0x2}, {2, 0x4}, {32, 0x10000}, {33, 0x20000}}};

constexpr std::array<uint32_t, 3> readout_speed_values = {1, 2, 3};
// The values are deliberately kept out of numeric order here; setter, getter and caps query all
// pass this one table, so they stay in step when it is edited.
constexpr std::array<uint32_t, 6> readout_directions = {0, 1, 8, 9, 2, 3};

// Keeps bits 0, 1, 2 and 6 of the inquiry register; the rest never reach the caller.
constexpr uint32_t footer_inquiry_bits = 0x47;
constexpr std::array<uint32_t, 2> footer_reset_bits = {0x1, 0x2};
// Ties together the raw register value, the type number handed to callers and the capability bit
// for one footer format.
struct format_row {
  uint32_t value;
  int32_t type;
  uint32_t cap;
};
// Raw values, types and bits do not follow one formula: 8 is type 2 with bit 1, while 126 is type
// 30 with bit 30.
constexpr std::array<format_row, 4> footer_formats = {
    {{0, 1, 0x1}, {8, 2, 0x2}, {126, 30, 0x40000000}, {127, 31, 0x80000000}}};
constexpr uint32_t image_attribute_bit = 0x1;

// The command written to start the transfer and the zero that reports its end go through the same
// register, extraction_write_data.
constexpr uint32_t extraction_start = 1;
constexpr int32_t extraction_timeout_ms = 15000;
constexpr uint32_t extraction_done = 0;
constexpr std::array<uint32_t, 2> extraction_busy_states = {8, 16};
// Reported in place of the raw 0. The raw states passed through unchanged are 8 and 16, so 1
// cannot be confused with them.
constexpr uint32_t extraction_idle_answer = 1;

// Bounds the counting loop only; selection accepts numbers up to the larger limit below.
constexpr uint32_t subunit_limit = 4;
constexpr uint32_t subunit_values = 32;
constexpr std::array<uint32_t, 4> pinhole_sizes = {0, 1, 2, 3};

}  // namespace

bool iidc2regmap::read_device_string(std::span<uint8_t, device_string_bytes> buffer, feature_id id) {
  // The list keeps this reader to known text features, so an id of another kind is refused before
  // its register entry is looked up.
  if (std::find(device_strings.begin(), device_strings.end(), id) == device_strings.end()) return false;
  return read_string(*feature(id), buffer);
}

bool iidc2regmap::write_device_limited_version(std::span<const uint8_t, limited_version_bytes> text) {
  return write_string(*feature(feature_id::device_limited_version), text);
}

bool iidc2regmap::reset_device() { return write_value(feature_id::device_reset, device_reset_value); }
bool iidc2regmap::get_device_reset_caps() const {
  // Being present is not enough: the feature must also allow the exact value that reset_device
  // writes.
  return has(feature_id::device_reset) && allows(feature_id::device_reset, device_reset_value);
}

std::optional<uint32_t> iidc2regmap::get_device_status() {
  std::optional<uint32_t> value = read_value(feature_id::device_status_all);
  if (!value) return std::nullopt;
  // Bits are tested one at a time, so 0x9 answers 1 and bit 3 is ignored as soon as a lower status
  // bit is set.
  for (const status_bit_row& row : device_status_bits) {
    if ((*value & row.bit) != 0) return row.status;
  }
  // Reached only with bits 0 to 2 clear, which leaves 8 or 0 as the answer: 0x18 gives 8 and 0x10
  // gives 0. Zero is a real status here, unlike the empty result of a failed read.
  return *value & device_status_rest;
}

bool iidc2regmap::is_configuration_pending() {
  if (!has(feature_id::configuration_status)) return false;
  std::optional<uint32_t> value = read_value(feature_id::configuration_status);
  // A failed read counts as not pending, so false does not prove that the camera answered.
  return value && *value != 0;
}

std::optional<uint32_t> iidc2regmap::get_software_dipsw() { return read_value(feature_id::software_dipsw_all); }
std::optional<double> iidc2regmap::get_conversion_coeff() { return get_value(feature_id::conversion_coeff); }
std::optional<double> iidc2regmap::get_conversion_offset() { return get_value(feature_id::conversion_offset); }
std::optional<double> iidc2regmap::get_conversion_coeff2() { return get_value(feature_id::conversion_coeff2); }
std::optional<double> iidc2regmap::get_conversion_offset2() { return get_value(feature_id::conversion_offset2); }
std::optional<double> iidc2regmap::get_conversion_base_electron() {
  return get_value(feature_id::conversion_base_electron);
}
bool iidc2regmap::has_conversion_factor() const {
  // Coefficient and offset are needed together; one without the other does not count as a usable
  // factor.
  return has(feature_id::conversion_coeff) && has(feature_id::conversion_offset);
}
bool iidc2regmap::has_conversion_factor2() const {
  // The second factor also depends on the base electron value, so three features must be present
  // instead of two.
  return has(feature_id::conversion_coeff2) && has(feature_id::conversion_offset2) &&
         has(feature_id::conversion_base_electron);
}

bool iidc2regmap::set_cooling_switch(int32_t type) {
  return set_choice({.id = feature_id::cooling_switch, .values = three_choices}, type);
}
std::optional<int32_t> iidc2regmap::get_cooling_switch() {
  return get_choice({.id = feature_id::cooling_switch, .values = three_choices});
}
std::optional<uint32_t> iidc2regmap::get_cooling_switch_caps() {
  return get_choice_caps({.id = feature_id::cooling_switch, .values = three_choices});
}
std::optional<double> iidc2regmap::get_temperature() { return get_value(feature_id::temperature_reading); }
std::optional<iidc2rangeinfo> iidc2regmap::get_temperature_range() {
  return get_range(feature_id::temperature_reading);
}
bool iidc2regmap::set_target_temperature(double celsius) { return set_value(feature_id::target_temperature, celsius); }
std::optional<double> iidc2regmap::get_target_temperature() { return get_value(feature_id::target_temperature); }
std::optional<iidc2rangeinfo> iidc2regmap::get_target_temperature_range() {
  return get_range(feature_id::target_temperature);
}
bool iidc2regmap::set_cooler_fan(int32_t type) { return set_choice(switch_of(feature_id::cooler_fan), type); }
std::optional<int32_t> iidc2regmap::get_cooler_fan() { return get_choice(switch_of(feature_id::cooler_fan)); }
std::optional<uint32_t> iidc2regmap::get_cooler_fan_caps() {
  return get_choice_caps(switch_of(feature_id::cooler_fan));
}
std::optional<int32_t> iidc2regmap::get_cooler_type() { return get_choice(switch_of(feature_id::cooler_type)); }

std::optional<int32_t> iidc2regmap::get_cooler_status() {
  std::optional<uint32_t> value = read_value(feature_id::cooler_status);
  if (!value) return std::nullopt;
  // Raw 0, 1 and 2 are shifted up by one, so a raw 2 is type 3 and the answer is never 0.
  if (*value < cooler_status_low) return static_cast<int32_t>(*value + 1);
  if (*value >= cooler_status_first_high && *value <= cooler_status_last_high) {
    return static_cast<int32_t>(*value - cooler_status_high_shift);
  }
  // A value outside both blocks, such as 3 or 48, looks the same to the caller as a failed read.
  return std::nullopt;
}

// A camera that reports no states answers its raw status instead.
std::optional<uint32_t> iidc2regmap::get_cooler_status_caps() {
  if (!has(feature_id::cooler_status)) return std::nullopt;
  // Refreshes the entry before the loop asks what it allows; testing first would judge the states
  // by the earlier entry.
  reload(feature_id::cooler_status);
  uint32_t mask = 0;
  // A camera that allows 0, 1 and 32 yields 0x1 | 0x2 | 0x10000 = 0x10003.
  for (const cap_row& row : cooler_status_caps) {
    if (allows(feature_id::cooler_status, row.value)) mask |= row.bit;
  }
  if (mask != 0) return mask;
  return read_value(feature_id::cooler_status);
}

bool iidc2regmap::set_readout_speed(int32_t speed) {
  return set_choice({.id = feature_id::readout_speed, .values = readout_speed_values}, speed);
}
std::optional<int32_t> iidc2regmap::get_readout_speed() {
  return get_choice({.id = feature_id::readout_speed, .values = readout_speed_values});
}
// Looks at the gate bit alone and does not test whether the feature is present.
bool iidc2regmap::has_readout_speed_bit30() const { return feature(feature_id::readout_speed)->has(inquiry_bit::gate); }

std::optional<iidc2regmap::readout_speeds> iidc2regmap::get_readout_speed_list() {
  std::optional<uint32_t> offered =
      mask_of_values(feature_id::readout_speed, readout_speed_values);  // bit 0 is speed 1
  // An empty mask must be turned away here: with no bit set, countr_zero would give 32 and the
  // first speed would come out as 33.
  if (!offered || *offered == 0) return std::nullopt;
  // The lowest set bit gives the slowest-numbered speed and the bit width the highest one: mask
  // 0b110 gives 2 and 3. A gap is not visible in the result, since 0b101 gives 1 and 3.
  const int32_t first = std::countr_zero(*offered) + 1;
  const int32_t highest = static_cast<int32_t>(std::bit_width(*offered));
  // With a single speed there is nothing to look up, so it is also the current one and the cache
  // is not touched.
  if (first == highest) return readout_speeds{.first = first, .highest = first, .several = false, .current = first};
  int32_t current = first;
  const iidc2feature& entry = *feature(feature_id::readout_speed);
  // Without this inquiry bit the current speed is not taken from the cache and stays at the first
  // offered one.
  if (entry.has(inquiry_bit::current_value)) {
    // Uses the cached value and does no register read here. std::get throws if the entry holds
    // another cache type, so readout_speed has to stay an enumeration feature.
    const uint32_t cached = std::get<enum_cache>(entry.cache).value;
    // Only a cached 2 or 3 is taken as it is; any other number, 0 included, is reported as speed
    // 1.
    current = cached == readout_speed_values[1] || cached == readout_speed_values[2] ? static_cast<int32_t>(cached)
                                                                                     : readout_speed_values[0];
  }
  return readout_speeds{.first = first, .highest = highest, .several = true, .current = current};
}

bool iidc2regmap::set_readout_direction(int32_t type) {
  return set_choice({.id = feature_id::readout_direction, .values = readout_directions}, type);
}
std::optional<int32_t> iidc2regmap::get_readout_direction() {
  return get_choice({.id = feature_id::readout_direction, .values = readout_directions});
}
std::optional<uint32_t> iidc2regmap::get_readout_direction_caps() {
  return get_choice_caps({.id = feature_id::readout_direction, .values = readout_directions});
}
bool iidc2regmap::set_readout_frequency(double value) { return set_value(feature_id::readout_frequency, value); }
std::optional<double> iidc2regmap::get_readout_frequency() { return get_value(feature_id::readout_frequency); }
std::optional<iidc2rangeinfo> iidc2regmap::get_readout_frequency_range() {
  return get_range(feature_id::readout_frequency);
}
bool iidc2regmap::set_mpp_drive(int32_t type) { return set_choice(switch_of(feature_id::mpp_drive), type); }
std::optional<int32_t> iidc2regmap::get_mpp_drive() { return get_choice(switch_of(feature_id::mpp_drive)); }
std::optional<uint32_t> iidc2regmap::get_mpp_drive_caps() { return get_choice_caps(switch_of(feature_id::mpp_drive)); }
bool iidc2regmap::set_confocal_scanmode(int32_t type) {
  return set_choice(switch_of(feature_id::confocal_scanmode), type);
}
std::optional<int32_t> iidc2regmap::get_confocal_scanmode() {
  return get_choice(switch_of(feature_id::confocal_scanmode));
}
// Answers whatever the camera offers, an empty mask included.
uint32_t iidc2regmap::get_confocal_scanmode_caps() {
  reload(feature_id::confocal_scanmode);
  uint32_t mask = 0;
  // Bit i stands for the i-th entry of switch_values, so reordering that table would change the
  // meaning of the mask.
  for (size_t i = 0; i < switch_values.size(); ++i) {
    if (allows(feature_id::confocal_scanmode, switch_values[i])) mask |= 1u << i;
  }
  return mask;
}

std::optional<uint32_t> iidc2regmap::get_footer_inquiry() {
  if (!has(feature_id::footer_inq_all)) return std::nullopt;
  reload(feature_id::footer_inq_all);
  std::optional<uint32_t> value = read_value(feature_id::footer_inq_all);
  // A register holding only other bits, such as 0x80, counts as no answer; 0xC1 is reduced to
  // 0x41.
  if (!value || (*value & footer_inquiry_bits) == 0) return std::nullopt;
  return *value & footer_inquiry_bits;
}
std::optional<uint32_t> iidc2regmap::get_footer_size() { return read_value(feature_id::footer_size); }
bool iidc2regmap::set_camera_stamp(double value) { return set_value(feature_id::camera_stamp, value); }
std::optional<double> iidc2regmap::get_camera_stamp() { return get_value(feature_id::camera_stamp); }
std::optional<iidc2rangeinfo> iidc2regmap::get_camera_stamp_range() { return get_range(feature_id::camera_stamp); }

// The write goes out even when the camera can reset none of the bits asked for.
bool iidc2regmap::reset_footer(uint32_t requestedBits) {
  const iidc2feature* entry = present_feature(feature_id::footer_reset_all);
  if (entry == nullptr) return false;
  // The cached mask says which bits the camera can reset. Reading it this way requires
  // footer_reset_all to be a bit field feature, otherwise std::get throws.
  const uint32_t mask = std::get<bitfield_cache>(entry->cache).mask;
  uint32_t value = 0;
  for (uint32_t bit : footer_reset_bits) {
    // A bit is written only if it was requested, is one of the two known reset bits and is in the
    // camera's mask.
    if ((requestedBits & bit) != 0 && (mask & bit) != 0) value |= bit;
  }
  const bool written = write_value(feature_id::footer_reset_all, value);
  // Success means that every requested bit went out. Asking for 0x3 with a mask of 0x1 writes 0x1
  // and returns false, although that reset was sent; asking for 0 writes 0 and can succeed.
  return written && value == requestedBits;
}

std::optional<int32_t> iidc2regmap::get_footer_format() {
  std::optional<uint32_t> value = read_value(feature_id::footer_format);
  for (const format_row& row : footer_formats) {
    // Compares a number with an optional: after a failed read the optional is empty, equals no
    // row, and the loop falls through to the empty result.
    if (row.value == value) return row.type;
  }
  return std::nullopt;
}
std::optional<uint32_t> iidc2regmap::get_footer_format_caps() {
  if (!has(feature_id::footer_format)) return std::nullopt;
  reload(feature_id::footer_format);
  uint32_t mask = 0;
  for (const format_row& row : footer_formats) {
    // Allowing raw values 0 and 126 gives 0x1 | 0x40000000 = 0x40000001.
    if (allows(feature_id::footer_format, row.value)) mask |= row.cap;
  }
  if (mask == 0) return std::nullopt;
  return mask;
}
bool iidc2regmap::set_footer_mode(int32_t type) { return set_choice(switch_of(feature_id::footer_mode), type); }
std::optional<int32_t> iidc2regmap::get_footer_mode() { return get_choice(switch_of(feature_id::footer_mode)); }
std::optional<uint32_t> iidc2regmap::get_footer_mode_caps() {
  return get_choice_caps(switch_of(feature_id::footer_mode));
}
std::optional<uint32_t> iidc2regmap::get_image_attribute() {
  if (!has(feature_id::image_attribute_all)) return std::nullopt;
  reload(feature_id::image_attribute_all);
  std::optional<uint32_t> value = read_value(feature_id::image_attribute_all);
  if (!value) return std::nullopt;
  // Zero is a valid answer here, meaning the bit is clear; only an absent feature or a failed read
  // gives an empty optional.
  return *value & image_attribute_bit;
}

bool iidc2regmap::write_user_area(std::span<const uint8_t> data) {
  return write_string(*feature(feature_id::write_user_area), data);
}

// Clears by overwriting: a zero-filled buffer of the length cached for the feature goes through
// the same string write as write_user_area.
bool iidc2regmap::clear_user_area() {
  iidc2feature* entry = present_feature(feature_id::write_user_area);
  if (entry == nullptr) return false;
  const uint32_t length = std::get<chain_cache>(entry->cache).length;
  std::vector<uint8_t> zeros;
  // The length comes from the register entry, so a failed allocation is reported as false instead
  // of letting the exception reach the caller.
  try {
    zeros.assign(length, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return write_string(*entry, zeros);
}

bool iidc2regmap::set_compression_mode(int32_t type) {
  // Changes go through set_format_choice, as for the extraction mode, while the other choices in
  // this file use set_choice. Reading back uses the ordinary get_choice.
  return set_format_choice(switch_of(feature_id::compression_mode), type);
}
std::optional<int32_t> iidc2regmap::get_compression_mode() {
  return get_choice(switch_of(feature_id::compression_mode));
}
std::optional<uint32_t> iidc2regmap::get_compression_mode_caps() {
  return get_choice_caps(switch_of(feature_id::compression_mode));
}
bool iidc2regmap::set_extraction_mode(int32_t type) {
  return set_format_choice(switch_of(feature_id::extraction_mode), type);
}
std::optional<int32_t> iidc2regmap::get_extraction_mode() { return get_choice(switch_of(feature_id::extraction_mode)); }
std::optional<uint32_t> iidc2regmap::get_extraction_mode_caps() {
  return get_choice_caps(switch_of(feature_id::extraction_mode));
}
bool iidc2regmap::has_extraction_mode() const { return has(feature_id::extraction_mode); }

// Data, its line span, the write command, then the camera's answer: 0 once it took the data.
bool iidc2regmap::write_extraction_data(std::span<const uint8_t> data, double startLine, double lineCount) {
  // The && chain fixes the order and stops at the first failure, so the start command is never
  // sent unless data, start line and line count were all written. Nothing is rolled back: a late
  // failure leaves the earlier registers changed.
  return write_string(*feature(feature_id::extraction_set_data), data) &&
         set_value(feature_id::extraction_start_line_index, startLine) &&
         set_value(feature_id::extraction_write_line_count, lineCount) &&
         write_value(feature_id::extraction_write_data, extraction_start, extraction_timeout_ms) &&
         read_value(feature_id::extraction_write_data) == extraction_done;
}

std::optional<uint32_t> iidc2regmap::get_extraction_write_status() {
  std::optional<uint32_t> value = read_value(feature_id::extraction_write_data);
  if (!value) return std::nullopt;
  // Maps raw 0 to 1, passes 8 and 16 through, and treats everything else as no answer, a raw 1
  // included.
  if (*value == extraction_done) return extraction_idle_answer;
  if (std::find(extraction_busy_states.begin(), extraction_busy_states.end(), *value) != extraction_busy_states.end()) {
    return value;
  }
  return std::nullopt;
}
std::optional<iidc2rangeinfo> iidc2regmap::get_extraction_start_line_range() {
  return get_range(feature_id::extraction_start_line_index);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_extraction_line_count_range() {
  return get_range(feature_id::extraction_write_line_count);
}
std::optional<uint32_t> iidc2regmap::get_header_size() { return read_value(feature_id::header_size); }

bool iidc2regmap::set_buried_data_mode(int32_t type) {
  return set_choice(switch_of(feature_id::buried_data_mode), type);
}
std::optional<int32_t> iidc2regmap::get_buried_data_mode() {
  return get_choice(switch_of(feature_id::buried_data_mode));
}
std::optional<uint32_t> iidc2regmap::get_buried_data_mode_caps() {
  return get_choice_caps(switch_of(feature_id::buried_data_mode));
}

bool iidc2regmap::set_abandon_quadlets(std::span<const uint32_t> values) {
  return set_int_list(*feature(feature_id::abandon_quadlets), values);
}

bool iidc2regmap::subunit_selectable(uint32_t subunit) const {
  // The range test comes first, so numbers of 32 and above never reach the allowed-value lookup.
  return subunit < subunit_values && allows(feature_id::subunit_selector, subunit);
}

// Moves the selector and leaves it there. Later accesses to subunit features refer to this subunit
// until another selection, so each per-subunit call selects again before it touches its register.
bool iidc2regmap::select_subunit(uint32_t subunit) {
  return subunit_selectable(subunit) && write_value(feature_id::subunit_selector, subunit);
}

std::optional<uint32_t> iidc2regmap::get_subunit_count() {
  if (!has(feature_id::subunit_selector)) return std::nullopt;
  uint32_t count = 0;
  // Checks numbers 0 to 3 and counts those that can be selected. The count does not promise
  // consecutive numbers: with only 0 and 2 selectable it is 2.
  for (uint32_t subunit = 0; subunit < subunit_limit; ++subunit) count += subunit_selectable(subunit) ? 1 : 0;
  // No selectable subunit is reported as no answer, so a returned count is between 1 and 4.
  if (count == 0) return std::nullopt;
  return count;
}

bool iidc2regmap::read_subunit_string(std::span<uint8_t> buffer, feature_id id, uint32_t subunit) {
  if (id != feature_id::device_model_name_subunit && id != feature_id::device_id_subunit) return false;
  iidc2feature& entry = *feature(id);
  // The gate bit is tested before the selection, so a refused feature leaves the camera's selector
  // untouched.
  if (!entry.has(inquiry_bit::gate) || !select_subunit(subunit)) return false;
  // Must follow the selection, so that the entry is refreshed for the chosen subunit before its
  // string is read.
  reload(entry);
  return read_string(entry, buffer);
}

// Tests presence first, so asking for an absent feature does not move the selector.
bool iidc2regmap::select_subunit_for(feature_id id, uint32_t subunit) { return has(id) && select_subunit(subunit); }

// The subunit features answer ranges only with the gate bit.
std::optional<iidc2rangeinfo> iidc2regmap::gated_range(feature_id id) {
  if (!has(id) || !feature(id)->has(inquiry_bit::gate)) return std::nullopt;
  return get_range(id);
}

bool iidc2regmap::set_laser_power(double value, uint32_t subunit) {
  // Selection must succeed before the value is written; otherwise the power could be set on
  // whichever subunit was selected earlier.
  return select_subunit_for(feature_id::laser_power, subunit) && set_value(feature_id::laser_power, value);
}
std::optional<double> iidc2regmap::get_laser_power(uint32_t subunit) {
  if (!select_subunit_for(feature_id::laser_power, subunit)) return std::nullopt;
  return get_value(feature_id::laser_power);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_laser_power_range(uint32_t subunit) {
  if (!select_subunit_for(feature_id::laser_power, subunit)) return std::nullopt;
  // Here the selector has already moved when the gate bit is tested, so an empty range can still
  // leave a new subunit selected.
  return gated_range(feature_id::laser_power);
}
bool iidc2regmap::set_pmt_gain(double value, uint32_t subunit) {
  return select_subunit_for(feature_id::pmt_gain, subunit) && set_value(feature_id::pmt_gain, value);
}
std::optional<double> iidc2regmap::get_pmt_gain(uint32_t subunit) {
  if (!select_subunit_for(feature_id::pmt_gain, subunit)) return std::nullopt;
  return get_value(feature_id::pmt_gain);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_pmt_gain_range(uint32_t subunit) {
  if (!select_subunit_for(feature_id::pmt_gain, subunit)) return std::nullopt;
  return gated_range(feature_id::pmt_gain);
}
std::optional<int32_t> iidc2regmap::get_pinhole_size(uint32_t subunit) {
  if (!select_subunit_for(feature_id::pinhole_size, subunit)) return std::nullopt;
  return get_choice({.id = feature_id::pinhole_size, .values = pinhole_sizes});
}
std::optional<uint32_t> iidc2regmap::get_pinhole_size_caps(uint32_t subunit) {
  // Presence and gate bit are both checked ahead of the selection, unlike in the laser and PMT
  // range queries, so a refusal here does not change the selected subunit.
  if (!has(feature_id::pinhole_size) || !feature(feature_id::pinhole_size)->has(inquiry_bit::gate)) {
    return std::nullopt;
  }
  if (!select_subunit(subunit)) return std::nullopt;
  return get_choice_caps({.id = feature_id::pinhole_size, .values = pinhole_sizes});
}
std::optional<double> iidc2regmap::get_channel_width() { return get_value(feature_id::channel_width); }
// The channel queries take no subunit and do not write the selector; only the gate rule is shared
// with the subunit features.
std::optional<iidc2rangeinfo> iidc2regmap::get_channel_width_range() { return gated_range(feature_id::channel_width); }
std::optional<iidc2rangeinfo> iidc2regmap::get_channel_height_range() {
  return gated_range(feature_id::channel_height);
}

}  // namespace zyra
