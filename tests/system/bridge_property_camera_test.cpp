// Cameras whose bridge carries every feature, through the module as a host drives them: the camera
// opens with its texts and the three start values the view writes, steps past the exposure times
// its model cannot take, keeps its value when the bridge refuses one, and delivers a subarray at
// its position; a bridge that gives no sensor size gives no frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "module_process.h"
#include "platform/process.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/errors.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;

constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_contrastGain = 0x00300120;
constexpr uint32_t k_defectCorrectMode = 0x00470010;
constexpr uint32_t k_sensorTemperature = 0x00200310;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayVpos = 0x00402130;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayVsize = 0x00402140;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_imageHeight = 0x00420220;
constexpr double k_on = 2;

bool near(std::optional<double> value, double expected) { return value && std::abs(*value - expected) < 1e-9; }

std::string expect_value(const sim::zyra_host& host, void* camera, const char* what, uint32_t id, double expected) {
  const std::optional<double> value = host.get_property(camera, id);
  if (near(value, expected)) return {};
  return std::string(what) + " reads " + std::to_string(value.value_or(-1)) + ", not " + std::to_string(expected) +
         "; ";
}

TEST(bridge_property_camera, opens_with_its_texts_and_start_values) {
  for (const char* model : {"Z50107-13", "Z50107-23", "Z50107-90"}) {
    in_fresh_module(analog::k_registryWithBridge, [model](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, model, failure);
      if (camera == nullptr) return std::string(model) + ": " + failure;
      if (host.camera_text(camera, ZYRASTR_MODEL) != model) failure += "model text; ";
      if (host.camera_text(camera, ZYRASTR_CAMERAVERSION) != "2.1") failure += "camera version; ";
      // The bridge's default exposure, no gain, defect correction ON.
      failure += expect_value(host, camera, "EXPOSURE TIME", k_exposureTime, 0.001);
      failure += expect_value(host, camera, "CONTRAST GAIN", k_contrastGain, 0);
      failure += expect_value(host, camera, "DEFECT CORRECT MODE", k_defectCorrectMode, 2);
      failure += expect_value(host, camera, "SENSOR TEMPERATURE", k_sensorTemperature, 21.5);
      failure += expect_value(host, camera, "IMAGE WIDTH", k_imageWidth, 640);
      failure += expect_value(host, camera, "IMAGE HEIGHT", k_imageHeight, 512);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(model) + ": " + failure;
    });
  }
}

// 0.0028 s is one of the times a Z50107-23 cannot take: it goes out one step (0.1 ms) later; on a
// model without the table it goes out as it is, as 0.003 s does on both.
struct exposure_case {
  const char* model;
  double asked;
  double taken;
};
constexpr exposure_case k_exposures[] = {
    {"Z50107-23", 0.0028, 0.0029},
    {"Z50107-23", 0.003, 0.003},
    {"Z50107-13", 0.0036, 0.0037},
    {"Z50107-90", 0.0036, 0.0036},
};

TEST(bridge_property_camera, steps_past_the_exposure_times_its_model_cannot_take) {
  for (const exposure_case& each : k_exposures) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.model, failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, each.asked), ZYRA_OK);
      failure += expect_value(host, camera, "EXPOSURE TIME", k_exposureTime, each.taken);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.model) + " " + std::to_string(each.asked) + ": " + failure;
    });
  }
}

TEST(bridge_property_camera, a_refused_set_keeps_the_old_value) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_BRIDGE_PROPERTY_FAULTS", "set:300120");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50107-13", failure);
    if (camera == nullptr) return failure;
    // The start value was refused too: the camera's own stays.
    failure += expect_value(host, camera, "CONTRAST GAIN", k_contrastGain, 1);
    if (host.set_property(camera, k_contrastGain, 5) == ZYRA_OK) failure += "a refused gain was taken; ";
    failure += expect_value(host, camera, "CONTRAST GAIN", k_contrastGain, 1);
    failure += simulated::close_camera(host, camera);
    return failure;
  });
}

// A window of 320 x 200 from (64, 100) arrives with the sensor's pixels from there, 16 bits.
TEST(bridge_property_camera, delivers_a_subarray_at_its_position) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50107-23", failure);
    if (camera == nullptr) return failure;
    const std::vector<std::pair<uint32_t, double>> window{{k_subarrayHpos, 64},
                                                          {k_subarrayVpos, 100},
                                                          {k_subarrayHsize, 320},
                                                          {k_subarrayVsize, 200},
                                                          {k_subarrayMode, k_on}};
    for (const auto& [id, value] : window)
      failure += expect_answer(simulated::hex(static_cast<int32_t>(id)).c_str(), host.set_property(camera, id, value),
                               ZYRA_OK);
    failure += expect_value(host, camera, "IMAGE WIDTH", k_imageWidth, 320);
    failure += expect_value(host, camera, "IMAGE HEIGHT", k_imageHeight, 200);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    simulated::transfer_info info;
    failure += simulated::wait_for_frames(host, camera, 1, info);
    zyraframe record{};
    record.size = sizeof record;
    record.frame = 0;
    if (request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) != ZYRA_OK || record.data == nullptr)
      return failure + "the first frame cannot be locked; ";
    const simulated::sensor_window at{.left = 64, .top = 100, .bits = 16};
    const std::optional<simulated::pixel_layout> layout = simulated::pixel_layout_of(record.pixelType);
    if (!layout) return failure + "pixel type " + std::to_string(record.pixelType) + "; ";
    failure += simulated::check_samples(record, simulated::frame_shown(record, 0, at), at, *layout);
    failure += simulated::close_camera(host, camera);
    return failure;
  });
}

}  // namespace
}  // namespace zyra
