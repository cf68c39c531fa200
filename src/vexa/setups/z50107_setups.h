// Setups of the Z50107-34 cooled cameras, whose firmware splits them into two generations at 2.5,
// and of the Z50113 TDI prototype.
#pragma once

#include "vexa/commands/camera_state.h"

namespace zyra {

void setup_Z50107_34(vexa_camstate& camera);     // types 112 and 113, told apart by the type code
void setup_Z50113_PROTO(vexa_camstate& camera);  // type 99

// The window of each readout period in which the newer Z50107-34 takes no command; none for a
// "Z50107-34WS" unit whose "INF" text names a head revision above 3.
frame_period_pattern z50107_period_pattern(const vexa_camstate& camera);

}  // namespace zyra
