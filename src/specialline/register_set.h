// The Z50171's registers, one command object each, in one set per camera, and the sensor geometry
// that follows from the registers read while the camera opens.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/int_set.h"
#include "frames/image_format.h"
#include "specialline/register_protocol.h"

namespace zyra {

// The number registers, in the order of the set.
enum class d46reg : int32_t {
  camera_info,              // 0x00000, read once at open
  unit_number,              // 0x00008, per unit
  settings_page,            // 0x30000: 1 load page 1, 4 load page 0, 2 store to page 1
  settings_mismatch,        // 0x30004: 1 = the loaded settings do not fit the camera
  calibration_command,      // 0x30100: 1 prepare, 2 dark calibration, 4 shading calibration
  status,                   // 0x30104: 0x1 ready, 0x2 dark data, 0x4 shading data
  clock,                    // 0x30108: counts per second
  corrections,              // 0x30200: 0x2 dark subtraction, 0x4 shading correction
  test_pattern,             // 0x30204: 0 off, else the pattern
  output_components,        // 0x30208: 0 both, 1 first only, 2 second only
  tap_gain,                 // 0x30300, per unit
  tap_gain_second,          // 0x30304, per unit
  trigger_input,            // 0x50000
  trigger_connector,        // 0x50004: 0 single-ended, 1 LVDS, 2 photocoupler
  trigger_polarity,         // 0x50008: 0 negative, 1 positive
  line_trigger,             // 0x5000C: 1 = lines are triggered externally
  trigger_enable_polarity,  // 0x50010: 0 negative, 1 positive
  trigger_level_enable,     // 0x50014: 1 = the trigger input acts as a level enable
  capture_start,            // 0x60000
  capture_stop,             // 0x60004
  line_averaging,           // 0x60100
  line_accumulation,        // 0x60104
  exposure,                 // 0x70000, clock counts
  line_period,              // 0x70004, clock counts
  first_width,              // 0x80000: pixels of the first unit group
  second_width,             // 0x80100
  sensor_height,            // 0x80004: lines; 1 = line sensor
  second_height,            // 0x80104
  first_units,              // 0x80008: units of the first group
  second_units,             // 0x80108
  first_group_info,         // 0x8000C, read at open
  second_group_info,        // 0x8010C, read at open
  components_fixed,         // 0x80010: 0 = output components selectable
  period_exceeds_exposure,  // 0x80014: 1 = the line period must exceed exposure plus margin
  unit_temperature,         // 0x90000, per unit
  tap_gain_min,             // 0xA0000, per unit
  tap_gain_max,             // 0xA0004, per unit
  tap_gain_second_min,      // 0xA0008, per unit
  tap_gain_second_max,      // 0xA000C, per unit
  averaging_max,            // 0xA0010
  accumulation_max,         // 0xA0014
  exposure_min,             // 0xA0018
  exposure_max,             // 0xA001C
  exposure_margin,          // 0xA0020
  limits_info,              // 0xA0024, read at open
  line_period_min,          // 0xA0028
  line_period_max,          // 0xA002C
  reserved,                 // 0xB0000, never read
};
inline constexpr std::size_t k_d46_number_count = 48;

// The text registers.
enum class d46text : int32_t {
  serial_number,  // 0x10000, 16 bytes: eight characters
  camera_text,    // 0x10010, 32 bytes, read once at open
  unit_name,      // 0x10110, 32 bytes, per unit
};
inline constexpr std::size_t k_d46_text_count = 3;

// Values of the command registers.
inline constexpr int32_t k_d46_command_go = 1;  // capture start and stop, and "prepare" of 0x30100
inline constexpr int32_t k_d46_calibrate_dark = 2;
inline constexpr int32_t k_d46_calibrate_shading = 4;
inline constexpr int32_t k_d46_page_load_1 = 1;
inline constexpr int32_t k_d46_page_store_1 = 2;
inline constexpr int32_t k_d46_page_load_0 = 4;

enum class d46_status : uint32_t { ready = 0x1, dark_data = 0x2, shading_data = 0x4 };
ZYRA_FLAG_ENUM(d46_status);
enum class d46_correction : uint32_t { dark_subtraction = 0x2, shading = 0x4 };
ZYRA_FLAG_ENUM(d46_correction);

// The line averaging counts up to the camera's largest: 1, 2, 4, ... and never beyond 2^30, the
// largest power of two a 32-bit count holds.
intset d46_averaging_counts(int32_t largest);

// The model code of the Z50171 in the model table.
inline constexpr int32_t k_z50171_model_code = 311;
// The most sensor units a camera may have: the per-unit properties are numbered up to here.
inline constexpr int32_t k_d46_max_units = d46cmd_long::k_max_elements;

struct d46_geometry {
  int_limits bundle;  // SENSOR MODE LINE BUNDLE HEIGHT of a line sensor
  int32_t bundleDefault = 0;
  int32_t bundleHeight = 0;
  int32_t sensorWidth = 0;
  int32_t sensorHeight = 0;
  int32_t unitCount = 0;
  int32_t pixelBits = 0;  // 0 also means 16
  int32_t pollIntervalMs = 0;
  int32_t pollCount = 0;
};

class d46cmdset {
 public:
  static constexpr int32_t k_poll_interval_ms = 100;
  static constexpr int32_t k_poll_count = 20;

  // Every register with its fixed set-up; the per-unit ones get their element count at open.
  d46cmdset();

  d46cmd_long& number(d46reg reg) { return *m_numbers[static_cast<std::size_t>(reg)]; }
  const d46cmd_long& number(d46reg reg) const { return *m_numbers[static_cast<std::size_t>(reg)]; }
  d46cmd_ascii& text(d46text reg) { return *m_texts[static_cast<std::size_t>(reg)]; }
  int32_t value(d46reg reg) const { return number(reg).get_value(); }

  // The value sets that follow identification, the read-only marks, and the geometry.
  void configure(int32_t modelCode);
  // The geometry alone, from the registers read so far.
  void configure();

  const d46_geometry& geometry() const { return m_geometry; }
  // SENSOR MODE LINE BUNDLE HEIGHT: the lines a frame of a line sensor carries.
  void set_bundle_height(int32_t lines) { m_geometry.bundleHeight = lines; }
  // Exposure in clock counts: up to the line period less the margin, and no longer than the longest.
  int_limits exposure_limits() const;
  // The line period in clock counts; it must exceed exposure plus margin when the camera says so.
  int_limits line_period_limits() const;
  bool is_line_sensor() const { return m_geometry.sensorHeight == 1; }
  bool is_area_sensor() const { return m_geometry.sensorHeight > 1; }
  // The sensor width, halved while only one group's components are output.
  int32_t output_width() const;

 private:
  std::array<std::unique_ptr<d46cmd_long>, k_d46_number_count> m_numbers;
  std::array<std::unique_ptr<d46cmd_ascii>, k_d46_text_count> m_texts;
  d46_geometry m_geometry;
};

}  // namespace zyra
