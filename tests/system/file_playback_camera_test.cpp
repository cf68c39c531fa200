// A camera played back from files, through the module as a host sees it: with the internal
// trigger it paces itself frame by frame, and with the software trigger each trigger gives one
// frame.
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

constexpr int32_t k_frames = 3;
constexpr int32_t k_waitMs = 5000;
constexpr int32_t k_sequence = -1;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr int32_t k_internal = 1;
constexpr int32_t k_software = 3;

struct transfer_info {
  int32_t size = sizeof(transfer_info);
  int32_t reserved = 0;
  int32_t index = -1;
  int32_t count = 0;
};

int32_t frames_arrived(const sim::zyra_host& host, void* camera) {
  transfer_info info;
  if (request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info) != ZYRA_OK) return -1;
  return info.count;
}

// Waits until at least `frames` have arrived; how many did.
int32_t wait_for(const sim::zyra_host& host, void* camera, int32_t frames) {
  int32_t count = frames_arrived(host, camera);
  for (int32_t attempt = 0; attempt < 100 && count < frames; ++attempt) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    if (request(host, camera, ZYRAFN_LEGACY_WAIT, k_waitMs, &mask, sizeof mask) != ZYRA_OK) break;
    count = frames_arrived(host, camera);
  }
  return count;
}

std::string play(const sim::zyra_host& host, int32_t source) {
  platform::set_environment("ZYRA_SIM_CAMERAS", "playback");
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), k_modulePath};
  std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRA_OK);
  failure += expect_answer("camera count", host.camera_count(), 1);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  if (camera == nullptr) return failure + "no camera handle; ";
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  failure += expect_answer("trigger source", host.set_property(camera, k_triggerSource, source), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  if (source == k_internal) {
    const int32_t count = wait_for(host, camera, k_frames + 2);
    if (count < k_frames + 2) failure += "the player paced only " + std::to_string(count) + " frames; ";
  } else {
    if (frames_arrived(host, camera) != 0) failure += "a frame came before any trigger; ";
    failure += expect_answer("fire", request(host, camera, ZYRAFN_CAP_FIRETRIGGER, 0), ZYRA_OK);
    const int32_t count = wait_for(host, camera, 1);
    if (count != 1) failure += std::to_string(count) + " frames for one trigger; ";
  }
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(file_playback_camera, paces_itself_with_the_internal_trigger_and_gives_a_frame_a_software_trigger) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = play(host, k_internal);
    if (failure.empty()) failure = play(host, k_software);
    return failure;
  });
}

}  // namespace
}  // namespace zyra
