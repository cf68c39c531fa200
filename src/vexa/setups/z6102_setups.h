// The Z6102 and Z6103 cameras with coefficient timing, the readout-period cameras Z6102-8x and
// Z6103-80, and the universal camera that offers no commands of its own.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z6102(vexa_camstate& camera);
// Z6102-8x and Z6103-80: the variant of the readout steps follows the model text.
void setup_Z6102_8x(vexa_camstate& camera);
void setup_universal(vexa_camstate& camera);
// The Z6102-52 models with the DS or the WD cooling.
void setup_Z6102_52(vexa_camstate& camera, bool ds_cooling);
void setup_Z6102_52_DS(vexa_camstate& camera);
void setup_Z6102_52_WD(vexa_camstate& camera);

}  // namespace zyra
