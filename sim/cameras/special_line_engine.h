// The special-purpose serial cameras behind the seam of the camera engines: the text-command area
// camera, the sensor-command camera, the register-protocol line camera and the register dictionary
// camera, each run by its own simulated camera, behind one adapter. Their grabber keeps a small
// table of named parameters; a camera given another model text to answer names itself so on
// "?CAI T". Faults come from ZYRA_SIM_SPECIAL_FAULTS, register values of the register camera from
// ZYRA_SIM_SPECIAL_VALUES.
#pragma once

#include <memory>

#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

// The engines of a text-command, sensor-command, register-protocol and register dictionary camera,
// found by the row's name and model text; null for a camera no table has, or whose settings were
// refused.
std::unique_ptr<sim_camera_engine> make_special_text_engine(const engine_camera& camera,
                                                            const engine_settings& settings);
std::unique_ptr<sim_camera_engine> make_special_sensor_engine(const engine_camera& camera,
                                                              const engine_settings& settings);
std::unique_ptr<sim_camera_engine> make_special_register_engine(const engine_camera& camera,
                                                                const engine_settings& settings);
std::unique_ptr<sim_camera_engine> make_special_dictionary_engine(const engine_camera& camera,
                                                                  const engine_settings& settings);

}  // namespace zyra::sim
