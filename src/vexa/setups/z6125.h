// The Z6125 cameras: a 640 x 512 (or 513) or a 1000 x 1000 sensor with a normal and a "D" sensor
// mode, a temperature readout and, on some models, sub-array readout.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_z6125_69(vexa_camstate& camera);  // type 79: Z6125-69, Z6125-7A
void setup_z6125_49(vexa_camstate& camera);  // type 80

}  // namespace zyra
