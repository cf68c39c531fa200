// The simulated VEXA models: what each camera answers, written from what the camera must say and
// not from the driver's setups, so that a wrong setup row shows. Each model knows every name of
// the engine's table; its description adds its texts, its sensor, the values it starts with and
// the way it reads its sensor.
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string>

#include "sim/cameras/vexa_camera.h"

namespace zyra::sim {
namespace {

using rows = std::vector<vexa_command_row>;

// The sensor a model reports: "CAI H", "CAI V", "CAI I" and "CLK".
struct sensor {
  std::string_view width;
  std::string_view height;
  std::string_view bits;
  std::string_view clockHz;
};

// One model as the table below gives it.
struct description {
  std::string_view model;
  std::string_view firmware = "1.00";
  sensor chip;
  std::string_view options = "N";  // "CAI O"
  std::string_view colour = "M";   // "CAI C"
  vexa_readout_rule readout = vexa_readout_rule::window_by_smd;
  vexa_readout_margins margins{};
  rows own{};  // rows that replace the engine's or the common ones
  bool onSubchannel = false;
  bool softwareStart = false;
  std::string_view internalLetters = "N";  // the "AMD" letters of the internal trigger
  std::string_view windowLetters = "AB";
  std::string_view unbinnedLetters = "N";
  std::span<const vexa_region_label> columnRegions{};
  bool readsLineMap = false;
  bool windowBySsm = false;
  int32_t views = 1;
  bool capturesDirect = false;
  bool mirrorsReadout = false;
  int32_t lineMultiple = 0;     // the multiple of columns the driver pads the lines to
  bool subModeTriggers = true;  // false: the "AMD" letters name the triggers themselves
  bool colourHead = false;
};

// What every model tells about itself while it is identified, and the state it reports.
rows identity(const description& d) {
  return {
      {.name = "INF", .value = "SIMULATED-0001-A", .readOnly = true},
      {.name = "CAI O", .value = d.options, .readOnly = true},
      {.name = "CAI C", .value = d.colour, .readOnly = true},
      {.name = "CAI N", .value = "000001", .readOnly = true},
      {.name = "CAI D", .value = "00.00.0000", .readOnly = true},
      {.name = "CAI H", .value = d.chip.width, .kind = vexa_value::integer, .readOnly = true},
      {.name = "CAI V", .value = d.chip.height, .kind = vexa_value::integer, .readOnly = true},
      {.name = "CAI I", .value = d.chip.bits, .kind = vexa_value::integer, .readOnly = true},
      {.name = "CAI S", .value = d.chip.bits, .kind = vexa_value::integer, .readOnly = true},
      {.name = "CAI A", .value = d.chip.bits, .kind = vexa_value::integer, .readOnly = true},
      {.name = "CAI B", .value = "1,2,4", .readOnly = true},
      {.name = "CLK", .value = d.chip.clockHz, .kind = vexa_value::integer, .readOnly = true},
      {.name = "SSW", .value = "0x0000", .kind = vexa_value::hex, .readOnly = true},
      {.name = "HSW", .value = "0", .kind = vexa_value::integer, .readOnly = true},
      {.name = "CFG", .value = "0", .kind = vexa_value::integer, .readOnly = true},
      {.name = "ORG", .value = d.model, .readOnly = true},
      {.name = "ESN", .value = "0", .kind = vexa_value::integer, .readOnly = true},
      {.name = "PET", .value = "0", .kind = vexa_value::real, .readOnly = true},
      {.name = "FRT", .value = "0.033", .kind = vexa_value::real, .readOnly = true},
      {.name = "SCA", .value = "0", .kind = vexa_value::integer, .readOnly = true},
      {.name = "ECP", .value = "1,1.000000", .readOnly = true},
      {.name = "ECP2", .value = "1,1,1,1,1", .readOnly = true},
      {.name = "EMW", .value = "F", .kind = vexa_value::letter, .letters = "FO", .readOnly = true},
      {.name = "WPT", .value = "F", .kind = vexa_value::letter, .letters = "FO", .readOnly = true},
  };
}

// The state every camera keeps between sets: cooling, calibration memories and their status
// ('F' idle or finished, 'S' while calibrating), and the values the driver reads before it sets.
rows common_state() {
  return {
      {.name = "TMP", .value = "-10.0", .kind = vexa_value::real, .readOnly = true},
      {.name = "TMH", .value = "25.0", .kind = vexa_value::real, .readOnly = true},
      {.name = "CSS", .value = "L", .kind = vexa_value::letter, .letters = "LWE", .readOnly = true},
      {.name = "TST",
       .value = "-10",
       .kind = vexa_value::integer,
       .min = -60,
       .max = 50,
       .step = 1,
       .range = vexa_range::question},
      {.name = "CSW", .value = "O", .kind = vexa_value::letter, .letters = "OFM"},  // 'M' cools at the maximum
      {.name = "FAN", .value = "O", .kind = vexa_value::letter, .letters = "OF"},
      {.name = "BGC", .value = "F", .kind = vexa_value::letter, .letters = "FO"},  // dark subtraction off
      {.name = "HVC", .value = "F", .kind = vexa_value::letter, .letters = "FO"},  // high-voltage gain off
      {.name = "BGN", .value = "1", .kind = vexa_value::integer},
      {.name = "SHN", .value = "1", .kind = vexa_value::integer},
      {.name = "BGQ", .value = "F", .kind = vexa_value::letter, .letters = "FSE", .readOnly = true},
      {.name = "SHQ", .value = "F", .kind = vexa_value::letter, .letters = "FSE", .readOnly = true},
      {.name = "AET",
       .value = "0.010",
       .kind = vexa_value::text,
       .min = 0.001,
       .max = 10,
       .range = vexa_range::percent},
      {.name = "FBL", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 65535, .range = vexa_range::percent},
      {.name = "ACN", .value = "1", .kind = vexa_value::integer},
      {.name = "EMG", .value = "0", .kind = vexa_value::integer},
      {.name = "CEG", .value = "0", .kind = vexa_value::integer},
      {.name = "ADS", .value = "12", .kind = vexa_value::text},  // one depth, or one a colour tap
      {.name = "SSP", .value = "H", .kind = vexa_value::letter},
      {.name = "AMD", .value = "N", .kind = vexa_value::letter},
      // The sub-modes of the TDI, line and window modes start on the internal trigger too.
      {.name = "TMD", .value = "I", .kind = vexa_value::letter},
      {.name = "LSM", .value = "I", .kind = vexa_value::letter},
      {.name = "WMD", .value = "I", .kind = vexa_value::letter},
      {.name = "SMD", .value = "N", .kind = vexa_value::letter},
      {.name = "SPX", .value = "1", .kind = vexa_value::integer},
  };
}

int32_t number(std::string_view text) {
  int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A model's window starts as its whole sensor and stays on it.
rows whole_window(const sensor& chip) {
  const double width = number(chip.width);
  const double height = number(chip.height);
  return {
      {.name = "SHO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = width - 1},
      {.name = "SHW", .value = chip.width, .kind = vexa_value::integer, .min = 1, .max = width},
      {.name = "SVO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = height - 1},
      {.name = "SVW", .value = chip.height, .kind = vexa_value::integer, .min = 1, .max = height},
  };
}

// A four-value range in the newer dialect: "%TST" gives "TST -50,50,1,-10", and "%TMP" likewise.
rows dialect3_temperature() {
  return {
      {.name = "TMP",
       .value = "-10",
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
  };
}

// The cooled heads that start on a software START: "AMD" 'S' with "ACT" 'I', then one trigger.
rows software_started_cooled() {
  rows r{{.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = "NEZSLWD"}};
  const rows t = dialect3_temperature();
  r.insert(r.end(), t.begin(), t.end());
  return r;
}

// The grabbers that bundle frames, and the most frames each packs into one: the Z6116-02's packs
// up to 8, the Z50117-10C-50's holds 6 whole frames in its bundle memory.
struct bundling_grabber {
  std::string_view model;
  int32_t frames;
};
constexpr bundling_grabber k_bundlingGrabbers[] = {{"Z6116-02", 8}, {"Z50117-10C-50", 6}};

int32_t bundle_frames_of(std::string_view model) {
  for (const bundling_grabber& each : k_bundlingGrabbers)
    if (each.model == model) return each.frames;
  return 0;
}

vexa_model described(const description& d) {
  rows all = d.own;
  for (const rows& part : {identity(d), common_state(), whole_window(d.chip)})
    all.insert(all.end(), part.begin(), part.end());
  return {.model = d.model,
          .firmware = d.firmware,
          .commands = std::move(all),
          .knowsEveryName = true,
          .readout = d.readout,
          .margins = d.margins,
          .windowLetters = d.windowLetters,
          .unbinnedLetters = d.unbinnedLetters,
          .columnRegions = d.columnRegions,
          .readsLineMap = d.readsLineMap,
          .windowBySsm = d.windowBySsm,
          .width = number(d.chip.width),
          .height = number(d.chip.height),
          .bits = number(d.chip.bits),
          .onSubchannel = d.onSubchannel,
          .softwareStart = d.softwareStart,
          .internalLetters = d.internalLetters,
          // The models that read the whole sensor are the line and TDI cameras.
          .streamsLines = d.readout == vexa_readout_rule::whole_sensor,
          .colourHead = d.colourHead,
          .views = d.views,
          .capturesDirect = d.capturesDirect,
          .mirrorsReadout = d.mirrorsReadout,
          .lineMultiple = d.lineMultiple,
          .subModeTriggers = d.subModeTriggers,
          .bundleFrames = bundle_frames_of(d.model)};
}

constexpr sensor k_1344x1024{"1344", "1024", "12", "40000000"};
constexpr sensor k_1000x1000{"1000", "1000", "12", "35000000"};
constexpr sensor k_512x512{"512", "512", "16", "11000000"};
constexpr sensor k_640x480{"640", "480", "12", "24000000"};
// The 2048-pixel TDI heads report the pixel clock of their two taps, twice the 30 MHz line clock
// that their timing counts in.
constexpr sensor k_tdi2048{"2048", "128", "12", "60000000"};
constexpr sensor k_2048x2048{"2048", "2048", "16", "266000000"};

// The driver pads the lines of the Z6116-02, -03 and -51 heads to a multiple of 8 columns.
constexpr int32_t k_z6116_line_multiple = 8;

// The Z6102 heads run on their internal trigger in "AMD" 'I', and start in it; their other "AMD"
// letters ('T' edge, 'L' level, 'E') are external triggers.
constexpr std::string_view k_z6102_internal = "I";
const vexa_command_row k_z6102_amd{.name = "AMD", .value = "I", .kind = vexa_value::letter};

// The parts of the width that the slow-scan Z6102-52 heads read by name: eighths, quarters,
// halves and the whole line.
constexpr vexa_region_label k_z6102_52_columns[] = {
    {7, 16, 1, 8, "EC"}, {3, 8, 1, 4, "QC"}, {5, 8, 1, 4, "QL"}, {1, 8, 1, 4, "QR"},
    {1, 4, 1, 2, "HC"},  {0, 4, 1, 2, "HL"}, {2, 4, 1, 2, "HR"}, {0, 2, 1, 1, "F"},
};

// One model of each capture kind.
std::vector<description> capture_kind_models() {
  // The software-started heads also take the progressive ('L'), split-view ('W') and dual
  // light-sheet ('D') modes.
  const rows amd_software{{.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = "NEZSLWD"},
                          {.name = "LTV", .value = "4.02", .kind = vexa_value::text}};
  return {
      // Capture kinds 1 to 22.
      {.model = "Z6113-05C", .firmware = "1.10", .chip = k_1344x1024},
      {.model = "Z6116-02", .firmware = "2.00", .chip = k_1000x1000, .lineMultiple = k_z6116_line_multiple},
      {.model = "Z6116-56", .chip = k_512x512},
      {.model = "Z6101-98-26KW", .chip = {"2048", "2048", "12", "10000000"}},
      {.model = "Z6102-20",
       .chip = {"1024", "1024", "12", "20000000"},
       .readout = vexa_readout_rule::window_binned_by_shb_svb,
       .own = {k_z6102_amd},
       .internalLetters = k_z6102_internal,
       .subModeTriggers = false},
      {.model = "Z6102-80",
       .chip = {"640", "480", "12", "20000000"},
       .readout = vexa_readout_rule::sar_area,
       .own = {k_z6102_amd,
               {.name = "SAR", .value = "0,0,640,480,1"},
               {.name = "SMD", .value = "E", .kind = vexa_value::letter, .letters = "E"}},
       .internalLetters = k_z6102_internal,
       .subModeTriggers = false},
      {.model = "Z6110-20", .chip = k_640x480},
      {.model = "Z50101-401", .chip = k_tdi2048, .readout = vexa_readout_rule::tdi_binned_in_tdi_mode},
      {.model = "Z50101-701B",
       .chip = {"4096", "128", "12", "30000000"},
       .readout = vexa_readout_rule::tdi_binned_in_tdi_mode},
      // The second channel of the two-channel head names itself with "#2".
      {.model = "Z50101-701B#2",
       .chip = {"4096", "128", "12", "30000000"},
       .readout = vexa_readout_rule::tdi_binned_in_tdi_mode},
      {.model = "Z50101-C01",
       .chip = {"2048", "256", "12", "30000000"},
       .readout = vexa_readout_rule::tdi_binned_in_tdi_mode},
      {.model = "Z50101JIG",
       .chip = {"2048", "1024", "10", "10000000"},
       .readout = vexa_readout_rule::whole_sensor_unbinned,
       .own = {{.name = "CAI T/1", .value = "Z50101-511", .readOnly = true}}},
      {.model = "Z50101-518",
       .chip = {"6400", "64", "12", "30000000"},
       .readout = vexa_readout_rule::tdi_lines_of_svw,
       .onSubchannel = true},
      {.model = "Z50145-20C",
       .firmware = "4.02",
       .chip = k_2048x2048,
       .readout = vexa_readout_rule::split_views,
       .own =
           [&] {
             rows r = amd_software;
             const rows t = dialect3_temperature();
             r.insert(r.end(), t.begin(), t.end());
             return r;
           }(),
       .softwareStart = true,
       .internalLetters = ""},  // its internal trigger is the software start
      {.model = "Z50117-22C",
       .chip = k_2048x2048,
       .readout = vexa_readout_rule::split_lines,
       .own = dialect3_temperature()},
      {.model = "Z50117-10C-50", .chip = {"1920", "1440", "12", "148500000"}, .own = dialect3_temperature()},
      {.model = "Z6110-30", .chip = k_640x480},
      // It sends one line more than it reads, and reads its window while "SSM" is 'A'.
      {.model = "Z6125-7A",
       .chip = {"640", "512", "14", "10000000"},
       .margins = {.trailingLines = 1},
       .windowBySsm = true},
      {.model = "Z6125-49", .chip = k_1000x1000},
      // Both heads have the same 640 x 512 sensor and send their lines mirrored.
      {.model = "Z50107-34HS", .chip = {"640", "512", "12", "40000000"}, .mirrorsReadout = true},
      {.model = "Z50107-34WS", .chip = {"640", "512", "12", "40000000"}, .mirrorsReadout = true},
      {.model = "Z50131-11", .firmware = "0.3", .chip = {"640", "512", "16", "10000000"}},
      {.model = "Z50131-51", .chip = {"640", "512", "16", "10000000"}},
      {.model = "Z50155-01", .chip = {"520", "512", "12", "24000000"}},
      {.model = "Z50155-01SY70266", .chip = {"520", "512", "12", "24000000"}},
      {.model = "Z50178-10E", .chip = {"1024", "1", "14", "1000000"}, .readout = vexa_readout_rule::whole_sensor},
      {.model = "16M_TEMCCD", .chip = {"4096", "4096", "16", "2000000"}},
      // Each frame holds two views of the sensor, one for each of its two exposures.
      {.model = "Z50204-01", .chip = {"1600", "1100", "12", "74250000"}, .views = 2},
      {.model = "Z50153-JIG01",
       .chip = {"4096", "256", "12", "30000000"},
       .readout = vexa_readout_rule::whole_sensor_unbinned,
       .own = {{.name = "CAI T/1", .value = "Z50101-624", .readOnly = true}}},
  };
}

// The models that choose a calibration kind.
std::vector<description> calibration_models() {
  return {
      {.model = "Z6116-13", .firmware = "2.0", .chip = k_512x512},
      {.model = "Z50117NZ1",
       .chip = {"4012", "3024", "8", "72000000"},
       // The driver pads its lines, with their borders, to a multiple of 128 columns.
       .margins = {.border = 6},
       .own = dialect3_temperature(),
       .lineMultiple = 128},
      {.model = "Z50117-34C-01", .chip = {"2048", "2048", "12", "48000000"}, .own = dialect3_temperature()},
  };
}

// The models that take the driver's other branches.
std::vector<description> branch_models() {
  return {
      // The Z6106 heads are colour heads.
      {.model = "Z6106-51", .chip = k_1344x1024, .colour = "C", .colourHead = true},
      {.model = "Z50101-504",
       .chip = {"4096", "128", "16", "30000000"},
       .readout = vexa_readout_rule::tdi_lines_of_svw},
      {.model = "Z50101-506",
       .firmware = "1.1",
       .chip = {"2048", "81", "12", "30000000"},
       .readout = vexa_readout_rule::whole_sensor_unbinned},
      {.model = "Z50101-527", .chip = k_tdi2048, .readout = vexa_readout_rule::tdi_lines_binned_by_svb_in_b},
      {.model = "Z50101-528",
       .chip = {"768", "256", "12", "30000000"},
       .readout = vexa_readout_rule::tdi_lines_binned_by_svb},
      {.model = "Z50101-801", .chip = k_tdi2048, .readout = vexa_readout_rule::tdi_binned_in_tdi_mode},
      // 'A' reads its window, 'S' the whole sensor, both binned; 'I' and 'O' read unbinned.
      {.model = "Z6101-95-12HR",
       .chip = {"4000", "2624", "12", "100000000"},
       .windowLetters = "A",
       .unbinnedLetters = "IO"},
      {.model = "Z6101-98-12ER", .chip = k_1344x1024, .options = "M"},
      {.model = "Z6102-52-24DS",
       .chip = {"1024", "1024", "12", "625000"},
       .readout = vexa_readout_rule::window_binned_by_shb_svb,
       .own = {{.name = "SHA", .value = "F", .kind = vexa_value::text}},
       .columnRegions = k_z6102_52_columns,
       .subModeTriggers = false},
      {.model = "Z6110-10", .chip = k_640x480},
      {.model = "Z6113-05C-forQRT", .chip = {"288", "64", "12", "40000000"}},
      {.model = "Z6116-03", .chip = k_1000x1000, .lineMultiple = k_z6116_line_multiple},
      {.model = "Z6116-51",
       .chip = k_1000x1000,
       .options = "M",
       .readsLineMap = true,
       .lineMultiple = k_z6116_line_multiple},
      // One amplifier at one speed: the ultra-high one, which the camera keeps in its memory.
      {.model = "Z6116-54",
       .chip = {"512", "512", "16", "22000000"},
       .own = {{.name = "SSP", .value = "U", .kind = vexa_value::letter, .letters = "U"}}},
      {.model = "Z6121-201", .chip = k_640x480},
      {.model = "Z6121-511", .chip = k_640x480, .margins = {.widthModulus = 2}},
      {.model = "Z50117-22C-58",
       .chip = {"1000", "1000", "16", "266000000"},
       .readout = vexa_readout_rule::split_lines,
       .margins = {.leadColumns = 524, .trailColumns = 524, .extraLines = 1},
       .own = software_started_cooled(),
       .softwareStart = true,
       .internalLetters = ""},
      // Its grabber writes the frames straight into the host's buffers.
      {.model = "Z50117-22C-63",
       .chip = k_2048x2048,
       .readout = vexa_readout_rule::split_lines,
       .own = software_started_cooled(),
       .softwareStart = true,
       .internalLetters = "",
       .capturesDirect = true},
      {.model = "Z50143-01CD", .chip = {"1024", "1024", "16", "5000000"}},
      {.model = "Z6118-10", .chip = {"1024", "1024", "12", "20000000"}},
  };
}

// More members of the families above, and a model that opens without a timing model.
std::vector<description> family_models() {
  return {
      // The fan-cooled twin of the Z6110-30.
      {.model = "Z6110-30N", .chip = k_640x480},
      // A Z6106 without the line mode of the Z6106-51.
      {.model = "Z6106-10", .chip = k_1344x1024, .colourHead = true},
      {.model = "Z6105-10-12NRK", .chip = {"1344", "1024", "12", "20000000"}},
      {.model = "Z6116-01", .chip = {"640", "480", "12", "11000000"}},
      {.model = "Z6116-11", .chip = {"512", "512", "12", "11000000"}},
      {.model = "Z6116-12", .firmware = "1.2D", .chip = {"512", "512", "12", "11000000"}},
      {.model = "Z6116-50", .chip = k_1000x1000},
      // The two-tap Z6121 heads, read through one tap.
      {.model = "Z6121-001", .chip = {"2048", "2048", "12", "60000000"}},
      {.model = "Z6121-201-07W220", .firmware = "1.04", .chip = k_640x480},
      {.model = "Z6121-221", .firmware = "2.13", .chip = k_640x480},
      {.model = "Z6121-502", .chip = k_640x480, .margins = {.widthModulus = 2}},
      {.model = "Z6121-512", .chip = k_640x480, .margins = {.widthModulus = 2}},
  };
}

// The rest of the Z50101 TDI heads.
std::vector<description> tdi_models() {
  return {
      {.model = "Z50101-201", .chip = k_tdi2048, .readout = vexa_readout_rule::whole_sensor_unbinned},
      {.model = "Z50101-516",
       .chip = {"2048", "81", "12", "30000000"},
       .readout = vexa_readout_rule::whole_sensor_unbinned},
      {.model = "Z50101-520",
       .firmware = "2.10",
       .chip = {"1024", "128", "12", "30000000"},
       .readout = vexa_readout_rule::whole_sensor_unbinned},
      {.model = "Z50101-701A",
       .chip = {"4096", "128", "8", "30000000"},
       .readout = vexa_readout_rule::tdi_binned_in_tdi_mode},
      {.model = "Z50101-A01", .chip = k_tdi2048, .readout = vexa_readout_rule::tdi_binned_in_tdi_mode},
      {.model = "Z50101-E01",
       .chip = {"4096", "128", "12", "30000000"},
       .readout = vexa_readout_rule::tdi_binned_in_tdi_mode},
  };
}

// The rest of the VEXA2 heads, which report their sensor, and the Z6102 and Z6103 heads.
std::vector<description> vexa2_models() {
  constexpr sensor k_1024x1024{"1024", "1024", "12", "10000000"};
  const rows z6102_80_area{k_z6102_amd,
                           {.name = "SAR", .value = "0,0,640,480,1"},
                           {.name = "SMD", .value = "E", .kind = vexa_value::letter, .letters = "E"}};
  const auto z6102 = [](std::string_view model, sensor chip) {
    return description{.model = model,
                       .chip = chip,
                       .readout = vexa_readout_rule::window_binned_by_shb_svb,
                       .own = {k_z6102_amd},
                       .internalLetters = k_z6102_internal,
                       .subModeTriggers = false};
  };
  const auto z6102_52 = [](std::string_view model) {
    return description{.model = model,
                       .chip = {"1024", "1024", "12", "625000"},
                       .readout = vexa_readout_rule::window_binned_by_shb_svb,
                       .own = {{.name = "SHA", .value = "F", .kind = vexa_value::text}},
                       .columnRegions = k_z6102_52_columns,
                       .subModeTriggers = false};
  };
  return {
      {.model = "Z6101-98", .chip = {"1280", "1024", "12", "10000000"}},
      {.model = "Z6101-98-24KA", .chip = k_1024x1024},
      {.model = "Z6101-98-24LA", .chip = k_1024x1024},
      {.model = "Z6101-98-24LW", .chip = k_1024x1024},
      {.model = "Z6101-98-24KA2", .chip = k_1024x1024},
      {.model = "Z6101-98-24KW2", .chip = k_1024x1024},
      {.model = "Z6101-98-24LA2", .chip = k_1024x1024},
      {.model = "Z6101-98-24LW2", .chip = k_1024x1024},
      {.model = "Z6101-98-26KW2-07U796", .chip = {"2048", "2048", "12", "10000000"}},
      {.model = "Z6101-64-24W", .chip = k_1024x1024},
      {.model = "Z6101-98ER", .chip = k_1344x1024},
      {.model = "Z6101-98EW", .chip = k_1344x1024},
      // The HR heads read unbinned in "SMD" 'I', whatever their "SPX" holds.
      {.model = "Z6101-98HR", .firmware = "1.0B", .chip = {"4000", "2624", "12", "100000000"}, .unbinnedLetters = "I"},
      {.model = "Z6101-98XAF", .chip = {"1024", "1024", "16", "312500"}},
      {.model = "Z6101-98XAR", .chip = {"1024", "1024", "16", "312500"}},
      {.model = "Z6101-98XAS", .chip = {"1024", "1024", "16", "312500"}},
      {.model = "Z6102-41SF-09C355", .chip = {"4000", "2624", "12", "100000000"}, .unbinnedLetters = "I"},
      // A head of the Z6101-98 kind, not of the Z6102 series: it runs on its internal trigger in
      // "AMD" 'N', and reads at its slow scan speed alone.
      {.model = "Z6102-22-46F",
       .chip = k_1024x1024,
       .own = {{.name = "SSP", .value = "S", .kind = vexa_value::letter, .letters = "S"}}},
      {.model = "Z6102-22-26WDS", .chip = {"2048", "2048", "16", "625000"}},
      {.model = "Z6102-20-24WDS", .chip = {"4096", "4096", "16", "10000000"}},
      {.model = "Z6102-51-24WDS-08Z058", .firmware = "2.10", .chip = {"1744", "1648", "16", "10000000"}},
      {.model = "Z6102-52-12WDS", .chip = k_1024x1024},
      z6102_52("Z6102-52-12DS"),
      z6102_52("Z6102-52-12WD"),
      z6102("Z6102-51-10", {"1024", "1024", "12", "20000000"}),
      {.model = "Z6102-85",
       .chip = {"640", "480", "12", "20000000"},
       .readout = vexa_readout_rule::sar_area,
       .own = z6102_80_area,
       .internalLetters = k_z6102_internal,
       .subModeTriggers = false},
      {.model = "Z6103-80",
       .chip = {"640", "480", "12", "20000000"},
       .readout = vexa_readout_rule::sar_area,
       .own = z6102_80_area,
       .internalLetters = k_z6102_internal,
       .subModeTriggers = false},
      {.model = "Universal", .chip = k_1024x1024},
  };
}

// More of the Z6101-95, Z6105, Z6113, Z6115, Z6116, Z6120, Z6121, Z6123 and Z6125 heads.
std::vector<description> area_models() {
  constexpr sensor k_z6115{"1000", "1000", "12", "40000000"};
  // The driver pads the lines of the Z6115 heads to a multiple of 8 columns; the -0586 is set up
  // without a readout, so its lines are not.
  constexpr int32_t k_z6115_line_multiple = 8;
  constexpr sensor k_1024x1024_11mhz{"1024", "1024", "16", "11000000"};
  constexpr sensor k_z6101_95{"1280", "1024", "12", "40000000"};
  return {
      // The first Z6101-95 heads have the 1280 x 1024 sensor; their later kin, 1344 x 1024.
      // It has no "SPX": "SMD" 'S' reads the sensor in bins of 2 x 2.
      {.model = "Z6101-95", .chip = k_z6101_95, .readout = vexa_readout_rule::whole_sensor_in_pairs_by_s},
      {.model = "Z6101-95-12NR", .chip = k_z6101_95},
      {.model = "Z6101-95-12SC", .chip = k_z6101_95},
      // A 10-bit head, as its model text says: "CAI I" reports 10.
      {.model = "Z6101-95-10NRK", .chip = {"1344", "1024", "10", "40000000"}},
      {.model = "Z6101-95-12ER", .chip = k_1344x1024},
      {.model = "Z6101-95-12ERPT", .chip = k_1344x1024},
      // Its "SPX" does not bin: "SMD" 'S' reads the sensor in bins of 2 x 2.
      {.model = "Z6101-95-12E03", .chip = k_1344x1024, .readout = vexa_readout_rule::whole_sensor_in_pairs_by_s},
      // It bins by "SPX" only while "SMD" is 'S'; its window "SMD" 'A' is read unbinned.
      {.model = "Z6105", .chip = {"1280", "1024", "12", "20000000"}, .unbinnedLetters = "NA"},
      {.model = "Z6113-01", .chip = k_1344x1024},
      {.model = "Z6113-53-15C", .chip = k_1344x1024},
      {.model = "Z6113-50C", .chip = k_1344x1024},
      {.model = "Z6113-16C", .chip = k_1344x1024},
      {.model = "Z6115-21C", .chip = k_z6115, .lineMultiple = k_z6115_line_multiple},
      {.model = "Z6115-22C", .chip = k_z6115, .options = "T", .lineMultiple = k_z6115_line_multiple},
      {.model = "Z6115S-026924", .chip = k_z6115, .lineMultiple = k_z6115_line_multiple},
      {.model = "Z6115-53C", .chip = k_z6115, .lineMultiple = k_z6115_line_multiple},
      {.model = "Z6115-0586", .chip = k_z6115},
      {.model = "Z6120-007", .chip = {"1344", "1024", "14", "22000000"}},
      {.model = "Z6116-14", .firmware = "1.09", .chip = k_1024x1024_11mhz},
      {.model = "Z6116-53", .chip = k_1024x1024_11mhz},
      {.model = "Z6116-14S", .chip = k_1024x1024_11mhz},
      // It sends its lines mirrored.
      {.model = "Z6116-15S", .chip = {"128", "128", "16", "22000000"}, .mirrorsReadout = true},
      {.model = "Z6116-16", .chip = k_512x512},
      {.model = "Z6116-23", .chip = {"512", "512", "16", "22000000"}},
      {.model = "Z6121-024", .firmware = "1.1", .chip = {"2048", "2048", "12", "60000000"}},
      // It reports the model it was built from as its origin.
      {.model = "Z6121-510",
       .chip = {"2048", "2048", "12", "40000000"},
       .own = {{.name = "ORG", .value = "Z6121-024", .readOnly = true}}},
      {.model = "Z6121-124", .firmware = "1.09", .chip = {"4000", "2672", "12", "60000000"}},
      {.model = "Z6121-124A-06R212", .chip = {"4000", "2672", "12", "40000000"}},
      {.model = "Z6123-01", .chip = {"640", "480", "14", "24000000"}},
      {.model = "Z6125-69", .chip = {"640", "513", "14", "10000000"}},
  };
}

// The older VGA heads of the Z6104 family, and the rest of the Z50101-504 group.
std::vector<description> vga_and_504_models() {
  // The Z50101-512 and -515 report the 5 MHz clock that the group's lines count in.
  const sensor tdi_5mhz{"4096", "64", "12", "5000000"};
  return {
      {.model = "Z6104-20", .chip = k_640x480},
      {.model = "Z6104-23-03E402", .firmware = "1.0J", .chip = k_640x480},
      {.model = "Z6104-43", .chip = k_640x480},
      {.model = "Z6104-50", .chip = k_640x480},
      {.model = "Z50101-510", .chip = tdi_5mhz, .readout = vexa_readout_rule::tdi_lines_of_svw},
      {.model = "Z50101-512", .chip = {"4096", "128", "16", "5000000"}, .readout = vexa_readout_rule::tdi_lines_of_svw},
      {.model = "Z50101-515", .chip = tdi_5mhz, .readout = vexa_readout_rule::tdi_lines_of_svw},
  };
}

// The other line and small-area sensors.
std::vector<description> line_models() {
  return {
      // It reports the 512 pixels of its line and sends 16 more columns after them.
      {.model = "Z50155-02",
       .chip = {"528", "512", "8", "30000000"},
       .margins = {.trailColumns = 16},
       .own = {{.name = "CAI H", .value = "512", .kind = vexa_value::integer, .readOnly = true}}},
      {.model = "Z50172-01", .chip = {"648", "482", "12", "0"}},
      {.model = "Y50211-DEMO-UNIT",
       .chip = {"1024", "1", "16", "15000000"},
       .readout = vexa_readout_rule::whole_sensor},
      {.model = "Z50177-50E-50", .chip = {"1024", "500", "14", "10000000"}},
      {.model = "Z50177-51E-51", .chip = {"1024", "1000", "14", "10000000"}},
      {.model = "Z50178-10E01", .chip = {"1024", "1", "14", "1000000"}, .readout = vexa_readout_rule::whole_sensor},
      {.model = "Z50117-10C", .chip = {"1920", "1440", "12", "148500000"}, .own = dialect3_temperature()},
      // The Z50117-33 and -34 heads read the "SVO" and "SVW" lines in "SMD" 'A', and bin by "SPX" in
      // any "SMD" but 'N'.
      {.model = "Z50117-33C",
       .chip = k_2048x2048,
       .readout = vexa_readout_rule::window_by_smd,
       .own = software_started_cooled(),
       .softwareStart = true,
       .internalLetters = ""},
      {.model = "Z50117-34C",
       .chip = k_2048x2048,
       .readout = vexa_readout_rule::window_by_smd,
       .own = software_started_cooled(),
       .softwareStart = true,
       .internalLetters = ""},
      {.model = "Z50113ProtoType", .chip = {"2048", "688", "12", "40000000"}},
      // The Z50145-20C in another housing, started by software as it is; its grabber writes the
      // frames straight into the module's buffers.
      {.model = "Z50145-20C-60",
       .chip = k_2048x2048,
       .readout = vexa_readout_rule::split_views,
       .own = software_started_cooled(),
       .softwareStart = true,
       .internalLetters = "",
       .capturesDirect = true},
  };
}

// Cameras whose setup names no sensor and no timing, and the two grabber boards.
std::vector<description> sizeless_models() {
  return {
      {.model = "Z6113-00C", .chip = k_1344x1024},
      {.model = "BOARD01", .chip = k_640x480},
      {.model = "BOARD02", .chip = k_640x480},
  };
}

// Models that answer on the line like any other but that the module never offers.
std::vector<description> unoffered_models() {
  return {
      {.model = "Z6101-95-12ERSP1", .chip = k_1344x1024},
      {.model = "Z6116-90", .chip = k_512x512},
      {.model = "Z6123-900", .chip = {"640", "480", "14", "24000000"}},
      {.model = "Z6102-90", .chip = {"1024", "1024", "12", "20000000"}},
  };
}

std::vector<description> descriptions() {
  std::vector<description> all = capture_kind_models();
  for (const std::vector<description>& more :
       {calibration_models(), branch_models(), family_models(), tdi_models(), vga_and_504_models(), vexa2_models(),
        area_models(), line_models(), sizeless_models(), unoffered_models()})
    all.insert(all.end(), more.begin(), more.end());
  return all;
}

const std::vector<vexa_model>& models() {
  static const std::vector<vexa_model> all = [] {
    std::vector<vexa_model> built;
    for (const description& d : descriptions()) built.push_back(described(d));
    return built;
  }();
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
