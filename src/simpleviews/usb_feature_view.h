// The view of a USB camera whose bridge library does all the camera talk: it hands over the
// identity texts, a small geometry block and two numbered features, exposure and gain, read and
// written as real values. Everything else is fixed: one sensor mode, one trigger setting, binning
// 1 and 16-bit monochrome data. Some models cannot take a few exposure times; the view steps past
// them. The subarray moves in units of at least 8 pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "bridge/grab_object.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/fixed_sensor.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

// The bridge's numbers of the two features.
inline constexpr int32_t IUSB_FEATURE_GAIN = 2;
inline constexpr int32_t IUSB_FEATURE_EXPOSURE = 14;

// What the bridge says of a feature.
struct usb_feature_attributes {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

class view_iusb final : public viewgrab {
 public:
  view_iusb();
  ~view_iusb() override;

  // Identity, the model's skip table, the property level and the sensor geometry. False when the
  // geometry gives no frame the module could size.
  bool open_camera(const char* keyPath);

  result open(callback_fromview* owner) override;
  result close(bool force) override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result prepare_firetrigger() override;
  double get_frameperiod() override;
  bool is_freerun() override;
  result set_datatype(uint32_t type) override;
  result set_readoutspeed(int32_t speed) override;
  result update_changedgroups() override;
  result update_pixeltype_values(bool set_value, bool rebuild_list) override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result init_propertylist() override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result set_frameeventmode(int32_t mode) override;
  int32_t get_frameeventmode() override;
  result get_device_pixelformat(imageformat& format) override;

  int32_t m_bitDepth = 0;  // of the camera's output, from the geometry block
  int32_t m_width = 0;     // sensor pixels, from the geometry block
  int32_t m_height = 0;
  int32_t m_subarrayUnit = 0;      // smallest subarray step, in pixels
  bool m_hasSubarrayUnit = false;  // the limits are widened to steps of at least that unit
  std::span<const double> m_exposureSkipList;

 private:
  void settle_api_level(const char* keyPath);
  bool read_geometry();
  void reset_features();

  // Group updaters.
  result update_sensor_mode_group(const group_changes& changes);
  result update_trigger_group(const group_changes& changes);
  result update_exposure_group(const group_changes& changes);
  result update_gain_group(const group_changes& changes);
  result update_subarray_group(const group_changes& changes);
  result update_image_attributes(const group_changes& changes);
  result update_record_sizes(const group_changes& changes);
  // A feature's attributes onto its property, then its value when asked.
  void refresh_feature(int32_t feature, zyra_property& property, const group_changes& changes, bool integral);

  // Writers by group.
  result set_fixed_choice(zyra_property& property, uint32_t element, double value);
  result set_exposure(zyra_property& property, uint32_t element, double value);
  result set_gain(zyra_property& property, uint32_t element, double value);
  result set_subarray_value(zyra_property& property, uint32_t element, double value);
  double skip_exposure(double seconds, double step) const;

  binning_pair current_binning();
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }

  static const group_updater_row<view_iusb> k_updaters[];
  static const group_setter_row<view_iusb> k_setters[];

  view_identity m_identity;
};

// The view of the grab object's camera, or none when it cannot be attached or opened. `keyPath`
// is the channel's registry key, or null.
std::unique_ptr<viewbase> view_iusb_create(grabbase3* grabber, const char* keyPath);

}  // namespace zyra
