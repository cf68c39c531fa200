// The Z6115 area cameras with their line-mode (TDI) option, and the Z6120.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z6115(vexa_camstate& camera);       // type 49
void setup_Z6115_0586(vexa_camstate& camera);  // type 50
void setup_Z6115_53C(vexa_camstate& camera);   // type 51
void setup_Z6120(vexa_camstate& camera);       // type 70

}  // namespace zyra
