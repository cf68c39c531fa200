// The sensor mode group: each mode is an image format of the camera, and each brings back its own
// readout speed, subarray and trigger.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace sensor = propvalue::sensor_mode;

// Switches the sensor mode and follows the effects in the camera: the image format selector, the
// readout speed and the trigger type. Most tests start from the area mode that the open leaves,
// change to another mode and return, to see that area gets its own settings back. One makes the
// format write fail and expects the earlier state, and one starts with a camera already in another
// format.
class iidc2_sensor_mode_test : public test::iidc2_view_test {
 protected:
  uint32_t format() { return camera().value_of("IMAGE FORMAT SELECTOR"); }
};

TEST_F(iidc2_sensor_mode_test, each_mode_selects_its_image_format) {
  make("Z50145-20CU");
  open();
  const auto modes = property(prop_index::sensor_mode).get_valuelist();
  EXPECT_EQ(std::vector<int32_t>(modes.begin(), modes.end()),
            (std::vector<int32_t>{sensor::area, sensor::progressive, sensor::split_view, sensor::dual_light_sheet}));
  // Area comes last because the view is in area after the open; as the first row it would change
  // nothing. It also leaves area set for the repeated write below.
  const std::pair<int32_t, uint32_t> rows[] = {
      {sensor::progressive, 16}, {sensor::dual_light_sheet, 17}, {sensor::split_view, 18}, {sensor::area, 0}};
  for (auto [mode, selector] : rows) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(set(prop_id::sensor_mode, mode), ZYRA_OK);
    EXPECT_EQ(format(), selector);
    EXPECT_EQ(get(prop_id::sensor_mode), mode);
  }
  // The same mode again writes nothing.
  camera().clear_log();
  // Reads are allowed here; only a write in the log fails the test.
  ASSERT_EQ(m_view->set_sensormode_property(property(prop_index::sensor_mode), 0, sensor::area).code(), ZYRA_OK);
  for (const sim::iidc2_transfer& t : camera().log()) EXPECT_FALSE(t.write) << t.feature;
}

TEST_F(iidc2_sensor_mode_test, progressive_reads_at_the_fastest_speed_and_gives_it_back) {
  make("Z50145-20CU");
  open();
  // The speed change is checked on firmware with this flag, so the test stops here if the model
  // opens without it.
  ASSERT_TRUE(m_view->firmware_flags().has(iidc2_firmware_flag::family1_io));
  ASSERT_EQ(camera().value_of("READOUT SPEED"), 1u);
  ASSERT_EQ(set(prop_id::sensor_mode, sensor::progressive), ZYRA_OK);
  EXPECT_EQ(camera().value_of("READOUT SPEED"), 2u);
  ASSERT_EQ(set(prop_id::sensor_mode, sensor::area), ZYRA_OK);
  EXPECT_EQ(camera().value_of("READOUT SPEED"), 1u);
}

TEST_F(iidc2_sensor_mode_test, a_refused_format_keeps_mode_and_speed) {
  make("Z50145-20CU");
  open();
  camera().inject_faults("IMAGE FORMAT SELECTOR:write:1");
  EXPECT_EQ(m_view->set_sensormode_property(property(prop_index::sensor_mode), 0, sensor::progressive).code(),
            ZYRAERR_NOTSUPPORT);
  // Property, selector and speed must all still describe area, or the view would report a mode the
  // camera is not running.
  EXPECT_EQ(property(prop_index::sensor_mode).get_value(), sensor::area);
  EXPECT_EQ(format(), 0u);
  EXPECT_EQ(camera().value_of("READOUT SPEED"), 1u);  // the speed written for the new mode is put back
}

TEST_F(iidc2_sensor_mode_test, each_mode_keeps_its_trigger_active) {
  make("Z50145-20CU");
  open();
  ASSERT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  ASSERT_EQ(set(prop_id::trigger_active, propvalue::trigger_active::level), ZYRA_OK);
  // An empty answer becomes 0, which matches neither 2 for edge nor 3 for level, so it fails the
  // check.
  EXPECT_EQ(m_view->get_trigger_mode_type().value_or(0), 3);
  ASSERT_EQ(set(prop_id::sensor_mode, sensor::progressive), ZYRA_OK);
  EXPECT_EQ(m_view->get_trigger_mode_type().value_or(0), 2);  // edge, as the progressive record holds
  ASSERT_EQ(set(prop_id::sensor_mode, sensor::area), ZYRA_OK);
  EXPECT_EQ(m_view->get_trigger_mode_type().value_or(0), 3);
}

TEST_F(iidc2_sensor_mode_test, a_camera_left_progressive_opens_progressive) {
  make("Z50145-20CU");
  // Set before the open, so the view has to take its mode from the camera; 16 is the progressive
  // format.
  camera().set_value("IMAGE FORMAT SELECTOR", 16);
  open();
  EXPECT_EQ(get(prop_id::sensor_mode), sensor::progressive);
}

}  // namespace
}  // namespace zyra
