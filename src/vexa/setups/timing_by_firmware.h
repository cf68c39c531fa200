// The timing models that depend on what the camera reports after its setup: the firmware version
// of the Z50117-22 and Z50145 cameras picks the variant of their line grid.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

// Replaces the timing model by the variant of the firmware in "VER"; a version without a variant
// keeps the model in place.
void select_timing_by_firmware(vexa_camstate& camera);

}  // namespace zyra
