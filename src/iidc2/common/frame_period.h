// The longest a frame of an IIDC2 camera may take before the module counts it as lost: its
// exposure, the camera's dead time, two readouts and the trigger delay, in whole milliseconds, plus
// the lost-frame margin; a bundle adds its further frame intervals.
#pragma once

#include <cstdint>
#include <optional>

#include "viewcore/view_base.h"

namespace zyra {

struct frame_period_figures {
  double exposure = 0;  // seconds: EXPOSURE TIME, its largest value in sequential triggering
  double invalid = 0;   // TIMING INVALID EXPOSURE PERIOD
  double readout = 0;   // TIMING READOUT TIME
  double delay = 0;     // TRIGGER DELAY's largest value in sequential triggering, else 0
  int32_t marginMs = 0;
  bool bundled = false;                 // frame bundles are on
  int32_t bundleFrames = 1;             // FRAMEBUNDLE NUMBER
  std::optional<double> frameInterval;  // seconds; a bundle without it has no period
};

// The figures from the view's exposure, timing and trigger properties; the frame interval is the
// caller's to add for a bundle.
frame_period_figures frame_period_figures_of(viewbase& view, int32_t marginMs, int32_t bundleFrames);

// Seconds; 0 for a bundle whose frame interval is unknown.
double lost_frame_period(const frame_period_figures& figures);

}  // namespace zyra
