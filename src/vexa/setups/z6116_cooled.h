// The cooled Z6116 cameras with 16-bit output: the scan-speed models, whose timing follows the
// amplifier and speed letters, the line-mode and start-trigger models, and the Z6116-54.
#pragma once

#include <cstdint>

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z6116_13(vexa_camstate& camera, int32_t variant);  // types 57 (variant 1) and 58 (variant 2)
void setup_Z6116_13(vexa_camstate& camera);                   // type 57
void setup_Z6116_13v2(vexa_camstate& camera);                 // type 58: firmware from 2.0
void setup_Z6116_14(vexa_camstate& camera);                   // type 59
void setup_Z6116_14S(vexa_camstate& camera);                  // type 60
void setup_Z6116_15S(vexa_camstate& camera);                  // type 61
void setup_Z6116_16(vexa_camstate& camera);                   // type 62
void setup_Z6116_23(vexa_camstate& camera);                   // type 63
void setup_Z6116_54(vexa_camstate& camera);                   // type 66
void setup_Z6116_56(vexa_camstate& camera);                   // type 67

}  // namespace zyra
