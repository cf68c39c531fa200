// Setups of the older VGA-class cameras and their relatives: shutter-only and free-running heads
// whose timing is a short table or a fixed frame, the Z6104 family with its optional vertical
// regions, and the Z6106 colour head with its line-capable variant.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z6110_30(vexa_camstate& camera);  // type 40
void setup_Z6110_20(vexa_camstate& camera);  // type 39
void setup_Z6110_10(vexa_camstate& camera);  // type 38
void setup_Z6104(vexa_camstate& camera);     // types 32 to 34
void setup_Z6106(vexa_camstate& camera);     // type 37

}  // namespace zyra
