// The view of the register-protocol line camera (Z50171): every setting is a camera register
// read and written through the register set, under the view's command mutex. The camera is made
// of sensor units in two groups; the view shows one line sensor (or, by its height register, an
// area sensor) as wide as both groups. It calibrates its dark and shading data itself while a
// thread watches its status.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/registry.h"
#include "base/sync_objects.h"
#include "bridge/grab_object.h"
#include "specialline/register_set.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/calibration_poller.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

// What identification found out.
struct d46_identification {
  std::string model;    // at most 127 characters
  std::string version;  // at most 63; empty when the camera gives none
  int32_t modelCode = 0;
};

// Asks the camera on the serial line for its model and version, or the registry's "device.model"
// when it does not answer; true when the model table knows it.
bool dept46_identify(qRegistry& registry, grabbase3& grabber, d46_identification& found);

// A unit temperature register in degrees: hundredths in bits 0 to 23, below zero from 0x1000000 to
// 0x1FFFFFF.
double diagnostic_temperature(uint32_t reg);

class viewdept46 final : public viewgrab {
 public:
  static constexpr std::size_t k_text_bytes = 256;

  viewdept46();
  ~viewdept46() override;

  // The view for the camera behind the grab object, identified and opened; none when the model is
  // not known or the camera does not answer every step of the open.
  static std::unique_ptr<viewdept46> create(const char* keyPath, grabbase3* grabber);
  // The open sequence: the camera's units, limits and identity. False at the first failed step.
  bool viewdept46_init(const d46_identification& identity);

  result close(bool force) override;
  result start_capture(int32_t frames) override;
  bool is_capturing() override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result prepare_firetrigger() override;
  double get_frameperiod() override;
  result get_timestamp_event(int32_t& event) override;
  result set_readoutspeed(int32_t speed) override;
  result update_changedgroups() override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result init_propertylist() override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result set_capturemode(int32_t mode) override;
  result set_imageop_mode(int32_t value) override;
  result set_imageop_lines(zyra_property* property, int32_t value) override;
  result set_outputdata_orientation(zyra_property* property, double value) override;
  result set_subtract(int32_t value) override;
  result set_shading(int32_t value) override;
  result get_device_pixelformat(imageformat& format) override;
  // The module stamps the frames: the host's clock as each has been transferred, and each frame
  // numbered by its place among the capture's frames.
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result push_frameindex(int32_t index) override;

  // Reads every read-write register again; the status of the last one visited.
  result d46_refresh_settings();
  // Loads settings page 1, or page 0 when page 1 cannot be used, and reads the settings again.
  result d46_load_settings();
  // The data bit of the calibration CAPTURE MODE asks for, read from the camera's status.
  std::optional<bool> get_calibration_bit();

  d46cmdset& commands() { return m_cmds; }
  int32_t unit_count() const { return m_unitCount; }
  const std::string& unit_name(int32_t unit) const { return m_units[static_cast<std::size_t>(unit)].name; }

 private:
  struct unit_record {
    std::string name;  // at most 63 characters
    int32_t number = 0;
  };

  // One register transaction under the command mutex.
  result query(d46command& cmd);
  result query(d46reg reg) { return query(m_cmds.number(reg)); }
  // The status word as last read: the calibration poller reads it again while the host's
  // updaters look at it, so it is taken under the command mutex.
  uint32_t cached_status();
  result query_unit(d46reg reg, int32_t unit);
  result set(d46reg reg, int32_t value);
  result set_unit(d46reg reg, int32_t unit, int32_t value);
  // Clock counts and seconds.
  double seconds_of(int64_t counts) const;
  double averaging_factor();
  void read_units();
  bool read_limits();
  void fill_identity(const d46_identification& identity);

  // Group updaters, in the order they run.
  result update_sensor_mode(const group_changes& changes);
  result update_trigger(const group_changes& changes);
  result update_gain(const group_changes& changes);
  result update_output_data(const group_changes& changes);
  result update_region(const group_changes& changes);
  result update_exposure(const group_changes& changes);
  result update_imageproc(const group_changes& changes);
  result update_timing(const group_changes& changes);
  result update_image_format(const group_changes& changes);
  result update_system(const group_changes& changes);
  result update_diagnostics(const group_changes& changes);

  // Writers by group.
  result set_sensor_mode(zyra_property& property, uint32_t element, double value);
  result set_trigger(zyra_property& property, uint32_t element, double value);
  result set_exposure(zyra_property& property, uint32_t element, double value);
  result set_gain(zyra_property& property, uint32_t element, double value);
  result set_region(zyra_property& property, uint32_t element, double value);
  result set_imageproc(zyra_property& property, uint32_t element, double value);
  result set_output_data(zyra_property& property, uint32_t element, double value);
  result set_timing(zyra_property& property, uint32_t element, double value);
  result set_system(zyra_property& property, uint32_t element, double value);
  // The trigger registers from TRIGGER SOURCE and TRIGGER ENABLE ACTIVE.
  result write_trigger_registers(int32_t source, int32_t enableActive);

  // Calibration.
  calibration_poll poll_calibration();
  void finish_calibration(calibration_poll state);
  result start_calibration(bool dark);
  void restore_corrections();

  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  bool is_property(const zyra_property& property, uint32_t index);

  static const group_updater_row<viewdept46> k_updaters[];
  static const group_setter_row<viewdept46> k_setters[];

  d46cmdset m_cmds;
  syncMutex m_commandMutex;
  register_link m_link;
  int32_t m_unitCount = 0;
  int32_t m_firstUnits = 0;
  int32_t m_secondUnits = 0;
  std::vector<unit_record> m_units;
  bool m_componentsSelectable = false;
  // CAPTURE MODE as the calibration thread reads it.
  std::atomic<int32_t> m_captureModeSnapshot{0};
  std::string m_modelText;
  std::string m_versionText;
  std::string m_cameraIdText;
  view_identity m_identity;
  calibration_poller m_calibPoller;
};

}  // namespace zyra
