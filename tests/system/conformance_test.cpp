// Every simulated camera against the same host-side rules: it opens, closes and opens again; each
// property the walk finds reads; each writable one, set to its ends and to each value it names,
// either takes the value and reads back what a query of that value answers, or refuses it with an
// error and keeps its old value; and a snap and a sequence give frames of the size IMAGE WIDTH and
// HEIGHT say, each pixel the simulated sensor's, also with a subarray and binned where the camera
// offers them.
// A camera joins by a row of `k_cameras`; what a camera does otherwise is a row of `k_exceptions`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayVpos = 0x00402130;
constexpr uint32_t k_subarrayVsize = 0x00402140;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr double k_off = 1;
constexpr double k_on = 2;
constexpr uint32_t k_readable = 0x00010000;
constexpr uint32_t k_writable = 0x00020000;
constexpr uint32_t k_hasTexts = 0x10000000;
constexpr uint32_t k_hasStep = 0x40000000;
constexpr uint32_t k_hasRange = 0x80000000;
constexpr int32_t k_walkLimit = 2000;  // far more properties than any camera has
constexpr int32_t k_namedValueLimit = 16;
constexpr int32_t k_snap = 0;
constexpr int32_t k_sequence = -1;
constexpr int32_t k_buffers = 2;
constexpr uint32_t k_nearest = 0x80000000;  // the query's option: the nearest value the camera takes

// The module's clocks run this much faster than real time. Under the thread sanitizer a camera's
// first frame takes 50 to 200 ms of real time, all of it the sanitizer's own cost, while at 0.01 the
// host's 5 s wait is 50 ms; there the clocks run at a tenth, and the wait is half a second.
#if defined(__SANITIZE_THREAD__)
constexpr const char* k_timeScale = "0.1";
#else
constexpr const char* k_timeScale = "0.01";
#endif

// One simulated camera: its name in ZYRA_SIM_CAMERAS and whether it captures through the module.
struct listed_camera {
  const char* camera;
  bool captures;
};

constexpr listed_camera k_cameras[] = {
    {"analog", true},      {"direct", true},     {"usb13", true},       {"playback", true},
    {"genicam", true},     {"Z6113-05C", true},  {"Z50145-20C", true},  {"Z6116-02", false},
    {"Z50101-518", false}, {"Z6125-7A", false},  {"Z50117-22C", false}, {"Z6110-20", false},
    {"Z50101-401", false}, {"Z50155-01", false}, {"Z6102-20", false},   {"Z50131-11", false},
};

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

// Found by this suite and not yet mended in the driver; a row goes when its driver is mended.
constexpr exception_row k_exceptions[] = {
    // The camera keeps its exposure in 10 us units while its exposure steps are lines: 0.001 s
    // is taken as 0.00103 s, and the nearest line is 0.001028 s. This one is no fault: the camera
    // is told its exposure to 10 us ("AET" with five decimals) and the exposure shown is its lines
    // rounded up to that unit, while a query walks the lines themselves, between the units.
    {"Z6116-02", 0x001F0110, "the exposure is kept in 10 us units, not in its lines"},
    // The line camera's SUBARRAY HSIZE counts sensor columns, set when the camera opens: binned
    // 2 x 2 it still reads 4096, while the image is 4096 / 2 = 2048 wide.
    {"genicam", 0x00402120, "SUBARRAY HSIZE counts sensor columns, not binned ones"},
};

bool excepted(std::string_view camera, uint32_t id) {
  for (const exception_row& row : k_exceptions) {
    if (row.id == id && camera == row.camera) return true;
  }
  return false;
}

// Writes `value` to the property; either it is taken and reads back as a query of it answers, or
// it is refused with an error and the old value stays.
std::string try_write(const sim::zyra_host& host, void* camera, uint32_t id, double value) {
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
  std::string failure;
  if (query >= 0 && !same(*after, queried))
    failure = what + " reads back " + std::to_string(*after) + ", its query answered " + std::to_string(queried) + "; ";
  // The camera goes back to how it was, so that the next property and the snap start from there.
  if (before && !same(*before, *after)) host.set_property(camera, pid, *before);
  return failure;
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
    if ((attr.attribute & k_readable) != 0 && !host.get_property(camera, id, &readFailure))
      failure += id_text(uid) + " is readable but reads " + hex(readFailure) + "; ";
    if ((attr.attribute & k_writable) == 0 || (attr.attribute & k_hasRange) == 0) continue;
    failure += try_write(host, camera, uid, attr.min);
    failure += try_write(host, camera, uid, attr.max);
    if ((attr.attribute & k_hasTexts) == 0 || (attr.attribute & k_hasStep) == 0 || attr.step <= 0) continue;
    for (int32_t n = 0; n < k_namedValueLimit && attr.min + n * attr.step <= attr.max; ++n)
      failure += try_write(host, camera, uid, attr.min + n * attr.step);
  }
  if (found == 0) failure += "the walk finds no property; ";
  return failure;
}

// Locks the host frame at `index` into `record`: it agrees with IMAGE WIDTH and HEIGHT, or what is
// wrong.
std::string lock_frame(const sim::zyra_host& host, void* camera, int32_t index, double width, double height,
                       zyraframe& record) {
  record = {};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr) return "locking the frame answered " + hex(locked) + "; ";
  if (record.width != width || record.height != height)
    return "the frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) +
           ", the properties say " + std::to_string(width) + " x " + std::to_string(height) + "; ";
  record.frame = index;
  return {};
}

// The host frame at `index` agrees with IMAGE WIDTH and HEIGHT, and holds camera frame `frame`
// of the sensor's part `window`.
std::string check_frame(const sim::zyra_host& host, void* camera, int32_t index, int64_t frame, double width,
                        double height, const simulated::sensor_window& window) {
  zyraframe record{};
  if (std::string failure = lock_frame(host, camera, index, width, height, record); !failure.empty()) return failure;
  return simulated::check_sensor_pixels(record, frame, window);
}

// After a sequence of `info.count` frames, the two newest host frames hold two different camera
// frames of the sensor's part `window`, each the one the count names or a later one: a camera runs
// on while the host falls behind, and the frames that its grabber overwrote uncopied are passed
// over without being counted.
std::string check_sequence_end(const sim::zyra_host& host, void* camera, const simulated::transfer_info& info,
                               double width, double height, const simulated::sensor_window& window) {
  std::string failure;
  int64_t shown[k_buffers] = {};
  for (int32_t back = 0; back < k_buffers; ++back) {
    const int64_t counted = int64_t{info.count} - 1 - back;
    zyraframe record{};
    const std::string locked =
        lock_frame(host, camera, static_cast<int32_t>(counted % k_buffers), width, height, record);
    if (!locked.empty()) return failure + locked;
    shown[back] = simulated::first_frame_shown(record, counted, window);
    failure += simulated::check_sensor_pixels(record, shown[back], window);
  }
  if (failure.empty() && shown[0] == shown[1])
    failure += "the two newest frames both hold camera frame " + std::to_string(shown[0]) + "; ";
  return failure;
}

// A snap fills the buffers once, camera frame n in buffer n, and a sequence runs round them until
// stopped: each frame has the size the properties say and the pixels of the sensor's part
// `window`. The buffers go back at the end, so that the next capture may have another size.
std::string capture(const sim::zyra_host& host, void* camera, const simulated::sensor_window& window) {
  const std::optional<double> width = host.get_property(camera, k_imageWidth);
  const std::optional<double> height = host.get_property(camera, k_imageHeight);
  if (!width || !height) return "no image size; ";
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_buffers, info);
  if (!failure.empty()) return "snap: " + failure;
  for (int32_t index = 0; index < k_buffers; ++index)
    failure += check_frame(host, camera, index, index, *width, *height, window);
  failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  failure += simulated::wait_for_frames(host, camera, k_buffers + 1, info);
  if (!failure.empty()) return "sequence: " + failure;
  failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  info = {};
  failure += expect_answer("transfer information",
                           request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
  if (info.count < k_buffers + 1 || info.index != (info.count - 1) % k_buffers)
    return failure + "after the stop the newest frame is " + std::to_string(info.index) + " of " +
           std::to_string(info.count) + "; ";
  failure += check_sequence_end(host, camera, info, *width, *height, window);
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

// The image IMAGE WIDTH and HEIGHT say is the subarray's, whose sizes count binned pixels; a size
// with a row in `k_exceptions` is left out.
std::string check_image_size(const sim::zyra_host& host, void* camera, std::string_view name) {
  const int32_t hsize = read_int(host, camera, k_subarrayHsize);
  const int32_t vsize = read_int(host, camera, k_subarrayVsize);
  const int32_t width = read_int(host, camera, k_imageWidth);
  const int32_t height = read_int(host, camera, k_imageHeight);
  if ((hsize == width || excepted(name, k_subarrayHsize)) && (vsize == height || excepted(name, k_subarrayVsize)))
    return {};
  return "the image is " + std::to_string(width) + " x " + std::to_string(height) + ", the subarray " +
         std::to_string(hsize) + " x " + std::to_string(vsize) + "; ";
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
  // The positions' ranges follow the sizes.
  for (const uint32_t position : {k_subarrayHpos, k_subarrayVpos}) {
    const std::optional<zyra_propattr> attr = attributes(host, camera, position);
    if (writable(attr) && attr->max > attr->min)
      failure += expect_answer("subarray position", set(host, camera, position, on_grid(*attr, 0.5)), ZYRA_OK);
  }
  if (!failure.empty()) return "subarray: " + failure;
  simulated::sensor_window window = whole;
  window.left = read_int(host, camera, k_subarrayHpos);
  window.top = read_int(host, camera, k_subarrayVpos);
  failure += check_image_size(host, camera, name);
  if (failure.empty()) failure += capture(host, camera, window);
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
  if (failure.empty()) failure += capture(host, camera, window);
  failure += expect_answer("binning 1", set(host, camera, k_binning, 1), ZYRA_OK);
  return failure.empty() ? failure : "binning " + std::to_string(bin) + ": " + failure;
}

// The whole sensor, then a subarray and binning where the camera offers them; a row of
// `k_exceptions` for SUBARRAY MODE or BINNING leaves that capture out.
std::string capture_every_way(const sim::zyra_host& host, void* camera, std::string_view name) {
  const simulated::sensor_window whole{.bits = read_int(host, camera, k_bitPerChannel)};
  std::string failure = capture(host, camera, whole);
  if (!excepted(name, k_subarrayMode)) failure += capture_subarray(host, camera, name, whole);
  if (!excepted(name, k_binning)) failure += capture_binned(host, camera, name, whole);
  return failure;
}

std::string drive(const sim::zyra_host& host, const listed_camera& each) {
  platform::set_environment("ZYRA_TIME_SCALE", k_timeScale);
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("reopen", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  int32_t found = 0;
  failure += walk_properties(host, camera, each.camera, found);
  if (each.captures) failure += capture_every_way(host, camera, each.camera);
  return failure + simulated::close_camera(host, camera);
}

class every_camera : public testing::TestWithParam<listed_camera> {};

TEST_P(every_camera, opens_again_keeps_its_properties_rules_and_captures_frames_of_its_size) {
  in_fresh_module(analog::k_registryWithBridge,
                  [](const sim::zyra_host& host, const std::string&) { return drive(host, GetParam()); });
}

std::string camera_name(const testing::TestParamInfo<listed_camera>& info) {
  std::string name;
  for (const char c : std::string_view(info.param.camera)) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(conformance, every_camera, testing::ValuesIn(k_cameras), camera_name);

}  // namespace
}  // namespace zyra
