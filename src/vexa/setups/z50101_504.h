// The Z50101-504 group: TDI line cameras of 64 or 128 stages with a line readout and an area
// readout ("SMD" 'A'). Each type presets its sensor and line constants, runs the group's base
// setup and then adds what differs.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_z50101_504(vexa_camstate& camera);  // type 82
void setup_z50101_510(vexa_camstate& camera);  // type 84
void setup_z50101_515(vexa_camstate& camera);  // type 85
void setup_z50101_518(vexa_camstate& camera);  // type 86
// What the four share; it reads the preset height and bit depth.
void setup_z50101_504base(vexa_camstate& camera);

}  // namespace zyra
