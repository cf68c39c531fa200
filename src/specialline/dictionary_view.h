// The view of the register-command line cameras (Z50191-10C, -20C, -30C, -40C and Z50201-10C): a
// 2048 x 2048 sensor whose registers the model's dictionary reads and writes with short text
// commands on the grabber's serial line. The properties become dictionary operations; the full
// width is always read out, the lines by a vertical window, and three models bin 2 or 4.
#pragma once

#include <memory>
#include <string_view>

#include "base/sync_objects.h"
#include "bridge/grab_object.h"
#include "specialline/dictionary_models.h"
#include "specialline/view_common.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"

namespace zyra {

class viewdept43 final : public viewgrab {
 public:
  viewdept43();
  ~viewdept43() override;

  // Reads the identity, chooses the model's dictionary and binds its send routine; false for a
  // model of none of the five. Nothing goes to the camera.
  bool open_camera(std::string_view model);

  // Fixed answers and capture hooks.
  result prepare_firetrigger() override;
  void update_frametiming() override;
  double get_frameperiod() override;
  result get_timestamp_event(int32_t& event) override;
  result set_readoutspeed(int32_t speed) override;
  result update_capabilities() override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result init_propertylist() override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  bool get_correction_support(int32_t& bits) override;
  result set_interframe_alu(char function, bool on) override;
  result get_device_pixelformat(imageformat& format) override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;

  // Properties.
  result exec_textcommand(const char* command, char* reply, int32_t reply_size) override;
  result update_changedgroups() override;
  result query_propertyvalue(zyra_property* property, double& value, int32_t option) override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result update_systemalive(zyra_property* property) override;

  // Geometry.
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result apply_orientation(bool values, bool attributes) override;
  result set_outputdata_orientation(zyra_property* property, double value) override;

  COMMANDS_Z50191* dictionary() { return m_dictionary.get(); }

 private:
  // Group updaters, in the order they run.
  result update_readout_speed(const group_changes& changes);
  result update_trigger_group(const group_changes& changes);
  result update_exposure(const group_changes& changes);
  result update_temperature_and_gain(const group_changes& changes);
  result update_subarray_group(const group_changes& changes);
  result update_imageproc(const group_changes& changes);
  result update_frame_interval(const group_changes& changes);
  result update_imageformat_group(const group_changes& changes);
  result update_orientation(const group_changes& changes);
  result update_system(const group_changes& changes);

  // Writers by group.
  result set_sensor_mode(zyra_property& property, uint32_t element, double value);
  result set_trigger_property(zyra_property& property, uint32_t element, double value);
  result set_exposure(zyra_property& property, uint32_t element, double value);
  result set_gain(zyra_property& property, uint32_t element, double value);
  result set_subarray_property(zyra_property& property, uint32_t element, double value);
  result set_readout_speed(zyra_property& property, uint32_t element, double value);
  result set_imageproc(zyra_property& property, uint32_t element, double value);
  result set_orientation(zyra_property& property, uint32_t element, double value);
  result set_frame_interval(zyra_property& property, uint32_t element, double value);
  result set_pixel_type(zyra_property& property, uint32_t element, double value);
  result set_device_checked(zyra_property& property, uint32_t element, double value);

  // The camera's vertical window for SUBARRAY MODE ON: 0040 before 0050 when the start moves up.
  result write_window(int32_t vpos, int32_t vsize);
  // The subarray fits the limits at the binning.
  bool subarray_fits(int32_t hpos, int32_t hsize, int32_t vpos, int32_t vsize);
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  bool is_property(const zyra_property& property, uint32_t index);
  bool is_on(uint32_t index);
  int32_t binning();

  static const group_updater_row<viewdept43> k_updaters[];
  static const group_setter_row<viewdept43> k_setters[];

  std::unique_ptr<COMMANDS_Z50191> m_dictionary;
  syncMutex m_commandMutex;
  camera_texts m_texts;
};

// The view for the grab object and the model text, or none when the grabber cannot be attached or
// the model is none of the five.
std::unique_ptr<viewdept43> viewdept43_create(grabbase3* grabber, std::string_view model);

}  // namespace zyra
