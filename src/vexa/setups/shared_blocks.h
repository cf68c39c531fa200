// Blocks that many model setups write: the sensor constants and the selectors as one row each,
// the line-bundle range, channel commands offered on every channel at once, exposure times with
// their decimals, and the mode pattern records in data-sheet order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "vexa/commands/camera_state.h"
#include "vexa/setups/vocabulary.h"

namespace zyra {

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

// The selectors and kinds that the driver's feature groups switch on; a member without a value is
// left alone.
struct model_selectors {
  std::optional<int32_t> family;
  std::optional<int32_t> readoutClass;
  std::optional<int32_t> hsubarrayClass;
  std::optional<int32_t> vsubarrayClass;
  std::optional<readout_speed_kind> readoutSpeedKind;
  std::optional<cooler_kind> coolerKind;
  std::optional<calib_kind> calibKind;
  std::optional<capture_kind> captureKind;
  std::optional<start_rearm_kind> startRearmKind;
  std::optional<exposure_kind> exposureInternal;
  std::optional<exposure_kind> exposureExternal;
  std::optional<exposure_timing_kind> exposureTiming;
  std::optional<uint32_t> channelMask;
};
void set_selectors(vexa_camstate& camera, const model_selectors& selectors);

// The Z50117 cameras that count their exposure in whole units of the line sequence: calibration
// counts samples, "AMD" 'N' is re-sent before a start, and the exposure is a rolling one.
void set_sequence_unit_kinds(vexa_camstate& camera);

// The line-bundle range of the line modes: minimum, maximum, step and, when given, the default.
void set_line_bundles(vexa_camstate& camera, int32_t min, int32_t max, int32_t step,
                      std::optional<int32_t> initial = std::nullopt);

// A time range whose set text carries a fixed number of decimals (digits is minus that number).
void offer_exposure_time(cmd_time& command, const real_range& range, double initial, int32_t digits);
// The same range, letters or texts on every channel, channel 0 selected at the end.
void offer_channel_real_range(cmd_time_ch& command, int32_t channels, const real_range& range, double initial);
void offer_channel_range(cmd_long_ch& command, int32_t channels, const int_range& range);
void offer_channel_letters(cmd_char_ch& command, int32_t channels, std::string_view letters, char initial);
// Three channels (the output connectors) of listed texts.
void offer_connector_texts(cmd_textlist_ch& command, std::string_view initial,
                           std::initializer_list<std::string_view> texts);
// No longer kept in camera memory: synchronisation sends the value.
inline void forget_memory(command& cmd) { cmd.m_state.clear(cmd_state::query_only); }

// A read-only temperature in tenths of a degree between min and max (degrees Celsius).
void offer_temperature_reading(cmd_real& command, double min, double max);

void clear_all_patterns(vexa_camstate& camera);

// A mode pattern in the order of the data sheets: the letters of "AMD", "EMD", "TMD", "LSM" and
// "WMD" (0 for any) and the trigger state.
constexpr vexa_modepattern pattern(char amd, char emd, char tmd, char lsm, char wmd, int32_t trigger_state) {
  return {.amd = amd, .emd = emd, .tmd = tmd, .lsm = lsm, .wmd = wmd, .triggerState = trigger_state};
}
constexpr char any = 0;

// The cooling text ("CAI C") exactly.
bool cooling_is(const vexa_camstate& camera, std::string_view text);

}  // namespace zyra
