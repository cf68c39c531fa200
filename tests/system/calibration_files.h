// The calibration files of a Z50107 head in its settings folder, "<model>_<serial>", as the
// camera's owner keeps them: four pages of dark and bright samples, an empty defect list and an
// index that names a second file too short to be read. While the folder lives, the module finds
// it through ZYRA_SYSTEM_ROOT.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zyra::simulated {

// On Windows the settings folder lies in the machine's own system folders, where a test writes no
// files: the heads that open only with their calibration files are passed over there.
#ifdef _WIN32
inline constexpr bool k_calibrationFilesWritable = false;
#else
inline constexpr bool k_calibrationFilesWritable = true;
#endif
inline constexpr const char* k_noCalibrationFiles =
    "the settings folder lies in the system folders of Windows, which are the machine's own";

// Every sample of a dark page is 100, of a bright one 1100, so that each gain is 1100 / 1000 and
// the offset 100.
constexpr uint16_t k_darkSample = 100;
constexpr uint16_t k_brightSample = 1100;

class calibration_folder {
 public:
  explicit calibration_folder(const char* model);
  ~calibration_folder();
  calibration_folder(const calibration_folder&) = delete;
  calibration_folder& operator=(const calibration_folder&) = delete;

  // The settings folder that holds the camera's own folder.
  std::filesystem::path settings() const;

 private:
  std::filesystem::path m_root;
};

}  // namespace zyra::simulated
