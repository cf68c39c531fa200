// The calibration data of a camera whose frames the driver corrects: the settings folder that the
// camera's texts name, the four pages of its calibration file, its defect list with the neighbours
// of each defect, and a reload that keeps the old data when the new file is bad.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/base/system_folders.h"
#include "vexa/driver/calibration_files.h"

namespace zyra {
namespace {

constexpr int32_t k_side = 4;  // a 4 x 4 sensor
constexpr calib_geometry k_sensor{.width = k_side, .height = k_side, .sampleBytes = 2};

void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) { std::memcpy(bytes.data() + at, &value, 2); }
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// A little-endian file of `pages` directories, each with width, length and strip offset, and a
// page of 16-bit samples after each: dark pages hold `dark`, bright pages `bright`.
std::vector<uint8_t> calibration_file(size_t pages, uint16_t dark, uint16_t bright, int32_t odd_width = 0) {
  constexpr size_t k_directory = 2 + 3 * 12 + 4;
  constexpr size_t k_page = k_side * k_side * 2;
  std::vector<uint8_t> file(8 + pages * (k_directory + k_page), 0);
  file[0] = 'I';
  file[1] = 'I';
  put32(file, 4, 8);
  for (size_t p = 0; p < pages; ++p) {
    const size_t at = 8 + p * (k_directory + k_page);
    const size_t strip = at + k_directory;
    put16(file, at, 3);
    const uint32_t width = p == 3 && odd_width != 0 ? static_cast<uint32_t>(odd_width) : k_side;
    const uint32_t rows[3][2] = {{256, width}, {257, k_side}, {273, static_cast<uint32_t>(strip)}};
    for (size_t e = 0; e < 3; ++e) {
      put16(file, at + 2 + e * 12, static_cast<uint16_t>(rows[e][0]));
      put16(file, at + 2 + e * 12 + 2, 4);
      put32(file, at + 2 + e * 12 + 4, 1);
      put32(file, at + 2 + e * 12 + 8, rows[e][1]);
    }
    put32(file, at + 2 + 36, p + 1 < pages ? static_cast<uint32_t>(strip + k_page) : 0);
    for (size_t i = 0; i < k_side * k_side; ++i) put16(file, strip + 2 * i, p % 2 == 0 ? dark : bright);
  }
  return file;
}

std::vector<uint8_t> defect_file(const std::vector<std::pair<uint16_t, uint16_t>>& defects, uint32_t announced) {
  std::vector<uint8_t> file(20 + defects.size() * 4, 0);
  put32(file, 12, 20);
  put32(file, 16, announced);
  for (size_t i = 0; i < defects.size(); ++i) {
    put16(file, 20 + 4 * i, defects[i].first);
    put16(file, 22 + 4 * i, defects[i].second);
  }
  return file;
}

TEST(capture_calibration_files, the_folder_is_the_model_and_serial_and_never_leads_elsewhere) {
  EXPECT_EQ(calib_folder_name("Z50107-34HS", std::string_view("123456")), "Z50107-34HS_123456");
  EXPECT_EQ(calib_folder_name("Z50107-34HS", std::nullopt), "Z50107-34HS");
  for (const char* serial : {"../x", "a/b", "a\\b", "C:", ".."}) {
    EXPECT_EQ(calib_folder_name("Z50107-34HS", std::string_view(serial)), std::nullopt) << serial;
  }
}

TEST(capture_calibration_files, the_shading_level_is_reached_by_one_percent_and_sets_each_gain) {
  std::vector<uint16_t> bright(1000, 1000);
  for (size_t i = 0; i < 10; ++i) bright[i] = 4000;
  EXPECT_EQ(shading_level(bright), 4000);
  // Every bright sample 1100 over a dark 100: the level 1100 over a span of 1000.
  std::array<host_calib_record, 2> records;
  ASSERT_TRUE(read_calibration_pages(calibration_file(4, 100, 1100), k_sensor, records));
  EXPECT_DOUBLE_EQ(records[0].gains[0], 1.1);
  EXPECT_EQ(records[1].offset, 100);
  // A pixel whose bright and dark samples are equal gets no gain.
  ASSERT_TRUE(read_calibration_pages(calibration_file(4, 500, 500), k_sensor, records));
  EXPECT_EQ(records[0].gains[5], 0.0);
}

TEST(capture_calibration_files, a_file_with_too_few_pages_unlike_pages_or_too_short_is_refused) {
  std::array<host_calib_record, 2> records;
  EXPECT_FALSE(read_calibration_pages(calibration_file(3, 100, 1100), k_sensor, records));
  EXPECT_FALSE(read_calibration_pages(calibration_file(4, 100, 1100, 8), k_sensor, records));
  std::vector<uint8_t> cut = calibration_file(4, 100, 1100);
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(read_calibration_pages(cut, k_sensor, records));
  EXPECT_FALSE(read_calibration_pages(std::vector<uint8_t>(4, 0), k_sensor, records));
}

TEST(capture_calibration_files, defects_take_the_good_diagonals_or_the_nearest_good_pixels_of_their_lines) {
  std::vector<weighted_defect> defects;
  ASSERT_TRUE(read_defect_list(defect_file({{1, 1}, {0, 2}, {0, 3}}, 3), k_side, k_side, defects));
  ASSERT_EQ(defects.size(), 3u);
  // (1, 1) has all eight neighbours good but (0, 2), a diagonal one: three diagonals serve.
  EXPECT_EQ(defects[0].weight, (std::array<uint8_t, 4>{255, 255, 255, 0}));
  // (0, 2) on the left border: nothing to its left, the good pixels right of it and above it at 1.
  EXPECT_EQ(defects[1].neighbour[0].x, 1);
  EXPECT_EQ(defects[1].weight[0], 127);
  EXPECT_EQ(defects[1].neighbour[1].y, 1);
  EXPECT_EQ(defects[1].weight[1], 127);
  EXPECT_EQ(defects[1].weight[2], 0);  // below lies the defect (0, 3) and then the edge
  // A list longer than the file is refused before anything is sized by it.
  EXPECT_FALSE(read_defect_list(defect_file({{1, 1}}, 1000000), k_side, k_side, defects));
}

class capture_calibration_folder : public testing_support::system_folders {
 protected:
  std::filesystem::path camera_folder() const { return syswow64() / "ZYRAAPI" / "Settings" / "Z50107-34HS_77"; }
  static void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string settings() const { return (syswow64() / "ZYRAAPI" / "Settings").string(); }
};

TEST_F(capture_calibration_folder, a_failed_reload_keeps_the_data_that_was_loaded) {
  write_bytes(camera_folder() / "calib.dat", calibration_file(4, 100, 1100));
  write_bytes(camera_folder() / "defect.dat", defect_file({{2, 2}}, 1));
  host_calibration_files files;
  const host_calibration_files::camera_texts texts{.model = "Z50107-34HS", .serial = "77", .typeCode = 0};
  ASSERT_TRUE(files.init(texts, settings(), k_sensor));
  const std::shared_ptr<const host_calibration> loaded = files.current();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->records[0].defects.size(), 1u);
  EXPECT_TRUE(files.dark_correct() && files.shading_correct() && files.defect_correct());

  std::vector<uint8_t> cut = calibration_file(4, 100, 1100);
  cut.resize(cut.size() / 2);
  write_bytes(camera_folder() / "calib.dat", cut);
  EXPECT_FALSE(files.load_calibration_file(2, k_sensor));
  EXPECT_EQ(files.current(), loaded);
  EXPECT_EQ(files.loaded_file(), 1);

  // A serial number with a path in it names no folder of this camera.
  const host_calibration_files::camera_texts foreign{.model = "Z50107-34HS", .serial = "../77", .typeCode = 0};
  host_calibration_files other;
  EXPECT_FALSE(other.init(foreign, settings(), k_sensor));
}

// The index names its files relative to the camera's folder. The process's current folder, which
// other threads of the host share, holds a file of the same name that cannot be read; it is neither
// used nor left changed.
TEST_F(capture_calibration_folder, an_indexed_file_is_found_in_the_camera_folder_and_the_current_folder_stays) {
  write_bytes(camera_folder() / "pages" / "calib.dat", calibration_file(4, 100, 1100));
  write_bytes(camera_folder() / "defect.dat", defect_file({{2, 2}}, 1));
  write(camera_folder() / "calibdatas.ini",
        "[calibdatas]\ncalibdata1=Z50107-34HS 77\n[calibdata1]\ncalibfile1=pages/calib.dat\ndefectfile=defect.dat\n");
  const std::filesystem::path elsewhere = syswow64() / "elsewhere";
  write_bytes(elsewhere / "pages" / "calib.dat", {0});
  const std::optional<std::string> start = platform::current_directory();
  ASSERT_TRUE(start);
  ASSERT_TRUE(platform::set_current_directory(elsewhere.string().c_str()));
  host_calibration_files files;
  const host_calibration_files::camera_texts texts{.model = "Z50107-34HS", .serial = "77", .typeCode = 0};
  const bool loaded = files.init(texts, settings(), k_sensor);
  const std::optional<std::string> after = platform::current_directory();
  ASSERT_TRUE(platform::set_current_directory(start->c_str()));
  EXPECT_TRUE(loaded);
  EXPECT_EQ(files.loaded_file(), 1);
  ASSERT_TRUE(after);
  EXPECT_EQ(std::filesystem::path(*after), elsewhere);
}

}  // namespace
}  // namespace zyra
