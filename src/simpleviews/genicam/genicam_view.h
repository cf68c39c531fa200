// The view of a GenICam line camera behind a grabber bridge: every setting is a feature the bridge
// reaches by name, and the view shows those features as the module's numbered properties. The
// camera samples its own dark and shading data; a calibration runs as a capture in a calibration
// CAPTURE MODE and a thread watches the camera's status until it ends.
//
// Locks: setters and updaters run under the view mutex, which also covers each sequence of
// trigger selector and feature. The calibration keeps its state under a lock of its own, and its
// watching thread is stopped with neither lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "bridge/grab_object.h"
#include "simpleviews/genicam/calibration.h"
#include "simpleviews/genicam/identification.h"
#include "simpleviews/genicam/timing_features.h"
#include "simpleviews/genicam/trigger_features.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"

namespace zyra {

struct camera_options;

// What the view knows of its camera beyond the features.
enum class genicam_view_flag : uint32_t {
  configuration_mode = 0x2,  // opened in configuration mode: a fixed format, no groups
};
ZYRA_FLAG_ENUM(genicam_view_flag)

// What the module options allow this view.
enum class genicam_option : uint32_t {
  allow_configuration = 0x1,
};
ZYRA_FLAG_ENUM(genicam_option)

// The line bundle: lines per frame while the sensor runs in LINE mode, which is the camera's
// "Height" then.
struct line_bundle {
  int32_t min = 8;
  int32_t max = 65536;
  int32_t step = 1;
  int32_t height = 128;
};

class viewgenicam final : public viewgrab, public calibration_view {
 public:
  viewgenicam();
  ~viewgenicam() override;

  // Options, identity, the model check and the stop mode. False for a model this driver does not
  // take.
  bool open_camera(const camera_options* options);

  // ---- Lifecycle and groups ----
  result open(callback_fromview* owner) override;
  result close(bool force) override;
  result init_propertylist() override;
  result update_changedgroups() override;
  result update_capabilities() override;
  result apply_moduleoptions(uint32_t options) override;

  // ---- Geometry ----
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result apply_orientation(bool values, bool attributes) override;
  result get_device_pixelformat(imageformat& format) override;

  // ---- Writing ----
  result set_readoutspeed(int32_t speed) override;
  result query_propertyvalue(zyra_property* property, double& value, int32_t option) override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result set_imageproc_property(zyra_property* property, double value) override;
  result set_outputdata_orientation(zyra_property* property, double value) override;

  // ---- Capture ----
  result setup_captureformat(int32_t& frames) override;
  result start_capture(int32_t frames) override;
  result stop_capture() override;
  bool is_capturing() override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result prepare_firetrigger() override;
  double get_frameperiod() override;
  bool is_freerun() override;
  stamp_kind get_frameinfo_kind() override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;

  // ---- Device memory and registers ----
  bool has_devicememory_access() override;
  bool get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) override;
  result write_devicememory(std::span<uint8_t> block) override;
  result read_devicememory(std::span<uint8_t> block) override;
  result read_device_register(uint32_t address, uint32_t& value) override;
  result write_device_register(uint32_t address, uint32_t value) override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;

  // ---- Corrections and calibration ----
  result set_capturemode(int32_t mode) override;
  result reread_correction_status(zyra_property* property) override;
  result set_subtract(int32_t value) override;
  result set_subtractmemory(int32_t memory) override;
  result set_subtractoffset(int32_t offset) override;
  result set_darkcalibsamples(int32_t samples) override;
  result start_darkcalib() override;
  result set_subtractstore(int32_t memory) override;
  result set_shading(int32_t value) override;
  result set_shadingcalibmethod(int32_t method) override;
  result set_shadingcalibtarget(int32_t target) override;
  result set_shadingmemory(int32_t memory) override;
  result set_shadingcalibsamples(int32_t samples) override;
  result start_shadingcalib() override;
  result set_shadingstore(int32_t memory) override;

  uint32_t calibration_state() const { return m_calibration ? m_calibration->state() : 0; }
  bool in_configuration_mode() const { return m_genicamFlags.has(genicam_view_flag::configuration_mode); }

 private:
  // calibration_view
  int32_t capture_mode() override;
  bool is_calibrating() override;
  void end_calibrating() override;
  bool take_restore(calib_restore correction) override;
  void reread_correction(sampling_kind kind) override;
  void refresh_corrections() override;
  void report_capture_stopped() override;

  // Opening.
  void publish_configuration_format();
  bool on_genicam_bridge() const;
  bool is_line_sensor();

  // Group updaters, in the order they run.
  result update_sensormode_group(const group_changes& changes);
  result update_trigger_group(const group_changes& changes);
  result update_exposure_group(const group_changes& changes);
  result update_temperature_group(const group_changes& changes);
  result update_contrastgain_group(const group_changes& changes);
  result update_orientation_group(const group_changes& changes);
  result update_binning_group(const group_changes& changes);
  result update_correction_group(const group_changes& changes);
  result update_imageformat_group(const group_changes& changes);
  result update_linerate_group(const group_changes& changes);
  result update_sensorinfo_group(const group_changes& changes);

  // Parts of the trigger and correction groups.
  void publish_line_trigger_choices();
  void publish_trigger_effects();
  void refresh_trigger_details();
  void publish_enable_trigger_choices();
  void publish_capture_modes();
  void publish_correction_switch(uint32_t index, sampling_kind kind, bool opening);
  void publish_correction_pages(sampling_kind kind);
  void publish_correction_effects();
  void publish_subarray(const subarraylimits& limits);
  void publish_image_ranges();
  void store_image_values();

  // Group setters.
  result set_linebundleheight(zyra_property& property, double value);
  result set_trigger_property(zyra_property& property, double value);
  result set_exposure_property(zyra_property& property, double value);
  result set_contrastgain_property(zyra_property& property, double value);
  result set_binning_property(zyra_property& property, uint32_t element, double value);
  result set_subarray_window(zyra_property& property, double value);
  result set_linerate_property(zyra_property& property, double value);
  result set_sensorinfo_property(zyra_property& property, double value);
  result set_trigger_switch(zyra_property& property, double value);
  result read_sensortemperature(zyra_property& property);
  result load_correction_page(sampling_kind kind, int32_t page);
  result store_correction_page(sampling_kind kind, int32_t page);
  result switch_correction(sampling_kind kind, int32_t value);
  result switch_off_for_sampling(sampling_kind kind);

  rate_control_state line_rate_control();
  bool control_is_sync_exposure();
  int32_t vertical_binning();
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  int32_t value_of(uint32_t index) { return property_at(index).get_int(); }
  bool is_on(uint32_t index);

  static const group_updater_row<viewgenicam> k_updaters[];

  genicam_identity m_identity;
  genicam_device_setup m_device;
  genicam_stop_mode m_stopMode = genicam_stop_mode::none;
  flags<genicam_view_flag> m_genicamFlags;
  flags<genicam_option> m_optionFlags;
  genicam_trigger_state m_trigger;
  line_bundle m_bundle;
  // When SENSOR TEMPERATURE was last read from the camera, in milliseconds; none yet.
  std::optional<int64_t> m_temperatureTime;
  std::atomic<bool> m_calibrating{false};
  std::atomic<int32_t> m_captureMode{1};               // CAPTURE MODE, 1 NORMAL DATA while the camera cannot sample
  std::unique_ptr<genicam_calibration> m_calibration;  // made once the grab object is attached
};

// The view of the grab object's camera, or none when the channel is no GenICam bridge's, the grab
// object cannot be attached or the camera is not one this driver takes.
std::unique_ptr<viewbase> viewgenicam_create(grabbase3* grabber, const camera_options* options);

}  // namespace zyra
