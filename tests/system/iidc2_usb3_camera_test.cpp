// Second-generation IIDC2 cameras on USB 3 through the module: every simulated model opens with
// its texts, closes and opens again; a camera that calls itself compatible shows the identity its
// registers keep, and a model whose DIP switch says so stands in for the model it replaces.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "analog_camera.h"
#include "platform/time.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;

// SOFTWARE DIPSW ALL's value, as the simulated camera lays out its registers: group 65 at
// 0x100000 + 0x10000 x 65, the feature at 0x20, a bit field's value 16 bytes in.
constexpr uint64_t k_dipSwitchValue = 0x100000 + 0x10000 * 65 + 0x20 + 16;
constexpr uint32_t k_dipSwitch15 = 0x8000;

std::string dip_switches(uint32_t value) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%llX=0x%X", static_cast<unsigned long long>(k_dipSwitchValue), value);
  return text;
}
const std::string k_substituting = dip_switches(k_dipSwitch15);

struct usb3_case {
  const char* cameras;
  const char* model;               // ZYRASTR_MODEL once opened
  const char* version;             // ZYRASTR_CAMERAVERSION
  const char* cameraId = nullptr;  // ZYRASTR_CAMERAID, when the camera gives its own
  const char* registers = "";      // ZYRA_SIM_REGISTER_VALUES
};

const usb3_case k_cameras[] = {
    {"Z50169-20UP", "Z50169-20UP", "1.21"},
    {"Z50169-20UP@1.22", "Z50145-20CU", "1.22", nullptr, k_substituting.c_str()},
    {"Z50183-20UP", "Z50183-20UP", "1.20"},
    {"Z50184-23UP", "Z50184-23UP", "1.00"},
    {"Z50197-20UP", "Z50197-20UP", "1.00"},
    {"Z50210-1", "Z50210-1", "1.00"},
    {"Z50117-42U40", "Z50117-42U40", "1.00"},
    {"Z50200-40U", "Z50200-40U", "1.00"},
    {"Z50209-1", "Z50209-1", "1.00"},
    {"Z50179-1", "Z50179-1", "1.00"},
    {"Z50179-2", "Z50179-2", "1.00"},
    {"Z50180-1", "Z50180-1", "1.00"},
    {"Z50181-1", "Z50181-1", "1.00"},
    {"Z50194", "Z50194", "1.00"},
    {"Z50205", "Z50205", "1.0"},
    {"Z50205@0.9.1.8", "Z50205", "0.9.1.8"},
    {"Z50299-10U", "Z50299-10U", "1.00"},
    // The model and the id come from the camera's own registers; the version is its firmware's.
    {"Vantrel-Compatible", "Z50197-20UP", "0.00", "S/N: 301234"},
};

class usb3_model : public testing::TestWithParam<usb3_case> {};

TEST_P(usb3_model, opens_with_its_texts_closes_and_opens_again) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const usb3_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", each.registers);
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.cameras, failure);
    if (camera == nullptr) return failure;
    const auto text_is = [&](const char* what, int32_t id, const std::string& expected) {
      const std::string text = host.camera_text(camera, id);
      if (text != expected) failure += std::string(what) + " is \"" + text + "\", not \"" + expected + "\"; ";
    };
    text_is("the model", ZYRASTR_MODEL, each.model);
    text_is("the vendor", ZYRASTR_VENDOR, "VANTREL");
    text_is("the camera version", ZYRASTR_CAMERAVERSION, each.version);
    if (each.cameraId != nullptr) text_is("the camera id", ZYRASTR_CAMERAID, each.cameraId);
    failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    text_is("the model after opening again", ZYRASTR_MODEL, each.model);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string case_name(const testing::TestParamInfo<usb3_case>& info) {
  std::string name;
  for (const char c : std::string(info.param.cameras)) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(iidc2_usb3_camera, usb3_model, testing::ValuesIn(k_cameras), case_name);

}  // namespace
}  // namespace zyra
