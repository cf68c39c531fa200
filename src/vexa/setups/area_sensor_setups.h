// Setups of the current area- and line-sensor cameras whose timing is a formula or a short table:
// the 16-megapixel TEM camera, the Z50143, the Z50155, Z50172, Z50177, Z50178 and Z50204 heads,
// the line-camera demonstration unit, the standard TDI jig and the view's fake camera.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_16MTEMCCD(vexa_camstate& camera);    // type 110
void setup_Z50143(vexa_camstate& camera);       // type 117
void setup_standardtdi(vexa_camstate& camera);  // type 120, the Z50153-JIG01
void setup_Z50155_01(vexa_camstate& camera);    // types 121 and 122, told apart by the type code
void setup_Z50155_02(vexa_camstate& camera);    // type 123
void setup_Z50172(vexa_camstate& camera);       // type 124
void setup_Y50211demo(vexa_camstate& camera);   // type 125
void setup_Z50204(vexa_camstate& camera);       // type 126
void setup_Z50177_50E(vexa_camstate& camera);   // type 137
void setup_Z50177_51E(vexa_camstate& camera);   // type 138
void setup_Z50178(vexa_camstate& camera);       // type 139
void setup_fake(vexa_camstate& camera);         // type 145

}  // namespace zyra
