// The simulated first-generation line sensors: every model the driver tells apart, with the heads,
// firmware and sensors that make it take its different paths.
#include <array>

#include "sim/cameras/gen1_line_camera.h"

namespace zyra::sim {

namespace {

// Builds a constant table of sensor descriptions and looks rows up in it. Three builder functions
// fill in what a family of rows shares, and the remaining rows are written out directly. A lookup
// hands out a pointer into the table, which the engine and its camera keep as a reference, so rows
// must neither move nor change. The mode and tap lists are static arrays because each row only
// holds a view of them.
constexpr std::array<int32_t, 2> k_lineModes{0, 18};
// Shared by the rows of both `tdi` and `tapped`, so an edit here reaches both.
constexpr std::array<int32_t, 3> k_tdiModes{0, 8, 18};
constexpr std::array<int32_t, 5> k_pacedModes{0, 1, 5, 6, 10};

// Four taps of 1536 pixels, each using 1520 from its eighth and lagging two lines more than the
// one before it.
constexpr std::array<line_tap, 4> k_fourTaps{{
    {.start = 8, .width = 1520, .lag = 0, .extra = 0},
    {.start = 8, .width = 1520, .lag = 2, .extra = 0},
    {.start = 8, .width = 1520, .lag = 4, .extra = 0},
    {.start = 8, .width = 1520, .lag = 6, .extra = 0},
}};

// Leaves `taps` empty, so `paint_frame` declines these models and `frames` never narrows their
// line for packing.
constexpr line_sensor_model tdi(std::string_view model, std::string_view firmware, int32_t width,
                                std::string_view binnings, int32_t frameCountMax = 255) {
  return {.model = model,
          .firmware = firmware,
          .bitsCode = 0,  // 12 bits on the TDI models
          .width = width,
          .lines = 96,
          .bits = 12,
          .binnings = binnings,
          .modes = k_tdiModes,
          .frameCountMax = frameCountMax};
}

// The width must stay the tap count times the tap pitch: 4 * 1536 = 6144. The used pixels come to
// 4 * 1520 = 6080, and 6144 / 6080 still gives a horizontal binning of 1 in `frames`.
constexpr line_sensor_model tapped(std::string_view model, std::string_view firmware, std::string_view heads = {}) {
  return {.model = model,
          .firmware = firmware,
          .heads = heads,
          .bitsCode = 0,
          .width = 6144,
          .lines = 64,
          .bits = 12,
          .binnings = "1,2,4",
          .taps = k_fourTaps,
          .modes = k_tdiModes};
}

constexpr line_sensor_model line(std::string_view model, std::string_view firmware, std::string_view heads,
                                 int32_t width, bool infoLetters) {
  // Members not named keep the struct's defaults, here one line and binning "1".
  return {.model = model,
          .firmware = firmware,
          .heads = heads,
          .infoLetters = infoLetters,
          .width = width,
          .bits = 12,
          .modes = k_lineModes};
}

// Order matters where rows share a model: the first match wins. "Z6129-32FC" without a firmware
// gives the 3.01.00 row, whose `infoLetters` is false. Rows that differ only in heads, such as
// "W6131-03", are reached through the whole span, not by lookup.
const std::array k_models = std::to_array<line_sensor_model>({
    {.model = "Z6111-08FC", .firmware = "2.05.00", .bitsCode = 0, .infoLetters = false, .width = 1024, .bits = 12},
    {.model = "Z6149-08FC", .firmware = "2.05.00", .bitsCode = 0, .infoLetters = false, .width = 1024, .bits = 12},
    line("Z6129-32FC", "3.01.00", "W6130-01", 4096, false),
    line("Z6129-32FC", "3.02.00", "W6130-01", 4096, true),
    line("Z50103-20EA", "3.02.00", "W6131-02", 2048, true),
    line("Z50103-20EA", "3.02.00", "W6131-03", 2048, true),
    line("Z50103-20EA", "3.02.00", "W6131-04", 2048, true),
    line("Z50103-20EA", "3.02.00", "W6131-04A", 2048, true),
    {.model = "Z50109-32FC",
     .firmware = "3.02.00",
     .heads = "W6130-01",
     .width = 4096,
     .bits = 12,
     .twoUnits = true,
     .modes = k_lineModes},
    {.model = "Z50128-27FGC",
     .firmware = "3.02.00",
     .heads = "W50213-01",
     .width = 2048,
     .bits = 12,
     .threeValueDefects = true,
     .modes = k_lineModes},
    line("Z50128-20FC", "3.02.00", "W50213-01", 2048, true),
    line("Z50128-23FC", "3.02.00", "W50212-01", 2048, true),
    {.model = "Z50108-501",
     .firmware = "3.02.00",
     .width = 1536,
     .lines = 96,
     .binnings = "1,2,4",
     .modes = k_pacedModes},
    {.model = "Z50108-502",
     .firmware = "3.02.00",
     .width = 1536,
     .lines = 96,
     .binnings = "1,2,4",
     .modes = k_pacedModes},
    tdi("Z50108-221", "3.03.00", 1520, "1,2"),
    tdi("Z50108-221", "3.04.00", 1520, "1,2"),
    tdi("Z50108-504", "3.03.00", 1520, "1,2"),
    tdi("Z50108-504", "3.04.00", 1520, "1,2"),
    tdi("Z50108-507", "3.03.00", 1520, "1,2", 5000),
    tdi("Z50108-507", "3.04.00", 1520, "1,2", 5000),
    tapped("Z50108-511", "3.04.00"),
    tapped("Z50108-511", "3.04.00", "W50212-11"),
    tapped("Z50108-461", "3.03.00"),
    tapped("Z50108-461", "3.04.00"),
    tapped("Z50108-461", "3.1.0"),
    tdi("Z50123-221", "3.02.00", 1520, "1,2"),
    tapped("Z50123-505", "3.02.00"),
});

}  // namespace

std::span<const line_sensor_model> line_sensor_models() { return k_models; }

// Firmware is compared as exact text, so "3.1.0" does not match "3.01.00".
const line_sensor_model* find_line_sensor_model(std::string_view model, std::string_view firmware) {
  for (const line_sensor_model& row : k_models)
    if (row.model == model && (firmware.empty() || row.firmware == firmware)) return &row;
  // Null makes `make_gen1_line_engine` retry by model alone, then give up.
  return nullptr;
}

}  // namespace zyra::sim
