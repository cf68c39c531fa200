// The camera's corrections (defect pixels, white noise, sensor gap, background subtraction,
// shading, real-time gain correction, BGR), processing, edge enhancement and multi-line readout.
#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

constexpr std::array<uint32_t, 3> three_levels = {0, 1, 2};
// Calibration controls, types 1 to 6; type 1 is the idle state and cannot be started.
constexpr std::array<uint32_t, 6> calibration_values = {0, 8, 16, 17, 24, 25};
constexpr int32_t idle_type = 1;
constexpr uint32_t no_calibration_wait = 0;
constexpr uint32_t unlimited_ms = UINT32_MAX;
constexpr std::array<uint32_t, 3> bgr_values = {0, 8, 16};
constexpr int32_t bgr_idle_type = 1;
constexpr int32_t bgr_mode_timeout_ms = 10000;
constexpr int32_t on_type = 2;
constexpr uint32_t one_state = 1;
constexpr uint32_t both_states = 3;

// BGR STATUS: values with their types, and the raw values the caps report.
struct status_row {
  uint32_t value;
  int32_t type;
};
constexpr std::array<status_row, 9> bgr_statuses = {
    {{0, 1}, {1, 2}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {16, 16}, {17, 17}, {18, 18}}};
constexpr uint32_t bgr_status_values = 0x700F3;

constexpr uint32_t processing_bit = 0x2;
constexpr int32_t processing_on_type = 3;
constexpr uint32_t processing_answer_base = 1;

constexpr uint32_t rtgc_levels = 5;
constexpr uint32_t edge_levels = 4;

}  // namespace

// Levels 1 to n are written as they are; caps put level 1 at bit 0.
bool iidc2regmap::set_level(feature_id id, uint32_t level, uint32_t levels) {
  return level >= 1 && level <= levels && write_value(id, level);
}
std::optional<uint32_t> iidc2regmap::get_level(feature_id id, uint32_t levels) {
  std::optional<uint32_t> level = read_value(id);
  if (!level || *level < 1 || *level > levels) return std::nullopt;
  return level;
}
std::optional<uint32_t> iidc2regmap::level_caps(feature_id id, uint32_t levels) {
  std::array<uint32_t, rtgc_levels> values{};
  for (uint32_t i = 0; i < levels; ++i) values[i] = i + 1;
  std::optional<uint32_t> mask = mask_of_values(id, std::span(values).first(levels));
  if (mask == 0u) return std::nullopt;
  return mask;
}

bool iidc2regmap::set_defect_pixel_correction(int32_t type) {
  return set_choice(switch_of(feature_id::defect_pixel_correction_control), type);
}
std::optional<int32_t> iidc2regmap::get_defect_pixel_correction() {
  return get_choice(switch_of(feature_id::defect_pixel_correction_control));
}
std::optional<uint32_t> iidc2regmap::get_defect_pixel_correction_caps() {
  return get_choice_caps(switch_of(feature_id::defect_pixel_correction_control));
}
bool iidc2regmap::set_white_noise_correction_level(int32_t type) {
  return set_choice({.id = feature_id::white_noise_correction_level, .values = three_levels}, type);
}
std::optional<int32_t> iidc2regmap::get_white_noise_correction_level() {
  return get_choice({.id = feature_id::white_noise_correction_level, .values = three_levels});
}
std::optional<uint32_t> iidc2regmap::get_white_noise_correction_level_caps() {
  return get_choice_caps({.id = feature_id::white_noise_correction_level, .values = three_levels});
}
bool iidc2regmap::set_sensor_gap_correction(int32_t type) {
  return set_choice(switch_of(feature_id::sensor_gap_correction), type);
}
std::optional<int32_t> iidc2regmap::get_sensor_gap_correction() {
  return get_choice(switch_of(feature_id::sensor_gap_correction));
}
std::optional<uint32_t> iidc2regmap::get_sensor_gap_correction_caps() {
  return get_choice_caps(switch_of(feature_id::sensor_gap_correction));
}

bool iidc2regmap::set_bgs_mode(int32_t type) { return set_choice(switch_of(feature_id::bgs_mode), type); }
std::optional<int32_t> iidc2regmap::get_bgs_mode() { return get_choice(switch_of(feature_id::bgs_mode)); }
std::optional<uint32_t> iidc2regmap::get_bgs_mode_caps() { return get_choice_caps(switch_of(feature_id::bgs_mode)); }
bool iidc2regmap::set_bgs_bank(uint32_t value) { return write_value(feature_id::bgs_bank_selector, value); }
std::optional<uint32_t> iidc2regmap::get_bgs_bank_caps() { return mask_up_to_highest(feature_id::bgs_bank_selector); }
bool iidc2regmap::set_bgs_sampling(double value) { return set_value(feature_id::bgs_sampling, value); }
std::optional<double> iidc2regmap::get_bgs_sampling() { return get_value(feature_id::bgs_sampling); }
std::optional<iidc2rangeinfo> iidc2regmap::get_bgs_sampling_range() { return get_range(feature_id::bgs_sampling); }
bool iidc2regmap::set_bgs_offset(double value) { return set_value(feature_id::bgs_offset, value); }
std::optional<double> iidc2regmap::get_bgs_offset() { return get_value(feature_id::bgs_offset); }
std::optional<iidc2rangeinfo> iidc2regmap::get_bgs_offset_range() { return get_range(feature_id::bgs_offset); }

bool iidc2regmap::run_bgs_control(int32_t type, bool wait, uint32_t timeoutMs) {
  if (type <= idle_type || static_cast<size_t>(type) > calibration_values.size()) return false;
  const int32_t writeTimeout = timeoutMs == no_calibration_wait ? no_timeout : static_cast<int32_t>(timeoutMs);
  return start_and_wait(feature_id::bgs_control, calibration_values[static_cast<size_t>(type - 1)], writeTimeout, wait,
                        timeoutMs == no_calibration_wait ? unlimited_ms : timeoutMs);
}
std::optional<int32_t> iidc2regmap::get_bgs_control() {
  return get_choice({.id = feature_id::bgs_control, .values = calibration_values});
}
std::optional<uint32_t> iidc2regmap::get_bgs_control_caps() {
  return get_choice_caps({.id = feature_id::bgs_control, .values = calibration_values});
}

bool iidc2regmap::set_shc_mode(int32_t type) { return set_choice(switch_of(feature_id::shc_mode), type); }
std::optional<int32_t> iidc2regmap::get_shc_mode() { return get_choice(switch_of(feature_id::shc_mode)); }
std::optional<uint32_t> iidc2regmap::get_shc_mode_caps() { return get_choice_caps(switch_of(feature_id::shc_mode)); }
bool iidc2regmap::set_shc_bank(uint32_t value) { return write_value(feature_id::shc_bank_selector, value); }
std::optional<uint32_t> iidc2regmap::get_shc_bank_caps() { return mask_up_to_highest(feature_id::shc_bank_selector); }
bool iidc2regmap::set_shc_sampling(double value) { return set_value(feature_id::shc_sampling, value); }
std::optional<double> iidc2regmap::get_shc_sampling() { return get_value(feature_id::shc_sampling); }
std::optional<iidc2rangeinfo> iidc2regmap::get_shc_sampling_range() { return get_range(feature_id::shc_sampling); }
bool iidc2regmap::set_shc_target_value(double value) { return set_value(feature_id::shc_target_value, value); }
std::optional<double> iidc2regmap::get_shc_target_value() { return get_value(feature_id::shc_target_value); }
std::optional<iidc2rangeinfo> iidc2regmap::get_shc_target_value_range() {
  return get_range(feature_id::shc_target_value);
}
bool iidc2regmap::set_shc_method(int32_t type) { return set_choice(switch_of(feature_id::shc_method), type); }
std::optional<int32_t> iidc2regmap::get_shc_method() { return get_choice(switch_of(feature_id::shc_method)); }
std::optional<uint32_t> iidc2regmap::get_shc_method_support() {
  return get_choice_caps(switch_of(feature_id::shc_method));
}

bool iidc2regmap::run_shc_control(int32_t type, bool wait, uint32_t timeoutMs) {
  if (type <= idle_type || static_cast<size_t>(type) > calibration_values.size()) return false;
  const int32_t writeTimeout = timeoutMs == no_calibration_wait ? no_timeout : static_cast<int32_t>(timeoutMs);
  return start_and_wait(feature_id::shc_control, calibration_values[static_cast<size_t>(type - 1)], writeTimeout, wait,
                        timeoutMs == no_calibration_wait ? unlimited_ms : timeoutMs);
}
std::optional<int32_t> iidc2regmap::get_shc_control() {
  return get_choice({.id = feature_id::shc_control, .values = calibration_values});
}
std::optional<uint32_t> iidc2regmap::get_shc_control_caps() {
  return get_choice_caps({.id = feature_id::shc_control, .values = calibration_values});
}

bool iidc2regmap::set_rtgc_mode(int32_t type) {
  return set_choice(switch_of(feature_id::real_time_gain_correction_mode), type);
}
std::optional<int32_t> iidc2regmap::get_rtgc_mode() {
  return get_choice(switch_of(feature_id::real_time_gain_correction_mode));
}
std::optional<uint32_t> iidc2regmap::get_rtgc_mode_caps() {
  return get_choice_caps(switch_of(feature_id::real_time_gain_correction_mode));
}
bool iidc2regmap::set_rtgc_level(uint32_t level) {
  return set_level(feature_id::real_time_gain_correction_level, level, rtgc_levels);
}
std::optional<uint32_t> iidc2regmap::get_rtgc_level() {
  return get_level(feature_id::real_time_gain_correction_level, rtgc_levels);
}
std::optional<uint32_t> iidc2regmap::get_rtgc_level_caps() {
  return level_caps(feature_id::real_time_gain_correction_level, rtgc_levels);
}
bool iidc2regmap::set_rtgc_interval(double value) {
  return set_value(feature_id::real_time_gain_correction_interval, value);
}
std::optional<double> iidc2regmap::get_rtgc_interval() {
  return get_value(feature_id::real_time_gain_correction_interval);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_rtgc_interval_range() {
  return get_range(feature_id::real_time_gain_correction_interval);
}
bool iidc2regmap::set_rtgc_area_count(double value) {
  return set_value(feature_id::number_of_real_time_gain_correction_areas, value) && apply_rtgc();
}
std::optional<double> iidc2regmap::get_rtgc_area_count() {
  return get_value(feature_id::number_of_real_time_gain_correction_areas);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_rtgc_area_count_range() {
  return get_range(feature_id::number_of_real_time_gain_correction_areas);
}
bool iidc2regmap::set_rtgc_region(const iidc2region& region, uint32_t index) {
  return set_region(*feature(feature_id::array_of_real_time_gain_correction_region), region, index) && apply_rtgc();
}
std::optional<iidc2region> iidc2regmap::get_rtgc_region(uint32_t index) {
  return get_region(*feature(feature_id::array_of_real_time_gain_correction_region), index);
}
std::optional<iidc2regionlimits> iidc2regmap::get_rtgc_region_limits() {
  iidc2feature* entry = present_feature(feature_id::array_of_real_time_gain_correction_region);
  // Limits the camera did not give now are none, not those of an earlier read.
  if (entry == nullptr || !reload(*entry)) return std::nullopt;
  return std::get<regions_cache>(entry->cache).limits;
}

// The map waits a minute at most for the camera to finish.
bool iidc2regmap::run_bgr_control(int32_t type, bool wait) {
  if (type <= bgr_idle_type || static_cast<size_t>(type) > bgr_values.size()) return false;
  return start_and_wait(feature_id::bgr_control, bgr_values[static_cast<size_t>(type - 1)], no_timeout, wait,
                        uncapped_control_wait_ms);
}
std::optional<int32_t> iidc2regmap::get_bgr_control() {
  return get_choice({.id = feature_id::bgr_control, .values = bgr_values});
}
std::optional<uint32_t> iidc2regmap::get_bgr_control_caps() {
  return get_choice_caps({.id = feature_id::bgr_control, .values = bgr_values});
}

// BGR MODE has one bit per readout speed; the current speed picks it.
std::optional<uint32_t> iidc2regmap::bgr_speed_bit() {
  std::optional<int32_t> speed = get_readout_speed();
  if (!speed) return std::nullopt;
  return 1u << (*speed - 1);
}
bool iidc2regmap::set_bgr_mode(int32_t type) {
  std::optional<uint32_t> bit = bgr_speed_bit();
  return bit && change_bit(feature_id::bgr_mode, *bit, type == on_type, bgr_mode_timeout_ms);
}
std::optional<int32_t> iidc2regmap::get_bgr_mode() {
  std::optional<uint32_t> bit = bgr_speed_bit();
  std::optional<uint32_t> value = bit ? read_value(feature_id::bgr_mode) : std::nullopt;
  if (!value) return std::nullopt;
  return (*value & *bit) != 0 ? on_type : 1;
}
std::optional<uint32_t> iidc2regmap::get_bgr_mode_caps() {
  std::optional<uint32_t> bit = bgr_speed_bit();
  std::optional<uint32_t> mask = bit ? reloaded_bitmask(feature_id::bgr_mode) : std::nullopt;
  if (!mask) return std::nullopt;
  return (*mask & *bit) != 0 ? both_states : one_state;
}
std::optional<int32_t> iidc2regmap::get_bgr_status() {
  std::optional<uint32_t> value = read_value(feature_id::bgr_status);
  for (const status_row& row : bgr_statuses) {
    if (row.value == value) return row.type;
  }
  return std::nullopt;
}
std::optional<uint32_t> iidc2regmap::get_bgr_status_caps() {
  iidc2feature* entry = present_feature(feature_id::bgr_status);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  const uint32_t mask = std::get<enum_cache>(entry->cache).low_word() & bgr_status_values;
  if (mask == 0) return std::nullopt;
  return mask;
}

bool iidc2regmap::set_processing_method(int32_t type) {
  return change_bit(feature_id::processing_method_all, processing_bit, type == processing_on_type);
}
// Answers 1 or 3, never 2.
std::optional<int32_t> iidc2regmap::get_processing_method() {
  std::optional<uint32_t> value = read_value(feature_id::processing_method_all);
  if (!value) return std::nullopt;
  return static_cast<int32_t>((*value & processing_bit) | processing_answer_base);
}
std::optional<uint32_t> iidc2regmap::get_processing_method_support() {
  std::optional<uint32_t> mask = reloaded_bitmask(feature_id::processing_method_all);
  if (!mask || (*mask & processing_bit) == 0) return std::nullopt;
  return processing_bit;
}
bool iidc2regmap::set_averaging_number(double value) { return set_value(feature_id::averaging_number, value); }
std::optional<double> iidc2regmap::get_averaging_number() { return get_value(feature_id::averaging_number); }
std::optional<iidc2rangeinfo> iidc2regmap::get_averaging_number_range() {
  return get_range(feature_id::averaging_number);
}
bool iidc2regmap::set_image_filter_mode(int32_t type) {
  return set_choice(switch_of(feature_id::image_filter_mode), type);
}
std::optional<int32_t> iidc2regmap::get_image_filter_mode() {
  return get_choice(switch_of(feature_id::image_filter_mode));
}
std::optional<uint32_t> iidc2regmap::get_image_filter_mode_caps() {
  return get_choice_caps(switch_of(feature_id::image_filter_mode));
}

bool iidc2regmap::set_edge_enhancement_mode(int32_t type) {
  return set_choice(switch_of(feature_id::advanced_edge_enhancement_mode), type);
}
std::optional<int32_t> iidc2regmap::get_edge_enhancement_mode() {
  return get_choice(switch_of(feature_id::advanced_edge_enhancement_mode));
}
std::optional<uint32_t> iidc2regmap::get_edge_enhancement_mode_caps() {
  return get_choice_caps(switch_of(feature_id::advanced_edge_enhancement_mode));
}
bool iidc2regmap::set_edge_enhancement_level(uint32_t level) {
  return set_level(feature_id::advanced_edge_enhancement_level, level, edge_levels);
}
std::optional<uint32_t> iidc2regmap::get_edge_enhancement_level() {
  return get_level(feature_id::advanced_edge_enhancement_level, edge_levels);
}
std::optional<uint32_t> iidc2regmap::get_edge_enhancement_level_caps() {
  return level_caps(feature_id::advanced_edge_enhancement_level, edge_levels);
}
bool iidc2regmap::set_multi_line_readout_mode(int32_t type) {
  return set_choice(switch_of(feature_id::multi_line_sensor_readout_mode), type);
}
std::optional<int32_t> iidc2regmap::get_multi_line_readout_mode() {
  return get_choice(switch_of(feature_id::multi_line_sensor_readout_mode));
}
std::optional<uint32_t> iidc2regmap::get_multi_line_readout_mode_caps() {
  return get_choice_caps(switch_of(feature_id::multi_line_sensor_readout_mode));
}
bool iidc2regmap::set_multi_line_top(double value) { return set_value(feature_id::multi_line_sensor_top, value); }
std::optional<double> iidc2regmap::get_multi_line_top() { return get_value(feature_id::multi_line_sensor_top); }
std::optional<iidc2rangeinfo> iidc2regmap::get_multi_line_top_range() {
  return get_range(feature_id::multi_line_sensor_top);
}
bool iidc2regmap::set_multi_line_height(double value) { return set_value(feature_id::multi_line_sensor_height, value); }
std::optional<double> iidc2regmap::get_multi_line_height() { return get_value(feature_id::multi_line_sensor_height); }
std::optional<iidc2rangeinfo> iidc2regmap::get_multi_line_height_range() {
  return get_range(feature_id::multi_line_sensor_height);
}
std::optional<double> iidc2regmap::get_multi_line_top_element(uint32_t row, uint32_t column) {
  const uint64_t index = element_index(feature_id::array_of_multi_line_sensor_top, row, column);
  if (index > UINT32_MAX) return std::nullopt;
  return get_array_element(*feature(feature_id::array_of_multi_line_sensor_top), static_cast<uint32_t>(index));
}
std::optional<iidc2rangeinfo> iidc2regmap::get_multi_line_top_array_range() {
  return first_element_range(feature_id::array_of_multi_line_sensor_top);
}
std::optional<uint32_t> iidc2regmap::get_multi_line_top_array_count() const {
  std::optional<uint32_t> rank = array_rank(feature_id::array_of_multi_line_sensor_top);
  if (!rank || *rank == 0) return std::nullopt;
  return array_dimension(feature_id::array_of_multi_line_sensor_top, 0);
}
std::optional<uint32_t> iidc2regmap::get_multi_line_top_array_rank() const {
  return array_rank(feature_id::array_of_multi_line_sensor_top);
}
std::optional<uint32_t> iidc2regmap::get_multi_line_height_array_rank() const {
  return array_rank(feature_id::array_of_multi_line_sensor_height);
}

}  // namespace zyra
