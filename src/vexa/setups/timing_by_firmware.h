// The timing models that depend on what the camera reports after its setup: the firmware version
// of the Z50117-22 and Z50145 cameras picks the variant of their line grid, and the longest
// exposure that some cameras report bounds their model.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

// Replaces the timing model by the variant of the firmware in "VER"; a version without a variant
// keeps the model in place.
void select_timing_by_firmware(vexa_camstate& camera);

// Gives the model of the cameras whose longest exposure is reported the new maximum, in seconds.
void update_timing_maxexposure(vexa_camstate& camera, double max_exposure);

}  // namespace zyra
