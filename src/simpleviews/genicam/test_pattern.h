// The camera's test patterns: OUTPUT INTENSITY switches between the sensor's image and a pattern,
// TEST PATTERN KIND chooses the pattern and whether the camera inverts it. Each kind is one
// "TestPattern" entry and one "TestPatternInverter" entry.
#pragma once

#include <cstdint>
#include <optional>

#include "base/int_set.h"

namespace zyra {

class grabbase3;

// OUTPUT INTENSITY codes.
namespace output_intensity {
inline constexpr int32_t normal = 1;
inline constexpr int32_t testpattern = 2;
}  // namespace output_intensity

// The value of TEST PATTERN KIND while it is effective, none while it is not.
using pattern_kind_state = std::optional<int32_t>;

// Writes the pattern and then the inverter; when the inverter is refused, the pattern that was
// there is written back. Nothing is sent while the kind is not effective.
bool genicam_set_testpattern_kind(grabbase3& grabber, pattern_kind_state kind, int32_t code);
bool genicam_get_testpattern_kind(grabbase3& grabber, int32_t& code);
bool genicam_testpattern_kind_values(grabbase3& grabber, intset& values);

// NORMAL writes "Off"; TESTPATTERN writes the pattern of the current kind.
bool genicam_set_testpattern(grabbase3& grabber, int32_t current_kind, int32_t code);
bool genicam_get_testpattern(grabbase3& grabber, int32_t& code);
bool genicam_testpattern_values(grabbase3& grabber, intset& values);

// Whether the inverter can be written.
bool genicam_has_testpattern_inverter(grabbase3& grabber);

}  // namespace zyra
