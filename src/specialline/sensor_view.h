// The view of the sensor-command camera (CMOS-AIS-001). The camera object holds the camera's
// commands; the view carries them to the camera, binds the catalogue properties to them through a
// setter per property, runs the camera object's group hooks when changes are applied, starts and
// stops acquisition and passes host texts through.
#pragma once

#include <memory>
#include <string_view>

#include "base/sync_objects.h"
#include "bridge/grab_object.h"
#include "specialline/sensor_camera.h"
#include "specialline/view_common.h"
#include "viewcore/grab_view.h"
#include "viewcore/property.h"

namespace zyra {

// A property that carries the setter of the command it is bound to.
class sensor_propcmd : public zyra_propcmd {
 public:
  sensor_propcmd() = default;
  void assign(const zyra_property& other) override;
  property_setter m_setter = nullptr;
};

class view_cmd final : public viewgrab {
 public:
  view_cmd();
  ~view_cmd() override;

  // The view for the grab object, the camera's model text and its sensor code; none for another
  // model or sensor, or when the camera cannot be programmed. The camera is programmed here.
  static std::unique_ptr<view_cmd> create(grabbase3* grabber, std::string_view model, std::string_view sensorCode);

  std::unique_ptr<zyra_property> new_propcmd(const zyra_propdef& description) override;
  std::unique_ptr<zyra_property> new_empty_propcmd() override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result prepare_firetrigger() override;
  double get_frameperiod() override;
  result set_readoutspeed(int32_t speed) override;
  result exec_textcommand(const char* command, char* reply, int32_t reply_size) override;
  result init_propertylist() override;
  result update_changedgroups() override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result get_device_pixelformat(imageformat& format) override;
  // The module stamps the frames: the host's clock at the frame event the stamp ring was set up
  // for, and each frame numbered by its place among the capture's frames.
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result push_frameindex(int32_t index) override;
  // An error line of the camera: "E0" a cooling trouble, "E8" a temperature trouble, another
  // "E" and a digit an unexpected handshake; 1 for any other line.
  virtual result check_errorreply(std::string_view reply);

  // The exchanges the camera object runs.
  bool send_command(result& answer, command& cmd, std::string_view text);
  result set_long_command(cmd_long& cmd, int32_t value);
  result set_char_command(cmd_char& cmd, int32_t letter);
  result set_real_command(cmd_real& cmd, double value);
  result query_command_range(command& cmd);
  // One line and its reply under the command mutex.
  result exchange(std::string_view text, std::span<char> reply);

  // Property binding by catalogue index.
  result update_property_attribute(uint32_t index, const command& cmd, property_setter setter);
  result update_property_from_char(uint32_t index, const cmd_char& cmd, std::span<const cmdcharvalue> table);
  result update_property_from_long(uint32_t index, const cmd_long& cmd);
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }

  camera_base* camera() { return m_camera.get(); }

 private:
  // The image format group, run through the camera object's hook.
  friend class camera_base;
  template <class Command, class Value>
  result store_and_send(Command& cmd, Value value, Value before);
  result update_image_group(result running, flags<prop_group> values, flags<prop_group> attributes);

  syncMutex m_commandMutex;
  std::unique_ptr<camera_base> m_camera;
  camera_texts m_texts;
};

}  // namespace zyra
