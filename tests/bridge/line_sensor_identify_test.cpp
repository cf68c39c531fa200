// The first-generation line sensor identification against a scripted camera.
#include "bridge/line_sensor_identify.h"

#include <gtest/gtest.h>

#include "tests/bridge/registry_fixture.h"
#include "tests/bridge/serial_camera_fixture.h"

namespace zyra {
namespace {

std::optional<camera_type> lookup(std::string_view model, const char* version) {
  if (model == "Z6129-01" && std::string_view(version) == "1.02") return camera_type{.type = 200, .flags = 3};
  return std::nullopt;
}

class LineSensorIdentify : public test::interface_registry {
 protected:
  void SetUp() override {
    test::interface_registry::SetUp();
    m_camera.fixed["CT"] = "Z6129-01\r";
    m_camera.fixed["RR"] = "1.02\r";
  }
  test::serial_camera m_camera;
  camera_identity m_identity{};
};

TEST_F(LineSensorIdentify, ModelAndVersionComeFromCtAndRr) {
  ASSERT_TRUE(identify_line_sensor_camera(key(), m_camera, m_identity, false, lookup));
  EXPECT_STREQ(m_identity.model, "Z6129-01");
  EXPECT_STREQ(m_identity.version, "1.02");
  EXPECT_EQ(m_identity.type, 200);
  EXPECT_EQ(m_identity.typeFlags, 3);
  EXPECT_EQ(m_camera.commands(), (std::vector<std::string>{"CT", "RR"}));
  EXPECT_EQ(m_camera.log[0].settings, "384,n,8,1");
}

TEST_F(LineSensorIdentify, SevenBitCameraAtTheSlowRate) {
  m_camera.answersAt = "96,n,7,1";
  ASSERT_TRUE(identify_line_sensor_camera(key(), m_camera, m_identity, true, lookup));
  // Two tries at the fast rate, which the camera does not answer, one at the slow rate, and RR.
  EXPECT_EQ(m_camera.log.size(), 4u);
  EXPECT_EQ(m_camera.log[1].settings, "384,n,7,1");
  EXPECT_EQ(m_camera.log[2].settings, "96,n,7,1");
}

TEST_F(LineSensorIdentify, BusyCameraIsAskedThreeTimesThenTheSlowRateTwice) {
  m_camera.fixed["CT"] = "\x15\r";
  EXPECT_FALSE(identify_line_sensor_camera(key(), m_camera, m_identity, false, lookup));
  // Three refusals at the fast rate; at the slow rate the camera is silent, and a second silence ends.
  ASSERT_EQ(m_camera.log.size(), 5u);
  EXPECT_EQ(m_camera.log[3].settings, "96,n,8,1");
}

TEST_F(LineSensorIdentify, UnknownModelAndOverridesGoThroughTheRegistry) {
  m_camera.fixed["CT"] = "Z6129-99\r";
  EXPECT_FALSE(identify_line_sensor_camera(key(), m_camera, m_identity, false, lookup));
  key().create_key("CAMERA\\Z6129-99\\1.02");
  key().set_string("CAMERA\\Z6129-99\\1.02", "fake.model", "Z6129-01");
  EXPECT_TRUE(identify_line_sensor_camera(key(), m_camera, m_identity, false, lookup));
  EXPECT_STREQ(m_identity.model, "Z6129-01");
}

}  // namespace
}  // namespace zyra
