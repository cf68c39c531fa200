// The view of a second-generation IIDC2 camera on a coaxial grabber link. It identifies the camera
// as the USB 3 view does, but its register map reads the capability words last word first, the
// link itself is checked at open (both link registers must agree, and a wide link needs more than
// 4 GiB of memory), the grabber must take the camera's pixels and run current firmware, and its
// quirks are its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/camera_options.h"
#include "base/flags.h"
#include "base/sync_objects.h"
#include "iidc2/common/frame_footers.h"
#include "iidc2/gen2/view_base.h"

namespace zyra {

// How the link and its grabber take part in capture.
enum class coax_link_flag : uint32_t {
  extra_primary_buffer = 0x1,  // "force.extra.primary.buffer": frames go through a primary buffer first
  grabber_bundles = 0x2,       // the grabber bundles frames itself, the camera cannot
  grabber_bundling_on = 0x4,   // that bundling is switched on
  grabber_syncs_stamps = 0x8,  // the grabber keeps the camera's time stamps in step
  device_reset_stamps = 0x10,  // the camera's time stamp is also reset through DEVICE RESET
};
ZYRA_FLAG_ENUM(coax_link_flag)

// What older firmware lacks, and what a substituted model keeps.
enum class coax_feature_quirk : uint32_t {
  no_footer = 0x1,           // "disable.imagingdevice.footer": FOOTER MODE is written off
  no_hdr = 0x2,              // no high-dynamic-range capability
  no_lut = 0x4,              // no LUT
  no_cooler_fan = 0x8,       // no cooler fan
  no_conversion = 0x10,      // no conversion factors
  hdr_limits_pixels = 0x20,  // the pixel capabilities shrink while high dynamic range is off
  early_firmware = 0x3E,     // all of the above five: firmware before 1.00
  hdr_firmware = 0x40,       // firmware with a working high-dynamic-range switch
  substituted_model = 0x80,  // the model text was replaced: READOUT SPEED keeps one of two values
};
ZYRA_FLAG_ENUM(coax_feature_quirk)

class viewiidc2coax : public viewiidc2base {
 public:
  // The link set-ups whose frames need a machine with more than 4 GiB of memory.
  static constexpr uint32_t wide_link_first = 0x40000;
  static constexpr uint32_t wide_link_last = 0x4FFFF;
  static constexpr uint64_t wide_link_least_memory = 4ull << 30;  // bytes; a machine must have more
  // The grabber's frame-buffer budget on a wide link, in bytes.
  static constexpr int32_t wide_link_buffer_bytes = 0x27600000;

  viewiidc2coax();
  ~viewiidc2coax() override;

  // The view of the grab object's camera, identified; none when the channel is no coaxial IIDC2
  // link, the grab object cannot be attached, or the camera has no type the driver knows.
  static std::unique_ptr<viewbase> create(grabbase3* grabber, const camera_options* options);

  result open_camera(const camera_options& options);
  result open(callback_fromview* owner) override;
  result init_propertylist() override;
  const output_link_rules& output_rules() const override { return coax_output_rules; }
  // ---- Corrections and calibration ----
  const gen2_calibration_row& calibration_row() const override { return coax_calibration_row; }

  bool link_config_matches();
  uint32_t read_link_config();
  bool grabber_bundles_frames() const { return m_linkFlags.has(coax_link_flag::grabber_bundles); }
  bool needs_grabber_12bit();

  // ---- Camera operations of the groups ----
  result get_pixelformat_caps(uint32_t& caps) override;
  result get_pixelsize_caps(uint32_t& caps) override;
  result get_coolerfan_caps(uint32_t& caps) override;
  result get_lutenable_caps(uint32_t& caps) override;
  result get_hdrmode_caps(uint32_t& caps) override;
  bool has_lut() override;
  result set_intensitylut(zyra_property* property, double value) override;
  bool has_conversion_factor() override;
  bool has_conversion_factor2() override;
  bool get_exposuredelay(double& seconds) override;
  bool get_sensor_readout_time(double& seconds) override;
  bool get_lineperiod_divisor(double& divisor) override;
  bool get_frame_interval(double& seconds) override;
  bool get_frameinterval_range(gen2_range& range) override;
  void update_timing_properties(bool values, bool attributes) override;
  result apply_prehsync(const zyra_property& changed, double value) override;

  // ---- Sensor mode group ----
  result set_sensormode_property(zyra_property& property, uint32_t option, double value);
  result update_sensormode_group(const group_changes& changes);
  result switch_sensor_mode(zyra_property& property, int32_t wanted);
  void leave_roiswitching();
  result set_readout_direction(zyra_property& property, int32_t wanted);
  void publish_sensor_modes();
  void publish_readout_directions();
  // The grabber's line-buffer record of the line format: least, most and step of a bundle's
  // lines, its default and the height the host set last.
  static constexpr size_t format6_least = 0;
  static constexpr size_t format6_most = 1;
  static constexpr size_t format6_step = 2;
  static constexpr size_t format6_lines = 3;
  static constexpr size_t format6_lines_set = 4;
  std::array<int32_t, 5> m_format6Buffer{8, 0x10000, 1, 128, 128};

  // ---- Binning and subarray group ----
  result set_binning_group(zyra_property& property, uint32_t option, double value);
  result update_binning_group(const group_changes& changes);
  result apply_binning_value(zyra_property& property, uint32_t option, double value) override;
  result write_subarray(const zyra_property& property);
  std::array<int32_t, 2> binning_pair();
  void show_camera_area(std::array<int32_t, 2> binning);

  // ---- Trigger and exposure groups ----
  const gen2_trigger_rules& trigger_rules() const override { return coax_trigger_rules; }
  result set_exposure_property(zyra_property& property, uint32_t option, double value);
  result update_exposure_group(const group_changes& changes);
  result apply_exposure_time() override;

  // ---- Readout speed group ----
  result set_readoutspeed_property(zyra_property& property, uint32_t element, double value);
  result update_readoutspeed_group(const group_changes& changes);
  // The register value of a READOUT SPEED.
  int32_t speed_register(int32_t speed) const;
  void publish_coax_readoutspeed();
  void read_coax_readoutspeed();
  int32_t m_readoutSpeedDefault = 2;  // a substituted model's READOUT SPEED default, kept from the open

  // ---- Set dispatch and refresh ----
  const gen2_group_rules& group_rules() const override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result update_changedgroups() override;
  result update_record_group(const group_changes& changes);
  const gen2_imageformat_row& imageformat_row() const override;

  // ---- Gain and frame bundle groups ----
  result set_coax_gain_property(zyra_property& property, uint32_t element, double value);
  result switch_dynamic_range(bool on);
  result switch_full_well(bool on);
  result set_coax_framebundle_property(zyra_property& property, uint32_t element, double value);
  result update_coax_framebundle_group(const group_changes& changes);
  // ---- Internal timing group ----
  result set_coax_internaltiming_property(zyra_property& property, uint32_t element, double value);
  result set_clocked_line(zyra_property& property, double value);
  result set_gridded_line(zyra_property& property, double value);
  result set_camera_line(zyra_property& property, double value);
  result update_coax_internaltiming_group(const group_changes& changes);
  void publish_coax_timing(const timing_modes& modes);
  void publish_tdi_line_timing();
  void read_coax_timing(const timing_modes& modes);
  void read_tdi_line_timing();
  bool offers_tdi();

  // ---- Geometry the capture asks for ----
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result get_device_pixelformat(imageformat& format) override;

  // ---- Capture, software trigger and time-stamp synchronisation ----
  stamp_kind get_frameinfo_kind() override;
  result attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) override;
  result setup_capture(int32_t kind, int32_t frames) override;
  result setup_captureformat(int32_t& frames) override;
  result start_capture(int32_t frames) override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture() override;
  result stop_capture_hook(int32_t reason) override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  result prepare_firetrigger() override;
  // A fired frame is watched for as long as the frame period.
  bool needs_triggertimer() override { return true; }
  // The deadline of a fired frame passed: a frame still exposing is reported late.
  void on_frame_deadline();
  void arm_deadline_timer();
  uint32_t ms_to_deadline();
  void sync_timestamps();

  // ---- Direct capture into the module's buffers ----
  bool can_capturedirect(bool asked) override;
  bool is_directcapture_restricted() override;
  bool needs_unpack12bit() override;
  result get_bufferframebytes(int32_t& bytes, bool with_extra) override;
  bool has_directcapture_header(bool asked) override;
  bool needs_prepare_eachstart() override;
  int32_t get_directcapture_offset() override { return 0; }
  bool has_directheader_entries() override;
  int32_t get_directheader_entrysize(bool asked) override;

  // ---- Geometry and layout ----
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  result calc_region_limits(subarraylimits& limits, int32_t horizontal, int32_t vertical);
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  bool get_device_subarray(std::array<int32_t, 4>& subarray) override;
  result store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                           int32_t header_bytes) override;
  int32_t get_fullframe_capacity() override;
  // A line interval onto the camera's grid of ACQUISITION LINE INTERVAL, by the query's option.
  result round_line_interval(double& value, int32_t option, bool reciprocal);
  result query_exposure_value(zyra_property& property, double& value, int32_t option) override;
  result query_linerate_value(zyra_property& property, double& value, int32_t option) override;
  result query_linespeed_value(zyra_property& property, double& value, int32_t option) override;
  // A rate or speed (`per_interval` over the interval) rounded as the line interval it stands for.
  result query_as_line_interval(double per_interval, double& value, int32_t option);

  // ---- In-frame footers ----
  // The footer of one frame, in the layout its pixel width gives; false when it carries no stamp.
  bool parse_frame_footer(std::span<const uint8_t> footer, iidc2framedata& data);
  void parse_frame_metadata(int32_t buffer) override;
  void read_frame_devicestamp(int32_t buffer, const uint8_t* data_area) override;
  bool get_framedata_buffer(uint8_t*& pointer, int32_t& size, int32_t& count) override;
  bool get_framedata_area(int32_t& size, int32_t& offset) override;
  bool framedata_into_block() override { return m_footerBundle > 1; }
  int64_t framedata_source_offset(int32_t offset) override;
  result get_timestamp_event(int32_t& event) override;
  result get_timestamp_kind(stamp_kind& kind) override;
  const std::array<int32_t, 5>& format6_buffer() const { return m_format6Buffer; }

  // ---- What the tests read ----
  flags<coax_link_flag> link_flags() const { return m_linkFlags; }
  flags<coax_feature_quirk> feature_quirks() const { return m_featureQuirks; }
  uint32_t link_config() const { return m_linkConfig; }
  int32_t subarray_unit_h() const { return m_subarrayUnitH; }
  int32_t subarray_unit_v() const { return m_subarrayUnitV; }
  bool soft_trigger_wait() const { return m_softTriggerWait; }

 protected:
  // The machine's memory in bytes; none when it cannot be asked.
  virtual std::optional<uint64_t> machine_memory_bytes();

  bool hdr_reads_off();
  bool is_z50159_type() const;
  int32_t prehsync_extra_lines() const;
  void read_options();
  void read_grabber_texts();
  void read_camera_texts();
  void read_sync_mode();
  void apply_type_rules();
  void apply_early_firmware_rules();
  void substitute_model();
  void prepare_capture_side();
  void apply_subarray_units_of_version();
  result check_link_memory();
  void keep_substituted_readout();
  void switch_footer_mode();
  result take_grabber_pixels();
  void record_mode_settings();
  void read_footer_state();

  static const group_updater_row<viewiidc2coax> k_updaters[];
  static const group_setter_row<viewiidc2coax> k_setters[];

  int32_t m_timestampEvent = 0;    // answered for the time-stamp event once identified
  bool m_softTriggerWait = false;  // a software trigger waits for the last frame's deadline
  syncTimer m_syncTimer;           // armed for the deadline of a fired frame
  uint32_t m_linkConfig = 0;
  flags<coax_link_flag> m_linkFlags;
  int32_t m_syncInterval = 0;  // ms handed to the grabber at each time-stamp synchronisation
  flags<coax_feature_quirk> m_featureQuirks;
  int32_t m_readoutSpeedFast = 0;
  int32_t m_readoutSpeedKeep = 0;
  bool m_nobufferingOff = false;  // "disable.block.nobuffering.recording"
  bool m_configuring = false;     // CONFIGRATION STATUS read non-zero at identification

  // Capture. The frame paths read the footer words fixed at setup without the view mutex; the
  // deadlines and the synchronisation state are written by the trigger, the stop and the frame
  // paths alike.
  void take_frame_footer(std::span<const uint8_t> footer, int64_t index);
  void drop_frame_footer(int64_t index);
  void put_frame_time(uint32_t counter, int64_t index);
  void check_resync();
  int32_t bundle_number() override;
  // The footer line is no part of a frame in a bundle.
  int64_t bundle_footer_bytes() override { return 0; }
  bool footer_comes_first();
  // Bytes from the start of the grabber's buffer to the footer of frame `frame` of its bundle, from
  // the transfer's rows, start row and bundle; -1 when the transfer does not hold that footer.
  int64_t footer_offset(int64_t frame) const;
  // Rows from one frame of a bundle of `frames` to the next in the transfer; 0 when it has none.
  int64_t transfer_pitch_rows(int64_t frames) const;
  int64_t transfer_rows() const;  // rows of the transfer below its header
  int64_t transfer_part_step(int32_t parts) override;
  void read_format6_buffer();
  // The frame the camera sends, in binned pixels, as the regions are fitted into it.
  struct link_frame {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    std::optional<iidc2rect> active;
    imageformat format;
    int64_t footerLine = 0;  // 1 with a footer
  };
  result read_link_limits(subarraylimits& limits, iidc2regionlimits& w, int32_t& horizontal, int32_t& vertical,
                          bool bundleLines);
  void whole_frame_regions(const link_frame& frame, frameregion& full, frameregion& region);
  void fit_link_vertical(const subarraylimits& limits, const link_frame& frame, int64_t y, int64_t height, int64_t& ty,
                         int64_t& th);
  void fit_link_horizontal(const subarraylimits& limits, const link_frame& frame, int64_t x, int64_t width, int64_t& tx,
                           int64_t& tw);
  bool subarray_regions(const subarraylimits& limits, const link_frame& frame, frameregion& full, frameregion& region);
  void add_bundle_words(const link_frame& frame, bool partial, frameregion& full, const frameregion& region);
  void read_buffer_counts();
  void keep_footer_block();
  std::vector<uint8_t> m_footerBlock;           // the footers of one transfer
  std::atomic<uint32_t> m_exposureDeadline{0};  // ms of the module clock; 0 none outstanding
  std::atomic<uint32_t> m_frameDeadline{0};
  std::atomic<bool> m_resyncPending{false};
  std::atomic<int32_t> m_lastSyncMs{0};
  std::atomic<int32_t> m_syncPeriod{0};
  int32_t m_footerBits = 16;    // BIT PER CHANNEL at setup
  bool m_footerPacked = false;  // 12-bit packed pixels at setup
  bool m_footerFirst = false;   // the footer is the first line of each frame
  int32_t m_footerBundle = 1;   // frames of a bundle at setup
};

}  // namespace zyra
