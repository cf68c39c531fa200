// The frames a camera reads out non-destructively, combined by the driver into one result: either
// the first frame of a run taken off every later one, or the sum of the second half of a run of N
// frames less the sum of its first half. The sums live in the camera state's work buffers.
#pragma once

#include <cstdint>

#include "vexa/commands/camera_state.h"

namespace zyra {

enum class combination_step : uint8_t {
  absorbed,      // the frame went into the work buffers; the host gets nothing
  delivered,     // the frame holds a result
  run_complete,  // the last frame of a run: the camera restarts, then the result is written
};

// Takes one frame of `pixels` samples into the combination. A run that ends leaves the frames to
// skip before the next in the frame count.
combination_step absorb_frame(vexa_camstate& camera, uint8_t* frame, int32_t pixels, int32_t bits);

// The result of a finished run into the frame: four times the difference of the halves over N,
// none where the second half is darker, at most the largest sample.
void write_combined_frame(const vexa_camstate& camera, uint8_t* frame, int32_t pixels, int32_t bits);

}  // namespace zyra
