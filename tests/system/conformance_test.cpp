// Every simulated camera against the same host-side rules: it opens, closes and opens again; each
// property the walk finds reads, one of the values it names where it names them; one that offers a
// choice of values publishes their range, named choices from the lowest to the highest; each
// writable one offers a value and, set to its ends and to each value it names, either takes the
// value and reads back what a query of that value answers, or refuses it with an error and keeps
// its old value; and a snap and a sequence give frames of the size IMAGE WIDTH and HEIGHT say, each
// pixel the simulated sensor's, also with a subarray and binned where the camera offers them; in
// each readout it offers, a frame has the geometry and pixel type its properties answer; and, as a
// careless host sends them, values past and between a property's ends, NaN, infinities, elements
// past a count and unlisted ids are refused or read back as the published attributes promise.
// Every model the simulator offers joins; what a camera does otherwise is a row of `k_exceptions`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analog_camera.h"
#include "platform/process.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_imageHeight = 0x00420220;
constexpr uint32_t k_numberOfView = 0x004201C0;
constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayVpos = 0x00402130;
constexpr uint32_t k_subarrayVsize = 0x00402140;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_sensorMode = 0x00400210;
constexpr uint32_t k_lineBundleHeight = 0x00400250;
constexpr uint32_t k_multilineCount = 0x0044F010;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr double k_internalTrigger = 1;
constexpr double k_off = 1;
constexpr double k_on = 2;
constexpr uint32_t k_effective = 0x00000200;
constexpr uint32_t k_readable = 0x00010000;
constexpr uint32_t k_writable = 0x00020000;
constexpr uint32_t k_hasTexts = 0x10000000;
constexpr uint32_t k_hasStep = 0x40000000;
constexpr uint32_t k_hasRange = 0x80000000;
constexpr int32_t k_walkLimit = 2000;        // far more properties than any camera has
constexpr int32_t k_namedValueLimit = 4096;  // far more values than any property names
constexpr int32_t k_listLimit = 64;          // more values than any list of choices holds
constexpr int32_t k_snap = 0;
constexpr int32_t k_sequence = -1;
constexpr int32_t k_buffers = 2;
constexpr uint32_t k_nearest = 0x80000000;  // the query's option: the nearest value the camera takes

// The module's clocks run ten times faster than real time, so the host's 5 s wait is half a second
// of real time; under the sanitizers a camera's clocks run only as fast as its frames allow
// (simulated::time_scale_for).
constexpr double k_timeScale = 0.1;

#ifdef _WIN32
// One model of each driver class and capture kind: against the DLL, under Windows, the suite runs
// these alone.
constexpr const char* k_oneOfEachClass[] = {
    "analog",    "direct",     "usb13",     "playback",   "genicam",   "vexafake",
    "Z6113-05C", "Z50145-20C", "Z6116-02",  "Z50101-518", "Z6125-7A",  "Z50117-22C",
    "Z6110-20",  "Z50101-401", "Z50155-01", "Z6102-20",   "Z50131-11", "Z6116-24B",
};
#endif

// What of a model the suite leaves out: the model; or its pixels (it is walked and set, and the
// geometry of its frames is checked in each readout); or every capture, where it has no image.
enum class left_out_part { camera, pixels, image };

struct left_out {
  const char* camera;
  left_out_part part;
  const char* reason;
};

// Models the suite leaves out, and why: no camera that opens here on its own, one that shows other
// pixels than the sensor's by its nature, or one with no image to capture.
constexpr left_out k_leftOut[] = {
    {"halves", left_out_part::camera, "a camera spanning two channels, for which the module has no driver"},
    {"halves2", left_out_part::camera, "the second half of a two-channel camera, not a camera of its own"},
    {"serial38400", left_out_part::camera, "known only as an answer on a serial line; no driver takes it"},
    {"serial9600", left_out_part::camera, "known only as an answer on a serial line; no driver takes it"},
    {"genicamrefused", left_out_part::camera, "a model that no driver takes"},
    {"genicamconfig", left_out_part::camera, "in its configuration mode the camera refuses to open"},
    {"Z50103-20EA", left_out_part::camera,
     "a first-generation line sensor that the probe names only by its \"?CAI T\""},
    {"Z50108-221", left_out_part::camera, "a first-generation line sensor that the probe names only by its \"?CAI T\""},
    {"Z50107-34HS", left_out_part::camera, "opens only with its calibration files, and then shows corrected pixels"},
    {"Z50107-34WS", left_out_part::camera, "opens only with its calibration files, and then shows corrected pixels"},
    {"replay", left_out_part::pixels, "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"linereplay", left_out_part::pixels, "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"Z50191-10C-replay", left_out_part::pixels,
     "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"Z6116-24B-replay", left_out_part::pixels,
     "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"Z50162DK-51_STD-replay", left_out_part::pixels,
     "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"Z50145-20CU-replay", left_out_part::pixels,
     "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"Z50183-20UP-replay", left_out_part::pixels,
     "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"Z50108-507-replay", left_out_part::pixels,
     "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"Z50161-01-replay", left_out_part::pixels,
     "replays the frames its grabber holds: a frame's number is not the camera's"},
    {"CMOS-AIS-001-V50299", left_out_part::camera, "reports a sensor code no driver knows: no camera, as it should"},
    // Its first start group reads from line 21, while the suite takes a frame without a subarray for
    // the sensor from line 0; and its fit check refuses subarrays inside the limits it offers.
    {"Z50192", left_out_part::pixels, "its frames begin at line 21, and it refuses some offered subarrays"},
    // Their setups name no sensor size, so they offer no image size, and there is nothing to
    // capture; they open, close and keep their properties' rules.
    {"Z6105-10-12NRK", left_out_part::image, "names no sensor, so it has no image size"},
    {"Z6118-10", left_out_part::image, "names no sensor, so it has no image size"},
    // Models the module never offers, by their rows: the suite finds no camera to open.
    {"Z6101-95-12ERSP1", left_out_part::camera, "never offered: its model has no channel the module enumerates"},
    {"Z6116-90", left_out_part::camera, "never offered: its model has no channel the module enumerates"},
    {"Z6123-900", left_out_part::camera, "never offered: its model has no channel the module enumerates"},
    {"Z6102-90", left_out_part::camera, "never offered: its model has no channel the module enumerates"},
    {"Z6113-00C", left_out_part::image, "names no sensor, so it has no image size"},
    {"BOARD01", left_out_part::image, "names no sensor, so it has no image size"},
    {"BOARD02", left_out_part::image, "names no sensor, so it has no image size"},
    {"Universal", left_out_part::image, "names no sensor, so it has no image size"},
    // Panels of no row: the module is too old for the first, and gives the second no camera where it
    // knows its own version (a module without a file version takes itself for 0.0.0).
    {"Z59999XX-99", left_out_part::camera, "needs a newer module: its open answers that"},
    {"Z59998XX-98", left_out_part::camera, "a panel of no row that needs module 0.1.1: no camera"},
    {"Z6115-0586", left_out_part::image, "names no sensor, so it has no image size"},
    // Opened limited, the view reads none of the camera's features: no image size, no buffers.
    {"Z50159-20U", left_out_part::image, "opens only limited, where no feature is read"},
    {"Z50185-1", left_out_part::image, "opens only limited, where no feature is read"},
    {"Z50185-1/k5", left_out_part::image, "opens only limited, where no feature is read"},
    // Its camera type turns the output over, which the simulated sensor does not.
    {"Z50180-1", left_out_part::pixels, "its frames come turned upside down against the simulated sensor"},
};

// Models found only for the hosts that their owner allows: the suite opens them as such a host.
struct allowed_host {
  const char* camera;
  zyra_guid host;
};
constexpr allowed_host k_allowedHosts[] = {
    {"Z6116-54", ZYRA_HOSTID_10},
    // IIDC2 cameras of the family that opens only limited, for a host that allows it; and one
    // with its device memory and auxiliary buffers, which its host's options offer.
    {"Z50159-20U", ZYRA_HOSTID_01},
    {"Z50185-1", ZYRA_HOSTID_01},
    {"Z50117-52U-50", ZYRA_HOSTID_11},
};

const zyra_guid* host_for(std::string_view camera) {
  for (const allowed_host& row : k_allowedHosts) {
    if (camera == row.camera) return &row.host;
  }
  return nullptr;
}

const left_out* left_out_row(std::string_view camera) {
  for (const left_out& row : k_leftOut) {
    if (camera == row.camera) return &row;
  }
  return nullptr;
}

// The simulated cameras, each once: every model the simulator offers but those left out; against
// the DLL, one of each class.
std::vector<simulated::offered_model> listed_cameras() {
  std::vector<simulated::offered_model> cameras;
  for (simulated::offered_model& model : simulated::offered_models()) {
#ifdef _WIN32
    const auto named = [&model](const char* each) { return model.name == each; };
    if (std::none_of(std::begin(k_oneOfEachClass), std::end(k_oneOfEachClass), named)) continue;
#endif
    const left_out* row = left_out_row(model.name);
    if (row == nullptr || row->part != left_out_part::camera) cameras.push_back(std::move(model));
  }
  return cameras;
}

std::string id_text(uint32_t id) { return hex(static_cast<int32_t>(id)); }

bool same(double a, double b) { return a == b || std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b)); }

// Where a camera answers otherwise than these rules. Each row leaves out the checks of one
// property of one camera, and says why; for SUBARRAY MODE and BINNING also the capture with a
// subarray or binned.
struct exception_row {
  const char* camera;
  uint32_t id;
  const char* reason;
};

// A camera answers so by its own rules, as the row's comment shows, or by a fault this suite found
// and the driver has not yet mended; a fault's row goes when its driver is mended.
constexpr exception_row k_exceptions[] = {
    // The camera keeps its exposure in 10 us units while its exposure steps are lines: 0.001 s
    // is taken as 0.00103 s, and the nearest line is 0.001028 s. This one is no fault: the camera
    // is told its exposure to 10 us ("AET" with five decimals) and the exposure shown is its lines
    // rounded up to that unit, while a query walks the lines themselves, between the units.
    {"Z6116-02", 0x001F0110, "the exposure is kept in 10 us units, not in its lines"},
    {"Z6116-01", 0x001F0110, "the exposure is kept in 10 us units, not in its lines"},
    {"Z6116-03", 0x001F0110, "the exposure is kept in 10 us units, not in its lines"},
    {"Z6116-50", 0x001F0110, "the exposure is kept in 10 us units, not in its lines"},
    {"Z6116-51", 0x001F0110, "the exposure is kept in 10 us units, not in its lines"},
    // The camera is told its exposure as a time and shows it on the 10 us quantum: 0.000331 s
    // reads back 0.00034 s. Its exposure steps are those of "AET", whose grid has 1 ms steps from
    // 0, so a query of the shortest exposure answers 0.001 s.
    {"Z6101-95-12HR", 0x001F0110, "the exposure is shown on the 10 us quantum, its steps are those of AET"},
    // The camera exposes whole lines: 0.02 s is taken and shown as the line count at or above it,
    // 0.0200032 s, while a query walks the exposure grid of 1 ms steps. No fault.
    {"Z6101-98", 0x001F0110, "the exposure shows whole lines, the query walks the 1 ms grid"},
    // The camera exposes whole units of 129 clocks: its longest exposure is that of the count
    // limit, 1.000002 s, while a query walks the "AET" grid, which ends at 1 s. No fault.
    {"Z50117-34C-01", 0x001F0110, "the exposure shows whole clock units, the query walks the AET grid"},
    // In its line mode the camera is sent its line period as a count of its 1 ns clocks ("HLN"),
    // while the line interval it offers, and a query walks, runs in 1 us steps from its highest
    // line rate, 7540 Hz: 100 lines a second is taken as such, and the query answers the rate of
    // the nearest interval on those steps, 100.00374. No fault.
    {"Z6106-51", 0x00403830, "the line rate is sent in 1 ns clocks, the query walks the 1 us interval grid"},
    // The camera reports its cooler as 'L', a letter no status names, and an unknown letter shows
    // as 0. No fault of the module: the status it shows is the camera's.
    {"Z50155-01", 0x00200340, "the cooler reports 'L', which no status names, and shows 0"},
    // A flat panel's least binning above 1 is the code 102, one column by two lines, which this
    // suite would take for a factor of 102. By the panel's rules.
    {"Z50130D-56", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    // The line camera bins down by 1 alone: BINNING 2 is 2 columns by 1 line, which this suite
    // would take for 2 by 2. Its binning has a test of its own through the module.
    {"Z50161-01", 0x00401110, "its binning 2 is 2 x 1, the camera bins across only"},
    {"Z50104D-02-00", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    {"Z50135D-48B", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    {"Z50129D-56", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    {"Z50141D-40", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    {"Z50118DK-44", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    {"Z50164DK-44", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    {"Z50105D-71", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    {"Z50104D-71", 0x00401110, "its least binning above 1 is 1 x 2, the code 102"},
    // By its rules: this panel offers a subarray in its area readout but has no window commands and
    // its SMD takes no "A", so SUBARRAY MODE ON is refused with 0x80000808 and stays OFF.
    {"Z50167DK-50_STD", 0x00402150, "SUBARRAY MODE ON is refused on a panel without window commands"},
    // The first-generation line sensors: where the timing model's exposure minimum is not a whole
    // microsecond, a value set is kept at that minimum while the query steps on the microseconds
    // below it; on the paced TDI models the line speed offered follows the exposure range while
    // its query and setter bound it by "LS".
    {"Z6111-08FC/2.05.00", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z6111-08FC/2.05.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z6149-08FC/2.05.00", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z6149-08FC/2.05.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50128-27FGC/3.02.00", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50128-27FGC/3.02.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50128-20FC/3.02.00", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50128-20FC/3.02.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50107-13", 0x001F0110,
     "its query rounds in single precision, as the view marks it, while it shows the bridge's value"},
    {"Z50107-23", 0x001F0110,
     "its query rounds in single precision, as the view marks it, while it shows the bridge's value"},
    {"Z50107-90", 0x001F0110,
     "its query rounds in single precision, as the view marks it, while it shows the bridge's value"},
    {"Z50128-23FC/3.02.00", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50128-23FC/3.02.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50108-221/3.03.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50108-221/3.04.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50108-504/3.03.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50108-504/3.04.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50108-507/3.03.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50108-507/3.04.00/k5", 0x001F0110,
     "the ET minimum is not on the whole microseconds its query steps on: a fault not yet mended"},
    {"Z50108-501/3.02.00", 0x00403840,
     "the line speed offered follows the exposure range, its query and setter the LS range: not yet mended"},
    {"Z50108-501/3.02.00/k5", 0x00403840,
     "the line speed offered follows the exposure range, its query and setter the LS range: not yet mended"},
    {"Z50108-502/3.02.00", 0x00403840,
     "the line speed offered follows the exposure range, its query and setter the LS range: not yet mended"},
    {"Z50108-502/3.02.00/k5", 0x00403840,
     "the line speed offered follows the exposure range, its query and setter the LS range: not yet mended"},
    // An IIDC2 camera that opens only limited is never asked its image format: its colour type
    // stays 0. The view offers it as for every camera; no fault.
    {"Z50159-20U", 0x00420120, "opened limited, the camera's image format is never read"},
    {"Z50185-1", 0x00420120, "opened limited, the camera's image format is never read"},
    // Their internal frame and line rates carry the mark of values that no grid holds, as their
    // view says: a query of such a value is refused. No fault.
    {"Z50186", 0x00403810, "the frame rate is marked as on no grid: its query is refused"},
    {"Z50192", 0x00403810, "the frame rate is marked as on no grid: its query is refused"},
    {"Z50171", 0x00403830, "the line rate is marked as on no grid: its query is refused"},
    {"Z50171-units3", 0x00403830, "the line rate is marked as on no grid: its query is refused"},
    // Loading a settings page is an action: the page property shows 1 again afterwards. No fault.
    {"Z50171", 0x00498010, "loading a settings page is an action, not a value"},
    {"Z50171-units3", 0x00498010, "loading a settings page is an action, not a value"},
    {"Z50171-area", 0x00498010, "loading a settings page is an action, not a value"},
    // The first unit's two tap gains differ: the array's element 0 answers that they do. No fault.
    {"Z50171-units3", 0x00381000, "the unit's two tap gains differ, so element 0 has no one value"},
    // While the trigger is internal the camera takes these settings and shows the internal
    // trigger's: EDGE, DELAYED and the polarity it has. No fault.
    {"Z50191-10C", 0x00100120, "an internal trigger shows EDGE whatever is set"},
    {"Z50191-10C", 0x001F0300, "an internal trigger shows DELAYED whatever is set"},
    {"Z50191-10C", 0x00100220, "an internal trigger keeps the polarity it has"},
    {"Z50191-20C", 0x00100120, "an internal trigger shows EDGE whatever is set"},
    {"Z50191-20C", 0x001F0300, "an internal trigger shows DELAYED whatever is set"},
    {"Z50191-20C", 0x00100220, "an internal trigger keeps the polarity it has"},
    {"Z50191-30C", 0x00100120, "an internal trigger shows EDGE whatever is set"},
    {"Z50191-30C", 0x001F0300, "an internal trigger shows DELAYED whatever is set"},
    {"Z50191-30C", 0x00100220, "an internal trigger keeps the polarity it has"},
    {"Z50191-10C-replay", 0x00100120, "an internal trigger shows EDGE whatever is set"},
    {"Z50191-10C-replay", 0x001F0300, "an internal trigger shows DELAYED whatever is set"},
    {"Z50191-10C-replay", 0x00100220, "an internal trigger keeps the polarity it has"},
    // The query's largest count is one below the largest of the camera's timing table, which the
    // range offers: a query of the longest exposure is clamped and refused. No fault.
    {"Z50191-30C", 0x001F0110, "the query's largest count is one below the longest exposure offered"},
};

// Cameras whose first frame after a start never reaches the host, by their rules: a snap's first
// buffer holds their second frame.
constexpr const char* k_firstFrameHeld[] = {
    "Z6109CA-02",      "Z6122SK-06",      "Z50102D",           "Z50104D-42",      "Z50105D-42",      "Z50130D-56",
    "Z50130D-56Y",     "Z50104D-02-00",   "Z50110D-40",        "Z50110D-42A",     "Z50110D-49",      "Z50134D-48B",
    "Z50111D-40",      "Z50119CK-40",     "Z50119DK-40R",      "Z50118DK-40",     "Z50118DK-40F",    "Z50135D-48B",
    "Z50129D-56",      "Z50141D-40",      "Z50118DK-44",       "Z50164DK-44",     "Z50118DK-41",     "Z50136D-48K",
    "Z50162DK-41",     "Z50162DK-51_STD", "Z50162DK-51Bv2",    "Z50162DK-52JMv2", "Z50162DK-53_STD", "Z50168DK-51B",
    "Z50105D-71",      "Z50104D-71",      "Z50167DK-50_STD",   "PROB_TEST_2316",  "Z50165DK-80",     "Z50166DK-80_STD",
    "Z50166DK-81_STD", "Z50166DK-81_LLM", "Z50118DK-40probed",
};

int64_t first_snapped_frame(std::string_view camera) {
  const auto held = std::find(std::begin(k_firstFrameHeld), std::end(k_firstFrameHeld), camera);
  return held == std::end(k_firstFrameHeld) ? 0 : 1;
}

bool excepted(std::string_view camera, uint32_t id) {
  for (const exception_row& row : k_exceptions) {
    if (row.id == id && camera == row.camera) return true;
  }
  return false;
}

// Faults the careless walk and the readouts found that the driver has not yet mended: a property the
// careless walk leaves (any value), or one readout, by the value of its property, left uncaptured.
// A row goes when its driver is mended.
struct open_fault {
  const char* camera;
  uint32_t id;
  double value;
  const char* reason;
};
constexpr double k_anyValue = std::numeric_limits<double>::quiet_NaN();
// None at present: each row names a camera, a property and the value the walk leaves alone.
const std::vector<open_fault> k_openFaults = {};

bool open_fault_for(std::string_view camera, uint32_t id, double value) {
  for (const open_fault& row : k_openFaults) {
    if (row.id == id && camera == row.camera && (std::isnan(row.value) || row.value == value)) return true;
  }
  return false;
}

// Writes `value` to the property; either it is taken and reads back as a query of it answers,
// within the property's range, or it is refused with an error and the old value stays.
std::string try_write(const sim::zyra_host& host, void* camera, const zyra_propattr& attr, double value) {
  const auto id = static_cast<uint32_t>(attr.id);
  const auto pid = static_cast<int32_t>(id);
  int32_t readFailure = 0;
  const std::optional<double> before = host.get_property(camera, pid, &readFailure);
  const int32_t answer = host.set_property(camera, pid, value);
  const std::optional<double> after = host.get_property(camera, pid, &readFailure);
  double queried = value;
  const int32_t query = request(host, camera, ZYRAFN_PROP_QUERYVALUE, pid, &queried, sizeof queried,
                                reinterpret_cast<void*>(uintptr_t{k_nearest}));
  const std::string what = id_text(id) + " = " + std::to_string(value);
  if (answer < 0) {
    if (before && after && !same(*before, *after))
      return what + " was refused (" + hex(answer) + ") but the value moved from " + std::to_string(*before) + " to " +
             std::to_string(*after) + "; ";
    return {};
  }
  if (!after) return what + " was taken but does not read back (" + hex(readFailure) + "); ";
  // The query tells the rounding rule: a value the camera took is one it answers for.
  std::string failure;
  if (query < 0) failure = what + " was taken, but its query refused it (" + hex(query) + "); ";
  if (query >= 0 && !same(*after, queried))
    failure = what + " reads back " + std::to_string(*after) + ", its query answered " + std::to_string(queried) + "; ";
  // Every rounding rule lands on a value of the range the property offers.
  const bool outside = (*after < attr.min && !same(*after, attr.min)) || (*after > attr.max && !same(*after, attr.max));
  if (outside)
    failure += what + " reads back " + std::to_string(*after) + ", outside its range " + std::to_string(attr.min) +
               ".." + std::to_string(attr.max) + "; ";
  // The camera goes back to how it was, so that the next property and the snap start from there.
  if (before && !same(*before, *after)) host.set_property(camera, pid, *before);
  return failure;
}

// A property that names its values reads one of them.
std::string check_named_value(const sim::zyra_host& host, void* camera, const zyra_propattr& attr,
                              const std::optional<double>& value) {
  if (!value || (attr.attribute & k_hasTexts) == 0) return {};
  char text[64] = {};
  zyraprop_valuetext block{attr.id, 0, &*value, 0, 0, text, sizeof text, 0};
  if (request(host, camera, ZYRAFN_PROP_GETVALUETEXT, 0, &block, sizeof block) >= 0 && text[0] != '\0') return {};
  return id_text(static_cast<uint32_t>(attr.id)) + " reads " + std::to_string(*value) +
         ", none of the values it names; ";
}

// The values a property offers around `value`, walked one step at a time down and up: the lowest
// and the highest, and how many were found (0 when none is offered). A walk that goes on past the
// limit is a grid too long to be a list, and counts as none.
struct offered_ends {
  double lowest = 0;
  double highest = 0;
  int32_t count = 0;
};

offered_ends walk_offered(const sim::zyra_host& host, void* camera, int32_t id, double value) {
  constexpr uint32_t k_stepDown = 0xFF000000;  // the query's option: one valid value lower
  constexpr uint32_t k_stepUp = 0x01000000;    // one valid value higher
  offered_ends ends{value, value, 0};
  double probe = value;
  if (request(host, camera, ZYRAFN_PROP_QUERYVALUE, id, &probe, sizeof probe) >= 0) ends.count = 1;
  for (const uint32_t option : {k_stepDown, k_stepUp}) {
    double at = value;
    for (int32_t n = 0; n < k_listLimit; ++n) {
      double next = at;
      if (request(host, camera, ZYRAFN_PROP_QUERYVALUE, id, &next, sizeof next,
                  reinterpret_cast<void*>(uintptr_t{option})) < 0 ||
          same(next, at))
        break;
      if (n + 1 == k_listLimit) return {};
      at = next;
      ++ends.count;
    }
    (option == k_stepDown ? ends.lowest : ends.highest) = at;
  }
  return ends;
}

// A property that offers a choice of values publishes their range: its minimum and maximum the
// lowest and highest value offered.
// GenICam cameras publish SUBARRAY MODE's attribute word after its list: published first, the
// subarray no longer switches on, so the list stays without its range until that is mended.
bool range_left_out(std::string_view camera, int32_t id) {
  return camera.starts_with("genicam") && static_cast<uint32_t>(id) == k_subarrayMode;
}

std::string check_offered_range(const sim::zyra_host& host, void* camera, std::string_view name,
                                const zyra_propattr& attr, const std::optional<double>& value) {
  if (!value || range_left_out(name, attr.id)) return {};
  const offered_ends ends = walk_offered(host, camera, attr.id, *value);
  if (ends.count < 2) return {};
  const std::string what = id_text(static_cast<uint32_t>(attr.id));
  if ((attr.attribute & k_hasRange) == 0)
    return what + " offers " + std::to_string(ends.count) + " values but publishes no range; ";
  // A grid of numbers may round its steps its own way; named choices are a list, walked exactly.
  if ((attr.attribute & k_hasTexts) == 0) return {};
  if (!same(attr.min, ends.lowest) || !same(attr.max, ends.highest))
    return what + " offers " + std::to_string(ends.lowest) + ".." + std::to_string(ends.highest) +
           " but publishes the range " + std::to_string(attr.min) + ".." + std::to_string(attr.max) + "; ";
  return {};
}

// Every writable property at its ends and at each value it names.
std::string walk_properties(const sim::zyra_host& host, void* camera, std::string_view name, int32_t& found) {
  std::string failure;
  int32_t id = 0;
  for (found = 0; found < k_walkLimit; ++found) {
    int32_t next = 0;
    if (request(host, camera, ZYRAFN_PROP_GETNEXTID, id, &next, sizeof next) != ZYRA_OK) break;
    if (next == id) return failure + "the walk stays at " + id_text(static_cast<uint32_t>(id)) + "; ";
    id = next;
    const auto uid = static_cast<uint32_t>(id);
    zyra_propattr attr{.size = sizeof(zyra_propattr), .id = id};
    const int32_t got = request(host, camera, ZYRAFN_PROP_GETATTR, id, &attr, sizeof attr);
    if (got < 0) {
      failure += "the walk lists " + id_text(uid) + " but its attributes answer " + hex(got) + "; ";
      continue;
    }
    if (excepted(name, uid)) continue;
    int32_t readFailure = 0;
    const std::optional<double> value =
        (attr.attribute & k_readable) != 0 ? host.get_property(camera, id, &readFailure) : std::nullopt;
    if ((attr.attribute & k_readable) != 0 && !value)
      failure += id_text(uid) + " is readable but reads " + hex(readFailure) + "; ";
    failure += check_named_value(host, camera, attr, value);
    failure += check_offered_range(host, camera, name, attr, value);
    if ((attr.attribute & k_writable) == 0 || (attr.attribute & k_hasRange) == 0) continue;
    // A writable property offers at least one value.
    if (attr.min > attr.max) {
      failure += id_text(uid) + " is writable but its range " + std::to_string(attr.min) + ".." +
                 std::to_string(attr.max) + " holds no value; ";
      continue;
    }
    failure += try_write(host, camera, attr, attr.min);
    failure += try_write(host, camera, attr, attr.max);
    if ((attr.attribute & k_hasTexts) == 0 || (attr.attribute & k_hasStep) == 0 || attr.step <= 0) continue;
    int32_t n = 0;
    for (; n < k_namedValueLimit && attr.min + n * attr.step <= attr.max; ++n)
      failure += try_write(host, camera, attr, attr.min + n * attr.step);
    if (n == k_namedValueLimit) failure += id_text(uid) + " names more values than the walk sets; ";
  }
  if (found == 0) failure += "the walk finds no property; ";
  return failure;
}

// How a capture's frames follow the camera's: a snap's buffers hold its first frames, one each, while
// a sequence's may hold later ones where the grabber's ring passed over frames its host fell behind on.
enum class camera_frames { each, later_allowed };

// A combined camera that reads both its cameras at full width lays each row of its frame as camera
// 1's row, then camera 2's: its frame is two images of IMAGE WIDTH side by side, and a lock that
// names camera 2 gives that camera's half alone.
bool side_by_side(const sim::zyra_host& host, void* camera, int32_t index, double width) {
  constexpr uint32_t k_secondCamera = 0x200000;
  zyraframe second{.size = sizeof(zyraframe), .option = k_secondCamera, .frame = index};
  return request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &second, sizeof second) == ZYRA_OK && second.width == width;
}

// Both halves of the side-by-side frame `record` hold camera frame `frame`, or where `frames`
// allows a later one, of the sensor's part `window`; `frame` becomes the one they hold.
std::string check_side_by_side(const zyraframe& record, int32_t index, int64_t& frame,
                               const simulated::sensor_window& window, camera_frames frames) {
  std::string failure;
  for (int32_t image = 0; image < 2; ++image) {
    zyraframe half = record;
    half.width = record.width / 2;
    half.frame = index;
    half.data = static_cast<uint8_t*>(record.data) + image * (record.rowBytes / 2);
    if (image == 0 && frames == camera_frames::later_allowed) frame = simulated::frame_shown(half, frame, window);
    failure += simulated::check_sensor_pixels(half, frame, window);
  }
  return failure.empty() ? failure : "side by side: " + failure;
}

// The host frame at `index` agrees with IMAGE WIDTH and HEIGHT, each of its views one below the
// other, and holds camera frame `frame`, or where `frames` allows a later one, of the sensor's part
// `window` in its first view; `frame` becomes the one it holds.
std::string check_frame(const sim::zyra_host& host, void* camera, int32_t index, int64_t& frame, double width,
                        double height, const simulated::sensor_window& window, camera_frames frames) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr) return "locking the frame answered " + hex(locked) + "; ";
  const double views = std::max(host.get_property(camera, k_numberOfView).value_or(1), 1.0);
  if (record.width == 2 * width && record.height == height && side_by_side(host, camera, index, width))
    return check_side_by_side(record, index, frame, window, frames);
  if (record.width != width || record.height != height * views)
    return "the frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) +
           ", the properties say " + std::to_string(views) + " views of " + std::to_string(width) + " x " +
           std::to_string(height) + "; ";
  record.height = static_cast<int32_t>(height);
  record.frame = index;
  if (frames == camera_frames::later_allowed) frame = simulated::frame_shown(record, frame, window);
  return simulated::check_sensor_pixels(record, frame, window);
}

// A capture that went wrong is stopped and its buffers go back, so that the next starts afresh.
std::string abandon(const sim::zyra_host& host, void* camera, const std::string& failure) {
  request(host, camera, ZYRAFN_CAP_STOP);
  request(host, camera, ZYRAFN_BUF_RELEASE, 0);
  return failure;
}

// A snap fills the buffers once, camera frame n in buffer n, and a sequence runs round them until
// stopped, later frames in later buffers where the grabber passed over some: each frame has the size
// the properties say and the pixels of the sensor's part `window`. The buffers go back at the end,
// so that the next capture may have another size.
std::string capture(const sim::zyra_host& host, void* camera, const simulated::sensor_window& window,
                    int64_t firstFrame) {
  const std::optional<double> width = host.get_property(camera, k_imageWidth);
  const std::optional<double> height = host.get_property(camera, k_imageHeight);
  if (!width || !height) return "no image size; ";
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  if (!failure.empty()) return "snap: " + failure;
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_buffers, info);
  if (!failure.empty()) return abandon(host, camera, "snap: " + failure);
  // What the snap's frames show is told as the snap's, and the sequence runs all the same.
  std::string snapped;
  for (int64_t index = 0, frame = firstFrame; index < k_buffers; ++index, ++frame)
    snapped +=
        check_frame(host, camera, static_cast<int32_t>(index), frame, *width, *height, window, camera_frames::each);
  if (!snapped.empty()) snapped = "snap: " + snapped;
  failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  failure += simulated::wait_for_frames(host, camera, k_buffers + 1, info);
  if (!failure.empty()) return snapped + abandon(host, camera, "sequence: " + failure);
  failure = snapped + expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  info = {};
  failure += expect_answer("transfer information",
                           request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
  if (info.count < k_buffers + 1 || info.index != (info.count - 1) % k_buffers)
    return failure + "after the stop the newest frame is " + std::to_string(info.index) + " of " +
           std::to_string(info.count) + "; ";
  int64_t frame = info.count - 2;
  std::string sequenced = check_frame(host, camera, (info.count - 2) % k_buffers, frame, *width, *height, window,
                                      camera_frames::later_allowed);
  frame = std::max<int64_t>(frame + 1, info.count - 1);
  sequenced += check_frame(host, camera, info.index, frame, *width, *height, window, camera_frames::later_allowed);
  if (!sequenced.empty()) failure += "sequence: " + sequenced;
  return failure + expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
}

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, attr.id, &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

bool writable(const std::optional<zyra_propattr>& attr) {
  return attr && (attr->attribute & k_writable) != 0 && (attr->attribute & k_hasRange) != 0;
}

// A value on the property's grid near `fraction` of its range.
double on_grid(const zyra_propattr& attr, double fraction) {
  const double step = attr.step > 0 ? attr.step : 1;
  const double chosen = attr.min + std::floor((attr.max - attr.min) * fraction / step) * step;
  return std::clamp(chosen, attr.min, attr.max);
}

int32_t set(const sim::zyra_host& host, void* camera, uint32_t id, double value) {
  return host.set_property(camera, static_cast<int32_t>(id), value);
}

int32_t read_int(const sim::zyra_host& host, void* camera, uint32_t id) {
  return static_cast<int32_t>(host.get_property(camera, static_cast<int32_t>(id)).value_or(0));
}

// A camera that scans lines makes an image of as many lines as a bundle holds (of as many as its
// line map holds while it reads several lines), whatever the vertical subarray; 0 for a camera
// whose image has its sensor's lines.
int32_t lines_an_image(const sim::zyra_host& host, void* camera) {
  constexpr int32_t k_line = 3;
  constexpr int32_t k_tdi = 4;
  constexpr int32_t k_multiline = 8;
  constexpr int32_t k_slitLine = 9;
  constexpr int32_t k_tdiExtended = 10;
  switch (read_int(host, camera, k_sensorMode)) {
    case k_line:
    case k_tdi:
    case k_slitLine:
    case k_tdiExtended:
      return read_int(host, camera, k_lineBundleHeight);
    case k_multiline:
      return read_int(host, camera, k_multilineCount);
    default:
      return 0;
  }
}

// The image IMAGE WIDTH and HEIGHT say is the subarray's, or, while the subarray is off, the whole
// window that the sizes' defaults give, in bins of BINNING: the subarray's sizes count sensor pixels. In a line scan
// the image is a bundle of lines high. A size with a row in `k_exceptions` is left out.
std::string check_image_size(const sim::zyra_host& host, void* camera, std::string_view name) {
  const bool on = read_int(host, camera, k_subarrayMode) == static_cast<int32_t>(k_on);
  const std::optional<zyra_propattr> hsizes = attributes(host, camera, k_subarrayHsize);
  const std::optional<zyra_propattr> vsizes = attributes(host, camera, k_subarrayVsize);
  const int32_t bin = std::max(read_int(host, camera, k_binning), 1);
  const int32_t hsize =
      on || !hsizes ? read_int(host, camera, k_subarrayHsize) : static_cast<int32_t>(hsizes->defaultValue);
  const int32_t lines = lines_an_image(host, camera);
  const int32_t vsize = lines > 0       ? lines * bin
                        : on || !vsizes ? read_int(host, camera, k_subarrayVsize)
                                        : static_cast<int32_t>(vsizes->defaultValue);
  const int32_t width = read_int(host, camera, k_imageWidth);
  const int32_t height = read_int(host, camera, k_imageHeight);
  if ((hsize / bin == width || excepted(name, k_subarrayHsize)) &&
      (vsize / bin == height || excepted(name, k_subarrayVsize)))
    return {};
  return "the image is " + std::to_string(width) + " x " + std::to_string(height) + ", the sensor's part " +
         std::to_string(hsize) + " x " + std::to_string(vsize) + " in bins of " + std::to_string(bin) + "; ";
}

// Where the camera offers a smaller subarray, the middle of its sensor: the host sees that part.
std::string capture_subarray(const sim::zyra_host& host, void* camera, std::string_view name,
                             const simulated::sensor_window& whole) {
  const std::optional<zyra_propattr> mode = attributes(host, camera, k_subarrayMode);
  const std::optional<zyra_propattr> hsize = attributes(host, camera, k_subarrayHsize);
  const std::optional<zyra_propattr> vsize = attributes(host, camera, k_subarrayVsize);
  if (!writable(mode) || !writable(hsize) || !writable(vsize) || mode->max < k_on) return {};
  if (hsize->max <= hsize->min && vsize->max <= vsize->min) return {};
  std::string failure = expect_answer("subarray on", set(host, camera, k_subarrayMode, k_on), ZYRA_OK);
  failure += expect_answer("subarray width", set(host, camera, k_subarrayHsize, on_grid(*hsize, 0.5)), ZYRA_OK);
  failure += expect_answer("subarray height", set(host, camera, k_subarrayVsize, on_grid(*vsize, 0.5)), ZYRA_OK);
  // The positions' ranges follow the sizes. A position that does not take effect in the camera's
  // mode, such as the vertical one of a line scan, is left alone.
  for (const uint32_t position : {k_subarrayHpos, k_subarrayVpos}) {
    const std::optional<zyra_propattr> attr = attributes(host, camera, position);
    if (writable(attr) && (attr->attribute & k_effective) != 0 && attr->max > attr->min)
      failure += expect_answer("subarray position", set(host, camera, position, on_grid(*attr, 0.5)), ZYRA_OK);
  }
  if (!failure.empty()) return "subarray: " + failure;
  simulated::sensor_window window = whole;
  window.left = read_int(host, camera, k_subarrayHpos);
  // A vertical position that does not take effect leaves the image at the top.
  const std::optional<zyra_propattr> vpos = attributes(host, camera, k_subarrayVpos);
  if (vpos && (vpos->attribute & k_effective) != 0) window.top = read_int(host, camera, k_subarrayVpos);
  failure += check_image_size(host, camera, name);
  if (failure.empty()) failure += capture(host, camera, window, first_snapped_frame(name));
  failure += expect_answer("subarray off", set(host, camera, k_subarrayMode, k_off), ZYRA_OK);
  return failure.empty() ? failure : "subarray: " + failure;
}

// Where the camera bins, the least binning above 1 that it takes: each host pixel shows the first
// sensor pixel of its bin.
std::string capture_binned(const sim::zyra_host& host, void* camera, std::string_view name,
                           const simulated::sensor_window& whole) {
  const std::optional<zyra_propattr> binning = attributes(host, camera, k_binning);
  if (!writable(binning) || binning->max < 2) return {};
  int32_t bin = 0;
  for (int32_t each = 2; each <= binning->max && bin == 0; ++each)
    if (set(host, camera, k_binning, each) >= 0) bin = read_int(host, camera, k_binning);
  if (bin < 2) return "binning: no binning above 1 is taken; ";
  simulated::sensor_window window = whole;
  window.bin = bin;
  std::string failure = check_image_size(host, camera, name);
  if (failure.empty()) failure += capture(host, camera, window, first_snapped_frame(name));
  failure += expect_answer("binning 1", set(host, camera, k_binning, 1), ZYRA_OK);
  return failure.empty() ? failure : "binning " + std::to_string(bin) + ": " + failure;
}

// The whole sensor, then a subarray and binning where the camera offers them; a row of
// `k_exceptions` for SUBARRAY MODE or BINNING leaves that capture out.
// The pixels keep to the camera's own bits, which BIT PER CHANNEL may exceed: a 12-bit camera whose
// samples have 16 bits.
std::string capture_every_way(const sim::zyra_host& host, void* camera, const simulated::offered_model& model) {
  const std::string_view name = model.name;
  const int32_t container = read_int(host, camera, k_bitPerChannel);
  // A camera may open binned: the whole sensor is then read in its bins.
  const simulated::sensor_window whole{
      .bin = std::max(read_int(host, camera, k_binning), 1),
      .bits = model.bits > 0 ? std::min(model.bits, container) : container,
      .colours = model.colourHead ? simulated::colour_source::colour_head : simulated::colour_source::mosaic};
  std::string failure;
  // A camera that opens on its external trigger captures here by its own.
  const std::optional<zyra_propattr> trigger = attributes(host, camera, k_triggerSource);
  if (writable(trigger) && trigger->min <= k_internalTrigger && k_internalTrigger <= trigger->max)
    failure += expect_answer("internal trigger", set(host, camera, k_triggerSource, k_internalTrigger), ZYRA_OK);
  failure += capture(host, camera, whole, first_snapped_frame(name));
  if (!excepted(name, k_subarrayMode)) failure += capture_subarray(host, camera, name, whole);
  if (!excepted(name, k_binning)) failure += capture_binned(host, camera, name, whole);
  return failure;
}

// A careless host: every writable property set to what a host may send by mistake or on purpose,
// and every answer held against what the published attributes promise for that value. The answers
// that break a promise are gathered in a list, one line each, printed at the end of the model's run.
constexpr uint32_t k_moreElements = 0x08000000;
constexpr uint32_t k_elementBits = 0x0000000F;
// Catalogue parts that no property lists: the second is the placeholder rows' own.
constexpr uint32_t k_unlistedIds[] = {0x00FFFFE0, 0x00FFFFF0};

// What the attributes promise for a value a set takes: the value itself, one of two values (the
// grid's neighbours, or the range's end and its neighbour), or only some value inside the range.
struct promised {
  double low = 0;
  double high = 0;
  bool any = false;
};

bool on_step(const zyra_propattr& attr, double value) {
  if ((attr.attribute & k_hasStep) == 0 || attr.step <= 0) return same(value, attr.min) || same(value, attr.max);
  const double steps = (value - attr.min) / attr.step;
  return std::abs(steps - std::round(steps)) < 1e-6;
}

// The grid value at or below `value` and the one above it, inside the range.
std::pair<double, double> grid_neighbours(const zyra_propattr& attr, double value) {
  if ((attr.attribute & k_hasStep) == 0 || attr.step <= 0) return {attr.min, attr.max};
  const double below = attr.min + std::floor((value - attr.min) / attr.step + 1e-9) * attr.step;
  return {std::clamp(below, attr.min, attr.max), std::clamp(below + attr.step, attr.min, attr.max)};
}

promised promise_for(const zyra_propattr& attr, double value) {
  // A value at or past an end that a set takes is that end, rounded up or held to the range.
  if (value <= attr.min) return {attr.min, attr.min};
  if (value >= attr.max) return {attr.max, attr.max};
  if (on_step(attr, value)) return {value, value};
  // Between steps the attributes promise no one value: a camera may keep its own finer grid (an
  // exposure is never rounded onto the published step), so only the range holds; a success that
  // keeps the old value must at least keep a neighbour of the value asked.
  const auto [below, above] = grid_neighbours(attr, value);
  return {below, above, true};
}

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// One careless set: refused with the old value kept, or taken and read back as promised.
void careless_set(const sim::zyra_host& host, void* camera, const zyra_propattr& attr, const char* label, double value,
                  std::vector<std::string>& faults) {
  const int32_t pid = attr.id;
  const std::optional<double> before = host.get_property(camera, pid);
  const int32_t answer = host.set_property(camera, pid, value);
  const std::optional<double> after = host.get_property(camera, pid);
  const std::string what = id_text(static_cast<uint32_t>(pid)) + " " + label + " (" + number_text(value) + "): ";
  if (answer < 0) {
    if (before && after && !same(*before, *after))
      faults.push_back(what + "refused " + hex(answer) + ", but moved from " + number_text(*before) + " to " +
                       number_text(*after));
    return;
  }
  if (!after) {
    faults.push_back(what + "taken, but does not read back");
  } else if (std::isnan(value)) {
    faults.push_back(what + "taken, reads back " + number_text(*after));
  } else if (std::isnan(*after) || *after < attr.min - 1e-9 * std::abs(attr.min) - 1e-12 ||
             *after > attr.max + 1e-9 * std::abs(attr.max) + 1e-12) {
    faults.push_back(what + "taken, reads back " + number_text(*after) + " outside " + number_text(attr.min) + ".." +
                     number_text(attr.max));
  } else {
    const promised expected = promise_for(attr, value);
    const bool kept = before && same(*before, *after) && !same(*before, value);
    if ((!expected.any || kept) && !same(*after, expected.low) && !same(*after, expected.high))
      faults.push_back(what + "taken, reads back " + number_text(*after) + " where the attributes give " +
                       number_text(expected.low) +
                       (same(expected.low, expected.high) ? "" : " or " + number_text(expected.high)) +
                       (before && same(*before, *after) ? " (unchanged)" : ""));
  }
  if (before && after && !same(*before, *after)) host.set_property(camera, pid, *before);
}

// The values a careless host sends a property with the range `attr` publishes.
std::vector<std::pair<const char*, double>> careless_values(const zyra_propattr& attr) {
  const double step = (attr.attribute & k_hasStep) != 0 && attr.step > 0 ? attr.step : 1;
  std::vector<std::pair<const char*, double>> values = {
      {"the minimum", attr.min},
      {"the maximum", attr.max},
      {"a step below the minimum", attr.min - step},
      {"a step above the maximum", attr.max + step},
      {"zero", 0},
      {"-1", -1},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"+inf", std::numeric_limits<double>::infinity()},
      {"-inf", -std::numeric_limits<double>::infinity()},
      {"a huge number", 1e300},
  };
  if ((attr.attribute & k_hasStep) != 0 && attr.step > 0 && attr.min + attr.step < attr.max) {
    values.emplace_back("between the first steps", attr.min + attr.step / 2);
    values.emplace_back("between steps in the middle", on_grid(attr, 0.5) + attr.step / 2);
  }
  return values;
}

// The answers of an id no property lists: its attributes, a read and a set.
struct id_answers {
  int32_t attr = 0;
  int32_t get = 0;
  int32_t set = 0;
  bool operator==(const id_answers&) const = default;
};

id_answers answers_of(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  id_answers answers;
  answers.attr = request(host, camera, ZYRAFN_PROP_GETATTR, attr.id, &attr, sizeof attr);
  int32_t readFailure = 0;
  answers.get = host.get_property(camera, attr.id, &readFailure) ? ZYRA_OK : readFailure;
  answers.set = host.set_property(camera, attr.id, 1);
  return answers;
}

std::string answers_text(const id_answers& a) {
  return "attributes " + hex(a.attr) + ", read " + hex(a.get) + ", set " + hex(a.set);
}

// An id the walk does not list, and an element past an array's count, answer as unknown.
void check_unknown(const sim::zyra_host& host, void* camera, uint32_t id, const id_answers& unknown, const char* what,
                   std::vector<std::string>& faults) {
  const id_answers answers = answers_of(host, camera, id);
  if (answers.attr >= 0 || answers.get >= 0 || answers.set >= 0)
    faults.push_back(id_text(id) + " " + what + ": " + answers_text(answers) + ", where an unknown id gets " +
                     answers_text(unknown));
}

// Every listed property: a published range that holds a value; each writable one set to its ends, a
// step beyond them, between steps, 0, -1, NaN, +-inf and a huge number; an element past an array's
// count and ids that no property lists answer as unknown.
std::vector<std::string> careless_walk(const sim::zyra_host& host, void* camera, std::string_view name) {
  std::vector<std::string> faults;
  const id_answers unknown = answers_of(host, camera, 0x00FFFFD0);
  if (unknown.attr >= 0 || unknown.get >= 0 || unknown.set >= 0)
    faults.push_back("an id no catalogue row has answers " + answers_text(unknown));
  std::vector<uint32_t> listed;
  for (int32_t id = 0, next = 0; listed.size() < k_walkLimit; id = next) {
    if (request(host, camera, ZYRAFN_PROP_GETNEXTID, id, &next, sizeof next) != ZYRA_OK || next == id) break;
    listed.push_back(static_cast<uint32_t>(next));
  }
  for (const uint32_t id : k_unlistedIds)
    if (std::find(listed.begin(), listed.end(), id) == listed.end())
      check_unknown(host, camera, id, unknown, "(listed by no property)", faults);
  for (const uint32_t id : listed) {
    const std::optional<zyra_propattr> attr = attributes(host, camera, id);
    if (!attr || excepted(name, id)) continue;
    if ((attr->attribute & k_hasRange) != 0 && attr->min > attr->max)
      faults.push_back(id_text(id) + ": its range " + number_text(attr->min) + ".." + number_text(attr->max) +
                       " holds no value");
    const int32_t count = attr->elementCount;
    if ((attr->attribute & k_moreElements) != 0 && count >= 2 && (id & k_elementBits) == 0 &&
        count < static_cast<int32_t>(k_elementBits))
      check_unknown(host, camera, id + static_cast<uint32_t>(count) + 1, unknown, "(an element past the count)",
                    faults);
    if (!writable(attr) || attr->min > attr->max || open_fault_for(name, id, k_anyValue)) continue;
    for (const auto& [label, value] : careless_values(*attr)) careless_set(host, camera, *attr, label, value, faults);
  }
  return faults;
}

// The readouts a camera may offer beside its sensor's area: each SENSOR MODE it names, each pace
// control, and a bundle of frames in one buffer.
constexpr uint32_t k_imageRowbytes = 0x00420230;
constexpr uint32_t k_imageFramebytes = 0x00420240;
constexpr uint32_t k_imagePixelType = 0x00420270;
constexpr uint32_t k_bufferRowbytes = 0x00420330;
constexpr uint32_t k_bufferFramebytes = 0x00420340;
constexpr uint32_t k_bufferPixelType = 0x00420360;
constexpr uint32_t k_paceControlMode = 0x004A0110;
constexpr uint32_t k_frameBundleMode = 0x00421010;
constexpr uint32_t k_frameBundleNumber = 0x00421020;

// A snap of one frame: the lock's width, height, row bytes and pixel type are what IMAGE WIDTH,
// HEIGHT, ROWBYTES and PIXEL TYPE answer, and the BUFFER copies, where the camera lists them, agree
// once there are buffers; IMAGE FRAMEBYTES and BUFFER FRAMEBYTES hold the image's rows, a bundle of
// them while frames come in bundles (beside the data a camera adds); a copy into exactly the lock's
// geometry is taken. In a bundle IMAGE ROWBYTES may count a whole frame of the bundle's layout.
std::string capture_geometry(const sim::zyra_host& host, void* camera) {
  const int32_t width = read_int(host, camera, k_imageWidth);
  const int32_t height = read_int(host, camera, k_imageHeight);
  const int32_t rowBytes = read_int(host, camera, k_imageRowbytes);
  const int32_t frameBytes = read_int(host, camera, k_imageFramebytes);
  const int32_t type = read_int(host, camera, k_imagePixelType);
  const bool bundled = read_int(host, camera, k_frameBundleMode) == static_cast<int32_t>(k_on);
  const int64_t bundle = bundled ? std::max(read_int(host, camera, k_frameBundleNumber), 1) : 1;
  std::string failure;
  const auto differs = [&failure](const char* what, int64_t shown, int64_t expected) {
    if (shown != expected)
      failure += std::string(what) + " " + std::to_string(shown) + ", not " + std::to_string(expected) + "; ";
  };
  const auto holds = [&failure](const char* what, int64_t bytes, int64_t rows, int64_t frames) {
    if (bytes < rows * frames)
      failure += std::string(what) + " " + std::to_string(bytes) + " holds no " + std::to_string(frames) +
                 " images of " + std::to_string(rows) + " bytes; ";
  };
  const std::optional<simulated::pixel_layout> layout = simulated::pixel_layout_of(type);
  if (!layout) return "IMAGE PIXEL TYPE " + std::to_string(type) + " is no pixel type; ";
  if (rowBytes < static_cast<int64_t>(width) * layout->sampleBytes * layout->samples)
    failure += "IMAGE ROWBYTES " + std::to_string(rowBytes) + " holds no row of " + std::to_string(width) + "; ";
  if (!failure.empty()) return failure;
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  if (!failure.empty()) return failure;
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
  if (!failure.empty()) return abandon(host, camera, failure);
  zyraframe record{};
  record.size = sizeof record;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr) return abandon(host, camera, "the lock answered " + hex(locked));
  // The side-by-side pair's frame is two images wide.
  const int32_t across = record.width == 2 * width && side_by_side(host, camera, 0, width) ? 2 : 1;
  differs("the frame's width is", record.width, static_cast<int64_t>(width) * across);
  // Without a view option a two-view frame holds both views, one below the other.
  const int32_t views = std::max(read_int(host, camera, k_numberOfView), 1);
  differs("the frame's height is", record.height, static_cast<int64_t>(height) * views);
  differs("the frame's pixel type is", record.pixelType, type);
  if (!bundled) differs("the frame's row bytes are", record.rowBytes, rowBytes);
  const int64_t imageBytes = static_cast<int64_t>(record.rowBytes) * record.height;
  holds("IMAGE FRAMEBYTES", frameBytes, imageBytes, bundle);
  if (const std::optional<double> shown = host.get_property(camera, k_bufferPixelType))
    differs("BUFFER PIXEL TYPE is", static_cast<int64_t>(*shown), type);
  if (const std::optional<double> shown = host.get_property(camera, k_bufferRowbytes); shown && !bundled)
    differs("BUFFER ROWBYTES is", static_cast<int64_t>(*shown), record.rowBytes);
  if (const std::optional<double> shown = host.get_property(camera, k_bufferFramebytes))
    holds("BUFFER FRAMEBYTES", static_cast<int64_t>(*shown), imageBytes, bundle);
  // A copy of a two-view frame takes one view at a time, named by the view option.
  if (record.rowBytes > 0 && record.height > 0 && views == 1) {
    // The copy's destination has room to spare, marked, so that a copy past the geometry it was
    // given shows as such instead of breaking the host.
    constexpr uint8_t k_mark = 0xA5;
    const auto bytes = static_cast<std::size_t>(imageBytes);
    std::vector<uint8_t> copy(2 * bytes + 4096, k_mark);
    zyraframe into{};
    into.size = sizeof into;
    into.data = copy.data();
    into.rowBytes = record.rowBytes;
    into.width = record.width;
    into.height = record.height;
    failure += expect_answer("a copy into the lock's geometry",
                             request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &into, sizeof into), ZYRA_OK);
    const auto past = std::find_if(copy.begin() + static_cast<std::ptrdiff_t>(bytes), copy.end(),
                                   [](uint8_t each) { return each != k_mark; });
    if (past != copy.end())
      failure +=
          "a copy into " + std::to_string(bytes) + " bytes wrote byte " + std::to_string(past - copy.begin()) + "; ";
  }
  request(host, camera, ZYRAFN_CAP_STOP);
  return failure + expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
}

// Each readout the camera offers, set alone from how it opened, captured, and set back.
std::vector<std::string> capture_each_readout(const sim::zyra_host& host, void* camera, std::string_view model) {
  std::vector<std::string> faults;
  const auto each_value = [&](uint32_t id, const char* name) {
    const std::optional<zyra_propattr> attr = attributes(host, camera, id);
    if (!writable(attr) || attr->min > attr->max || (attr->attribute & k_hasTexts) == 0) return;
    const std::optional<double> opened = host.get_property(camera, static_cast<int32_t>(id));
    for (double value = attr->min; value <= attr->max && value - attr->min < k_listLimit; value += 1) {
      if (open_fault_for(model, id, value) || set(host, camera, id, value) < 0) continue;
      const std::string failure = capture_geometry(host, camera);
      if (!failure.empty()) faults.push_back(std::string(name) + " " + number_text(value) + ": " + failure);
    }
    if (opened) set(host, camera, id, *opened);
  };
  const std::string opened = capture_geometry(host, camera);
  if (!opened.empty()) faults.push_back("as opened: " + opened);
  each_value(k_sensorMode, "SENSOR MODE");
  each_value(k_paceControlMode, "PACE CONTROL MODE");
  const std::optional<zyra_propattr> bundle = attributes(host, camera, k_frameBundleMode);
  if (writable(bundle) && bundle->max >= k_on && !open_fault_for(model, k_frameBundleMode, k_on) &&
      set(host, camera, k_frameBundleMode, k_on) >= 0) {
    const std::string failure = capture_geometry(host, camera);
    if (!failure.empty()) faults.push_back("FRAMEBUNDLE MODE ON: " + failure);
    set(host, camera, k_frameBundleMode, k_off);
  }
  return faults;
}

std::string listed(const char* what, const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += "\n    " + fault;
  return faults.empty() ? text : "\n  " + std::string(what) + ":" + text;
}

std::string drive(const sim::zyra_host& host, const simulated::offered_model& model) {
  const std::string& name = model.name;
  platform::set_environment("ZYRA_TIME_SCALE", simulated::time_scale_for(model.pixels, k_timeScale).c_str());
  std::string failure;
  simulated::allow_pairs(model.multiviewMask);
  void* camera = simulated::open_only_camera(host, name.c_str(), failure, host_for(name));
  if (camera == nullptr) return failure;
  failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("reopen", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  int32_t found = 0;
  failure += walk_properties(host, camera, name, found);
  const left_out* row = left_out_row(name);
  if (row == nullptr) failure += capture_every_way(host, camera, model);
  if (row == nullptr || row->part == left_out_part::pixels)
    failure += listed("the readouts it offers", capture_each_readout(host, camera, name));
  // Last, as a careless host's values may leave a camera that keeps one of them unusable.
  failure += listed("a careless host's values", careless_walk(host, camera, name));
  return failure + simulated::close_camera(host, camera);
}

class every_camera : public testing::TestWithParam<simulated::offered_model> {};

TEST_P(every_camera, opens_again_keeps_its_properties_rules_and_captures_frames_of_its_size) {
  if (const char* rule = simulated::waiting_rule(GetParam().name); rule != nullptr) GTEST_SKIP() << rule;
  in_fresh_module(analog::k_registryWithBridge,
                  [](const sim::zyra_host& host, const std::string&) { return drive(host, GetParam()); });
}

std::string camera_name(const testing::TestParamInfo<simulated::offered_model>& info) {
  std::string name;
  for (const char c : info.param.name) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(conformance, every_camera, testing::ValuesIn(listed_cameras()), camera_name);

}  // namespace
}  // namespace zyra
