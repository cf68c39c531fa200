// Setups of the Z50145 cameras: a 2048 x 2048 sCMOS head with a line-grid timing model, light-sheet
// ("L"), window ("W") and dual-exposure ("D") modes, output triggers on three connectors and the
// defect extraction commands. The head's option words "SSW/1" and "SSW/2", read at identification,
// tell which of its options it carries.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

// What every Z50145 camera shares.
void setup_Z50145(vexa_camstate& camera);
// Type 118: the shared setup between the firmware's lookup-table and mode-lock steps.
void setup_Z50145_fw(vexa_camstate& camera);
// Type 119, the Z50145-20C-60: the shared setup, then it is served as type 118.
void setup_Z50145_20C_60(vexa_camstate& camera);

}  // namespace zyra
