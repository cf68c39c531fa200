// Recognising a command-set line sensor before its view exists: the bridge's texts or the
// camera-type and revision queries port by port, the registry's replacement texts and property
// switches, and the type row of the model.
#include "linesensor/gen2cmd/identification.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"
#include "sim/cameras/gen2_line_camera.h"
#include "sim_grabber.h"

namespace zyra {
namespace {

constexpr const char* k_cameraKey = "HKLM\\Software\\Vantrel\\ZYRA\\LineTest";

class identification : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(platform::use_private_registry(::testing::TempDir().c_str()));
    ASSERT_TRUE(
        platform::registry_key::create(platform::registry_root::local_machine, "Software\\Vantrel\\ZYRA\\LineTest")
            .is_open());
  }
  void TearDown() override {
    registry.delete_key("CAMERA");
    registry.delete_value(nullptr, "enable.property2");
    registry.delete_value(nullptr, "disable.property2");
  }
  bool identify() {
    record.typecode = -1;
    return identify_line_sensor(registry, grabber, 310, record);
  }

  qRegistry registry{k_cameraKey};
  sim::gen2_line_camera camera{*sim::find_gen2_line_model("Z50126-321"), "3.00.00"};
  sim_grabber grabber;
  xline2caminfo record{};
};

TEST_F(identification, a_camera_on_the_second_port_is_found_by_its_type_and_revision) {
  grabber.camera = &camera;
  grabber.cameraPort = 1;
  camera.inject_on("CT", sim::gen2_line_fault::refused, 1);  // a NAK to the first "CT" on its port
  ASSERT_TRUE(identify());
  EXPECT_STREQ(record.model, "Z50126-321");
  EXPECT_STREQ(record.version, "3.00.00");
  EXPECT_EQ(record.typecode, 301);
  EXPECT_EQ(grabber.lines(), (std::vector<std::string>{"0:CT", "0:CT", "1:CT", "1:CT", "1:RR"}));
}

TEST_F(identification, the_port_probe_ends_where_the_grabber_refuses_a_port) {
  grabber.camera = &camera;
  grabber.cameraPort = 5;  // beyond the grabber's ports
  EXPECT_FALSE(identify());
  // Three NAKs on a port move on to the next one.
  sim_grabber nak;
  nak.camera = &camera;
  nak.cameraPort = 0;
  camera.inject_on("CT", sim::gen2_line_fault::refused, 3);
  EXPECT_FALSE(identify_line_sensor(registry, nak, 310, record));
  EXPECT_EQ(nak.lines(), (std::vector<std::string>{"0:CT", "0:CT", "0:CT", "1:CT", "1:CT"}));
}

TEST_F(identification, texts_from_the_bridge_need_no_serial_traffic_and_the_registry_replaces_them) {
  grabber.bridgeModel = "Z50190-2510SY04";
  grabber.bridgeVersion = "1.00.00";
  ASSERT_TRUE(registry.create_key("CAMERA\\Z50190-2510SY04\\1.00.00"));
  registry.set_string("CAMERA\\Z50190-2510SY04\\1.00.00", "fake.model", "");
  registry.set_string("CAMERA\\Z50190-2510SY04\\1.00.00", "fake.cameraversion", "2.00.00");
  ASSERT_TRUE(identify());
  EXPECT_TRUE(grabber.lines().empty());
  EXPECT_STREQ(record.model, "Z50190-2510SY04");  // an empty replacement replaces nothing
  EXPECT_STREQ(record.version, "2.00.00");
  EXPECT_EQ(record.typecode, 310);
  EXPECT_EQ(record.flags, 0x2);

  registry.set_string("CAMERA\\Z50190-2510SY04\\1.00.00", "fake.model", "Z50999-1");
  EXPECT_FALSE(identify());  // not in the type table
}

TEST_F(identification, the_serial_probe_needs_the_second_property_set) {
  grabber.camera = &camera;
  struct row {
    std::optional<int32_t> enable;
    std::optional<int32_t> disable;
    bool found;
  } rows[] = {
      {std::nullopt, std::nullopt, true},
      {1, std::nullopt, true},
      {300, std::nullopt, false},
      {0, 1, false},
      {0, 0, true},
      {311, std::nullopt, true},
  };
  for (const row& each : rows) {
    registry.delete_value(nullptr, "enable.property2");
    registry.delete_value(nullptr, "disable.property2");
    if (each.enable) registry.set_dword(nullptr, "enable.property2", *each.enable);
    if (each.disable) registry.set_dword(nullptr, "disable.property2", *each.disable);
    grabber.clear_lines();
    EXPECT_EQ(identify(), each.found) << each.enable.value_or(-1) << "/" << each.disable.value_or(-1);
    // Without it the camera type is still asked, but not its revision.
    EXPECT_EQ(grabber.lines().back() == "0:RR", each.found);
  }
}

}  // namespace
}  // namespace zyra
