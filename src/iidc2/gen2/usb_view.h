// The view of a second-generation IIDC2 camera on USB 3. It identifies the camera (a camera that
// calls itself compatible has its real identity in registers), sorts it into its camera type,
// sets up the model's quirks and, at open, refuses a camera that is still configuring itself and
// tells a limited firmware the version it runs as.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/camera_options.h"
#include "base/flags.h"
#include "iidc2/common/camera_data_requests.h"
#include "iidc2/common/frame_footers.h"
#include "iidc2/common/sequential_presets.h"
#include "iidc2/common/view_copies.h"
#include "iidc2/common/view_directions.h"
#include "iidc2/gen2/view_base.h"

namespace zyra {

enum class usb_open_flag : uint32_t {
  configuring = 0x4,    // opened while the camera reports a configuration in progress: reduced
  opened_before = 0x8,  // a later open loads every feature again first
  type_z50180 = 0x10,
};
ZYRA_FLAG_ENUM(usb_open_flag)

enum class usb_model_flag : uint32_t {
  rewrite_rect = 0x1,       // the image rectangle is written again after each pixel-format change
  reset_acquisition = 0x2,  // the map's acquisition state starts over before each capture start
};
ZYRA_FLAG_ENUM(usb_model_flag)

class viewiidc2usb : public viewiidc2base {
 public:
  viewiidc2usb();
  ~viewiidc2usb() override;

  // The view of the grab object's camera, identified; none when the grab object cannot be attached.
  static std::unique_ptr<viewbase> create(grabbase3* grabber, const camera_options* options);

  result open_camera(const camera_options& options);
  result apply_model_quirks();
  result open(callback_fromview* owner) override;
  result init_propertylist() override;
  result apply_moduleoptions(uint32_t options) override;
  void build_viewproperties() override;
  result apply_trigger(int32_t source, int32_t mode, int32_t active) override;
  // An internal trigger that runs as a software start is set up so once the camera is open; the
  // coaxial camera stays as it opened until the host chooses a trigger.
  result finish_open() override;
  bool dipswitch_bit14() const;
  bool dipswitch_bit15() const;

  // ---- Set dispatch and refresh ----
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result update_changedgroups() override;
  result set_auxdatabuffer_property(zyra_property& property, uint32_t element, double value);
  result update_mpp_group(const group_changes& changes);
  result update_auxdatabuffer_group(const group_changes& changes);
  bool has_subarray_step_rule();

  // ---- Sensor mode group ----
  result set_sensormode_property(zyra_property& property, uint32_t option, double value);
  result update_sensormode_group(const group_changes& changes);
  // The SELECTED LINES regions lie in ascending order on the sensor without overlapping.
  bool are_selected_lines_valid();
  // The camera's mask of abandoned lines, from the SELECTED LINES regions.
  result write_selected_lines();
  result switch_sensor_mode(zyra_property& property, int32_t wanted);
  result set_readout_direction(zyra_property& property, uint32_t option, int32_t wanted);
  result set_line_bundle_height(zyra_property& property, double value);
  zyra_property* direction_copy(size_t copy);
  view_direction_copies direction_copies();
  void publish_sensor_modes();
  void publish_readout_directions();
  void read_readout_direction();

  // ---- Exposure of each view, exposure control and IO lines ----
  result get_view_exposuretime(int32_t view, double& seconds);
  result get_view_exposuretime_range(int32_t view, gen2_range& range);
  bool is_exposurecontrol_off();
  result set_exposure_control(int32_t type);
  result get_ioline_exposuretiming_caps(uint32_t line, uint32_t& caps);
  result read_ioline_count(int32_t& count);
  // ---- Readout speed group ----
  result set_readoutspeed_property(zyra_property& property, uint32_t element, double value);
  result update_readoutspeed_group(const group_changes& changes);
  bool is_two_speed_variant() const;
  int32_t variant_speed_register(int32_t speed) const;

  // ---- Sequential trigger group ----
  result set_seqtrigger_property(zyra_property& property, uint32_t element, double value);
  result update_seqtrigger_group(const group_changes& changes);
  result set_preset_element(zyra_property& property, double& value);

  // ---- Exposure group ----
  result set_exposure_property(zyra_property& property, uint32_t option, double value);
  result update_exposure_group(const group_changes& changes);
  result get_exposure_control_state(int32_t& state);
  result write_exposure_element(double value, int32_t view);
  result get_exposure_limits(gen2_range& limits);
  result apply_exposure_time() override;

  // ---- Geometry the capture asks for ----
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  bool get_device_subarray(std::array<int32_t, 4>& subarray) override;
  result store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                           int32_t header_bytes) override;
  result get_device_pixelformat(imageformat& format) override;
  // The two views' windows in binned pixels: view 1 at (hpos[0], vpos[0]), view 2 at (hpos[1],
  // vpos[1]), both of one width and height; false when a view leaves the sensor.
  bool get_multiview_rect(std::array<int32_t, 2>& hpos, std::array<int32_t, 2>& vpos, int32_t& width, int32_t& height);
  bool is_footer_format3();
  bool get_footer_layout(int32_t& size, int32_t& offset) override;
  // Beside the frames kept in the camera, a bundle's frames carry the camera's stamp footer.
  int64_t bundle_footer_bytes() override;
  result reapply_image_rect() override;

  // ---- Binning and subarray group ----
  result set_binning_group(zyra_property& property, uint32_t option, double value);
  result update_binning_group(const group_changes& changes);
  // A binning or subarray value written to the camera alone, for a sensor mode's saved settings.
  result apply_binning_value(zyra_property& property, uint32_t option, double value) override;
  result apply_view_subarray(zyra_property& property, uint32_t option, double value);

  const gen2_imageformat_row& imageformat_row() const override;

  // ---- Capture and frame footers ----
  stamp_kind get_frameinfo_kind() override;
  result attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) override;
  void attach_footer_ring(int32_t frames);
  result release_buffers() override;
  result setup_captureformat(int32_t& frames) override;
  result start_capture(int32_t frames) override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture() override;
  double get_frameperiod() override;
  bool can_capturedirect(bool asked) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result collect_camerastamps() override;
  result get_framedata_size(int32_t& bytes) override;
  result extract_framedata(int32_t frame, std::span<uint8_t> buffer) override;
  result get_framedata_number(std::span<uint8_t> record) override;
  uint8_t* get_device_frame(int32_t index) override;
  // The footer of ring slot `entry`, in the layout fixed at capture setup.
  iidc2framedata parse_frame_footer(int64_t entry) const;

  // ---- Device memory, user data, region masks and LUT data ----
  bool get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) override;
  bool has_devicememory_area() override { return false; }
  result write_devicememory(std::span<uint8_t> block) override;
  result read_devicememory(std::span<uint8_t> block) override;
  result read_usermemory(std::span<uint8_t> block) override;
  result read_user_data(std::span<uint8_t> buffer, int32_t frame, int32_t& copied);
  result get_auxdatabuffer(int32_t& bytes, int32_t& count) override;
  result write_regiondata(std::span<const uint8_t> mask) override;
  bool get_regiondataunits(int32_t& horizontal, int32_t& vertical) override;
  result get_extraction_line_range(iidc2_line_range& range);
  result clear_extraction_data(int32_t width, int32_t lines);
  result set_lutdata(std::span<uint8_t> block) override;
  result write_datareduction_block(std::span<const uint8_t> block) override;
  iidc2_user_blocks user_blocks();
  result set_outputdata_orientation(zyra_property* property, double value) override;
  result write_bit_depth(int32_t bits);
  bool get_datareduction_support(uint32_t& bits) override;
  bool is_extraction_usable() override;
  int32_t get_extraction_mode() override;
  int32_t get_compression_mode() override;
  result set_extraction_mode(int32_t mode) override;
  result set_compression_mode(int32_t mode) override;

  // ---- What the tests read ----
  const footer_ring& footers() const { return m_footerRing; }
  flags<usb_open_flag> open_flags() const { return m_openFlags; }
  flags<usb_model_flag> model_flags() const { return m_modelFlags; }
  int32_t row_align() const { return m_rowAlign; }
  uint32_t compat_id() const { return m_compatId; }
  uint32_t orientation_word() const { return m_orientationWord; }
  uint32_t format_flags() const { return m_formatFlags; }

 protected:
  void read_grabber_texts();
  void read_compatible_identity();
  void read_camera_texts();
  void apply_type_quirks();
  void substitute_model();
  void set_up_model_type();
  void offer_selected_lines();
  void record_mode_settings();
  void read_footer_state();
  result set_mpp_property(zyra_property& property, double value);
  result set_orientation_group(zyra_property& property, uint32_t element, double value);
  result set_datareduction_group(zyra_property& property, uint32_t element, double value);
  result update_orientation_group(const group_changes& changes);
  result update_datareduction_group(const group_changes& changes);
  result update_record_group(const group_changes& changes);
  sequential_presets sequential_group();
  void reapply_exposure_control() override;
  zyra_property* exposure_copy(int32_t copy);
  iidc2feature* exposure_control_feature();
  int32_t view_count_max();
  bool exposes_views_alike();
  zyra_property* exposure_range_target();
  std::optional<double> read_view_exposure(int32_t view);
  void store_view_exposures(double view1, double view2);
  result write_exposure_time(zyra_property& property, uint32_t option, double value);
  result write_exposure_control(zyra_property& property, double value);
  void publish_exposure_control();
  void publish_exposure_range();
  void read_exposure_values();
  void publish_readoutspeed_choices();
  void read_readoutspeed_values();
  footer_layout footer_layout_now();
  int32_t bundle_number() override;
  void take_footer(int32_t slot);
  void store_camera_stamp(const iidc2framedata& data, int32_t slot, bool wholeRecord);
  bool is_line_readout();
  int32_t line_bundle_height();
  int32_t least_readout_width();
  std::array<int32_t, 4> wanted_area(int32_t hb, int32_t vb);
  // The current binning of each axis, 1 for a factor below 1.
  std::array<int32_t, 2> binning_divisors();
  bool calc_view_regions(const subarraylimits& limits, frameregion& full, frameregion& region);
  void finish_regions(frameregion& full, frameregion& region, bool twoViews);
  zyra_property* subarray_view_copy(uint32_t index, int32_t copy) override;
  bool is_selected_lines_property(const zyra_property& property);
  bool has_subarray_copies();
  result write_subarray(zyra_property& property, uint32_t option, double value);
  std::array<int32_t, 2> binning_pair();
  void publish_selected_lines();

  static const group_updater_row<viewiidc2usb> k_updaters[];
  static const group_setter_row<viewiidc2usb> k_setters[];

  flags<usb_open_flag> m_openFlags;
  bool m_acceptConfiguring = false;  // module option 0x400: a configuring camera opens reduced
  flags<usb_model_flag> m_modelFlags;
  int32_t m_rowAlign = 0;                     // lines a transfer region's height is a multiple of; 0 none
  std::atomic<bool> m_framesAsTaken = false;  // the transfer is laid out as the host's frames: see can_capturedirect
  uint32_t m_dipSwitches = 0;
  int32_t m_headerSize = 0;
  uint32_t m_compatId = 0;  // the id a compatible camera keeps in its registers

  // The footers the grabber delivers beside the frames. What the frame paths read of them is fixed
  // when capture is set up: they read it without the view mutex and never reach the camera.
  footer_ring m_footerRing;
  footer_layout m_footerLayout = footer_layout::big_endian;
  int32_t m_footerBundle = 1;          // footers a completed frame carries
  bool m_footerDataReduction = false;  // data reduction was on at setup: no footers read
  int32_t m_footerBytesCache = 0;      // where a format-3 footer starts, from the last look outside capture
};

}  // namespace zyra
