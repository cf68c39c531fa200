// The USB 3 view of the IIDC2 line sensors: a line camera on a USB 3 channel, started by the
// grabber, whose frames carry the camera's footer. It keeps the test-pattern ranges by pattern
// family, the value lists its model offers, and the acquisition mode it hands the grabber.
//
// Locks: as the base, every call runs under the view mutex the core holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/line_identity.h"
#include "linesensor/gen2iidc2/test_pattern_slots.h"

namespace zyra {

class viewxline2usb : public viewxline2iidc2 {
 public:
  static std::unique_ptr<viewbase> create(const char* registryPath, grabbase3* grabber);

  viewxline2usb();
  ~viewxline2usb() override;

  result check_requiredversion() override;
  result update_capabilities() override;
  result update_changedgroups() override;
  result get_device_pixelformat(imageformat& format) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& window, frameregion& image) override;
  result setup_captureformat(int32_t& frames) override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture() override;
  result check_camerastate() override { return ZYRA_OK; }
  result attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) override;
  result release_buffers() override;
  stamp_kind get_frameinfo_kind() override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  bool has_device_frame_ring() override { return true; }
  uint8_t* get_device_frame(int32_t index) override;
  bool has_devicememory_access() override;
  bool get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) override;
  result write_devicememory(std::span<uint8_t> block) override;
  result read_devicememory(std::span<uint8_t> block) override;
  int32_t get_lutpointcount() override;
  result set_lutdata(std::span<uint8_t> block) override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;
  result prepare_device_stamps() override;

  int32_t get_sensor_width() override { return 0; }
  int32_t get_sensor_height() override { return 0; }

  uint32_t usb_flags() const { return m_usbFlags; }
  int32_t unit_aligned() const { return m_unitAligned; }
  const test_pattern_slots& test_patterns() const { return m_testPatternTable; }

 protected:
  bool identify_camera(int32_t flags) override;
  bool init_device() override { return true; }
  bool read_capabilities(int32_t flags) override;
  bool configure_from_caminfo(const xline2caminfo& info, const char* version, int32_t typecode, int32_t flags) override;
  bool make_id_strings() override;
  bool detect_sensor_mode() override { return true; }
  bool finish_init() override;
  result load_device_block() override;
  result load_sensor_info() override;
  bool get_sensor_geometry(line_geometry&) override { return false; }
  void fill_region_limits(subarraylimits&, int32_t) override {}
  bool has_multiple_units() override { return m_gainChannels > 1; }
  // The USB 3 camera keeps no interval grid of its own.
  result read_value_table(double&, int32_t, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }

  bool is_coaxial() const override { return false; }
  int32_t channel_count_shown() const override { return m_gainChannels; }
  bool stamps_from_camera() const override { return true; }
  int32_t cached_pixel_type() const override { return m_pixelFormatCache; }
  void update_bundle_height(const group_changes& changes) override;
  // This camera never switches its image format.
  result switch_sensor_mode(int32_t) override { return ZYRAERR_INVALIDVALUE; }
  result set_bundle_height(int32_t lines) override;
  result other_sensormode_answer() override { return ZYRAERR_INVALIDPROPERTY; }
  result write_host_trigger() override;
  const test_pattern_slots& mode_test_patterns(line_mode_slot) override { return m_testPatternTable; }
  result write_readout_direction(int32_t direction) override;
  void update_multi_line_sensor(const group_changes& changes) override;
  result write_other_sensormode_property(zyra_property& property, double value) override;

  line_gain_rules gain_rules() override;
  uint32_t calibration_mask(bool shading, bool anyMode) const override;
  void record_control_masks() override;
  bool rewrites_gap_correction() const override;
  result set_lineaveraging(int32_t count) override;
  result set_imagefilter(int32_t type) override;
  result set_intensitylut(zyra_property* property, double value) override;
  result set_intensitygamma(double value) override;
  result set_sensorgapcorrect_mode(int32_t type) override;
  result set_edgeenhancement(zyra_property* property, int32_t type) override;
  uint32_t calibration_caps() const override { return m_bgsMask | m_shcMask; }
  // ---- binning and subarray ----
  result get_halfsubarray_limits(int32_t unit, subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  int32_t subarray_unit_aligned() const override { return m_unitAligned; }
  int32_t subarray_channels() const override { return m_gainChannels; }
  bool bins_across_only() const override;
  void set_bins_across_only(bool across) override;
  // ---- orientation ----
  result set_outputdata_orientation(zyra_property* property, double value) override;
  result apply_orientation(bool values, bool attributes) override;
  void update_layout_parts(bool values, bool attributes) override;

 private:
  void take_footer(int32_t slot);
  void publish_band_tops(zyra_property& top);
  void read_band_tops(zyra_property& top);

  iidc2_line_identity m_identity;
  uint32_t m_usbFlags = 0;
  uint32_t m_acqCapsExtra = 0;
  int32_t m_unitAligned = 0;
  int32_t m_gainChannels = 0;
  uint32_t m_bgsMask = 0;  // BGS CONTROL's capability mask, read as the view opens
  uint32_t m_shcMask = 0;
  // Four slots by pattern family, so that a family the camera does not offer takes no other's range.
  test_pattern_slots m_testPatternTable{};
  std::span<const char* const> m_versionList{};
  std::vector<double> m_rtgcIntervalValues;
  std::vector<double> m_multiLineHeights;
  int32_t m_pixelFormatCache = 0;
  int32_t m_footerSize = 0;
  int32_t m_headerSize = 0;
  uint32_t m_pixelFormatCaps = 0;
  // The footers the grabber copies beside each frame, one slot a buffer frame.
  footer_ring m_frameRing;
  footer_layout m_footerLayout = footer_layout::big_endian;
  int32_t m_ringIndex = 0;
  int32_t m_footerBundle = 1;  // footers a frame event brings: the frames of a bundle
  bool m_footersOff = false;   // data reduction was on at set-up: the frames carry no footers
  uint32_t m_acqMode = 0;
};

}  // namespace zyra
