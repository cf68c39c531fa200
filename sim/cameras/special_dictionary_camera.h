// A simulated register dictionary camera (Z50191-10C, -20C, -30C, -40C and Z50201-10C): one- and
// two-byte registers set with "isR" and read with "igR", answered "OK" and "AR" with the value's
// hex digits, low byte first for a two-byte register. Its 2048 x 2048 sensor reads out the
// vertical window of 0008, 0040 and 0050 at the binning of 001F, in 8 or 12 bits by 000B.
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

enum class dictionary_camera_fault {
  none,
  silence,     // no reply: the read times out
  refused,     // 'x'
  empty_line,  // a bare carriage return
};

struct dictionary_camera_model {
  std::string_view model;
  bool binning = false;            // 001F bins the image
  bool readoutSpeed = false;       // 0013 holds a speed code
  std::span<const uint16_t> wide;  // its two-byte registers
};

std::span<const dictionary_camera_model> dictionary_camera_models();
const dictionary_camera_model* find_dictionary_camera_model(std::string_view model);

struct dictionary_camera_frame {
  int32_t width = 0;
  int32_t height = 0;
  int32_t firstLine = 0;  // the sensor line of the frame's first row, in binned lines
  int32_t bits = 0;
};

class special_dictionary_camera {
 public:
  static constexpr int32_t k_sensor_size = 2048;

  explicit special_dictionary_camera(const dictionary_camera_model& model);

  // One command line without its carriage return.
  serial_answer answer(std::string_view line);

  void inject(int32_t n, dictionary_camera_fault fault);
  void inject_on(std::string_view prefix, dictionary_camera_fault fault);
  void inject_always(dictionary_camera_fault fault);
  // A register value as the camera holds it, and one it reports itself (the sensor temperature).
  std::optional<int32_t> value(uint16_t reg) const;
  void set_value(uint16_t reg, int32_t value);
  std::vector<std::string> log() const;
  dictionary_camera_frame frame() const;
  // A pixel of frame `frame` at column x of frame row y, within the frame's bit depth.
  uint16_t pixel(int64_t frame, int32_t x, int32_t y) const;

 private:
  std::string reply_to(std::string_view line);
  bool is_wide(uint16_t reg) const;

  const dictionary_camera_model& m_model;
  mutable std::mutex m_lock;
  std::map<uint16_t, int32_t> m_registers;
  serial_fault_plan<dictionary_camera_fault> m_faults;
  std::vector<std::string> m_log;
};

}  // namespace zyra::sim
