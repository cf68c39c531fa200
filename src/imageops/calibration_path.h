// Where a camera's calibration files lie: below the machine-wide data folder, in a folder named by the
// camera's model and, when it has one, a folder of its serial number. The names come from the camera,
// so a name that would lead out of the calibration folder, or a path that is too long, gives no path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zyra {

enum class calibfile_kind : int32_t { dark = 1, shading = 2, defect = 3 };

// Paths hold at most this many characters.
inline constexpr size_t max_calib_path = 259;

// Result of a folder path that is null or empty.
inline constexpr int32_t CALIBFILE_NOPATH = static_cast<int32_t>(0x80000A01u);

// The two names of a camera's calibration folder; empty when not given.
struct calibration_names {
  std::string folder;
  std::string serial;
};

// The folder name as given; the serial text without a leading "S/N" and the blanks and colons after
// it. Each ends at its first line end.
void calibpath_set_names(calibration_names& names, std::string_view folder, std::string_view serial);

// The file of a kind and number below `root`, the machine-wide data folder.
std::optional<std::string> make_calib_file_path(std::string_view root, const calibration_names& names,
                                                calibfile_kind kind, int32_t number);
// The same below the machine-wide data folder of this system, spelled as the system spells paths.
std::optional<std::string> make_calib_file_path(const calibration_names& names, calibfile_kind kind, int32_t number);

// Makes sure the folder that would hold the file exists.
result create_directory_path(std::string_view file_path);

}  // namespace zyra
