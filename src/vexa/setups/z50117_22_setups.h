// Setups of the Z50117-22 sCMOS cameras and their relatives. The type-102 setup derives a whole
// camera generation from the firmware text: its timing variant, the exposure range, the
// acquisition modes offered and their patterns. The -58, -63 and -33/-34 heads are fixed
// versions of the same frame.
#pragma once

#include <string_view>

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z50117_22(vexa_camstate& camera);     // type 102
void setup_Z50117_22C58(vexa_camstate& camera);  // type 104
void setup_Z50117_22C63(vexa_camstate& camera);  // type 105
void setup_Z50117_33(vexa_camstate& camera);     // type 106
void setup_Z50117_34(vexa_camstate& camera);     // types 107 and 108

// True when the firmware text begins with "2.72" or "3.10", letter case aside.
bool is_firmware_272_or_310(const vexa_camstate& camera);
// True when the firmware text begins with the four characters of the release, letter case aside.
bool firmware_is(const vexa_camstate& camera, std::string_view release);

}  // namespace zyra
