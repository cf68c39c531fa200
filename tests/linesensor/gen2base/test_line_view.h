// The smallest line-sensor driver on the base: every step and group operation is logged, the
// steps answer as the test says, and the geometry, binning and calibration status are the test's.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "../../viewcore/test_grab.h"
#include "linesensor/gen2base/line_view_base.h"

namespace zyra::test {

// Stands in for a camera driver so that the base class can be tested alone. The public members are
// the test's controls and records, the overrides feed the controls to the base and log the calls,
// and the using declarations open up base members for the tests to reach.
class test_line_view : public viewxline2base {
 public:
  using viewxline2base::calc_binned_regions;
  using viewxline2base::calibration_worker;
  using viewxline2base::check_subarray_horizontal;
  using viewxline2base::check_subarray_vertical;
  using viewxline2base::get_binned_subarraylimits;
  using viewxline2base::m_cameraOptions;

  // The initialisation step that fails (its name), none when empty.
  std::string failingStep;
  // One whole line from the origin. `get_sensor_geometry` hands it out together with
  // `hasGeometry`, so a test can make the lookup fail without touching the numbers.
  line_geometry geometry{.x = 0, .y = 0, .width = 2048, .height = 1};
  bool hasGeometry = true;
  // The limits before binning; the base divides them afterwards.
  subarraylimits rawLimits{};
  // -1 until the base asks for region limits, so a call that never came can be told from any real
  // height.
  int32_t lastLimitsHeight = -1;
  int32_t binH = 1;
  int32_t binV = 1;
  // Kept apart from the geometry's width so that a test can let the two differ, as with a sensor
  // of 4096 and a line of 2048.
  int32_t sensorWidth = 2048;
  int32_t sensorHeight = 1;
  imageformat deviceFormat{.flags = 0, .code = 0x10};
  // The status answers of the calibration worker, one a look; the last repeats.
  std::vector<int32_t> statuses{0};
  // Atomic because the worker thread writes these while the test waits on them. The list of
  // statuses has no such protection, so it has to be filled before the worker starts.
  std::atomic<int32_t> looks{0};
  std::atomic<int32_t> finishes{0};
  // Starts at -1, which is neither the 0 of a failure nor the 1 of a success.
  std::atomic<int32_t> lastSuccess{-1};
  // An updater raises these groups in the attribute mask while it runs.
  flags<prop_group> raiseFromSensorMode;
  int32_t capabilityRefreshes = 0;
  result setterAnswer = ZYRA_OK;

  // The worker calls overrides that use members of this class, so it has to be ended here, while
  // they still exist. By the time the base destructor runs, they are gone and virtual calls no
  // longer reach this class.
  ~test_line_view() override {
    m_CalibStatThread->cancel();
    stop_workers(false);
    stop_pipelink();
  }

  // Returns a copy made under the lock, so a test can look through it while other calls are being
  // logged.
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> held(m_callsLock);
    return m_calls;
  }
  void clear_calls() {
    std::lock_guard<std::mutex> held(m_callsLock);
    m_calls.clear();
  }
  // The updaters with the bits they were handed, as "name:values:attributes".
  std::vector<std::string> updates;

  void get_currentbinning(int32_t& h, int32_t& v) override {
    h = binH;
    v = binV;
  }
  result update_calibstatus(zyra_property*) override { return note("update_calibstatus"); }
  result reread_correction_status(zyra_property*) override { return note("reread_correction_status"); }
  result update_systemalive(zyra_property*) override { return note("update_systemalive"); }
  int32_t get_calibstatus() override {
    const int32_t look = looks.fetch_add(1);
    // Looks beyond the end stay on the last entry. With statuses 0, 0, 1 the fourth look has index
    // 3, which is held at 2 and gives 1 again. The list needs at least one entry.
    return statuses[std::min<size_t>(static_cast<size_t>(look), statuses.size() - 1)];
  }
  void finish_calibration(int32_t success) override {
    // Stored before the count goes up: a test that waits for `finishes` then finds the outcome
    // already in place.
    lastSuccess = success;
    ++finishes;
  }
  int32_t get_sensor_width() override { return sensorWidth; }
  int32_t get_sensor_height() override { return sensorHeight; }
  result get_device_pixelformat(imageformat& format) override {
    format = deviceFormat;
    return ZYRA_OK;
  }
  // Succeeds without touching its arguments, so a caller keeps whatever it put in them.
  result get_subarray_limits(subarraylimits&, int32_t&, int32_t&) override { return ZYRA_OK; }
  // Only counts, then lets the base do the work, so the capability words in the tests are the real
  // ones.
  result update_capabilities() override {
    ++capabilityRefreshes;
    return viewxline2base::update_capabilities();
  }

 protected:
  // The steps ignore what they are given and depend only on `failingStep`, so a test can open the
  // view with an all-zero camera description.
  bool identify_camera(int32_t) override { return step("identify_camera"); }
  bool init_device() override { return step("init_device"); }
  bool read_capabilities(int32_t) override { return step("read_capabilities"); }
  bool configure_from_caminfo(const xline2caminfo&, const char*, int32_t, int32_t) override {
    return step("configure_from_caminfo");
  }
  bool make_id_strings() override { return step("make_id_strings"); }
  bool detect_sensor_mode() override { return step("detect_sensor_mode"); }
  bool finish_init() override { return step("finish_init"); }
  result load_sensor_info() override { return note("load_sensor_info"); }
  result load_device_block() override { return note("load_device_block"); }
  bool get_sensor_geometry(line_geometry& g) override {
    g = geometry;
    return hasGeometry;
  }
  void fill_region_limits(subarraylimits& limits, int32_t height) override {
    // Recorded because the tests check which height the base asks for, which depends on the bundle
    // height property.
    lastLimitsHeight = height;
    limits = rawLimits;
  }

  result update_system_group(const group_changes& c) override { return update("system", c); }
  result update_sensormode_group(const group_changes& c) override {
    // Raised in the view's own mask while the refresh is running. The bits in `c` were taken
    // earlier, so the log entry does not show the new one.
    if (!raiseFromSensorMode.none()) m_changes.raise({}, raiseFromSensorMode);
    return update("sensormode", c);
  }
  result update_exposure_group(const group_changes& c) override { return update("exposure", c); }
  result update_outputtrigger_group(const group_changes& c) override { return update("outputtrigger", c); }
  result update_trigger_group(const group_changes& c) override { return update("trigger", c); }
  result update_temperature_group(const group_changes& c) override { return update("temperature", c); }
  result update_gain_group(const group_changes& c) override { return update("gain", c); }
  result update_binning_group(const group_changes& c) override { return update("binning", c); }
  result update_correction_group(const group_changes& c) override { return update("correction", c); }
  result update_timing_group(const group_changes& c) override { return update("timing", c); }
  result update_imageformat_group(const group_changes& c) override { return update("imageformat", c); }
  result update_camerastatus_group(const group_changes& c) override { return update("camerastatus", c); }
  result update_linedelay_group(const group_changes& c) override { return update("linedelay", c); }

  // The setters change no property: they log their group and return `setterAnswer`, which lets one
  // member make all of them refuse.
  result set_sensormode_property(zyra_property&, uint32_t, double) override { return setter("sensormode"); }
  result set_trigger_property(zyra_property&, uint32_t, double) override { return setter("trigger"); }
  result set_exposure_property(zyra_property&, uint32_t, double) override { return setter("exposure"); }
  result set_outputtrigger_property(zyra_property&, uint32_t, double) override { return setter("outputtrigger"); }
  result set_temperature_property(zyra_property&, uint32_t, double) override { return setter("temperature"); }
  result set_gain_property(zyra_property&, uint32_t, double) override { return setter("gain"); }
  result set_binning_property(zyra_property&, uint32_t, double) override { return setter("binning"); }
  result set_correction_property(zyra_property&, uint32_t, double) override { return setter("correction"); }
  result set_timing_property(zyra_property&, uint32_t, double) override { return setter("timing"); }
  result set_imageformat_property(zyra_property&, uint32_t, double) override { return setter("imageformat"); }
  result set_system_property(zyra_property&, uint32_t, double) override { return setter("system"); }
  result set_linedelay_property(zyra_property&, uint32_t, double) override { return setter("linedelay"); }
  result read_temperature_property(zyra_property*, uint32_t) override { return note("read_temperature"); }
  // This query and the two after it leave 1, 2 and 3, so a test can tell from the value alone
  // which one the base chose.
  result query_exposuretime(double& value, int32_t) override {
    value = 1;
    return note("query_exposuretime");
  }
  result query_linerate(double& value, int32_t) override {
    value = 2;
    return note("query_linerate");
  }
  result query_linespeed(double& value, int32_t) override {
    value = 3;
    return note("query_linespeed");
  }
  result read_value_table(double&, int32_t, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }

 private:
  // The lock is not recursive, so callers must not hold `m_callsLock` when they log.
  result note(const std::string& name) {
    std::lock_guard<std::mutex> held(m_callsLock);
    m_calls.push_back(name);
    return ZYRA_OK;
  }
  // Logs before it decides, so a failing step is in the list as well. An empty `failingStep`
  // equals none of the names, and then every step succeeds.
  bool step(const std::string& name) {
    note(name).ignore();
    return name != failingStep;
  }
  result setter(const std::string& name) {
    note("set_" + name).ignore();
    return setterAnswer;
  }
  // Writes both masks as decimal numbers, so a raised exposure value reads "exposure:4:0". This
  // log takes no lock and is meant for refreshes that run on the test's own thread.
  result update(const std::string& name, const group_changes& c) {
    updates.push_back(name + ":" + std::to_string(c.values.value()) + ":" + std::to_string(c.attributes.value()));
    return ZYRA_OK;
  }

  // Mutable so that the const `calls` can lock it.
  mutable std::mutex m_callsLock;
  std::vector<std::string> m_calls;
};

}  // namespace zyra::test
