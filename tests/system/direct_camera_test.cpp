// A camera that the grabber alone drives, through the module as a host sees it: found by its
// channel's kind, it shows the default 512 x 512, 8-bit geometry and delivers the simulated
// camera's pixels into the host's frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analog_camera.h"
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

}  // namespace
}  // namespace zyra
