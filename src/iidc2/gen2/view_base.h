// The base of the second-generation IIDC2 views: what the USB 3, coaxial and confocal views share.
// It owns the camera's register map, the identity texts and the options the view was made with,
// sorts the camera into a camera type, checks the module and limited versions the camera asks
// for, and gives the property groups a layer of small camera operations (accessors and composite
// steps) so that a derived view can replace a single one for its models.
//
// Locks: every property request and the group refresh run under the view mutex that the view
// base holds, so the register map, the accessors and the composite steps take nothing more.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/camera_options.h"
#include "base/flags.h"
#include "base/model_match.h"
#include "iidc2/common/cooling_rules.h"
#include "iidc2/common/correction_choices.h"
#include "iidc2/common/device_memory_record.h"
#include "iidc2/common/format_records.h"
#include "iidc2/common/frame_bundle.h"
#include "iidc2/common/gain_group.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/master_pulse.h"
#include "iidc2/common/output_triggers.h"
#include "iidc2/common/trigger_settings.h"
#include "iidc2/common/trigger_types.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/calibration_status_worker.h"
#include "viewcore/toolkit/change_groups.h"
#include "zyra/errors.h"

namespace zyra {

// Driver quirks, set at open from the model, its firmware and the options.
enum class gen2_quirk : uint32_t {
  multiframe_command = 0x1,               // ACQUISITION COMMAND takes a frame count (command bit 0x200)
  internal_as_software_start = 0x2,       // an idle internal trigger runs as a software start
  device_memory_access = 0x4,             // the host may read and write the camera's memory directly
  features_loaded = 0x8,                  // coaxial: an earlier open read the features; a later one reads them again
  unlimited_features = 0x10,              // the host lifted the firmware's restrictions
  superslow_scanspeed = 0x40,             // "v3emulation.use.scanspeed.superslow"
  photon_resolving_property = 0x20,       // PHOTON NUMBER RESOLVING is a property, not a SENSOR MODE value
  extra_presync_line = 0x80,              // one more line in the output pre-sync delay count
  subarray_step_rule = 0x100,             // the subarray limits follow the camera's steps
  log_subarray_condition = 0x200,         // "enable.log.subarraycondition"
  no_function_caps = 0x400,               // the function capability word stays 0
  own_line_rounding = 0x800,              // line rate and line speed queries round on the driver's grid
  rate_rounds_down = 0x1000,              // a rate rounded onto the line grid takes the point below
  fixed_full_frame = 0x2000,              // the subarray is the full frame and cannot move
  offset_recalib_sweep = 0x4000,          // OFFSET RECALIB withdraws the busy access of the other properties
  final_subarray_limits = 0x8000,         // the camera's subarray limits are final
  no_cooler_list = 0x10000,               // coaxial: a cooler of type 1 offers no SENSOR COOLER list
  exposure_from_exposure_time = 0x20000,  // the exposure range comes from EXPOSURE TIME in every mode
};
ZYRA_FLAG_ENUM(gen2_quirk)

// Bits of the trigger quirk word.
namespace trigger_quirk {
inline constexpr uint32_t clears_source_busy = 0x1;  // the trigger updater clears TRIGGER SOURCE's busy access
}  // namespace trigger_quirk

// How a camera takes a software trigger: through the plain software types, or through those of
// the software start its TRIGGER SOURCE offers of its own.
namespace soft_trigger_kind {
inline constexpr int32_t plain = 2;
inline constexpr int32_t own = 5;
}  // namespace soft_trigger_kind

// The camera types that change what the drivers do.
namespace gen2_camera_type {
inline constexpr int32_t none = 0;
inline constexpr int32_t z50159_early = 127;
inline constexpr int32_t z50159 = 128;
inline constexpr int32_t z50159_60 = 129;
inline constexpr int32_t z50169 = 130;
inline constexpr int32_t z50183 = 131;
inline constexpr int32_t z50184 = 132;
inline constexpr int32_t z50185 = 133;
inline constexpr int32_t z50101_535 = 134;
inline constexpr int32_t z50197 = 135;
inline constexpr int32_t z50210 = 136;
inline constexpr int32_t z50117_42 = 140;
inline constexpr int32_t z50200 = 141;
inline constexpr int32_t z50209 = 142;
inline constexpr int32_t confocal_unit = 144;
inline constexpr int32_t z50179_1 = 146;
inline constexpr int32_t z50179_2 = 147;
inline constexpr int32_t z50180 = 148;
inline constexpr int32_t z50181 = 149;
inline constexpr int32_t z50187 = 150;
}  // namespace gen2_camera_type

// A camera-type row: the model pattern ("?" any character, "#" a digit, "*" the rest) and the
// camera version it asks for, if any.
struct gen2_cameratype_row {
  std::string_view pattern;
  version_condition version;
  int32_t type = 0;
  int32_t variant = 0;
};

// The camera type and variant of a model and its camera version; type 0 variant 0 when no row
// matches.
struct gen2_cameratype {
  int32_t type = 0;
  int32_t variant = 0;
};
std::span<const gen2_cameratype_row> gen2_cameratype_rows();
gen2_cameratype find_gen2_cameratype(std::string_view model, std::string_view version);

// The settings each class of sensor mode keeps for itself: bits, pixel type, binning, area and
// the trigger.
using modesettings = iidc2formatinfo;
inline constexpr size_t k_modesettingsRecords = 9;

// The record of a SENSOR MODE value: PROGRESSIVE 1, DUAL LIGHT SHEET 2, SPLIT VIEW 3, LINE 4, TDI 5,
// PHOTON NUMBER RESOLVING 6, SELECTED LINES 7, ROI SWITCHING 8, any other 0.
size_t modesettings_index_of(int32_t sensorMode);

// A numeric range read from a feature, in the feature's units.
struct gen2_range {
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  double value = 0;
};

// What the USB and the coaxial forms of the groups they share do differently.
struct gen2_group_rules {
  int32_t masterPulseLastChannel;  // MASTER PULSE TRIGGER SOURCE for the channel's register value 2
  std::span<const cooler_status_row> coolerStatuses;
  bool masterPulseOwnStart;     // SOFTWARE is the camera's own software start, where it has one
  bool exposureGridWithOffset;  // the exposure grid lies EXPOSURE TIME OFFSET higher
  cooling_offer cooling;
  // What the links do differently in the gain, frame bundle, master pulse and system groups.
  bool gainFollowsPresets = true;           // CONTRAST GAIN does not act while presets hold gains
  bool hdrByFullWell = false;               // HIGH FULL WELL MODE stands in for the high-dynamic-range switch
  bool fullWellGroup = true;                // FULLWELL MODE belongs to the gain group
  bool bundleNumberWithoutMode = false;     // the number's range follows the mode's capability; ON needs two frames
  bool bundleWidthIsSubarray = false;       // a bundle's frames are the subarray's, partial or not, of one view
  bool masterPulseIntervalDefault = false;  // the open gives the camera MASTER PULSE INTERVAL's default
  bool detectorLineRow = true;              // in the LINE mode the detector shows one row
  bool conversionRangesEveryPass = true;    // the conversion ranges are set on a value pass too
  bool viewCount = true;                    // NUMBER OF VIEW belongs to the system group
  bool outputIntensity = false;             // OUTPUT INTENSITY switches the camera's test pattern
};

// What the USB and the coaxial forms of the trigger and exposure groups do differently.
struct gen2_trigger_rules {
  bool ownHandling = false;          // INTERNAL TRIGGER HANDLING and SYNC READOUT SYSTEM BLANK are the view's own
  bool translatesRefusal = false;    // a refused feature write answers the map's last error, where it names one
  bool progressiveRecords = false;   // the progressive modes keep their activation apart; else record 0 and TDI's own
  bool delayByHlineTiming = false;   // the delay is pre-sync lines wherever the line timing decides the frame
  bool sequentialPresets = false;    // a trigger change marks the sequential trigger group
  bool ownSoftwareTypes = false;     // the camera's own software types read back as SOFTWARE
  bool choicesByMasks = false;       // the type chooses the offered modes and activations by masks
  bool clearsBusy = false;           // the refresh clears the busy access of source, mode and activation
  bool polarityDefault = false;      // TRIGGER POLARITY defaults to what the camera's inverter holds
  bool connectorFirstMatch = false;  // TRIGGER CONNECTOR offers the first matching trigger's connectors only
  bool clearsDelayRequest = false;   // a full refresh forgets the delay the host asked for
  bool volatileLast = false;         // the refresh ends with TRIGGER SOURCE's volatile bit
  bool startHasNoActive = false;     // TRIGGER ACTIVE counts for no start type
};

// What the USB and the coaxial forms of the image format group do differently.
struct gen2_imageformat_row {
  bool pixelStepsFirst = false;      // a region that does not fit still leaves the pixel type, colour and bits read
  bool footerFormat = false;         // IMAGE FOOTER FORMAT and a footer behind the image
  bool colourDefaultFirst = false;   // COLORTYPE defaults to its first choice (-1 with none), else its largest
  int32_t twelveBitType = 0;         // the IMAGE PIXEL TYPE that offers 12 bits alone
  bool openBitsDefault = false;      // BIT PER CHANNEL defaults to the pixel format's bits at open
  bool readsOutsideCapture = false;  // the bits are read from the camera only outside capture
  bool stampsAlwaysListed = false;   // the stamp producers are listed whatever the stamp capabilities
  bool cameraStamp = false;          // IMAGE CAMERA STAMP
  bool modeBits = false;             // a pixel type sets the bits of every mode's record too
  image_geometry_rule geometry;
};

// The sensor mode and trigger facts the internal timing group decides by.
struct timing_modes {
  bool area = false;         // AREA, SPLIT VIEW or PHOTON NUMBER RESOLVING
  bool progressive = false;  // PROGRESSIVE or DUAL LIGHT SHEET
  bool line = false;         // LINE
  bool freerun = false;
};

// The calibration status word: which calibration a CAPTURE MODE runs, and where it stands.
namespace gen2_calib {
inline constexpr uint32_t none = 0x1000000;     // CAPTURE MODE calibrates nothing
inline constexpr uint32_t dark = 0x2000000;     // dark sampling through BGS CONTROL
inline constexpr uint32_t shading = 0x4000000;  // shading sampling through SHC CONTROL
inline constexpr uint32_t offset = 0x8000000;   // offset recalibration through BGR CONTROL
inline constexpr uint32_t idle = 0x01;
inline constexpr uint32_t requested = 0x02;  // the start asked the camera
inline constexpr uint32_t done = 0x04;
inline constexpr uint32_t aborted = 0x08;
inline constexpr uint32_t failed = 0x10;
inline constexpr uint32_t running = 0x20;  // the sampling command was written
inline constexpr uint32_t state_mask = 0x3F;
inline constexpr uint32_t at_rest = none | idle;
}  // namespace gen2_calib

// What the links' views do differently as a calibration ends.
struct gen2_calibration_row {
  bool samples = false;             // dark and shading sampling run on the camera
  bool recalibStopWritten = false;  // the stop command is written after an offset recalibration too
};

class viewiidc2base : public viewgrab {
 public:
  static constexpr int32_t text_bytes = 64;
  static constexpr int32_t camera_id_bytes = 32;

  viewiidc2base();
  ~viewiidc2base() override;

  // ---- Identification ----
  gen2_cameratype lookup_cameratype(std::string_view model, std::string_view version);
  int32_t get_cameratype() const { return m_cameraTypeCode; }
  void read_device_options();
  void apply_options();
  result check_limitedversion();
  result check_requiredversion() override;
  // The code of a failed camera request, from the map's last error.
  result translate_error(result fallback);

  // ---- Accessors ----
  int32_t get_footer_size();
  result get_imageformat_caps(uint32_t& caps);
  virtual result get_pixelformat_caps(uint32_t& caps);
  virtual result get_pixelsize_caps(uint32_t& caps);
  result get_readoutdirection_caps(uint32_t& caps);
  result get_triggermode_caps(uint32_t& caps);
  result get_acquiretriggermode_caps(uint32_t& caps);
  result get_binning_caps(uint32_t& horizontal, uint32_t& vertical);
  result get_imagesize_info(iidc2regionlimits& info);
  result get_imagearea_limits(iidc2regionlimits& limits);
  result get_framebundlemode_caps(uint32_t& caps);
  virtual result get_coolerfan_caps(uint32_t& caps);
  virtual result get_lutenable_caps(uint32_t& caps);
  result get_whitenoise_caps(uint32_t& caps);
  virtual result get_hdrmode_caps(uint32_t& caps);
  result get_ioline_count(int32_t& count);
  result get_device_binning(int32_t& horizontal, int32_t& vertical);
  result get_exposure_range(gen2_range& range);
  result set_exposure_time(double seconds, bool reload);
  result get_exposure_time(double& seconds);
  result set_exposure_time_readback(double& seconds, bool reload);
  result get_exposure_element(uint32_t element, double& seconds);
  result set_exposure_element(uint32_t element, double seconds, bool reload);
  result set_exposure_element_readback(uint32_t element, double& seconds, bool reload);
  result get_readoutspeed_list(iidc2regmap::readout_speeds& speeds);
  result get_coolerstatus_caps(uint32_t& caps);
  result get_timertriggersource_caps(uint32_t& caps, uint32_t timer);
  result get_iolinesource_caps(uint32_t& caps, uint32_t line);
  result get_readoutfrequency_range(gen2_range& range);
  result get_triggerdelay_range(gen2_range& range);
  result get_triggeradditional_range(gen2_range& range);
  result get_temperature_range(gen2_range& range);
  result get_timerdelay_range(gen2_range& range, uint32_t timer);
  result get_timerduration_range(gen2_range& range, uint32_t timer);
  result get_hlinenumber_range(gen2_range& range);
  result get_prehsyncdelay_range(gen2_range& range);
  result get_prehsyncpulse_range(gen2_range& range);
  result get_exposuredelay_range(gen2_range& range);
  result set_hlinenumber(double value);
  bool get_linerate_range(gen2_range& range);
  bool get_linerate(double& rate);
  bool set_linerate(double rate);
  bool get_lineinterval_range(gen2_range& range);
  bool get_lineinterval(double& seconds);
  bool set_lineinterval(double seconds);
  bool get_linespeed_range(gen2_range& range);
  bool get_linespeed(double& speed);
  bool set_linespeed(double speed);
  double get_frameinterval_scale();
  virtual bool get_lineperiod_divisor(double& divisor);
  virtual bool get_frame_interval(double& seconds);
  bool get_min_frame_interval(double& seconds);
  virtual bool get_sensor_readout_time(double& seconds);
  virtual bool get_exposuredelay(double& seconds);
  bool offers_progressive_or_dls();
  bool offers_roiswitching();
  bool is_syncreadout_trigger();
  bool is_device_busy();
  virtual bool has_lut();
  bool has_extraction();
  virtual bool has_conversion_factor();
  virtual bool has_conversion_factor2();
  virtual int32_t get_fullframe_capacity() { return 0; }

  // ---- Composite operations ----
  size_t modesettings_index(int32_t sensorMode);
  result update_binning_values(bool apply);
  virtual bool get_device_subarray(std::array<int32_t, 4>& subarray);  // hpos, vpos, hsize, vsize in device pixels
  bool get_image_maxsize(int32_t& width, int32_t& height);
  bool supports_trigger(int32_t source, int32_t mode);
  result get_triggertype(int32_t& type);
  virtual result apply_trigger(int32_t source, int32_t mode, int32_t active);
  bool is_progressive_or_dls();
  result apply_hdrmode();
  virtual void update_timing_properties(bool values, bool attributes);
  // The invalid exposure period and the global exposure delay from a readout and a delay in seconds.
  void show_timing_properties(bool values, bool attributes, double readout, double delay);
  virtual result apply_prehsync(const zyra_property& changed, double value);
  // The pre-sync delay's range, the pulse count the host set and the least delay: the larger of the two.
  struct prehsync_counts {
    gen2_range range;
    int64_t pulses = 0;
    int64_t least = 0;
  };
  std::optional<prehsync_counts> read_prehsync_counts();
  result write_prehsync(const gen2_range& delayRange, int64_t count, int64_t base, double slack, double line);
  result apply_subarray_rect();
  result write_device_rect();
  // FRAMEBUNDLE MODE goes OFF through its own set handler when it is ON.
  void disable_framebundle();
  virtual bool get_frameinterval_range(gen2_range& range);
  bool get_lineinterval_limits(gen2_range& range);
  void sweep_effective_attributes();
  bool uses_hline_timing();
  bool is_subarray_partial();

  // ---- Sensor mode group ----
  // The saved settings of the mode the camera is in now, put back; answers 1.
  result restore_modesettings();
  // A saved mode's binning or subarray value written to the camera alone, from the properties.
  virtual result apply_binning_value(zyra_property& property, uint32_t option, double value);
  // The host's exposure sent again, after a change of sensor mode.
  virtual result apply_exposure_time();
  bool sensormode_value_unchanged(zyra_property& property, uint32_t option, double value, bool fromViewCopy);
  int32_t sensormode_format(int32_t mode, bool usb);
  result set_photonresolving_mode(zyra_property& property, double value);
  void publish_photonresolving_mode(uint32_t formatCaps);
  void read_photonresolving_mode();
  uint32_t sensormode_caps();

  // ---- ROI switching group ----
  result set_roiswitching_property(zyra_property& property, uint32_t element, double value);
  result update_roiswitching_group(const group_changes& changes);

  // ---- On-camera calibration ----
  // The two sampling calibrations: one descriptor, used for BGS and for SHC.
  struct sampling_calibration {
    uint32_t kind;
    int32_t captureMode;
    std::optional<int32_t> (iidc2regmap::*control)();
    bool (iidc2regmap::*run)(int32_t, bool, uint32_t);
    bool (iidc2regmap::*setMode)(int32_t);
    bool (iidc2regmap::*setBank)(uint32_t);
    uint32_t correction;  // the property of the correction the calibration feeds
    calib_restore restore;
    std::atomic<int32_t> viewgrab::*available;
  };
  static const gen2_calibration_row usb_calibration_row;
  static const gen2_calibration_row coax_calibration_row;
  virtual const gen2_calibration_row& calibration_row() const;
  // The calibration part of a capture start: asks the camera for the calibration CAPTURE MODE
  // names and starts the status worker. `writeCommand` says whether the acquisition command that
  // follows goes to the camera. A refused start puts back what it switched off.
  result start_calibration(bool& writeCommand);
  // The worker's look: 1 done, -1 failed, 0 still going.
  int32_t poll_calibration();
  // Ends the calibration on the camera and in the view; the flag is not looked at.
  void finish_calibration(int32_t success);
  // Stops a requested or running calibration on the camera.
  void abort_calibration();
  // A capture stop ends a calibration first: abort, then the worker's last look outside the mutex.
  void end_calibration_for_stop();
  bool is_capturing() override;
  uint32_t calibration_kind() const { return m_calibKind.load(std::memory_order_acquire); }
  // The correction group and the calibration properties.
  result update_usb_correction_group(const group_changes& changes);
  result update_coax_correction_group(const group_changes& changes);
  // The corrections group's setter: the image-processing setter of the view base.
  result set_imageproc_group(zyra_property& property, uint32_t element, double value);
  void update_usb_calibration_properties(bool values, bool attributes);
  void update_coax_calibration_properties(bool values, bool attributes);
  result set_capturemode(int32_t mode) override;
  result set_subtract(int32_t value) override;
  result set_subtractoffset(int32_t offset) override;
  result set_darkcalibsamples(int32_t samples) override;
  result start_darkcalib() override;
  result set_subtractmemory(int32_t memory) override;
  result set_subtractstore(int32_t memory) override;
  result set_shading(int32_t value) override;
  result set_shadingcalibmethod(int32_t method) override;
  result set_shadingcalibsamples(int32_t samples) override;
  result start_shadingcalib() override;
  result set_shadingmemory(int32_t memory) override;
  result set_shadingstore(int32_t memory) override;
  bool is_darkcalib_available() override;
  bool is_shadingcalib_available() override;
  result set_defectcorrect_mode(int32_t value) override;
  result set_hotpixelcorrect_level(int32_t value) override;
  result set_intensitylut(zyra_property* property, double value) override;
  result set_offsetrecalib_data(zyra_property* property, int32_t value) override;
  result reread_correction_status(zyra_property* property) override;
  result update_calibstatus(zyra_property* property) override;
  result update_systemalive(zyra_property* property) override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;

  // ---- Shared view overrides ----
  result setup_capture(int32_t kind, int32_t frames) override;
  result stop_capture() override;
  result prepare_firetrigger() override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  double get_frameperiod() override;
  bool is_freerun() override;
  bool get_recordsessionflag() override;
  int32_t get_lutpointcount() override;
  result set_datatype(uint32_t type) override;
  bool has_extrapixeltype() override;
  result set_readoutspeed(int32_t speed) override;
  result write_devicememory(std::span<uint8_t> block) override;
  result read_devicememory(std::span<uint8_t> block) override;
  result update_pixeltype_values(bool set_value, bool rebuild_list) override;
  result update_capabilities() override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result query_propertyvalue(zyra_property* property, double& value, int32_t option) override;
  // The driver's own rounding of a queried value onto the camera's grid.
  virtual result query_exposure_value(zyra_property& property, double& value, int32_t option);
  virtual result query_linerate_value(zyra_property& property, double& value, int32_t option);
  virtual result query_linespeed_value(zyra_property& property, double& value, int32_t option);
  bool is_sensormode_photonresolving() override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result setup_captureformat(int32_t& frames) override;
  bool has_devicememory_access() override;
  bool is_readout_bidirectional() override;
  int32_t get_bidirection_layout() override;
  result stop_capture_hook(int32_t reason) override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  result prepare_device_stamps() override;

  // ---- Property groups shared by both links ----
  virtual const gen2_group_rules& group_rules() const;
  result set_masterpulse_property(zyra_property& property, uint32_t element, double value);
  result update_masterpulse_group(const group_changes& changes);
  result set_gain_property(zyra_property& property, uint32_t element, double value);
  result update_gain_group(const group_changes& changes);
  result set_framebundle_property(zyra_property& property, uint32_t element, double value);
  result update_framebundle_group(const group_changes& changes);
  result update_system_group(const group_changes& changes);
  result set_system_property(zyra_property& property, uint32_t element, double value);
  result set_internaltiming_property(zyra_property& property, uint32_t element, double value);
  result update_internaltiming_group(const group_changes& changes);
  // Values the camera changes by itself, read again when the host asks.
  result read_trigger_value(zyra_property& property);
  result read_cooling_value(zyra_property& property);
  result read_masterpulse_value(zyra_property& property);

  // ---- Image format group ----
  virtual const gen2_imageformat_row& imageformat_row() const = 0;
  result set_imageformat_group(zyra_property& property, uint32_t element, double value);
  result update_imageformat_group(const group_changes& changes);
  // The footer's bytes and where it starts in a frame; false (both 0) when the camera writes none
  // behind the image.
  virtual bool get_footer_layout(int32_t& size, int32_t& offset);
  // The image rectangle written again after a change of pixel format, where a model needs it.
  virtual result reapply_image_rect() { return ZYRAERR_UNREACH; }
  // Frames of a bundle while frame bundles are on, else 1.
  virtual int32_t bundle_number() { return 1; }
  // The per-view copy of a geometry property; none on a camera without them.
  virtual zyra_property* subarray_view_copy(uint32_t /*index*/, int32_t /*copy*/) { return nullptr; }
  void derive_datatype(const imageformat& format);
  void publish_footer_format(bool values, bool attributes);
  void publish_bit_depths();
  void read_bit_depth();
  void publish_stamps(bool values, bool attributes);
  void update_pixel_steps(bool values, bool attributes);
  subarraylimits binned_size_limits(const subarraylimits& binned);

  // ---- Binning and subarray group ----
  bool is_subarray_property(const zyra_property& property);
  result write_binning(double value);
  void keep_binning_in_records(std::span<const size_t> records, double value);
  void follow_subarray_change();
  void apply_lineinterval();
  void read_subarray_values();
  std::optional<iidc2rect> read_image_rect();
  // The camera's area: the first view's in a two-view mode, else IMAGE SIZE; none unread.
  std::optional<iidc2rect> read_camera_area();
  // Sensor-pixel limits brought onto the model's subarray unit and the digital binning; the binned
  // vertical maximum tells whether the rows can move at all.
  void apply_subarray_units(subarraylimits& limits, int32_t binnedVerticalMax, bool unitsApply);
  void keep_packed_subarray_steps();

  // ---- Readout speed group ----
  void publish_readoutspeed(bool several, const int_limits& range, int32_t initial);
  result take_readoutspeed(zyra_property& speed, double value);
  std::optional<uint32_t> read_readoutspeed_register();

  // ---- Cooling group ----
  result set_cooling_property(zyra_property& property, uint32_t element, double value);
  result update_cooling_group(const group_changes& changes);

  // ---- Output trigger group ----
  // What the links' cameras do differently in it.
  struct output_link_rules {
    const output_trigger_rules& group;
    bool showsNoConnector;    // a camera with IO LINE SELECTOR but no output line shows 0 connectors
    bool keepsSourceDefault;  // timer 0's source at open is every connector's default SOURCE
    bool translatesRefusal;   // a refused write answers the map's last error, where it names one
    bool countsInEveryHline;  // the pulse count is written wherever the line timing decides the frame
    bool countsInDualLight;   // PRE HSYNC COUNT acts in DUAL LIGHT SHEET too
  };
  static const output_link_rules usb_output_rules;
  static const output_link_rules coax_output_rules;
  virtual const output_link_rules& output_rules() const { return usb_output_rules; }
  result set_outputtrigger_property(zyra_property& property, uint32_t element, double value);
  result update_outputtrigger_group(const group_changes& changes);
  iidc2_output_group output_triggers();
  int32_t m_outputSourceDefault = 0;  // SOURCE of timer 0 when the view opened; 0 none

  // ---- Trigger group ----
  static const gen2_trigger_rules usb_trigger_rules;
  static const gen2_trigger_rules coax_trigger_rules;
  virtual const gen2_trigger_rules& trigger_rules() const { return usb_trigger_rules; }
  result set_trigger_property(zyra_property& property, uint32_t element, double value);
  result update_trigger_group(const group_changes& changes);
  // The exposure control a new trigger allows, written again where the camera's differs.
  virtual void reapply_exposure_control() {}
  trigger_features trigger_feature_properties();
  result set_trigger_delay_property(zyra_property& property, double value);
  bool delay_in_prehsync_lines();
  std::optional<double> prehsync_trigger_delay();
  std::optional<double> prehsync_delay_written();
  result set_trigger_combination(zyra_property& property, double value);
  void keep_trigger_in_mode_records();
  bool trigger_delay_applies();
  void follow_trigger_delay();
  int32_t current_trigger_type();
  void publish_trigger_choices();
  void read_trigger_choices();
  void publish_trigger_extras();
  void publish_trigger_polarity();
  void publish_trigger_connector();
  void publish_trigger_delay();
  void publish_internal_trigger_handling();
  void publish_sync_readout_blank();
  void read_trigger_extras();
  void read_trigger_connector(std::optional<int32_t> wired);  // the TRIGGER SOURCE type the camera holds
  void read_trigger_delay();
  double m_triggerDelay = 0;  // seconds: the TRIGGER DELAY the host last had written

  // ---- Exposure group ----
  void step_by_exposure_epsilon(gen2_range& range) const;

  // ---- What the groups and tests read ----
  iidc2regmap* regmap() { return m_regmap.get(); }
  flags<gen2_quirk> quirks() const { return m_quirkFlags; }
  const modesettings& mode_record(size_t index) const { return m_modeSettings.at(index); }
  int32_t soft_trigger_kind() const { return m_softTriggerKind; }
  const char* model_text() const { return m_identityText.model.data(); }
  const char* camera_version() const { return m_identityText.cameraVersion.data(); }

 protected:
  // A value of the property is answered for value `index` of the view's table.
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  int32_t value_of(uint32_t index) { return property_at(index).get_int(); }
  bool is_readable(uint32_t index) { return property_at(index).is_readable(); }
  bool is_writable(uint32_t index) { return property_at(index).is_writable(); }
  bool is_readable_as(uint32_t index, int32_t value) { return is_readable(index) && value_of(index) == value; }
  iidc2_trigger_request trigger_request_for(int32_t source, int32_t mode, int32_t active);
  // The feature's supported register values below 32 as bits.
  std::optional<uint32_t> supported_values(feature_id id);
  // The numeric range of a feature after a refresh; none when it is missing or not numeric.
  std::optional<gen2_range> numeric_range(feature_id id);
  std::optional<double> exposure_offset();
  void count_host_stamps(host_event moment);
  masterpulse_group masterpulse_properties();
  bool masterpulse_own_start() const;
  gain_group gain_properties();
  void publish_contrast_gain();
  std::vector<int32_t> probe_gain_values(iidc2feature& gain, double lo, double hi, double step);
  void publish_full_well();
  void offer_dynamic_range_switch(const gain_group& group);
  void offer_output_intensity();
  void publish_bundle_modes(const framebundle_group& group, std::span<const int32_t> choices);
  framebundle_steps bundle_steps();
  // The footer bytes each frame of a bundle carries beside its pixels.
  virtual int64_t bundle_footer_bytes();
  double pixel_pitch_metres();
  result set_line_timing(zyra_property& property, double value);
  void publish_internal_timing(const timing_modes& modes);
  void publish_frame_timing(const timing_modes& modes, bool equalBoundsFixed);
  bool is_frame_timing(const zyra_property& property);
  result set_frame_timing(zyra_property& property, double value);
  result write_line_clocks(zyra_property& property, double interval, bool speed);
  void show_frame_interval(double interval);
  void publish_line_interval_limits();
  void read_internal_timing(const timing_modes& modes);
  std::array<int32_t, 2> roiswitching_binning();
  result set_roiswitching_area(zyra_property& property, double value, bool horizontal);
  void keep_small_count_multiple();
  void update_roiswitching_attributes(const iidc2regionlimits& limits, const iidc2region& large,
                                      const iidc2region& small, std::array<int32_t, 2> binning);
  void update_roiswitching_values(const iidc2region& large, const iidc2region& small, std::array<int32_t, 2> binning);
  void read_grabber_text(int32_t id, std::span<char> text);
  bool read_register_text(feature_id id, std::span<char> into);
  void replace_model_text(std::string_view replacement, size_t keptFrom, size_t longest);

  // Identity texts, zero-terminated.
  struct identity_texts {
    std::array<char, text_bytes> bus{};
    std::array<char, text_bytes> vendor{};
    std::array<char, text_bytes> model{};
    std::array<char, text_bytes> cameraVersion{};
    std::array<char, text_bytes> driverVersion{};
    std::array<char, text_bytes> text0109{};
    std::array<char, text_bytes> text010B{};
    std::array<char, text_bytes> requiredVersion{};
    std::array<char, text_bytes> originalModel{};
    std::array<char, camera_id_bytes> cameraId{};
  };

  std::unique_ptr<iidc2regmap> m_regmap;
  identity_texts m_identityText;
  std::unique_ptr<camera_options> m_options;
  std::span<const char* const> m_limitedVersions;
  int32_t m_footerSizeWord = 0;  // FOOTER SIZE at the last refresh outside capture
  uint32_t m_footerFlags = 0;    // FOOTER INQ ALL bits 0x47; 0 when the camera writes no footer
  uint8_t m_bidirLayout = 0;     // bit 0: how a bidirectional readout lays out its lines
  int32_t m_subarrayUnitH = 0;   // pixels; 0 none
  int32_t m_subarrayUnitV = 0;   // lines; 0 none
  uint32_t m_pixelFormatCaps = 0;
  int32_t m_softTriggerKind = soft_trigger_kind::plain;
  double m_exposureEpsilon = 0;  // seconds taken from an exposure before it is written
  flags<gen2_quirk> m_quirkFlags;
  uint32_t m_acqModeWord = 0;    // the acquisition mode word handed to the grab object
  int32_t m_effectiveSweep = 0;  // 1: withdraw the busy access of the settable properties, 2: give it back
  std::array<modesettings, k_modesettingsRecords> m_modeSettings{};
  int32_t m_forcedPixelFormat = 0;  // the camera's pixel format type at the last refresh, 0 unread
  int32_t m_openBitDepth = 0;       // BIT PER CHANNEL of the pixel format the camera had at open
  // The second quirk word's bit that lets a writable HORIZONTAL LINE NUMBER time the frame.
  static constexpr uint32_t hline_decides_timing = 0x1;
  uint32_t m_quirkFlags2 = 0;      // bit 0: HORIZONTAL LINE NUMBER decides line timing
  uint32_t m_triggerQuirks = 0;    // bit 0: the trigger updater clears TRIGGER SOURCE's busy access
  uint32_t m_orientationWord = 0;  // 0x80 horizontal, 0x100 vertical flip of the output
  uint32_t m_formatFlags = 0;      // 0x10 and 0x100: see the USB view's camera types
  bool m_altCameraStamp = false;   // the camera stamp comes from the image attribute
  uint32_t m_footerState = 0;      // bit 0: the camera's footer format is not known
  int32_t m_regionDataWidth = 0;   // the largest image, as region data and TDI exposures count it
  int32_t m_regionDataHeight = 0;
  int32_t m_footerKind = 0;  // 2 the default footer layout, 3 and 4 the camera's other two
  std::unique_ptr<iidc2devicememory> m_deviceMemoryArea;
  int32_t m_coolerType = 0;  // 1 air, 2 water, 0 until read
  cooling_rereads m_coolingRereads;

  // ---- On-camera calibration ----
  static const sampling_calibration& dark_sampling();
  static const sampling_calibration& shading_sampling();
  void step_sampling(const sampling_calibration& kind, uint32_t& status);
  void step_recalibration(uint32_t& status);
  void abort_sampling(const sampling_calibration& kind);
  bool wait_control_idle(std::optional<int32_t> (iidc2regmap::*control)());
  result load_bank(const sampling_calibration& kind, int32_t bank);
  result store_bank(const sampling_calibration& kind, int32_t bank);
  void put_back_corrections();
  iidc2_correction_caps correction_caps(bool everything);
  iidc2_corrections correction_properties();
  std::optional<gen2_range> calibration_range(feature_id id);
  void publish_calibration_number(uint32_t index, feature_id id, bool samples, bool idleOnly);
  void publish_bank_choices(uint32_t load, uint32_t store, uint32_t controlCaps, std::optional<uint32_t> bankCaps,
                            bool stored);
  void publish_correction_switch(uint32_t index, std::optional<uint32_t> caps);
  void mark_usb_calibration_effects();
  void publish_capture_modes(bool samples);
  void publish_recalibration(bool data);
  void mark_recalibration_status();
  void read_recalibration();
  void read_calibration_values();
  void keep_calibration_caps();
  void stop_camera_after_calibration();
  // The value the view's error answer takes on this link.
  result camera_write_failed();
  std::atomic<uint32_t> m_calibKind{gen2_calib::at_rest};
  const gen2_calibration_row* m_calibRow = &usb_calibration_row;  // the link of the running calibration
  std::atomic<uint32_t> m_calibTriggerRestore{0};  // bit 0: the start wrote trigger type 0x11 for SOFTWARE
  uint32_t m_bgsCaps = 0;                          // BGS CONTROL's values as bits 0 to 5 (0, 8, 16, 17, 24, 25)
  uint32_t m_shcCaps = 0;                          // SHC CONTROL's the same
  uint32_t m_bgrCaps = 0;                          // BGR CONTROL: bit 0 idle, bit 1 abort, bit 2 start
  // Declared last, so that it goes first: its looks reach every member above.
  std::unique_ptr<calibration_status_worker> m_CalibStatThread{std::make_unique<calibration_status_worker>(
      [this] { return poll_calibration(); }, [this](int32_t success) { finish_calibration(success); })};
};

}  // namespace zyra
