// A camera that the grabber alone drives, through the module as a host sees it: found by its
// channel's kind, it shows the default 512 x 512, 8-bit geometry and delivers the simulated
// camera's pixels into the host's frames, of the whole sensor or of a window on it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "analog_camera.h"
#include "platform/library.h"
#include "sim/bridge/brgsim.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_width = 512;
constexpr int32_t k_height = 512;
constexpr int32_t k_frames = 2;
constexpr int32_t k_snap = 0;
constexpr int32_t k_pixelTypeMono8 = 1;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_primaryBufferMode = 0x00FF1010;
constexpr int32_t k_bufferAuto = 1;
constexpr int32_t k_bufferDirect = 2;

// The simulated camera's pixel: frame n at sensor position (x, y), 8 bits.
uint8_t expected_pixel(int32_t frame, int32_t x, int32_t y) {
  return static_cast<uint8_t>(sim::sensor_value(frame, x, y, 8));
}

// A part of the sensor: where it starts, and its size.
struct sensor_window {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};
constexpr sensor_window k_wholeSensor{.left = 0, .top = 0, .width = k_width, .height = k_height};

std::string check_frame(const sim::zyra_host& host, void* camera, int32_t index,
                        const sensor_window& window = k_wholeSensor) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  if (request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) != ZYRA_OK || record.data == nullptr) {
    return "frame " + std::to_string(index) + " cannot be locked; ";
  }
  if (record.width != window.width || record.height != window.height || record.pixelType != k_pixelTypeMono8) {
    return "frame " + std::to_string(index) + " is " + std::to_string(record.width) + " x " +
           std::to_string(record.height) + " of type " + std::to_string(record.pixelType) + "; ";
  }
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  int32_t wrong = 0;
  for (int32_t y = 0; y < window.height; ++y) {
    for (int32_t x = 0; x < window.width; ++x)
      wrong += bytes[y * record.rowBytes + x] != expected_pixel(index, window.left + x, window.top + y);
  }
  return wrong == 0 ? std::string{} : std::to_string(wrong) + " wrong pixels in frame " + std::to_string(index) + "; ";
}

std::string snap_two_frames(const sim::zyra_host& host, int32_t bufferMode) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "direct", failure);
  if (camera == nullptr) return failure;
  const std::optional<double> width = host.get_property(camera, k_imageWidth, nullptr);
  if (width != k_width) failure += "IMAGE WIDTH reads " + std::to_string(width.value_or(-1)) + "; ";

  const int32_t modeSet = host.set_property(camera, k_primaryBufferMode, bufferMode);
  failure += expect_answer("primary buffer mode", modeSet, ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_frames, info);
  for (int32_t frame = 0; frame < k_frames; ++frame) failure += check_frame(host, camera, frame);
  return failure + simulated::close_camera(host, camera);
}

TEST(direct_camera, a_snap_delivers_the_cameras_pixels_in_both_primary_buffer_modes) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = snap_two_frames(host, k_bufferAuto);
    if (failure.empty()) failure = snap_two_frames(host, k_bufferDirect);
    return failure;
  });
}

// The geometry block rewrites the camera's window: where on the sensor it starts, and its size.
constexpr int32_t k_geometryBlock = static_cast<int32_t>(0xC03081E1);
constexpr int32_t k_geometryWindow = 0xF;  // offset x and y, width and height

std::string set_window(const sim::zyra_host& host, void* camera, const sensor_window& window) {
  int32_t block[16] = {static_cast<int32_t>(sizeof block),
                       k_geometryBlock,
                       k_geometryWindow,
                       0,
                       window.left,
                       window.top,
                       window.width,
                       window.height};
  return expect_answer("the window", request(host, camera, ZYRAFN_EXT_SET, 0, block, sizeof block), ZYRA_OK);
}

// Snaps the frames of `window` in `bufferMode` and checks them.
std::string snap_window(const sim::zyra_host& host, void* camera, int32_t bufferMode, const sensor_window& window) {
  std::string failure = set_window(host, camera, window);
  failure += expect_answer("primary buffer mode", host.set_property(camera, k_primaryBufferMode, bufferMode), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
  for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame)
    failure += check_frame(host, camera, frame, window);
  return failure;
}

// A window of the sensor, set through the geometry block, reaches the host as that part of the
// sensor, whether the frames are copied or captured straight into the module's buffers. One that
// reaches past the sensor is refused by the grabber when the buffers are made, and the camera then
// takes its whole sensor again.
TEST(direct_camera, a_window_of_the_sensor_delivers_its_own_pixels_in_both_primary_buffer_modes) {
  constexpr sensor_window k_window{.left = 16, .top = 8, .width = 256, .height = 128};
  constexpr sensor_window k_pastTheEdge{.left = 300, .top = 0, .width = 256, .height = 128};
  for (const int32_t bufferMode : {k_bufferAuto, k_bufferDirect}) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "direct", failure);
      if (camera == nullptr) return failure;
      failure += snap_window(host, camera, bufferMode, k_window);
      // The snap ends by itself after its last frame, but a release may come before that: stop it.
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      failure += set_window(host, camera, k_pastTheEdge);
      if (request(host, camera, ZYRAFN_BUF_ALLOC, k_frames) >= 0) failure += "a window past the sensor got buffers; ";
      if (failure.empty()) failure += snap_window(host, camera, bufferMode, k_wholeSensor);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : "buffer mode " + std::to_string(bufferMode) + ": " + failure;
    });
  }
}

// The bridge the module loaded: loading it again gives the same library, whose frames the test
// then steps by hand.
constexpr uint64_t k_onlyChannel = 0x5A000001;
constexpr int32_t k_floodFrames = 12;

template <typename Entry>
Entry bridge_entry(const char* name) {
  const platform::os_library bridge = platform::load_library((k_binDir + "/brgsim.dll").c_str());
  return bridge != nullptr ? reinterpret_cast<Entry>(platform::find_entry(bridge, name)) : nullptr;
}

// Waits until every frame of the flood has arrived or a wait reports what became of the others.
std::string wait_out_the_flood(const sim::zyra_host& host, void* camera) {
  for (int32_t attempt = 0; attempt < k_floodFrames; ++attempt) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    const int32_t waited = request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask);
    if (waited == ZYRAERR_TIMEOUT) break;
    if (waited != ZYRA_OK) return {};  // the lost frames reached the host as its wait's error
    if (simulated::frames_arrived(host, camera) >= k_floodFrames) return {};
  }
  return "the host waited in vain with " + std::to_string(simulated::frames_arrived(host, camera)) +
         " frames counted; ";
}

// Frames that come back to back, more of them than the grabber's ring holds, each reach the host
// or reach it as the error of its wait: none is dropped while the host waits on.
TEST(direct_camera, frames_that_come_faster_than_they_are_copied_are_delivered_or_reported_lost) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "direct", failure);
    if (camera == nullptr) return failure;
    const auto manual = bridge_entry<brgsim_manual_frames_fn>(BRGSIM_MANUAL_FRAMES_ENTRY);
    const auto step = bridge_entry<brgsim_step_frames_fn>(BRGSIM_STEP_FRAMES_ENTRY);
    if (manual == nullptr || step == nullptr) return failure + "the bridge's test entries are missing; ";
    manual(1);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    if (step(k_onlyChannel, k_floodFrames) != k_floodFrames) failure += "the flood was not delivered; ";
    failure += wait_out_the_flood(host, camera);
    return failure + simulated::close_camera(host, camera);
  });
}

// A sequence in `bufferMode` whose last frame before the stop has its events come only at the next
// start, which then waits for its first frame; what went wrong, or nothing.
std::string restart_behind_a_late_event(const sim::zyra_host& host, void* camera, int32_t bufferMode) {
  const simulated::bridge_controls bridge;
  if (!bridge.complete()) return "the bridge's test entries are missing; ";
  bridge.manual(1);
  std::string failure =
      expect_answer("primary buffer mode", host.set_property(camera, k_primaryBufferMode, bufferMode), ZYRA_OK);
  failure += simulated::restart_behind_late_events(host, camera, bridge, k_onlyChannel, k_frames);
  simulated::transfer_info info;
  // The grabber started only after the late events had been handled.
  failure += expect_answer("frames counted at the start", simulated::frames_arrived(host, camera), 0);
  if (bridge.step(k_onlyChannel, 1) != 1) failure += "the new capture's first frame was not delivered; ";
  failure += simulated::wait_for_frames(host, camera, 1, info);
  failure += expect_answer("frames counted", simulated::frames_arrived(host, camera), 1);
  failure += check_frame(host, camera, 0);
  bridge.manual(0);
  return failure;
}

// A grabber calls back from a thread of its own, which can fall behind: the events of the last
// frame before a stop may come only once the host has started again. That frame is the stopped
// capture's, and is never counted or shown as the new capture's first: frame 0 is the camera's
// first frame after the start, whether frames are copied or captured straight in.
TEST(direct_camera, a_frame_event_of_the_stopped_capture_that_comes_at_the_next_start_publishes_nothing) {
  for (const int32_t bufferMode : {k_bufferAuto, k_bufferDirect}) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "direct", failure);
      if (camera == nullptr) return failure;
      failure += restart_behind_a_late_event(host, camera, bufferMode);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : "buffer mode " + std::to_string(bufferMode) + ": " + failure;
    });
  }
}

// Each keyed camera kind gives the geometry of its row of the type table, and a kind without a row
// the default one.
TEST(direct_camera, each_camera_kind_gives_the_size_and_pixel_format_of_its_row) {
  constexpr uint32_t k_imageHeight = 0x00420220;
  constexpr uint32_t k_bitPerChannel = 0x00420130;
  constexpr uint32_t k_sensorMode = 0x00400210;
  constexpr int32_t k_area = 1;
  constexpr int32_t k_line = 3;
  constexpr int32_t k_anyHeight = -1;  // a line sensor's image is its line bundle
  struct kind_case {
    const char* model;
    int32_t width;
    int32_t height;
    int32_t bits;
    int32_t sensorMode;
  };
  // The packed kind delivers five of every eight pixels of its 2048.
  constexpr kind_case k_kinds[] = {
      {"directD001", 1280, 1024, 12, k_area},        {"directD002", 2048, k_anyHeight, 12, k_line},
      {"directD003", 2048, k_anyHeight, 14, k_line}, {"directD004", 2048, k_anyHeight, 12, k_line},
      {"directD0FF", 512, 512, 8, k_area},           {"direct", 512, 512, 8, k_area},
  };
  for (const kind_case& each : k_kinds) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.model, failure);
      if (camera == nullptr) return std::string(each.model) + ": " + failure;
      auto shown = [&](const char* what, uint32_t id, int32_t expected) {
        const double value = host.get_property(camera, static_cast<int32_t>(id)).value_or(-1);
        if (value != expected) failure += std::string(what) + " is " + std::to_string(value) + "; ";
      };
      shown("IMAGE WIDTH", k_imageWidth, each.width);
      if (each.height != k_anyHeight) shown("IMAGE HEIGHT", k_imageHeight, each.height);
      shown("BIT PER CHANNEL", k_bitPerChannel, each.bits);
      shown("SENSOR MODE", k_sensorMode, each.sensorMode);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.model) + ": " + failure;
    });
  }
}

// The private geometry block rewrites the geometry the grabber is set up for, and the serial block
// the channel's line settings; each reads back what was written, and the image follows the geometry.
TEST(direct_camera, the_geometry_and_serial_blocks_write_and_read_back) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr uint32_t k_geometryBlock = 0xC03081E1;
    constexpr uint32_t k_serialBlock = 0xC03081E2;
    constexpr int32_t k_widthAndHeight = 0x4 | 0x8;
    constexpr int32_t k_baudAndParity = 0x1 | 0x2;
    constexpr int32_t k_newWidth = 640;
    constexpr int32_t k_newHeight = 480;
    constexpr int32_t k_baud = 38400;
    constexpr int32_t k_evenParity = 2;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "direct", failure);
    if (camera == nullptr) return failure;
    // {size, id, request mask, answered mask, fields from byte 16}
    auto exchange = [&](const char* what, int32_t code, std::array<int32_t, 16>& block, int32_t bytes) {
      const int32_t answer = request(host, camera, code, 0, block.data(), bytes);
      if (answer < 0) failure += std::string(what) + " answered " + simulated::hex(answer) + "; ";
    };
    std::array<int32_t, 16> geometry{
        64, static_cast<int32_t>(k_geometryBlock), k_widthAndHeight, 0, 0, 0, k_newWidth, k_newHeight};
    exchange("geometry write", ZYRAFN_EXT_SET, geometry, 64);
    geometry = {64, static_cast<int32_t>(k_geometryBlock), k_widthAndHeight};
    exchange("geometry read", ZYRAFN_EXT_GET, geometry, 64);
    if (geometry[6] != k_newWidth || geometry[7] != k_newHeight)
      failure += "the geometry reads back " + std::to_string(geometry[6]) + " x " + std::to_string(geometry[7]) + "; ";
    if (host.get_property(camera, static_cast<int32_t>(k_imageWidth)) != k_newWidth)
      failure += "IMAGE WIDTH does not follow the geometry; ";
    std::array<int32_t, 16> serial{36, static_cast<int32_t>(k_serialBlock), k_baudAndParity, 0, k_baud, k_evenParity};
    exchange("serial write", ZYRAFN_EXT_SET, serial, 36);
    serial = {36, static_cast<int32_t>(k_serialBlock), k_baudAndParity};
    exchange("serial read", ZYRAFN_EXT_GET, serial, 36);
    if (serial[4] != k_baud || serial[5] != k_evenParity)
      failure += "the serial settings read back " + std::to_string(serial[4]) + ", " + std::to_string(serial[5]) + "; ";
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
