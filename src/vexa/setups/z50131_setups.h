// Setups of the Z50131 cooled cameras: the -11 in its two firmware generations and the -51.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z50131_11v021(vexa_camstate& camera);  // type 114, firmware below 0.3
void setup_Z50131_11(vexa_camstate& camera);      // type 115
void setup_Z50131_51(vexa_camstate& camera);      // type 116

}  // namespace zyra
