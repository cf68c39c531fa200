// The factories of the sensor-mode sensors and their subclasses. Each sensor is one constant
// description (class, records, binning entries, switches, masks, command ranges and lists, type
// code); variants are small edits of it, and one builder turns a description into a model.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "flatpanel/models/sensor_model.h"

namespace zyra {

// The class a description builds.
enum class panel_model_class {
  sensor_mode,       // fpssensorinfo_sensormodebase
  line_window,       // fpssensorinfo_Z50118DK_44_SUBARRAY
  extra_width,       // fpssensorinfo_Z50141D_40
  flexible_area,     // fpssensorinfo_flexiblearea
  vertical_tap,      // fpssensorinfo_verttap
  vertical_tap_mode  // fpssensorinfo_verttap_Z50166DK_81
};

// A short list of command values; the first is the default of an integer list.
struct value_list {
  static constexpr std::size_t k_capacity = 6;
  std::array<int32_t, k_capacity> values{};
  std::size_t count = 0;

  constexpr value_list() = default;
  constexpr value_list(std::initializer_list<int32_t> list) {
    for (int32_t value : list) {
      if (count < k_capacity) values[count++] = value;
    }
  }
  constexpr bool empty() const { return count == 0; }
};

struct range_offer {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 1;
  int32_t initial = 0;
};

// One binning entry of a record: frame rates in frames per second, times in seconds.
struct rate_offer {
  std::size_t record = 0;
  int32_t code = 0;  // binning code; 0 = no entry
  fps_rate_range fps{};
  double line = 0;
  double skip = 0;
  double overhead = 0;
  int32_t ceg = 0;
};

// The four values of a window command: both offsets share a range, as do both sizes.
struct window_offer {
  range_offer offsets{};
  range_offer sizes{};
};

struct sensor_description {
  static constexpr std::size_t k_rate_offers = 8;

  panel_model_class kind = panel_model_class::sensor_mode;
  int32_t code = 0;                               // the factory's type code; 0 = none
  std::array<record_row, 4> records{};            // width 0 = not filled
  std::array<rate_offer, k_rate_offers> rates{};  // code 0 = unused
  int32_t lastSwitch = 0;                         // the state of switch 3
  bool readoutSwitches = true;                    // false: switches 2 and 3 carry code 0
  flags<mode_bit> modeFlags;                      // with a mask argument: the bits the factory allows
  std::optional<flags<mode_bit>> binningModes;
  std::optional<flags<mode_bit>> subarrayModes;
  flags<panel_sensor_flag> modelFlags;
  std::string_view smd, act, amd, esc;  // allowed letters, the first the default
  value_list spx, svbValues, cegValues;
  std::optional<range_offer> svb, ceg, svo, fho, fhw, fvo, fvw;
  bool svoWithPanoramic = false;  // SVO only when the panoramic record is declared present
  bool subarrayFromArea = false;  // FHO, FHW, FVO and FVW from record 0's size and margins
  bool temperature = false;       // TMP, read only
  int32_t actReplyWait = 0;       // hundredths of a second
  bool binningAddsBits = false;
  std::optional<record_row> window;
  int32_t windowOffset = 0;
  int32_t variant = 0;
  std::optional<window_offer> fdh, fdv;
};

// Builds the model; `mask` is the sensor table's mode mask where the description takes one.
std::unique_ptr<fpssensorinfo> build_sensor(const sensor_description& description,
                                            std::optional<flags<mode_bit>> mask = std::nullopt);

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_178(int32_t type, flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_179();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_180();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_181();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_193();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_194(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_195();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_196(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_202();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_205();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_210();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_211(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_212();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_218();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_221();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_226();

}  // namespace zyra
