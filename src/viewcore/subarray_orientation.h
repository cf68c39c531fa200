// A host's subarray in image coordinates carried to the sensor: when the device delivers its image
// mirrored, flipped or turned, the host's window lies elsewhere on the sensor, and for quarter
// turns its width is the sensor's height.
#pragma once

#include <cstdint>
#include <optional>

#include "frames/orientation.h"

namespace zyra {

struct subarray_rect {
  int32_t hpos = 0;
  int32_t vpos = 0;
  int32_t hsize = 0;
  int32_t vsize = 0;
  bool operator==(const subarray_rect&) const = default;
};

// The sensor window under orientation code `code` (0 to 7) of the host window `host`, whose
// subarray sizes reach at most `host_width` and `host_height`; nothing for any other code.
std::optional<subarray_rect> device_subarray(int32_t code, const subarray_rect& host, int32_t host_width,
                                             int32_t host_height);

}  // namespace zyra
