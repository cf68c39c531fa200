// The view of a second-generation line sensor that takes two-letter commands on the grabber's
// serial channel. It owns the command set with its command objects and timing model, and reaches
// the camera only through its command transport. This class holds the initialisation and open
// steps, the capture hooks (with the dark and shading calibrations the camera runs itself), the
// region limits, pixel format, orientation, lookup table and capability operations, and the
// shared operations the feature groups call when they change the mode, the binning or the line
// delay; the feature groups themselves live in files of their own.
//
// Locks: the core holds the view mutex around every property request and refresh; each command
// exchange holds the bridge lock inside the serial transaction only. The calibration worker calls
// only `get_calibstatus`, which touches only `SR`, and `finish_calibration`, which takes the view
// mutex for the refresh. Nothing joins the worker while holding either.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "linesensor/gen2base/line_view_base.h"
#include "linesensor/gen2cmd/command_transport.h"
#include "linesensor/gen2cmd/commands/command_set.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

// The clock and the sleeps of the driver's waits: the pauses between tries, the busy waits after
// a lookup table, the settle time-out and the minimum query intervals.
struct line_clock {
  std::function<int64_t()> nowMs;
  std::function<void(int64_t ms)> sleepMs;
};
line_clock platform_line_clock();

// How many grid points a host's value query steps: the top byte of its option word as a signed
// count (the core hands on only that byte); the rounding options of `value_rounding` are not counts.
inline constexpr int32_t k_query_step_unit = 0x1000000;
constexpr int32_t query_step_count(int32_t option) { return option / k_query_step_unit; }

// The element of an array family whose element 0 has the catalogue id `first`: its elements lie
// one catalogue id apart (the low four bits of an id name an element's channel, not a new
// element). None for an id outside the family's first `count` elements.
std::optional<int32_t> family_element(uint32_t id, uint32_t first, int32_t count);

// Values of the camera's `SR` status.
namespace line_status {
inline constexpr int32_t dark_done = 2;
inline constexpr int32_t shading_done = 5;
inline constexpr int32_t calibration_failed = 21;
inline constexpr int32_t busy = 40;  // also the end of a calibration on some models
}  // namespace line_status

// What the camera says of its calibration data for the current readout direction.
struct calibration_presence {
  bool dark = false;
  bool shading = false;
};

// The memories the correction properties offer, and whether each list is every memory for want
// of data.
struct memory_lists {
  std::vector<int32_t> dark;
  std::vector<int32_t> shading;
  bool darkFallback = false;
  bool shadingFallback = false;
};

// The choices of the trigger properties.
struct trigger_offer {
  std::vector<int32_t> sources;
  std::vector<int32_t> actives;
  std::vector<int32_t> enables;
};

class viewxline2cmd : public viewxline2base, private line_channel {
 public:
  static constexpr std::size_t k_model_text_chars = 128;
  static constexpr std::size_t k_suffix_chars = 16;

  explicit viewxline2cmd(line_clock clock = platform_line_clock());
  // Stops the calibration worker and waits for it however long its status query takes, before
  // the command set goes.
  ~viewxline2cmd() override;

  result start_capture(int32_t frames) override;
  int32_t get_lutpointcount() override;
  result set_lutdata(std::span<uint8_t> block) override;
  result exec_textcommand(const char* command, char* reply, int32_t reply_size) override;
  result update_capabilities() override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result get_halfsubarray_limits(int32_t unit, subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result init_propertylist() override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result finish_capture() override;
  result apply_moduleoptions(uint32_t options) override;
  result check_camerastate() override;
  result update_orientation_choices(bool values, bool attributes) override;
  result apply_orientation(bool values, bool attributes) override;
  result set_outputdata_orientation(zyra_property* property, double value) override;
  result get_device_pixelformat(imageformat& format) override;
  stamp_kind get_frameinfo_kind() override;

  result update_systemalive(zyra_property* property) override;
  result update_calibstatus(zyra_property* property) override;
  // TEST PATTERN KIND as the `TP` invert switch and pattern code; false for a kind without a pattern.
  static bool decode_testpattern_kind(int32_t kind, int32_t& invert, int32_t& pattern);

  int32_t get_calibstatus() override;
  void finish_calibration(int32_t success) override;
  int32_t get_sensor_width() override { return m_commands.m_width; }
  int32_t get_sensor_height() override { return m_commands.m_areaLines; }

  xcmd2set& commands() { return m_commands; }
  command_transport& transport() { return m_transport; }
  bool has_temperature_trouble() const { return m_tempTrouble != 0; }

 protected:
  bool identify_camera(int32_t flags) override;
  bool init_device() override;
  bool read_capabilities(int32_t flags) override;
  bool configure_from_caminfo(const xline2caminfo& info, const char* version, int32_t typecode, int32_t flags) override;
  bool make_id_strings() override;
  bool detect_sensor_mode() override;
  bool finish_init() override;
  result load_sensor_info() override;
  result load_device_block() override { return ZYRA_OK; }
  bool get_sensor_geometry(line_geometry& geometry) override;
  void fill_region_limits(subarraylimits& limits, int32_t height) override;

  result send_capture_calibregions() override;
  result send_calibregions() override;
  bool has_device_orientation(int32_t value) override;
  bool keeps_region_on_reverse() override { return false; }

  // ---- the feature groups ----
  result update_system_group(const group_changes& changes) override;
  result set_system_property(zyra_property& property, uint32_t element, double value) override;
  result refresh_system_code308(xcmd2set& set, const group_changes& changes);
  result update_sensormode_group(const group_changes& changes) override;
  result update_imageformat_group(const group_changes& changes) override;
  result set_imageformat_property(zyra_property& property, uint32_t element, double value) override;
  void build_imageformat_properties(xcmd2set& set, const group_changes& changes);
  result update_trigger_group(const group_changes& changes) override;
  result set_trigger_property(zyra_property& property, uint32_t element, double value) override;
  void refresh_trigger(xcmd2set& set, const group_changes& changes);
  void refresh_trigger_code308(xcmd2set& set, const group_changes& changes);
  result update_outputtrigger_group(const group_changes& changes) override;
  result set_outputtrigger_property(zyra_property& property, uint32_t element, double value) override;
  result update_exposure_group(const group_changes& changes) override;
  result set_exposure_property(zyra_property& property, uint32_t element, double value) override;
  result query_exposuretime(double& value, int32_t option) override;
  result set_exposure_code308(zyra_property& property, double exposure);
  result update_timing_group(const group_changes& changes) override;
  result update_linedelay_group(const group_changes& changes) override;
  result update_temperature_group(const group_changes& changes) override;
  result set_temperature_property(zyra_property& property, uint32_t element, double value) override;
  result read_temperature_property(zyra_property* property, uint32_t id) override;
  bool protection_on() const;
  uint32_t temperature_index() const;
  void show_temperatures();
  result update_camerastatus_group(const group_changes& changes) override;
  // The driver keeps no table of values to step along.
  result read_value_table(double&, int32_t, int32_t) override { return ZYRAERR_NOTSUPPORT; }
  result update_correction_group(const group_changes& changes) override;
  result set_correction_property(zyra_property& property, uint32_t element, double value) override;
  result set_correction_switch(zyra_property& property, uint32_t id, double value);
  result set_correction_memory(zyra_property& property, uint32_t id, double value);
  result set_stable_limit(zyra_property& property, uint32_t id, uint32_t element, double value);
  result reread_correction_status(zyra_property* property) override;
  result set_intensitylut(zyra_property* property, double value) override;
  result set_intensitygamma(double value) override;
  // Whether the camera holds dark and shading data for a readout direction (-1: the current one);
  // false when it cannot tell.
  bool get_calibdata_presence(bool& dark, bool& shading, int32_t direction);
  // The two correction flags `QH` reports for a readout direction parameter; false without `QH`.
  bool get_calibstatus_flags(bool& first, bool& second, int32_t parameter);
  int32_t status_parameter() const;
  calibration_presence calibration_state();
  void bring_up_to_date(xcommand2& cmd);
  memory_lists memory_choices(const xcmd2set& set);
  void offer_memory(zyra_property* property, const xcommand2& cmd, const std::vector<int32_t>& values);
  void offer_store(zyra_property* property, bool has_data, bool line);
  void offer_intensity_limits(const xcmd2set& set);
  void offer_method_and_target(const xcmd2set& set, bool code308, bool area);
  void offer_samples(const xcmd2set& set, bool fixed);
  void offer_status_and_lookup(const xcmd2set& set);
  result build_corrections(xcmd2set& set, const group_changes& changes, bool code308);
  void offer_corrections(xcmd2set& set, bool code308, bool line, bool area);
  void show_correction_effects(xcmd2set& set, bool code308, bool area);
  void show_correction_values(xcmd2set& set, bool line);
  void show_data_status(xcmd2set& set);
  result check_correction_data(int32_t kind);
  result resend_method();
  result update_gain_group(const group_changes& changes) override;
  result set_gain_property(zyra_property& property, uint32_t element, double value) override;
  void report_tap_count(int32_t taps);
  void offer_tap_gains(const xcmd2set& set);
  void offer_realtime_correction(const xcmd2set& set);
  void offer_memories(zyra_property* property, const cmd2_xlong1& cmd);
  std::optional<cmd2_xUE::request> gain_spans(int32_t count) const;
  result send_gain_property(zyra_property& property, int32_t element, double value);
  result update_binning_group(const group_changes& changes) override;
  result set_binning_property(zyra_property& property, uint32_t element, double value) override;
  result update_binning_code308(xcmd2set& set, const group_changes& changes);
  bool is_multi_view() const;
  void offer_binning(const xcmd2set& set, bool selectable, bool by_requested_switch);
  void offer_unit_subarray();
  void offer_subarray_limits(const xcmd2set& set);
  void offer_subarray_access(bool fixed_frame);
  void show_subarray_effect(bool area);
  void split_subarray(const xcmd2set& set);
  void show_start_binning(const xcmd2set& set);
  void show_start_subarray(const xcmd2set& set, bool fixed_frame);
  void offer_calibration_regions(const xcmd2set& set);
  void show_start_regions();
  result send_binning_property(zyra_property& property, double old_value);
  result set_linedelay_property(zyra_property& property, uint32_t element, double value) override;
  // A time as whole `LD` counts, rounded up with a tolerance of 2^-23 counts.
  int64_t time_to_counts(double seconds) const;
  std::optional<double> edge_rate_for(double exposure, double fallback) const;
  result set_timing_property(zyra_property& property, uint32_t element, double value) override;
  result query_linerate(double& value, int32_t option) override;
  result query_linespeed(double& value, int32_t option) override;
  void refresh_timing(xcmd2set& set, const group_changes& changes);
  void hand_timing_to_grabber(const xcmd2set& set, double shortest_exposure);
  // A candidate rate or speed onto the camera's grid, as the host's option word asks.
  result query_on_grid(double& value, int32_t option, bool speed);
  // The per-view element objects of a property of a multi-view camera, made when missing.
  std::span<const std::unique_ptr<zyra_property>> per_view(uint32_t index, int32_t views);
  result set_sensormode_property(zyra_property& property, uint32_t element, double value) override;
  result refresh_sensormode_code308(xcmd2set& set, const group_changes& changes);
  result set_sensormode_code308(zyra_property& property, int32_t old_value);

  // ---- the general builders of the model codes other than 308, which the Z50206 variant replaces ----
  virtual result update_system_general(xcmd2set& set, const group_changes& changes);
  virtual result update_sensormode_general(xcmd2set& set, const group_changes& changes);
  void offer_sensor_modes(const xcmd2set& set, bool line_family);
  void offer_readout_directions(const xcmd2set& set, zyra_property& readout_direction, bool area);
  void offer_window_code308(const xcmd2set& set, zyra_property* top, zyra_property* height);
  virtual result update_gain_general(xcmd2set& set, const group_changes& changes);
  virtual result update_orientation_general(xcmd2set& set, const group_changes& changes);
  bool orientation_follows_direction() const;
  virtual result update_binning_general(xcmd2set& set, const group_changes& changes);
  virtual result update_correction_general(xcmd2set& set, const group_changes& changes);

  // ---- shared with the feature groups ----
  // Leaves a calibration or special state, and sends again what the camera forgets in area mode.
  result restore_operating_mode();
  result set_sensormode_code(int32_t code);
  result send_binning(int32_t binning);
  result set_binning_pair(int32_t horizontal, int32_t vertical);
  // Marks what a change of the data mode makes stale (the newer code-308 firmware).
  void refresh_after_datamode();
  // Keeps the line delay within the limits of the current mode.
  result clip_linedelay();
  result send_multiline_regions();
  // Sends the lookup points and gamma, then waits while the camera reports itself busy.
  result send_lut(const std::array<int32_t, 4>& points, double gamma);
  // Raises the groups in both change masks.
  void raise(flags<prop_group> groups) { m_changes.raise(groups); }
  bool is_model_308() const;
  // The channel's interface kind announces a timing hand-over and a capture-start command.
  bool has_timed_channel() const;
  // The value of a property, or `fallback` when it is not readable.
  int32_t value_of(uint32_t index, int32_t fallback) const;
  double current_real(uint32_t index) const;
  // The catalogue property the groups work on; null when the view has none.
  zyra_property* prop(uint32_t index) const;
  // The `SR` value: the one the worker keeps while a calibration runs, else a fresh query; none
  // when the query fails.
  std::optional<int32_t> status_value();

  char m_commandSuffix[k_suffix_chars] = {};
  xcmd2set m_commands;
  int32_t m_tempTrouble = 0;
  int32_t m_imageStamp = 0;
  char m_modelText[k_model_text_chars] = {};
  line_clock m_clock;

 private:
  result exchange(int32_t timeout_ms, std::string_view text, std::span<char> reply) override;

 protected:
  // The pending values of every command the view applies at the end of its initialisation.
  void apply_start_values();
  // The line rate in the area mode's internal form before a capture starts there.
  result select_internal_rate();
  result start_camera_calibration(int32_t capture_mode);
  void mark_stale(xcommand2& cmd);
  struct limits_basis {
    bool area = false;
    line_binning largest;
    int32_t linesStep = 1;
  };
  result subarray_basis(subarraylimits& limits, int32_t& horizontal, int32_t& vertical, limits_basis& basis);
  void refine_frame_heights(bool for_stamp);
  // The sensor-mode group's steps.
  bool accepts_value(uint32_t index, int32_t value) const;
  void offer_bundle_height(bool effective);
  result bin_for_area();
  result restore_host_binning();
  result resend_host_pattern();
  int32_t line_readout_code() const;
  flags<prop_group> mode_change_bits() const;
  flags<prop_group> direction_change_bits() const;
  result send_readout_direction(int32_t value);
  result set_sensormode_other(zyra_property& property, int32_t old_value);
  result change_mode_code308(int32_t value, int32_t old_value);
  // The trigger groups' steps.
  int32_t trigger_mode_of_set() const;
  void store(uint32_t index, double value);
  void publish_trigger_choices(trigger_offer& choices);
  void show_trigger_of_ss(const cmd2_xSS& rate);
  void take_fixed_source();
  void show_enable_active();
  result send_trigger_mode308(int32_t trigger, int32_t edge_or_sync);
  // The edge-trigger target of an exposure with the line delay, its count lowered to fit.
  double delayed_target(double exposure);
  void offer_pattern_kinds(const cmd2_xTP& pattern);
  void offer_pattern_option(const cmd2_xTP& pattern, bool effective);
  void offer_alive_and_pitch();
  // After a binning change: the line rate's limits, or the rate itself, and the stage grid.
  result binning_changed(int32_t vertical);

 private:
  command_transport m_transport;
  view_identity m_identity;
  std::string m_cameraId;
};

}  // namespace zyra
