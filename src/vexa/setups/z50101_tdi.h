// The Z50101 TDI line cameras: most offer the TDI mode ("AMD" 'T') beside the normal mode, count
// their line period in timing clocks ("HLN") and, on the later models, calibrate background and
// shading on the camera.
#pragma once

#include <cstdint>

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_z50101_201(vexa_camstate& camera, int32_t type);  // types 81 and 83
void setup_z50101_201(vexa_camstate& camera);                // type 81
void setup_z50101_506early(vexa_camstate& camera);           // type 83: the Z50101-506 before firmware 1.1
void setup_z50101_520(vexa_camstate& camera);                // type 87
void setup_z50101_527(vexa_camstate& camera);                // type 88
void setup_z50101_528(vexa_camstate& camera);                // type 89
void setup_z50101_401(vexa_camstate& camera);                // type 90
void setup_z50101_401v090(vexa_camstate& camera);            // type 91
void setup_z50101_506(vexa_camstate& camera);                // type 92
void setup_z50101_701(vexa_camstate& camera);                // type 93
void setup_z50101_801(vexa_camstate& camera);                // type 94
void setup_z50101_a01(vexa_camstate& camera);                // type 95
void setup_z50101_c01(vexa_camstate& camera);                // type 96
void setup_z50101_e01(vexa_camstate& camera);                // type 97
void setup_z50101jig(vexa_camstate& camera);                 // type 98

}  // namespace zyra
