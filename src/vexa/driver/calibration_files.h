// The calibration data of the models whose frames the driver corrects itself: a dark image and
// per-pixel shading gains for each CMOS mode, from the four pages of a calibration file, and the
// defect list of a defect file, kept in a settings folder of the camera's own. A reload is read
// aside and swapped in whole, so that a failed one keeps the old data and no frame sees half of
// each.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/driver/camera_corrections.h"
#include "vexa/driver/defect_map.h"

namespace zyra {

// One record; the first serves CMOS MODE NORMAL, the second NON DESTRUCTIVE.
struct host_calib_record {
  std::vector<weighted_defect> defects;
  std::vector<uint8_t> dark;  // width x height x 2 bytes; 1 byte a sample at 8 bits a channel
  std::vector<double> gains;  // width x height
  int32_t offset = 0;         // 100 once a calibration file was read
};

struct host_calibration {
  std::array<host_calib_record, 2> records;
};

// The sensor the data is for, and the bytes of one sample in the files.
struct calib_geometry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t sampleBytes = 2;
};

// The camera's settings folder name: model, and "_" and the serial number when there is one; none
// when the texts would lead out of the settings folder.
std::optional<std::string> calib_folder_name(std::string_view model, std::optional<std::string_view> serial);

// The dark and bright pages of both records, from the bytes of a calibration file; false for a
// file with fewer than four pages, pages of different sizes, or pages that end beyond the file.
bool read_calibration_pages(std::span<const uint8_t> file, const calib_geometry& sensor,
                            std::array<host_calib_record, 2>& out);

// The shading level of a bright page: the largest value that at least 1 % of its samples reach.
int32_t shading_level(std::span<const uint16_t> bright);

class host_calibration_files {
 public:
  struct camera_texts {
    std::string model;
    std::optional<std::string> serial;  // when "CAI N" is readable
    int32_t typeCode = 0;
  };

  // Finds the camera's folder and loads calibration file 1 and the defect file: false when the
  // data is missing. `settings` is the folder that holds the camera folders.
  bool init(const camera_texts& camera, const std::string& settings, const calib_geometry& sensor);
  // Calibration file n (from 1) of the camera's entry, or "calib.dat"; the old data stays on failure.
  bool load_calibration_file(int32_t n, const calib_geometry& sensor);
  bool load_defect_file(const calib_geometry& sensor);
  void release();

  // What the frame path corrects with; null before a load.
  std::shared_ptr<const host_calibration> current() const;
  // The host's thread switches the corrections while the frame path reads them.
  void switch_correction(host_correction_switch which, bool on);
  bool dark_correct() const { return m_darkCorrect.load(); }
  bool shading_correct() const { return m_shadingCorrect.load(); }
  bool defect_correct() const { return m_defectCorrect.load(); }
  int32_t loaded_file() const { return m_calibFile; }
  bool entry_found() const { return m_entryFound; }
  // The files of the camera's entry in the index; none unless the folder has its index and the
  // camera's entry was found there.
  std::optional<int32_t> entry_file_count() const;
  const std::string& camera_folder() const { return m_cameraFolder; }

 private:
  std::string file_name(const std::string& key, std::string_view plain) const;
  std::string resolve(const std::string& name) const;
  void swap_in(std::shared_ptr<const host_calibration> next);

  std::string m_folderName;
  std::string m_cameraFolder;
  bool m_folderKnown = false;  // the folder has its "calibdatas.ini"
  bool m_entryFound = false;
  int32_t m_entry = 0;
  int32_t m_calibFile = 0;
  std::atomic<bool> m_darkCorrect = false;
  std::atomic<bool> m_shadingCorrect = false;
  std::atomic<bool> m_defectCorrect = false;
  mutable std::mutex m_lock;  // guards the pointer only
  std::shared_ptr<const host_calibration> m_data;
};

class viewvexa;

// The loaded files as the corrections group sees them: a reload goes through the view, which
// knows the sensor and the depth the data is read for.
class view_calibration_files final : public calibration_file_source {
 public:
  view_calibration_files(viewvexa& view, host_calibration_files& files) : m_view(view), m_files(files) {}
  std::optional<int32_t> entry_file_count() override { return m_files.entry_file_count(); }
  int32_t current_file() const override { return m_files.loaded_file(); }
  bool load_file(int32_t number) override;
  void switch_host_correction(host_correction_switch which, bool on) override { m_files.switch_correction(which, on); }

 private:
  viewvexa& m_view;
  host_calibration_files& m_files;
};

}  // namespace zyra
