// The side-by-side pair of two "Z50117-50B" heads: each row of its frames holds camera 1's row,
// then camera 2's, and the host's copies take them as they lie.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "module_process.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/errors.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr const char* k_pair = "Z50117-50Bx2";
constexpr int32_t k_imageWidth = 0x00420210;
constexpr int32_t k_imageHeight = 0x00420220;
constexpr int32_t k_imageRowbytes = 0x00420230;
constexpr int32_t k_bitPerChannel = 0x00420130;
constexpr int32_t k_triggerSource = 0x00100110;
constexpr double k_internal = 1;
constexpr int32_t k_snap = 0;
constexpr uint32_t k_secondCamera = 0x200000;

struct pair_shape {
  int32_t width = 0;  // one camera's image
  int32_t height = 0;
  int32_t rowBytes = 0;  // of the pair's frame: both cameras' rows
  int32_t bits = 0;
};

pair_shape shape_of(const sim::zyra_host& host, void* camera) {
  const auto read = [&](int32_t id) { return static_cast<int32_t>(host.get_property(camera, id).value_or(0)); };
  return {.width = read(k_imageWidth),
          .height = read(k_imageHeight),
          .rowBytes = read(k_imageRowbytes),
          .bits = read(k_bitPerChannel)};
}

// Allocates `frames` buffers and snaps them.
std::string snap(const sim::zyra_host& host, void* camera, int32_t frames) {
  std::string failure =
      expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, frames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, frames, info);
  return failure;
}

// Camera `image`'s (0 or 1) half of each row of a locked frame, as an image of its own.
zyraframe half_of(const zyraframe& locked, int32_t image) {
  zyraframe half = locked;
  half.width = locked.width / 2;
  half.data = static_cast<uint8_t*>(locked.data) + image * (locked.rowBytes / 2);
  return half;
}

// Buffer 0 is `shape` side by side, both halves the sensor's pixels of one camera frame, and a
// copy of the whole frame, of a window across both halves and of camera 2 alone give its bytes.
std::string check_side_by_side(const sim::zyra_host& host, void* camera, const pair_shape& shape) {
  zyraframe locked{.size = sizeof(zyraframe), .frame = 0};
  const int32_t answer = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked);
  if (answer != ZYRA_OK || locked.data == nullptr) return "the lock answered " + hex(answer) + "; ";
  if (locked.width != 2 * shape.width || locked.height != shape.height || locked.rowBytes != shape.rowBytes)
    return "the lock is " + std::to_string(locked.width) + " x " + std::to_string(locked.height) + ", " +
           std::to_string(locked.rowBytes) + " bytes a row; ";
  const simulated::sensor_window window{.bits = shape.bits};
  const int64_t frame = simulated::frame_shown(half_of(locked, 0), 0, window);
  std::string failure;
  for (int32_t image = 0; image < 2; ++image)
    failure += simulated::check_sensor_pixels(half_of(locked, image), frame, window);

  const int32_t pixelBytes = shape.rowBytes / (2 * shape.width);
  const auto rowsOf = [&](int32_t left, int32_t width, uint32_t option, const char* name) {
    const int32_t rowBytes = width * pixelBytes;
    std::vector<uint8_t> copied(static_cast<size_t>(rowBytes) * static_cast<size_t>(shape.height), 0);
    zyraframe record = simulated::copy_record(0, {name, left, 0, width, shape.height}, copied.data(), rowBytes);
    record.option = option;
    std::string wrong =
        expect_answer(name, request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record), ZYRA_OK);
    for (int32_t row = 0; row < shape.height && wrong.empty(); ++row)
      if (std::memcmp(copied.data() + static_cast<size_t>(row) * rowBytes,
                      static_cast<const uint8_t*>(locked.data) + static_cast<ptrdiff_t>(row) * locked.rowBytes +
                          static_cast<ptrdiff_t>(left) * pixelBytes,
                      static_cast<size_t>(rowBytes)) != 0)
        wrong = std::string(name) + " differs from the lock in row " + std::to_string(row) + "; ";
    return wrong;
  };
  failure += rowsOf(0, 2 * shape.width, 0, "the whole frame");
  failure += rowsOf(shape.width - 16, 48, 0, "a window across both halves");
  // Camera 2's window counts from its own first column.
  const int32_t rowBytes = shape.width * pixelBytes;
  std::vector<uint8_t> second(static_cast<size_t>(rowBytes) * static_cast<size_t>(shape.height), 0);
  zyraframe one = simulated::copy_record(0, {"camera 2", 0, 0, shape.width, shape.height}, second.data(), rowBytes);
  one.option = k_secondCamera;
  failure +=
      expect_answer("copy of camera 2", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &one, sizeof one), ZYRA_OK);
  for (int32_t row = 0; row < shape.height; ++row)
    if (std::memcmp(second.data() + static_cast<size_t>(row) * rowBytes,
                    static_cast<const uint8_t*>(locked.data) + static_cast<ptrdiff_t>(row) * locked.rowBytes + rowBytes,
                    static_cast<size_t>(rowBytes)) != 0) {
      failure += "camera 2's copy is not its half, from row " + std::to_string(row) + "; ";
      break;
    }
  return failure;
}

// A snap of the pair: both halves of each row hold one camera frame, and the host copies the
// whole frame, a window that spans part of both halves, or camera 2's half alone, as they lie.
TEST(side_by_side_pair, copies_windows_of_both_halves_as_the_frame_holds_them) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_pair, failure);
    if (camera == nullptr) return failure;
    const pair_shape shape = shape_of(host, camera);
    failure += snap(host, camera, 1);
    if (failure.empty()) failure += check_side_by_side(host, camera, shape);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
