// Identification of a first-generation line sensor on a channel: "CT" names the model and "RR" the
// firmware, over each route of the channel's serial line, at 38400 and then 9600 baud. The type
// table belongs to the line-sensor driver, which hands it in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/model_tables.h"
#include "base/registry.h"
#include "base/result.h"
#include "bridge/grab_object.h"
#include "bridge/model_probe.h"

namespace zyra {

// The driver's type lookup: type and flags of a model and firmware, or none.
using line_model_lookup = std::optional<camera_type> (*)(std::string_view model, const char* version);

// Asks for 7 data bits in place of 8.
inline constexpr int32_t k_ctSevenDataBits = 0x10000;

bool identify_line_sensor_camera(qRegistry& interfaceKey, grabbase3& grabber, camera_identity& identity,
                                 bool sevenDataBits, line_model_lookup lookup);

// The "CT" inquiry on one route; true when the probe ended, false to try the next route. `answer`
// is the last exchange's result; `probeWord` holds the probe flags and k_ctSevenDataBits.
bool probe_ct(result& answer, int32_t probeWord, grabbase3& grabber, std::span<char> reply);

}  // namespace zyra
