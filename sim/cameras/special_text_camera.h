// A simulated text-command area camera (Z50186 and Z50192): it knows its "Snn" settings with the
// values each takes, echoes a setting it accepts, answers a bare name with "Snn value" and refuses
// anything else with "E3". Settings reach the sensor only when "S08 1" applies them, and the frame
// it sends is the window that the applied start group and height read.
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

enum class text_camera_fault {
  none,
  silence,     // no reply: the read times out
  refused,     // "E3"
  empty_line,  // a bare carriage return
};

// One setting with the values the camera takes.
struct text_setting {
  std::string_view name;
  int32_t min = 0;
  int32_t max = 0;
  int32_t start = 0;
};

struct text_camera_model {
  std::string_view model;
  std::string_view firmware;  // the "Q70" answer; empty when the camera has no such query
  std::vector<text_setting> settings;
  int32_t sensorLines = 0;    // lines of the normal readout
  int32_t overscanLines = 0;  // lines of the overscan frame read with start group 0; 0 none
  int32_t lineLimit = 0;      // the most lines a frame carries; 0 no limit
};

std::span<const text_camera_model> text_camera_models();
const text_camera_model* find_text_camera_model(std::string_view model);

struct text_camera_frame {
  int32_t width = 0;
  int32_t height = 0;
  int32_t firstLine = 0;  // the sensor line of the frame's first row
};

class special_text_camera {
 public:
  static constexpr int32_t k_image_width = 320;
  static constexpr int32_t k_overscan_width = 336;

  explicit special_text_camera(const text_camera_model& model);

  // One command line without its carriage return.
  serial_answer answer(std::string_view line);

  void inject(int32_t n, text_camera_fault fault);
  void inject_on(std::string_view prefix, text_camera_fault fault);
  void inject_always(text_camera_fault fault);

  // A setting as last sent, and as the sensor reads it since the last "S08 1".
  std::optional<int32_t> value(std::string_view name) const;
  std::optional<int32_t> applied(std::string_view name) const;
  std::vector<std::string> log() const;
  text_camera_frame frame() const;
  // A 10-bit pixel of frame `frame` at column x of frame row y.
  uint16_t pixel(int64_t frame, int32_t x, int32_t y) const;

 private:
  std::string reply_to(std::string_view line);
  const text_setting* find(std::string_view name) const;

  const text_camera_model& m_model;
  mutable std::mutex m_lock;
  std::map<std::string, int32_t, std::less<>> m_values;
  std::map<std::string, int32_t, std::less<>> m_applied;
  serial_fault_plan<text_camera_fault> m_faults;
  std::vector<std::string> m_log;
};

}  // namespace zyra::sim
