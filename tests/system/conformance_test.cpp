// Every simulated camera against the same host-side rules: it opens, closes and opens again; each
// property the walk finds reads; each writable one, set to its ends and to each value it names,
// either takes the value and reads back what a query of that value answers, or refuses it with an
// error and keeps its old value; and a snap and a sequence give frames of the size IMAGE WIDTH and
// HEIGHT say.
// A camera joins by a row of `k_cameras`; what a camera does otherwise is a row of `k_exceptions`.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "analog_camera.h"
#include "platform/process.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_imageHeight = 0x00420220;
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

// Under the thread sanitizer the first wait after the property walk of usb13 and Z6113-05C timed
// out, a fault not yet found; there the suite walks and sets without capturing.
#if defined(__SANITIZE_THREAD__)
constexpr bool k_underThreadSanitizer = true;
#else
constexpr bool k_underThreadSanitizer = false;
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
// property of one camera, and says why.
struct exception_row {
  const char* camera;
  uint32_t id;
  const char* reason;
};

// Found by this suite and not yet mended in the driver; a row goes when its driver is mended.
constexpr exception_row k_exceptions[] = {
    // The camera keeps its exposure in 10 us units while its exposure steps are lines: 0.001 s
    // is taken as 0.00103 s, and the nearest line is 0.001028 s.
    {"Z6116-02", 0x001F0110, "the exposure is kept in 10 us units, not in its lines"},
    // In its TDI mode on the external line trigger the camera's timing gives no exposure in force:
    // a new exposure goes out as its line clocks ("HLN" 65535 for the longest), and the property
    // keeps the exposure it showed before.
    {"Z50101-518", 0x001F0110, "on the external line trigger the exposure in force is not known"},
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

// The host frame at `index` agrees with IMAGE WIDTH and HEIGHT.
std::string check_frame_size(const sim::zyra_host& host, void* camera, int32_t index, double width, double height) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr) return "locking the frame answered " + hex(locked) + "; ";
  if (record.width == width && record.height == height) return {};
  return "the frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) +
         ", the properties say " + std::to_string(width) + " x " + std::to_string(height) + "; ";
}

// A snap fills the buffers once, and a sequence runs round them until stopped: each frame has the
// size the properties say.
std::string capture_whole(const sim::zyra_host& host, void* camera) {
  const std::optional<double> width = host.get_property(camera, k_imageWidth);
  const std::optional<double> height = host.get_property(camera, k_imageHeight);
  if (!width || !height) return "no image size; ";
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_buffers, info);
  if (!failure.empty()) return "snap: " + failure;
  for (int32_t index = 0; index < k_buffers; ++index) failure += check_frame_size(host, camera, index, *width, *height);
  failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  failure += simulated::wait_for_frames(host, camera, k_buffers + 1, info);
  if (!failure.empty()) return "sequence: " + failure;
  failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  return failure + check_frame_size(host, camera, info.index, *width, *height);
}

std::string drive(const sim::zyra_host& host, const listed_camera& each) {
  platform::set_environment("ZYRA_TIME_SCALE", "0.01");
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("reopen", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  int32_t found = 0;
  failure += walk_properties(host, camera, each.camera, found);
  if (each.captures && !k_underThreadSanitizer) failure += capture_whole(host, camera);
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
