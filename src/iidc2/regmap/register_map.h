// Typed access to the register space of one IIDC2 camera. The camera publishes a directory of feature
// groups; the map walks it once, keeps one cached entry per known feature and converts between the
// drivers' numbered choices (types from 1) and register values. It holds no lock and starts no
// thread: its owner serialises the calls. Every operation answers success or failure; a failed
// transfer leaves its mapped code in m_lastError, a refused call sends nothing and leaves it alone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/flags.h"
#include "iidc2/regmap/feature_entry.h"
#include "iidc2/regmap/feature_table.h"
#include "iidc2/regmap/register_transport.h"

namespace zyra {

// Minimum, maximum, step and current value of a numeric feature or array element.
struct iidc2rangeinfo {
  // All four are doubles so that integer registers and scaled quantities such as seconds can share
  // one record.
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  double value = 0;
};

// Each option is one bit of a flags set, so a new enumerator needs a bit of its own.
enum class map_option : uint32_t {
  reversed_caps = 0x1,  // the camera stores the four capability words of enumerated features reversed
};

enum class map_option2 : uint32_t {
  line_bundle_interval = 0x1,  // the minimum frame interval is per line of a bundled frame
};

// Values of ACQUISITION COMMAND, which the map keeps as its acquisition state.
enum acquisition_state : int32_t {
  // The initial state of m_acqState. is_acquiring answers false for it and for any value other
  // than the four commands below.
  acquisition_stopped = 1,
  acquisition_continuous = 8,
  acquisition_multi = 9,
  acquisition_buffered = 10,
  // Counts as acquiring like the other three; its capability bit does not follow from its value,
  // see k_acquisitionExpandedCap.
  acquisition_expanded = 16,
};

// Bits of the acquisition-command capability word of the register map.
inline constexpr uint32_t k_acquisitionStopCap = 0x2;
// For the stop, continuous, multi and buffered commands the bit number equals the command value:
// continuous is 8 and 1 << 8 is 0x100, stop is 1 and 1 << 1 is 0x2.
inline constexpr uint32_t k_acquisitionContinuousCap = 0x100;
inline constexpr uint32_t k_acquisitionMultiCap = 0x200;
inline constexpr uint32_t k_acquisitionBufferedCap = 0x400;
// Breaks the pattern of the others: the expanded command is 16, but its capability is bit 11. A
// shift by the command value would test the wrong bit.
inline constexpr uint32_t k_acquisitionExpandedCap = 0x800;

// The typed operations name a feature and how its types map to register values.
// A choice: types 1 to n stand for the listed register values (a switch is {0, 1}).
struct choice_feature {
  feature_id id{};
  // Borrowed, not owned, so the listed values must outlive the choice. Type t stands for values[t
  // - 1], which makes the order of the list part of its meaning.
  std::span<const uint32_t> values;
};

// One point of a LUT segment list.
struct iidc2lutpoint {
  int32_t input = 0;
  int32_t output = 0;
};

// Types 1 and 2 for off and on.
inline constexpr std::array<uint32_t, 2> switch_values = {0, 1};
// Type 1 writes 0 and type 2 writes 1. Returning a span is fine here because switch_values lives
// for the whole program.
constexpr choice_feature switch_of(feature_id id) { return {.id = id, .values = switch_values}; }

// Construction already talks to the camera and cannot answer failure itself; a transfer that fails
// then shows up in m_lastError and as groups without a base. Operations on selected features
// change camera state even when they only read, because they write the selector first, so a getter
// for one line can move the selection that another call left behind.
class iidc2regmap {
 public:
  // Size of the group table and the upper bound of both directory scans: a camera that reports
  // more than 256 groups is read only as far as group 255.
  static constexpr int32_t group_count = 256;

  // The transport outlives the map. reversedCaps: the camera stores capability words reversed.
  iidc2regmap(register_transport* transport, bool reversedCaps);
  // Reaches the camera through the grab object's register blocks.
  iidc2regmap(grabbase3& grabber, bool reversedCaps);
  // The map holds its entries and possibly its transport through unique_ptr, and m_transport may
  // point into the map's own object. With copying deleted there is no implicit move either, so a
  // map stays where it was built.
  iidc2regmap(const iidc2regmap&) = delete;
  iidc2regmap& operator=(const iidc2regmap&) = delete;

  // The entry of a feature; null for the ids that get none.
  iidc2feature* feature(feature_id id) { return m_entries[static_cast<size_t>(id)].get(); }
  // The id is used directly as an index without a range check, so it must be below
  // iidc2_feature_count. Callers that dereference the result unchecked rely on the feature table
  // giving that id a kind other than IIDC2KIND_NONE.
  const iidc2feature* feature(feature_id id) const { return m_entries[static_cast<size_t>(id)].get(); }
  // Needs both an entry in the map and the camera's word that the feature is present, so it also
  // works for ids without an entry, where feature() is null.
  bool has(feature_id id) const;
  // 0 means that no base is known for the group. The main directory also drops all ones as absent,
  // while the vendor table keeps them. The group must lie in 0 to 255; it is not checked.
  uint32_t group_base(int32_t group) const { return m_groupBase[static_cast<size_t>(group)]; }

  // Loading and refreshing entries.
  void load_all_features();
  bool load_feature(iidc2feature& entry, const iidc2featuredef& row);
  // Runs the kind loader: limits and capabilities, and the current value when asked.
  bool reload(iidc2feature& entry, bool currentValue = false);
  // Leaves the current value out unless asked. The caps queries of the IO lines and timers call it
  // this way after writing the selector, then test the fresh capabilities with allows.
  bool reload(feature_id id, bool currentValue = false);
  // The kind loaders; while frames flow only the live features are read.
  bool load_enum_feature(iidc2feature& entry, bool currentValue);
  bool load_numeric_feature(iidc2feature& entry, bool currentValue);
  bool load_bitfield_feature(iidc2feature& entry, bool currentValue);
  // Fills the rect_cache whose limits get_image_size_info copies and corrects, so a change to the
  // order of those words must be matched in its slot numbers.
  bool load_rect_feature(iidc2feature& entry, bool currentValue);
  // Strings and quadlet lists share one loader, and make_feature_entry gives both a chain_cache.
  // The unused flag keeps the signature equal to that of the other kind loaders.
  bool load_string_feature(iidc2feature& entry, bool /*currentValue*/) { return load_chain_feature(entry); }
  bool load_quadlet_feature(iidc2feature& entry, bool /*currentValue*/) { return load_chain_feature(entry); }
  bool load_array_feature(iidc2feature& entry, bool currentValue);
  // Leaves its limits in the regions_cache, from which get_image_area_limits returns them
  // unchanged.
  bool load_region_array_feature(iidc2feature& entry, bool currentValue = false);
  bool load_plain_feature(iidc2feature& entry, bool currentValue = false);
  void refresh_inquiry(iidc2feature& entry);
  bool request_feature_update(iidc2feature& entry);
  bool write_feature_control(iidc2feature& entry, uint32_t value);
  std::optional<uint8_t> read_feature_control(iidc2feature& entry);
  void probe_numeric_step(iidc2feature& entry);
  bool reload_timing_features();
  // Makes written image registers take effect. Callers treat write and commit as one step: when
  // either fails they put the old values back and call this a second time, so that the camera
  // commits the restored state.
  bool apply_image_format();
  bool apply_lut();
  bool apply_rtgc();

  // Raw registers and blocks at absolute camera addresses.
  std::optional<uint32_t> read_register(uint64_t address);
  // Goes to the transport directly rather than through write_block, since only this path carries a
  // caller's timeout. The value is turned into four bytes by word_bytes, the counterpart of the
  // word_at used for reading.
  bool write_register(uint64_t address, uint32_t value, int32_t timeoutMs = no_timeout);
  // A missing transport is recorded as ZYRAERR_INVALIDADDRESS and answers false, just as a failed
  // transfer does. read_register goes through here with a four-byte buffer, so both record
  // failures the same way.
  bool read_block(uint64_t address, std::span<uint8_t> buffer, uint32_t transfer = 0);
  // Has no timeout parameter and passes no_timeout; a single register that needs a limit goes
  // through write_register.
  bool write_block(uint64_t address, std::span<const uint8_t> data, uint32_t transfer = 0);

  // Generic access by kind.
  std::optional<uint32_t> get_int(iidc2feature& entry);
  bool set_int(iidc2feature& entry, uint32_t value, int32_t timeoutMs = no_timeout);
  bool set_int_list(iidc2feature& entry, std::span<const uint32_t> values);
  bool set_real(iidc2feature& entry, double value, int32_t timeoutMs = no_timeout);
  std::optional<double> get_real(iidc2feature& entry);
  // Const, so it cannot call reload and answers from what the entry holds. Use get_range where the
  // limits may have changed since the last load.
  std::optional<iidc2rangeinfo> get_numeric_range(const iidc2feature& entry) const;
  bool set_array_element(iidc2feature& entry, double value, uint32_t index);
  std::optional<double> get_array_element(iidc2feature& entry, uint32_t index);
  // Const like get_numeric_range: refreshing the entry beforehand is the caller's step.
  std::optional<iidc2rangeinfo> get_array_range(const iidc2feature& entry, uint32_t index) const;
  bool write_string(iidc2feature& entry, std::span<const uint8_t> data);
  // Reads exactly the data length into the front of the buffer; a smaller buffer is refused.
  bool read_string(iidc2feature& entry, std::span<uint8_t> buffer);
  std::optional<iidc2region> get_region(iidc2feature& entry, uint32_t index);
  // The index picks one region of the array. The region is only written here; set_image_areas
  // follows its two calls with apply_image_format.
  bool set_region(iidc2feature& entry, const iidc2region& region, uint32_t index);
  std::optional<iidc2rect> get_rect(iidc2feature& entry);
  // Does not test whether the feature is present or writable on behalf of set_image_rect, which
  // makes both tests before calling it.
  bool set_rect(iidc2feature& entry, const iidc2rect& rect);

  // The patterns of the typed operations.
  bool set_choice(const choice_feature& choice, int32_t type, int32_t timeoutMs = no_timeout);
  // A switch that changes the image format, committed with it; where the commit fails the switch
  // goes back to what the camera held, when it could be read before the write, and the camera
  // commits what it then holds.
  bool set_format_choice(const choice_feature& choice, int32_t type);
  std::optional<int32_t> get_choice(const choice_feature& choice);
  std::optional<uint32_t> get_choice_caps(const choice_feature& choice);
  // For a selected feature the value lands on whichever timer the selector names, so callers such
  // as set_timer_delay select first and skip the write when that fails.
  bool set_value(feature_id id, double value, int32_t timeoutMs = no_timeout);
  // Empty when there is no value to give, which callers must test before using the number;
  // get_image_detector_size needs two such reads and gives up when either is empty.
  std::optional<double> get_value(feature_id id);
  // Reloads the feature's limits first.
  std::optional<iidc2rangeinfo> get_range(feature_id id);
  bool is_writable(feature_id id);
  // Capability bit of a register value of an enumerated feature, from the cache.
  bool allows(feature_id id, uint32_t value) const;

  // Image format, binning, pixel format, reversal, test pattern and the smaller image options.
  bool set_image_format(int32_t type);
  std::optional<int32_t> get_image_format();
  // Returns a plain mask, so unlike the optional caps queries it has no separate answer for
  // failure.
  uint32_t get_image_format_caps();
  std::optional<std::array<int32_t, 2>> get_binning();
  bool set_binning(int32_t horizontal, int32_t vertical);
  std::array<uint32_t, 2> get_binning_caps();
  bool reset_binning_all_formats();
  bool set_expanded_binning(int32_t factor);
  std::optional<int32_t> get_expanded_binning();
  std::optional<std::array<uint32_t, 2>> get_expanded_binning_caps();
  bool set_binning_method(int32_t type);
  std::optional<int32_t> get_binning_method();
  std::optional<uint32_t> get_binning_method_support();
  bool set_pixel_format(int32_t type);
  std::optional<int32_t> get_pixel_format();
  uint32_t get_pixel_format_caps();
  uint32_t get_pixel_size_caps();
  uint32_t get_pixel_coding_caps();
  std::optional<int32_t> get_reverse_x();
  bool set_reverse_x(int32_t type);
  std::optional<uint32_t> get_reverse_x_caps();
  std::optional<int32_t> get_reverse_y();
  bool set_test_pattern(int32_t type);
  std::optional<int32_t> get_test_pattern();
  std::optional<uint32_t> get_test_pattern_caps();
  bool set_test_pattern_parameter(double value);
  std::optional<double> get_test_pattern_parameter();
  std::optional<iidc2rangeinfo> get_test_pattern_parameter_range();
  bool has_test_pattern_parameter() const;
  bool set_zigzag_correction(int32_t type);
  std::optional<int32_t> get_zigzag_correction();
  std::optional<uint32_t> get_zigzag_correction_caps();
  bool has_zigzag_correction() const;
  bool set_zigzag_sensor_config(uint32_t value);
  std::optional<uint32_t> get_zigzag_sensor_config_caps();
  bool has_zigzag_sensor_config() const;
  bool set_high_full_well_mode(int32_t type);
  std::optional<int32_t> get_high_full_well_mode();
  std::optional<uint32_t> get_high_full_well_mode_caps();
  bool has_high_full_well_mode() const;
  bool set_scanlines(double value);
  std::optional<double> get_scanlines();
  std::optional<iidc2rangeinfo> get_scanlines_range();
  bool set_zoom(double value);
  std::optional<double> get_zoom();
  std::optional<iidc2rangeinfo> get_zoom_range();
  std::optional<uint32_t> get_output_channel_count();
  bool set_output_channel_enable(int32_t type, uint32_t channel);
  std::optional<int32_t> get_output_channel_enable(uint32_t channel);
  std::optional<uint32_t> get_output_channel_enable_caps(uint32_t channel);

  // Image size, image areas, the active region and the sensor's geometry.
  std::optional<iidc2rect> get_image_rect();
  bool set_image_rect(const iidc2rect& rect);
  // The lines a frame holds in line-bundle mode, as the map keeps them; no operation stores a
  // count, so it stays 0 and a bundled frame is as high as the camera says.
  uint32_t stored_line_count() const { return 0; }
  // Changes the height alone and commits it. On failure the previous height is written back if it
  // could be read, and the call answers false even when that rollback works.
  bool set_image_vsize(uint32_t vsize);
  // These are not always the camera's raw words: where the step of an axis equals its minimum, the
  // position and size units of that axis are replaced by the step. The minimum and the step
  // themselves are returned as read.
  std::optional<iidc2regionlimits> get_image_size_info();
  // The two areas are written one after the other and committed once, so the new pair takes effect
  // together. Area 0 is written first and is the one that is remembered for a rollback.
  bool set_image_areas(const iidc2region& area0, const iidc2region& area1);
  // Index 0 and 1 are the areas that set_image_areas writes.
  std::optional<iidc2region> get_image_area(uint32_t index);
  std::optional<iidc2regionlimits> get_image_area_limits();
  std::optional<double> get_image_area_count();
  std::optional<iidc2rangeinfo> get_image_area_count_range();
  // Read through the same get_rect as the image rectangle, from another feature; there is no
  // setter for it here.
  std::optional<iidc2rect> get_active_region();
  std::optional<double> get_actual_offset_x();
  std::optional<double> get_actual_offset_y();
  std::optional<double> get_actual_position_x();
  std::optional<double> get_actual_position_y();
  std::optional<double> get_actual_size_x();
  std::optional<double> get_actual_size_y();
  // Answers empty without a reload when the camera lacks the feature, unlike the image area count,
  // whose query goes straight to get_range.
  std::optional<iidc2rangeinfo> get_actual_size_x_range();
  // Element 0 is the horizontal size and element 1 the vertical one. Both must be readable; one
  // alone gives an empty answer.
  std::optional<std::array<double, 2>> get_image_detector_size();

  // Acquisition, frame and line timing, exposure, frame bundles and line numbers.
  bool send_acquisition_command(int32_t command, bool skipWrite);
  std::optional<uint32_t> get_acquisition_command_caps();
  bool set_acquisition_frame_count(double count);
  std::optional<double> get_frame_interval();
  // Const, so it works without calling reload or get_value; whoever needs fresh figures must
  // refresh the timing entries first.
  std::optional<double> get_frame_interval_scale() const;
  std::optional<iidc2rangeinfo> get_frame_interval_range() const;
  std::optional<double> get_min_frame_interval();
  bool enable_line_bundle_mode();
  bool set_line_rate(double value);
  std::optional<double> get_line_rate();
  std::optional<iidc2rangeinfo> get_line_rate_range();
  bool is_line_rate_writable();
  bool set_line_interval(double value);
  std::optional<double> get_line_interval();
  std::optional<iidc2rangeinfo> get_line_interval_range();
  bool is_line_interval_writable();
  bool set_line_speed(double value);
  std::optional<double> get_line_speed();
  std::optional<iidc2rangeinfo> get_line_speed_range();
  bool is_line_speed_writable();
  bool set_internal_buffer_frame_count(double value);
  std::optional<double> get_internal_buffer_frame_count();
  std::optional<iidc2rangeinfo> get_internal_buffer_frame_count_range();
  bool set_exposure_time(double seconds, bool reloadFirst);
  std::optional<double> get_exposure_time();
  std::optional<iidc2rangeinfo> get_exposure_time_range();
  bool is_exposure_time_writable();
  std::optional<int32_t> get_exposure_time_denominator() const;
  bool set_exposure_time_control(int32_t type);
  std::optional<int32_t> get_exposure_time_control();
  std::optional<uint32_t> get_exposure_time_control_caps();
  bool set_exposure_time_element(double seconds, uint32_t index, bool reloadFirst);
  std::optional<double> get_exposure_time_element(uint32_t index);
  std::optional<iidc2rangeinfo> get_exposure_time_element_range(uint32_t index);
  std::optional<uint32_t> get_exposure_time_array_count() const;
  bool set_exposure_array_control(int32_t type);
  std::optional<int32_t> get_exposure_array_control();
  std::optional<uint32_t> get_exposure_array_control_caps();
  std::optional<double> get_exposure_delay();
  std::optional<iidc2rangeinfo> get_exposure_delay_range();
  std::optional<double> get_sensor_readout_time();
  std::optional<double> get_exposure_time_offset();
  std::optional<double> get_line_period_denominator();
  std::optional<double> get_timeout_period();
  bool set_roi_switching_frame_count(double value, uint32_t index);
  std::optional<double> get_roi_switching_frame_count(uint32_t index);
  std::optional<iidc2rangeinfo> get_roi_switching_frame_count_range();
  bool set_frame_bundle_mode(int32_t type);
  std::optional<int32_t> get_frame_bundle_mode();
  std::optional<uint32_t> get_frame_bundle_mode_caps();
  bool set_frame_bundle_number(double value);
  std::optional<double> get_frame_bundle_number();
  std::optional<iidc2rangeinfo> get_frame_bundle_number_range();
  bool set_horizontal_line_number(double value);
  std::optional<iidc2rangeinfo> get_horizontal_line_number_range();
  bool is_horizontal_line_number_writable() const;
  std::optional<double> get_horizontal_line_number_offset();
  bool is_horizontal_line_number_offset_readable() const;
  bool set_output_prehsync_delay(double value);
  std::optional<double> get_output_prehsync_delay();
  std::optional<iidc2rangeinfo> get_output_prehsync_delay_range();
  bool set_output_prehsync_pulse(double value);
  std::optional<double> get_output_prehsync_pulse();
  std::optional<iidc2rangeinfo> get_output_prehsync_pulse_range();

  // Trigger, synchronisation and master pulse.
  bool set_trigger_mode(int32_t type);
  std::optional<int32_t> get_trigger_mode();
  std::optional<uint32_t> get_trigger_mode_caps();
  bool set_trigger_source(int32_t type);
  std::optional<int32_t> get_trigger_source();
  std::optional<uint32_t> get_trigger_source_caps();
  bool set_trigger_delay(double seconds);
  std::optional<double> get_trigger_delay();
  std::optional<iidc2rangeinfo> get_trigger_delay_range();
  bool set_trigger_delay_element(double seconds, uint32_t index);
  std::optional<double> get_trigger_delay_element(uint32_t index);
  std::optional<uint32_t> get_trigger_delay_array_count() const;
  bool set_trigger_additional_parameter(double value);
  std::optional<double> get_trigger_additional_parameter();
  std::optional<iidc2rangeinfo> get_trigger_additional_parameter_range();
  bool set_syncread_restart_cycle(double value);
  std::optional<double> get_syncread_restart_cycle();
  std::optional<iidc2rangeinfo> get_syncread_restart_cycle_range();
  bool set_trigger_enable(int32_t type);
  std::optional<int32_t> get_trigger_enable();
  std::optional<uint32_t> get_trigger_enable_caps();
  // 0 waits 10 s for the camera to take the trigger.
  bool fire_software_trigger(uint32_t timeoutMs);
  bool set_acquire_trigger_mode(int32_t type);
  std::optional<int32_t> get_acquire_trigger_mode();
  std::optional<uint32_t> get_acquire_trigger_mode_caps();
  bool set_external_sync_speed(int32_t type);
  std::optional<int32_t> get_external_sync_speed();
  std::optional<uint32_t> get_external_sync_speed_caps();
  std::optional<double> get_external_sync_number();
  std::optional<iidc2rangeinfo> get_external_sync_number_range();
  bool set_master_pulse_control(int32_t type);
  bool set_master_pulse_mode(int32_t type);
  std::optional<int32_t> get_master_pulse_mode();
  std::optional<uint32_t> get_master_pulse_mode_caps();
  bool set_master_pulse_sync_channel(int32_t type);
  std::optional<int32_t> get_master_pulse_sync_channel();
  std::optional<uint32_t> get_master_pulse_sync_channel_caps();
  bool set_master_pulse_interval(double seconds);
  std::optional<double> get_master_pulse_interval();
  std::optional<iidc2rangeinfo> get_master_pulse_interval_range();
  bool set_master_pulse_number(double value);
  std::optional<double> get_master_pulse_number();
  std::optional<iidc2rangeinfo> get_master_pulse_number_range();
  bool set_sequential_preset_count(double value);
  std::optional<double> get_sequential_preset_count();
  std::optional<iidc2rangeinfo> get_sequential_preset_count_range();
  bool set_sequential_start_index(double value);
  std::optional<double> get_sequential_start_index();
  std::optional<iidc2rangeinfo> get_sequential_start_index_range();

  // IO lines (output line n has selector value n + 1) and timers.
  std::optional<uint32_t> get_io_line_count();
  bool select_io_line(uint32_t selector);
  // The pure conversion from a zero-based output line to its selector value, with the bound check;
  // it writes nothing, so the selection stays where it was.
  std::optional<uint32_t> io_line_selector(uint32_t line) const;
  // Accepts the kinds 1 to 4, 8 to 10 and 15. The selector stays on the given line afterwards, and
  // also when the source write itself fails.
  bool set_io_line_source(int32_t kind, uint32_t line);
  std::optional<int32_t> get_io_line_source(uint32_t line);
  // Kinds 8, 9 and 10 may be missing although the camera allows their values: they are reported
  // only if their number equals the timer count. A mask that ends up 0 gives an empty answer.
  std::optional<uint32_t> get_io_line_source_caps(uint32_t line);
  // Accepts the kinds 1, 2, 8 and 9; another kind is refused before the line is selected.
  bool set_io_line_exposure_timing(int32_t kind, uint32_t line);
  std::optional<int32_t> get_io_line_exposure_timing(uint32_t line);
  std::optional<uint32_t> get_io_line_exposure_timing_caps(uint32_t line);
  // The line is selected only as a check here: the bit itself sits in a register shared by all
  // lines, so an out-of-range line is refused before its bit is computed.
  bool set_io_line_inverter(int32_t type, uint32_t line);
  std::optional<int32_t> get_io_line_inverter(uint32_t line);
  std::optional<uint32_t> get_io_line_inverter_caps(uint32_t line);
  // Replaces the register instead of changing single bits, so type 1 sets every counted output
  // line and any other type clears them. An inversion of the input line is cleared in both cases
  // and must be set again afterwards.
  bool set_all_io_lines_inverted(int32_t type);
  // Changes bit 0 only and needs no selector, because the input line has a fixed place in the
  // shared register.
  bool set_input_line_inverter(int32_t type);
  std::optional<int32_t> get_input_line_inverter();
  // Answers 3 when the polarity can be changed, otherwise 1 or 2 for the polarity that is fixed,
  // and nothing when neither the mask nor the register can be read.
  std::optional<uint32_t> get_input_line_inverter_caps();
  // Updates m_timerCount only when there is at least one timer; an empty answer leaves the earlier
  // count in force.
  std::optional<uint32_t> get_timer_count();
  bool select_timer(uint32_t timer);
  // With reloadFirst the capabilities of both source registers are refreshed after the timer is
  // selected and before anything is written. Types run from 1 to 5.
  bool set_timer_trigger_source(int32_t type, uint32_t timer, bool reloadFirst);
  // The companion register must be readable, even for a simple source: without it the call cannot
  // tell whether the simple register counts and answers empty.
  std::optional<int32_t> get_timer_trigger_source(uint32_t timer);
  std::optional<uint32_t> get_timer_trigger_source_caps(uint32_t timer);
  // Refused without touching the selector when the camera has no timer delay.
  bool set_timer_delay(double seconds, uint32_t timer);
  std::optional<double> get_timer_delay(uint32_t timer);
  std::optional<iidc2rangeinfo> get_timer_delay_range(uint32_t timer);
  bool set_timer_duration(double seconds, uint32_t timer);
  std::optional<double> get_timer_duration(uint32_t timer);
  std::optional<iidc2rangeinfo> get_timer_duration_range(uint32_t timer);

  // Gain, gamma, LUT, dynamic range and gain tables.
  bool set_gain(double value);
  std::optional<double> get_gain();
  std::optional<iidc2rangeinfo> get_gain_range();
  bool set_gamma(double value);
  std::optional<double> get_gamma();
  std::optional<iidc2rangeinfo> get_gamma_range();
  bool set_gain_element(double value, uint32_t index);
  std::optional<double> get_gain_element(uint32_t index);
  bool set_gain_element_at(double value, uint32_t row, uint32_t column);
  std::optional<double> get_gain_element_at(uint32_t row, uint32_t column);
  std::optional<iidc2rangeinfo> get_gain_array_range();
  std::optional<uint32_t> get_gain_array_dimension(uint32_t k) const;
  std::optional<uint32_t> get_gain_array_rank() const;
  bool set_lut_segments(int32_t bankType, std::span<const iidc2lutpoint> points, bool finish);
  bool set_lut_bank(int32_t type);
  std::optional<int32_t> get_lut_bank();
  std::optional<uint32_t> get_lut_bank_caps();
  bool set_lut_segment_count(double value);
  std::optional<double> get_lut_segment_count();
  std::optional<iidc2rangeinfo> get_lut_segment_count_range();
  bool set_lut_enable(int32_t type, int32_t timeoutMs);
  std::optional<int32_t> get_lut_enable();
  std::optional<uint32_t> get_lut_enable_caps();
  bool has_lut_enable() const;
  bool set_high_dynamic_range_mode(int32_t type);
  std::optional<int32_t> get_high_dynamic_range_mode();
  std::optional<uint32_t> get_high_dynamic_range_mode_caps();
  bool is_high_dynamic_range_mode_writable();
  bool set_full_well_mode(uint32_t value);
  std::optional<uint32_t> get_full_well_mode();
  std::optional<uint32_t> get_full_well_mode_caps();
  bool set_user_gain_table_number(uint32_t value);
  std::optional<uint32_t> get_user_gain_table_number_caps();
  bool run_user_gain_table_control(int32_t type);
  std::optional<uint32_t> get_user_gain_table_control_caps();

  // The camera's corrections, processing, edge enhancement and multi-line readout.
  bool set_defect_pixel_correction(int32_t type);
  std::optional<int32_t> get_defect_pixel_correction();
  std::optional<uint32_t> get_defect_pixel_correction_caps();
  bool set_white_noise_correction_level(int32_t type);
  std::optional<int32_t> get_white_noise_correction_level();
  std::optional<uint32_t> get_white_noise_correction_level_caps();
  bool set_sensor_gap_correction(int32_t type);
  std::optional<int32_t> get_sensor_gap_correction();
  std::optional<uint32_t> get_sensor_gap_correction_caps();
  bool set_bgs_mode(int32_t type);
  std::optional<int32_t> get_bgs_mode();
  std::optional<uint32_t> get_bgs_mode_caps();
  bool set_bgs_bank(uint32_t value);
  std::optional<uint32_t> get_bgs_bank_caps();
  bool set_bgs_sampling(double value);
  std::optional<double> get_bgs_sampling();
  std::optional<iidc2rangeinfo> get_bgs_sampling_range();
  bool set_bgs_offset(double value);
  std::optional<double> get_bgs_offset();
  std::optional<iidc2rangeinfo> get_bgs_offset_range();
  // wait: poll until the camera clears the control, at most timeoutMs when not 0.
  bool run_bgs_control(int32_t type, bool wait, uint32_t timeoutMs);
  std::optional<int32_t> get_bgs_control();
  std::optional<uint32_t> get_bgs_control_caps();
  bool set_shc_mode(int32_t type);
  std::optional<int32_t> get_shc_mode();
  std::optional<uint32_t> get_shc_mode_caps();
  bool set_shc_bank(uint32_t value);
  std::optional<uint32_t> get_shc_bank_caps();
  bool set_shc_sampling(double value);
  std::optional<double> get_shc_sampling();
  std::optional<iidc2rangeinfo> get_shc_sampling_range();
  bool set_shc_target_value(double value);
  std::optional<double> get_shc_target_value();
  std::optional<iidc2rangeinfo> get_shc_target_value_range();
  bool set_shc_method(int32_t type);
  std::optional<int32_t> get_shc_method();
  std::optional<uint32_t> get_shc_method_support();
  bool run_shc_control(int32_t type, bool wait, uint32_t timeoutMs);
  std::optional<int32_t> get_shc_control();
  std::optional<uint32_t> get_shc_control_caps();
  bool set_rtgc_mode(int32_t type);
  std::optional<int32_t> get_rtgc_mode();
  std::optional<uint32_t> get_rtgc_mode_caps();
  bool set_rtgc_level(uint32_t level);
  std::optional<uint32_t> get_rtgc_level();
  std::optional<uint32_t> get_rtgc_level_caps();
  bool set_rtgc_interval(double value);
  std::optional<double> get_rtgc_interval();
  std::optional<iidc2rangeinfo> get_rtgc_interval_range();
  bool set_rtgc_area_count(double value);
  std::optional<double> get_rtgc_area_count();
  std::optional<iidc2rangeinfo> get_rtgc_area_count_range();
  bool set_rtgc_region(const iidc2region& region, uint32_t index);
  std::optional<iidc2region> get_rtgc_region(uint32_t index);
  std::optional<iidc2regionlimits> get_rtgc_region_limits();
  bool run_bgr_control(int32_t type, bool wait);
  std::optional<int32_t> get_bgr_control();
  std::optional<uint32_t> get_bgr_control_caps();
  bool set_bgr_mode(int32_t type);
  std::optional<int32_t> get_bgr_mode();
  std::optional<uint32_t> get_bgr_mode_caps();
  std::optional<int32_t> get_bgr_status();
  std::optional<uint32_t> get_bgr_status_caps();
  bool set_processing_method(int32_t type);
  std::optional<int32_t> get_processing_method();
  std::optional<uint32_t> get_processing_method_support();
  bool set_averaging_number(double value);
  std::optional<double> get_averaging_number();
  std::optional<iidc2rangeinfo> get_averaging_number_range();
  bool set_image_filter_mode(int32_t type);
  std::optional<int32_t> get_image_filter_mode();
  std::optional<uint32_t> get_image_filter_mode_caps();
  bool set_edge_enhancement_mode(int32_t type);
  std::optional<int32_t> get_edge_enhancement_mode();
  std::optional<uint32_t> get_edge_enhancement_mode_caps();
  bool set_edge_enhancement_level(uint32_t level);
  std::optional<uint32_t> get_edge_enhancement_level();
  std::optional<uint32_t> get_edge_enhancement_level_caps();
  bool set_multi_line_readout_mode(int32_t type);
  std::optional<int32_t> get_multi_line_readout_mode();
  std::optional<uint32_t> get_multi_line_readout_mode_caps();
  bool set_multi_line_top(double value);
  std::optional<double> get_multi_line_top();
  std::optional<iidc2rangeinfo> get_multi_line_top_range();
  bool set_multi_line_height(double value);
  std::optional<double> get_multi_line_height();
  std::optional<iidc2rangeinfo> get_multi_line_height_range();
  std::optional<double> get_multi_line_top_element(uint32_t row, uint32_t column);
  std::optional<iidc2rangeinfo> get_multi_line_top_array_range();
  std::optional<uint32_t> get_multi_line_top_array_count() const;
  std::optional<uint32_t> get_multi_line_top_array_rank() const;
  std::optional<uint32_t> get_multi_line_height_array_rank() const;

  // Device identity and status, cooling, readout, footer, data areas, buried data and subunits.
  static constexpr size_t device_string_bytes = 1024;
  static constexpr size_t limited_version_bytes = 16;
  // The fixed extent makes the compiler check the size: an array of exactly 1024 bytes converts by
  // itself, while a span of run-time length has to be converted explicitly.
  bool read_device_string(std::span<uint8_t, device_string_bytes> buffer, feature_id id);
  // Takes exactly 16 bytes, so a shorter text has to be padded by the caller.
  bool write_device_limited_version(std::span<const uint8_t, limited_version_bytes> text);
  bool reset_device();
  bool get_device_reset_caps() const;
  std::optional<uint32_t> get_device_status();
  bool is_configuration_pending();
  std::optional<uint32_t> get_software_dipsw();
  std::optional<double> get_conversion_coeff();
  std::optional<double> get_conversion_offset();
  std::optional<double> get_conversion_coeff2();
  std::optional<double> get_conversion_offset2();
  std::optional<double> get_conversion_base_electron();
  bool has_conversion_factor() const;
  bool has_conversion_factor2() const;
  bool set_cooling_switch(int32_t type);
  std::optional<int32_t> get_cooling_switch();
  std::optional<uint32_t> get_cooling_switch_caps();
  std::optional<double> get_temperature();
  std::optional<iidc2rangeinfo> get_temperature_range();
  bool set_target_temperature(double celsius);
  std::optional<double> get_target_temperature();
  std::optional<iidc2rangeinfo> get_target_temperature_range();
  bool set_cooler_fan(int32_t type);
  std::optional<int32_t> get_cooler_fan();
  std::optional<uint32_t> get_cooler_fan_caps();
  std::optional<int32_t> get_cooler_type();
  std::optional<int32_t> get_cooler_status();
  std::optional<uint32_t> get_cooler_status_caps();
  bool set_readout_speed(int32_t speed);
  std::optional<int32_t> get_readout_speed();
  bool has_readout_speed_bit30() const;
  struct readout_speeds {
    int32_t first = 0;
    int32_t highest = 0;
    bool several = false;
    int32_t current = 0;
  };
  std::optional<readout_speeds> get_readout_speed_list();
  bool set_readout_direction(int32_t type);
  std::optional<int32_t> get_readout_direction();
  std::optional<uint32_t> get_readout_direction_caps();
  bool set_readout_frequency(double value);
  std::optional<double> get_readout_frequency();
  std::optional<iidc2rangeinfo> get_readout_frequency_range();
  bool set_mpp_drive(int32_t type);
  std::optional<int32_t> get_mpp_drive();
  std::optional<uint32_t> get_mpp_drive_caps();
  bool set_confocal_scanmode(int32_t type);
  std::optional<int32_t> get_confocal_scanmode();
  uint32_t get_confocal_scanmode_caps();
  std::optional<uint32_t> get_footer_inquiry();
  std::optional<uint32_t> get_footer_size();
  bool set_camera_stamp(double value);
  std::optional<double> get_camera_stamp();
  std::optional<iidc2rangeinfo> get_camera_stamp_range();
  bool reset_footer(uint32_t requestedBits);
  std::optional<int32_t> get_footer_format();
  std::optional<uint32_t> get_footer_format_caps();
  bool set_footer_mode(int32_t type);
  std::optional<int32_t> get_footer_mode();
  std::optional<uint32_t> get_footer_mode_caps();
  std::optional<uint32_t> get_image_attribute();
  bool write_user_area(std::span<const uint8_t> data);
  // The zero block takes the length the camera states; a failed allocation fails the call.
  bool clear_user_area();
  bool set_compression_mode(int32_t type);
  std::optional<int32_t> get_compression_mode();
  std::optional<uint32_t> get_compression_mode_caps();
  bool set_extraction_mode(int32_t type);
  std::optional<int32_t> get_extraction_mode();
  std::optional<uint32_t> get_extraction_mode_caps();
  bool has_extraction_mode() const;
  bool write_extraction_data(std::span<const uint8_t> data, double startLine, double lineCount);
  std::optional<uint32_t> get_extraction_write_status();
  std::optional<iidc2rangeinfo> get_extraction_start_line_range();
  std::optional<iidc2rangeinfo> get_extraction_line_count_range();
  std::optional<uint32_t> get_header_size();
  bool set_buried_data_mode(int32_t type);
  std::optional<int32_t> get_buried_data_mode();
  std::optional<uint32_t> get_buried_data_mode_caps();
  bool set_abandon_quadlets(std::span<const uint32_t> values);
  bool select_subunit(uint32_t subunit);
  std::optional<uint32_t> get_subunit_count();
  bool read_subunit_string(std::span<uint8_t> buffer, feature_id id, uint32_t subunit);
  bool set_laser_power(double value, uint32_t subunit);
  std::optional<double> get_laser_power(uint32_t subunit);
  std::optional<iidc2rangeinfo> get_laser_power_range(uint32_t subunit);
  bool set_pmt_gain(double value, uint32_t subunit);
  std::optional<double> get_pmt_gain(uint32_t subunit);
  std::optional<iidc2rangeinfo> get_pmt_gain_range(uint32_t subunit);
  std::optional<int32_t> get_pinhole_size(uint32_t subunit);
  std::optional<uint32_t> get_pinhole_size_caps(uint32_t subunit);
  std::optional<double> get_channel_width();
  std::optional<iidc2rangeinfo> get_channel_width_range();
  std::optional<iidc2rangeinfo> get_channel_height_range();

  // Plain data shared with the owning view.
  int32_t m_lastError = ZYRA_OK;  // the mapped code of the last failed transfer
  // The acquisition command last sent; a calibration thread asks whether the camera acquires
  // while the host's thread starts or stops it.
  std::atomic<int32_t> m_acqState = acquisition_stopped;
  // build sets reversed_caps before the first entry is loaded. Changing it later does not touch
  // the capability words that are already cached.
  flags<map_option> m_optionFlags;
  flags<map_option2> m_optionFlags2;
  // Bounds select_io_line and io_line_selector and sets how many bits set_all_io_lines_inverted
  // writes. A stale 0 makes the per-line operations refuse and the inversion of all lines write 0.
  uint32_t m_ioLineCount = 0;  // output lines, 0 to 3
  // Refreshed by get_timer_count and by get_io_line_source_caps. At 0 select_timer has no bound to
  // check against and lets the camera decide.
  uint32_t m_timerCount = 0;   // timers, 0 when the camera has none

  // Looks only at the last command kept in m_acqState and sends nothing, so it can be asked from
  // another thread through the atomic.
  bool is_acquiring() const;

 private:
  // The order is fixed: the option flag first, because loading needs the word order; then the
  // group bases; then empty entries of the right kind; and last the loading, which needs all
  // three.
  void build(bool reversedCaps);
  // Reads the count at register 8 and then one word per group at 32 + 4 i, so group 31 is at 156.
  // Bases of 0 or all ones are skipped and leave the slot 0. If the count cannot be read, group 31
  // stays 0 and the expanded scan ends at once.
  void build_feature_map();
  // The absolute address wins over the relative one. With a vendor base of 0x1000, no absolute
  // address and a relative offset of 0x200, the table starts at 0x1210 and the base of group 33 is
  // read at 0x1214. A base found here replaces one that the main directory gave for the same
  // group; if neither address is given, only group 39 gets a default.
  void scan_expanded_groups();
  // Gives every table row with a kind an empty entry whose cache matches that kind. Rows of
  // IIDC2KIND_NONE are skipped, which is why feature() can be null.
  void create_entries();
  void count_io_lines_and_timers();
  bool skips_reload(const iidc2feature& entry) const;
  void store_inquiry(iidc2feature& entry, uint32_t word);
  bool load_chain_feature(iidc2feature& entry);
  std::optional<uint32_t> read_length_chain(uint64_t first, uint32_t& wordsRead);
  bool run_commit(feature_id id, bool needsValueOne, int32_t writeTimeoutMs);
  uint32_t io_line_count_from_caps() const;
  // Callers read 0 as no timers and leave their stored count or mask accordingly; the const
  // signature means that it does not reload anything itself.
  uint32_t timer_count_from_caps() const;
  bool write_rect_axis(iidc2feature& entry, uint32_t posOffset, uint32_t oldPos, uint32_t newPos, uint32_t oldSize,
                       uint32_t newSize);
  // Gives a pointer where feature() plus a presence test would be needed, so callers can turn null
  // into an empty answer before they reload or open the cache.
  iidc2feature* present_feature(feature_id id);
  std::optional<uint32_t> read_value(feature_id id);
  bool write_value(feature_id id, uint32_t value, int32_t timeoutMs = no_timeout);
  bool change_bit(feature_id id, uint32_t bit, bool on, int32_t timeoutMs = no_timeout);
  // Tells which bits can be changed, not how they stand; the inverter caps queries test a line's
  // bit in it and read the current polarity separately.
  std::optional<uint32_t> reloaded_bitmask(feature_id id);
  std::optional<uint32_t> mask_of_values(feature_id id, std::span<const uint32_t> values);
  std::optional<int32_t> type_of_value(feature_id id, std::span<const uint32_t> values);
  std::optional<int32_t> get_control_switch(feature_id id);
  bool set_control_switch(feature_id id, int32_t type);
  std::optional<uint32_t> get_control_switch_caps(feature_id id);
  bool select_output_line(uint32_t line);
  bool select_timer_for(feature_id id, uint32_t timer);
  // Kind 9 of the line sources passes 0 and 65: the companion is brought to 0 first, then 65 goes
  // to the simple register. Kind 4 passes 3 and no simple value, so only the companion is written.
  // Line and timer sources share this, and the caller must have selected the line or timer
  // already.
  bool set_expanded_source(feature_id expanded, uint32_t expandedValue, feature_id simple,
                           std::optional<uint32_t> simpleValue);
  uint64_t element_index(feature_id array, uint32_t row, uint32_t column) const;
  std::optional<iidc2rangeinfo> first_element_range(feature_id array);
  std::optional<uint32_t> array_dimension(feature_id array, uint32_t k) const;
  std::optional<uint32_t> array_rank(feature_id array) const;
  std::optional<uint32_t> mask_up_to_highest(feature_id id);
  std::optional<uint32_t> level_caps(feature_id id, uint32_t levels);
  bool set_level(feature_id id, uint32_t level, uint32_t levels);
  std::optional<uint32_t> get_level(feature_id id, uint32_t levels);
  // A control the camera clears when it is done, waited for without a caller's limit: after this
  // long on the module's clock it counts as failed.
  static constexpr uint32_t uncapped_control_wait_ms = 60000;
  bool start_and_wait(feature_id id, uint32_t value, int32_t writeTimeoutMs, bool wait, uint32_t limitMs);
  std::optional<uint32_t> bgr_speed_bit();
  bool restore_lut_points(std::span<const std::optional<int32_t>> points);
  bool finish_lut(const iidc2lutpoint& first, const iidc2lutpoint& last);
  bool subunit_selectable(uint32_t subunit) const;
  bool select_subunit_for(feature_id id, uint32_t subunit);
  std::optional<iidc2rangeinfo> gated_range(feature_id id);
  // Passes success through without clearing m_lastError, so the code there may stem from an
  // earlier call. Look at it only after an operation has answered false, and remember that a
  // refused call does not set it.
  bool record_read(result outcome);
  // Separate from record_read because the same transport code is mapped by map_write_error here,
  // so a failed write can be reported differently from a failed read.
  bool record_write(result outcome);

  // Must stay declared before m_transport: members are initialised in declaration order, and the
  // grab constructor takes m_transport from this pointer. It stays empty when the caller supplies
  // the transport.
  std::unique_ptr<register_transport> m_ownTransport;  // when built on a grab object
  // Never owned through this pointer: it names either the caller's transport or the one held
  // above. If it is null, the raw reads and writes record an error instead of following it.
  register_transport* m_transport = nullptr;
  // Starts as all zeros, and 0 is the mark for a group without a base, so groups that the scans
  // skip need no further handling.
  std::array<uint32_t, group_count> m_groupBase{};
  // Indexed by feature_id, with null for ids that get no entry. Each entry is allocated on its
  // own, so a pointer from feature() holds until its slot is replaced or the map is destroyed.
  std::array<std::unique_ptr<iidc2feature>, iidc2_feature_count> m_entries;
};

// Raw x scale of a cached numeric block, and the scale of numerator and denominator.
numeric_scale make_numeric_scale(int32_t numerator, int32_t denominator, int32_t limitA, int32_t limitB);

}  // namespace zyra
