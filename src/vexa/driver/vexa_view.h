// The view of a VEXA camera: a grabber view that talks to its camera in three-letter text commands
// over the grabber's serial channel. It owns the camera state (command objects, model constants,
// timing model), the command channel and one object per feature group, and keeps the property
// table in step with the commands. Identification turns a fresh view into the view of one model;
// open reads every command back and builds the properties; capture preparation sends what is
// pending.
//
// Locks: property requests and group updates run under the view mutex; one command transaction
// holds the command channel's lock. Nothing waits for the event thread while holding either.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/camera_options.h"
#include "base/flags.h"
#include "bridge/model_probe.h"
#include "frames/image_format.h"
#include "vexa/commands/camera_state.h"
#include "vexa/driver/calibration.h"
#include "vexa/driver/calibration_files.h"
#include "vexa/driver/camera_corrections.h"
#include "vexa/driver/camera_data.h"
#include "vexa/driver/capture_events.h"
#include "vexa/driver/command_channel.h"
#include "vexa/driver/command_execution.h"
#include "vexa/driver/frame_regions.h"
#include "vexa/driver/group_context.h"
#include "vexa/driver/group_dispatch.h"
#include "vexa/driver/host_correction.h"
#include "vexa/driver/identification.h"
#include "vexa/driver/pending_flush.h"
#include "vexa/driver/property_binding.h"
#include "vexa/driver/view_settings.h"
#include "vexa/setups/dispatch.h"
#include "viewcore/frame_request_queue.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/calibration_poller.h"

namespace zyra {

// The sends of the camera's command channel, for the groups and the binding operations.
class execution_sends final : public command_sends {
 public:
  explicit execution_sends(command_execution& commands) : m_commands(commands) {}
  result execute_command(command& cmd, std::string_view text) override;
  result set_command_char(cmd_char& cmd, int32_t letter, bool force) override;
  result set_command_value(cmd_long& cmd, int32_t value) override;
  result set_command_real(cmd_real& cmd, double value) override;
  result set_command_text(cmd_textlist& cmd, std::string_view text) override;

 private:
  command_execution& m_commands;
};

class viewvexa : public viewgrab,
                 public vexa_view_facts,
                 private command_channel_owner,
                 private grabber_group_requests {
 public:
  // The clock paces the camera's commands and their retries.
  explicit viewvexa(pacing_clock clock = platform_pacing_clock());
  ~viewvexa() override;

  // The model setups that identification chooses from; every served type by default.
  void use_setup_rows(std::span<const model_setup_row> rows) { m_setupRows = rows; }

  // Turns the attached view into the view of the identified camera: queries its information
  // commands, sets the model up and checks the channel against it. False when the camera cannot be
  // driven on this channel; the factory then deletes the view.
  bool init_camera_info(const camera_options& options, const camera_identity& identity, const char* suffix);

  result open(callback_fromview* owner) override;
  result close(bool force) override;
  result setup_capture(int32_t kind, int32_t frames) override;
  result set_directfiretrigger(bool on) override;

  // ---- property requests through the feature groups ----
  result update_changedgroups() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result query_propertyvalue(zyra_property* property, double& value, int32_t option) override;
  result validate_capturesettings() override;
  result triggermode_to_properties(int32_t code, triggermode_properties& properties) override;
  result init_propertylist() override;
  // The extended parameter blocks that identification registered for the camera type.
  result access_extparam(std::span<uint8_t> block, int32_t request) override;
  // The direct EM-gain table behind SENSITIVITY, for a host that shows the gains itself.
  result get_propertyarray(uint32_t id, int32_t& kind, void*& pointer, int32_t& count) override;

  // Shared by the grabber view and the command channel. A calibration capture counts as capturing
  // until the calibration has ended, also after the grabber stopped.
  bool is_capturing() override { return m_calibration.is_capture_active() || viewgrab::is_capturing(); }
  // After a command that changes the acquisition: the frame timer restarts in the timed modes, the
  // next command waits the camera's pace out; answers whether the timer runs.
  bool stamp_commandtime() override;
  result exec_register_textcommand(const char* text, char* reply, int32_t reply_size) override {
    return viewgrab::exec_register_textcommand(text, reply, reply_size);
  }

  // ---- how frames are stamped, laid out, binned and carried ----
  result get_timestamp_event(int32_t& event) override;
  result get_timestamp_kind(stamp_kind& kind) override;
  result get_viewlayout(int32_t& layout) override;
  int32_t get_coolerpropid() override;
  bool is_splitview() override;
  bool is_multiview() override;
  bool is_internaltrigger_emulated() override;
  bool uses_firetrigger_emulation() override;
  bool supports_syncexposure() override;
  bool supports_softwaretrigger() override;
  bool needs_emulatedevent(uint32_t event_word) override;
  result verify_device() override;
  result load_highcontrast_table() override;
  bool has_extrapixeltype() override;
  int32_t get_pixelbits_container(int32_t bits) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  void get_digitalbinning(int32_t& horizontal, int32_t& vertical) override;
  bool is_directcapture_restricted() override;
  bool is_bundle_inonebuffer() override;
  int32_t get_record_extrabytes() override;
  bool supports_frameproc(int32_t code) override;
  result send_acquisitioncommand(int32_t code) override;
  bool is_firetrigger_busy() override;

  // ---- frames straight into the module's buffers, and where their image and data lie ----
  bool can_capturedirect(bool asked) override;
  bool uses_directlinebuffer() override;
  int32_t get_directcapture_offset() override;
  bool needs_prepare_eachstart() override;
  bool needs_unpack12bit() override;
  bool has_directcapture_header(bool asked) override;
  bool has_directheader_entries() override;
  int32_t get_directheader_entrysize(bool asked) override;
  result store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                           int32_t header_bytes) override;
  bool get_framedata_area(int32_t& size, int32_t& offset) override;

  // ---- frame timing and the software trigger ----
  void update_frametiming() override;
  double get_frameperiod() override;
  bool needs_emulationthread() override;
  bool suppresses_emulation() override;
  bool uses_triggeremulation() override;
  result get_emulationinterval(double& seconds) override;
  result prepare_firetrigger() override;
  // Kinds of software trigger: the host's, the start hook's first one, the default start's
  // software START, a frame-timer restart only, and one no camera serves.
  static constexpr int32_t k_hostTrigger = 0;
  static constexpr int32_t k_firstTrigger = 1;
  static constexpr int32_t k_softwareStartTrigger = 3;
  static constexpr int32_t k_timerOnlyTrigger = 4;
  static constexpr int32_t k_unsupportedTrigger = 5;
  result fire_trigger(int32_t kind, int32_t argument) override;
  result set_frameinterval(double seconds) override;
  result get_frameinterval(double& seconds) override;
  result calc_readouttime(double& seconds) override;
  result set_readoutspeed(int32_t speed) override;
  result check_requiredversion() override;
  bool needs_capturereconfig() override;
  result apply_capturereconfig() override;
  result undo_capturereconfig() override;
  bool uses_defaultsize() override;
  int32_t get_extraframes() override;
  bool is_primarybuffer_mode() override;

  // ---- what the device delivers ----
  result get_device_pixelformat(imageformat& format) override;
  stamp_kind get_frameinfo_kind() override;
  result finish_setbinning(int32_t binning) override;
  int32_t get_lutpointcount() override;
  bool get_regiondataunits(int32_t& horizontal, int32_t& vertical) override;
  // The older calls' data type, through the camera's output commands.
  result set_datatype(uint32_t type) override;

  // ---- per-view copies of the split frame's properties ----
  void build_viewproperties() override;

  // ---- the older calls' capability words ----
  result update_capabilities() override;

  // ---- the older trigger requests and the data blocks a host pushes into the camera ----
  result get_supportedtriggermodes(uint32_t& modes) override;
  result get_triggermodeinfo(int32_t mode, std::span<uint8_t> detail) override;
  result get_triggerparams(trigger_params_record& record) override;
  result set_triggerparams(trigger_params_record& record) override;
  result write_regiondata(std::span<const uint8_t> mask) override;
  result set_lutdata(std::span<uint8_t> block) override;
  result write_datareduction_block(std::span<const uint8_t> block) override;
  // ---- the corrections the camera runs: the corrections group answers these ----
  result set_capturemode(int32_t mode) override;
  result set_defectcorrect_mode(int32_t value) override;
  result set_hotpixelcorrect_level(int32_t value) override;
  result set_imageop_mode(int32_t value) override;
  result set_imageop_frames(int32_t value) override;
  result set_intensitylut(zyra_property* property, double value) override;
  result set_analysisregion(zyra_property* property, int32_t value) override;
  result set_shadingcalib_capturechannel(int32_t value) override;
  result set_highcontrast_mode(int32_t value) override;
  result reread_correction_status(zyra_property* property) override;
  bool update_interframe_state() override;
  bool has_imageproc() override;
  bool has_imageproc_option() override;
  // The camera applies its own corrections, in its image-processing modes.
  bool applies_corrections() override { return has_imageproc(); }
  bool get_correction_support(int32_t& bits) override;
  bool get_interframe_function(int32_t& function) override;
  bool get_subtract_values(int32_t& bits) override;
  bool get_subtract(int32_t& value) override;
  result set_subtract(int32_t value) override;
  bool get_subtractmemory_values(uint32_t& attribute, intset& values) override;
  bool get_subtractmemory(int32_t& memory) override;
  result set_subtractmemory(int32_t memory) override;
  bool get_subtractoffset_range(uint32_t& attribute, imageop_range& range) override;
  bool get_subtractoffset(int32_t& offset) override;
  result set_subtractoffset(int32_t offset) override;
  bool get_darkcalibsamples_range(uint32_t& attribute, imageop_range& range) override;
  bool get_darkcalibsamples(int32_t& samples) override;
  result set_darkcalibsamples(int32_t samples) override;
  bool is_darkcalib_available() override;
  bool needs_darkcalib_finish() override;
  bool get_subtractstore_values(uint32_t& attribute, intset& values) override;
  result set_subtractstore(int32_t memory) override;
  bool get_shading_values(int32_t& bits) override;
  bool get_shading(int32_t& value) override;
  result set_shading(int32_t value) override;
  bool get_shadingcalibtarget_range(uint32_t& attribute, imageop_range& range) override;
  bool get_shadingcalibtarget(int32_t& target) override;
  result set_shadingcalibtarget(int32_t target) override;
  bool get_shadingmemory_values(uint32_t& attribute, intset& values) override;
  bool get_shadingmemory(int32_t& memory) override;
  result set_shadingmemory(int32_t memory) override;
  bool get_shadingcalibsamples_range(uint32_t& attribute, imageop_range& range) override;
  bool get_shadingcalibsamples(int32_t& samples) override;
  result set_shadingcalibsamples(int32_t samples) override;
  bool is_shadingcalib_available() override;
  bool needs_shadingcalib_finish() override;
  bool has_subtractmemory() override;
  bool has_shadingmemory() override;
  bool get_shadingstore_values(uint32_t& attribute, intset& values) override;
  result set_shadingstore(int32_t memory) override;
  result set_interframe_alu(char function, bool on) override;
  bool get_averagingframes_values(uint32_t& attribute, intset& values) override;
  bool get_averagingframes(int32_t& frames) override;
  result set_averagingframes(int32_t frames) override;
  bool get_recursiveframes_values(uint32_t& attribute, intset& values) override;
  bool get_recursiveframes(int32_t& frames) override;
  result set_recursiveframes(int32_t frames) override;
  // ---- data reduction ----
  bool get_datareduction_support(uint32_t& bits) override;
  bool is_extraction_usable() override;
  bool allows_extraction_with_compression() override;
  int32_t get_reduction_blocksize() override;
  int32_t get_extraction_mode() override;
  result set_extraction_mode(int32_t mode) override;
  int32_t get_compression_mode() override;
  result set_compression_mode(int32_t mode) override;
  // The camera's calibrations: whether its start letter can store the result, and the status of the
  // running one from the camera's status letter.
  bool can_store_calibration(host_correction_switch which) const;
  result get_calibration_status(host_correction_switch which, int32_t& status);
  result get_calibstatus(int32_t& status);
  // A command's access as a property attribute word, its values, range and default, and its value.
  uint32_t get_command_attribute(const command& cmd);
  bool get_command_valuelist(const cmd_long& cmd, uint32_t& attribute, intset& values);
  bool get_command_range(const cmd_long& cmd, uint32_t& attribute, imageop_range& range);
  bool get_command_value(const cmd_long& cmd, int32_t& value);

  // ---- subarray limits ----
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  // The vertical unit of the window: the binning, or what the camera's window commands step by.
  int32_t get_vertical_binstep();
  // Readout updates are held back, and the window steps by the binning.
  bool is_readout_update_blocked();

  // ---- capture: regions, start, frame events, stop ----
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  bool calc_twoview_regions(const subarraylimits& limits, frameregion& full, frameregion& region);
  result setup_captureformat(int32_t& frames) override;
  result start_capture(int32_t frames) override;
  result start_capture_hook(int32_t frames) override;
  // "ACN" with the count, then "ACQ"; also the software trigger of the counted cameras.
  result send_count_and_acquire(int32_t count);
  result stop_capture() override;
  result stop_capture_hook(int32_t reason) override;
  result suspend_acquisition(int32_t step) override;
  result resume_acquisition(int32_t step) override;
  void set_syncexposure(bool on) override;
  void reset_syncexposure() override;
  result accepts_moduleoptions(uint32_t options) override;
  result apply_moduleoptions(uint32_t options) override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result process_calibframe(uint8_t* frame) override;
  void on_frameprocessed(bool sequence) override;
  // A point-trigger frame the host gets marked as special.
  bool check_marker_frame(const uint8_t* frame);
  // What the frame path counts; the software trigger reads the first-trigger mark and sets the
  // re-arm mark of its calibration captures.
  capture_counters& capture_state() { return m_counters; }
  // The calibration's start and finish commands, for the base view's calibration steps.
  result start_darkcalib() override;
  result start_shadingcalib() override;
  result finish_darkcalib() override;
  result finish_shadingcalib() override;
  // A calibration capture whose frames the host counts; the base view's delayed step asks it too.
  bool is_counted_calibration() const;
  bool is_calibration_active() override { return is_counted_calibration(); }
  vexa_calibration& calibration() { return m_calibration; }
  // The status of a calibration the camera runs by itself is being watched.
  bool is_calibration_watched() const { return m_statusWatch.running(); }
  // The calibration data of the models whose frames the driver corrects: found and loaded at open,
  // reloaded when another calibration memory is chosen, released at close.
  bool init_calibration_files();
  bool load_calibration_file(int32_t n);
  void release_calibration_files();
  const host_calibration_files& host_files() const { return m_hostFiles; }
  // The frame's size, depth and place on the sensor for the driver's correction, copied when the
  // capture is prepared.
  void prepare_host_correction();
  intqueue& capture_sync() { return m_captureSync; }

  vexa_camstate& camera() { return m_camstate; }
  command_execution& commands() { return m_commands; }
  command_sends& sends() { return m_sends; }
  feature_groups& groups() { return m_groups; }
  const camera_options& options() const override { return m_options; }
  flags<em_feature> em_features() const override { return m_emFlags; }
  flags<vexa_driver_flag> driver_flags() const override { return m_vexaFlags.load(); }
  void set_driver_flag(vexa_driver_flag flag, bool on) override { m_vexaFlags.set(flag, on); }
  void set_trigger_matching(bool on) override { m_captureSync.m_enabled = on; }
  flags<vexa_model_flag> model_flags() const override { return m_modelFlags; }
  const vexa_capture_settings& capture_settings() const override { return m_settings; }
  const filter_set& filters() const override { return m_filterSet; }
  int32_t cmdattr_act() const override { return m_cmdAttrAct; }
  bool uses_readout_gate() const override { return m_usesReadoutGate; }
  int32_t primary_buffer_count() const override { return m_primaryBufferCount; }
  direct_gain_table direct_em_gain() const override { return m_directEmGain; }
  bool has_second_gain_table() const override { return m_secondGainTable; }
  calibration_file_source* calibration_files() const override { return m_calibrationFiles; }

 private:
  // MULTILINE VPOS and VSIZE: elements of 16 ids each, at most this many regions.
  static constexpr int32_t k_multilineRegionsMax = 512;
  static constexpr uint32_t k_multilineIdStep = 0x10;
  // The model family whose exposure control needs "NMD" 'N' on the internal trigger.
  static constexpr int32_t k_familyNmdInternal = 8;

  // ---- identification, in its order ----
  void carry_options();
  void apply_fan_option();
  void read_channel();
  bool query_identity_commands(flags<ident_flag> ident);
  void set_up_model(const camera_identity& identity);
  void apply_model_options();
  void apply_firmware_timing_options();
  void widen_hln_range();
  bool check_channel();
  bool check_clock();
  void take_grabber_sensor_size();
  void apply_type_hooks();
  void probe_pixel_formats();
  void read_model_texts();
  void shape_binning_by_list();
  void read_grabber_texts();
  void read_versions(flags<ident_flag> ident);
  void apply_trigger_source_options();
  void exchange_device_buffer();
  void apply_capability_options();
  void apply_cmdline_options();
  void choose_orientation_support();

  // ---- what a camera type adds ----
  struct type_hook;
  static const type_hook k_typeHooks[];
  void hook_readout_gate();
  void hook_type37_formats();
  void hook_family_em_gain();
  void hook_tavix_option();
  void hook_em_gain_features();
  void hook_type80_width();
  void hook_sensor_exchange();
  void hook_tdi_em();
  void hook_tdi_with_atp();
  void hook_tdi_sensor();
  void hook_type100_gain();
  void hook_split_view();
  void hook_type106_output();
  void hook_drift_binning();
  void hook_line_sensor();
  void hook_line_sensor_item();

  // ---- open and capture preparation ----
  result check_before_open();
  void after_base_open();
  void choose_filters();
  std::vector<multiline_region> multiline_regions();
  void allocate_work_buffers();
  result check_symmetric_subarray();
  bool is_direct_em_gain_on() const;

  // ---- property list ----
  result synchronise_commands();
  result read_and_check_commands();
  void prime_internal_trigger();
  void apply_firmware_quirks();
  void set_device_pixelformat();
  void apply_grabber_timing();
  void set_binning_capabilities();

  result set_capture_bundleheight(int32_t lines);

  // ---- device pixel format ----
  std::optional<imageformat> direct_primary_format(uint32_t code);
  bool is_packed_transfer(uint32_t code) const;
  uint32_t check_grabber_depth(uint32_t code);
  void take_digital_binning(imageformat& format);

  // ---- data type ----
  struct datatype_plan {
    int32_t outputFormat = 0;  // the output-format code to store; 0 the camera's own
    int32_t bits = 0;          // bits per sample to send with "ADS"
    bool skipDepth = false;    // "ADS" stays as it is
  };
  bool is_datatype_offered(uint32_t type);
  void choose_output_mode(uint32_t type, datatype_plan& plan);
  result choose_datatype_bits(uint32_t type, datatype_plan& plan);
  result send_rgb_switch(uint32_t type, datatype_plan& plan);
  result send_datatype_bits(int32_t bits);
  result send_container_speed(int32_t bits);

  // Each view of a frame that holds several, in the image-format cache.
  void store_view_records(const imageformat& format, const frameregion& region);

  bool build_split_frame_copies();
  void make_view_copies(view_copy_block block, uint32_t index, int32_t count, bool byte_size);

  // ---- capability words ----
  uint32_t trigger_mode_caps();
  uint32_t polarity_caps();
  uint32_t binning_caps();
  uint32_t lut_caps();
  uint32_t region_caps();

  // ---- subarray limits ----
  int32_t binning_maximum() const;
  bool is_digitalbinning_writable(uint32_t index) const;
  int32_t digital_binstep(uint32_t index) const;
  bool is_vertical_fixed_by_mode() const;
  void correct_for_readout_class(subarraylimits& limits);
  void refine_by_grabber(subarraylimits& limits);
  void apply_horizontal_rule(subarraylimits& limits, bool doubling);
  void apply_vertical_rule(subarraylimits& limits, int32_t smallest, int32_t unit);
  void apply_binning_rules(subarraylimits& limits, bool doubling);
  void apply_readout_class_rules(subarraylimits& limits);
  void apply_window_commands(subarraylimits& limits);
  void repair_steps(subarraylimits& limits);

  // A write of a corrections property, handed to the corrections group.
  result set_correction(zyra_property* property, double value);
  result set_correction(uint32_t index, double value);
  bool is_imageproc_mode() const;
  bool get_switch(const cmd_char& cmd, int32_t& value);
  result set_correction_switch(host_correction_switch which, int32_t value);
  bool get_memory_values(const command& plain, const cmd_long& numbered, uint32_t& attribute, intset& values);
  bool get_memory(const command& plain, const cmd_long& numbered, int32_t& memory);
  result set_correction_memory(host_correction_switch which, int32_t memory);
  result set_correction_store(host_correction_switch which, int32_t memory);
  // ---- frame regions ----
  bool gather_region_inputs(region_inputs& in);

  // ---- capture start ----
  void copy_capture_settings();
  result check_bundle_and_region();
  void prepare_calibration_frames(int32_t& frames, int32_t& calib_kind);
  result run_start_sequence(int32_t frames);
  result start_tail(result sequence);
  bool may_fire_trigger(int32_t kind, bool& timer_only);
  result fire_by_capture_kind();
  result fire_sampled_calib_trigger();
  result fire_monitor_trigger();
  result resend_aet_at_start();
  result release_amd_lock_at_start();
  result start_software_start_through_amd(bool& fire);
  result start_calibration_in_default(calib_target target);
  result send_frame_count(int32_t frames);
  result start_rearm_software_start_of_kind12();
  result start_acquisition_in_default(bool fire);
  result start_rearm_by_kind();
  result start_sequence_default(int32_t frames);
  result start_sequence_shutter(int32_t frames);
  result start_sequence_count(int32_t frames);
  result start_sequence_hostcount();
  result start_hostcount_calibration(calib_target target);
  result start_sequence_actfirst();
  result start_actfirst_calibration();
  result start_sequence_letter();
  result start_sequence_calibfirst();
  result start_calibfirst_calibration(calib_target target, bool act_first);
  result start_sequence_kind10();
  void mark_memory_command(calib_target target, bool noparam_first, bool readable_counts);
  bool acquisition_start_suppressed();
  result acquisition_start();
  bool start_status_watch();
  calibration_poll poll_calibration_status();
  void finish_watched_calibration(calibration_poll state);

  // ---- frame events ----
  void stamp_frame_event(int32_t event_bit);
  result account_calibration_frame(result r);
  result account_shading_frame(result r);
  result account_dark_frame(result r);
  result end_calibration_frames(calib_target target, result r);
  void check_calibration_memory(calib_target target);
  result repeat_rule();
  bool exposure_matches_trigger();

  calib_geometry calib_geometry_now() const;

  // ---- the driver's own frame correction and frame combination ----
  void apply_host_correction(uint8_t* frame, correction_form form);
  bool combine_frames(uint8_t* frame);
  void restart_combined_run();

  // ---- capture stop ----
  void wait_for_frame_in_readout();
  void end_camera_calibration();
  void flush_readout();
  void store_calibration_memory(calib_target target);
  result stop_sequence(int32_t reason);
  result stop_group_a();
  result stop_group_b(int32_t reason);
  void stop_amd_lock();
  void nudge_subarray();
  result stop_group_c();
  result stop_group_d();
  result finish_stop_hook();

  // ---- the base view and grabber through the channel's owner ----
  grabbase3* serial_port() override { return m_port; }
  grabbase3* grab_object() override { return m_grabber; }
  bool is_rebuilding_all() override { return m_opening; }
  void raise_view_event(uint32_t event_word) override;
  result grabber_set(answered_by who, zyra_property& property, int32_t option, double value) override;
  result grabber_read(answered_by who, zyra_property& property, int32_t option) override;

  vexa_camstate m_camstate;
  camera_options m_options;
  std::span<const model_setup_row> m_setupRows;
  command_channel m_channel;
  command_execution m_commands;
  execution_sends m_sends{m_commands};
  feature_groups m_groups;
  // What the feature groups are handed, for the requests that work as they do.
  group_context feature_context();

  // The capture path: what the frame path counts, the trigger matching of software triggers, the
  // frame in readout, and the calibration the camera runs with the watch of its status.
  capture_counters m_counters;
  intqueue m_captureSync;
  readout_gate m_readoutGate;
  vexa_calibration m_calibration;
  calibration_poller m_statusWatch;
  host_calibration_files m_hostFiles;
  view_calibration_files m_calibrationSource{*this, m_hostFiles};
  host_correction_shape m_correctionShape;     // copied when the capture is prepared
  int32_t m_savedActLetter = 0;                // the "ACT" letter a capture suspension saved
  int32_t m_monitorRestart = 0;                // the resume sends "MON"
  std::atomic<bool> m_triggerPending{false};   // a software trigger is being served
  atomic_flags<vexa_driver_flag> m_vexaFlags;  // the frame path tests them while a start or stop sets them
  int32_t m_primaryBufferCount = 0;
  flags<vexa_model_flag> m_modelFlags;
  flags<em_feature> m_emFlags;
  bool m_usesReadoutGate = false;  // the capture path guards a frame in readout
  direct_gain_table m_directEmGain = direct_gain_table::none;
  bool m_secondGainTable = false;  // the contrast gain goes through type 100's table
  int32_t m_typeCode = 0;          // the effective camera type code
  int32_t m_cmdAttrAct = 0;        // the grabber's "CmdAttr_ACT"
  // A region mask write that the camera refused part way: `m_regionMask` still holds the host's
  // mask, but the camera holds neither it nor the refused one, so the next write goes whole.
  bool m_regionMaskUnsure = false;
  vexa_capture_settings m_settings;
  filter_set m_filterSet;
  calibration_file_source* m_calibrationFiles = nullptr;  // the loaded calibration files, when the model keeps any

  // Identity texts the base view points to.
  std::string m_modelText;    // at most 63 characters
  std::string m_versionText;  // "major.minor.patch"
  std::array<char, 32> m_cameraId{};
  std::array<char, 32> m_busText{};
  std::array<char, 32> m_driverVersion{};
  std::array<char, 64> m_text0109Buffer{};
  std::string m_cameraVersion;
  std::string m_vendorText;
};

}  // namespace zyra
