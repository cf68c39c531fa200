// What the corrections of a VEXA camera need from outside the command set: the driver's own
// calibration files, which stand in for camera memories on the models that keep their dark and
// shading data on the host.
#pragma once

#include <cstdint>
#include <optional>

namespace zyra {

// The calibration files of the camera's entry in the settings folder.
class calibration_file_source {
 public:
  // The number of files the camera's entry lists; none while the folder or the entry is unknown.
  virtual std::optional<int32_t> entry_file_count() = 0;
  // The file whose data the corrections use now, from 1.
  virtual int32_t current_file() const = 0;
  // Loads file `number` of the entry; false when it cannot be loaded, and the old data stays.
  virtual bool load_file(int32_t number) = 0;

 protected:
  ~calibration_file_source() = default;
};

}  // namespace zyra
