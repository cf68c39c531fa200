// Frames captured into buffers the host attached: each host buffer receives its own frame, whole,
// which the host reads there itself, as the module's frame lock says; once released, the buffers
// are the host's again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_height;
using analog::k_registryWithBridge;
using analog::k_rowBytes;
using analog::k_width;
using analog::request;
using simulated::hex;

constexpr int32_t k_hostFrames = 3;
constexpr int32_t k_snap = 0;
constexpr uint8_t k_untouched = 0xA5;

// The attach block: kind 0 attaches frames, the array of their pointers and their count.
struct attach_block {
  int32_t size;
  int32_t kind;
  void* const* buffers;
  int32_t count;
  int32_t reserved;
};
static_assert(sizeof(attach_block) == 24);

// The pixels of camera frame `frame` in `buffer`, and the spare bytes behind the image untouched.
std::string check_buffer(const std::vector<uint8_t>& buffer, int32_t frame) {
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < k_height; ++y) {
    for (int32_t x = 0; x < k_width; ++x) {
      uint16_t got = 0;
      std::memcpy(&got, buffer.data() + static_cast<ptrdiff_t>(y) * k_rowBytes + static_cast<ptrdiff_t>(x) * 2,
                  sizeof got);
      if (got == analog::expected_pixel(frame, x, y)) continue;
      if (wrong++ == 0)
        first = " (at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(got) + ")";
    }
  }
  for (size_t at = static_cast<size_t>(k_rowBytes) * k_height; at < buffer.size(); ++at)
    if (buffer[at] != k_untouched) return "frame " + std::to_string(frame) + " wrote beyond its image; ";
  if (wrong == 0) return {};
  return "host buffer " + std::to_string(frame) + ": " + std::to_string(wrong) + " pixels are wrong" + first + "; ";
}

TEST(host_buffers, a_snap_fills_each_attached_buffer_with_its_frame_and_leaves_it_once_released) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "analog", failure);
    if (camera == nullptr) return failure;
    // One spare row a buffer, which the frame must leave alone.
    const size_t bytes = static_cast<size_t>(k_rowBytes) * (k_height + 1);
    std::vector<std::vector<uint8_t>> buffers(k_hostFrames, std::vector<uint8_t>(bytes, k_untouched));
    std::vector<void*> pointers;
    for (std::vector<uint8_t>& each : buffers) pointers.push_back(each.data());
    attach_block block{sizeof(attach_block), 0, pointers.data(), k_hostFrames, 0};
    failure += expect_answer("attach", request(host, camera, ZYRAFN_BUF_ATTACH, 0, &block, sizeof block), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_hostFrames, info);
    for (int32_t frame = 0; frame < k_hostFrames && failure.empty(); ++frame) {
      zyraframe record{};
      record.size = sizeof record;
      record.frame = frame;
      const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
      failure += expect_answer("a lock of a host frame", locked, ZYRAERR_NOTREADY);
      failure += check_buffer(buffers[static_cast<size_t>(frame)], frame);
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    // Released, the buffers are the host's: a later capture into the module's own buffers leaves them.
    for (std::vector<uint8_t>& each : buffers) std::memset(each.data(), k_untouched, each.size());
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_hostFrames), ZYRA_OK);
    failure += expect_answer("snap again", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_hostFrames, info);
    for (const std::vector<uint8_t>& each : buffers)
      if (std::any_of(each.begin(), each.end(), [](uint8_t b) { return b != k_untouched; }))
        failure += "a released host buffer was written; ";
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
