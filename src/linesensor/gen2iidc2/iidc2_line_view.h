// The base of the line-sensor views that reach their camera through its IIDC2 register space, over
// a CoaXPress or a USB 3 link. It owns the view's register map, made in the first initialisation
// step, and reads, ranges and sets the camera's line interval, line rate and line speed, which
// both views' exposure and timing groups build on.
//
// Locks: the register map holds no lock; every call here runs under the view mutex that the core
// holds around property requests and group refreshes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "base/result.h"
#include "base/value_grid.h"
#include "iidc2/common/cooling_rules.h"
#include "iidc2/common/frame_footers.h"
#include "iidc2/regmap/register_map.h"
#include "linesensor/gen2base/line_view_base.h"
#include "linesensor/gen2iidc2/test_pattern_slots.h"
#include "linesensor/gen2iidc2/view_rules.h"
#include "viewcore/toolkit/image_format_group.h"

namespace zyra {

// The lower and upper limit of a value with the step between allowed values.
struct line_limits {
  double minimum = 0;
  double maximum = 0;
  double step = 0;
};

class viewxline2iidc2 : public viewxline2base {
 public:
  ~viewxline2iidc2() override;

  // The limits of the interval at which frames follow each other: in line and TDI mode the line
  // interval over a whole bundle of lines (and the lines averaged into one), in area mode the
  // camera's frame interval as last loaded. None when the camera gives no such range.
  virtual std::optional<line_limits> get_lineinterval_limits();
  // The current interval between frames, in the same terms.
  virtual std::optional<double> get_lineinterval_effective();

  // The camera's own ranges, reloaded first; none unless the feature is present and numeric.
  virtual std::optional<line_limits> get_linerate_range();
  virtual std::optional<line_limits> get_lineinterval_range();
  virtual std::optional<line_limits> get_linespeed_range();
  // The current values read from the camera.
  virtual std::optional<double> get_linerate();
  virtual std::optional<double> get_lineinterval();
  virtual std::optional<double> get_linespeed();
  // The register map converts to raw units, clamps to the camera's limits and writes, without
  // waiting for the camera to settle.
  virtual bool set_linerate(double value);
  virtual bool set_lineinterval(double value);
  virtual bool set_linespeed(double value);

  // The binning in effect: BINNING HORZ and VERT while BINNING INDEPENDENT is ON, else BINNING,
  // whose values from 100 up pair a horizontal and a vertical factor.
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;

  iidc2regmap* regmap() { return m_regmap.get(); }
  uint32_t footer_bits() const { return m_footerBits; }

  // A trigger property the camera may change by itself (TRIGGER SOURCE after a start trigger) is
  // read from the camera's combined type again; other groups as the line base reads them.
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result update_systemalive(zyra_property* property) override;

  // ---- calibration and corrections ----
  // The dark (SUBTRACT) and shading corrections, their banks and the calibrations the camera
  // runs by itself, as the core's correction setters reach them.
  result update_calibstatus(zyra_property* property) override;
  result reread_correction_status(zyra_property* property) override;
  int32_t get_calibstatus() override;
  void finish_calibration(int32_t success) override;
  result set_capturemode(int32_t mode) override;
  result set_subtract(int32_t value) override;
  result set_subtractmemory(int32_t memory) override;
  result set_subtractoffset(int32_t offset) override;
  result set_darkcalibsamples(int32_t samples) override;
  bool is_darkcalib_available() override;
  result start_darkcalib() override;
  result set_subtractstore(int32_t memory) override;
  result set_shading(int32_t value) override;
  result set_shadingcalibmethod(int32_t method) override;
  result set_shadingcalibtarget(int32_t target) override;
  result set_shadingmemory(int32_t memory) override;
  result set_shadingcalibsamples(int32_t samples) override;
  bool is_shadingcalib_available() override;
  result start_shadingcalib() override;
  result set_shadingstore(int32_t memory) override;
  result stop_capture_hook(int32_t reason) override;
  // The calibration status: a kind (normal, dark or shading) and a state; the worker and the
  // host both write it.
  uint32_t calibration_status() const { return m_calibStatus.load(); }

 protected:
  // A new bundle height changes the regions, the line timing, the image format and the trigger.
  static constexpr flags<prop_group> k_bundleChanges =
      prop_group::trigger | prop_group::subarray | prop_group::timing | prop_group::image_format;

  // ---- where the two views differ inside the shared groups ----
  virtual bool is_coaxial() const = 0;
  // NUMBER OF CHANNEL, or 0 when the view shows none.
  virtual int32_t channel_count_shown() const = 0;
  // Whether the stamp producers follow the camera's footer items.
  virtual bool stamps_from_camera() const = 0;
  // A pixel-format type the view keeps while capturing; 0 asks the camera.
  virtual int32_t cached_pixel_type() const { return 0; }

  // ---- open steps both views share ----
  // Keeps the camera's DEVICE LIMTED VERSION at the first of `versions` its firmware reaches.
  result keep_limited_version(std::span<const char* const> versions);
  // The identity LUT, FOOTER INQ ALL, the embedded stamp form and the attributes of the computed
  // image properties, which end the second open step.
  void finish_sensor_info();
  // The identity LUT over the first bank; ZYRAERR_INVALIDPARAM when the camera refuses it.
  result write_identity_lut();
  // The pixel-format type in effect: the cached one, else the camera's (16 bits when unreadable).
  int32_t pixel_format_type();

  // ---- the feature groups ----
  result update_system_group(const group_changes& changes) override;
  result update_sensormode_group(const group_changes& changes) override;
  result update_exposure_group(const group_changes& changes) override;
  result update_outputtrigger_group(const group_changes& changes) override;
  result update_trigger_group(const group_changes& changes) override;
  result update_temperature_group(const group_changes& changes) override;
  result update_gain_group(const group_changes& changes) override;
  result update_binning_group(const group_changes& changes) override;
  result update_correction_group(const group_changes& changes) override;
  result update_timing_group(const group_changes& changes) override;
  result update_imageformat_group(const group_changes& changes) override;
  result update_camerastatus_group(const group_changes& changes) override;
  result update_linedelay_group(const group_changes& changes) override;
  result set_sensormode_property(zyra_property& property, uint32_t element, double value) override;
  result set_trigger_property(zyra_property& property, uint32_t element, double value) override;
  result set_exposure_property(zyra_property& property, uint32_t element, double value) override;
  result set_outputtrigger_property(zyra_property& property, uint32_t element, double value) override;
  result set_temperature_property(zyra_property& property, uint32_t element, double value) override;
  result set_gain_property(zyra_property& property, uint32_t element, double value) override;
  result set_binning_property(zyra_property& property, uint32_t element, double value) override;
  result set_correction_property(zyra_property& property, uint32_t element, double value) override;
  result set_timing_property(zyra_property& property, uint32_t element, double value) override;
  result set_imageformat_property(zyra_property& property, uint32_t element, double value) override;
  result set_system_property(zyra_property& property, uint32_t element, double value) override;
  result set_linedelay_property(zyra_property& property, uint32_t element, double value) override;
  result read_temperature_property(zyra_property* property, uint32_t id) override;
  result query_exposuretime(double& value, int32_t option) override;
  result query_linerate(double& value, int32_t option) override;
  result query_linespeed(double& value, int32_t option) override;

  // SENSOR MODE LINE BUNDLE HEIGHT of the line and TDI modes, as each view keeps it.
  virtual void update_bundle_height(const group_changes& changes) = 0;
  void update_footer_and_stamps(bool values, bool attributes);
  // The camera's side of a SENSOR MODE and a bundle-height write; the property holds the value.
  virtual result switch_sensor_mode(int32_t mode) = 0;
  virtual result set_bundle_height(int32_t lines) = 0;
  // What a write of another property of the group answers.
  virtual result other_sensormode_answer() = 0;

  // ---- exposure, timing and trigger ----
  // Whether line rates, speeds and line-mode exposures move on the camera's interval grid, and
  // whether a rate or speed written snaps to the grid point below.
  virtual bool rounds_on_interval_grid() const { return false; }
  virtual bool snaps_line_interval() const { return false; }
  // The lines of one exposure: the TDI stages while a TDI sensor runs in TDI mode, else 1.
  virtual int32_t exposure_stage_count() { return 1; }
  // The test patterns and their parameter ranges that a sensor mode's image format offers; the
  // USB 3 camera has one set for every mode.
  virtual const test_pattern_slots& mode_test_patterns(line_mode_slot slot) = 0;
  // The sensor-mode properties only some cameras have: the USB 3 multi-line sensor's readout mode,
  // top line and height. Any other property answers as the view answers an unknown one.
  virtual void update_multi_line_sensor(const group_changes&) {}
  virtual result write_other_sensormode_property(zyra_property&, double) { return other_sensormode_answer(); }
  // READOUT DIRECTION's choices and the camera's direction, read as the view opens.
  void update_readout_direction(const group_changes& changes);
  // The camera's side of a READOUT DIRECTION write (FORWARD 1, BACKWARD 2).
  virtual result write_readout_direction(int32_t direction) = 0;
  // Writes the trigger the host set on one of TRIGGER SOURCE, MODE or ACTIVE.
  virtual result write_host_trigger() = 0;
  // The combined trigger type of a source, mode and activation on these cameras; ZYRAERR_INVALIDPARAM
  // when the camera refuses it.
  result write_combined_trigger(int32_t source, int32_t mode, int32_t active);
  // The property's choices hold `mode`.
  bool mode_offered(int32_t mode);

  uint32_t m_footerBits = 0;  // the footer items the camera writes (FOOTER INQ ALL, masked)

  // Whether the register map reads the capability words of enumerated features in reversed order.
  virtual bool get_regmap_options() { return false; }

  // Makes the register map over the grabber; false without a grabber.
  bool identify_camera(int32_t flags) override;

  // Moves `value` along the camera's line-interval grid as the host's query option asks; a caller
  // working in rates sets `rate_flag`, and `snapping` tells that the camera snaps a rate to the
  // interval at or below it. ZYRAERR_NOTSUPPORT without a numeric line interval.
  result step_line_interval(double& value, int32_t option, bool rate_flag, bool snapping);

  // Tells the grabber to let go of the device frame ring, then frees it.
  result release_frame_ring(footer_ring& ring);

  // A checked device-memory block moved to or from the camera; `registers` answers a block for the
  // register window, which these cameras do not serve.
  result transfer_devicememory(std::span<uint8_t> block, bool write, result registers);

  // Whether the sensor delivers bundles of lines (LINE or TDI) rather than area frames.
  bool is_line_or_tdi_mode();

  // ---- binning and subarray ----
  // The subarray properties as the camera's image rectangle, in binned pixels; none when they do
  // not describe one that fits. Without a subarray, the whole binned image.
  std::optional<iidc2rect> get_image_rect();
  // BINNING's choices from the camera's factors (and, on the CoaXPress view, the two axes'
  // choices); `publish` hands them to BINNING. ZYRAERR_NOTSUPPORT when the camera keeps no factors.
  result build_binning_choices(bool publish);
  // Whether the image rectangle keeps to the steps of the binned limits across.
  virtual int32_t subarray_unit_aligned() const = 0;
  // The channels the sensor reads out side by side; 0 or 1 for one.
  virtual int32_t subarray_channels() const = 0;
  // Whether the camera bins only across while BINNING names one factor for both axes.
  virtual bool bins_across_only() const { return false; }
  virtual void set_bins_across_only(bool) {}
  result write_binning_property(zyra_property& property, double value);

  // ---- temperature ----
  // When the temperature and the cooler status are read from the camera again.
  virtual cooling_reread_rule cooling_rule() const { return {}; }
  int32_t m_coolerKind = 0;  // 1 or 2 from COOLER TYPE at open; 0 unknown
  cooling_rereads m_coolingRereads{};

  // ---- image format ----
  // COLORTYPE and the bit depths of BIT PER CHANNEL, from the camera's pixel capabilities.
  void offer_pixel_depths();
  // IMAGE CAMERA STAMP's range and value, while the view opens.
  void update_camera_stamp(bool values, bool attributes);
  // What a view lays out beyond the frame: the USB 3 view's channels, the CoaXPress view's blocks.
  virtual void update_layout_parts(bool, bool) {}
  // The sizes of the device's pixel format.
  format_bytes device_format_bytes();

  // ---- camera status ----
  // The dark and shading calibration capabilities the camera has now, together.
  virtual uint32_t calibration_caps() const { return 0; }
  result write_image_rect(bool switchingOn);
  void offer_channel_windows(zyra_property& hpos, zyra_property& hsize, int32_t hb, int32_t vb);

  // ---- gain ----
  // Where the two views' gain groups differ: the CoaXPress view offers tap gains and user gain
  // tables and writes neither CONTRAST GAIN nor the real-time correction; the USB 3 view writes
  // both and shows gain factors through its gain value table.
  struct line_gain_rules {
    bool coaxial = false;
    int32_t channels = 0;               // the channels of the gain array; 0 without
    std::span<const double> factors;    // the factor of each gain register value; empty: none
    std::span<const double> intervals;  // the correction intervals the model offers
  };
  virtual line_gain_rules gain_rules() = 0;
  // REALTIME GAIN CORRECT MODE and DIRECT GAIN MODE are readable and ON.
  bool is_rtgc_on();
  bool is_directgain_on();
  // Writes the regions the host asked for, of the first `count`, where they differ from the
  // camera's; ZYRAERR_INVALIDPARAM when one does not fit or a write fails.
  result push_rtgc_regions(int32_t count);

  // Arms the camera's calibration when the capture runs in a calibration mode, and starts the
  // worker; both views' start hooks call it before they start the acquisition.
  result start_calibration_capture();
  // The capability mask of BGS CONTROL (or SHC CONTROL) in the current mode, or in any mode.
  virtual uint32_t calibration_mask(bool shading, bool anyMode) const = 0;
  // Where a view reads its masks while it opens; the CoaXPress view has them per sensor mode.
  virtual void record_control_masks() {}
  // The processing half of the correction group: what the camera offers and holds.
  void update_processing(bool values, bool attributes);
  void publish_processing();
  void read_processing_values();
  void update_zigzag_output(bool values, bool attributes);
  void update_gap_correction();
  // Whether the camera's sensor-gap correction is written back when it no longer holds it.
  virtual bool rewrites_gap_correction() const { return false; }
  // The sensor-gap correction the camera should hold: as it opened, or as last written.
  int32_t m_gapCorrectionKept = 0;
  // OUTPUT DATA OPERATION: the zigzag alignment of the CoaXPress camera's output.
  result write_zigzag_output(zyra_property& property, double value);
  std::atomic<uint32_t> m_calibStatus{0};
  std::optional<int32_t> m_darkBanks;     // the highest dark bank; none without banks
  std::optional<int32_t> m_shadingBanks;  // the same for shading

  std::unique_ptr<iidc2regmap> m_regmap;

 private:
  std::optional<uint32_t> read_feature_int(feature_id id);
  bool write_feature_int(feature_id id, uint32_t value, int32_t timeoutMs = no_timeout);
  bool wait_control_idle(feature_id control, uint32_t limitMs);
  // The dark data present flag, or the shading one.
  std::atomic<int32_t>& data_present(bool shading) { return shading ? m_shadingCalibDone : m_darkCalibDone; }
  result switch_correction(bool shading, int32_t value);
  result load_bank(bool shading, int32_t bank);
  result store_bank(bool shading, int32_t bank);
  void record_calibration_caps();
  void publish_calibration_properties();
  void publish_calibration_number(uint32_t index, feature_id id, bool powers);
  void publish_banks(bool shading);
  void mark_calibration_effects();
  void read_calibration_values();

  struct gain_array_shape {
    bool present = false;
    uint32_t dimensions = 0;
    int32_t elements = 0;  // CONTRAST GAIN's elements: the channels
    int32_t taps = 0;      // the gains of one channel
  };
  gain_array_shape gain_shape();
  std::optional<iidc2rangeinfo> gain_source_range(bool fromArray);
  std::optional<iidc2rangeinfo> reloaded_numeric(feature_id id);
  void offer_contrast_range(zyra_property& contrast, const iidc2rangeinfo& range);
  void offer_tap_gains(const gain_array_shape& shape, const iidc2rangeinfo& range);
  void offer_user_gain_tables();
  void offer_realtime_correction(std::span<const double> intervals);
  bool publish_correction_regions();
  void mark_realtime_effects(bool regions);
  void read_realtime_correction();
  void publish_coax_gain();
  void read_coax_gain();
  void publish_usb_gain(const line_gain_rules& rules);
  void read_usb_gain(const line_gain_rules& rules);
  // A register value as CONTRAST GAIN shows it: its gain factor while DIRECT GAIN MODE is ON.
  double shown_gain(const line_gain_rules& rules, double registerValue);
  result set_coax_gain_property(zyra_property& property, uint32_t element, double value);
  result set_usb_gain_property(const line_gain_rules& rules, zyra_property& property, uint32_t element, double value);
  std::optional<std::pair<int32_t, bool>> region_element_of(const zyra_property& property);

  void publish_system_facts();
  void update_buried_data(bool values, bool attributes);
  void publish_test_pattern_choices(uint32_t mask);
  void read_test_pattern(bool kindFromDefault);
  void publish_option_range(const test_pattern_slots& patterns);
  void refresh_test_pattern_option();
  result write_test_pattern_property(zyra_property& property, double value);
  // Where the exposure comes from in the sensor mode in force, and its limits.
  feature_id exposure_source();
  std::optional<iidc2rangeinfo> exposure_source_range(feature_id source);
  void publish_exposure_range(zyra_property& exposure);
  void read_exposure(zyra_property& exposure);
  void publish_line_rate_range(zyra_property& property, bool speed);
  void read_line_rate_and_speed();
  // The pixel pitch that turns a line interval into a line speed, when the camera tells it.
  std::optional<double> pixel_pitch();
  // A line interval moved to the grid point below it, for a camera that snaps.
  double snapped_interval(double interval);
  result write_line_timing(zyra_property& property, double value);
  void refit_exposure();
  void publish_trigger_choices(bool attributes);
  void publish_trigger_extras();
  void read_trigger_values();
  result set_trigger_combination_property(zyra_property& property, double value);
  std::optional<line_limits> reloaded_range(feature_id id);
  std::optional<double> read_value(feature_id id);
  bool write_value(feature_id id, double value);
};

}  // namespace zyra
