// Two simulated cameras of one model that the multiview mask lets pair are listed as one combined
// camera with the pair's texts; a mask, model or version that does not allow it leaves two cameras.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "analog_camera.h"
#include "module_process.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

// The host's multiview code whose mask holds the two-stream bit as well as the default's.
constexpr int32_t k_withTwoStreams[] = {INITOPT_MULTIVIEW_TAVIX};
constexpr int32_t k_multiviewOff[] = {INITOPT_MULTIVIEW_OFF};
constexpr int32_t k_numberOfView = 0x004201C0;

struct pairing_row {
  const char* name;
  const char* cameras;  // in ZYRA_SIM_CAMERAS
  std::span<const int32_t> options;
  int32_t found;
};

const pairing_row k_rows[] = {
    {"two_streams_pair_with_their_bit", "Z6116-13,Z6116-13", k_withTwoStreams, 1},
    {"two_streams_stay_apart_by_default", "Z6116-13,Z6116-13", {}, 2},
    {"two_streams_stay_apart_with_multiview_off", "Z6116-13,Z6116-13", k_multiviewOff, 2},
    {"two_models_stay_apart", "Z6116-13,Z6116-14", k_withTwoStreams, 2},
    {"one_of_three_pairs", "Z6116-14,Z6116-13,Z6116-14", k_withTwoStreams, 2},
};

// Enumerates `cameras` with the host's multiview `options` and gives the handle of the first one
// found; the count must be `found`.
void* enumerate(const sim::zyra_host& host, const char* cameras, std::span<const int32_t> options, int32_t found,
                std::string& failure) {
  platform::set_environment("ZYRA_SIM_CAMERAS", cameras);
  const int32_t plainBlock[8] = {};
  const zyrainit_hostblock named{.size = sizeof(zyrainit_hostblock),
                                 .optionBytes = static_cast<int32_t>(options.size_bytes()),
                                 .options = options.data()};
  const auto* block = options.empty() ? reinterpret_cast<const zyrainit_hostblock*>(plainBlock) : &named;
  const zyrainit_record record{24, 0, block, analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRA_OK);
  failure += expect_answer("camera count", host.camera_count(), found);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  return camera;
}

class combined_camera : public ::testing::TestWithParam<pairing_row> {};

TEST_P(combined_camera, pairs_by_mask_and_model) {
  const pairing_row& row = GetParam();
  in_fresh_module(analog::k_registryWithBridge, [&row](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    enumerate(host, row.cameras, row.options, row.found, failure);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

INSTANTIATE_TEST_SUITE_P(pairs, combined_camera, ::testing::ValuesIn(k_rows),
                         [](const ::testing::TestParamInfo<pairing_row>& info) { return info.param.name; });

TEST(combined_camera, answers_the_pair_texts) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, "Z6116-13,Z6116-13", k_withTwoStreams, 1, failure);
    const auto expect_text = [&](const char* what, int32_t id, const std::string& expected) {
      const std::string text = host.camera_text(camera, id);
      if (text != expected) failure += std::string(what) + " \"" + text + "\"; ";
    };
    expect_text("model", ZYRASTR_MODEL, "Z6116-13");
    expect_text("vendor", ZYRASTR_VENDOR, "Vantrel");
    expect_text("camera id", ZYRASTR_CAMERAID, "S/N: 000001");  // both channels carry one number
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// Opened, the two-stream pair counts its cameras.
TEST(combined_camera, opens_with_its_number_of_views) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, "Z6116-13,Z6116-13", k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", analog::request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    const std::optional<double> views = host.get_property(camera, k_numberOfView);
    if (views != 2) failure += "NUMBER OF VIEW " + std::to_string(views.value_or(-1)) + "; ";
    failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

}  // namespace
}  // namespace zyra
