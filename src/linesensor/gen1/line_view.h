// The view of a first-generation line sensor: a line-scan or TDI camera behind a frame grabber,
// driven by two-letter text commands on the grabber's serial channel. It owns the command set with
// the model's values and timing, the transport every command goes through, the tap layout, and
// the software-trigger gate and timer. The feature groups, the capture hooks, the pending
// settings and the settings block live in files of their own.
//
// Locks: the core holds the view mutex around every property request and refresh. Each serial
// exchange holds only the bridge lock inside the serial transaction, and the transport's command
// lock while the command object takes in the reply, so a status query of the calibration poller
// may fall between two tries of a host request. The frame path reads only the plain members that
// the capture setup took (`m_capture`), never a property.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/camera_options.h"
#include "base/sync_objects.h"
#include "bridge/grab_object.h"
#include "bridge/line_sensor_identify.h"
#include "frames/frame_buffer_set.h"
#include "linesensor/gen1/command_transport.h"
#include "linesensor/gen1/commands/command_set.h"
#include "linesensor/gen1/identification.h"
#include "linesensor/gen1/reply_parsing.h"
#include "linesensor/gen1/tap_layout.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/calibration_poller.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

struct image_geometry;

// The "GM" operating modes the view uses.
namespace line_mode {
inline constexpr int32_t free_run = 0;
inline constexpr int32_t external_lines = 1;
inline constexpr int32_t paced = 5;
inline constexpr int32_t paced_software = 6;
inline constexpr int32_t area = 8;
inline constexpr int32_t area_paced = 10;
inline constexpr int32_t start_enabled = 18;
}  // namespace line_mode

// What the trigger properties say of the current "GM" mode.
struct trigger_settings {
  int32_t sensorMode = 0;
  int32_t paceCode = 0;  // 0 none, 1 and 3 as the pace-control modes
  int32_t source = 0;    // 0: no value
  int32_t mode = 0;
  int32_t active = 0;
  int32_t enableActive = 0;
};

// The camera mode as the trigger properties describe it, and back.
trigger_settings trigger_from_mode(int32_t mode, line_direction direction, sensor_class cls, bool startEnableOffered);
int32_t derive_operating_mode(int32_t sensorMode, int32_t paceMode, int32_t source, int32_t enableActive);

// The test pattern of TEST PATTERN KIND: inverted switch and selector; none outside 2 to 11.
struct pattern_code {
  int32_t inverted = 0;
  int32_t selector = 0;
};
std::optional<pattern_code> testpattern_code(int32_t kind);

// The index of an element property of an array family, below `count`; none for another property.
std::optional<int32_t> array_index(const zyra_property* first, const zyra_property& property, int32_t count);

// The id of the private settings block.
inline constexpr uint32_t k_lineSettingsBlockId = 0xC00281EC;
inline constexpr size_t k_lineSettingsBlockBytes = 136;

class viewxline : public viewgrab, private line_link {
 public:
  viewxline();
  // Stops the poller before the command set goes.
  ~viewxline() override;

  // Brings an attached view up: options of the key, start-up, identity, model setup, line counts
  // and the texts the host reads. False when the camera cannot start or its model is refused.
  bool open_camera(const char* keyPath, const camera_identity& identity, int32_t apiLevel);
  void set_connection(connection_code code) { m_cmdset.m_connection = code; }

  // ---- view operations ----
  result open(callback_fromview* owner) override;
  result setup_capture(int32_t kind, int32_t frames) override;
  result start_capture(int32_t frames) override;
  bool is_capturing() override;
  result setup_captureformat(int32_t& frames) override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result copy_grabberframe(uint8_t* destination, int32_t frame, int32_t buffer, bool last_of_snap) override;
  void on_capture_error() override;
  result attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) override;
  result release_buffers() override;
  result process_calibframe(uint8_t* frame) override;
  // "CP" until the camera takes it, at most three tries.
  void restart_line();
  result prepare_firetrigger() override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  double get_frameperiod() override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;
  result set_datatype(uint32_t type) override;
  result set_readoutspeed(int32_t speed) override;
  result get_triggernumber_firstimage(int32_t& number) override;
  result get_triggernumber_nextimage(int32_t& number) override;
  result update_changedgroups() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result update_capabilities() override;
  result query_propertyvalue(zyra_property* property, double& value, int32_t option) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  bool is_triggersource_internal() override;
  bool is_triggersource_software() override;
  bool has_pacecontrol() override;
  result init_propertylist() override;
  result update_calibstatus(zyra_property* property) override;
  result update_systemalive(zyra_property* property) override;
  result get_device_pixelformat(imageformat& format) override;
  stamp_kind get_frameinfo_kind() override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result get_halfsubarray_limits(int32_t unit, subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  xline_binning binning_units() const;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;

  xcmdset& commands() { return m_cmdset; }
  line_transport& transport() { return m_transport; }
  const line_identity& identity() const { return m_identity; }

  // ---- timing and trigger operations, shared by the groups ----
  // Exposure (1), line rate (2) or line speed (3), with the direction code; the camera's echo of
  // the other two values is read back.
  result set_timing(timing_kind kind, line_direction direction, double value);
  result set_ss_mode(line_direction direction);
  bool refresh_timing();
  // "TL" again; unless `takeAll`, the value the host set last stays as it was set.
  void read_back_timing(bool takeAll);
  double get_effective_exposure();
  int32_t get_tdi_stages();
  void send_line_count();
  int32_t get_pace_lines();
  // The host's pace table: NUMBER OF PACECONTROL entries of line count and interval (s); a count
  // below 0 counts as 0.
  struct pace_entry {
    int64_t lines = 0;
    double interval = 0;
  };
  std::vector<pace_entry> pace_table() const;
  // The most lines the camera takes in one pace table: the largest "DF" line count.
  int32_t pace_lines_limit() const;
  void update_trigger_lists(bool rebuild);
  void publish_subarray_limits();
  void widen_size_ranges();
  void offer_correction_switches();
  // The defect table, the calibrations' parameters and the taps' output operation.
  void offer_defect_correction();
  void offer_calibration_parameters();
  void offer_output_operation();
  void show_correction_effectiveness();
  void show_defect_effectiveness();
  void start_correction_settings();
  void start_defect_correction();
  void start_calibration_parameters();
  std::optional<result> set_correction_setting(zyra_property& property, uint32_t element, double value);
  const xcommand* defect_command() const;
  // The entries of the defect table the camera holds, at most 256.
  int32_t defect_entries() const;
  void mark_defects_pending();
  result send_intensity_limits(bool dark, int32_t component, int32_t x);
  void set_output_binning(int32_t operation);
  void send_tap_layout(bool packTaps);
  bool image_layout(image_geometry& geometry);
  void update_unit_layout(const group_changes& changes, const image_geometry& geometry);
  void update_tap_blocks(const group_changes& changes, const image_geometry& geometry);
  // Only a sensor whose taps the camera reports ("PS", "PL", "PY") can align them.
  bool has_tap_layout() const;
  std::vector<int32_t> offered_binnings(bool& alignedOnly) const;
  void offer_binnings();
  void offer_digital_binning();
  void offer_unit_window();
  void offer_window();
  void offer_regions();
  void start_regions();
  void show_regions();
  void show_unit_window();
  int32_t start_window_lines() const;
  result send_binning();
  bool set_region_element(const zyra_property& property, double value);
  // Region i of the table, from output columns when `convert`.
  void set_mask_region(int32_t i, int32_t position, int32_t size, bool convert);
  void set_calib_region(int32_t i, int32_t position, int32_t size, bool convert);
  void store_region(int32_t i, size_t start, int32_t position, int32_t size, bool convert);
  result switch_corrections_off(zyra_property& property);
  // Raises the corrections group when loaded correction data no longer fit.
  void drop_loaded_correction();

  // ---- pending settings ----
  result apply_pending_settings();
  result send_defect_entries();
  result send_pace_control();
  void send_frame_geometry();
  result send_capture_regions();

  // ---- calibration ----
  int32_t begin_calibration();
  void end_calibration(bool success);
  void abort_calibration();
  void show_camera_status(int32_t status);

  // ---- feature groups ----
  result update_sensormode_group(const group_changes& changes);
  result update_trigger_group(const group_changes& changes);
  result update_exposure_group(const group_changes& changes);
  result update_binning_group(const group_changes& changes);
  result update_correction_group(const group_changes& changes);
  result update_linetiming_group(const group_changes& changes);
  result update_imageformat_group(const group_changes& changes);
  result update_system_group(const group_changes& changes);
  result update_pacecontrol_group(const group_changes& changes);
  result update_camerastatus_group(const group_changes& changes);
  result update_tapcalib_group(const group_changes& changes);
  result set_sensormode_property(zyra_property& property, uint32_t element, double value);
  result set_trigger_property(zyra_property& property, uint32_t element, double value);
  result set_exposure_property(zyra_property& property, uint32_t element, double value);
  result set_binning_property(zyra_property& property, uint32_t element, double value);
  result set_correction_property(zyra_property& property, uint32_t element, double value);
  result set_linetiming_property(zyra_property& property, uint32_t element, double value);
  result set_system_property(zyra_property& property, uint32_t element, double value);
  result set_pacecontrol_property(zyra_property& property, uint32_t element, double value);
  result set_tapcalib_property(zyra_property& property, uint32_t element, double value);

  // ---- small helpers ----
  zyra_property* prop(uint32_t index) const { return m_properties.device(index); }
  // The value of a readable property, else `fallback`.
  int32_t value_of(uint32_t index, int32_t fallback) const;
  double real_of(uint32_t index, double fallback) const;
  bool is_readable(uint32_t index) const;
  // SENSOR MODE while open and readable, else the cached mode.
  int32_t sensor_mode() { return get_sensor_mode(); }
  // The "GM" mode when the camera has "GM", else 0.
  int32_t operating_mode() const { return m_cmdset.m_cmdGM.is_available() ? m_cmdset.m_cmdGM.value() : 0; }
  bool is_tdi_class() const { return m_cmdset.is_tdi(); }
  // A channel whose grabber times the lines itself: the top byte of its feature word is 0x01.
  bool is_timed_channel() const;
  // The line-bundle and line periods for such a grabber.
  void pass_line_period();
  // TDI sensor mode with OUTPUT DATA OPERATION readable and ALIGNED.
  bool is_aligned_output() const;
  // Rewrites a delivered frame in place from the line buffer; false for a frame that is only kept
  // (the first of a capture, or one without a line buffer).
  bool assemble_aligned_frame(uint8_t* frame);
  // The TDI exposure factor: stages over the vertical binning.
  double tdi_factor();
  // The "SR" status: the one last polled while a calibration runs, else a fresh query.
  std::optional<int32_t> status_value();
  // Asks the camera for its status word, copied in the hold of the command lock that judged the
  // reply: the calibration poller asks on its own thread while host requests ask too.
  std::optional<int32_t> query_status();
  void raise(flags<prop_group> values, flags<prop_group> attributes) { m_changes.raise(values, attributes); }
  void raise(flags<prop_group> both) { m_changes.raise(both); }

  // What the frame path reads, taken at capture setup.
  struct capture_state {
    sensor_class cls = sensor_class::none;
    int32_t operatingMode = 0;
    bool paced = false;  // PACE CONTROL MODE has a value
    bool cameraRecord = false;
    bool aligned = false;  // the aligned output puts each frame together
  };

 private:
  result exchange(int32_t timeoutMs, const std::string& line, std::string& reply) override;
  void sleep_ms(int64_t ms) override;
  void start_trigger_timing();
  int32_t trigger_remaining_ms();
  void arm_trigger_timer();
  void get_settings_block(std::span<uint8_t> block);
  void put_settings_block(std::span<uint8_t> block);
  void restore_tap_gains();
  void read_calibrated_tap_gains();
  // The gains of each tap that `list` reports, first and second unit (-1 where there is none).
  std::optional<std::vector<std::array<int32_t, 2>>> query_tap_gains(cmd_xGL& list);
  // The taps whose gains the host sees: the readout count, at most the 256 of the catalogue.
  int32_t tap_gain_count() const;
  // The tap of a TAPCALIB GAIN element property.
  std::optional<int32_t> tap_gain_index(const zyra_property& property) const;

  static const group_updater_row<viewxline> k_updaters[];
  static const group_setter_row<viewxline> k_setters[];

 public:
  int32_t m_correctionsOff = 0;
  int32_t m_correctionLoaded = 0;
  std::atomic<int32_t> m_sendCpAtStart{0};
  xcmdset m_cmdset;
  line_transport m_transport{m_cmdset, *this};
  line_identity m_identity;
  view_identity m_grabberTexts;
  std::string m_modelText;
  // The firmware text "RR" gave at the open: SYSTEM ALIVE asks "RR" again while hosts read this.
  std::string m_cameraVersion;
  std::unique_ptr<calibration_poller> m_StatusThread;
  int32_t m_lineRateMax = 1356;
  int32_t m_lineRateMin = 39;
  syncEvent m_triggerGate;
  std::atomic<int32_t> m_triggerPending{0};
  syncTimer m_triggerTimer;
  int64_t m_triggerStartMs = 0;
  int32_t m_triggerBusyMs = 0;
  int32_t m_framePeriodMs = 0;
  int32_t m_zigzagDisabled = 0;
  int32_t m_imageStamp = 0;
  timing_kind m_lastTimingKind = timing_kind::none;
  tap_layout m_taps;
  // The aligned output's two frames of history and what they were taken for at attach: the
  // frame, its rows, the binning and the taps. The frame path reads only these.
  framebuf m_lineBuffer;
  int64_t m_lineFrameBytes = 0;
  int32_t m_lineImageHeight = 0;
  int32_t m_lineRowBytes = 0;
  int32_t m_linePixelBytes = 1;
  int32_t m_lineBufferIndex = -1;
  xline_binning m_lineBinning;
  std::vector<line_tap_record> m_lineTaps;
  std::array<std::array<int32_t, 4>, 4> m_regions{};
  capture_state m_capture;
};

// The view of a camera on a channel of kind 5, identified on that channel; none when it cannot be
// identified, attached or opened.
std::unique_ptr<viewbase> viewxline_create(const char* keyPath, grabbase3* grabber);
// The view of a camera found by the serial probe; `sevenDataBits` for a channel that announced a
// serial line sensor.
std::unique_ptr<viewbase> viewxline_probe_create(const char* keyPath, const camera_options* options, grabbase3* grabber,
                                                 bool sevenDataBits);

}  // namespace zyra
