// The small vocabulary that the model setups are written in: letters, ranges, value lists, time
// ranges and access of a command; the model's constants and selectors as one row each; the mode
// pattern slots by mode code; and the text tests that choose between a model's variants.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "vexa/commands/camera_state.h"

namespace zyra {

// An integer range with its default.
struct count_range_row {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 1;
  int32_t initial = 0;
};

// A time or real range in seconds (or the command's unit) with its default.
struct time_range_row {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// Readable and writable, with the letters allowed; the first becomes the default unless the
// command already has one.
void offer_letters(cmd_char& command, std::string_view letters);
// Readable and writable, with a range and its default.
void offer_range(cmd_long& command, const count_range_row& range);
// Readable and writable, with a range and a default raised onto the step.
void offer_time_range(cmd_real& command, const time_range_row& range);
// A time range whose set text carries a fixed number of decimals (digits is minus that number).
void offer_exposure_time(cmd_time& command, const time_range_row& range, int32_t digits);
// Readable and writable, with a range and no default of the model's: temperatures and the like.
void offer_real_range(cmd_real& command, double min, double max, double step);
// The same range on every channel, channel 0 selected at the end.
void offer_channel_time_range(cmd_time_ch& command, int32_t channels, const time_range_row& range);
void offer_channel_range(cmd_long_ch& command, int32_t channels, const count_range_row& range);
void offer_channel_letters(cmd_char_ch& command, int32_t channels, std::string_view letters, char initial);
// Three channels (the output connectors) of listed texts.
void offer_connector_texts(cmd_textlist_ch& command, std::string_view initial,
                           std::initializer_list<std::string_view> texts);

void make_read_only(command& cmd);
void make_write_only(command& cmd);
// Kept in camera memory: synchronisation reads the value back instead of sending the default.
void keep_in_memory(command& cmd, bool on = true);
// A calibration or start command that goes out even with an unchanged value.
void make_action(command& cmd);

// The constants of a model; a member without a value is left as the constructor made it.
struct sensor_constants {
  std::optional<double> clock;  // Hz of the timing model's clock counts
  std::optional<int32_t> width;
  std::optional<int32_t> height;
  std::optional<int32_t> bits;
  std::optional<double> cell;  // m, square cells
  std::optional<double> readoutDelay;
  std::optional<int32_t> minApiLevel;
};
void set_sensor(vexa_camstate& camera, const sensor_constants& sensor);

// The selectors and kinds that the driver's feature groups switch on, as the model's data sheet
// numbers them; a member without a value is left alone.
struct model_selectors {
  std::optional<int32_t> family;
  std::optional<int32_t> readoutClass;
  std::optional<int32_t> hsubarrayClass;
  std::optional<int32_t> vsubarrayClass;
  std::optional<int32_t> readoutSpeedKind;
  std::optional<int32_t> coolerKind;
  std::optional<int32_t> calibKind;
  std::optional<int32_t> captureKind;
  std::optional<int32_t> startRearmKind;
  std::optional<int32_t> exposureInternal;
  std::optional<int32_t> exposureExternal;
  std::optional<int32_t> exposureTiming;
  std::optional<uint32_t> channelMask;
};
void set_selectors(vexa_camstate& camera, const model_selectors& selectors);

// The trigger source letters of the internal and external trigger and the master pulse, and the
// letters by output connector (1 to 4); 0 leaves a letter alone.
struct trigger_letters {
  char software = 0;
  char external = 0;
  char masterPulse = 0;
  char connector1 = 0;
  char connector2 = 0;
  char connector3 = 0;
  char connector4 = 0;
};
void set_trigger_letters(vexa_camstate& camera, const trigger_letters& letters);

// The line-bundle range of the line modes: minimum, maximum, step and, when given, the default.
void set_line_bundles(vexa_camstate& camera, int32_t min, int32_t max, int32_t step,
                      std::optional<int32_t> initial = std::nullopt);

// Mode pattern slots by mode code (the first slot of the code unless an ordinal is given).
void set_mode_pattern(vexa_camstate& camera, int32_t mode_code, const vexa_modepattern& pattern, int ordinal = 1);
void clear_mode_patterns(vexa_camstate& camera, std::initializer_list<int32_t> mode_codes);
void clear_all_patterns(vexa_camstate& camera);

// A mode pattern in the order of the data sheets: the letters of "AMD", "EMD", "TMD", "LSM" and
// "WMD" (0 for any) and the trigger state.
constexpr vexa_modepattern pattern(char amd, char emd, char tmd, char lsm, char wmd, int32_t trigger_state) {
  return {.amd = amd, .emd = emd, .tmd = tmd, .lsm = lsm, .wmd = wmd, .triggerState = trigger_state};
}
constexpr char any = 0;

// The model text ("CAI T") against a wildcard pattern.
bool model_matches(const vexa_camstate& camera, std::string_view pattern);
// The firmware text ("VER") compared as text, without letter case.
bool firmware_below(const vexa_camstate& camera, std::string_view version);
bool firmware_at_least(const vexa_camstate& camera, std::string_view version);
// The cooling text ("CAI C") exactly.
bool cooling_is(const vexa_camstate& camera, std::string_view text);

}  // namespace zyra
