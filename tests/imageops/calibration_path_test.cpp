/*
 * Checks how a folder name and a serial text become a calibration file path, and which names yield
 * no path at all; both tests go through one helper that fixes the root folder.
 */
#include <gtest/gtest.h>

#include "imageops/calibration_path.h"

namespace zyra {
namespace {

std::optional<std::string> path_of(const char* folder, const char* serial, calibfile_kind kind, int32_t number) {
  calibration_names names;
  calibpath_set_names(names, folder, serial);
  return make_calib_file_path("C:\\Data", names, kind, number);
}

TEST(CalibrationPath, NamesAreJoinedAsTextBelowTheCalibrationFolder) {
  struct row {
    const char* folder;
    const char* serial;
    calibfile_kind kind;
    int32_t number;
    const char* want;
  };
  // A leading S/N label in either case is dropped, a name ends at its first line break, and an
  // empty serial adds no folder level. Slashes inside a name stay as they are.
  const row cases[] = {
      {"CAM1", "S/N: 0042", calibfile_kind::dark, 2, "C:\\Data\\Vantrel\\ZYRA\\CalibData\\CAM1\\0042\\dark_2.dat"},
      {"CAM1", "S/N", calibfile_kind::shading, 3, "C:\\Data\\Vantrel\\ZYRA\\CalibData\\CAM1\\shading_3.dat"},
      {"ABC/1", "s/n 77\r\nmore", calibfile_kind::defect, 1,
       "C:\\Data\\Vantrel\\ZYRA\\CalibData\\ABC/1\\77\\defect_1.dat"},
      {"CAM\n..", "/etc", calibfile_kind::dark, 1, "C:\\Data\\Vantrel\\ZYRA\\CalibData\\CAM\\/etc\\dark_1.dat"},
  };
  for (const row& c : cases) EXPECT_EQ(path_of(c.folder, c.serial, c.kind, c.number), c.want) << c.folder;
}

TEST(CalibrationPath, NamesThatClimbOutOrPathsThatAreTooLongGiveNoPath) {
  // Dots broken up by spaces count as a climb too, after either kind of slash, and an empty folder
  // name is refused.
  const char* refused[][2] = {{"..", "1"}, {"CAM", "a\\..\\..\\b"}, {"CAM", ". ."}, {"", "1"}, {"CAM", "x/ ../y"}};
  for (auto& names : refused) EXPECT_FALSE(path_of(names[0], names[1], calibfile_kind::dark, 1)) << names[1];
  EXPECT_TRUE(path_of("CAM", "...x", calibfile_kind::dark, 1));
  // With 31 characters before the name and 11 after it, this path has 242 characters; the next has
  // 282.
  EXPECT_TRUE(path_of(std::string(200, 'm').c_str(), "", calibfile_kind::dark, 1));
  EXPECT_FALSE(path_of(std::string(240, 'm').c_str(), "", calibfile_kind::dark, 1));
}

}  // namespace
}  // namespace zyra
