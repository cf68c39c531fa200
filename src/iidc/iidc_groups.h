// The feature groups this view brings itself: binning and subarray, readout speed, frame bundles
// and the image format. Each is handed the view when it is made and installed in its slot; the
// groups of the other features plug in the same way, one file a group.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "iidc/iidc_view.h"

namespace zyra {

class iidc_binning_group final : public iidc_group {
 public:
  explicit iidc_binning_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  // The per-view copies of HPOS, VPOS and VSIZE that the current mode uses.
  struct active_set {
    zyra_property* hpos = nullptr;
    zyra_property* vpos = nullptr;
    zyra_property* vsize = nullptr;
    bool split = false;
  };
  // Values a write changed, to put back when the camera refuses it.
  struct kept_values {
    struct entry {
      zyra_property* property;
      double value;
      double requested;
    };
    std::vector<entry> entries;
    void keep(zyra_property& property);
    void restore();
  };
  result set_subarray_property(zyra_property& property, int32_t option, double value);
  result set_subarray_mode(zyra_property& property, double value);
  result set_binning(zyra_property& property, double value);
  bool parent_is_capturing();
  void after_binning_key(int32_t binning);
  result write_binned_subarray(int32_t hb, int32_t vb);
  result write_independent_key(bool on);
  std::vector<zyra_property*> addressed_copies(const zyra_property& property, int32_t option) const;
  result write_single_view();
  result write_split_views();
  void refresh_two_view_values();
  active_set active() const;
  void publish_view_copies(const subarraylimits& limits, bool effective);
  void copy_into_active_set();
  viewiidc& m_view;
};

class iidc_readout_speed_group final : public iidc_group {
 public:
  explicit iidc_readout_speed_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  viewiidc& m_view;
};

class iidc_frame_bundle_group final : public iidc_group {
 public:
  explicit iidc_frame_bundle_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  viewiidc& m_view;
};

class iidc_sensor_mode_group final : public iidc_group {
 public:
  explicit iidc_sensor_mode_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // CCD MODE's choices in the current sensor mode.
  void update_ccdmode_values();

 private:
  void rebuild();
  void rebuild_readout_direction();
  void reread();
  void store_directions(int32_t first, int32_t second);
  int32_t word_of(int32_t value) const;
  result set_sensor_mode(zyra_property& property, int32_t value);
  result store_sensor_rectangle();
  result enter_split_view();
  result leave_kvx_macro();
  result set_ccd_mode(zyra_property& property, int32_t value);
  result set_line_bundle_height(zyra_property& property, double value);
  result set_shutter_mode(zyra_property& property, int32_t value);
  result set_readout_direction(zyra_property& property, int32_t option, double value);
  viewiidc& m_view;
};

// The trigger group: the trigger properties from the bridge's trigger inquiry and the legacy code
// held per sensor-mode class, their writes, and the commit of the derived trigger codes that the
// capture path asks for.
class iidc_trigger_group final : public iidc_group {
 public:
  explicit iidc_trigger_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

  // What the capture path asks through `m_trigger`.
  result apply_trigger_settings(bool force);
  result apply_triggermode(int32_t bridge, int32_t legacy);
  result apply_bridgemode(int32_t bridge) { return apply_triggermode(bridge, held_code()); }
  result derive_triggermode(int32_t& kind, int32_t& second);
  bool holds_trigger();
  result apply_tdi_triggerinterface();
  bool emulates_internal_trigger();
  result get_videomode_record(video_mode_record& record);
  result set_videomode_record(const video_mode_record& record, int32_t state);

  // The legacy code of the current sensor-mode class, or the one derived now inside an update
  // bracket; 0 when the bridge's trigger mode cannot be read.
  int32_t current_legacy_code();
  result derive(int32_t& bridge, int32_t& legacy, bool& fire);
  result sync_seqtrigger_mode(int32_t legacy);
  bool is_counted_trigger();
  bool parent_is_capturing();  // of the combined view this camera is part of
  bool has_software_trigger();

 private:
  int32_t& held_code();
  void carry_in_register(int32_t legacy);
  void rebuild(int32_t legacy);
  void reread(int32_t legacy);
  void rebuild_internal_handling();
  void settle_internal_handling();
  void offered_modes(uint32_t inquiry, int32_t legacy, std::vector<int32_t>& modes, std::vector<int32_t>& actives);
  void rebuild_delay();
  void rebuild_polarity_and_counts(uint32_t inquiry, int32_t legacy);
  void rebuild_global_exposure();
  result write_delay_if_changed();
  result set_polarity(zyra_property& property, double value);
  result set_delay(zyra_property& property, double value);
  result set_global_exposure(zyra_property& property, double value);
  result set_trigger_setting(zyra_property& property, double value);
  result apply_internal_handling(double value);
  viewiidc& m_view;
  // Area, split view, corner readout and the other modes.
  std::array<int32_t, 4> m_legacy{iidc_trigger_code::internal, iidc_trigger_code::internal, iidc_trigger_code::internal,
                                  iidc_trigger_code::internal};
  bool m_triggerEmulation = false;
  std::optional<double> m_writtenDelay;
};

class iidc_exposure_group final : public iidc_group {
 public:
  explicit iidc_exposure_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  bool rebuild(bool adjustable);
  void reread(bool adjustable);
  void reread_feature(zyra_property& target);
  double view_exposure_or_zero(int32_t selector);
  result set_exposure_time(zyra_property& property, int32_t option, double value);
  result write_view_exposures(int32_t which, double seconds);
  result set_exposure_control(zyra_property& property, int32_t option, double value);
  viewiidc& m_view;
};

// Installs the exposure group in its slot and hands the capture path its exposure access.
void install_exposure_group(viewiidc& view);

// Installs the trigger group in its slot and hands the capture path its trigger control.
void install_trigger_group(viewiidc& view);

struct frame_extras;
struct frame_layout;

class iidc_image_format_group final : public iidc_group {
 public:
  explicit iidc_image_format_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  void update_colour_and_depth(bool values, bool attributes);
  void update_pixel_type(const imageformat& format, bool values, bool attributes);
  frame_extras extras();
  void publish_sizes(const frame_layout& layout);
  void store_sizes(const frame_layout& layout);
  // A derived size: read-only, its range clamped to what a property can hold.
  void derived_range(uint32_t index, int64_t min, int64_t max, int64_t step);
  void set_whole(uint32_t index, int64_t value);
  // The per-view copies of a byte count: the single-view copy, or in split view each view's
  // element and the two views together.
  void copies_range(iidc_view_copy block, int64_t min, int64_t max, int64_t step);
  void copies_value(iidc_view_copy block, int64_t value);
  viewiidc& m_view;
};

// The timing group: readout time, trigger intervals, frame rate and interval, line rate and frame
// skip.
class iidc_timing_group final : public iidc_group {
 public:
  explicit iidc_timing_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  std::optional<result> query(zyra_property& property, double& value, int32_t option) override;

 private:
  void rebuild(double readout);
  void rebuild_frame_skip();
  void rebuild_preferred_rate();
  void rebuild_rate_and_interval(double readout);
  void rebuild_line_rate();
  void reread(double readout, bool readoutKnown);
  void reread_frame_skip();
  void reread_mode_values(double readout, double blanking, double frame);
  int32_t timing_code();
  double rolling_frame_period(double readout, double exposure);
  void apply_frametime_kind(bool values, bool attributes);
  void apply_global_exposure_rules(bool values, bool attributes);
  void apply_invalid_exposure_rules(bool values);
  bool handling_is(int32_t value) const;
  result set_rate_or_interval(zyra_property& property, double value);
  result set_period_by_exposure(zyra_property& property, double value);
  viewiidc& m_view;
};

void install_timing_group(viewiidc& view);

// Sensitivity and EM gain, with the photon-imaging mode.
class iidc_sensitivity_group final : public iidc_group {
 public:
  explicit iidc_sensitivity_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;
  // SENSITIVITY as a register code or, in direct mode, as the EM gain.
  void update_ranges(bool attributes, bool values);

 private:
  void initialise();
  void apply_effectiveness();
  viewiidc& m_view;
};

// EM-gain warning and protection, offered once at open.
class iidc_emgain_warning_group final : public iidc_group {
 public:
  explicit iidc_emgain_warning_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  viewiidc& m_view;
};

// Contrast gain, contrast offset, dynamic range and the direct gain mode.
class iidc_contrast_group final : public iidc_group {
 public:
  explicit iidc_contrast_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  void update_contrastgain(bool attributes, bool values);

 private:
  viewiidc& m_view;
};

class iidc_cooling_group final : public iidc_group {
 public:
  explicit iidc_cooling_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  void update_temperature(bool values, bool attributes);
  void update_cooler(uint32_t inquiry, bool values, bool attributes);
  void update_target(uint32_t inquiry, bool values, bool attributes);
  void update_status(uint32_t inquiry, bool values, bool attributes);
  void update_fan(uint32_t inquiry, int32_t fanLock, bool values, bool attributes);
  viewiidc& m_view;
};

// The diagnostic temperatures of the cameras with diagnostic registers.
class iidc_diagnostics_group final : public iidc_group {
 public:
  explicit iidc_diagnostics_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  viewiidc& m_view;
  std::array<int64_t, 32> m_stampsMs{};  // when each sensor was last read, on the module's clock
};

class iidc_light_mode_group final : public iidc_group {
 public:
  explicit iidc_light_mode_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  viewiidc& m_view;
};

class iidc_mechanical_shutter_group final : public iidc_group {
 public:
  explicit iidc_mechanical_shutter_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  viewiidc& m_view;
};

// The corrections the camera makes itself, with the lookup table, capture mode and defect
// correction.
class iidc_correction_group final : public iidc_group {
 public:
  explicit iidc_correction_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  void read_calibration_inquiries();
  void update_lut(bool values, bool attributes);
  void update_capture_and_defect(bool values, bool attributes);
  viewiidc& m_view;
};

class iidc_system_group final : public iidc_group {
 public:
  explicit iidc_system_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  void choose_conversion_source();
  void update_conversionfactor_register(bool values, bool attributes);
  void update_conversionfactor_bridge(bool values, bool attributes);
  viewiidc& m_view;
};

// The back-focus positions; their writes and volatile reads are the view's.
class iidc_backfocus_group final : public iidc_group {
 public:
  explicit iidc_backfocus_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;

 private:
  viewiidc& m_view;
};

class iidc_output_trigger_group final : public iidc_group {
 public:
  explicit iidc_output_trigger_group(viewiidc& view) : m_view(view) {}
  void update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // The body with the counts taken at open; the USB view calls it too.
  void update_attrs(bool values, bool attributes, int32_t connectors, int32_t strobes);

 private:
  void update_source(int32_t n, int32_t connectors, bool values, bool attributes);
  void update_strobes(bool values, bool attributes, int32_t strobes);
  void publish_time(zyra_property& property, const output_trigger_range& range, int32_t n, int32_t count,
                    bool attributes);
  void update_kind(int32_t n, int32_t connectors, bool values, bool attributes);
  void update_base_sensor(int32_t n, int32_t connectors);
  void update_sync_and_start(bool values, bool attributes);
  result write_time(double seconds, int32_t n, bool isDelay);
  viewiidc& m_view;
};

void install_output_trigger_group(viewiidc& view);
void install_correction_groups(viewiidc& view);
void install_gain_groups(viewiidc& view);
void install_cooling_groups(viewiidc& view);
void install_shutter_light_groups(viewiidc& view);

// Installs the groups above in their slots.
void install_core_groups(viewiidc& view);

}  // namespace zyra
