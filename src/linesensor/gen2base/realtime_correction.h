// The rule both line-sensor families share for their cameras' real-time gain correction: it
// corrects the dark-subtracted, shading-corrected image, so it counts only while both are on.
#pragma once

#include "viewcore/property_table.h"

namespace zyra {

// SUBTRACT and SHADING CORRECTION are both readable and ON.
bool realtime_correction_in_effect(const property_table& table);

}  // namespace zyra
