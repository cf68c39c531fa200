// A simulated sensor-command camera (CMOS-AIS-001): it reports its sensor chip to "?CHP", answers
// "?NAME" with "NAME value" and the range query "%NAME" with "%NAME min,max" for the commands of
// its sensor, echoes a set it accepts with the name and a blank, and refuses anything else with
// "E1". "ACT I" starts and "ACT S" stops its frames, which show the region of SHO to SVW while
// SMD is A, else the whole sensor.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cameras/serial_fault_plan.h"

namespace zyra::sim {

enum class sensor_camera_fault {
  none,
  silence,  // no reply: the read times out
  refused,  // "E1"
};

struct sensor_camera_model {
  std::string_view chip;  // "?CHP": the sensor code
  int32_t width = 0;
  int32_t height = 0;
  bool offset = true;  // CEO exists
};

std::span<const sensor_camera_model> sensor_camera_models();
const sensor_camera_model* find_sensor_camera_model(std::string_view chip);

struct sensor_camera_frame {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class special_sensor_camera {
 public:
  explicit special_sensor_camera(const sensor_camera_model& model);

  // One command line without its carriage return.
  serial_answer answer(std::string_view line);

  void inject(int32_t n, sensor_camera_fault fault);
  void inject_on(std::string_view prefix, sensor_camera_fault fault);
  void inject_always(sensor_camera_fault fault);
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> log() const;
  bool acquiring() const;
  sensor_camera_frame frame() const;

 private:
  struct setting {
    std::string value;
    double min = 0;
    double max = 0;
    std::string letters;  // a letter command's allowed letters
  };

  std::string reply_to(std::string_view line);
  int32_t number(std::string_view name) const;

  const sensor_camera_model& m_model;
  mutable std::mutex m_lock;
  std::map<std::string, setting, std::less<>> m_settings;
  serial_fault_plan<sensor_camera_fault> m_faults;
  std::vector<std::string> m_log;
};

}  // namespace zyra::sim
