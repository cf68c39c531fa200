// The machine-wide folder where cameras keep their calibration data, and the replacing of a file in
// one step, so that a file written beside the old one takes its place whole or not at all.
#pragma once

#include <optional>
#include <string>

namespace zyra::platform {

// Names a folder that stands in for the machine-wide data folder, on every system.
inline constexpr const char* common_data_variable = "ZYRA_COMMON_DATA";

// The folder of data shared by all users, without a separator at the end: the folder that
// ZYRA_COMMON_DATA names when it is set, else the system's common application-data folder (on POSIX
// XDG_DATA_HOME, else ~/.local/share).
std::optional<std::string> common_data_directory();

// Moves `from` over `to`, replacing a file that exists there; false leaves both as they were.
bool replace_file(const char* from, const char* to);

}  // namespace zyra::platform
