// The view of a camera that follows the IIDC register conventions behind an IEEE 1394 or USB 2
// grabber channel. The view is thin: it keeps what identification decided, routes property
// writes and re-reads to the feature groups by change group, refreshes the dirty groups in one
// fixed order, and answers the capture machinery's geometry and event questions. Each feature
// group is an object of its own (`iidc_group`), installed in its slot; a slot without a group is
// skipped by the refresh and answers a write with ZYRAERR_UNREACH. What the capture path needs of
// the trigger and exposure groups it asks through `m_trigger` and `m_exposureAccess`, which those
// groups fill when they are installed; without them the camera keeps its own trigger and exposure.
//
// Locks: property requests and refreshes run under the view mutex. The frame events run on the
// bridge's thread and take no view mutex: they touch only the frame event, the stamp ring and
// atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/camera_options.h"
#include "base/flags.h"
#include "base/result.h"
#include "base/sync_objects.h"
#include "bridge/grab_object.h"
#include "iidc/back_focus_sweep.h"
#include "iidc/model_traits.h"
#include "iidc/vendor_registers.h"
#include "viewcore/grab_view.h"
#include "zyra/errors.h"

namespace zyra {

class viewiidc;

// The slots of the feature groups, in the order the refresh runs them.
enum class iidc_slot : uint8_t {
  sensor_mode,
  trigger,
  exposure,
  output_trigger,
  light_mode,
  sensitivity,
  em_gain_warning,  // refreshed on every pass, whatever the masks say
  cooling,
  mechanical_shutter,
  contrast,
  readout_speed,
  binning,  // binning and subarray
  back_focus,
  corrections,
  frame_bundle,
  system,
  timing,
  image_format,
  diagnostics,  // read only, never refreshed
};
inline constexpr size_t iidc_slot_count = static_cast<size_t>(iidc_slot::diagnostics) + 1;

// One feature group of an IIDC view.
class iidc_group {
 public:
  virtual ~iidc_group() = default;
  // Re-reads the values (`changes.values`) and rebuilds the attributes (`changes.attributes`) of
  // the group; nothing when both are clear. Failed camera reads leave their properties.
  virtual void update(const group_changes& changes) = 0;
  // A host write: checks, camera write, store, change bits. `option` carries the view bits.
  virtual result set(zyra_property& property, int32_t option, double value) = 0;
  // A re-read of a volatile value.
  virtual result read(zyra_property& property, int32_t option);
  // The group's own rounding of a candidate value; none leaves it to the view's.
  virtual std::optional<result> query(zyra_property& property, double& value, int32_t option);
};

// A rectangle in binned camera pixels.
struct iidc_rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The camera's numbered IIDC features that the groups read and write.
namespace iidc_feature {
inline constexpr int32_t exposure = 14;
inline constexpr int32_t sensor_temperature = 15;
inline constexpr int32_t target_temperature = 21;
inline constexpr int32_t rate = 256;  // the frame rate, or the line rate in the line modes
inline constexpr int32_t trigger_delay = 257;
}  // namespace iidc_feature

// The tap layout of a two-tap camera (`m_tapLayout`).
namespace iidc_tap_layout {
inline constexpr uint16_t shifted = 0x10;    // the acquisition lies half a region to the right
inline constexpr uint16_t exchanged = 0x20;  // each camera row holds two image rows
}  // namespace iidc_tap_layout

// A region in property values as the taps of a two-tap camera read it: twice as wide, and twice
// as high, or half as high where the taps are exchanged.
inline void iidc_to_tap_coordinates(uint16_t layout, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  x *= 2;
  width *= 2;
  if ((layout & iidc_tap_layout::exchanged) != 0) {
    y /= 2;
    height /= 2;
  } else {
    y *= 2;
    height *= 2;
  }
}

// The two-view rectangle: a corner a view, one size.
struct iidc_split_rect {
  std::array<int32_t, 2> lefts{};
  std::array<int32_t, 2> tops{};
  int32_t width = 0;
  int32_t height = 0;
};

// How the video-mode record meets a camera that differs from it. The kind is the companion's
// capture status: while it captures nothing may change, while it holds buffers the format may
// not; an idle companion, like the companion itself taking a record, lets everything be written.
inline constexpr int32_t k_videoModeApply = 0;
inline constexpr int32_t k_videoModeCheckAll = 1;     // the companion is capturing
inline constexpr int32_t k_videoModeCheckFormat = 2;  // the companion's buffers are laid out

// What the capture path asks of the trigger group: the trigger settings applied, a bridge trigger
// mode applied, the legacy trigger derivation and the held trigger code. Without it the camera
// keeps the trigger it has.
class iidc_trigger_control {
 public:
  virtual ~iidc_trigger_control() = default;
  virtual result apply_trigger_settings(bool force) = 0;
  virtual result apply_triggermode(int32_t mode, int32_t legacy) = 0;
  // A bridge trigger mode alone: the host's trigger, and the legacy code held for it, stay.
  virtual result apply_bridgemode(int32_t mode) = 0;
  virtual result derive_triggermode(int32_t& kind, int32_t& second) = 0;
  virtual bool holds_trigger() = 0;
  virtual result apply_tdi_triggerinterface() = 0;
  virtual bool emulates_internal_trigger() = 0;
  // The camera configuration record through the video-mode registers.
  virtual result get_videomode_record(video_mode_record& record) = 0;
  virtual result set_videomode_record(const video_mode_record& record, int32_t state) = 0;
};

// Legacy trigger codes: one bit each, the bits of the bridge's trigger inquiry. The bridge takes
// them as trigger modes too, and 2 when the vendor trigger register carries the trigger.
namespace iidc_trigger_code {
inline constexpr int32_t internal = 0x1;
inline constexpr int32_t register_carried = 0x2;
inline constexpr int32_t external_start = 0x10;
inline constexpr int32_t external_edge = 0x20;
inline constexpr int32_t external_piv = 0x40;
inline constexpr int32_t external_syncreadout = 0x80;
inline constexpr int32_t external_level = 0x100;
inline constexpr int32_t multigate_edge = 0x200;
inline constexpr int32_t multigate_level = 0x400;
inline constexpr int32_t external_multiframe = 0x800;
inline constexpr int32_t external_sequential = 0x1000;
inline constexpr int32_t software_start = 0x100000;
inline constexpr int32_t software_edge = 0x200000;
inline constexpr int32_t software_piv = 0x400000;
inline constexpr int32_t software_multiframe = 0x800000;
inline constexpr int32_t software_sequential = 0x1000000;
inline constexpr uint32_t external_bits = 0x1FF0;
inline constexpr uint32_t software_bits = 0x1F00000;
}  // namespace iidc_trigger_code

// The host trigger setting of a legacy code; 0 keeps the property as it is.
struct iidc_trigger_row {
  int32_t code;
  int32_t source;
  int32_t mode;
  int32_t active;
};
const iidc_trigger_row& iidc_legacytrigger_row(int32_t code);
// The legacy code of a host trigger setting.
int32_t iidc_legacy_triggercode(int32_t source, int32_t mode, int32_t active);

// The pixel-type flag of an IIDC colour coding.
int32_t iidc_colorcoding_to_flag(int32_t coding);

// The per-view copies of the two-view cameras, four entries a property: what one view shows, what
// both views show together, view 1 and view 2. SUBARRAY VSIZE has the first two only.
enum class iidc_view_copy : int32_t {
  exposure_time = 0,
  subarray_hpos = 4,
  subarray_vpos = 8,
  readout_direction = 12,
  image_framebytes = 16,
  image_top_offset_bytes = 20,
  buffer_framebytes = 24,
  buffer_top_offset_bytes = 28,
  subarray_vsize = 32,
};
inline constexpr int32_t iidc_view_copies_each = 4;

struct iidc_view_copies {
  zyra_property* single = nullptr;
  zyra_property* both = nullptr;
  zyra_property* first = nullptr;
  zyra_property* second = nullptr;
  bool exist() const { return single != nullptr; }
  // The copy of view 1 or 2; the two-view copy for 0.
  zyra_property* of_view(int32_t view) const { return view == 1 ? first : view == 2 ? second : both; }
};

// What the capture path asks of the exposure group: which IIDC feature carries the exposure in
// the current mode (14 the shutter, 256 the line rate) and its write. Without it a calibration
// capture leaves the exposure as the camera has it.
class iidc_exposure_access {
 public:
  virtual ~iidc_exposure_access() = default;
  virtual int32_t exposure_feature() = 0;
  virtual result write_exposure_feature(double seconds) = 0;
};

// The exposure range of the present mode, as the exposure feature reports it and the model rules
// narrow it.
struct exposure_range {
  int32_t flags = 0;
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// Narrows the limits of a time that a camera's float register holds to the floats within them, so
// that the float the camera keeps of any value it takes lies in the range the host reads. A range
// narrower than one float keeps the float at or above its minimum.
void hold_in_floats(double& min, double& max);

// A delay or period range of a strobe channel, seconds.
struct output_trigger_range {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// Binning key of the bridge: the vertical factor, plus the horizontal one times 0x10000 when they
// differ.
int32_t iidc_binning_key(int32_t horizontal, int32_t vertical);

class viewiidc : public viewgrab {
 public:
  viewiidc();
  ~viewiidc() override;

  // ---- Identification and open ----
  result apply_open_options(const camera_options& options);
  result open(callback_fromview* owner) override;
  result finish_open() override;
  result init_propertylist() override;
  result apply_moduleoptions(uint32_t options) override;
  bool has_modelquirk(int32_t code) override;
  // 2 for the short-exposure models' old firmware, 1 for a model with the quirk, else 0.
  int32_t modelquirk_kind();
  bool check_cameraconfig() override;
  result write_cameraconfig(int32_t companion_status) override;
  result fill_cameraconfig(video_mode_record& record);

  // ---- Property dispatch and older requests ----
  result handle_privatemessage(const zyraparam& request) override;
  result update_changedgroups() override;
  result query_propertyvalue(zyra_property* property, double& value, int32_t option) override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result begin_update() override;
  result end_update() override;
  result set_datatype(uint32_t type) override;
  result get_triggermode(int32_t& code) override;
  result get_bufferframebytes(int32_t& bytes, bool with_extra) override;
  result set_bitsinputrange(int32_t maximum, int32_t minimum) override;
  result set_bitsoutputrange(uint8_t maximum, uint8_t minimum) override;
  result set_readoutspeed(int32_t speed) override;
  result get_frameinterval(double& seconds) override;
  int32_t get_coolerpropid() override;
  int32_t get_exposurecontrolpropid() override;
  result get_supportedtriggermodes(uint32_t& modes) override;
  result get_triggermodeinfo(int32_t mode, std::span<uint8_t> detail) override;
  result get_triggerparams(trigger_params_record& record) override;
  result set_triggerparams(trigger_params_record& record) override;
  result exchange_triggerparams(trigger_params_record& record, bool set);
  result open_pipelink(int32_t kind) override;
  void build_viewproperties() override;
  result update_pixeltype_values(bool set_value, bool rebuild_list) override;
  result update_capabilities() override;
  // Legacy data type to IIDC colour coding.
  virtual int32_t datatype_to_colorcoding(uint32_t type);

  // ---- Capture ----
  result setup_capture(int32_t kind, int32_t frames) override;
  result start_capture(int32_t frames) override;
  result stop_capture() override;
  result setup_captureformat(int32_t& frames) override;
  result prepare_firetrigger() override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  double get_frameperiod() override;
  bool keeps_frames_indevice() override;
  bool supports_userbuffers() override;
  bool is_primarybuffer_mode() override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;
  result get_timestamp_event(int32_t& event) override;
  result get_timestamp_kind(stamp_kind& kind) override;
  stamp_kind get_frameinfo_kind() override;
  result get_viewlayout(int32_t& layout) override;
  result get_devicestring(int32_t id, char* buffer, int32_t size) override;
  bool is_splitview() override;
  bool is_triggeractive_level() override;
  result get_emulationinterval(double& seconds) override;
  bool uses_triggeremulation() override;
  // The vendor trigger register carries the trigger: the model has one and the trigger settings
  // put the trigger there.
  bool trigger_in_register();
  void set_softtriggersync(bool on) override;
  bool can_capturedirect(bool asked) override;
  bool uses_directlinebuffer() override;
  void on_device_frame_event(int32_t argument) override;
  result prepare_device_stamps() override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  // In CAPTURE MODE 5 each frame steps the back-focus sweep; otherwise the base's.
  result process_calibframe(uint8_t* frame) override;
  // A capture in CAPTURE MODE 5 takes the device's frame events; the next one in another mode
  // gives them back.
  void clear_deviceeventforwarding() override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  // A frame event numbers its frame by the frame's place among the capture's frames.
  result push_frameindex(int32_t index) override;
  // TIME STAMP PRODUCER and FRAME STAMP PRODUCER as the view opens: the module stamps and numbers
  // the frames of a camera on the IEEE 1394 bus, which sends neither; a USB camera's frame data
  // bring its own.
  void publish_stamp_producers();
  result set_frameeventmode(int32_t mode) override;
  int32_t get_frameeventmode() override;
  // A start trigger that the camera has ended leaves the trigger source volatile: it is read
  // again, and the trigger settings applied.
  void refresh_volatiletrigger() override;
  result get_videomode(video_mode_record& record) override;
  result set_videomode(const video_mode_record& record) override;
  // Writes the USB camera mode register; only the USB view has one.
  virtual result write_usbmode_register(int32_t mode);
  // The exposure: the feature that carries it (14 the shutter, 256 the line rate), its write, the
  // range the camera allows now, and the two views' exposure registers.
  int32_t exposure_feature_index();
  result set_exposure_feature(double seconds);
  result get_exposure_range(exposure_range& range);
  bool is_exposure_adjustable();
  int32_t current_trigger_code();
  int32_t get_linebundle_height();
  std::optional<double> rate_to_exposure(double rate);
  result set_viewexposure(double seconds, int32_t selector);
  result get_viewexposure(double& seconds, int32_t selector);
  result get_viewexposure_range(double& min, double& max, int32_t selector);
  // The raw word of a two-view float register; 0 when it is absent or does not answer.
  int32_t read_float_register(uint64_t offset);
  // The camera's numbered features; the exposure in whole milliseconds on the models that want it.
  result set_feature_value(int32_t index, double value);
  result get_feature_value(int32_t index, double& value);
  // A round-up property's value onto its range and grid.
  void round_up_to_step(const zyra_property& property, double& value);
  // The sequential-trigger slots; only the USB view has them.
  virtual result get_seqtrigger_mode(int32_t&) { return ZYRAERR_NOTIMPLEMENT; }
  virtual result set_seqtrigger_mode(int32_t) { return ZYRAERR_NOTIMPLEMENT; }
  virtual result set_seqtrigger_startindex(int32_t) { return ZYRAERR_NOTIMPLEMENT; }
  // Dark- and shading-calibration register waits; answered by the vendor registers.
  virtual result wait_darkcalib_ready();
  virtual result wait_shadingcalib_ready();

  // ---- Readout time and frame timing ----
  // The readout time of the current region by the model's readout kind.
  virtual result calc_model_readouttime(double& seconds);
  // The fixed part of the readout that the frame period adds to the exposure; 0 for most models.
  double extra_readout_time();
  // The exposure minimum raised to the readout time of the region on the models it binds.
  result apply_readout_exposure_minimum(exposure_range& range);
  result apply_trigger_blanking_maximum(exposure_range& range);
  // Corner readout when it reads the current subarray faster: the bridge's sensor-mode word.
  result refresh_auto_cornerreadout();
  // After a setting that changes the readout: the trigger register's pacing is due again, and the
  // corner readout follows on the models where it is automatic.
  result after_readout_change();
  result apply_auto_cornerreadout(int32_t left, int32_t top, int32_t height);
  // Frame-skip timing: the frame period of a skip number, and the skip number of a period or rate.
  double frametime_for_skip(double skip, bool noClamp);
  int32_t skip_for_frameinterval(double interval, bool roundUp);
  int32_t skip_for_framerate(double rate);
  result apply_preferred_framerate(double rate);
  result round_frameinterval(double& value, int32_t option);
  result round_framerate(double& value, int32_t option);
  double framerate_from_feature(double interval);
  result invalid_exposure_period(double& seconds);
  result min_trigger_blanking(double& seconds);
  result packet_trigger_period(double& seconds);
  bool exposure_to_frameinterval(double exposure, double& interval);
  bool frameinterval_to_exposure(double interval, double& exposure);
  result write_frameinterval_register();
  int32_t read_linerate_divisor();

  // ---- Vendor registers ----
  result write_vendor_register(uint64_t offset, uint32_t word);
  result write_reg_1180();
  result write_reg_1184();
  result write_reg_1188();
  result write_reg_1190();
  result write_reg_1194();
  result write_reg_1198();
  result write_reg_119c();
  result write_reg_11c4();
  result write_reg_11d0();
  result write_reg_11e0(bool force);
  void build_value_list();
  // The EM-CCD cameras' image-processing functions, written with their start values; `large`
  // for the 1024-pixel models.
  void init_emccd_vendor_registers(bool large);
  void init_trigger_register(bool oldFirmware);
  // The register waits: the property thread's, and the frame path's, which a stop ends.
  result wait_darkcalib_for_frame();
  result wait_shadingcalib_for_frame();
  int32_t subtractoffset_to_register(int32_t value);
  int32_t subtractoffset_from_register(int32_t value);
  int32_t shadingtarget_to_register(int32_t value);
  int32_t shadingtarget_from_register(int32_t value);
  result end_calibration_corrections();
  // The EM-gain and photon-imaging registers, and the measured sensitivity.
  result set_photon_level(int32_t level);
  result set_emgain_value(int32_t value);
  result set_emgain_direct(int32_t mode);
  result read_measured_sensitivity(double& value);
  // The registers' fields with their attribute words and ranges; false while the camera lacks them.
  bool get_photon_level(int32_t& level);
  bool get_photon_level_attr(uint32_t& attribute, imageop_range& range);
  bool get_emgain_value(int32_t& value);
  bool get_emgain_attr(uint32_t& attribute, imageop_range& range);
  bool get_emgain_direct(int32_t& mode);
  bool get_emgain_direct_count(int32_t& count);
  bool get_measured_sensitivity_attr(uint32_t& attribute, double& min, double& max);
  result set_emccd_calibration_mode(zyra_property& property, int32_t value);
  // 1 / the EM gain now; none outside the EM readout, where the caller takes a gain of 1.
  std::optional<double> get_inverse_emgain();
  // The diagnostic registers: the number of temperature sensors and one sensor's temperature.
  result read_diagnostic_count(int32_t& count);
  result read_diagnostic_temperature(double& celsius, int32_t sensor);
  // The intensity lookup table's clips; ZYRAERR_UNREACH for clips outside their properties.
  result read_lut_clips(int32_t& white, int32_t& black);
  // Register 0x1174's value when it marks it valid.
  std::optional<int32_t> read_register_1174();
  // ---- Output triggers: one operation a register field, exchanging flag codes ----
  result count_outputtrigger_channels(int32_t& connectors, int32_t& strobes);
  result get_outputtrigger_kind(int32_t& flag, int32_t n);
  result set_outputtrigger_kind(int32_t flag, int32_t n);
  result get_outputtrigger_defaultkind(int32_t& flag, int32_t n);
  result get_outputtrigger_kindsupport(int32_t& mask, int32_t n);
  result get_outputtrigger_source(int32_t& flag, int32_t n);
  result set_outputtrigger_source(int32_t flag, int32_t n);
  result get_outputtrigger_sourcesupport(int32_t& mask, int32_t n);
  result get_outputtrigger_defaultsource(int32_t& flag);
  result get_outputtrigger_basesensor(int32_t& flag, int32_t n);
  result set_outputtrigger_basesensor(int32_t flag, int32_t n);
  result get_outputtrigger_polarity(int32_t& positive, int32_t n);
  result set_outputtrigger_polarity(int32_t positive, int32_t n);
  result get_outputtrigger_polaritysupport(int32_t& mask, int32_t n);
  result get_outputtrigger_delay(double& seconds, int32_t n);
  result set_outputtrigger_delay(double seconds, int32_t n);
  result get_outputtrigger_delayrange(output_trigger_range& range, int32_t n);
  result get_outputtrigger_period(double& seconds, int32_t n);
  result set_outputtrigger_period(double seconds, int32_t n);
  result get_outputtrigger_periodrange(output_trigger_range& range, int32_t n);
  result get_channelsync(int32_t& flag);
  result set_channelsync(int32_t flag);
  result get_channelsync_default(int32_t& flag);
  result get_channelsync_support(int32_t& mask);
  bool is_channelsync_multi();
  bool is_channel_forced_programable(int32_t n);
  result get_programablestart(int32_t& flag);
  result set_programablestart(int32_t flag);
  result get_programablestart_choices(int32_t& mask);
  result get_programablestart_support(int32_t& mask);
  result get_outputtrigger_kindclass(int32_t& flag, int32_t n);
  int32_t get_outputtrigger_classsupport() const { return 15; }
  int32_t get_outputtrigger_activemode() const { return 0; }
  // Brings every strobe channel and connector to the model's starting state.
  result init_outputtrigger_channels();
  // The models whose connectors keep the base sensor beside a two-bit kind.
  bool is_split_kind_model() const;
  result read_word(uint64_t offset, uint32_t& word);
  result read_float(uint64_t offset, float& value);

  // The back-focus calibration's status for CAMERA STATUS CALIBRATION; 0 while none has run.
  int32_t backfocus_calibration_status() const { return m_backfocusStatus.load(); }
  iidc_backfocus_sweep& backfocus_sweep() { return *m_backFocus; }

  result read_device_register(uint32_t address, uint32_t& value) override;
  result write_device_register(uint32_t address, uint32_t value) override;
  result set_capturemode(int32_t mode) override;
  result set_defectcorrect_mode(int32_t mode) override;
  result set_intensitylut(zyra_property* property, double value) override;
  result update_calibstatus(zyra_property* property) override;
  result reread_correction_status(zyra_property* property) override;
  result update_systemalive(zyra_property* property) override;
  bool update_interframe_state() override;
  result set_outputdata_orientation(zyra_property* property, double value) override;
  bool has_imageproc() override;
  bool has_imageproc_option() override;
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
  bool get_darkcalibsamples_values(uint32_t& attribute, intset& values) override;
  bool get_darkcalibsamples(int32_t& samples) override;
  result set_darkcalibsamples(int32_t samples) override;
  bool is_darkcalib_available() override;
  result start_darkcalib() override;
  bool needs_darkcalib_finish() override;
  result finish_darkcalib() override;
  bool get_subtractstore_values(uint32_t& attribute, intset& values) override;
  result set_subtractstore(int32_t memory) override;
  bool get_shading_values(int32_t& bits) override;
  bool get_shading(int32_t& value) override;
  result set_shading(int32_t value) override;
  bool get_shadingcalibmethod_values(uint32_t& attribute, intset& values) override;
  bool get_shadingcalibmethod(int32_t& method) override;
  result set_shadingcalibmethod(int32_t method) override;
  bool get_shadingcalibtarget_range(uint32_t& attribute, imageop_range& range) override;
  bool get_shadingcalibtarget(int32_t& target) override;
  result set_shadingcalibtarget(int32_t target) override;
  bool get_shadingmemory_values(uint32_t& attribute, intset& values) override;
  bool get_shadingmemory(int32_t& memory) override;
  result set_shadingmemory(int32_t memory) override;
  bool get_shadingcalibsamples_range(uint32_t& attribute, imageop_range& range) override;
  bool get_shadingcalibsamples_values(uint32_t& attribute, intset& values) override;
  bool get_shadingcalibsamples(int32_t& samples) override;
  result set_shadingcalibsamples(int32_t samples) override;
  bool is_shadingcalib_available() override;
  result start_shadingcalib() override;
  bool needs_shadingcalib_finish() override;
  result finish_shadingcalib() override;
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

  // ---- Geometry ----
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                           int32_t header_bytes) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result get_device_pixelformat(imageformat& format) override;
  result build_view_regions(const subarraylimits& limits, const frameregion& full,
                            std::span<frameregion, 2> views) override;

  // ---- Subarray and region rules ----
  bool calc_subarray_rect(iidc_rect& rect);
  bool calc_splitview_rect(iidc_split_rect& rect);
  bool calc_view_region(const subarraylimits& limits, frameregion& readout, frameregion& acquisition, int32_t view);
  bool needs_fullframe_readout();
  // The per-view copies of a block; all null on a camera without them.
  iidc_view_copies view_copies(iidc_view_copy block) const;
  bool has_view_copies() const { return view_copies(iidc_view_copy::subarray_hpos).exist(); }
  std::optional<std::pair<int32_t, int32_t>> get_bridge_imagesize(int32_t key);
  bool is_variant_uniform_binning(int32_t key) const { return m_modelVariant != 0 && key <= 0x10000; }
  bool is_variant_split_binning(int32_t key) const { return m_modelVariant != 0 && key > 0x10000; }
  bool is_colorcoding_12bit();
  int32_t current_binning_key();
  result write_subarray(const iidc_rect& rect);
  result write_dualview_subarray(int32_t binningCode, std::array<int32_t, 2> position1,
                                 std::array<int32_t, 2> position2, int32_t width, int32_t height);
  result read_dualview_subarray(int32_t binningCode, std::array<int32_t, 2>& position1,
                                std::array<int32_t, 2>& position2, int32_t& width, int32_t& height);
  // Binning choices; `full` rebuilds the properties, else only the capability bits.
  result update_binning_choices(bool full);
  // How many current frames fit in the bytes of one full-sensor frame.
  int32_t frames_per_fullframe();
  virtual bool fits_multiple_frames();
  virtual bool has_usbformat() { return false; }
  virtual bool uses_usbtransfer() { return false; }

  // ---- Groups ----
  iidc_group* group(iidc_slot slot) const { return m_groups[static_cast<size_t>(slot)].get(); }
  void install_group(iidc_slot slot, std::unique_ptr<iidc_group> group) {
    m_groups[static_cast<size_t>(slot)] = std::move(group);
  }
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  bool is_initialising() const { return m_opening; }
  // The group of `property`'s change group bits, or none.
  iidc_group* group_of(const zyra_property& property) const;

  // ---- What identification decided ----
  char m_busText[64] = {};
  char m_infoText[64] = {};
  char m_spareText[64] = {};
  char m_driverVersion[64] = {};
  char m_cameraVersion[64] = {};
  char m_vendor[64] = {};
  char m_model[64] = {};
  char m_cameraId[32] = {};
  double m_transferOverhead = 0;  // seconds the timing adds to each frame period
  double m_extraReadoutTime = 0;
  double m_minExposureTime = 0;
  double m_usbSecond = 0;  // cleared at identification; the USB view's
  int32_t m_secondHead = 0;
  int32_t m_frameEventMode = 0;
  int32_t m_softwareStart = 0;
  int32_t m_modelVariant = 0;
  int32_t m_isZ6120 = 0;
  int32_t m_inUpdate = 0;
  iidc_model_classes m_classes;
  flags<iidc_model_flag> m_modelFlags;
  uint32_t m_statusRegister = 0;
  flags<iidc_model_flag2> m_modelFlags2;
  uint16_t m_startSettleMs = 0;
  flags<iidc_model_flag3> m_modelFlags3;
  uint16_t m_modelFlags5 = 0;
  int32_t m_readoutVariant = 0;  // iidc_clocked_variant on the USB S3 and S4 models
  uint16_t m_tapLayout = 0;      // `iidc_tap_layout` bits; 0 for a one-tap camera
  flags<iidc_model_flag4> m_modelFlags4;
  int32_t m_colorMode = 0;
  int32_t m_registerWaitSleepMs = 0;
  int32_t m_imageGroupValue = 0;
  std::unique_ptr<syncEvent> m_frameEvent;  // made at open for the models that wait for frames
  flags<iidc_view_flag> m_viewModelFlags;
  flags<iidc_view_flag2> m_viewModelFlags2;
  int32_t m_digitalBinningSupport = 0;  // horizontal factors 2^k in bits 0-9, vertical in 16-25
  bool m_frameHeaderFlag = false;       // each frame carries the camera's extra bytes before its rows
  int32_t m_triggerPending = 0;
  uint32_t m_firstTriggerTime = 0;
  bool m_startAnswerRemembered = false;
  bool m_startAnswerConsumed = false;
  int32_t m_outputTriggerDefaultSource = 0;  // the connectors' source flag at open; 0 leaves theirs
  int32_t m_outputTriggerCount = 0;
  int32_t m_strobeChannelCount = 0;
  double m_outputTriggerTimeStep = 0;         // seconds; 0 for the cameras' own step
  std::optional<double> m_triggerDelayStep;   // seconds; TRIGGER DELAY's step where the model sets its own
  int32_t m_outputTriggerAltProgramable = 0;  // connectors 1 and 2 take PROGRAMABLE as codes 4 and 5
  int32_t m_keepExposureOption = 0;
  // The frame-skip range of the bridge's skip property, read at the first refresh.
  struct frame_skip_record {
    bool present = false;
    double min = 0;
    double max = 0;
    double step = 0;
    double initial = 0;
  } m_frameSkip;
  // The preferred-rate step some models give INTERNAL FRAME RATE; none without one.
  struct preferred_rate_step {
    bool set = false;
    double step = 0;
  } m_preferredRateStep;
  bool m_hideMinTriggerInterval = false;  // the timing group leaves TIMING MIN TRIGGER INTERVAL alone
  iidc_vendor_registers m_vendorRegs;
  iidc_value_lists m_valueLists;
  uint64_t m_shadingStatusRegister = 0;  // a separate shading-calibration ready register; 0 without
  // SUBTRACT OFFSET at 14 output bits is written in steps of the camera's scale: the offset times
  // this and divided by 16383, rounded up; 0 writes the offset as it is.
  int32_t m_formatIndexScale = 0;
  std::atomic<int32_t> m_backfocusStatus{0};  // written by the sweep on the copy thread
  bool m_measuredSensitivity = false;         // the camera reports a measured sensitivity
  std::atomic<bool> m_stopMarked{false};      // a stop has begun: the frame path's register waits end
  bool m_internalEmulation = false;
  // The vendor trigger register: its last written word, and whether the firmware is old.
  bool m_oldTriggerFirmware = false;
  std::optional<uint32_t> m_triggerRegisterLast;
  std::unique_ptr<iidc_trigger_control> m_trigger;
  std::unique_ptr<iidc_exposure_access> m_exposureAccess;
  video_mode_record m_videoModeCopy{};
  int32_t m_storedViews = 0;  // the views `store_imageformat` recorded; 0 outside split view
  int32_t m_cutoffWidth = 0;  // the sensor's cut-off size, sensor pixels; 0 without one
  int32_t m_cutoffHeight = 0;
  int32_t m_footerFormatCode = 0;         // the USB cameras' frame footer: 1 or 3, 0 without one
  std::optional<int32_t> m_pixelMaximum;  // the grabber's largest pixel value, when it says
  bool m_binnedSubarrayWritten = false;   // the multi-line mode wrote the binned subarray block
  bool m_formatRewrite = false;           // the video-mode record writes the format again; set by no model

 protected:
  std::array<std::unique_ptr<iidc_group>, iidc_slot_count> m_groups;
  // Made with the view; its worker is stopped by the most derived destructor.
  std::unique_ptr<iidc_backfocus_sweep> m_backFocus;

 private:
  void set_identity_pointers();
  result begin_calibration_frames();
  result abandon_calibration(result failure);
  result end_calibration_capture();
  void switch_corrections_back();
  result set_back_focus(zyra_property& property, double value);
  result read_back_focus(zyra_property& property);
  result apply_trigger_settings(bool force);
  void reread_trigger_group();
  int32_t colour_coding();
  int32_t subarray_mode();
  void shift_for_taps(frameregion& acquisition, const frameregion& readout);
  iidc_calibration_side dark_side();
  iidc_calibration_side shading_side();
  bool is_fixed(uint32_t index);
  result write_correction_word(const iidc_calibration_side& side);
  result write_calibration_word(iidc_calibration_side side);
  result wait_calibration_ready(iidc_calibration_side side, bool endsOnStop);
  bool is_eight_bit_output();
  int32_t level_to_register(const iidc_calibration_fields& fields, int32_t value);
  int32_t level_from_register(const iidc_calibration_fields& fields, int32_t value);
  result set_correction_on(iidc_calibration_side side, int32_t value, bool flag2Follows);
  result set_calibration_samples(iidc_calibration_side side, int32_t samples);
  int32_t calibration_samples(const iidc_calibration_fields& fields);
  result select_calibration_memory(iidc_calibration_side side, int32_t memory, bool store);
  result set_calibration_level(iidc_calibration_side side, int32_t value);
  bool level_range(const iidc_calibration_fields& fields, uint32_t& attribute, imageop_range& range);
  result start_calibration(iidc_calibration_side side);
  result finish_calibration(iidc_calibration_side side);
  bool list_of(iidc_value_list which, uint32_t attribute, uint32_t& outAttribute, intset& values);
  std::optional<uint32_t> with_kind(uint32_t word, int32_t flag, int32_t n);
  result write_connector_source(int32_t flag, int32_t n);
  double outputtrigger_time_step() const;
  void init_strobe_channel(int32_t n);
  void init_connector(int32_t n);
};

class view1394 : public viewiidc {
 public:
  view1394();
  // Identification: identity texts, model prefix, accessory, head suffix, options and model rules.
  bool open_camera(const camera_options& options);

 private:
  void read_model_texts();
  void apply_model_rules();
  void apply_emccd_rule();
};

class view1394win final : public view1394 {
 public:
  view1394win();
  ~view1394win() override;
};

// A ready view for an IEEE 1394 channel, or none when the camera cannot be identified.
std::unique_ptr<viewbase> view1394win_create(grabbase3* grabber, const camera_options& options, int32_t apiLevel);

}  // namespace zyra
