// What a grabber's line buffer makes of the bundle heights a line sensor asks for: the grabber
// answers the heights it can hold frames of at the given line length.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/grab_object.h"

namespace zyra {

// Line counts of a frame: the least, the most and the step between them.
struct line_buffer_heights {
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 0;
};

// The bytes of one line of `width` pixels of the device format.
int64_t device_line_bytes(uint32_t code, uint32_t formatFlags, int64_t width);

// The grabber's answer for lines of `lineBytes`; none without a grabber or an answer.
std::optional<line_buffer_heights> ask_line_buffer(grabbase3* grabber, const line_buffer_heights& asked,
                                                   int64_t lineBytes);

}  // namespace zyra
