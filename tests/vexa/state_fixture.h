// Switching commands of a camera state on for a test: a range or letters, and the value the
// camera reported.
#pragma once

#include <string_view>

#include "vexa/commands/camera_state.h"

namespace zyra {

inline void give(cmd_long& command, int32_t min, int32_t max, int32_t step, int32_t value) {
  command.set_range(min, max, step, value);
  command.store_value(value);
}

inline void give(cmd_char& command, std::string_view letters, char value) {
  command.allow_letters(letters);
  command.store_value(value);
}

inline void give(cmd_real& command, double min, double max, double step, double value) {
  command.set_range(min, max, step);
  command.store_value(value);
}

// A subarray that reaches past the sensor: the camera state then gives no readout area.
inline void leave_the_sensor(vexa_camstate& camera) {
  camera.m_cmdSAR.m_state.set(cmd_state::writable);
  camera.m_cmdSAR.store_values({.hpos = camera.m_sensorWidth, .vpos = 0, .hsize = 8, .vsize = 8});
}

}  // namespace zyra
