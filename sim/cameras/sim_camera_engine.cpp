/*
 * Fallback behaviour for camera families that override nothing, built on the sensor geometry
 * stored at construction.
 */
#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

command_answer sim_camera_engine::answer(std::string_view) { return {}; }

int32_t sim_camera_engine::read_register(uint64_t, uint32_t&) { return ZYRAERR_NOTSUPPORT; }

int32_t sim_camera_engine::write_register(uint64_t, uint32_t) { return ZYRA_OK; }

// Ignores the requested region lines: the height stays the full sensor's.
std::optional<camera_frames> sim_camera_engine::frames(int32_t) const { return m_sensor; }

}  // namespace zyra::sim
