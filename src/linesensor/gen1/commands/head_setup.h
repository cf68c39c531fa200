// The commands that follow from the heads attached to a line sensor, its width and its bit depth,
// set up once the model is known.
#pragma once

#include <string_view>

namespace zyra {

class xcmdset;

// An "OT" entry matches a head pattern of its length: "#" is a digit, anything else itself.
bool head_entry_matches(std::string_view entry, std::string_view pattern);

void setup_headcommands(xcmdset& set);

}  // namespace zyra
