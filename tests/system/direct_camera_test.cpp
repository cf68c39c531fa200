// A camera that the grabber alone drives, through the module as a host sees it: found by its
// channel's kind, it shows the default 512 x 512, 8-bit geometry and delivers the simulated
// camera's pixels into the host's frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analog_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_modulePath;
using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_width = 512;
constexpr int32_t k_height = 512;
constexpr int32_t k_frames = 2;
constexpr int32_t k_waitMs = 5000;
constexpr int32_t k_snap = 0;
constexpr int32_t k_pixelTypeMono8 = 1;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_primaryBufferMode = 0x00FF1010;
constexpr int32_t k_bufferAuto = 1;
constexpr int32_t k_bufferDirect = 2;

struct transfer_info {
  int32_t size = sizeof(transfer_info);
  int32_t reserved = 0;
  int32_t index = -1;
  int32_t count = 0;
};

// The simulated camera's pixel: frame n at sensor position (x, y), 8 bits.
uint8_t expected_pixel(int32_t frame, int32_t x, int32_t y) { return static_cast<uint8_t>(frame * 16 + x + 3 * y); }

std::string check_frame(const sim::zyra_host& host, void* camera, int32_t index) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  if (request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) != ZYRA_OK || record.data == nullptr) {
    return "frame " + std::to_string(index) + " cannot be locked; ";
  }
  if (record.width != k_width || record.height != k_height || record.pixelType != k_pixelTypeMono8) {
    return "frame " + std::to_string(index) + " is " + std::to_string(record.width) + " x " +
           std::to_string(record.height) + " of type " + std::to_string(record.pixelType) + "; ";
  }
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  int32_t wrong = 0;
  for (int32_t y = 0; y < k_height; ++y) {
    for (int32_t x = 0; x < k_width; ++x) wrong += bytes[y * record.rowBytes + x] != expected_pixel(index, x, y);
  }
  return wrong == 0 ? std::string{} : std::to_string(wrong) + " wrong pixels in frame " + std::to_string(index) + "; ";
}

std::string snap_two_frames(const sim::zyra_host& host, int32_t bufferMode) {
  platform::set_environment("ZYRA_SIM_CAMERAS", "direct");
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), k_modulePath};
  std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRA_OK);
  failure += expect_answer("camera count", host.camera_count(), 1);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  if (camera == nullptr) return failure + "no camera handle; ";
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  const std::optional<double> width = host.get_property(camera, k_imageWidth, nullptr);
  if (width != k_width) failure += "IMAGE WIDTH reads " + std::to_string(width.value_or(-1)) + "; ";

  const int32_t modeSet = host.set_property(camera, k_primaryBufferMode, bufferMode);
  failure += expect_answer("primary buffer mode", modeSet, ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  transfer_info info;
  for (int32_t attempt = 0; attempt < 100 && info.count < k_frames; ++attempt) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    if (request(host, camera, ZYRAFN_LEGACY_WAIT, k_waitMs, &mask, sizeof mask) != ZYRA_OK) break;
    info = {};
    if (request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info) != ZYRA_OK) break;
  }
  if (info.count < k_frames) failure += "only " + std::to_string(info.count) + " frames arrived; ";
  for (int32_t frame = 0; frame < k_frames; ++frame) failure += check_frame(host, camera, frame);
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(direct_camera, a_snap_delivers_the_cameras_pixels_in_both_primary_buffer_modes) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = snap_two_frames(host, k_bufferAuto);
    if (failure.empty()) failure = snap_two_frames(host, k_bufferDirect);
    return failure;
  });
}

}  // namespace
}  // namespace zyra
