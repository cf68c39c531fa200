// Between the host's region and binning and the panel's readout commands: the two window
// calculations of the window commands, the return to the full-frame readout after a binning
// change, and the binning that the readout commands and switches make.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "flatpanel/command_transport.h"
#include "flatpanel/models/sensor_model.h"

namespace zyra {

// What the window operations read and write of the view's properties.
class readout_properties {
 public:
  virtual int32_t binning_value() = 0;      // BINNING
  virtual int32_t sensor_mode_value() = 0;  // SENSOR MODE
  virtual bool is_building() = 0;           // the property list is being built
  virtual void set_subarray_off() = 0;      // SUBARRAY MODE OFF, nothing sent

 protected:
  ~readout_properties() = default;
};

// Host SENSOR MODE values.
inline constexpr int32_t k_mode_area = 1;
inline constexpr int32_t k_mode_partial_area = 6;
inline constexpr int32_t k_mode_panoramic = 11;

// The sensor types whose binning the camera's own vertical binning command makes.
inline constexpr int32_t k_type_vertical_binning_a = 181;
inline constexpr int32_t k_type_vertical_binning_b = 202;
inline constexpr int32_t k_type_four_modes = 206;

// The two sensors whose binning switch takes the horizontal factor and SVB the vertical one.
inline bool is_vertical_binning_type(int32_t type) {
  return type == k_type_vertical_binning_a || type == k_type_vertical_binning_b;
}

// The readout's letters of SMD.
namespace smd_letter {
inline constexpr char normal = 'N';
inline constexpr char area = 'A';
inline constexpr char summed = 'S';
inline constexpr char window = 'W';
}  // namespace smd_letter

// The switch whose code and state the binning follows.
inline constexpr int32_t k_binning_switch = 2;

// The grabber's binning item for the sensor's binning switch: 2 when the switch selects the binned
// readout, else 1.
inline int32_t grabber_binning_item(const fpssensorinfo& sensor) {
  return sensor.get_switchstate(k_binning_switch) == 1 ? 2 : 1;
}

// The ends of a frame command's range; 0 without one.
int32_t range_min(const fcmd_long& command);
int32_t range_max(const fcmd_long& command);
// The widest window a window command allows: both offsets at their minimum, the first size at its
// maximum, the second at its minimum; and the smallest, every entry at its minimum.
fps_window widest_window(const fcmd_FDHV& command);
fps_window smallest_window(const fcmd_FDHV& command);

// FDH for a region of the sensor: both offsets past the left margin, both sizes the width.
result calc_fdh_window(const fpssensorinfo& sensor, int32_t x, int32_t width, fps_window& window);
// FDV for a region of a sensor read from its middle line towards the top and the bottom.
result calc_fdv_window(const fpssensorinfo& sensor, int32_t y, int32_t height, fps_window& window);
// Puts the panel back to its full-frame readout after a binning change.
result restore_fps_fullframe(fpssensorinfo& sensor, fps_transport& transport, readout_properties& properties);
// The binning code that the readout commands and switches make; at least 1. A type-206 sensor
// binned in its readout leaves `code` as it was.
void get_fps_binning(const fpssensorinfo& sensor, readout_properties& properties, int32_t& code);

}  // namespace zyra
