// `zyra-capture grab`: sets a camera's properties by name, captures a sequence of frames, saves
// the newest as a picture and records them all; then says what it did, or what went wrong and
// what to try next.
#pragma once

#include "examples/zyra-capture/command_line.h"
#include "sim/host/zyra_host.h"

namespace zyra::capture {

// The exit code: 0, or k_exitFailure after it has said why.
int grab(const sim::zyra_host& host, const request& asked);
// `zyra-capture props N`: the properties of camera N after the settings asked for.
int show_properties(const sim::zyra_host& host, const request& asked);

}  // namespace zyra::capture
