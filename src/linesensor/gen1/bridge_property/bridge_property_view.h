// The view of a camera whose bridge carries every feature itself: the view names the host's
// property id in each bridge request (its range and default, or its value), and one bridge item
// gives the sensor's size and window steps. The camera has one sensor mode (AREA), the internal
// trigger only, binning 1, a subarray, exposure, contrast, a defect-correction switch, its sensor
// temperature and 14-bit data in 16-bit samples. Some models cannot take a few exposure times; the
// view steps past them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "bridge/grab_object.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

// The window the bridge allows at one binning: the sensor's size and the steps of position and
// size on each axis.
struct bridge_geometry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t hPositionStep = 0;
  int32_t vPositionStep = 0;
  int32_t hSizeStep = 0;
  int32_t vSizeStep = 0;
};

// A feature's range and default as the bridge reports it.
struct bridge_property_range {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

class view_bridge_property final : public viewgrab {
 public:
  static constexpr int32_t k_bitsPerChannel = 14;

  view_bridge_property();
  ~view_bridge_property() override;

  // Identity, the model's excluded exposure times, the property level and the fixed attributes.
  // Opening and closing are the grabber view's own.
  bool open_camera(const char* keyPath);

  result init_propertylist() override;
  result update_changedgroups() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result get_device_pixelformat(imageformat& format) override;
  result update_capabilities() override;
  result update_pixeltype_values(bool set_value, bool rebuild_list) override;
  result prepare_firetrigger() override;
  double get_frameperiod() override;
  result set_readoutspeed(int32_t speed) override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result reread_correction_status(zyra_property* property) override;

  // The bridge's window at a binning; none when the item fails or gives no sensor.
  std::optional<bridge_geometry> read_geometry(int32_t binning);
  // An excluded exposure time is moved one step up.
  double skip_exposure(double seconds, double step) const;

  std::span<const double> m_exposureExclusions;
  int64_t m_temperatureReadMs = 0;
  bool m_temperatureRead = false;

 private:
  std::optional<bridge_property_range> property_range(uint32_t id);
  std::optional<double> property_value(uint32_t id);
  void settle_api_level(const char* keyPath);
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  int32_t binning() const;
  int32_t value_of_device(uint32_t index) const;

  result update_sensor_mode(const group_changes& changes);
  result update_trigger(const group_changes& changes);
  result update_exposure(const group_changes& changes);
  result update_temperature(const group_changes& changes);
  result update_contrast(const group_changes& changes);
  result update_subarray(const group_changes& changes);
  result update_defect_correction(const group_changes& changes);
  result update_image_format(const group_changes& changes);

  result set_fixed(zyra_property& property, uint32_t element, double value);
  result set_exposure(zyra_property& property, uint32_t element, double value);
  result set_contrast(zyra_property& property, uint32_t element, double value);
  result set_subarray(zyra_property& property, uint32_t element, double value);
  result set_defect_correction(zyra_property& property, uint32_t element, double value);

  static const group_updater_row<view_bridge_property> k_updaters[];
  static const group_setter_row<view_bridge_property> k_setters[];

  view_identity m_identity;
};

// The view of the grab object's camera, or none when it cannot be attached or opened. `keyPath`
// is the channel's registry key, or null.
std::unique_ptr<viewbase> view_bridge_property_create(const char* keyPath, grabbase3* grabber);

}  // namespace zyra
