// The factory of the command-set line sensors: the channels it takes, the view it chooses by model,
// and a camera that cannot be started leaving nothing behind.
#include "linesensor/gen2cmd/cmd_view_factory.h"

#include <gtest/gtest.h>

#include "linesensor/gen2cmd/cmd_view_z50206.h"
#include "platform/registry.h"
#include "sim_grabber.h"

namespace zyra {
namespace {

constexpr const char* k_cameraKey = "HKLM\\Software\\Vantrel\\ZYRA\\LineFactory";

class factory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(platform::use_private_registry(::testing::TempDir().c_str()));
    ASSERT_TRUE(
        platform::registry_key::create(platform::registry_root::local_machine, "Software\\Vantrel\\ZYRA\\LineFactory")
            .is_open());
  }
  std::unique_ptr<viewxline2cmd> create(sim_grabber& grabber) {
    camera_options options{};
    options.m_property2Level = 310;
    return viewxline2cmd_create(k_cameraKey, &options, &grabber, 310,
                                {.nowMs = [] { return int64_t{0}; }, .sleepMs = [](int64_t) {}});
  }
};

TEST_F(factory, the_model_chooses_the_view) {
  struct row {
    std::string_view simulated;
    std::string_view reported;
    bool variant;
  } rows[] = {{"Z50206-460", "Z50206-460", true}, {"Z50190-2510SY04", "Z50190-2510SY04", false}};
  for (const row& each : rows) {
    sim::gen2_line_camera camera(*sim::find_gen2_line_model(each.simulated), "1.00.00", each.reported);
    sim_grabber grabber;
    grabber.camera = &camera;
    std::unique_ptr<viewxline2cmd> view = create(grabber);
    ASSERT_NE(view, nullptr) << each.reported;
    EXPECT_EQ(dynamic_cast<viewxline2cmd_Z50206*>(view.get()) != nullptr, each.variant) << each.reported;
    EXPECT_STREQ(view->m_textModel, std::string(each.reported).c_str());
  }
}

// The type table knows the three-sample sensors only by their dashed model texts, so the bare
// number is no camera of this family and opens nothing.
TEST_F(factory, the_bare_three_sample_number_is_no_known_camera) {
  sim::gen2_line_camera camera(*sim::find_gen2_line_model("Z50206-460"), "1.00.00", "Z50206");
  sim_grabber grabber;
  grabber.camera = &camera;
  EXPECT_EQ(create(grabber), nullptr);
}

TEST_F(factory, no_view_without_a_serial_channel_or_a_started_camera) {
  sim::gen2_line_camera camera(*sim::find_gen2_line_model("Z50190-2510SY04"));
  sim_grabber grabber;
  grabber.camera = &camera;
  grabber.channelFeatures = 0x1000000;  // no serial kind
  EXPECT_EQ(create(grabber), nullptr);
  EXPECT_TRUE(grabber.lines().empty());
  grabber.channelFeatures = 0x100;
  camera.inject_on("IT", sim::gen2_line_fault::refused);
  EXPECT_EQ(create(grabber), nullptr);
}

}  // namespace
}  // namespace zyra
