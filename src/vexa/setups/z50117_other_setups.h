// Setups of the Z50117 cameras whose timing is a count grid of their own rather than the
// Z50117-22 line grid: the Z50117-10 family, the NZ1 and the -34C-01.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z50117_10(vexa_camstate& camera);   // type 100
void setup_Z50117NZ1(vexa_camstate& camera);   // type 109
void setup_Z50117_34C(vexa_camstate& camera);  // type 111

}  // namespace zyra
