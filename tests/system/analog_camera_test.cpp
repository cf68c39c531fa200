// The first frame through the module: the analog camera behind the simulated grabber, driven by
// a host from initialisation to uninitialisation, twice in one process, with the pixels of each
// frame checked against the simulated camera's rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "analog_camera.h"
#include "module_process.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra::analog_camera_tests {
namespace {

using namespace analog;

constexpr int32_t k_pixelTypeMono16 = 2;
constexpr int32_t k_snap = 0;
constexpr int32_t k_statusReady = 2;
constexpr uint32_t k_imageWidth = 0x00420210;

using simulated::hex;
using simulated::transfer_info;
using simulated::wait_for_frames;

// A window of the sensor; the whole sensor by default.
struct window {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = k_width;
  int32_t height = k_height;
};

// The pixels at `data`, `rowBytes` apart, are those of `cut` in frame `frame` of the camera.
std::string check_pixels(const void* data, int32_t index, int32_t frame, int32_t rowBytes = k_rowBytes,
                         window cut = {}) {
  if (data == nullptr) return "frame " + std::to_string(index) + " has no pixels; ";
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t wrong = 0;
  for (int32_t y = 0; y < cut.height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(bytes + static_cast<std::ptrdiff_t>(y) * rowBytes);
    for (int32_t x = 0; x < cut.width; ++x) wrong += row[x] != expected_pixel(frame, cut.x + x, cut.y + y) ? 1 : 0;
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " pixels of frame " + std::to_string(index) + " are not those of camera frame " +
         std::to_string(frame) + "; ";
}

// The host frame at `index` of the module's buffers holds frame `frame` of the camera.
std::string check_frame(const sim::zyra_host& host, void* camera, int32_t index, int32_t frame) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK) return "locking frame " + std::to_string(index) + " answered " + hex(locked) + "; ";
  std::string failure;
  if (record.rowBytes != k_rowBytes || record.pixelType != k_pixelTypeMono16 || record.width != k_width ||
      record.height != k_height) {
    failure += "frame " + std::to_string(index) + " is " + std::to_string(record.width) + " x " +
               std::to_string(record.height) + ", " + std::to_string(record.rowBytes) + " bytes a row, type " +
               std::to_string(record.pixelType) + "; ";
  }
  return failure + check_pixels(record.data, index, frame);
}

// The same through the older frame lock, which answers the frame and its row bytes.
std::string check_frame_legacy(const sim::zyra_host& host, void* camera, int32_t index, int32_t frame) {
  uint8_t* data = nullptr;
  int32_t rowBytes = 0;
  const int32_t locked = request(host, camera, ZYRAFN_LEGACY_LOCKDATA, index, &data, 0, &rowBytes);
  if (locked != ZYRA_OK) return "the older lock of frame " + std::to_string(index) + " answered " + hex(locked) + "; ";
  std::string failure;
  if (rowBytes != k_rowBytes) failure += "the older lock gives " + std::to_string(rowBytes) + " bytes a row; ";
  failure += check_pixels(data, index, frame);
  failure += expect_answer("older unlock", request(host, camera, ZYRAFN_LEGACY_UNLOCKDATA), ZYRA_OK);
  return failure;
}

// Frames through the older calls: the waits, the transfer count and the lock.
std::string wait_for_frames_legacy(const sim::zyra_host& host, void* camera, int32_t frames, int32_t& newest,
                                   int32_t& count) {
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    const int32_t waited = request(host, camera, ZYRAFN_LEGACY_WAIT, k_waitMs, &mask, sizeof mask);
    if (waited != ZYRA_OK) return "the wait answered " + hex(waited) + "; ";
    const int32_t asked = request(host, camera, ZYRAFN_LEGACY_GETTRANSFERINFO, 0, &newest, 0, &count);
    if (asked != ZYRA_OK) return "the older transfer information answered " + hex(asked) + "; ";
    if (count >= frames) return {};
  }
  return "frames did not arrive; ";
}

// One frame through a wait handle of the camera, at the record and wait object.
std::string wait_through_handle(const sim::zyra_host& host, void* camera) {
  zyrawait_open opened{sizeof opened, 0, nullptr, {0, 0}};
  const int32_t answer = request(host, camera, ZYRAFN_WAIT_OPEN, 0, &opened, sizeof opened);
  if (answer != ZYRA_OK || opened.handle == nullptr) return "the wait handle answered " + hex(answer) + "; ";
  std::string failure;
  if ((opened.eventCaps & ZYRAEVENT_FRAMEREADY) == 0) failure += "no frame-ready event offered; ";
  void* proxy = host.get_proxy();
  if (proxy == nullptr) return failure + "no record and wait object; ";
  zyrawait_start wait{sizeof wait, 0, ZYRAEVENT_FRAMEREADY, k_waitMs};
  zyraparam start{ZYRAFN_WAIT_START, 0, &wait, sizeof wait, opened.handle};
  failure += expect_answer("wait through the handle", sim::zyra_host::call_object(proxy, start), ZYRA_OK);
  if (wait.event != ZYRAEVENT_FRAMEREADY) failure += "the handle's wait ended with " + hex(wait.event) + "; ";
  zyraparam close{ZYRAFN_WAIT_CLOSE, 0, nullptr, 0, opened.handle};
  failure += expect_answer("close the wait handle", sim::zyra_host::call_object(proxy, close), ZYRA_OK);
  return failure;
}

// Open, set up, capture and read back, stop and close: the current calls.
std::string capture_with_current_calls(const sim::zyra_host& host) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "analog", failure);
  if (camera == nullptr) return failure;
  int32_t widthFailure = 0;
  const std::optional<double> width = host.get_property(camera, k_imageWidth, &widthFailure);
  if (width != k_width)
    failure += "IMAGE WIDTH reads " + std::to_string(width.value_or(-1)) + " " + hex(widthFailure) + "; ";

  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bufferFrames), ZYRA_OK);
  int32_t status = 0;
  failure += expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status), ZYRA_OK);
  if (status != k_statusReady) failure += "status " + std::to_string(status) + " after allocation; ";

  // A snap fills the buffers once: host frame n is camera frame n.
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  transfer_info info;
  failure += wait_for_frames(host, camera, k_bufferFrames, info);
  for (int32_t frame = 0; frame < k_bufferFrames; ++frame) failure += check_frame(host, camera, frame, frame);
  failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);

  // A sequence runs round the buffers until stopped; the newest frames stay in them.
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  failure += wait_through_handle(host, camera);
  failure += wait_for_frames(host, camera, k_bufferFrames + 2, info);
  failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  info = {};
  failure += expect_answer("transfer information",
                           request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
  if (info.count < k_bufferFrames + 2 || info.index != (info.count - 1) % k_bufferFrames) {
    failure +=
        "after the stop: newest index " + std::to_string(info.index) + " of " + std::to_string(info.count) + "; ";
  } else {
    failure += check_frame(host, camera, info.index, info.count - 1);
    failure += check_frame(host, camera, (info.count - 2) % k_bufferFrames, info.count - 2);
  }

  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

// The older road: a text init without an API version, plain enumeration, and a capture prepared
// before its buffers are allocated.
std::string capture_with_older_calls(const sim::zyra_host& host) {
  const std::string init = std::string("regpath=") + k_modulePath;
  std::string failure = expect_answer("init", host.initialize(init.c_str()), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate(), ZYRA_OK);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  if (camera == nullptr) return failure + "no camera handle; ";
  failure += expect_answer("older open", request(host, camera, ZYRAFN_LEGACY_OPEN), ZYRA_OK);
  int32_t size[2] = {};
  failure +=
      expect_answer("frame size", request(host, camera, ZYRAFN_LEGACY_GETFRAMESIZE, 0, size, sizeof size), ZYRA_OK);
  if (size[0] != k_width || size[1] != k_height) {
    failure += "frame size " + std::to_string(size[0]) + " x " + std::to_string(size[1]) + "; ";
  }
  failure += expect_answer("allocate before preparing", request(host, camera, ZYRAFN_CAP_ALLOCFRAME, k_bufferFrames),
                           ZYRAERR_NOTSTABLE);

  constexpr int32_t k_snapMode = 0;
  constexpr int32_t k_sequenceMode = 1;
  failure += expect_answer("prepare a snap", request(host, camera, ZYRAFN_LEGACY_PRECAPTURE, k_snapMode), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_CAP_ALLOCFRAME, k_bufferFrames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_START, k_bufferFrames), ZYRA_OK);
  int32_t newest = -1;
  int32_t count = 0;
  failure += wait_for_frames_legacy(host, camera, k_bufferFrames, newest, count);
  for (int32_t frame = 0; frame < k_bufferFrames; ++frame) failure += check_frame_legacy(host, camera, frame, frame);
  failure += expect_answer("idle", request(host, camera, ZYRAFN_CAP_IDLE), ZYRA_OK);
  failure += expect_answer("free", request(host, camera, ZYRAFN_CAP_FREEFRAME), ZYRA_OK);

  failure +=
      expect_answer("prepare a sequence", request(host, camera, ZYRAFN_LEGACY_PRECAPTURE, k_sequenceMode), ZYRA_OK);
  failure += expect_answer("allocate again", request(host, camera, ZYRAFN_CAP_ALLOCFRAME, k_bufferFrames), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_START, 0), ZYRA_OK);
  failure += wait_for_frames_legacy(host, camera, k_bufferFrames + 2, newest, count);
  failure += expect_answer("idle", request(host, camera, ZYRAFN_CAP_IDLE), ZYRA_OK);
  failure += expect_answer("transfer information",
                           request(host, camera, ZYRAFN_LEGACY_GETTRANSFERINFO, 0, &newest, 0, &count), ZYRA_OK);
  if (count < k_bufferFrames + 2 || newest != (count - 1) % k_bufferFrames) {
    failure += "after the stop: newest index " + std::to_string(newest) + " of " + std::to_string(count) + "; ";
  } else {
    failure += check_frame_legacy(host, camera, newest, count - 1);
  }
  failure += expect_answer("free", request(host, camera, ZYRAFN_LEGACY_FREEFRAME), ZYRA_OK);
  failure += expect_answer("older close", request(host, camera, ZYRAFN_LEGACY_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

// A host that lets the module go in the middle of a sequence, without stopping, closing or
// uninitialising: the unload neither hangs nor crashes, and the module loaded again captures from
// initialisation to the end.
std::string leave_in_a_sequence(const sim::zyra_host& host, const std::string&) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "analog", failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bufferFrames), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  transfer_info info;
  failure += wait_for_frames(host, camera, k_bufferFrames + 1, info);
  return failure;
}

std::string load_again_and_capture(const std::string&) {
  std::optional<sim::zyra_host> host = sim::zyra_host::load((k_binDir + "/zyradig.dll").c_str());
  if (!host) return "the module does not load again; ";
  return capture_with_current_calls(*host);
}

TEST(analog_camera, a_host_that_leaves_in_a_sequence_can_load_the_module_again_and_capture) {
  in_fresh_module(k_registryWithBridge, leave_in_a_sequence, load_again_and_capture);
}

TEST(analog_camera, snap_and_sequence_deliver_the_cameras_pixels_through_the_older_calls_twice) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = capture_with_older_calls(host);
    if (failure.empty()) failure = capture_with_older_calls(host);
    return failure;
  });
}

// Both roads in one module's life, the older one after the current one.
TEST(analog_camera, the_older_calls_follow_the_current_ones_in_one_module) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = capture_with_current_calls(host);
    if (failure.empty()) failure = capture_with_older_calls(host);
    return failure;
  });
}

TEST(analog_camera, snap_and_sequence_deliver_the_cameras_pixels_through_the_current_calls_twice) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = capture_with_current_calls(host);
    if (failure.empty()) failure = capture_with_current_calls(host);
    return failure;
  });
}

// SUBARRAY MODE ON cuts a window out of the sensor; a window that leaves the sensor is refused and
// the position before stays.
TEST(analog_camera, a_subarray_delivers_its_cut_out_and_one_that_leaves_the_sensor_is_refused) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_subarrayHpos = 0x00402110;
    constexpr int32_t k_subarrayHsize = 0x00402120;
    constexpr int32_t k_subarrayVpos = 0x00402130;
    constexpr int32_t k_subarrayVsize = 0x00402140;
    constexpr int32_t k_subarrayMode = 0x00402150;
    constexpr int32_t k_on = 2;
    constexpr window k_cut{.x = 540, .y = 280, .width = 100, .height = 200};
    struct step {
      const char* what;
      int32_t id;
      int32_t value;
      int32_t answer;
    };
    const step steps[] = {
        {"mode on", k_subarrayMode, k_on, ZYRA_OK},
        {"width", k_subarrayHsize, k_cut.width, ZYRA_OK},
        {"a column too far", k_subarrayHpos, k_width - k_cut.width + 1, ZYRAERR_INVALIDSUBARRAY},
        {"left", k_subarrayHpos, k_cut.x, ZYRA_OK},
        {"height", k_subarrayVsize, k_cut.height, ZYRA_OK},
        {"a row too far", k_subarrayVpos, k_height - k_cut.height + 1, ZYRAERR_INVALIDSUBARRAY},
        {"top", k_subarrayVpos, k_cut.y, ZYRA_OK},
    };
    std::string failure;
    void* camera = simulated::open_only_camera(host, "analog", failure);
    if (camera == nullptr) return failure;
    for (const step& each : steps)
      failure += expect_answer(each.what, host.set_property(camera, each.id, each.value), each.answer);
    if (host.get_property(camera, k_subarrayHpos) != k_cut.x || host.get_property(camera, k_subarrayVpos) != k_cut.y)
      failure += "a refused position did not leave the one before; ";
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bufferFrames), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    transfer_info info;
    failure += wait_for_frames(host, camera, k_bufferFrames, info);
    for (int32_t frame = 0; frame < k_bufferFrames; ++frame) {
      zyraframe record{};
      record.size = sizeof record;
      record.frame = frame;
      failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record), ZYRA_OK);
      if (record.width != k_cut.width || record.height != k_cut.height || record.rowBytes < k_cut.width * 2) {
        failure += "frame " + std::to_string(frame) + " is " + std::to_string(record.width) + " x " +
                   std::to_string(record.height) + "; ";
        continue;
      }
      failure += check_pixels(record.data, frame, frame, record.rowBytes, k_cut);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// The site's override file, named in the module's key, gives SUBARRAY VSIZE a default and a smaller
// range and locks SUBARRAY MODE, and gives a played-back camera's trigger source a default; each
// camera opens with them, and on the analog and the VEXA camera the subarray group's updates, which
// publish the camera's own ranges and defaults, leave them in force.
TEST(analog_camera, the_site_override_file_narrows_a_range_locks_a_value_and_gives_a_default) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_subarrayHpos = 0x00402110;
    constexpr int32_t k_subarrayVpos = 0x00402130;
    constexpr int32_t k_subarrayVsize = 0x00402140;
    constexpr int32_t k_subarrayMode = 0x00402150;
    constexpr int32_t k_off = 1;
    constexpr int32_t k_on = 2;
    constexpr double k_siteDefault = 240;
    constexpr double k_narrow = 320;
    constexpr uint32_t k_lockedAsConstant = 0x80000;
    const std::string file =
        testing::TempDir() + "zyra_overrides_" + std::to_string(platform::current_process_id()) + ".xml";
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) return std::string("the override file cannot be written; ");
    std::fputs(
        "<?xml version=\"1.0\"?>\n<VTRXML><Vantrel_ZYRA><action><condition><timing>zyra_open()</timing>"
        "</condition><override><property><name>SUBARRAY VSIZE</name><defaultvalue>240</defaultvalue>"
        "<valuemin>8</valuemin><valuemax>320</valuemax><valuestep>8</valuestep></property><property>"
        "<name>subarray mode</name><attributes><attribute>CONSTANT</attribute></attributes></property>"
        "<property><name>TRIGGER SOURCE</name><defaultvalue>SOFTWARE</defaultvalue></property>"
        "</override></action></Vantrel_ZYRA></VTRXML>\n",
        out);
    std::fclose(out);
    platform::registry_key key = platform::registry_key::create(platform::registry_root::local_machine,
                                                                std::string(k_interfacesKey) + "\\DIGITAL");
    key.set("override_xml", platform::registry_type::string,
            std::span(reinterpret_cast<const uint8_t*>(file.c_str()), file.size() + 1));
    std::string failure;
    // The value reads `value`; a camera that publishes its subarray ranges only after open cannot
    // take the default (no default to check, 0).
    auto check_overrides = [&](void* camera, const std::string& when, double value, double defaultValue) {
      zyra_propattr vsize{.size = sizeof(zyra_propattr), .id = k_subarrayVsize};
      failure += expect_answer((when + " VSIZE attributes").c_str(),
                               request(host, camera, ZYRAFN_PROP_GETATTR, k_subarrayVsize, &vsize, sizeof vsize),
                               ZYRA_PROPATTR_SIZE);
      if (vsize.min != 8 || vsize.max != k_narrow || vsize.step != 8 ||
          (defaultValue != 0 && vsize.defaultValue != defaultValue))
        failure += when + " SUBARRAY VSIZE ranges " + std::to_string(vsize.min) + " .. " + std::to_string(vsize.max) +
                   " step " + std::to_string(vsize.step) + " default " + std::to_string(vsize.defaultValue) + "; ";
      if (host.get_property(camera, k_subarrayVsize) != value)
        failure += when + " SUBARRAY VSIZE does not read " + std::to_string(value) + "; ";
      zyra_propattr mode{.size = sizeof(zyra_propattr), .id = k_subarrayMode};
      failure += expect_answer((when + " MODE attributes").c_str(),
                               request(host, camera, ZYRAFN_PROP_GETATTR, k_subarrayMode, &mode, sizeof mode),
                               ZYRA_PROPATTR_SIZE);
      if ((mode.attribute2 & k_lockedAsConstant) == 0) failure += when + " SUBARRAY MODE is not locked; ";
    };
    // On the analog camera the default went through the subarray setter, which raised the group:
    // the first read updates it. The VEXA camera publishes its subarray group at the first read,
    // so its full height is clamped to the narrowed range. A new position raises the group again.
    auto check_subarray_overrides = [&](const char* model, int32_t position, double value, double defaultValue) {
      void* camera = simulated::open_only_camera(host, model, failure);
      if (camera == nullptr) return;
      check_overrides(camera, std::string(model) + " at open:", value, defaultValue);
      host.set_property(camera, k_subarrayMode, k_on);  // whatever it answers, the value stays
      if (host.get_property(camera, k_subarrayMode) != k_off) failure += "the locked SUBARRAY MODE changed; ";
      failure += expect_answer("SUBARRAY position", host.set_property(camera, position, 16), ZYRA_OK);
      check_overrides(camera, std::string(model) + " after a subarray change:", value, defaultValue);
      failure += simulated::close_camera(host, camera);
    };
    check_subarray_overrides("analog", k_subarrayHpos, k_siteDefault, k_siteDefault);
    check_subarray_overrides("Z6102-80", k_subarrayVpos, k_narrow, 0);
    // A camera played back from files takes the file's default of its trigger source.
    constexpr int32_t k_triggerSource = 0x00100110;
    constexpr int32_t k_software = 3;
    void* camera = simulated::open_only_camera(host, "playback", failure);
    if (camera == nullptr) return failure;
    zyra_propattr source{.size = sizeof(zyra_propattr), .id = k_triggerSource};
    failure += expect_answer("TRIGGER SOURCE attributes",
                             request(host, camera, ZYRAFN_PROP_GETATTR, k_triggerSource, &source, sizeof source),
                             ZYRA_PROPATTR_SIZE);
    if (source.defaultValue != k_software || host.get_property(camera, k_triggerSource) != k_software)
      failure += "TRIGGER SOURCE has the default " + std::to_string(source.defaultValue) + "; ";
    failure += simulated::close_camera(host, camera);
    std::remove(file.c_str());
    return failure;
  });
}

}  // namespace
}  // namespace zyra::analog_camera_tests
