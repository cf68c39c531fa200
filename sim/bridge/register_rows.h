// The simulated register cameras' rows, which the simulator's model list takes in.
#pragma once

#include <vector>

#include "sim/bridge/sim_models.h"

namespace zyra::sim {

// One row for each IIDC2 register camera of both generations, and the replaying cameras.
std::vector<sim_model> iidc2_rows();
// One row for each IIDC model text, and the replaying camera.
void add_iidc_cameras(std::vector<sim_model>& rows);

}  // namespace zyra::sim
