// The common base of the second-generation line-sensor views. It fixes what every such driver
// relies on: the chain of initialisation steps that a factory runs once the grabber is attached,
// the fixed order in which the feature groups are refreshed and how a property write, re-read or
// value query reaches a group, the calibration-status worker, and the checks and region
// computations that every line sensor shares. It knows nothing of how a driver talks to its camera.
//
// Locks: the core holds the recursive view mutex around every property request and every group
// refresh; the group code takes no lock of its own. The calibration worker calls only
// `get_calibstatus` and `finish_calibration`, each of which takes what it needs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/camera_options.h"
#include "base/result.h"
#include "frames/image_format.h"
#include "viewcore/change_groups.h"
#include "viewcore/grab_view.h"
#include "viewcore/property.h"
#include "viewcore/toolkit/calibration_status_worker.h"

namespace zyra {

// One sensor unit (image block) of a sensor whose units lie side by side in one output line, as
// the camera reports it.
struct xline2unit {
  int32_t start = 0;        // horizontal start of the unit
  int32_t length = 0;       // pixels the unit delivers a line
  int32_t lineOffset = 0;   // lines the unit lags; the smallest offset of all units is 0
  int32_t overlapLeft = 0;  // pixels it shares with its left neighbour
};

// What a factory found out about the camera before the view opens it.
struct xline2caminfo {
  char model[128];
  char version[64];
  int32_t typecode;  // the line camera type code
  int32_t flags;     // the flag word of the same type row
};

// The sensor geometry that the regions are fitted to, in sensor pixels.
struct line_geometry {
  int32_t x = 0;  // horizontal origin
  int32_t y = 0;  // vertical origin
  int32_t width = 0;
  int32_t height = 0;
};

// The sensor-mode values the base tests.
namespace line_sensor_mode {
inline constexpr int32_t area = 1;
inline constexpr int32_t line = 3;
inline constexpr int32_t tdi = 4;
inline constexpr int32_t whole_lines = 19;
}  // namespace line_sensor_mode

class viewxline2base : public viewgrab {
 public:
  static constexpr int32_t k_max_units = 8;

  viewxline2base();
  ~viewxline2base() override;

  // The factory's initialisation after `attach_grabber`: keeps the options (all zero without
  // any), takes the API level and runs the steps up to the sensor mode. False when a step failed;
  // the factory then deletes the view.
  bool open_camera(const camera_options* options, const xline2caminfo& info, int32_t api_level);

  result open(callback_fromview* owner) override;
  // In the calibration capture modes the grabber starts only when the calibration samples the
  // output data; otherwise the calibration runs from the start hook.
  result start_capture(int32_t frames) override;
  bool is_capturing() override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& window, frameregion& image) override;
  result prepare_firetrigger() override { return ZYRAERR_NOTIMPLEMENT; }
  double get_frameperiod() override { return 0.0; }
  result set_readoutspeed(int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result update_changedgroups() override;
  result update_capabilities() override;
  result query_propertyvalue(zyra_property* property, double& value, int32_t option) override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override = 0;
  result init_propertylist() override;
  result update_calibstatus(zyra_property* property) override = 0;
  result reread_correction_status(zyra_property* property) override = 0;
  result update_systemalive(zyra_property* property) override = 0;

  // What the calibration worker asks: 0 running, 1 finished, any other value failed.
  virtual int32_t get_calibstatus() = 0;
  // Called once a calibration run with 1 (finished) or 0 (failed, or stopped while running).
  virtual void finish_calibration(int32_t success) = 0;

  virtual int32_t get_sensor_width() = 0;
  virtual int32_t get_sensor_height() = 0;

 protected:
  // ---- the initialisation steps, in the order `open_camera` runs them ----
  virtual bool identify_camera(int32_t flags) = 0;
  virtual bool init_device() = 0;
  virtual bool read_capabilities(int32_t flags) = 0;
  virtual bool configure_from_caminfo(const xline2caminfo& info, const char* version, int32_t typecode,
                                      int32_t flags) = 0;
  virtual bool make_id_strings() = 0;
  virtual bool detect_sensor_mode() = 0;
  virtual bool finish_init() = 0;
  // ---- the steps of the host's open, after `load_device_block` ----
  virtual result load_sensor_info() = 0;
  virtual result load_device_block() = 0;

  // The geometry the regions are fitted to; false when there is none.
  virtual bool get_sensor_geometry(line_geometry& geometry) = 0;
  // The region limits in sensor pixels for frames of `height` lines, with the window alignment
  // in `width_alignment`.
  virtual void fill_region_limits(subarraylimits& limits, int32_t height) = 0;

  // ---- group updaters, each handed its own bits of both change masks ----
  virtual result update_system_group(const group_changes& changes) = 0;
  virtual result update_sensormode_group(const group_changes& changes) = 0;
  virtual result update_exposure_group(const group_changes& changes) = 0;
  virtual result update_outputtrigger_group(const group_changes& changes) = 0;
  virtual result update_trigger_group(const group_changes& changes) = 0;
  virtual result update_temperature_group(const group_changes& changes) = 0;
  virtual result update_gain_group(const group_changes& changes) = 0;
  virtual result update_binning_group(const group_changes& changes) = 0;
  virtual result update_correction_group(const group_changes& changes) = 0;
  // Handed the timing and exposure bits together.
  virtual result update_timing_group(const group_changes& changes) = 0;
  virtual result update_imageformat_group(const group_changes& changes) = 0;
  virtual result update_camerastatus_group(const group_changes& changes) = 0;
  virtual result update_linedelay_group(const group_changes& changes) = 0;

  // ---- group setters; the element is the low four bits of the property id, and only the
  // exposure, gain, binning and correction groups have properties with elements ----
  virtual result set_sensormode_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_trigger_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_exposure_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_outputtrigger_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_temperature_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_gain_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_binning_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_correction_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_timing_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_imageformat_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_system_property(zyra_property& property, uint32_t element, double value) = 0;
  virtual result set_linedelay_property(zyra_property& property, uint32_t element, double value) = 0;

  virtual result read_temperature_property(zyra_property* property, uint32_t id) = 0;
  // The value queries: round the candidate in place as the option word asks.
  virtual result query_exposuretime(double& value, int32_t option) = 0;
  virtual result query_linerate(double& value, int32_t option) = 0;
  virtual result query_linespeed(double& value, int32_t option) = 0;
  // Steps a value along a table the device keeps.
  virtual result read_value_table(double& value, int32_t option, int32_t rate_flag) = 0;

  virtual result send_capture_calibregions() { return ZYRA_OK; }
  virtual result send_calibregions() { return ZYRA_OK; }
  // Whether the camera itself applies an OUTPUT DATA ORIENTATION value.
  virtual bool has_device_orientation(int32_t) { return false; }
  virtual bool keeps_region_on_reverse() { return false; }
  virtual bool has_multiple_units() { return false; }

  // ---- shared with the drivers ----
  bool is_sensormode_wholelines();
  result check_subarray_horizontal(int32_t hpos, int32_t hsize);
  result check_subarray_vertical(int32_t vpos, int32_t vsize);
  // The image-block counts, offsets and sizes of a sensor with units.
  void update_imageblock_properties(const group_changes& changes);
  // The calibration-status worker: started when a camera calibration begins.
  calibration_status_worker& calibration_worker() { return *m_CalibStatThread; }
  // One winding-up of a calibration, by the worker or the stop hook, whichever comes first: the
  // one that clears the calibration flag.
  bool take_calibration() { return m_calibPending.exchange(0, std::memory_order_acq_rel) != 0; }

  std::unique_ptr<calibration_status_worker> m_CalibStatThread;
  std::unique_ptr<camera_options> m_cameraOptions;
  int32_t m_opened = 0;
  int32_t m_unitCount = 0;  // 0 for a single-unit sensor
  int32_t m_unitWidth = 0;
  int32_t m_unitHeight = 0;
  std::array<xline2unit, k_max_units> m_units{};

 private:
  // OUTPUT DATA ORIENTATION through the grabber view, for the setter table.
  result set_orientation_property(zyra_property& property, uint32_t element, double value);
  result update_orientation(const group_changes& changes);
};

}  // namespace zyra
