// The Z6101-95 cameras and their Z6105 and Z6113 relatives: frame-and-shutter counts ("FBL",
// "SHT", "EST") on a shared frame, the Z6113 and Z6118 line of models built on it.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

// The frame of the count-exposure cameras. The timing model must be in place: the count ranges
// come from it.
void setup_Z6101_common(vexa_camstate& camera);

void setup_Z6101_95(vexa_camstate& camera);
// The NR models; the SC variant bins by the camera's own list.
void setup_Z6101_95NR(vexa_camstate& camera);
void setup_Z6101_95NRK(vexa_camstate& camera);
// The ER models; the letters after "ER" in the model text name their options.
void setup_Z6101_95ER(vexa_camstate& camera);
void setup_Z6101_95E03(vexa_camstate& camera);
void setup_Z6101_95HR(vexa_camstate& camera);
void setup_Z6101_95ERSP1(vexa_camstate& camera);
void setup_Z6105(vexa_camstate& camera);
void setup_Z6105_10(vexa_camstate& camera);

// The frame of the Z6113 models, on top of the Z6101 frame.
void setup_Z6113_common(vexa_camstate& camera);

void setup_Z6113(vexa_camstate& camera);
void setup_Z6113_01(vexa_camstate& camera);
void setup_Z6113_00C(vexa_camstate& camera);
void setup_Z6113_53(vexa_camstate& camera);
void setup_Z6113_50C(vexa_camstate& camera);
void setup_Z6113_16C(vexa_camstate& camera);
void setup_Z6113_forQRT(vexa_camstate& camera);
void setup_Z6118(vexa_camstate& camera);

}  // namespace zyra
