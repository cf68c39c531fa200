// The camera view of a sensor whose bridge describes it: a camera-information record and a
// description text tell the sensor's size, depth, triggers, readouts and limits, and every setting
// travels as a bridge item. Flat panels and X-ray line sensors whose grabber takes no serial
// commands come this way.
//
// Host requests run under the view mutex; the view keeps no thread of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "flatpanel/described/camera_record.h"
#include "flatpanel/described/description_parser.h"
#include "flatpanel/described/trigger_codes.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"

namespace zyra {

class qRegistry;

class view_arpapi final : public viewgrab {
 public:
  static constexpr std::size_t k_most_frames = 16;  // exposures kept for a multi-frame trigger
  static constexpr int32_t k_most_lut_pages = 256;

  view_arpapi();
  ~view_arpapi() override;

  // The view of the described sensor on the channel, or none.
  static std::unique_ptr<view_arpapi> create(const char* keyPath, grabbase3* grabber);
  // Reads the record and description and sets up every property; false when the bridge gives
  // neither or the record holds no sensor.
  bool open_camera(const char* keyPath);

  // ---- Lifecycle ----
  result open(callback_fromview* owner) override;
  result close(bool force) override;
  result init_propertylist() override;

  // ---- Properties ----
  result update_changedgroups() override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result query_propertyvalue(zyra_property* property, double& value, int32_t option) override;
  result set_imageproc_property(zyra_property* property, double value) override;
  result reread_correction_status(zyra_property* property) override;
  void parse_device_description(const char* description) override;
  void update_exposure_limits() override;

  // ---- Geometry ----
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result get_device_pixelformat(imageformat& format) override;
  bool rounds_up_partialbin() override { return m_roundUpPartialBin; }

  // ---- Older calls and capture ----
  result set_datatype(uint32_t type) override;
  result set_readoutspeed(int32_t speed) override;
  result setup_capture(int32_t kind, int32_t frames) override;
  result prepare_firetrigger() override { return 1; }
  double get_frameperiod() override { return 0; }
  result get_timestamp_event(int32_t& event) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result set_frameeventmode(int32_t) override { return 0; }
  int32_t get_frameeventmode() override { return 0; }

  // The trigger code for the current mode's trio; `trio.active` may be adjusted.
  int32_t code_for(trigger_trio& trio) const;
  int32_t trigger_code() const { return m_triggerCode; }
  const camera_description& description() const { return m_description; }
  int32_t bit_depth() const { return m_bitDepth; }
  int32_t multiline_count() const { return m_multilineCount; }
  const std::array<int32_t, 4>& region() const { return m_region; }

 private:
  struct setting_attr {
    bool valid = false;
    int32_t min = 0;
    int32_t max = 0;
    int32_t initial = 0;
    int32_t step = 0;
  };
  struct window {
    int32_t y = 0;
    int32_t height = 0;
  };

  zyra_property& property_at(uint32_t index) const { return *m_properties.device(index); }
  int32_t value_of(uint32_t index) const;
  int32_t sensor_mode() const { return value_of(prop_index::sensor_mode); }
  bool in_area() const { return sensor_mode() == propvalue::sensor_mode::area; }
  bool in_tdi() const { return sensor_mode() == propvalue::sensor_mode::tdi; }

  // Opening.
  void take_identity(const camera_description& description);
  void set_up_cooling(qRegistry* key);
  void apply_builtin_rules(const builtin_description& builtin);
  void read_registry_options(qRegistry& key);
  void set_up_capability_words();
  void set_up_triggers(qRegistry* key);
  void set_up_geometry();
  void set_up_exposure();
  void read_bridge_settings();
  void build_sensor_modes();

  // Groups.
  void update_sensormode_group(const group_changes& changes);
  void update_trigger_group(const group_changes& changes);
  void update_exposure_group(const group_changes& changes);
  void update_contrast_group(const group_changes& changes);
  void update_temperature_group(const group_changes& changes);
  void update_binning_group(const group_changes& changes);
  void update_lut_group(const group_changes& changes);
  void update_system_group(const group_changes& changes);
  void update_imageformat_group();
  void publish_list_if_any(zyra_property& property, const std::vector<int32_t>& values);

  // Setters.
  result set_sensormode(zyra_property& property, uint32_t element, double value);
  result set_trigger(zyra_property& property, uint32_t element, double value);
  result set_exposure(zyra_property& property, uint32_t element, double value);
  result set_lut(zyra_property& property, uint32_t element, double value);
  result set_temperature(zyra_property& property, uint32_t element, double value);
  result set_contrast(zyra_property& property, uint32_t element, double value);
  result set_binning_factor(zyra_property& property, uint32_t element, double value);
  result apply_trigger_code(int32_t code);
  trigger_trio& remembered_trio() { return in_tdi() ? m_tdiTrigger : m_areaTrigger; }
  void read_trio_into(trigger_trio& trio) const;
  void write_trio(const trigger_trio& trio);
  bool select_bitdepth(int32_t depth);
  result rounded_exposure(double& value, int32_t option);

  static const group_setter_row<view_arpapi> k_setters[];

  // Regions.
  bool is_inside_window(const std::array<int32_t, 4>& region) const;
  bool window_region(std::array<int32_t, 4>& region) const;
  void widen_to_window(std::array<int32_t, 4>& region, int32_t binning) const;
  void send_region();

  int32_t m_bridgeBinH = 1;
  int32_t m_bridgeBinV = 1;
  int32_t m_binH = 1;
  int32_t m_binV = 1;
  int32_t m_lineBundleLimit = 0;
  std::array<int32_t, 4> m_region{};
  int32_t m_triggerCode = 1;
  int32_t m_multilineCount = 0;
  int32_t m_multilineOffset = 0;
  trigger_trio m_tdiTrigger{.active = propvalue::trigger_active::syncreadout};
  trigger_trio m_areaTrigger;
  bool m_multiFrameSelected = false;
  int32_t m_bitDepth = 0;
  uint32_t m_exposureCaps = 0;
  bool m_bridgeRoundsExposure = false;  // the exposure setter lets the bridge round the value
  std::array<window, 8> m_windows{};
  int32_t m_windowCount = 0;
  flags<described_rule> m_rules;
  bool m_unlimitedBinning = false;
  bool m_multilineSwitch = false;
  bool m_currentTemperature = false;
  int32_t m_hUnit = 1;
  int32_t m_vUnit = 1;
  int32_t m_multiFrameMax = 0;
  int32_t m_lutPages = 0;
  bool m_roundUpPartialBin = false;
  device_description m_parsed;
  exposure_limits m_exposure;           // what the descriptions and the bridge allow
  exposure_limits m_exposureEffective;  // what the bridge took of them
  int32_t m_sensorBits = 0;
  uint32_t m_bitDepthMask = 0;
  camera_record m_record;
  camera_description m_description;
  std::array<char, 64> m_driverVersion{};
  std::array<char, 16> m_cameraVersion{};
  std::array<char, 64> m_vendor{};
  std::array<char, 128> m_model{};
  std::array<char, 32> m_cameraId{};
  bool m_mosaic = false;
  uint32_t m_triggerCaps = 0;
  uint32_t m_tdiTriggerCaps = 0;
  uint32_t m_lineTriggerCaps = 0;
  int32_t m_multilineMax = 0;
  int32_t m_multilineRegions = 0;
  int32_t m_multiFrameCount = 1;
  std::array<double, k_most_frames> m_frameExposure{};
  setting_attr m_gainAttr;
  setting_attr m_offsetAttr;
  setting_attr m_setting24Attr;
  struct bundle_height {
    int32_t min = 1;
    int32_t max = 1024;
    int32_t initial = 128;
    int32_t current = 128;
  } m_bundleHeight;
  uint32_t m_binningCapsAtOpen = 0;  // BINNING's codes, kept apart from the word the host reads
};

std::unique_ptr<viewbase> view_arpapi_create(const char* keyPath, grabbase3* grabber);

}  // namespace zyra
