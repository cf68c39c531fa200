// The Z6121 two-tap cameras, the Z6123 cameras and the two grabber boards that answer as VEXA
// cameras. The Z6121 setups share one frame; their tables and clocks follow model and firmware.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z6121_0xx(vexa_camstate& camera);  // type 71
void setup_Z6121_1xx(vexa_camstate& camera);  // type 72
void setup_Z6121_2xx(vexa_camstate& camera);  // type 73
void setup_Z6121_5xx(vexa_camstate& camera);  // type 74
void setup_board(vexa_camstate& camera);      // types 75 and 76
void setup_Z6123(vexa_camstate& camera);      // type 77
void setup_Z6123_900(vexa_camstate& camera);  // type 78
// What the four Z6121 setups share; it reads the sensor size and the vertical subarray class.
void setup_Z6121_common(vexa_camstate& camera);

}  // namespace zyra
