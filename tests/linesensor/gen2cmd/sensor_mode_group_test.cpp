// The sensor-mode group: which readouts a model offers, what SENSOR MODE shows for each `GM` and
// `DC` code, and what a write sends: binning for the area readout, the host's binning after it,
// the data mode of code 308, and the line bundles that only the driver keeps.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;
namespace mode = propvalue::sensor_mode;

TEST(sensor_mode_group, each_model_offers_its_readouts) {
  struct row {
    std::string_view model;
    std::vector<int32_t> modes;
    int32_t shown;
  } rows[] = {
      {"Z50190-2510SY04", {mode::area, mode::line}, mode::line},  // a multi-line sensor
      {"Z50126-121", {mode::area, mode::tdi}, mode::tdi},
      {"Z50176-16", {mode::line}, mode::line},  // no area readout
      {"Z6111-VE73720", {mode::area, mode::line, mode::whole_lines}, mode::line},
  };
  for (const row& each : rows) {
    group_fixture f(each.model);
    EXPECT_EQ(f.list(pi::sensor_mode), each.modes) << each.model;
    EXPECT_EQ(f.property(pi::sensor_mode).get_value(), each.shown) << each.model;
  }
  group_fixture old("Z6111-VE73720", "0.01.00");
  EXPECT_EQ(old.list(pi::sensor_mode), (std::vector<int32_t>{mode::area, mode::line}));  // `DC` offers 4 only
}

TEST(sensor_mode_group, the_general_builder_shows_bundles_direction_and_window) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& bundle = f.property(pi::sensor_mode_line_bundle_height);
  EXPECT_EQ(bundle.get_min(), 8);
  EXPECT_EQ(bundle.get_max(), 4095);
  EXPECT_EQ(bundle.get_value(), 128);
  EXPECT_TRUE(bundle.is_effective());
  EXPECT_EQ(f.list(pi::readout_direction), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(f.property(pi::readout_direction).get_value(), 1);
  // The one-line window of this model is fixed.
  zyra_property& top = f.property(pi::multi_line_sensor_region_top);
  EXPECT_FALSE(top.is_writable());
  EXPECT_EQ(f.property(pi::multi_line_sensor_region_height).get_value(), 16);
  EXPECT_EQ(f.list(pi::multi_line_sensor_readout_mode), std::vector<int32_t>{1});
}

TEST(sensor_mode_group, a_line_readout_started_by_the_trigger_input_is_not_area) {
  group_fixture f("Z50126-121");
  f.view.commands().m_cmdGM.value().current = 18;
  f.view.m_changes.raise(prop_group::sensor_mode);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_EQ(f.property(pi::sensor_mode).get_value(), mode::tdi);
  f.view.commands().m_cmdGM.value().current = 8;
  f.view.m_changes.raise(prop_group::sensor_mode);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_EQ(f.property(pi::sensor_mode).get_value(), mode::area);
}

TEST(sensor_mode_group, the_area_readout_bins_by_one_and_tdi_takes_the_host_binning_back) {
  group_fixture f("Z50126-121");
  zyra_property& sensor = f.property(pi::sensor_mode);
  f.property(pi::binning).set_aux_value(2, true);
  f.view.commands().m_cmdBG2.set_current({2, 2});
  ASSERT_TRUE(f.view.set_sensormode_property(sensor, 0, mode::area).succeeded());
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"BG1,1", "GM8"}));
  EXPECT_EQ(sensor.get_value(), mode::area);
  EXPECT_TRUE(f.view.m_changes.peek().values.has(prop_group::image_format));
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_sensormode_property(sensor, 0, mode::tdi).succeeded());
  EXPECT_EQ(f.heard().front(), "GM0");
  EXPECT_TRUE(std::find(f.heard().begin(), f.heard().end(), "BG2,2") != f.heard().end());
  // The same value again sends nothing.
  f.grabber.clear_lines();
  EXPECT_TRUE(f.view.set_sensormode_property(sensor, 0, mode::tdi).succeeded());
  EXPECT_TRUE(f.heard().empty());
  // A refused mode leaves the property as it was.
  f.camera.inject_on("GM", sim::gen2_line_fault::refused);
  EXPECT_EQ(f.view.set_sensormode_property(sensor, 0, mode::area).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(sensor.get_value(), mode::tdi);
}

// The window of a multi-line sensor is the code-308 setter's: elsewhere its write is not
// supported, and the property shows no value that never went out.
TEST(sensor_mode_group, a_property_the_setter_does_not_handle_keeps_its_value) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& height = f.property(pi::multi_line_sensor_height);
  height.set_attribute(height.get_attribute() | prop_attr::writable);
  height.set_range(1, 64, 1);
  const double before = height.get_value();
  EXPECT_EQ(f.view.set_sensormode_property(height, 0, before == 2 ? 3 : 2).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(height.get_value(), before);
  EXPECT_TRUE(f.heard().empty());
}

TEST(sensor_mode_group, line_bundles_are_kept_by_the_driver_alone) {
  group_fixture f("Z50190-2510SY04");
  f.view.m_changes.take(false);
  ASSERT_TRUE(f.view.set_sensormode_property(f.property(pi::sensor_mode_line_bundle_height), 0, 512).succeeded());
  EXPECT_TRUE(f.heard().empty());
  EXPECT_EQ(f.view.commands().m_frameHeight, 512);
  EXPECT_EQ(f.view.m_changes.peek().values.value(), 0x30402u);
}

TEST(sensor_mode_group, code_308_sends_the_data_mode_of_the_readout) {
  group_fixture f("Z6111-VE73720");
  zyra_property& sensor = f.property(pi::sensor_mode);
  f.property(pi::binning).set_aux_value(1, true);  // what the host last asked for
  ASSERT_TRUE(f.view.set_sensormode_property(sensor, 0, mode::whole_lines).succeeded());
  EXPECT_TRUE(std::find(f.heard().begin(), f.heard().end(), "DC3") != f.heard().end());
  EXPECT_TRUE(f.view.commands().whole_lines());
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_sensormode_property(sensor, 0, mode::area).succeeded());
  const std::vector<std::string> area = f.heard();
  EXPECT_TRUE(std::find(area.begin(), area.end(), "GM8") != area.end());
  EXPECT_TRUE(std::find(area.begin(), area.end(), "CP") != area.end());  // the newer firmware's capture command
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_sensormode_property(sensor, 0, mode::line).succeeded());
  const std::vector<std::string> line = f.heard();
  EXPECT_TRUE(std::find(line.begin(), line.end(), "GM0") != line.end());
  EXPECT_TRUE(std::find(line.begin(), line.end(), "DC4") != line.end());
  EXPECT_EQ(f.view.set_sensormode_property(sensor, 0, mode::tdi).code(), ZYRAERR_INVALIDPARAM);
}

}  // namespace
}  // namespace zyra::test
