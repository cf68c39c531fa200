// The CoaXPress view of the IIDC2 line sensors: a line or TDI camera on a coaxial grabber channel
// that maps its IIDC2 register space. It keeps, per sensor mode, the settings a mode switch gives
// back, the bundle heights the grabber's line buffer takes, and the zigzag layout of its sensor
// units; frames carry the host's stamps when the model or the options ask for them.
//
// Locks: as the base, every call runs under the view mutex the core holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/line_identity.h"
#include "linesensor/gen2iidc2/mode_records.h"
#include "linesensor/gen2iidc2/test_pattern_slots.h"
#include "linesensor/gen2iidc2/zigzag_geometry.h"

namespace zyra {

class viewxline2coax : public viewxline2iidc2 {
 public:
  // Null unless the channel maps the camera's registers, and when the view does not open.
  static std::unique_ptr<viewbase> create(const char* registryPath, grabbase3* grabber);

  viewxline2coax();
  ~viewxline2coax() override;

  result update_capabilities() override;
  result get_device_pixelformat(imageformat& format) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& window, frameregion& image) override;
  result setup_captureformat(int32_t& frames) override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture() override;
  stamp_kind get_frameinfo_kind() override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  bool has_devicememory_access() override;
  bool get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) override;
  result write_devicememory(std::span<uint8_t> block) override;
  result read_devicememory(std::span<uint8_t> block) override;
  bool can_capturedirect(bool asked) override;

  int32_t get_sensor_width() override { return 0; }
  int32_t get_sensor_height() override { return 0; }

  uint32_t model_flags() const { return m_modelFlags; }
  int32_t stop_delay_ms() const { return m_stopDelayMs; }
  int32_t lines_per_frame() const { return m_linesPerFrame; }
  const line_bundle_range& line_buffer() const { return m_lineBuffer; }

  // Writes the combined trigger type of a source, mode and activation; 0 takes what the host asked
  // for. ZYRAERR_INVALIDPARAM when the camera refuses it.
  result write_trigger_combination(int32_t source, int32_t mode, int32_t active);
  // Gives the properties back what the current sensor mode's record keeps: pixel type and depth,
  // binning, window and trigger.
  result restore_mode_settings();

 protected:
  bool get_regmap_options() override { return true; }
  bool identify_camera(int32_t flags) override;
  bool init_device() override { return true; }
  bool read_capabilities(int32_t flags) override;
  bool configure_from_caminfo(const xline2caminfo&, const char*, int32_t, int32_t) override { return true; }
  bool make_id_strings() override;
  bool detect_sensor_mode() override;
  bool finish_init() override;
  result load_device_block() override;
  result load_sensor_info() override;
  bool get_sensor_geometry(line_geometry&) override { return false; }
  void fill_region_limits(subarraylimits& limits, int32_t height) override;
  result read_value_table(double& value, int32_t option, int32_t rate_flag) override;

  std::optional<int32_t> bundle_maximum();
  bool is_coaxial() const override { return true; }
  int32_t channel_count_shown() const override { return m_gainChannels > 1 ? m_gainChannels : 0; }
  bool stamps_from_camera() const override { return m_stampEnabled != 0; }
  void update_bundle_height(const group_changes& changes) override;
  result switch_sensor_mode(int32_t mode) override;
  result set_bundle_height(int32_t lines) override;
  result other_sensormode_answer() override { return ZYRAERR_NOTSUPPORT; }
  bool rounds_on_interval_grid() const override;
  bool snaps_line_interval() const override;
  int32_t exposure_stage_count() override;
  // The test pattern the host chose, as the new sensor mode offers it.
  result reapply_test_pattern();
  result write_host_trigger() override;
  const test_pattern_slots& mode_test_patterns(line_mode_slot slot) override {
    return m_testPatternParams[static_cast<size_t>(slot)];
  }
  // The coaxial camera reads out one way only.
  result write_readout_direction(int32_t) override { return ZYRAERR_NOTSUPPORT; }

  line_gain_rules gain_rules() override;
  uint32_t calibration_mask(bool shading, bool anyMode) const override;
  // ---- binning and subarray ----
  int32_t subarray_unit_aligned() const override { return m_unitAligned; }
  int32_t subarray_channels() const override { return m_gainChannels; }
  // ---- temperature ----
  cooling_reread_rule cooling_rule() const override;
  int32_t m_pollIntervalMs = 1000;  // the least time between two camera reads of a volatile value
  // ---- camera status and orientation ----
  uint32_t calibration_caps() const override;
  result set_outputdata_orientation(zyra_property* property, double value) override;
  void update_layout_parts(bool values, bool attributes) override;
  bool fit_subarray_window(const subarraylimits& limits, const iidc2rect& rect, frameregion& window,
                           frameregion& image);

 private:
  void record_mode_formats(uint32_t formatCaps);
  void fit_line_buffer();
  bool is_z50173() const;

  iidc2_line_identity m_identity;
  uint32_t m_modelFlags = 0;
  int32_t m_stampEnabled = 0;
  int32_t m_gainChannels = 0;
  int32_t m_stopDelayMs = 0;
  int32_t m_linesPerFrameOverride = 0;
  int32_t m_linesPerFrame = 0;
  line_bundle_range m_lineBuffer{};
  std::span<const char* const> m_versionList{};
  int32_t m_unitAligned = 0;
  sensor_mode_records m_sensorModes{};
  std::array<test_pattern_slots, mode_slot_count> m_testPatternParams{};
  std::array<uint32_t, 3> m_bgsCaps{};  // current, TDI, area
  std::array<uint32_t, 3> m_shcCaps{};
  zigzag_geometry m_zigzag{};
  uint16_t m_acqCommand = 0;
};

}  // namespace zyra
