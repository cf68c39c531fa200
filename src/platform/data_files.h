// The machine-wide folder where cameras keep their calibration data, and the replacing of a file in
// one step, so that a file written beside the old one takes its place whole or not at all.
#pragma once

#include <optional>
#include <string>

namespace zyra::platform {

// The folder of data shared by all users, without a separator at the end. On POSIX it is
// ZYRA_COMMON_DATA when that is set, else XDG_DATA_HOME, else ~/.local/share.
std::optional<std::string> common_data_directory();

// Moves `from` over `to`, replacing a file that exists there; false leaves both as they were.
bool replace_file(const char* from, const char* to);

}  // namespace zyra::platform
