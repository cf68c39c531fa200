#include "calibration_files.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace zyra::simulated {
namespace {

// Pages large enough for either camera's sensor.
constexpr size_t k_pageSamples = 2048 * 688;

void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  const auto v = static_cast<uint16_t>(value);
  std::memcpy(bytes.data() + at, &v, 2);
}
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Four pages, each a directory of width, length and strip offset followed by its samples.
std::vector<uint8_t> calibration_pages() {
  constexpr size_t k_directory = 2 + 3 * 12 + 4;
  constexpr size_t k_pageBytes = k_pageSamples * 2;
  std::vector<uint8_t> file(8 + 4 * (k_directory + k_pageBytes), 0);
  file[0] = 'I';
  file[1] = 'I';
  put32(file, 4, 8);
  for (size_t p = 0; p < 4; ++p) {
    const size_t at = 8 + p * (k_directory + k_pageBytes);
    const size_t strip = at + k_directory;
    put16(file, at, 3);
    const uint32_t rows[3][2] = {{256, 2048}, {257, 688}, {273, static_cast<uint32_t>(strip)}};
    for (size_t e = 0; e < 3; ++e) {
      put16(file, at + 2 + e * 12, rows[e][0]);
      put16(file, at + 4 + e * 12, 4);
      put32(file, at + 6 + e * 12, 1);
      put32(file, at + 10 + e * 12, rows[e][1]);
    }
    put32(file, at + 2 + 36, p < 3 ? static_cast<uint32_t>(strip + k_pageBytes) : 0);
    for (size_t i = 0; i < k_pageSamples; ++i) put16(file, strip + 2 * i, p % 2 == 0 ? k_darkSample : k_brightSample);
  }
  return file;
}

// No defective pixel: the list starts after the header and is empty.
std::vector<uint8_t> empty_defect_list() {
  std::vector<uint8_t> file(20, 0);
  put32(file, 12, 20);
  return file;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

calibration_folder::calibration_folder(const char* model)
    : m_root(std::filesystem::path(testing::TempDir()) /
             ("zyra_calib_" + std::to_string(platform::current_process_id()))) {
  const std::filesystem::path folder = settings() / (std::string(model) + "_000001");
  const std::vector<uint8_t> pages = calibration_pages();
  write_file(folder / "calib.dat", pages);
  write_file(folder / "defect.dat", empty_defect_list());
  // The index names a second file for the camera's entry, too short to be read.
  const std::string index = "[calibdatas]\r\ncalibdata1=" + std::string(model) +
                            " 000001\r\n[calibdata1]\r\ncalibfile1=calib.dat\r\ncalibfile2=cut.dat\r\n"
                            "defectfile=defect.dat\r\n";
  write_file(folder / "calibdatas.ini", std::vector<uint8_t>(index.begin(), index.end()));
  write_file(folder / "cut.dat", std::vector<uint8_t>(pages.begin(), pages.begin() + 64));
  platform::set_environment("ZYRA_SYSTEM_ROOT", m_root.string().c_str());
}

std::filesystem::path calibration_folder::settings() const { return m_root / "syswow64" / "ZYRAAPI" / "Settings"; }

calibration_folder::~calibration_folder() {
  platform::set_environment("ZYRA_SYSTEM_ROOT", nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

}  // namespace zyra::simulated
