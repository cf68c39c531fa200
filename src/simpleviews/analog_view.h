// The view of an analog video camera behind a frame grabber. The module cannot talk to such a
// camera: it shows a fixed 640 x 480 image of 10 bits at the video frame time, whose exposure is
// that frame time, with fixed trigger settings and binning 1. Only the subarray changes, and the
// grabber cuts it out. The identity texts come from the bridge.
#pragma once

#include <memory>

#include "bridge/grab_object.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/fixed_sensor.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

class viewanalog final : public viewgrab {
 public:
  viewanalog() = default;
  ~viewanalog() override;

  // Reads the identity texts from the attached grabber.
  void init_identity();

  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result prepare_firetrigger() override;
  double get_frameperiod() override;
  result set_readoutspeed(int32_t speed) override;
  result update_changedgroups() override;
  result update_pixeltype_values(bool set_value, bool rebuild_list) override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result init_propertylist() override;
  result get_device_pixelformat(imageformat& format) override;

  // The subarray fits the sensor; hands back the subarray in binned pixels.
  bool check_subarray(subarray_rect& binned);

  static constexpr fixed_sensor k_sensor{.width = 640, .height = 480, .bitDepth = 10};
  static constexpr double k_frameTime = 0.0333667;  // seconds, of the video signal

 private:
  // Group updaters.
  result update_trigger_group(const group_changes& changes);
  result update_subarray_group(const group_changes& changes);
  result update_exposure_group(const group_changes& changes);
  result update_image_group(const group_changes& changes);
  result update_record_sizes(const group_changes& changes);
  void publish_sensor_mode();

  // Writers by group.
  result set_trigger_value(zyra_property& property, uint32_t element, double value);
  result set_subarray_value(zyra_property& property, uint32_t element, double value);
  result set_output_value(zyra_property& property, uint32_t element, double value);

  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }

  static const group_updater_row<viewanalog> k_updaters[];
  static const group_setter_row<viewanalog> k_setters[];
  binning_pair current_binning();

  view_identity m_identity;
};

// The view for the grab object, or none when the grabber cannot be attached.
std::unique_ptr<viewbase> viewanalog_create(grabbase3* grabber);

}  // namespace zyra
