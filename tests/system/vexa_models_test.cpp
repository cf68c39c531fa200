// Every simulated VEXA model as a host meets it: listed by the example host, found on the serial
// line, opened with the texts, image size, sensor size and exposure range that its data sheet
// gives for the simulated camera, and closed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "analog_camera.h"
#include "calibration_files.h"
#include "platform/process.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_exposureTimeId = 0x001F0110;
constexpr int32_t k_imageWidthId = 0x00420210;
constexpr int32_t k_imageHeightId = 0x00420220;
constexpr int32_t k_sensorWidthId = 0x00420830;
constexpr int32_t k_sensorHeightId = 0x00420840;

struct range {
  double min;
  double max;
  double step;
};

struct size {
  int32_t width;
  int32_t height;
};

// Whose settings folder holds the camera's calibration files while it opens.
enum class calibration_data { none, written };

// One simulated model: what ZYRA_SIM_CAMERAS names, the texts the host reads, the image size the
// camera opens with (also the largest, unless given), the sensor size, the exposure range, what
// the device open answers, the host that asks (null: an anonymous one) and whether the camera's
// calibration files lie in its settings folder.
struct model_row {
  const char* camera;
  const char* modelText;
  const char* version;  // the firmware, or the "INF" text where the model reports that
  size image;           // 0 x 0: the camera has no image size
  size sensor;          // 0 x 0: the camera has no sensor size
  // none: not compared. Its shortest is the one a host can set and read back: where the camera keeps
  // its exposure on counted lines or on a line grid, the floor as it lands there.
  std::optional<range> exposure;
  int32_t open = ZYRA_OK;
  std::optional<size> largest{};
  const zyra_guid* hostId = nullptr;
  calibration_data files = calibration_data::none;
};

// The host that the owner of the Z6116-54 allows.
constexpr zyra_guid k_allowingHost = ZYRA_HOSTID_10;

// A camera that offers no exposure time.
constexpr range k_noExposure{-1, -1, -1};

// The identity text every simulated camera answers to "INF"; the models that report it as their
// version.
constexpr const char* k_inf = "SIMULATED-0001-A";

// What the rows leave unchecked.
constexpr std::optional<range> k_unchecked{};

// The Z6101-98 heads take their exposure as a time that the camera keeps on the lines its sensor
// counts, and publish as their shortest the time the command's floor of 0.02 s is kept as.
// The 1344 x 1024 heads at the fast readout speed (clocks of 10 MHz): 0.02 s is 200000 clocks;
// counted back from the end of the exposure, the last lines take 299, 9 x 166 and 1620 clocks
// (3413), and the rest is ceil((200000 - 3413) / 1620) = 122 lines of 1620 clocks.
constexpr double k_z6101ErFloor = (3413 + 122 * 1620) / 1e7;  // 0.0201053 s
// The 4000 x 2624 head binned by 2 at the fast readout speed (clocks of 100 MHz): 0.02 s is
// 2000000 clocks; the last line takes 23650, the lines before it 1311 - 2624 / 2 = -1 lines of
// 1400 clocks (together 22250), and the rest is ceil((2000000 - 22250) / 22140) = 90 lines of 22140.
constexpr double k_z6101HrFloor = (23650 - 1400 + 90 * 22140) / 1e8;  // 0.0201485 s

// The Z50107 heads count their exposure in units of clocks of 400 kHz after an offset, up to the
// first unit at or past the 10797 s that their grid is held to.
constexpr double k_z50107Clock = 400000;
constexpr double k_z50107GridLimit = 10797;
constexpr range z50107_range(double offsetClocks, double unitClocks) {
  const double offset = offsetClocks / k_z50107Clock;
  const double unit = unitClocks / k_z50107Clock;
  double units = (k_z50107GridLimit - offset) / unit;
  const auto whole = static_cast<int64_t>(units);
  units = static_cast<double>(whole) < units ? static_cast<double>(whole + 1) : units;
  return {offset, units * unit + offset, unit};
}
constexpr range k_z50107OneTap = z50107_range(3406, 1304);
constexpr range k_z50107FourTaps = z50107_range(2444, 342);
constexpr range k_z50107FourTapsLater = z50107_range(522, 342);

// A Z50107 head of 640 x 512 pixels that opens with its calibration files.
constexpr model_row z50107_with_files(const char* camera, const char* modelText, const char* version, range exposure) {
  return {.camera = camera,
          .modelText = modelText,
          .version = version,
          .image = {640, 512},
          .sensor = {640, 512},
          .exposure = exposure,
          .files = calibration_data::written};
}

// The rows: one model of each capture kind, the models that choose a calibration kind, those that
// take the driver's other branches.
const model_row k_rows[] = {
    // Its frame ends on a counted line of 180 clocks of 40 MHz, which is also its finest step; the
    // frames that the camera counts reach past the 10 s that its exposures are held to.
    {"Z6113-05C", "Z6113-05C", "1.10", {1344, 1024}, {1344, 1024}, range{180 / 4e7, 10, 180 / 4e7}},
    // The Z6116 heads take their exposure limits from the camera's own range, 1 ms to 10 s, in
    // steps of 10 microseconds.
    {"Z6116-02", "Z6116-02", "2.00", {1000, 1000}, {1000, 1000}, range{0.001, 10, 1e-5}},
    // At its ultra-high speed the counted readout is 305728 clocks of 22 MHz, on a 10-microsecond
    // grid; the speed also caps the exposure at 1 s.
    {"Z6116-56", "Z6116-56", "1.00", {512, 512}, {512, 512}, range{0.0139, 1, 1e-5}},
    // The exposure commands of the Z6101-98 and Z6102 heads: 20 ms to 2 h in milliseconds.
    {"Z6101-98-26KW", "Z6101-98-26KW", "1.00", {2048, 2048}, {2048, 2048}, range{0.02, 7200, 0.001}},
    {"Z6102-20", "Z6102-20", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    // A readout period over its 480-line region is 483 lines of 737 clocks of 10 MHz and 26 fast
    // lines of 13; an exposure ends on the last of those, takes up to 32000 periods, and steps by
    // the 73.7-microsecond line of the fast scan.
    {"Z6102-80",
     "Z6102-80",
     "1.00",
     {640, 480},
     {640, 480},
     range{13 / 1e7, 32000 * (483 * 737 + 26 * 13.0) / 1e7, 7.37e-5}},
    // A free-running camera: its exposure is its frame time.
    {"Z6110-20", "Z6110-20", "1.00", {640, 480}, {640, 480}, range{0.0321, 0.0321, 0}},
    // A TDI exposure is the 128 lines of the sensor, each 600 to 65646 clocks of 30 MHz.
    {"Z50101-401",
     "Z50101-401",
     "1.00",
     {2048, 128},
     {2048, 128},
     range{600 * 128 / 30e6, 65646 * 128 / 30e6, 128 / 30e6}},
    // Its frames are bundles of 512 lines of the 128-line sensor; its lines take 300 to 65646
    // clocks of 30 MHz.
    {"Z50101-701B",
     "Z50101-701B",
     "1.00",
     {4096, 512},
     {4096, 128},
     range{300 * 128 / 30e6, 65646 * 128 / 30e6, 128 / 30e6}},
    // The second channel of the two-channel head, found alone: it is never asked for its firmware,
    // which reads "0000", and its setup takes "ADS", "SSP" and "CAI I" away; its sizes and
    // exposure range are those of the first channel.
    {"Z50101-701B#2",
     "Z50101-701B#2",
     "0000",
     {4096, 512},
     {4096, 128},
     range{300 * 128 / 30e6, 65646 * 128 / 30e6, 128 / 30e6}},
    // 256 stages of 160 to 65535 clocks of 32 MHz, the shorter lines of its 2048-pixel width.
    {"Z50101-C01",
     "Z50101-C01",
     "1.00",
     {2048, 256},
     {2048, 256},
     range{160 * 256 / 32e6, 65535 * 256 / 32e6, 256 / 32e6}},
    // 1024 stages of 33 to 4883 clocks of 10 MHz.
    {"Z50101JIG",
     "Z50101-511",
     "1.00",
     {2048, 1024},
     {2048, 1024},
     range{1024 * 33 / 10e6, 1024 * 4883 / 10e6, 1024 / 10e6}},
    // 64 stages of 219 to 65535 clocks of 10 MHz.
    {"Z50101-518", "Z50101-518", k_inf, {6400, 64}, {6400, 64}, range{219 * 64 / 10e6, 65535 * 64 / 10e6, 64 / 10e6}},
    // Exposures of whole lines of 2592 clocks of 266 MHz: at least the 103 lines that hold 1 ms,
    // and up to 10 s.
    {"Z50145-20C", "Z50145-20C", "4.02", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    // Its early firmware sets no floor: the shortest exposure is one line.
    {"Z50117-22C", "Z50117-22C", "1.00", {2048, 2048}, {2048, 2048}, range{2592 / 266e6, 10, 1e-8}},
    // Its exposure part is 1484 lines of 2200 clocks of 148.5 MHz and a last one of 3111; an
    // exposure ends on that last line and goes on in lines of 2200 up to the first past 10 s.
    {"Z50117-10C-50",
     "Z50117-10C-50",
     "1.00",
     {1920, 1440},
     {1920, 1440},
     range{3111 / 148.5e6, (1484 * 2200 + 3111 + 673515 * 2200.0) / 148.5e6, 2200 / 148.5e6}},
    // Its frame is 500 lines of 1478 clocks of 24 MHz; the shutter counts such lines up to 16695.
    {"Z6110-30",
     "Z6110-30",
     "1.00",
     {640, 480},
     {640, 480},
     range{500 * 1478 / 24e6, 16695 * 1478 / 24e6, 1478 / 24e6}},
    // One line more than the sensor's 512; 103 microseconds to 10 s in microseconds.
    {"Z6125-7A", "Z6125-7A", "1.00", {640, 513}, {640, 512}, range{1.03e-4, 10, 1e-6}},
    // Shutter counts of 66 clocks of 1 MHz and 0.3 microseconds each, 1024 to 150830 of them.
    {"Z6125-49", "Z6125-49", "1.00", {1000, 1000}, {1000, 1000}, range{0.0678918, 10.0000296, 6.63e-5}},
    // Without calibration files in its settings folder the head is refused.
    {"Z50107-34HS", "Z50107-34HS", "1.00", {640, 512}, {640, 512}, k_unchecked, ZYRAERR_NOCALIBDATA},
    {"Z50107-34WS", "Z50107-34WS", "1.00", {640, 512}, {640, 512}, k_unchecked, ZYRAERR_NOCALIBDATA},
    // With them both generations of their firmware open. The HS head starts on one tap, counting
    // units of 1304 clocks of 400 kHz after 3406; the WS head has four taps, units of 342 clocks
    // after 2444, or after 522 from firmware 2.59. Both are held to the 10797 s of their grid.
    z50107_with_files("Z50107-34HS@1.00", "Z50107-34HS", "1.00", k_z50107OneTap),
    z50107_with_files("Z50107-34WS@1.00", "Z50107-34WS", "1.00", k_z50107FourTaps),
    z50107_with_files("Z50107-34WS@2.4", "Z50107-34WS", "2.4", k_z50107FourTaps),
    z50107_with_files("Z50107-34WS@2.5", "Z50107-34WS", "2.5", k_z50107FourTaps),
    z50107_with_files("Z50107-34WS@2.59", "Z50107-34WS", "2.59", k_z50107FourTapsLater),
    z50107_with_files("Z50107-34HS@2.59", "Z50107-34HS", "2.59", k_z50107OneTap),
    // With its rolling shutter its shortest exposure is its line time, (2704 x 512 + 16) clocks
    // of 10 MHz, to four digits.
    {"Z50131-11", "Z50131-11", "0.3", {640, 512}, {640, 512}, range{0.1385, 10, 1e-4}},
    {"Z50131-51", "Z50131-51", "1.00", {640, 512}, {640, 512}, range{0.1385, 10, 1e-4}},
    // Eight of the 520 columns are not pixels of the sensor. In its line mode an exposure is 512
    // lines of 114 to 24000 clocks of 24 MHz.
    {"Z50155-01", "Z50155-01", "1.00", {520, 512}, {512, 512}, range{0.002432, 0.512, 512 / 24e6}},
    {"Z50155-01SY70266", "Z50155-01SY70266", "1.00", {520, 512}, {512, 512}, range{0.002432, 0.512, 512 / 24e6}},
    // A line sensor whose frames are at least 16 lines.
    {"Z50178-10E", "Z50178-10E", "1.00", {1024, 16}, {1024, 1}, range{2.1e-5, 1, 1e-6}},
    {"16M_TEMCCD", "16M_TEMCCD", "1.00", {4096, 4096}, {4096, 4096}, range{0.02, 7200, 0.001}},
    // Two views of the sensor, one below the other, fit a frame. The shortest exposure, 1 ms, lands
    // on the grid of 338-clock lines of 74.25 MHz past the 4.997-microsecond offset: 219 lines.
    {"Z50204-01",
     "Z50204-01",
     "1.00",
     {1600, 1100},
     {1600, 1100},
     range{219 * 338 / 74.25e6 + 4.997e-6, 1, 0.001},
     ZYRA_OK,
     size{1600, 2200}},
    // 256 lines of 100 to 65535 clocks of 30 MHz.
    {"Z50153-JIG01",
     "Z50101-624",
     "1.00",
     {4096, 256},
     {4096, 256},
     range{100 * 256 / 30e6, 65535 * 256 / 30e6, 256 / 30e6}},
    // At its high speed the counted readout is 335808 clocks of 11 MHz, on a 10-microsecond grid.
    {"Z6116-13", "Z6116-13", "2.0", {512, 512}, {512, 512}, range{0.03053, 7200, 1e-5}},
    {"Z50101-518@2.1",
     "Z50101-518",
     k_inf,
     {6400, 64},
     {6400, 64},
     range{219 * 64 / 10e6, 65535 * 64 / 10e6, 64 / 10e6}},
    // A border of six columns and lines on each side, which the image leaves out; rows are
    // filled up to a multiple of 128 columns.
    // Exposures of whole 660-clock lines after 201 clocks, at 72 MHz, cut to microseconds.
    {"Z50117NZ1",
     "Z50117NZ1",
     "1.00",
     {4012, 3024},
     {4012, 3024},
     range{4.8e-5, 1, 660 / 72e6},
     ZYRA_OK,
     size{4096, 3024}},
    // Counts of 129 pixel clocks of 48 MHz after 887.52, 366 to 372087 of them at the fast speed.
    {"Z50117-34C-01",
     "Z50117-34C-01",
     "1.00",
     {2048, 2048},
     {2048, 2048},
     range{(366 * 129 + 887.52) / 48e6, (372087 * 129 + 887.52) / 48e6, 1e-8}},
    // Clocks of 1 ns: its exposure ends on a counted line of 127900 clocks, and past the 1052 lines
    // of its frame each line takes 104500, up to 95694 lines.
    {"Z6106-51",
     "Z6106-51",
     "1.00",
     {1344, 1024},
     {1344, 1024},
     range{127900 / 1e9, (81100 + 1050 * 104500.0 + 127900 + (95694 - 1052) * 104500.0) / 1e9, 104500 / 1e9}},
    // 128 stages of 575 to 65535 clocks of 5 MHz.
    {"Z50101-504", "Z50101-504", k_inf, {4096, 128}, {4096, 128}, range{575 * 128 / 5e6, 65535 * 128 / 5e6, 128 / 5e6}},
    // Its shutter counts lines of 600 clocks of 30 MHz from zero up to 50200.
    {"Z50101-506", "Z50101-506", k_inf, {2048, 81}, {2048, 81}, range{0, 50200 * 600 / 30e6, 600 / 30e6}},
    {"Z50101-527",
     "Z50101-527",
     "1.00",
     {2048, 128},
     {2048, 128},
     range{600 * 128 / 30e6, 65646 * 128 / 30e6, 128 / 30e6}},
    // 256 lines of 1506 to 60250 clocks of 301.25 MHz.
    {"Z50101-528",
     "Z50101-528",
     "1.00",
     {768, 256},
     {768, 256},
     range{1506 * 256 / 301.25e6, 60250 * 256 / 301.25e6, 256 / 301.25e6}},
    {"Z50101-801",
     "Z50101-801",
     "1.00",
     {2048, 128},
     {2048, 128},
     range{600 * 128 / 30e6, 65646 * 128 / 30e6, 128 / 30e6}},
    // It bins by 2 or 4, so it opens binned by 2.
    {"Z6101-95-12HR", "Z6101-95-12HR", "1.00", {2000, 1312}, {4000, 2624}, range{33140 / 1e8, 10, 1e-5}},
    // At the fast readout speed its exposures fall on a grid of 16.6 microseconds.
    {"Z6101-98-12ER", "Z6101-98-12ER", "1.00", {1344, 1024}, {1344, 1024}, range{k_z6101ErFloor, 7200, 1.66e-5}},
    {"Z6102-52-24DS", "Z6102-52-24DS", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    // One to 30 frames of 1532000 clocks of 48 MHz at the fast speed.
    {"Z6110-10",
     "Z6110-10",
     "1.00",
     {640, 480},
     {640, 480},
     range{1532000 / 48e6, 30 * 1532000 / 48e6, 1532000 / 48e6}},
    // Its fixed timing: shutter lines of 20.85 microseconds after the first of 4.4.
    {"Z6113-05C-forQRT", "Z6113-05C-forQRT", "1.00", {288, 64}, {288, 64}, range{4.4e-6, 0.00177665, 2.085e-5}},
    {"Z6116-03", "Z6116-03", "1.00", {1000, 1000}, {1000, 1000}, range{0.001, 10, 1e-5}},
    {"Z6116-51", "Z6116-51", "1.00", {1000, 1000}, {1000, 1000}, range{0.001, 10, 1e-5}},
    // One tap, unbinned: a frame of 980, 491 x 1484 and 1988 clocks, its exposure ending on the
    // 1988-clock line; shutter counts up to 40432 at 60 MHz, and up to 53909 at 80 MHz for the
    // firmware of the Z6121-511 before 3.14.
    {"Z6121-201",
     "Z6121-201",
     "1.00",
     {640, 480},
     {640, 480},
     range{1988 / 60e6, (980 + 491 * 1484 + 1988 + (40432 - 493) * 1484.0) / 60e6, 980 / 60e6}},
    {"Z6121-511",
     "Z6121-511",
     "1.00",
     {640, 480},
     {640, 480},
     range{1988 / 80e6, (980 + 491 * 1484 + 1988 + (53909 - 493) * 1484.0) / 80e6, 980 / 80e6}},
    // From firmware 1.04 the Z50117-22C has the 1 ms floor too, on the same fast-scan lines.
    {"Z50117-22C@1.04", "Z50117-22C", "1.04", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.60", "Z50117-22C", "2.60", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50145-20C@4.30", "Z50145-20C", "4.30", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    // As the Z50145-20C, with the 1 ms floor of their timing; the firmware choice caps the
    // Z50117-22C-58 at 10 s as well.
    {"Z50117-22C-58", "Z50117-22C-58", "1.00", {1000, 1000}, {1000, 1000}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C-63", "Z50117-22C-63", "1.00", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    // Its shortest exposure is the counted part of its readout, 1532897 clocks of 5 MHz (0.3065794 s),
    // as it reads back on the 10-microsecond quantum: 0.30658 s.
    {"Z50143-01CD", "Z50143-01CD", "1.00", {1024, 1024}, {1024, 1024}, range{30658 / 1e5, 7200, 1e-5}},
    // Its setup gives it no sensor, no subarray and no timing model: no image size, no exposure.
    {"Z6118-10", "Z6118-10", "1.00", {0, 0}, {0, 0}, k_noExposure},
    {"Z6110-30N",
     "Z6110-30N",
     "1.00",
     {640, 480},
     {640, 480},
     range{500 * 1478 / 24e6, 16695 * 1478 / 24e6, 1478 / 24e6}},
    {"Z6106-10",
     "Z6106-10",
     "1.00",
     {1344, 1024},
     {1344, 1024},
     range{127900 / 1e9, (81100 + 1050 * 104500.0 + 127900 + (95694 - 1052) * 104500.0) / 1e9, 104500 / 1e9}},
    // It keeps its own exposure range, which the camera is not asked for.
    {"Z6116-01", "Z6116-01", "1.00", {640, 480}, {640, 480}, range{0.0001, 10, 1e-5}},
    // Their shortest exposure is the whole exposure part of the frame, 299691 clocks of 11 MHz, or
    // 300268 with the Z6116-12's second leading line, on their 10-microsecond grid.
    {"Z6116-11", "Z6116-11", "1.00", {512, 512}, {512, 512}, range{0.02725, 10, 1e-5}},
    {"Z6116-12@1.2D", "Z6116-12", "1.2D", {512, 512}, {512, 512}, range{0.0273, 10, 1e-5}},
    // As the Z6116-02.
    {"Z6116-50", "Z6116-50", "1.00", {1000, 1000}, {1000, 1000}, range{0.001, 10, 1e-5}},
    // The Z6121 heads on one tap, unbinned: a frame of a first line, N lines and a last line on
    // which the exposure ends; past the frame an exposure grows by the N lines' clocks up to the
    // head's shutter count, or to the 1 s of a head without one.
    {"Z6121-001", "Z6121-001", "1.00", {2048, 2048}, {2048, 2048}, range{6096 / 60e6, 1, 3096 / 60e6}},
    {"Z6121-201-07W220@1.04",
     "Z6121-201-07W220",
     "1.04",
     {640, 480},
     {640, 480},
     range{1988 / 60e6, (980 + 491 * 1484 + 1988 + (40432 - 493) * 1484.0) / 60e6, 980 / 60e6}},
    {"Z6121-221@2.13",
     "Z6121-221",
     "2.13",
     {640, 480},
     {640, 480},
     range{1988 / 60e6, (980 + 491 * 1484 + 1988 + (404320 - 493) * 1484.0) / 60e6, 980 / 60e6}},
    {"Z6121-502",
     "Z6121-502",
     "1.00",
     {640, 480},
     {640, 480},
     range{1992 / 60e6, (984 + 491 * 1488 + 1992 + (40323 - 493) * 1488.0) / 60e6, 984 / 60e6}},
    {"Z6121-512",
     "Z6121-512",
     "1.00",
     {640, 480},
     {640, 480},
     range{1986 / 80e6, (978 + 491 * 1482 + 1986 + (53980 - 493) * 1482.0) / 80e6, 978 / 80e6}},
    {"Z6121-511@3.14",
     "Z6121-511",
     "3.14",
     {640, 480},
     {640, 480},
     range{1986 / 80e6, (978 + 491 * 1482 + 1986 + (53980 - 493) * 1482.0) / 80e6, 978 / 80e6}},
    // As the Z6118-10, its setup gives it no sensor and no timing model.
    {"Z6105-10-12NRK", "Z6105-10-12NRK", "1.00", {0, 0}, {0, 0}, k_noExposure},
    // The early Z50101-201 firmware holds its TDI lines to at least 1000 clocks of 30 MHz; its
    // exposure is 128 of them, on the 10-microsecond grid up to 128 of its longest "HLN" line,
    // short of the 10 s of its timing.
    {"Z50101-201", "Z50101-201", "1.00", {2048, 128}, {2048, 128}, range{1000 * 128 / 30e6, 65535 * 128 / 30e6, 1e-5}},
    // As the Z50101-506 from firmware 1.1: shutter lines of 600 clocks, from zero up to 50200.
    {"Z50101-516", "Z50101-516", "1.00", {2048, 81}, {2048, 81}, range{0, 50200 * 600 / 30e6, 600 / 30e6}},
    // 128 stages of 600 to 65535 clocks of 30 MHz, in steps of 3 clocks.
    {"Z50101-520@2.10",
     "Z50101-520",
     "2.10",
     {1024, 128},
     {1024, 128},
     range{600 * 128 / 30e6, 65535 * 128 / 30e6, 3 * 128 / 30e6}},
    // As the Z50101-701B: bundles of 512 lines, lines of 300 to 65646 clocks.
    {"Z50101-701A",
     "Z50101-701A",
     "1.00",
     {4096, 512},
     {4096, 128},
     range{300 * 128 / 30e6, 65646 * 128 / 30e6, 128 / 30e6}},
    {"Z50101-A01",
     "Z50101-A01",
     "1.00",
     {2048, 128},
     {2048, 128},
     range{600 * 128 / 30e6, 65535 * 128 / 30e6, 128 / 30e6}},
    // Its width is what the camera reports; 128 stages of 300 to 65535 clocks.
    {"Z50101-E01",
     "Z50101-E01",
     "1.00",
     {4096, 128},
     {4096, 128},
     range{300 * 128 / 30e6, 65535 * 128 / 30e6, 128 / 30e6}},
    // The VEXA2 heads take the 20 ms to 2 h of their exposure command, in milliseconds; the size
    // is the sensor the camera reports, or the one its setup fixes.
    {"Z6101-98", "Z6101-98", "1.00", {1280, 1024}, {1280, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98-24KA", "Z6101-98-24KA", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98-24LA", "Z6101-98-24LA", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98-24LW", "Z6101-98-24LW", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98-24KA2", "Z6101-98-24KA2", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98-24KW2", "Z6101-98-24KW2", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98-24LA2", "Z6101-98-24LA2", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98-24LW2", "Z6101-98-24LW2", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    // Its window starts at 1024 x 1024 in the corner of its 2048 x 2048 sensor.
    {"Z6101-98-26KW2-07U796",
     "Z6101-98-26KW2-07U796",
     "1.00",
     {1024, 1024},
     {2048, 2048},
     range{0.02, 7200, 0.001},
     ZYRA_OK,
     size{2048, 2048}},
    {"Z6101-64-24W", "Z6101-64-24W", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    // As the Z6101-98-12ER: the fast scan rounds to 16.6 microseconds.
    {"Z6101-98ER", "Z6101-98ER", "1.00", {1344, 1024}, {1344, 1024}, range{k_z6101ErFloor, 7200, 1.66e-5}},
    {"Z6101-98EW", "Z6101-98EW", "1.00", {1344, 1024}, {1344, 1024}, range{k_z6101ErFloor, 7200, 1.66e-5}},
    // It opens binned by 2; its tables round to 20 microseconds before firmware 1.0B, then to 10.
    {"Z6101-98HR@1.0A", "Z6101-98HR", "1.0A", {2000, 1312}, {4000, 2624}, range{k_z6101HrFloor, 7200, 2e-5}},
    {"Z6101-98HR@1.0B", "Z6101-98HR", "1.0B", {2000, 1312}, {4000, 2624}, range{k_z6101HrFloor, 7200, 1e-5}},
    {"Z6101-98XAF", "Z6101-98XAF", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98XAR", "Z6101-98XAR", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6101-98XAS", "Z6101-98XAS", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6102-22-26WDS", "Z6102-22-26WDS", "1.00", {2048, 2048}, {2048, 2048}, range{0.02, 7200, 0.001}},
    // A slow-scan head of the Z6101-98 kind: no exposure is shorter than its line, which reads its
    // 1024 lines of 30 clocks of 10 MHz a column and 4280 more, after 150000 and 8178 clocks and
    // before 2844 and 9 lines of 700: 3.6007322 s, on its exposure's 1 ms steps.
    {"Z6102-22-46F", "Z6102-22-46F", "1.00", {1024, 1024}, {1024, 1024}, range{3.601, 7200, 0.001}},
    // A 4096 x 4096 sensor whose window starts at 512 x 512.
    {"Z6102-20-24WDS",
     "Z6102-20-24WDS",
     "1.00",
     {512, 512},
     {4096, 4096},
     range{0.02, 7200, 0.001},
     ZYRA_OK,
     size{4096, 4096}},
    // Before firmware 3 a 1744 x 1648 sensor with a window from 1232 x 1136; from 3 that window
    // is the whole image.
    {"Z6102-51-24WDS-08Z058@2.10",
     "Z6102-51-24WDS-08Z058",
     "2.10",
     {1232, 1136},
     {1744, 1648},
     range{0.02, 7200, 0.001},
     ZYRA_OK,
     size{1744, 1648}},
    {"Z6102-51-24WDS-08Z058@3.00",
     "Z6102-51-24WDS-08Z058",
     "3.00",
     {1232, 1136},
     {1232, 1136},
     range{0.02, 7200, 0.001}},
    {"Z6102-52-12WDS", "Z6102-52-12WDS", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6102-52-12DS", "Z6102-52-12DS", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    {"Z6102-52-12WD", "Z6102-52-12WD", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 7200, 0.001}},
    // A Z6102-51 exposes for up to a day.
    {"Z6102-51-10", "Z6102-51-10", "1.00", {1024, 1024}, {1024, 1024}, range{0.02, 86400, 0.001}},
    // As the Z6102-80 at the fast scan, where the variants do not differ.
    {"Z6102-85",
     "Z6102-85",
     "1.00",
     {640, 480},
     {640, 480},
     range{13 / 1e7, 32000 * (483 * 737 + 26 * 13.0) / 1e7, 7.37e-5}},
    {"Z6103-80",
     "Z6103-80",
     "1.00",
     {640, 480},
     {640, 480},
     range{13 / 1e7, 32000 * (483 * 737 + 26 * 13.0) / 1e7, 7.37e-5}},
    // Up to firmware 0.12 it counts at 250 MHz, from one line of 2592 clocks up to 2.7 s, to the
    // 10 microseconds of that early exposure command; up to 1.03 it sets no floor of its own.
    {"Z50117-22C@0.12", "Z50117-22C", "0.12", {2048, 2048}, {2048, 2048}, range{2592 / 250e6, 2.7, 1e-5}},
    {"Z50117-22C@0.94", "Z50117-22C", "0.94", {2048, 2048}, {2048, 2048}, range{2592 / 266e6, 10, 1e-8}},
    // The timing of firmware 1.03 holds a floor of 3 ms: 308 whole lines.
    {"Z50117-22C@1.03", "Z50117-22C", "1.03", {2048, 2048}, {2048, 2048}, range{308 * 2592 / 266e6, 10, 1e-8}},
    // Every later timing keeps the floor of 1 ms, 103 lines at the fast scan.
    {"Z50117-22C@2.11", "Z50117-22C", "2.11", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.50", "Z50117-22C", "2.50", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.71", "Z50117-22C", "2.71", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.72", "Z50117-22C", "2.72", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.74", "Z50117-22C", "2.74", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.78", "Z50117-22C", "2.78", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.90", "Z50117-22C", "2.90", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.91", "Z50117-22C", "2.91", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.95", "Z50117-22C", "2.95", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@2.99", "Z50117-22C", "2.99", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    {"Z50117-22C@4.00", "Z50117-22C", "4.00", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    // The Z50117-10C of either firmware has the timing of the Z50117-10C-50.
    {"Z50117-10C@0.3",
     "Z50117-10C",
     "0.3",
     {1920, 1440},
     {1920, 1440},
     range{3111 / 148.5e6, (1484 * 2200 + 3111 + 673515 * 2200.0) / 148.5e6, 2200 / 148.5e6}},
    {"Z50117-10C@1.10",
     "Z50117-10C",
     "1.10",
     {1920, 1440},
     {1920, 1440},
     range{3111 / 148.5e6, (1484 * 2200 + 3111 + 673515 * 2200.0) / 148.5e6, 2200 / 148.5e6}},
    // The firmware changes only the line time, not the exposure range.
    {"Z50155-01@1.01", "Z50155-01", "1.01", {520, 512}, {512, 512}, range{0.002432, 0.512, 512 / 24e6}},
    {"Z50155-01@1.02", "Z50155-01", "1.02", {520, 512}, {512, 512}, range{0.002432, 0.512, 512 / 24e6}},
    // The Z6101-95 heads end their frame on a counted line and go on in readout lines, at 1 GHz:
    // lines of 132070 and 106880 clocks on the 1280-pixel heads, 142528 and 112132 on the
    // Z6101-95-10NRK, 138750 and 113380 on the Z6101-95-12ER and -12ERPT.
    {"Z6101-95", "Z6101-95", "1.00", {1280, 1024}, {1280, 1024}, range{132070 / 1e9, 10, 106880 / 1e9}},
    {"Z6101-95-12NR", "Z6101-95-12NR", "1.00", {1280, 1024}, {1280, 1024}, range{132070 / 1e9, 10, 106880 / 1e9}},
    {"Z6101-95-12SC", "Z6101-95-12SC", "1.00", {1280, 1024}, {1280, 1024}, range{132070 / 1e9, 10, 106880 / 1e9}},
    {"Z6101-95-10NRK", "Z6101-95-10NRK", "1.00", {1344, 1024}, {1344, 1024}, range{142528 / 1e9, 10, 112132 / 1e9}},
    {"Z6101-95-12ER", "Z6101-95-12ER", "1.00", {1344, 1024}, {1344, 1024}, range{138750 / 1e9, 10, 113380 / 1e9}},
    {"Z6101-95-12ERPT", "Z6101-95-12ERPT", "1.00", {1344, 1024}, {1344, 1024}, range{138750 / 1e9, 10, 113380 / 1e9}},
    // Its setup gives it a sensor but no timing model: it has no exposure time.
    {"Z6101-95-12E03", "Z6101-95-12E03", "1.00", {1344, 1024}, {1344, 1024}, k_noExposure},
    // Its frame ends on a counted line of 90825 clocks of 1 GHz and its exposure goes on in lines
    // of 72700, up to the 1 s its setup holds it to.
    {"Z6105", "Z6105", "1.00", {1280, 1024}, {1280, 1024}, range{90825 / 1e9, 1, 72700 / 1e9}},
    // As the Z6113-05C at firmware 1.10: both timings end the frame on a line of 180 clocks.
    {"Z6113-05C@1.2", "Z6113-05C", "1.2", {1344, 1024}, {1344, 1024}, range{180 / 4e7, 10, 180 / 4e7}},
    {"Z6113-05C@1.3", "Z6113-05C", "1.3", {1344, 1024}, {1344, 1024}, range{180 / 4e7, 10, 180 / 4e7}},
    // The same line at the 29.4912 MHz of the Z6113-01; a line of 178 clocks on the Z6113-5x heads.
    {"Z6113-01", "Z6113-01", "1.00", {1344, 1024}, {1344, 1024}, range{180 / 29491200.0, 10, 180 / 29491200.0}},
    {"Z6113-53-15C", "Z6113-53-15C", "1.00", {1344, 1024}, {1344, 1024}, range{178 / 4e7, 10, 178 / 4e7}},
    {"Z6113-50C", "Z6113-50C", "1.00", {1344, 1024}, {1344, 1024}, range{178 / 4e7, 10, 178 / 4e7}},
    // The cooled Z6116 heads expose for at least the counted part of their readout at the starting
    // speed, rounded up to their 10-microsecond grid, and up to 2 h: 1136324 clocks of 11 MHz on
    // the 1024 x 1024 heads at the high speed, on the Z6116-14 of either firmware as on the -14S.
    {"Z6116-14@1.09", "Z6116-14", "1.09", {1024, 1024}, {1024, 1024}, range{0.10331, 7200, 1e-5}},
    {"Z6116-14@1.1", "Z6116-14", "1.1", {1024, 1024}, {1024, 1024}, range{0.10331, 7200, 1e-5}},
    {"Z6116-53", "Z6116-53", "1.00", {1024, 1024}, {1024, 1024}, range{0.10331, 7200, 1e-5}},
    {"Z6116-14S", "Z6116-14S", "1.00", {1024, 1024}, {1024, 1024}, range{0.10331, 7200, 1e-5}},
    // 41208 clocks of 22 MHz over its 128 lines.
    {"Z6116-15S", "Z6116-15S", "1.00", {128, 128}, {128, 128}, range{0.00188, 7200, 1e-5}},
    // Kept for the hosts its owner allows. It reads at its one, ultra-high speed with the frame of
    // the Z6116-23: 305728 clocks of 22 MHz, up to 2 h in steps of 10 us.
    {"Z6116-54",
     "Z6116-54",
     "1.00",
     {512, 512},
     {512, 512},
     range{0.0139, 7200, 1e-5},
     ZYRA_OK,
     std::nullopt,
     &k_allowingHost},
    // As the Z6116-13: 335808 clocks of 11 MHz.
    {"Z6116-16", "Z6116-16", "1.00", {512, 512}, {512, 512}, range{0.03053, 7200, 1e-5}},
    // It starts at the ultra-high speed, as the Z6116-56: 305728 clocks of 22 MHz.
    {"Z6116-23", "Z6116-23", "1.00", {512, 512}, {512, 512}, range{0.0139, 7200, 1e-5}},
    // As the Z6125-7A, but with the 513 lines of its setup for the sensor too.
    {"Z6125-69", "Z6125-69", "1.00", {640, 513}, {640, 513}, range{1.03e-4, 10, 1e-6}},
    // Free-running VGA heads: the exposure is the frame time of the free-running timing, or, for
    // the region-reading firmware of the Z6104-23-03E402, the exposure of its full frame unbinned.
    {"Z6104-20", "Z6104-20", "1.00", {640, 480}, {640, 480}, range{0.0321, 0.0321, 0}},
    {"Z6104-23-03E402@1.0J", "Z6104-23-03E402", "1.0J", {640, 480}, {640, 480}, range{0.0321, 0.0321, 0}},
    {"Z6104-43", "Z6104-43", "1.00", {640, 480}, {640, 480}, range{0.0321, 0.0321, 0}},
    {"Z6104-50", "Z6104-50", "1.00", {640, 480}, {640, 480}, range{0.0321, 0.0321, 0}},
    // As the Z50101-504: its TDI stages times 319, 575 or 300 to 65535 clocks of 5 MHz.
    {"Z50101-510", "Z50101-510", k_inf, {4096, 64}, {4096, 64}, range{319 * 64 / 5e6, 65535 * 64 / 5e6, 64 / 5e6}},
    {"Z50101-512", "Z50101-512", k_inf, {4096, 128}, {4096, 128}, range{575 * 128 / 5e6, 65535 * 128 / 5e6, 128 / 5e6}},
    {"Z50101-515", "Z50101-515", k_inf, {4096, 64}, {4096, 64}, range{300 * 64 / 5e6, 65535 * 64 / 5e6, 64 / 5e6}},
    // The 512 pixels that the camera reports and 16 columns more; a line exposure is 512 lines of
    // 71 to 30000 clocks of 30 MHz.
    {"Z50155-02", "Z50155-02", "1.00", {528, 512}, {512, 512}, range{71 * 512 / 3e7, 30000 * 512 / 3e7, 512 / 3e7}},
    // FBL counts of 10 microseconds, 1 to 100000 of them, after an offset of 130.
    {"Z50172-01", "Z50172-01", "1.00", {648, 482}, {648, 482}, range{0.00013 + 1e-5, 0.00013 + 1, 1e-5}},
    // A line camera whose exposure is its line period: 307 to 450000 clocks of 15 MHz, in frames of
    // 128 lines.
    {"Y50211-DEMO-UNIT",
     "Y50211-DEMO-UNIT",
     "1.00",
     {1024, 128},
     {1024, 1},
     range{307 / 15e6, 450000 / 15e6, 1 / 15e6}},
    // Exposures that the camera takes in microseconds, 20 microseconds to 1 s.
    {"Z50177-50E-50", "Z50177-50E-50", "1.00", {1024, 500}, {1024, 500}, range{2e-5, 1, 1e-6}},
    {"Z50177-51E-51", "Z50177-51E-51", "1.00", {1024, 1000}, {1024, 1000}, range{2e-5, 1, 1e-6}},
    // As the Z50178-10E: line periods of 21 to 1000000 clocks of 1 MHz.
    {"Z50178-10E01", "Z50178-10E01", "1.00", {1024, 16}, {1024, 1}, range{2.1e-5, 1, 1e-6}},
    // As the Z50145-20C, its firmware giving it the 1 ms floor of 103 lines.
    {"Z50145-20C-60", "Z50145-20C-60", "1.00", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    // The Z6120 counts its exposure in lines of its frame: the shortest ends on the frame's last
    // line of 2512 clocks of 22 MHz; the longest is its 260664 shutter lines, the 1061 of the frame
    // and the rest in lines of 1688 clocks; the finest step is the 226-clock line outside the area.
    {"Z6120-007",
     "Z6120-007",
     "1.00",
     {1344, 1024},
     {1344, 1024},
     range{2512 / 22e6, (864 + 1059 * 1688 + 2512 + (260664 - 1061) * 1688.0) / 22e6, 226 / 22e6}},
    // A Z6123 exposure ends on a line of 1504 clocks of 24 MHz, which is also its step; its 30008
    // shutter lines are the 489 of the frame (its readout step among them) and 29519 more.
    {"Z6123-01",
     "Z6123-01",
     "1.00",
     {640, 480},
     {640, 480},
     range{1504 / 24e6, (4 * 96 + 488 * 1504 + 29519 * 1504.0) / 24e6, 1504 / 24e6}},
    // The Z6121-024 on one tap, unbinned, with its early and its later tables: a first line, 2071
    // lines and a last line on which the exposure ends, up to 13055 shutter lines.
    {"Z6121-024@1.1",
     "Z6121-024",
     "1.1",
     {2048, 2048},
     {2048, 2048},
     range{6100 / 60e6, (3100 + 2071 * 4600 + 6100 + (13055 - 2073) * 4600.0) / 60e6, 3100 / 60e6}},
    {"Z6121-024@1.2",
     "Z6121-024",
     "1.2",
     {2048, 2048},
     {2048, 2048},
     range{6094 / 60e6, (3094 + 2071 * 4594 + 6094 + (13055 - 2073) * 4594.0) / 60e6, 3094 / 60e6}},
    // It names the Z6121-024 as its origin, but its own model text chooses the 510 timing at 40 MHz:
    // its shutter count starts at 0, so the shortest exposure is its last, uncounted line.
    {"Z6121-510",
     "Z6121-510",
     "1.00",
     {2048, 2048},
     {2048, 2048},
     range{1500 / 40e6, (3094 + 2072 * 4594 + 1500 + (34813 - 2074) * 4594.0) / 40e6, 3094 / 40e6}},
    // The Z6121-124 opens binned by 4 before firmware 1.1, and from 1.09 holds 65490 shutter lines
    // (10 s); from 1.2 it reads unbinned and holds 201000 lines (30 s).
    {"Z6121-124@1.09",
     "Z6121-124",
     "1.09",
     {1000, 668},
     {4000, 2672},
     range{14888 / 60e6, (8888 + 679 * 11888 + 14888 + (65490 - 681) * 11888.0) / 60e6, 8888 / 60e6}},
    {"Z6121-124@1.4",
     "Z6121-124",
     "1.4",
     {4000, 2672},
     {4000, 2672},
     range{11956 / 60e6, (5956 + 2719 * 8956 + 11956 + (201000 - 2721) * 8956.0) / 60e6, 5956 / 60e6}},
    // Its own clock of 40 MHz and, at firmware 1.00, the 1 s tables: 5048 shutter lines binned by 4.
    {"Z6121-124A-06R212",
     "Z6121-124A-06R212",
     "1.00",
     {1000, 668},
     {4000, 2672},
     range{14888 / 40e6, (8888 + 679 * 11888 + 14888 + (5048 - 681) * 11888.0) / 40e6, 8888 / 40e6}},
    // Its frames end on a line of 496 clocks of 40 MHz; with the full "FBL" range its exposures
    // run to 60 s.
    {"Z6113-16C", "Z6113-16C", "1.00", {1344, 1024}, {1344, 1024}, range{496 / 4e7, 60, 496 / 4e7}},
    // The Z6115 heads outside their line mode take the camera's "AET" range on the timing model's
    // 10-microsecond quantum. Its 1 ms floor is kept on counted lines of 1200 clocks of 40 MHz: the
    // last 4 lines and 30 of the image, 34 in all.
    {"Z6115-21C", "Z6115-21C", "1.00", {1000, 1000}, {1000, 1000}, range{(4 + 30) * 1200 / 4e7, 10, 1e-5}},
    {"Z6115-22C", "Z6115-22C", "1.00", {1000, 1000}, {1000, 1000}, range{(4 + 30) * 1200 / 4e7, 10, 1e-5}},
    {"Z6115S-026924", "Z6115S-026924", "1.00", {1000, 1000}, {1000, 1000}, range{(4 + 30) * 1200 / 4e7, 10, 1e-5}},
    {"Z6115-53C", "Z6115-53C", "1.00", {1000, 1000}, {1000, 1000}, range{(4 + 30) * 1200 / 4e7, 10, 1e-5}},
    // Binned by 2 at the fast scan, its exposure ends on a line of 23650 clocks of 100 MHz, and it
    // holds exposures of up to 20 hours on the 20-microsecond grid.
    {"Z6102-41SF-09C355", "Z6102-41SF-09C355", "1.00", {2000, 1312}, {4000, 2624}, range{23650 / 1e8, 72000, 2e-5}},
    // The Z6116-13's early firmware chooses another calibration, not another exposure range.
    {"Z6116-13@1.0", "Z6116-13", "1.0", {512, 512}, {512, 512}, range{0.03053, 7200, 1e-5}},
    // From firmware 1.01 the Z6121-001 takes the later tables, which hold no shutter count: its
    // exposures end at the model's 1 s.
    {"Z6121-001@1.2", "Z6121-001", "1.2", {2048, 2048}, {2048, 2048}, range{6100 / 60e6, 1, 3100 / 60e6}},
    // Before firmware 3.14 the Z6121-511 has the early tables and 53909 shutter lines.
    {"Z6121-511@3.13",
     "Z6121-511",
     "3.13",
     {640, 480},
     {640, 480},
     range{1988 / 80e6, (980 + 491 * 1484 + 1988 + (53909 - 493) * 1484.0) / 80e6, 980 / 80e6}},
    // The firmware decides its trigger modes; its frames stay those of the firmware 1.00.
    {"Z6110-10@1.04",
     "Z6110-10",
     "1.04",
     {640, 480},
     {640, 480},
     range{1532000 / 48e6, 30 * 1532000 / 48e6, 1532000 / 48e6}},
    {"Z6110-10@2.02.00",
     "Z6110-10",
     "2.02.00",
     {640, 480},
     {640, 480},
     range{1532000 / 48e6, 30 * 1532000 / 48e6, 1532000 / 48e6}},
    // The Z50117-33 and -34 heads snap their "AET" range of 25 microseconds to 1 s to whole lines of
    // 5375 clocks of 62.5 MHz, at least one; 1 s is not a whole line, so it stays the cap.
    {"Z50117-33C", "Z50117-33C", "1.00", {2048, 2048}, {2048, 2048}, range{5375 / 62.5e6, 1, 1e-6}},
    {"Z50117-33C@1.02", "Z50117-33C", "1.02", {2048, 2048}, {2048, 2048}, range{5375 / 62.5e6, 1, 1e-6}},
    {"Z50117-34C@0.11", "Z50117-34C", "0.11", {2048, 2048}, {2048, 2048}, range{5375 / 62.5e6, 1, 1e-6}},
    {"Z50117-34C@0.12", "Z50117-34C", "0.12", {2048, 2048}, {2048, 2048}, range{5375 / 62.5e6, 1, 1e-6}},
    // It opens in its line mode: the 688 lines of its sensor, each 333 to 100000000 clocks of 10 MHz.
    {"Z50113ProtoType",
     "Z50113ProtoType",
     "1.00",
     {2048, 688},
     {2048, 688},
     range{333 / 1e7 * 688, 1e8 / 1e7 * 688, 1 / 1e7}},
    // Firmware 1.10 keeps the counts of 366 and up; from 1.11 they start at 3.
    {"Z50117-34C-01@1.10",
     "Z50117-34C-01",
     "1.10",
     {2048, 2048},
     {2048, 2048},
     range{(366 * 129 + 887.52) / 48e6, (372087 * 129 + 887.52) / 48e6, 1e-8}},
    {"Z50117-34C-01@1.11",
     "Z50117-34C-01",
     "1.11",
     {2048, 2048},
     {2048, 2048},
     range{(3 * 129 + 887.52) / 48e6, (372087 * 129 + 887.52) / 48e6, 1e-8}},
    // Before firmware 0.3 the Z50131-11 takes its "AET" range as it stands: 1 microsecond to 10 s.
    {"Z50131-11@0.21", "Z50131-11", "0.21", {640, 512}, {640, 512}, range{1e-6, 10, 1e-6}},
    // Its early timing counts more trigger lines, which its internal exposures do not use.
    {"Z50145-20C@0.21", "Z50145-20C", "0.21", {2048, 2048}, {2048, 2048}, range{103 * 2592 / 266e6, 10, 1e-8}},
    // The later firmware of the Z50101-401 and -701B changes their corrections, not their lines.
    {"Z50101-401@2.30",
     "Z50101-401",
     "2.30",
     {2048, 128},
     {2048, 128},
     range{600 * 128 / 30e6, 65646 * 128 / 30e6, 128 / 30e6}},
    {"Z50101-701B@1.11",
     "Z50101-701B",
     "1.11",
     {4096, 512},
     {4096, 128},
     range{300 * 128 / 30e6, 65646 * 128 / 30e6, 128 / 30e6}},
    // Firmware 0.90 and 0.90a of the Z50101-401 open binned in "SMD" 'B' on 128 stages of 1 to
    // 65535 clocks of 30 MHz: 0.90 with a floor of 147 clocks for its 128-line bins, 0.90a with
    // its line interval of 20 microseconds and 19 on top.
    {"Z50101-401@0.90",
     "Z50101-401",
     k_inf,
     {2048, 128},
     {2048, 128},
     range{(128 + 19) * 30 / 30e6, 65535 / 30e6, 1 / 30e6}},
    {"Z50101-401@0.90a",
     "Z50101-401",
     k_inf,
     {2048, 128},
     {2048, 128},
     range{20 * 1e-6 + 1.9e-5, 65535 / 30e6 + 20 * 1e-6 + 1.9e-5, 1 / 30e6}},
    // Before firmware 1.1 the Z50101-506 is set up as a 128-stage TDI head, whatever stages the
    // camera reports: 128 lines of at least 3300 clocks of 30 MHz, up to 128 of its longest line.
    {"Z50101-506@1.0",
     "Z50101-506",
     k_inf,
     {2048, 128},
     {2048, 128},
     range{3300 / 30e6 * 128, 65535 * 128 / 30e6, 1e-5}},
    // From firmware 1.03.40 its "AET" speaks the first dialect, so the camera's own range of 1 ms
    // to 10 s is read and bounds the exposure.
    {"Z6101-95-12HR@1.03.60", "Z6101-95-12HR", "1.03.60", {2000, 1312}, {4000, 2624}, range{0.001, 10, 1e-5}},
    // Newer firmware of the Z6101-95 heads, found by their own rows of the type table, with the
    // frames of their earlier firmware.
    {"Z6101-95-12ER@1.2E", "Z6101-95-12ER", "1.2E", {1344, 1024}, {1344, 1024}, range{138750 / 1e9, 10, 113380 / 1e9}},
    {"Z6101-95-12NR@1.1c", "Z6101-95-12NR", "1.1c", {1280, 1024}, {1280, 1024}, range{132070 / 1e9, 10, 106880 / 1e9}},
    {"Z50178-10E@2.00", "Z50178-10E", "2.00", {1024, 16}, {1024, 1}, range{2.1e-5, 1, 1e-6}},
    // From firmware 1.09 the Z6121-124A holds the fixed counts of the 10-s tables, which its 40 MHz
    // clock stretches to about 19.5 s.
    {"Z6121-124A-06R212@1.09",
     "Z6121-124A-06R212",
     "1.09",
     {1000, 668},
     {4000, 2672},
     range{14888 / 40e6, (8888 + 679 * 11888 + 14888 + (65490 - 681) * 11888.0) / 40e6, 8888 / 40e6}},
    // From firmware 1.1 the Z6121-124 reads unbinned and keeps the 10-s tables until 1.2.
    {"Z6121-124@1.1",
     "Z6121-124",
     "1.1",
     {4000, 2672},
     {4000, 2672},
     range{11956 / 60e6, (5956 + 2719 * 8956 + 11956 + (65490 - 2721) * 8956.0) / 60e6, 5956 / 60e6}},
    // Before firmware 2.13 the Z6121-221 has no fan control; its timing is the same.
    {"Z6121-221@1.00",
     "Z6121-221",
     "1.00",
     {640, 480},
     {640, 480},
     range{1988 / 60e6, (980 + 491 * 1484 + 1988 + (404320 - 493) * 1484.0) / 60e6, 980 / 60e6}},
    // From firmware 1.1 the Z6113-16C keeps its line modes; its frames are unchanged.
    {"Z6113-16C@1.1", "Z6113-16C", "1.1", {1344, 1024}, {1344, 1024}, range{496 / 4e7, 60, 496 / 4e7}},
    // Their setups name no sensor, no subarray command and no timing model, and nothing else gives
    // them a size: with no area to read they offer no image size and no exposure time.
    {"Z6113-00C", "Z6113-00C", "1.00", {0, 0}, {0, 0}, k_noExposure},
    {"Universal", "Universal", "1.00", {0, 0}, {0, 0}, k_noExposure},
    {"Z6115-0586", "Z6115-0586", "1.00", {0, 0}, {0, 0}, k_noExposure},
    {"BOARD01", "BOARD01", "1.00", {0, 0}, {0, 0}, k_noExposure},
    {"BOARD02", "BOARD02", "1.00", {0, 0}, {0, 0}, k_noExposure},
};

// Models that answer like the others but whose type asks for no channel, or has no setup: the
// module never offers them.
constexpr const char* k_unoffered[] = {"Z6101-95-12ERSP1", "Z6116-90", "Z6123-900", "Z6102-90"};

// The models whose identification asks the camera for its serial number ("CAI N", or the unit's);
// the others keep the grabber's camera id.
constexpr std::string_view k_serialFromCamera[] = {
    "Z6116-56",      "Z6116-13",      "Z6110-30",      "Z6110-30N",     "Z50101-C01",       "Z50101-528",
    "Z50145-20C",    "Z50117-22C",    "Z50117-22C-58", "Z50117-22C-63", "Z50117-10C-50",    "Z6125-7A",
    "Z6125-49",      "Z50131-11",     "Z50131-51",     "Z50155-01",     "Z50155-01SY70266", "Z50178-10E",
    "Z50204-01",     "Z50153-JIG01",  "Z50143-01CD",   "Z50101-E01",    "Z50155-02",        "Z50172-01",
    "Z50177-50E-50", "Z50177-51E-51", "Z50178-10E01",  "Z50145-20C-60", "Z6116-14",         "Z6116-53",
    "Z6116-14S",     "Z6116-15S",     "Z6116-16",      "Z6116-23",      "Z6125-69",         "Z50117-10C",
    "Z50107-34HS",   "Z50107-34WS",   "Z6116-54",
};

std::string expected_camera_id(std::string_view camera) {
  camera = camera.substr(0, camera.find('@'));
  const bool asked =
      std::find(std::begin(k_serialFromCamera), std::end(k_serialFromCamera), camera) != std::end(k_serialFromCamera);
  return asked ? "S/N: 000001" : "S/N 000001";
}

bool near(double value, double expected) { return std::abs(value - expected) <= std::abs(expected) * 1e-6 + 1e-12; }

std::string describe(const zyra_propattr& attr) {
  char text[120];
  std::snprintf(text, sizeof text, "%.9g to %.9g by %.9g", attr.min, attr.max, attr.step);
  return text;
}

// The size's width and height properties hold `expected` and reach at most `largest`; a size of
// 0 x 0 means that the camera has neither property.
std::string check_size(const sim::zyra_host& host, void* camera, const char* what, int32_t widthId, int32_t heightId,
                       size expected, size largest) {
  std::string failure;
  for (const auto& [id, wanted, most] :
       {std::tuple{widthId, expected.width, largest.width}, std::tuple{heightId, expected.height, largest.height}}) {
    zyra_propattr attr{.size = sizeof(zyra_propattr), .id = id};
    const bool offered = request(host, camera, ZYRAFN_PROP_GETATTR, id, &attr, sizeof attr) >= 0;
    if (wanted == 0) {
      if (offered) failure += std::string(what) + " " + simulated::hex(id) + " is offered; ";
      continue;
    }
    if (!offered) {
      failure += std::string("no ") + what + "; ";
      continue;
    }
    const std::optional<double> value = host.get_property(camera, id);
    if (!value || *value != wanted || attr.max != most)
      failure += std::string(what) + " " + simulated::hex(id) + " is " + (value ? std::to_string(*value) : "unread") +
                 " of " + describe(attr) + ", not " + std::to_string(wanted) + " up to " + std::to_string(most) + "; ";
  }
  return failure;
}

std::string check_exposure(const sim::zyra_host& host, void* camera, const std::optional<range>& expected) {
  if (!expected) return {};
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTimeId};
  const bool offered = request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTimeId, &attr, sizeof attr) >= 0;
  if (expected->min < 0) return offered ? "an exposure time of " + describe(attr) + " is offered; " : std::string();
  if (!offered) return "no exposure time; ";
  std::string failure;
  if (!near(attr.min, expected->min) || !near(attr.max, expected->max) || !near(attr.step, expected->step))
    failure += "the exposure time runs " + describe(attr) + "; ";
  // The default is the shortest exposure that the camera takes, so it lies inside the range.
  const bool inside = (attr.defaultValue >= expected->min || near(attr.defaultValue, expected->min)) &&
                      (attr.defaultValue <= expected->max || near(attr.defaultValue, expected->max));
  if (!inside) failure += "the exposure time defaults to " + std::to_string(attr.defaultValue) + "; ";
  return failure;
}

std::string open_row(const sim::zyra_host& host, const model_row& row) {
  platform::set_environment("ZYRA_SIM_CAMERAS", row.camera);
  std::optional<simulated::calibration_folder> files;
  if (row.files == calibration_data::written) {
    const std::string model(std::string_view(row.camera).substr(0, std::string_view(row.camera).find('@')));
    files.emplace(model.c_str());
  }
  const zyrainit_hostblock block{.size = sizeof(zyrainit_hostblock), .hostId = row.hostId};
  const zyrainit_record record{24, 0, &block, analog::k_modulePath};
  std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRA_OK);
  void* camera = nullptr;
  if (host.camera_count() == 1) failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  if (camera == nullptr)
    return failure + "the camera is not found; " + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), row.open);
  if (row.open != ZYRA_OK) return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  const std::string cameraId = expected_camera_id(row.camera);
  for (const auto& [id, wanted] :
       {std::pair{ZYRASTR_MODEL, row.modelText}, std::pair{ZYRASTR_VENDOR, "Vantrel"},
        std::pair{ZYRASTR_CAMERAVERSION, row.version}, std::pair{ZYRASTR_CAMERAID, cameraId.c_str()}}) {
    const std::string text = host.camera_text(camera, id);
    if (text != wanted) failure += "text " + simulated::hex(id) + " is \"" + text + "\"; ";
  }
  failure += check_size(host, camera, "image size", k_imageWidthId, k_imageHeightId, row.image,
                        row.largest.value_or(row.image));
  failure += check_size(host, camera, "sensor size", k_sensorWidthId, k_sensorHeightId, row.sensor, row.sensor);
  failure += check_exposure(host, camera, row.exposure);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

std::string listed_models() {
  std::FILE* pipe = popen((k_binDir + "/zyra-capture models").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string listed = "\n";
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listed += buffer;
  return pclose(pipe) == 0 ? listed : std::string();
}

bool is_listed(const std::string& listed, std::string_view camera) {
  std::string line = "\n";
  line.append(camera.substr(0, camera.find('@'))).append(" ");
  return listed.find(line) != std::string::npos;
}

TEST(vexa_models, the_example_host_lists_every_model) {
  const std::string listed = listed_models();
  ASSERT_FALSE(listed.empty());
  for (const model_row& row : k_rows) EXPECT_TRUE(is_listed(listed, row.camera)) << row.camera;
  for (const char* camera : k_unoffered) EXPECT_TRUE(is_listed(listed, camera)) << camera;
}

TEST(vexa_models, a_model_without_a_channel_is_never_enumerated) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const char* camera : k_unoffered) {
      platform::set_environment("ZYRA_SIM_CAMERAS", camera);
      const zyrainit_record record{24, 0, nullptr, analog::k_modulePath};
      std::string found = expect_answer("init", host.initialize(record), ZYRA_OK);
      found += expect_answer("enumerate", host.enumerate_ex(&record), ZYRAERR_NOCAMERA);
      found += expect_answer("camera count", host.camera_count(), 0);
      found += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      if (!found.empty()) failure += std::string(camera) + ": " + found + "\n";
    }
    return failure;
  });
}

TEST(vexa_models, every_model_opens_with_its_texts_sizes_and_exposure_range) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const model_row& row : k_rows) {
      // On Windows the settings folder lies in the machine's own system folders, where a test
      // writes no calibration files.
      if (!simulated::k_calibrationFilesWritable && row.files == calibration_data::written) continue;
      const std::string found = open_row(host, row);
      if (!found.empty()) failure += std::string(row.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra
