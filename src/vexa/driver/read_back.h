// The camera's whole command state read back at once: when the property list is built, every
// command the model has is synchronised with the camera (writable ones get their defaults, readable
// ones are asked), and on models that need it the exposure commands are read back after a capture.
#pragma once

#include "base/result.h"

namespace zyra {

class command_execution;

// The first failure ends the read-back and is its answer.
result read_all_commands(command_execution& commands);
// "SHT", "EST", "NMD" and "AMD" synchronised again, on models whose exposure commands settle
// later; each is tried, and the first failure is the answer.
result readback_exposure_commands(command_execution& commands);

}  // namespace zyra
