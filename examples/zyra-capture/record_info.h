// `zyra-capture info FILE`: what a record file holds, read from its own bytes as
// docs/record-format.md lays them out: its sessions, their frames with their stamps and the gaps in
// their numbers, the camera that recorded them; and one frame saved as a picture.
#pragma once

#include "examples/zyra-capture/command_line.h"

namespace zyra::capture {

// The exit code: 0, or k_exitFailure after it has said why.
int show_record(const request& asked);

}  // namespace zyra::capture
