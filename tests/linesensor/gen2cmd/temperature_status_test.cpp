// The temperature and camera-status groups: what the inquiries offer, their re-reads, and the
// light and trigger checks the camera makes itself.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;
namespace intensity = propvalue::camera_status_intensity;

// Checks values that the camera reports and the host cannot choose: the sensor temperature, its
// status, and the light and trigger states. Each test sets the simulated camera's answer or fault
// first, then asks the view to read again through read_temperature_property or update_calibstatus,
// and looks at the property afterwards. The light check also depends on the capture mode and on
// whether a calibration is pending, so those are set up before it is called.
TEST(temperature_group, the_one_value_inquiry_gives_the_sensor_temperature) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& temperature = f.property(pi::sensor_temperature);
  EXPECT_EQ(temperature.get_min(), -128);
  EXPECT_EQ(temperature.get_max(), 127);
  EXPECT_TRUE(temperature.get_attribute().has(prop_attr::is_volatile));
  ASSERT_TRUE(f.view.read_temperature_property(&temperature, 0).succeeded());
  EXPECT_EQ(temperature.get_value(), 25);
  EXPECT_EQ(f.heard(), std::vector<std::string>{"MT"});
  // A refusal is its own answer; the value stays.
  f.camera.inject_on("MT", sim::gen2_line_fault::refused);
  // The successful read came only a moment ago. Without moving the time of the last inquiry, the
  // next read could fall within the interval and never reach the injected refusal.
  f.view.commands().m_cmdMT2.mark_queried(0xFFFF0000u);  // outside the minimum interval
  // The literal is unsigned with its top bit set, so the cast is needed to compare it with the
  // signed code: 0x8000082C becomes -2147481556.
  EXPECT_EQ(f.view.read_temperature_property(&temperature, 0).code(), static_cast<int32_t>(0x8000082Cu));
  EXPECT_EQ(temperature.get_value(), 25);
  EXPECT_EQ(f.view.read_temperature_property(&f.property(pi::sensor_mode), 0).code(), ZYRAERR_NOTSUPPORT);
}

TEST(temperature_group, the_status_inquiry_gives_the_temperature_status) {
  group_fixture f("Z50160-501");
  EXPECT_EQ(f.list(pi::sensor_temperature_status), (std::vector<int32_t>{0, 1}));
  // The answer changes after the properties were built, so the read has to ask the camera again to
  // see the warning.
  f.camera.set_start_value("WF", "1");
  zyra_property& state = f.property(pi::sensor_temperature_status);
  ASSERT_TRUE(f.view.read_temperature_property(&state, 0).succeeded());
  EXPECT_EQ(state.get_value(), propvalue::sensor_temperature_status::warning);
}

TEST(camera_status_group, the_light_check_follows_the_calibration) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& light = f.property(pi::camera_status_intensity);
  EXPECT_EQ(f.list(pi::camera_status_intensity), (std::vector<int32_t>{1, 2, 3, 4, 7}));
  EXPECT_EQ(light.get_value(), intensity::uncare);
  // The capture mode decides both the inquiry and the meaning of its reply. Modes 1 and 2 ask BJ0
  // and mode 3 asks BJ1; NG then means too bright in mode 2 but too dark in mode 3, so the reply
  // alone does not settle the state.
  struct row {
    int32_t capture;
    const char* reply;
    std::string_view asked;
    int32_t shown;
  } rows[] = {{1, "OK", "BJ0", intensity::good},
              {2, "NG", "BJ0", intensity::too_bright},
              {3, "NG", "BJ1", intensity::too_dark}};
  // The mode is given its attribute and its three values by hand, before the loop sets each of
  // them in turn.
  zyra_property& capture = *f.view.m_properties.device(pi::capture_mode);
  capture.set_attribute(prop_attr::readable);
  const int32_t modes[] = {1, 2, 3};
  capture.set_valuelist(modes);
  for (const row& each : rows) {
    capture.set_value(each.capture);
    f.camera.set_start_value(std::string(each.asked), each.reply);
    ASSERT_TRUE(f.view.update_calibstatus(&light).succeeded()) << each.capture;
    EXPECT_EQ(f.heard().back(), each.asked);
    EXPECT_EQ(light.get_value(), each.shown) << each.capture;
  }
  // No trigger arrives: the camera's status says so.
  f.camera.set_start_value("SR", "21");
  zyra_property& trigger = f.property(pi::camera_status_input_trigger);
  // The same call serves both status properties; the one passed in selects what is checked.
  ASSERT_TRUE(f.view.update_calibstatus(&trigger).succeeded());
  EXPECT_EQ(trigger.get_value(), propvalue::camera_status_input_trigger::none);
  // While capturing the light is not checked.
  f.view.m_calibPending = 1;
  EXPECT_EQ(f.view.update_calibstatus(&light).code(), ZYRAERR_BUSY);
  // The flag was set with no capture behind it, so it is cleared again before the fixture is torn
  // down.
  f.view.m_calibPending = 0;
}

}  // namespace
}  // namespace zyra::test
