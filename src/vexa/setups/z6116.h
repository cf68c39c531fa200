// The Z6116 cameras: the frame that every Z6116 setup shares and the setups of the uncooled models.
// A model's caller sets the sensor size, the subarray classes, the capability bits and the mode
// pattern slots first; the frame reads them.
#pragma once

#include <cstdint>

#include "vexa/commands/camera_state.h"

namespace zyra {

// The horizontal and vertical subarray units are in pixels.
void setup_Z6116_common(vexa_camstate& camera, int32_t h_unit, int32_t v_unit);

void setup_Z6116_01(vexa_camstate& camera);                     // type 52
void setup_Z6116_0x5x(vexa_camstate& camera, int32_t variant);  // variants 2, 3, 50, 51
void setup_Z6116_02(vexa_camstate& camera);                     // type 53
void setup_Z6116_03(vexa_camstate& camera);                     // type 54
void setup_Z6116_50(vexa_camstate& camera);                     // type 64
void setup_Z6116_51(vexa_camstate& camera);                     // type 65
void setup_Z6116_11(vexa_camstate& camera);                     // type 55
void setup_Z6116_12(vexa_camstate& camera);                     // type 56

}  // namespace zyra
