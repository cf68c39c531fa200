// A camera played back from files, through the module as a host sees it: with the internal
// trigger it paces itself frame by frame, and with the software trigger each trigger gives one
// frame.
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

constexpr int32_t k_frames = 3;
constexpr int32_t k_sequence = -1;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr int32_t k_internal = 1;
constexpr int32_t k_software = 3;

std::string play(const sim::zyra_host& host, int32_t source) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "playback", failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("trigger source", host.set_property(camera, k_triggerSource, source), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  simulated::transfer_info info;
  if (source == k_internal) {
    failure += simulated::wait_for_frames(host, camera, k_frames + 2, info);
  } else {
    if (simulated::frames_arrived(host, camera) != 0) failure += "a frame came before any trigger; ";
    failure += expect_answer("fire", request(host, camera, ZYRAFN_CAP_FIRETRIGGER, 0), ZYRA_OK);
    failure += simulated::wait_for_frames(host, camera, 1, info);
    if (simulated::frames_arrived(host, camera) != 1) failure += "more than one frame for one trigger; ";
  }
  return failure + simulated::close_camera(host, camera);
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
