// The view of a camera that the module does not talk to: the grabber alone delivers its frames,
// and the view knows only the geometry and pixel layout the grabber must be set up for. That comes
// from a small table keyed by the camera kind, may be widened by "override.width", and the host
// may rewrite it through a private block; a second block sets the channel's serial port.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "bridge/grab_object.h"
#include "simpleviews/direct_private_blocks.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"

namespace zyra {

// How the channel's serial port is set.
enum class direct_serial : int32_t {
  private_block = 1,  // through the private serial block
  none = 2,           // the channel has no serial control
  keyed_row = 3,      // the geometry came from a keyed row: no serial settings, no buffer choice
};

// One geometry of the type table.
struct direct_type {
  int32_t key = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t taps = 1;
  int32_t tapLayout = 1;
  int32_t tapArrangement = 0;
  int32_t rowArrangement = 0;
  int32_t colorKind = 1;
  int32_t sensorKind = 1;
  int32_t grabberOption = 1;
};

class viewdirect final : public viewgrab {
 public:
  viewdirect() = default;
  ~viewdirect() override;

  result init_camera(const char* channelText);
  // The row of the kind and the registry's "override.width".
  void take_type(int32_t kind, uint32_t overrideWidth);

  result open(callback_fromview* owner) override;
  result setup_capture(int32_t kind, int32_t frames) override;
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result prepare_firetrigger() override;
  double get_frameperiod() override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;
  result set_datatype(uint32_t type) override;
  result set_readoutspeed(int32_t speed) override;
  result update_changedgroups() override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  bool is_triggersource_internal() override { return false; }
  bool is_triggersource_software() override { return false; }
  bool is_grabbertrigger() override { return true; }
  result init_propertylist() override;
  result set_outputdata_orientation(zyra_property* property, double value) override;
  result get_device_pixelformat(imageformat& format) override;

  // Geometry, in the order of the type table.
  int32_t m_typeKey = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;  // a line sensor's bundle height
  int32_t m_bitDepth = 0;
  int32_t m_offsetX = 0;
  int32_t m_offsetY = 0;
  int32_t m_tapCount = 0;
  int32_t m_tapLayout = 0;
  int32_t m_tapArrangement = 0;
  int32_t m_rowArrangement = 0;
  int32_t m_colorKind = 0;
  int32_t m_sensorKind = 0;
  int32_t m_grabberOption = 0;
  // The channel's serial port.
  int32_t m_serialBaud = 0;
  int32_t m_serialParity = 0;
  int32_t m_serialDataBits = 0;
  int32_t m_serialStopBits = 0;
  direct_serial m_serialMode = direct_serial::private_block;

 private:
  result update_primary_buffer(const group_changes& changes);
  result update_sensor_mode(const group_changes& changes);
  result update_orientation(const group_changes& changes);
  result update_subarray_group(const group_changes& changes);
  result update_image_attributes(const group_changes& changes);
  result update_record_sizes(const group_changes& changes);

  result set_sensor_value(zyra_property& property, uint32_t element, double value);
  result set_subarray_value(zyra_property& property, uint32_t element, double value);
  result set_system_value(zyra_property& property, uint32_t element, double value);
  result set_output_value(zyra_property& property, uint32_t element, double value);

  result write_geometry(std::span<uint8_t> block);
  result read_geometry(std::span<uint8_t> block);
  result write_serial(std::span<uint8_t> block);
  result read_serial(std::span<uint8_t> block);
  using geometry_values = std::array<int32_t, 12>;  // in the order of the geometry block
  bool geometry_acceptable(const geometry_values& proposed);

  imageformat device_format();
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }
  bool is_line_sensor() const { return m_sensorKind == 2; }

  static const group_updater_row<viewdirect> k_updaters[];
  static const group_setter_row<viewdirect> k_setters[];

  std::array<std::array<char, 32>, 5> m_identity{};
  friend std::span<const private_field> geometry_fields();
  friend std::span<const private_field> serial_fields();
};

// The view for the grab object, or none when the grabber cannot be attached.
std::unique_ptr<viewbase> viewdirect_create(const char* keyPath, grabbase3* grabber, const char* channelText,
                                            int32_t kind);

}  // namespace zyra
