// The simulated VEXA models: what each camera answers, written from what the camera must say and
// not from the driver's setups, so that a wrong setup row shows.
#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "sim/cameras/vexa_camera.h"

namespace zyra::sim {
namespace {

using rows = std::vector<vexa_command_row>;

rows join(std::initializer_list<rows> parts) {
  rows all;
  for (const rows& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What every model tells about itself while it is identified, and the read-only state it reports.
rows identity(std::string_view width, std::string_view height, std::string_view bits, std::string_view clock_hz) {
  return {
      {.name = "INF", .value = "SIMULATED-0001-A", .readOnly = true},
      {.name = "CAI O", .value = "N", .readOnly = true},
      {.name = "CAI C", .value = "M", .readOnly = true},
      {.name = "CAI N", .value = "000001", .readOnly = true},
      {.name = "CAI D", .value = "00.00.0000", .readOnly = true},
      {.name = "CAI H", .value = width, .readOnly = true},
      {.name = "CAI V", .value = height, .readOnly = true},
      {.name = "CAI I", .value = bits, .readOnly = true},
      {.name = "CAI S", .value = bits, .readOnly = true},
      {.name = "CAI A", .value = "1", .readOnly = true},
      {.name = "CAI B", .value = "1,2,4", .readOnly = true},
      {.name = "CLK", .value = clock_hz, .readOnly = true},
      {.name = "SSW", .value = "0x0000", .kind = vexa_value::hex, .readOnly = true},
      {.name = "HSW", .value = "0", .readOnly = true},
      {.name = "CFG", .value = "0", .readOnly = true},
      {.name = "ORG", .value = "SIMULATED", .readOnly = true},
      {.name = "ESN", .value = "0", .readOnly = true},
      {.name = "PET", .value = "0", .readOnly = true},
      {.name = "ECP", .value = "1,1.000000", .readOnly = true},
      {.name = "ECP2", .value = "1,1,1,1,1", .readOnly = true},
      {.name = "EMW", .value = "F", .kind = vexa_value::letter, .letters = "FO", .readOnly = true},
      {.name = "WPT", .value = "F", .kind = vexa_value::letter, .letters = "FO", .readOnly = true},
  };
}

// Cooling: a temperature read with its range, a set point and the cooler's state.
rows cooling() {
  return {
      {.name = "TMP", .value = "-10.0", .kind = vexa_value::real, .readOnly = true},
      {.name = "TMH", .value = "25.0", .kind = vexa_value::real, .readOnly = true},
      {.name = "TST",
       .value = "-10",
       .kind = vexa_value::integer,
       .min = -60,
       .max = 50,
       .range = vexa_range::question},
      {.name = "CSW", .value = "O", .kind = vexa_value::letter, .letters = "OF"},
      {.name = "FAN", .value = "O", .kind = vexa_value::letter, .letters = "OF"},
      {.name = "CSS", .value = "L", .kind = vexa_value::letter, .letters = "LWE", .readOnly = true},
  };
}

// Background and shading memories with their calibration status ('F' idle or finished).
rows corrections() {
  return {
      {.name = "BGN", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 4},
      {.name = "SHN", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 4},
      {.name = "BGQ", .value = "F", .kind = vexa_value::letter, .letters = "FSE", .readOnly = true},
      {.name = "SHQ", .value = "F", .kind = vexa_value::letter, .letters = "FSE", .readOnly = true},
  };
}

rows exposure(std::string_view mode_letters) {
  return {
      {.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = mode_letters},
      {.name = "NMD", .value = "N", .kind = vexa_value::letter, .letters = "NS"},
      {.name = "SHT", .value = "100", .kind = vexa_value::integer, .min = 1, .max = 1e6},
      {.name = "EST", .value = "100", .kind = vexa_value::integer, .min = 1, .max = 1e6},
      {.name = "EST", .value = "100", .kind = vexa_value::integer, .min = 1, .max = 1e6},
      {.name = "AET",
       .value = "0.010",
       .kind = vexa_value::real,
       .min = 0.001,
       .max = 10,
       .range = vexa_range::percent},
      {.name = "FBL", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 65535, .range = vexa_range::percent},
      {.name = "ACN", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 65535},
      {.name = "ACT", .value = "N", .kind = vexa_value::letter, .letters = "NIS"},
      {.name = "ACQ", .kind = vexa_value::parameterless},
      {.name = "SSP", .value = "H", .kind = vexa_value::letter, .letters = "HS"},
  };
}

// The window: offset and width in each direction, within the sensor of `width` x `height`.
rows window(std::string_view width, std::string_view height) {
  const auto number = [](std::string_view text) {
    int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return static_cast<double>(value);
  };
  return {
      {.name = "SHO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = number(width) - 1},
      {.name = "SHW", .value = width, .kind = vexa_value::integer, .min = 1, .max = number(width)},
      {.name = "SVO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = number(height) - 1},
      {.name = "SVW", .value = height, .kind = vexa_value::integer, .min = 1, .max = number(height)},
  };
}

const std::vector<vexa_model>& models() {
  static const std::vector<vexa_model> all{
      // Capture kind 1: a frame-transfer camera that needs "INI" before it takes features.
      {.model = "Z6113-05C",
       .firmware = "1.10",
       .commands = join({identity("1344", "1024", "12", "20000000"),
                         exposure("NEZ"),
                         cooling(),
                         corrections(),
                         window("1344", "1024"),
                         {{.name = "INI", .kind = vexa_value::parameterless},
                          {.name = "EMD", .value = "E", .kind = vexa_value::letter, .letters = "ELS"},
                          {.name = "ATP", .value = "N", .kind = vexa_value::letter, .letters = "NP"},
                          {.name = "ESC", .value = "M", .kind = vexa_value::letter, .letters = "IMB"},
                          {.name = "LMD", .value = "H", .kind = vexa_value::letter, .letters = "HL"},
                          {.name = "SMD", .value = "N", .kind = vexa_value::letter, .letters = "NS"},
                          {.name = "SPX", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 4},
                          {.name = "SHA", .value = "M", .kind = vexa_value::letter, .letters = "MF"},
                          {.name = "SFD", .value = "F", .kind = vexa_value::letter, .letters = "FO"},
                          {.name = "CEG", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 255},
                          {.name = "ADS", .value = "12", .kind = vexa_value::integer, .min = 8, .max = 12}}})},
      // Capture kind 2: an area camera with a window.
      {.model = "Z6116-02",
       .firmware = "2.00",
       .commands = join({identity("1000", "1000", "12", "35000000"),
                         exposure("NEZ"),
                         cooling(),
                         corrections(),
                         window("1000", "1000"),
                         {{.name = "INI", .kind = vexa_value::parameterless},
                          {.name = "ESC", .value = "M", .kind = vexa_value::letter, .letters = "IMB"},
                          {.name = "EMD", .value = "E", .kind = vexa_value::letter, .letters = "EL"},
                          {.name = "ATP", .value = "N", .kind = vexa_value::letter, .letters = "NP"},
                          {.name = "EMG", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 255},
                          {.name = "SPX", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 4},
                          {.name = "CEO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 255},
                          {.name = "OMD", .value = "A", .kind = vexa_value::letter, .letters = "AD"},
                          {.name = "SMD", .value = "N", .kind = vexa_value::letter, .letters = "NSA"}}})},
      // Capture kind 12: a camera with a software start and a temperature range of four values.
      {.model = "Z50145-20C",
       .firmware = "4.02",
       .commands = join({identity("2048", "2048", "16", "266000000"),
                         exposure("NEZS"),
                         corrections(),
                         {{.name = "LTV", .value = "4.02"},
                          {.name = "TMP",
                           .value = "-10.0",
                           .kind = vexa_value::real,
                           .min = -50,
                           .max = 50,
                           .step = 1,
                           .range = vexa_range::percent_steps,
                           .readOnly = true},
                          {.name = "TST",
                           .value = "-10",
                           .kind = vexa_value::integer,
                           .min = -50,
                           .max = 50,
                           .step = 1,
                           .range = vexa_range::percent_steps},
                          {.name = "SAR", .value = "0,0,2048,2048,1"}}})},
  };
  return all;
}

}  // namespace

std::span<const vexa_model> vexa_models() { return models(); }

const vexa_model* find_vexa_model(std::string_view model) {
  const std::vector<vexa_model>& all = models();
  const auto found = std::find_if(all.begin(), all.end(), [&](const vexa_model& m) { return m.model == model; });
  return found == all.end() ? nullptr : &*found;
}

}  // namespace zyra::sim
