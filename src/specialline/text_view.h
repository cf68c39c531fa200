// The view of the text-command area camera (Z50186 and Z50192): a 320-pixel sensor read out in
// groups of three lines, set with short "Snn value" texts on the grabber's serial line. The
// command table holds what the camera accepted; the properties turn into its commands, each
// change applied with "S08 1", and the image region follows the table's start group and height.
#pragma once

#include <memory>
#include <string_view>

#include "base/sync_objects.h"
#include "bridge/grab_object.h"
#include "specialline/region_fit.h"
#include "specialline/text_commands.h"
#include "specialline/view_common.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"

namespace zyra {

class viewdept32 final : public viewgrab {
 public:
  viewdept32();
  ~viewdept32() override;

  // The view for the grab object and the model text, or none when the grabber cannot be attached.
  // Nothing goes to the camera until the view opens.
  static std::unique_ptr<viewdept32> create(grabbase3* grabber, std::string_view model);

  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result prepare_firetrigger() override;
  double get_frameperiod() override;
  result set_readoutspeed(int32_t speed) override;
  result exec_textcommand(const char* command, char* reply, int32_t reply_size) override;
  result update_changedgroups() override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result init_propertylist() override;
  result get_device_pixelformat(imageformat& format) override;
  // The module stamps the frames: the host's clock at the frame event the stamp ring was set up
  // for, and each frame numbered by its place among the capture's frames.
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result push_frameindex(int32_t index) override;

  // Programs the camera with its start values and takes the firmware version it reports.
  void viewdept32_apply_all();

  COMMANDS_Z50186* table() { return m_table.get(); }

 private:
  // Group updaters.
  result update_lists(const group_changes& changes);
  result update_exposure(const group_changes& changes);
  result update_gain(const group_changes& changes);
  result update_subarray(const group_changes& changes);
  result update_timing(const group_changes& changes);
  result update_image(const group_changes& changes);
  result update_system(const group_changes& changes);
  result update_dcg(const group_changes& changes);

  // Writers by group.
  result set_sensor_mode(zyra_property& property, uint32_t element, double value);
  result set_trigger(zyra_property& property, uint32_t element, double value);
  result set_exposure(zyra_property& property, uint32_t element, double value);
  result set_gain(zyra_property& property, uint32_t element, double value);
  result set_subarray(zyra_property& property, uint32_t element, double value);
  result set_timing(zyra_property& property, uint32_t element, double value);
  result set_dcg(zyra_property& property, uint32_t element, double value);

  // "S10" from the shutter, trigger and ramp settings, then apply.
  result apply_flag_rule();
  // Stores the value and sends the flag byte it gives; the value goes back when that is refused.
  result store_with_flag_rule(zyra_property& property, double value);
  // "S31" and "S09" from the sensor mode and the subarray, in the order that keeps the window on
  // the sensor, then apply.
  result apply_subarray_rule();
  // One command then "S08 1"; false when the command was refused.
  bool set_and_apply(text_cmd cmd, int32_t value);
  void apply();

  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  bool is_on(uint32_t index);
  bool is_property(const zyra_property& property, uint32_t index);
  // ZYRAERR_BUSY while capturing, ZYRAERR_NOTSTABLE while prepared; a status that cannot be read
  // answers its own code.
  result check_capture_idle();

  static const group_updater_row<viewdept32> k_updaters[];
  static const group_setter_row<viewdept32> k_setters[];

  std::unique_ptr<COMMANDS_Z50186> m_table;
  syncMutex m_commandMutex;
  camera_texts m_texts;
};

}  // namespace zyra
