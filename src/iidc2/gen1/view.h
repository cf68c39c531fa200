// The view of a first-generation IIDC2 camera: one object per camera that the enumeration finds on
// an IIDC2 channel. It reaches the camera only through its grab object and the camera's register
// map, sorts the camera into a model family at identification, brings it into a known state when
// the property list is built, and adds the camera side of capture: the acquisition command, the
// frame footers with the camera's time counter and frame number, device and user memory, LUT
// segments and region masks.
//
// Locks: the view base holds the view mutex for every property request and for the group refresh,
// so setters, updaters and the register map run under it and take nothing more. The footer ring is
// laid out before capture starts; the frame path reads it without the view mutex and sends nothing
// to the camera.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/camera_options.h"
#include "base/flags.h"
#include "iidc2/common/camera_data_requests.h"
#include "iidc2/common/cooling_rules.h"
#include "iidc2/common/correction_choices.h"
#include "iidc2/common/device_memory_record.h"
#include "iidc2/common/format_records.h"
#include "iidc2/common/frame_bundle.h"
#include "iidc2/common/frame_footers.h"
#include "iidc2/common/gain_group.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/master_pulse.h"
#include "iidc2/common/output_triggers.h"
#include "iidc2/common/sequential_presets.h"
#include "iidc2/common/view_copies.h"
#include "iidc2/gen1/timing_models.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/image_format_group.h"

namespace zyra {

// Sorting of the models; the rest of the driver tests these words, not the model text.
enum class iidc2_family : int32_t {
  other = 0,
  z50145 = 1,  // and the models that share its sensor
  z50147 = 2,
  z50148 = 3,
  z50146 = 4,
  z50117 = 5,
  z50152 = 6,
  z50159 = 7,  // opened only in limited mode
  z50149 = 8,
};

enum class iidc2_model_flag : uint32_t {
  generic_model = 0x1,         // the model text is the generic one: the device format drops its colour bits
  expanded_acquisition = 0x2,  // ACQUISITION COMMAND takes 16
  master_pulse_source = 0x4,   // MASTER PULSE is a trigger source
  frameproc16 = 0x8,           // host-side frame processing 16
};
ZYRA_FLAG_ENUM(iidc2_model_flag)

enum class iidc2_quirk : uint32_t {
  software_start = 0x1,       // a software trigger starts every internally triggered capture
  early_firmware = 0x2,       // family-1 firmware below 4.20
  fixed_capabilities = 0x4,   // family 5: the capability words are the model's, not the camera's
  command_check = 0x8,        // the models that check their acquisition commands
  buffered_command = 0x10,    // ACQUISITION COMMAND takes 10 with IMAGE BUFFER MODE
  limited_mode = 0x20,        // opened without its groups
  opened_before = 0x40,       // a later open reloads every feature first
  w50215 = 0x80,              // model "W50215-21"
  region_extraction = 0x100,  // model "Z50145-20CU-70": line extraction by regions
};
ZYRA_FLAG_ENUM(iidc2_quirk)

enum class iidc2_cooling_flag : uint32_t {
  cooler = 0x1,
  cooler_status = 0x2,
};
ZYRA_FLAG_ENUM(iidc2_cooling_flag)

enum class iidc2_firmware_flag : uint32_t {
  family1 = 0x1,
  family1_io = 0x2,
  early_lut = 0x4,        // up to 4.03: LUT segments are finished by the camera's own step
  early_inverters = 0x8,  // up to 4.03: the IO line inverters are set up at preparation
};
ZYRA_FLAG_ENUM(iidc2_firmware_flag)

// What the module options allow this view.
enum class iidc2_view_option : uint32_t {
  limited_mode_allowed = 0x1,
  device_memory_area = 0x2,
  aux_data_buffers = 0x4,
};
ZYRA_FLAG_ENUM(iidc2_view_option)

// What the capture asks of the grabber and the camera.
enum class iidc2_capture_option : uint32_t {
  buffered = 0x2,          // acquisition command 10
  counted_frames = 0x100,  // the host asked for a frame count
  expanded = 0x1000,       // acquisition command 16
};
ZYRA_FLAG_ENUM(iidc2_capture_option)

class viewiidc2 : public viewgrab {
 public:
  static constexpr int32_t text_bytes = 64;
  static constexpr int32_t camera_id_bytes = 32;
  static constexpr int32_t format_records = 6;

  viewiidc2();
  ~viewiidc2() override;

  // ---- Identification and open ----
  // Identity, model family, timing object and quirks; answers 1 once the register map exists.
  result open_camera(const camera_options& options);
  result open(callback_fromview* owner) override;
  result check_requiredversion() override;
  result apply_moduleoptions(uint32_t options) override;
  result apply_limited_version();
  result ensure_buffer_framecount(int32_t frames);

  // ---- Groups ----
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result update_changedgroups() override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result update_systemalive(zyra_property* property) override;
  void build_viewproperties() override;
  result set_system_property(zyra_property& property, uint32_t element, double value);

  // ---- Preparation and legacy capabilities ----
  result init_propertylist() override;
  result update_capabilities() override;
  result update_binning_choices(bool publish);
  std::optional<uint32_t> get_pixelformat_caps();
  std::optional<std::array<uint32_t, 2>> get_binning_caps();
  bool has_extraction();
  bool has_lut();
  bool has_extrapixeltype() override;
  result set_datatype(uint32_t type) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  bool is_freerun() override;
  double get_frameperiod() override;
  result prepare_firetrigger() override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;
  bool can_capturedirect(bool asked) override;
  bool supports_frameproc(int32_t code) override;
  result get_frameproc_params(int32_t code, frameproc_params& params) override;
  bool is_datareduction_on() override;
  result set_readoutspeed(int32_t speed) override;

  // ---- Capture and frame footers ----
  result setup_captureformat(int32_t& frames) override;
  result setup_capture(int32_t kind, int32_t frames) override;
  result attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) override;
  result attach_footer_ring(int32_t frames);
  result release_buffers() override;
  result release_footer_ring();
  result stop_capture() override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result get_framedata_size(int32_t& bytes) override;
  result extract_framedata(int32_t frame, std::span<uint8_t> buffer) override;
  result get_framedata_number(std::span<uint8_t> record) override;
  result collect_camerastamps() override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  result set_latestframe_direct(int32_t index, const uint8_t* frame_data) override;
  result prepare_device_stamps() override;
  uint8_t* get_device_frame(int32_t index) override;
  void catch_up_devicestamps(int64_t end) override;
  stamp_kind get_frameinfo_kind() override;
  result get_viewlayout(int32_t& layout) override;
  bool get_framedata_area(int32_t& size, int32_t& offset) override;
  int32_t get_footer_size();
  bool get_footer_placement(int32_t& size, int32_t& offset);
  result get_auxdatabuffer(int32_t& bytes, int32_t& count) override;
  iidc2footerstamp parse_footer(int64_t entry) const;

  // ---- Device memory, user data, LUT and region data ----
  bool has_devicememory_area() override;
  bool has_devicememory_access() override;
  bool uses_auxdatabuffer() override;
  bool get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) override;
  result write_devicememory(std::span<uint8_t> block) override;
  result read_devicememory(std::span<uint8_t> block) override;
  result read_usermemory(std::span<uint8_t> block) override;
  result read_auxuserdata(std::span<uint8_t> buffer, int32_t frame, int32_t& copied);
  iidc2_user_blocks user_blocks();
  result write_datareduction_block(std::span<const uint8_t> block) override;
  int32_t get_lutpointcount() override;
  result set_lutdata(std::span<uint8_t> block) override;
  result reset_lut();
  bool get_regiondataunits(int32_t& horizontal, int32_t& vertical) override;
  result get_extraction_linerange(int32_t& minimum, int32_t& maximum, int32_t& step, int32_t& current);
  result clear_extraction_data(int32_t width, int32_t height);
  result write_regiondata(std::span<const uint8_t> mask) override;
  result write_regionmask_rows();
  // A mask with 36 marked rows from each of the first lines.
  result write_region_rows(std::span<const int32_t> firstLines);

  // ---- Data reduction and image processing ----
  std::optional<uint32_t> get_extraction_caps();
  std::optional<uint32_t> get_compression_caps();
  bool get_datareduction_support(uint32_t& bits) override;
  bool is_extraction_usable() override;
  int32_t get_extraction_mode() override;
  result set_extraction_mode(int32_t mode) override;
  int32_t get_compression_mode() override;
  result set_compression_mode(int32_t mode) override;
  result update_datareduction(bool values, bool attributes) override;
  result set_intensitylut(zyra_property* property, double value) override;
  result set_defectcorrect_mode(int32_t value) override;
  result set_hotpixelcorrect_level(int32_t value) override;

  // ---- Readout speed group ----
  result update_readoutspeed_group(const group_changes& changes);
  result set_readoutspeed_property(zyra_property& property, uint32_t element, double value);
  result get_readout_speed_list(int32_t& first, int32_t& highest, bool& several, int32_t& current);
  bool is_progressive_or_dls();

  // ---- Sensor mode group ----
  result update_sensormode_group(const group_changes& changes);
  result set_sensormode_property(zyra_property& property, uint32_t option, double value);
  result apply_format_settings();
  size_t get_format_record_index(int32_t mode);
  result get_readout_direction_caps(uint32_t& caps);
  result get_image_format_caps(uint32_t& caps);
  bool has_progressive_modes();
  bool is_triggeractive_syncreadout();
  bool is_syncreadout_trigger();

  // ---- Output trigger group ----
  result update_outputtrigger_group(const group_changes& changes);
  result set_outputtrigger_property(zyra_property& property, uint32_t element, double value);
  result get_output_connector_count(int32_t& count);

  // ---- Image processing group ----
  result update_imageproc_group(const group_changes& changes);
  result set_imageop_mode(int32_t mode) override;
  result set_imageop_frames(int32_t frames) override;
  result get_lut_enable_caps(uint32_t& mask);
  result get_whitenoise_level_caps(uint32_t& mask);

  // ---- Sequential trigger group and presets ----
  result update_seqtrigger_group(const group_changes& changes);
  result set_seqtrigger_property(zyra_property& property, uint32_t element, double value);
  result set_preset_element(zyra_property& property, double& value);

  // ---- Cooling group ----
  result update_cooling_group(const group_changes& changes);
  result set_cooling_property(zyra_property& property, uint32_t element, double value);
  result refresh_cooling_value(zyra_property& property);
  result get_cooler_status_caps(uint32_t& mask);
  result get_temperature_range(double& minimum, double& maximum, double& step, double& value);

  // ---- Gain group ----
  result update_gain_group(const group_changes& changes);
  result set_gain_property(zyra_property& property, uint32_t element, double value);
  bool is_directgain_on();

  // ---- Trigger group ----
  result update_trigger_group(const group_changes& changes);
  result set_trigger_property(zyra_property& property, uint32_t element, double value);
  result read_trigger_property(zyra_property& property);
  result apply_trigger_mode(int32_t source, int32_t mode, int32_t active);
  std::optional<int32_t> get_trigger_mode_type();
  std::optional<uint32_t> get_trigger_caps();
  result finish_open() override;

  // ---- Exposure group and the exposure of each view ----
  result update_exposure_group(const group_changes& changes);
  result set_exposure_property(zyra_property& property, uint32_t option, double value);
  result get_exposure_range(double& minimum, double& maximum, double& step, double& current);
  bool is_exposurecontrol_off();
  result get_exposure_control(int32_t& type);
  result set_exposure_control(int32_t type);
  result get_exposure_control_caps(uint32_t& caps);
  result set_view_exposure_time(double exposure, int32_t view);
  result get_view_exposure_time(double& exposure, int32_t view);
  result get_view_exposure_range(double& minimum, double& maximum, double& step, double& value, int32_t view);
  result reapply_exposure_time();

  // ---- Internal timing group ----
  result update_internaltiming_group(const group_changes& changes);
  result set_internaltiming_property(zyra_property& property, uint32_t element, double value);
  result apply_internal_frameinterval(zyra_property* property, double interval);
  result update_timing_periods(bool values, bool attributes);
  bool calc_readout_span_time(double& span);
  bool calc_invalid_exposure_period(double& period);
  bool get_line_time(double& lineTime);
  bool get_line_interval_range(double& minimum, double& maximum, double& step);
  bool get_internal_frameinterval_range(double& minimum, double& maximum, double& step);
  double get_frame_interval();
  std::optional<double> get_min_frame_interval();
  result get_horizontal_line_number_range(double& minimum, double& maximum, double& step);
  uint32_t get_timing_exposure_caps();
  uint32_t get_timing_exposure();

  // ---- Frame bundle group ----
  result update_framebundle_group(const group_changes& changes);
  result set_framebundle_property(zyra_property& property, uint32_t element, double value);
  result switch_off_framebundle();
  result get_framebundle_caps(uint32_t& mask);
  int32_t calc_framebundle_limit();
  bool is_subarray_partial();

  // ---- Subarray group ----
  result update_subarray_group(const group_changes& changes);
  result set_subarray_property(zyra_property& property, uint32_t element, double value);
  result set_subarray_viewposition(zyra_property& property, uint32_t viewBits, double value);
  result apply_subarray_property(zyra_property& property, double value);

  // ---- System group and auxiliary buffers ----
  result update_system_group(const group_changes& changes);
  result update_auxdatabuffer_group(const group_changes& changes);
  result set_auxdatabuffer_property(zyra_property& property, uint32_t element, double value);
  bool uses_conversion_factor2();
  // The first 32 bytes of the camera's register space, where the device-memory record lies.
  result read_register_header(std::span<uint8_t, 32> block);

  // ---- Master pulse group ----
  result update_masterpulse_group(const group_changes& changes);
  result set_masterpulse_property(zyra_property& property, uint32_t element, double value);
  result query_masterpulse_mode(zyra_property& property);
  masterpulse_group masterpulse_properties();
  result apply_masterpulse_interval(double requested);
  double get_masterpulse_interval_min();

  // ---- Image format group ----
  result update_imageformat_group(const group_changes& changes);
  result set_imageformat_property(zyra_property& property, uint32_t element, double value);
  result set_outputdata_orientation(zyra_property* property, double value) override;
  result update_pixeltype_values(bool set_value, bool rebuild_list) override;
  result get_pixelsize_caps(uint32_t& mask);

  // ---- Geometry ----
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  bool calc_view_regions(const subarraylimits& limits, frameregion& full, frameregion& region);
  result get_device_pixelformat(imageformat& format) override;
  result store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                           int32_t header_bytes) override;
  std::optional<iidc2regionlimits> get_image_size_info();
  std::array<int32_t, 2> get_fullframe_size(int32_t horizontal, int32_t vertical);
  bool uses_subarray_units();

  // ---- What the groups and tests read ----
  iidc2regmap* regmap() { return m_regmap.get(); }
  iidc2timinginfo* timing() { return m_timing.get(); }
  iidc2_family family() const { return m_modelFamily; }
  flags<iidc2_quirk> quirks() const { return m_quirkBits; }
  flags<iidc2_model_flag> model_flags() const { return m_modelFlags; }
  flags<iidc2_firmware_flag> firmware_flags() const { return m_firmwareFlags; }
  flags<iidc2_cooling_flag> cooling_flags() const { return m_coolingFlags; }
  flags<iidc2_capture_option> capture_options() const { return m_captureOptions; }
  int32_t extraction_minimum() const { return m_extractionMinVsize; }
  double max_exposure_step() const { return m_maxExposureStep; }
  const char* model_text() const { return m_textModelBuffer.data(); }
  const char* camera_version() const { return m_textCameraVersionBuffer.data(); }
  const iidc2formatinfo& format_info(size_t record) const { return m_formatInfo.at(record); }
  const footer_ring& footers() const { return m_footers; }
  int32_t footer_size_word() const { return m_footerSize; }
  double master_pulse_interval() const { return m_masterPulseInterval; }

 protected:
  // Identification steps.
  void read_identity_texts();
  void read_camera_version();
  void read_required_version();
  bool read_camera_text(feature_id id, std::span<char> text);
  void apply_model_family();
  void publish_fixed_attributes();

  // Preparation steps.
  void read_device_memory_record();
  void record_image_formats();
  void fill_format_record(iidc2formatinfo& record, int32_t type);
  void route_timers_to_exposure();
  struct timer_route {
    uint32_t timer = 0;
    std::optional<uint32_t> source;
    std::optional<uint32_t> expanded;
  };
  std::optional<timer_route> route_timer_to_own(uint32_t timer);
  void restore_timer_route(const timer_route& route);
  void route_first_io_line();
  void set_up_early_inverters();
  void apply_master_pulse_interval();

  // Group steps.
  result update_orientation_group(const group_changes& changes);
  result update_record_group(const group_changes& changes);
  result update_datareduction_group(const group_changes& changes);
  result set_orientation_property(zyra_property& property, uint32_t element, double value);
  result set_imageproc_group(zyra_property& property, uint32_t element, double value);
  result set_datareduction_group(zyra_property& property, uint32_t element, double value);
  void refresh_format_words();

  // Subarray steps.
  size_t current_format_record();
  bool has_subarray_copies();
  zyra_property* subarray_copy(uint32_t index, size_t copy);
  result write_subarray_rect();
  void publish_subarray_limits(const subarraylimits& limits);
  void read_subarray_values();
  void publish_regions(bool values, bool attributes);
  result write_region_property();
  result finish_subarray_change();

  // System steps.

  // Master pulse steps.
  void publish_masterpulse_choices();

  // Readout speed steps.
  bool holds_readoutspeed();
  void publish_readoutspeed_range(zyra_property& speed);

  // Sensor mode steps.
  result switch_sensor_mode(zyra_property& property, int32_t mode);
  result set_readout_direction_property(zyra_property& property, uint32_t option, int32_t value);
  zyra_property* direction_copy(size_t copy);
  void store_view_directions(int32_t view1, int32_t view2);
  void publish_sensor_modes();
  void publish_readout_directions();
  void read_sensor_mode();
  void read_readout_direction();

  // The output trigger group of this camera: what its quirks withhold.
  iidc2_output_group output_triggers();

  // Image processing steps.
  void publish_imageproc();
  iidc2_corrections corrections();
  void read_imageproc();

  // Sequential trigger steps.
  sequential_presets sequential_group();

  // Cooling steps.
  void publish_cooling();
  void read_cooling();

  // Gain steps.
  bool converts_gain();
  double gain_factor(double registerValue);
  double gain_register(double factor);
  gain_group gain_properties();
  void publish_gain(bool values, bool attributes);
  void publish_dynamic_range();

  // Trigger steps.
  int32_t truncated_aux(uint32_t index);
  bool trigger_delay_applies();
  void refresh_trigger_delay();
  double progressive_trigger_delay();
  result set_trigger_delay_property(zyra_property& property, double value);
  result set_trigger_combination(zyra_property& property, double value);
  void follow_masterpulse_source(int32_t oldSource, const zyra_property& property);
  void publish_trigger_choices(bool values);
  void read_trigger_choices();
  void publish_trigger_extras();
  void publish_trigger_connector();
  void publish_trigger_delay();
  void read_trigger_extras();

  // Exposure steps.
  zyra_property* exposure_copy(size_t copy);
  zyra_property* exposure_target();
  iidc2feature* exposure_feature();
  bool is_exposure_whole();
  int32_t view_count_max();
  void store_view_exposures(double view1, double view2);
  result write_exposure_time(zyra_property& property, uint32_t option, double value);
  result write_exposure_control(zyra_property& property, double value);
  void store_exposure_request(uint32_t option, double value);
  void publish_exposure_control();
  void publish_exposure_range();
  void limit_split_exposures(double minimum, double maximum, double step);
  bool read_exposure_values();  // false when the camera's exposure is not read

  // Internal timing steps.
  std::pair<double, double> delay_number_limits(double span);
  void read_back_frame_interval();
  double pixel_height();
  void publish_internal_timing();
  void publish_line_timing();
  void read_internal_timing();
  bool offers_global_reset();

  // Frame bundle steps.
  framebundle_steps bundle_steps();

  // Image format steps.
  void derive_datatype(const imageformat& format);
  void publish_footer_format(bool values, bool attributes);
  void publish_choices(uint32_t index, const std::vector<int32_t>& values);
  void publish_bit_depths();
  void read_bit_depth();
  void publish_stamps(bool values, bool attributes);
  std::pair<int32_t, int32_t> footer_bytes();
  zyra_property* frame_copy(size_t first, size_t copy);
  subarraylimits size_limits(const subarraylimits& binned);
  image_geometry_input geometry_input(const image_geometry& geometry);

  // Geometry steps.
  bool get_current_subarray(std::array<int32_t, 4>& subarray);
  bool get_view_subarrays(std::array<int32_t, 4>& view1, int32_t& view2Hpos, int32_t& view2Vpos);
  void finish_regions(const imageformat& format, frameregion& full, frameregion& region, bool twoViews);

  // Device data steps.

  // Capture steps.
  void store_camera_stamp(const iidc2footerstamp& stamp, int32_t slot);
  result collect_footers();
  void take_footer(int32_t slot);

  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  int32_t value_of(uint32_t index) { return property_at(index).get_int(); }
  bool is_readable(uint32_t index) { return property_at(index).is_readable(); }
  bool is_writable(uint32_t index) { return property_at(index).is_writable(); }
  bool is_readable_as(uint32_t index, int32_t value) { return is_readable(index) && value_of(index) == value; }
  bool is_footer_format3();
  int32_t bundle_number();

  static const group_updater_row<viewiidc2> k_updaters[];
  static const group_setter_row<viewiidc2> k_setters[];

  // Identity texts, zero-terminated.
  std::array<char, text_bytes> m_textBusBuffer{};
  std::array<char, text_bytes> m_text0109Buffer{};
  std::array<char, text_bytes> m_text010BBuffer{};
  std::array<char, text_bytes> m_textDriverVersionBuffer{};
  std::array<char, text_bytes> m_textCameraVersionBuffer{};
  std::array<char, text_bytes> m_textVendorBuffer{};
  std::array<char, text_bytes> m_textModelBuffer{};
  std::array<char, camera_id_bytes> m_textCameraIdBuffer{};
  std::array<char, text_bytes> m_textRequiredVersionBuffer{};

  footer_ring m_footers;
  double m_maxExposureStep = 0;  // seconds; the upper bound of the exposure step and what a re-applied exposure loses
  flags<iidc2_model_flag> m_modelFlags;
  flags<iidc2_cooling_flag> m_coolingFlags;
  flags<iidc2_quirk> m_quirkBits;
  int32_t m_extractionMinVsize = 0;  // lines an extracted subarray needs at least
  flags<iidc2_view_option> m_viewOptions;
  flags<iidc2_firmware_flag> m_firmwareFlags;
  int32_t m_softwareDipsw = 0;
  flags<iidc2_capture_option> m_captureOptions;
  iidc2_family m_modelFamily = iidc2_family::other;
  int32_t m_subarrayUnitH = 0;
  int32_t m_subarrayUnitV = 0;
  uint32_t m_footerInquiry = 0;  // FOOTER INQ ALL bits the driver uses
  int32_t m_footerSize = 0;      // FOOTER SIZE at the last refresh; 0 means no footers
  int32_t m_footerOffset = 0;    // where the footer lies in a frame, from the last computation outside capture
  footer_layout m_footerLayout = footer_layout::big_endian;  // fixed at capture setup
  int32_t m_footerBundle = 1;                                // footers a completed frame carries, fixed at setup
  bool m_footerDataReduction = false;                        // data reduction was on at setup: no footers read
  int32_t m_headerSize = 0;                                  // where user data starts in an auxiliary buffer
  uint32_t m_pixelFormatCaps = 0;
  int32_t m_pixelFormat = 0;  // the pixel format type at the last refresh, 0 when unread
  int32_t m_defaultBufferFrames = 0;
  double m_masterPulseInterval = 0;     // seconds, set when the property list is built; 0 without one
  double m_masterPulseIntervalMin = 0;  // seconds, MASTER PULSE INTERVAL's lower limit
  int32_t m_coolerType = 0;             // 1 air, 2 water, 0 until read
  cooling_rereads m_coolingRereads;     // when the temperature and the cooler status were last read
  double m_triggerDelay = 0;            // seconds, the TRIGGER DELAY last written
  int32_t m_externalSyncLines = 0;      // EXTERNAL SYNCHRONOUS NUMBER as the trigger group read it
  double m_pixelHeight = 0;             // the detector's pixel height as read while opening
  bool m_hasPixelHeight = false;
  std::array<iidc2formatinfo, format_records> m_formatInfo{};
  std::unique_ptr<camera_options> m_options;
  std::unique_ptr<iidc2devicememory> m_deviceMemoryArea;
  std::span<const char* const> m_limitedVersions;
  std::unique_ptr<iidc2timinginfo> m_timing;
  std::unique_ptr<iidc2regmap> m_regmap;
};

// The view of the grab object's camera, identified; none when the grab object cannot be attached.
std::unique_ptr<viewbase> viewiidc2_create(grabbase3* grabber, const camera_options* options);

}  // namespace zyra
