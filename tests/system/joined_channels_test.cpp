// A camera whose head sends its image over two channels: the second channel names itself by the
// first one's model text and "#2". Enumeration joins the two into one camera, the first channel
// its primary; the host finds one camera that opens, captures the sensor's pixels and closes, and
// no camera on the second channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analog_camera.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_snap = 0;
constexpr int32_t k_frames = 2;
constexpr int32_t k_bitPerChannel = 0x00420130;

// The channels the bridge offers, in its order, and the model text of the camera they give.
struct joined_case {
  const char* name;
  const char* channels;
  const char* model;
};

constexpr joined_case k_cases[] = {
    {"primary first", "Z50101-701B,Z50101-701B#2", "Z50101-701B"},
    {"partner first", "Z50101-701B#2,Z50101-701B", "Z50101-701B"},
};

// Locks each frame of the snap and checks it against the sensor.
std::string check_frames(const sim::zyra_host& host, void* camera, int32_t bits) {
  std::string failure;
  int64_t earliest = 0;
  for (int32_t index = 0; index < k_frames; ++index) {
    zyraframe record{};
    record.size = sizeof record;
    record.frame = index;
    const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
    if (locked != ZYRA_OK) return "locking frame " + std::to_string(index) + " answered " + simulated::hex(locked);
    const simulated::sensor_window whole{.bits = bits};
    const int64_t shown = simulated::frame_shown(record, earliest, whole);
    failure += simulated::check_sensor_pixels(record, shown, whole);
    earliest = shown + 1;
  }
  return failure;
}

class joined_channels : public testing::TestWithParam<joined_case> {};

TEST_P(joined_channels, give_one_camera_that_opens_captures_and_closes) {
  const joined_case& each = GetParam();
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.channels, failure);
    if (camera == nullptr) return failure;
    void* partner = nullptr;
    if (host.open_camera(1, partner) == ZYRA_OK || partner != nullptr) failure += "the second channel opens; ";
    const std::string model = host.camera_text(camera, ZYRASTR_MODEL);
    if (model != each.model) failure += "the model text is \"" + model + "\"; ";
    const auto bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
    if (failure.empty()) failure += check_frames(host, camera, bits);
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(pairs, joined_channels, testing::ValuesIn(k_cases),
                         [](const testing::TestParamInfo<joined_case>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace zyra
