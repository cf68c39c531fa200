// What the grabber drivers share of the properties that do not depend on the camera: the answer of
// a setter that stored its own value, the order in which a subarray is written so that the device
// never sees a window beyond the sensor, and the data-reduction support word of a camera.
#pragma once

#include <cstdint>

#include "base/flags.h"

namespace zyra {

// What `get_datareduction_support` reports.
enum class datareduction_support : uint32_t {
  extraction = 0x2,
  compression = 0x4,
  compression_alternate = 0x8,  // a second compression kind; the properties treat both alike
};
ZYRA_FLAG_ENUM(datareduction_support)

// A setter's answer that means it has stored the value and raised its groups itself.
inline constexpr int32_t setter_stored_itself = 4;

// Whether a subarray axis is written size first: shrinking writes the size first, growing the
// position first, so that position + size never exceeds what the old or the new window allowed.
constexpr bool writes_size_first(int32_t current_size, int32_t new_size) { return new_size < current_size; }

}  // namespace zyra
