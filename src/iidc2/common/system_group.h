// The system group of every IIDC2 view: what describes the camera as a measuring system (its
// detector, pixel pitch, conversion factor and number of views). Nothing here is written to the
// camera.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/view_base.h"

namespace zyra {

class grabbase3;

// SYSTEM ALIVE, the detector's pixel counts (where both are known) and its pixel pitch.
void offer_detector_figures(viewbase& view, iidc2regmap& regmap, int32_t width, int32_t height);
// The conversion factor's ranges, for samples of `sampleBits` bits; a camera with the second
// factor may have a negative offset.
void offer_conversion_ranges(viewbase& view, iidc2regmap& regmap, bool secondFactor, uint32_t sampleBits);
// NUMBER OF VIEW, on the cameras that can show two views at all.
void offer_view_count(viewbase& view, iidc2regmap& regmap);
// The conversion factor in use: the second one while an intensity LUT is active. A read that
// fails shows both as 0.
void read_conversion_factors(viewbase& view, iidc2regmap& regmap);
// NUMBER OF VIEW as the camera counts its image areas.
void read_view_count(viewbase& view, iidc2regmap& regmap);
// SYSTEM ALIVE read again when the host asks: the grabber's connection state, OFFLINE when the
// grabber cannot tell. Any other property is not read again here.
result read_system_alive(grabbase3& grabber, zyra_property& alive, zyra_property* asked);

}  // namespace zyra
