// A USB camera whose features the bridge reaches, through the module as a host sees it: open
// resets its exposure and gain, a model that cannot take an exposure time is sent the next one on
// the grid, a gain the camera refuses leaves the old one, and a snap delivers its frames; the
// module numbers the frames it delivers, whatever a stopped capture's late events bring.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "analog_camera.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_contrastGain = 0x00300120;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr double k_exposureStep = 0.0002;  // the simulated cameras' grid
constexpr double k_defaultExposure = 0.01;
constexpr double k_defaultGain = 100;
constexpr int32_t k_frames = 2;
constexpr int32_t k_snap = 0;

std::string expect_value(const sim::zyra_host& host, void* camera, const char* what, uint32_t id, double expected) {
  const std::optional<double> read = host.get_property(camera, id, nullptr);
  if (read == expected) return {};
  return std::string(what) + " reads " + std::to_string(read.value_or(-1)) + ", not " + std::to_string(expected) + "; ";
}

struct exposure_case {
  const char* model;
  int32_t width;
  double requested;
  double taken;
};

std::string drive(const sim::zyra_host& host, const exposure_case& each) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.model, failure);
  if (camera == nullptr) return failure;
  failure += expect_value(host, camera, "exposure after open", k_exposureTime, k_defaultExposure);
  failure += expect_value(host, camera, "gain after open", k_contrastGain, k_defaultGain);
  failure += expect_value(host, camera, "IMAGE WIDTH", k_imageWidth, each.width);

  failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, each.requested), ZYRA_OK);
  failure += expect_value(host, camera, "exposure", k_exposureTime, each.taken);
  failure += expect_answer("refused gain", host.set_property(camera, k_contrastGain, 450), ZYRAERR_OUTOFRANGE);
  failure += expect_value(host, camera, "gain after the refusal", k_contrastGain, k_defaultGain);
  failure += expect_answer("gain", host.set_property(camera, k_contrastGain, 300), ZYRA_OK);
  failure += expect_value(host, camera, "gain", k_contrastGain, 300);

  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_frames, info);
  return failure + simulated::close_camera(host, camera);
}

TEST(usb_feature_camera, resets_its_features_skips_its_models_exposure_times_and_keeps_a_refused_gain) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const exposure_case cases[] = {
        {.model = "usb13", .width = 1280, .requested = 0.0052, .taken = 0.0052 + k_exposureStep},
        {.model = "usb23", .width = 640, .requested = 0.0052, .taken = 0.0052},
        {.model = "usb23", .width = 640, .requested = 0.006, .taken = 0.006 + k_exposureStep},
        {.model = "usb13b", .width = 1280, .requested = 0.0052, .taken = 0.0052},
    };
    std::string failure;
    for (const exposure_case& each : cases) {
      const std::string found = drive(host, each);
      if (!found.empty()) failure += std::string(each.model) + ": " + found;
    }
    return failure;
  });
}

constexpr uint64_t k_onlyChannel = 0x5A000001;

// The frame stamps of a capture's first `count` frames, as the host reads them back.
template <std::size_t count>
std::string expect_frame_stamps(const sim::zyra_host& host, void* camera, const std::array<int32_t, count>& expected) {
  std::array<int32_t, count> stamps{};
  std::string failure =
      expect_answer("frame stamps", simulated::request_frame_stamps(host, camera, 0, stamps), ZYRA_OK);
  for (std::size_t i = 0; i < count; ++i)
    if (stamps[i] != expected[i])
      failure += "frame " + std::to_string(i) + " has stamp " + std::to_string(stamps[i]) + "; ";
  return failure;
}

// The grabber calls back from a thread of its own, which can fall behind: the events of the last
// frame before a stop may come only once the host has started again. They belong to the stopped
// capture: the next capture's frames keep the numbers of their own events, from 0.
TEST(usb_feature_camera, a_late_frame_event_of_the_stopped_capture_leaves_the_next_captures_frame_stamps) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "usb23", failure);
    if (camera == nullptr) return failure;
    const simulated::bridge_controls bridge;
    if (!bridge.complete()) return failure + "the bridge's test entries are missing; ";
    bridge.manual(1);
    failure += simulated::restart_behind_late_events(host, camera, bridge, k_onlyChannel, k_frames);
    simulated::transfer_info info;
    if (bridge.step(k_onlyChannel, k_frames) != k_frames) failure += "the new capture's frames were not delivered; ";
    failure += simulated::wait_for_frames(host, camera, k_frames, info);
    failure += expect_frame_stamps<k_frames>(host, camera, {0, 1});
    bridge.manual(0);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
