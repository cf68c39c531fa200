// Before a capture starts, every command that a setter only marked pending or dirty goes to the
// camera, in the order its readout needs: the multi-line map first, "SMD" out of its area mode while
// the window changes, the subarray and mode commands, then the commands that follow them.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace zyra {

class command_execution;

// One region of the multi-line sensor mode: its first line and its height.
struct multiline_region {
  int32_t vpos = 0;
  int32_t vsize = 0;
};

// What the view's properties say of the multi-line sensor mode.
struct multiline_setup {
  bool inForce = false;  // SENSOR MODE is MULTI LINE
  std::span<const multiline_region> regions;
};

// Sends every pending or dirty command. A line map that cannot be sent leaves the camera on its
// old map, which fails the flush only while the multi-line mode is in force.
result flush_pending_commands(command_execution& commands, const multiline_setup& multiline);
// Writes the line map of the regions; overlapping regions, or one that runs past the map, send
// nothing and answer ZYRAERR_INVALIDVALUE. A refused map puts the last accepted one back.
result apply_multiline_regions(command_execution& commands, std::span<const multiline_region> regions);

}  // namespace zyra
