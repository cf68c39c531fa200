// Acquisition commands and state, frame and line timing, exposure, frame bundles and line numbers.
// The acquisition state decides which entries are read again while frames flow.
#include "base/whole_number.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

// Commands 2, 8, 9 and 10; each register value becomes the acquisition state.
struct acquisition_command_row {
  int32_t command;
  uint32_t value;
};
constexpr std::array<acquisition_command_row, 4> acquisition_commands = {
    {{2, acquisition_stopped}, {8, acquisition_continuous}, {9, acquisition_multi}, {10, acquisition_buffered}}};

// Caps bits of the acquisition command, by register value.
struct command_cap_row {
  uint32_t value;
  uint32_t bit;
};
constexpr std::array<command_cap_row, 5> command_caps = {{{0, 0x1},
                                                          {acquisition_stopped, 0x2},
                                                          {acquisition_continuous, 0x100},
                                                          {acquisition_multi, 0x200},
                                                          {acquisition_expanded, 0x800}}};
constexpr uint32_t buffered_cap = 0x400;  // also needs IMAGE BUFFER MODE

constexpr int32_t control_off = 1;
constexpr int32_t control_on = 2;
constexpr uint32_t control_caps_base = 2;  // plus 1 when the control byte exists

constexpr uint32_t bundle_off_cap = 0x1;  // the caps bit of value 0

}  // namespace

bool iidc2regmap::send_acquisition_command(int32_t command, bool skipWrite) {
  for (const acquisition_command_row& row : acquisition_commands) {
    if (row.command != command) continue;
    if (!allows(feature_id::acquisition_command, row.value)) return false;
    if (!skipWrite && !write_value(feature_id::acquisition_command, row.value)) return false;
    m_acqState = static_cast<int32_t>(row.value);
    return true;
  }
  return false;
}

// A mask of register values, not of types.
std::optional<uint32_t> iidc2regmap::get_acquisition_command_caps() {
  reload(feature_id::acquisition_command);
  if (!has(feature_id::acquisition_command)) return std::nullopt;
  uint32_t mask = 0;
  for (const command_cap_row& row : command_caps) {
    if (allows(feature_id::acquisition_command, row.value)) mask |= row.bit;
  }
  if (allows(feature_id::acquisition_command, acquisition_buffered) && has(feature_id::image_buffer_mode)) {
    mask |= buffered_cap;
  }
  if (mask == 0) return std::nullopt;
  return mask;
}

bool iidc2regmap::set_acquisition_frame_count(double count) {
  const iidc2feature* entry = present_feature(feature_id::acquisition_frame_count);
  if (entry == nullptr) return false;
  std::optional<iidc2rangeinfo> range = get_numeric_range(*entry);
  if (!range || count < range->minimum || count > range->maximum) return false;
  return set_value(feature_id::acquisition_frame_count, count);
}

std::optional<double> iidc2regmap::get_frame_interval() { return get_value(feature_id::acquisition_frame_interval); }

std::optional<double> iidc2regmap::get_frame_interval_scale() const {
  const iidc2feature* entry = feature(feature_id::acquisition_frame_interval);
  return std::get<numeric_cache>(entry->cache).scale.scale;
}

std::optional<iidc2rangeinfo> iidc2regmap::get_frame_interval_range() const {
  return get_numeric_range(*feature(feature_id::acquisition_frame_interval));
}

// With lines bundled into frames, the camera's limit is per line.
std::optional<double> iidc2regmap::get_min_frame_interval() {
  const iidc2feature& entry = *feature(feature_id::acquisition_frame_interval);
  if (!entry.present()) return std::nullopt;
  const numeric_scale& scale = std::get<numeric_cache>(entry.cache).scale;
  const double factor = scale.stepOverride >= 1 ? 1.0 : scale.scale;
  double minimum = std::min(scale.limitA * factor, scale.limitB * factor);
  if (m_optionFlags2.has(map_option2::line_bundle_interval)) {
    if (std::optional<iidc2rect> rect = get_image_rect(); rect && rect->vsize != 0) minimum *= rect->vsize;
  }
  return minimum;
}

bool iidc2regmap::enable_line_bundle_mode() {
  const bool before = m_optionFlags2.has(map_option2::line_bundle_interval);
  m_optionFlags2.set(map_option2::line_bundle_interval);
  return before;
}

bool iidc2regmap::set_line_rate(double value) { return set_value(feature_id::acquisition_line_rate, value); }
std::optional<double> iidc2regmap::get_line_rate() { return get_value(feature_id::acquisition_line_rate); }
std::optional<iidc2rangeinfo> iidc2regmap::get_line_rate_range() {
  return get_range(feature_id::acquisition_line_rate);
}
bool iidc2regmap::is_line_rate_writable() { return is_writable(feature_id::acquisition_line_rate); }
bool iidc2regmap::set_line_interval(double value) { return set_value(feature_id::acquisition_line_interval, value); }
std::optional<double> iidc2regmap::get_line_interval() { return get_value(feature_id::acquisition_line_interval); }
std::optional<iidc2rangeinfo> iidc2regmap::get_line_interval_range() {
  return get_range(feature_id::acquisition_line_interval);
}
bool iidc2regmap::is_line_interval_writable() { return is_writable(feature_id::acquisition_line_interval); }
bool iidc2regmap::set_line_speed(double value) { return set_value(feature_id::acquisition_line_speed, value); }
std::optional<double> iidc2regmap::get_line_speed() { return get_value(feature_id::acquisition_line_speed); }
std::optional<iidc2rangeinfo> iidc2regmap::get_line_speed_range() {
  return get_range(feature_id::acquisition_line_speed);
}
bool iidc2regmap::is_line_speed_writable() { return is_writable(feature_id::acquisition_line_speed); }
bool iidc2regmap::set_internal_buffer_frame_count(double value) {
  return set_value(feature_id::internal_buffer_frame_count, value);
}
std::optional<double> iidc2regmap::get_internal_buffer_frame_count() {
  return get_value(feature_id::internal_buffer_frame_count);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_internal_buffer_frame_count_range() {
  return get_range(feature_id::internal_buffer_frame_count);
}

bool iidc2regmap::set_exposure_time(double seconds, bool reloadFirst) {
  if (reloadFirst) reload(feature_id::exposure_time);
  return set_value(feature_id::exposure_time, seconds);
}
std::optional<double> iidc2regmap::get_exposure_time() { return get_value(feature_id::exposure_time); }
std::optional<iidc2rangeinfo> iidc2regmap::get_exposure_time_range() { return get_range(feature_id::exposure_time); }
bool iidc2regmap::is_exposure_time_writable() { return is_writable(feature_id::exposure_time); }

std::optional<int32_t> iidc2regmap::get_exposure_time_denominator() const {
  return std::get<numeric_cache>(feature(feature_id::exposure_time)->cache).scale.denominator;
}

// The on/off control byte of the exposure features, where the inquiry word offers it.
bool iidc2regmap::set_control_switch(feature_id id, int32_t type) {
  iidc2feature* entry = present_feature(id);
  if (entry == nullptr || !entry->has(inquiry_bit::control_byte)) return false;
  if (type != control_off && type != control_on) return false;
  return write_feature_control(*entry, type == control_on ? 1 : 0);
}

std::optional<int32_t> iidc2regmap::get_control_switch(feature_id id) {
  iidc2feature* entry = present_feature(id);
  if (entry == nullptr || !entry->has(inquiry_bit::control_byte)) return std::nullopt;
  std::optional<uint8_t> control = read_feature_control(*entry);
  if (!control) return std::nullopt;
  return *control != 0 ? control_on : control_off;
}

std::optional<uint32_t> iidc2regmap::get_control_switch_caps(feature_id id) {
  iidc2feature* entry = present_feature(id);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  return control_caps_base + (entry->has(inquiry_bit::control_byte) ? 1u : 0u);
}

bool iidc2regmap::set_exposure_time_control(int32_t type) {
  return set_control_switch(feature_id::exposure_time, type);
}
std::optional<int32_t> iidc2regmap::get_exposure_time_control() {
  return get_control_switch(feature_id::exposure_time);
}
std::optional<uint32_t> iidc2regmap::get_exposure_time_control_caps() {
  return get_control_switch_caps(feature_id::exposure_time);
}

bool iidc2regmap::set_exposure_time_element(double seconds, uint32_t index, bool reloadFirst) {
  iidc2feature& entry = *feature(feature_id::array_of_exposure_time);
  if (reloadFirst) reload(entry);
  return set_array_element(entry, seconds, index);
}
std::optional<double> iidc2regmap::get_exposure_time_element(uint32_t index) {
  return get_array_element(*feature(feature_id::array_of_exposure_time), index);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_exposure_time_element_range(uint32_t index) {
  iidc2feature& entry = *feature(feature_id::array_of_exposure_time);
  reload(entry);
  return get_array_range(entry, index);
}
std::optional<uint32_t> iidc2regmap::get_exposure_time_array_count() const {
  const iidc2feature& entry = *feature(feature_id::array_of_exposure_time);
  if (!entry.present()) return std::nullopt;
  return std::get<array_cache>(entry.cache).dimensions[0];
}
bool iidc2regmap::set_exposure_array_control(int32_t type) {
  return set_control_switch(feature_id::array_of_exposure_time, type);
}
std::optional<int32_t> iidc2regmap::get_exposure_array_control() {
  return get_control_switch(feature_id::array_of_exposure_time);
}
std::optional<uint32_t> iidc2regmap::get_exposure_array_control_caps() {
  return get_control_switch_caps(feature_id::array_of_exposure_time);
}

std::optional<double> iidc2regmap::get_exposure_delay() { return get_value(feature_id::exposure_delay); }
std::optional<iidc2rangeinfo> iidc2regmap::get_exposure_delay_range() { return get_range(feature_id::exposure_delay); }
std::optional<double> iidc2regmap::get_sensor_readout_time() { return get_value(feature_id::sensor_readout_time); }
std::optional<double> iidc2regmap::get_exposure_time_offset() { return get_value(feature_id::exposure_time_offset); }
std::optional<double> iidc2regmap::get_timeout_period() { return get_value(feature_id::timeout_period); }

std::optional<double> iidc2regmap::get_line_period_denominator() {
  iidc2feature* entry = present_feature(feature_id::line_period);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  return std::get<numeric_cache>(entry->cache).scale.denominator;
}

bool iidc2regmap::set_roi_switching_frame_count(double value, uint32_t index) {
  return set_array_element(*feature(feature_id::array_of_roi_switching_frame_count), value, index);
}
std::optional<double> iidc2regmap::get_roi_switching_frame_count(uint32_t index) {
  return get_array_element(*feature(feature_id::array_of_roi_switching_frame_count), index);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_roi_switching_frame_count_range() {
  iidc2feature* entry = present_feature(feature_id::array_of_roi_switching_frame_count);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  return get_array_range(*entry, 0);
}

// Bundling exists only where the inquiry word's gate bit says so.
bool iidc2regmap::set_frame_bundle_mode(int32_t type) {
  return set_format_choice(switch_of(feature_id::frame_bundle_mode), type);
}
std::optional<int32_t> iidc2regmap::get_frame_bundle_mode() {
  std::optional<int32_t> type = get_choice(switch_of(feature_id::frame_bundle_mode));
  if (!type) return std::nullopt;
  return feature(feature_id::frame_bundle_mode)->has(inquiry_bit::gate) ? *type : control_off;
}
// One reload gives both the capabilities and the gate bit; without the bit only "off" is offered.
std::optional<uint32_t> iidc2regmap::get_frame_bundle_mode_caps() {
  std::optional<uint32_t> mask = mask_of_values(feature_id::frame_bundle_mode, switch_values);
  if (!mask) return std::nullopt;
  if (!feature(feature_id::frame_bundle_mode)->has(inquiry_bit::gate)) *mask &= bundle_off_cap;
  if (*mask == 0) return std::nullopt;
  return mask;
}
bool iidc2regmap::set_frame_bundle_number(double value) { return set_value(feature_id::frame_bundle_number, value); }
std::optional<double> iidc2regmap::get_frame_bundle_number() { return get_value(feature_id::frame_bundle_number); }
std::optional<iidc2rangeinfo> iidc2regmap::get_frame_bundle_number_range() {
  return get_range(feature_id::frame_bundle_number);
}

bool iidc2regmap::set_horizontal_line_number(double value) {
  return set_value(feature_id::horizontal_line_number, value);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_horizontal_line_number_range() {
  return get_range(feature_id::horizontal_line_number);
}
bool iidc2regmap::is_horizontal_line_number_writable() const {
  return feature(feature_id::horizontal_line_number)->has(inquiry_bit::writable);
}
std::optional<double> iidc2regmap::get_horizontal_line_number_offset() {
  return get_value(feature_id::horizontal_line_number_offset);
}
bool iidc2regmap::is_horizontal_line_number_offset_readable() const {
  return feature(feature_id::horizontal_line_number_offset)->has(inquiry_bit::readable);
}
bool iidc2regmap::set_output_prehsync_delay(double value) {
  return set_value(feature_id::output_prehsync_delay_number, value);
}
std::optional<double> iidc2regmap::get_output_prehsync_delay() {
  return get_value(feature_id::output_prehsync_delay_number);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_output_prehsync_delay_range() {
  return get_range(feature_id::output_prehsync_delay_number);
}
bool iidc2regmap::set_output_prehsync_pulse(double value) {
  return set_value(feature_id::output_prehsync_pulse_number, value);
}
std::optional<double> iidc2regmap::get_output_prehsync_pulse() {
  return get_value(feature_id::output_prehsync_pulse_number);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_output_prehsync_pulse_range() {
  return get_range(feature_id::output_prehsync_pulse_number);
}

}  // namespace zyra
