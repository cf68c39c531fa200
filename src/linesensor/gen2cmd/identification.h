// How a command-set line sensor is recognised before its view exists: the model and version texts
// from the grabber, or else the camera-type and revision queries on each serial port of the
// channel; the registry's replacements for both texts; and the type row of the model.
#pragma once

#include <cstdint>

#include "base/registry.h"
#include "bridge/grab_object.h"
#include "linesensor/gen2base/line_view_base.h"

namespace zyra {

// Whether the registry lets the camera use the second property set: "enable.property2" at the
// camera's level (default the module's API level) is 1 or at least 310; when it is 0,
// "disable.property2" turns it off, else the API level decides by the same rule.
bool property2_enabled(qRegistry& registry, int32_t api_level);

// Fills the record (zeroed first) for the camera on the grabber's serial channel and sends the
// model's pre-open commands; false when no command-set line sensor answers or its model is not in
// the type table.
bool identify_line_sensor(qRegistry& registry, grabbase3& grabber, int32_t api_level, xline2caminfo& record);

}  // namespace zyra
