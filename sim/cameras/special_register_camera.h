// A simulated register-protocol line camera (Z50171): 32-bit registers by element and address,
// read with "eeeeaaaaaaaa" (the address with its read flag) and written with a value after it,
// answered with ACK and the upper-case echo (and the value of a read), or NAK and an error mask.
// After "prepare" (0x30100 = 1) its status shows ready; a dark or shading calibration sets its
// data bit some polls of the status later.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/cameras/serial_fault_plan.h"

namespace zyra::sim {

enum class register_camera_fault {
  none,
  silence,          // no reply: the read times out
  nak_busy,         // NAK with mask 0x40
  nak_page,         // NAK with mask 0x4000: the settings page cannot be used
  nak_other,        // NAK with mask 0x3
  nak_six,          // NAK with mask 0x6
  lower_case_echo,  // the echo in lower case
  cut_reply,        // a read reply without its value
};

struct register_unit {
  std::string_view name;
  int32_t width = 0;
  bool secondGroup = false;
};

struct register_camera_model {
  std::string_view model;    // "?CAI T"
  std::string_view version;  // "?VER"
  std::string_view serial;   // 0x10000, eight characters
  std::span<const register_unit> units;
  int32_t height = 1;                 // 0x80004: 1 a line sensor
  bool selectableComponents = false;  // 0x80010 = 0
  bool secondGain = false;            // 0xA0008 and 0xA000C answer
  int32_t periodExceedsExposure = 0;  // 0x80014
};

std::span<const register_camera_model> register_camera_models();
const register_camera_model* find_register_camera_model(std::string_view model);

class special_register_camera {
 public:
  static constexpr int32_t k_clock = 40'000'000;    // counts per second
  static constexpr int32_t k_polls_to_confirm = 3;  // status reads after a calibration start

  explicit special_register_camera(const register_camera_model& model);

  // One command line without its carriage return.
  serial_answer answer(std::string_view line);

  void inject(int32_t n, register_camera_fault fault);
  void inject_on(std::string_view prefix, register_camera_fault fault);
  void inject_always(register_camera_fault fault);
  // Never shows ready, or never confirms a calibration.
  void never_ready() { m_neverReady = true; }
  void never_confirm() { m_neverConfirm = true; }

  uint32_t value(uint32_t address, uint32_t element = 0) const;
  void set_value(uint32_t address, uint32_t value, uint32_t element = 0);
  std::vector<std::string> log() const;
  // The pixels a line carries: the sensor width, or one group's while only that is output.
  int32_t line_width() const;
  // Between a write to its capture start (0x60000) and one to its capture stop (0x60004).
  bool capturing() const;
  // Its lines wait for the trigger input: 0x50000 and 0x5000C are both on.
  bool external_trigger() const;
  int32_t height() const;
  uint16_t pixel(int64_t frame, int32_t x, int32_t y) const;

 private:
  std::string reply_to(std::string_view line);
  std::string read(uint32_t element, uint32_t address);
  void write(uint32_t element, uint32_t address, uint32_t value);

  const register_camera_model& m_model;
  mutable std::mutex m_lock;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_registers;  // (element, address)
  std::map<uint32_t, std::string> m_texts;                        // text registers by element
  serial_fault_plan<register_camera_fault> m_faults;
  std::vector<std::string> m_log;
  uint32_t m_pendingCalibration = 0;
  int32_t m_pollsLeft = 0;
  bool m_neverReady = false;
  bool m_neverConfirm = false;
  bool m_capturing = false;
};

}  // namespace zyra::sim
