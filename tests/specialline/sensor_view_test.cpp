// The sensor-command camera's view on the simulated camera: each sensor code's commands and start
// values, the region sent in a safe order and held while the subarray is off, the capture
// commands, and a refused set that restores the command's value.
#include "specialline/sensor_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial_camera_grabber.h"
#include "sim/cameras/special_sensor_camera.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

using sim::sensor_camera_fault;
using lines = std::vector<std::string>;
using sensor_grabber = test::serial_camera_grabber<sim::special_sensor_camera>;

class sensor_view : public test::serial_view_test<sim::special_sensor_camera, view_cmd> {
 protected:
  // The chip picks the simulated camera and is also the sensor code given to the factory. It must
  // be one the simulator knows, since the result of the lookup is dereferenced at once.
  void open(std::string_view chip) {
    open_with(
        *sim::find_sensor_camera_model(chip), chip,
        [](grabbase3* grabber, std::string_view code) { return view_cmd::create(grabber, "CMOS-AIS-001", code); },
        false);
  }
  bool sent(const lines& log, std::string_view line) { return std::ranges::find(log, line) != log.end(); }
  // The cast is unchecked and holds only while view_cmd builds a camera_dept41.
  camera_dept41& camera() { return static_cast<camera_dept41&>(*m_view->camera()); }
};

TEST(sensor_view_create, needs_the_model_and_a_known_sensor) {
  sensor_grabber grabber(*sim::find_sensor_camera_model("V50216"));
  EXPECT_EQ(view_cmd::create(&grabber, "CMOS-AIS-002", "V50216"), nullptr);
  EXPECT_EQ(view_cmd::create(&grabber, "cmos-ais-001", "V50216"), nullptr);
  EXPECT_EQ(view_cmd::create(&grabber, "CMOS-AIS-001", "v50216"), nullptr);
  EXPECT_EQ(view_cmd::create(&grabber, "CMOS-AIS-001", "V50216X"), nullptr);
  // Model and sensor code are compared whole and with their case, before anything is sent to the
  // camera.
  EXPECT_TRUE(grabber.camera.log().empty());
}

// Each sensor code binds its properties with its start values.
TEST_F(sensor_view, each_sensor_starts_with_its_values) {
  struct row {
    const char* chip;
    int32_t shw;
    int32_t svw;
    const char* ash;
    // Whether the sensor has the offset: it decides both that %CEO is sent on opening and that
    // camera().offset() is not null.
    bool offset;
  };
  for (const row& r :
       {row{"V50216", 672, 512, "R", true}, row{"V50217", 320, 240, "G", true}, row{"V50219", 31, 31, "G", false}}) {
    open(r.chip);
    const lines log = heard();
    EXPECT_EQ(log.front(), "?VER") << r.chip;
    EXPECT_EQ(m_grabber->camera.value("SHW"), std::to_string(r.shw)) << r.chip;
    EXPECT_EQ(m_grabber->camera.value("SVW"), std::to_string(r.svw)) << r.chip;
    EXPECT_EQ(m_grabber->camera.value("ASH"), r.ash) << r.chip;
    EXPECT_EQ(sent(log, "%CEO"), r.offset) << r.chip;
    EXPECT_EQ(camera().offset() != nullptr, r.offset) << r.chip;
    // The last command of the open is the capture stop, so the camera is idle when the host gets
    // the view.
    EXPECT_EQ(log.back(), "ACT S") << r.chip;
    EXPECT_STREQ(m_view->m_textCameraVersion, "2.01");
    EXPECT_STREQ(m_view->m_textModel, "CMOS-AIS-001");
    // The view uses the grabber, which the next open replaces, so it must be closed and dropped
    // first. The mark goes back to 0 because the new camera starts a new log.
    m_view->close(true).ignore();
    m_view.reset();
    m_seen = 0;
  }
}

TEST_F(sensor_view, the_region_waits_for_the_subarray_and_goes_out_in_a_safe_order) {
  open("V50216");
  heard();
  EXPECT_EQ(set(prop_id::subarray_hpos, 100), ZYRA_OK);
  EXPECT_EQ(set(prop_id::subarray_hsize, 200), ZYRA_OK);
  EXPECT_TRUE(heard().empty()) << "held while SUBARRAY MODE is OFF";
  EXPECT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  // At position 100 the full width of 672 would reach 772, past the sensor, so the width shrinks
  // to 200 before the move. The mode goes last, once the region is complete.
  EXPECT_EQ(heard(), (lines{"SHW 200", "SHO 100", "SMD A"})) << "moving right: the width first";
  EXPECT_EQ(set(prop_id::subarray_hpos, 50), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"SHO 50"});
  // 50 + 650 = 700 exceeds the 672 columns, and the set is refused before any command leaves.
  EXPECT_EQ(set(prop_id::subarray_hsize, 650), ZYRAERR_INVALIDSUBARRAY) << "50 + 650 passes the sensor";
  EXPECT_TRUE(heard().empty());
  // The vertical values equal those already held, so no vertical command goes out. Here the
  // position drops from 50 to 10 before the width grows from 200 to 300.
  EXPECT_EQ(camera().set_region(10, 300, 0, 512).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"SHO 10", "SHW 300"})) << "moving left: the position first";
  EXPECT_EQ(m_grabber->camera.frame().width, 300);
}

TEST_F(sensor_view, settings_send_their_letters_and_values) {
  open("V50217");
  heard();
  EXPECT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"AMD E"});
  EXPECT_EQ(set(prop_id::trigger_polarity, propvalue::trigger_polarity::positive), ZYRAERR_INVALIDVALUE)
      << "the camera offers NEGATIVE only";
  // This sensor starts with ASH G, so rolling is a real change and has to be sent.
  EXPECT_EQ(set(prop_id::shutter_mode, propvalue::shutter_mode::rolling), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"ASH R"});
  EXPECT_EQ(set(prop_id::contrast_gain, 9), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"CEG 9"});
  // The clock is asked for again after a new speed, so the view does not go on with the value read
  // for the old one.
  EXPECT_EQ(set(prop_id::readout_speed, 3), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"SSP 3", "?CLK"})) << "the external trigger reads no RAT";
}

TEST_F(sensor_view, a_refused_set_restores_the_command_value) {
  open("V50216");
  m_grabber->camera.inject_on("CEG", sensor_camera_fault::refused);
  heard();
  EXPECT_NE(set(prop_id::contrast_gain, 9), ZYRA_OK);
  EXPECT_EQ(heard().size(), 3u) << "tried three times";
  // After the third refusal the view must again show 0, the value the camera still holds, and not
  // the 9 it tried to send.
  EXPECT_EQ(value(prop_id::contrast_gain), 0);
  EXPECT_EQ(m_grabber->camera.value("CEG"), "0");
}

TEST_F(sensor_view, capture_starts_and_stops_the_camera_and_texts_pass_through) {
  open("V50218");
  heard();
  ASSERT_EQ(m_view->start_capture_hook(1).code(), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"ACT I"});
  EXPECT_TRUE(m_grabber->camera.acquiring());
  ASSERT_EQ(m_view->stop_capture_hook(0).code(), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"ACT S"});
  std::array<char, 64> reply{};
  ASSERT_EQ(m_view->exec_textcommand("?SVW", reply.data(), reply.size()).code(), ZYRA_OK);
  EXPECT_STREQ(reply.data(), "SVW 494");
  // A text naming a PHX_ parameter is set on the grabber, with the number after the space as its
  // value, while the query above went to the camera.
  ASSERT_EQ(m_view->exec_textcommand("PHX_Mode 3", reply.data(), reply.size()).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->params["PHX_Mode"], 3);
  // The reply texts are handed straight to the view, which turns each into its own error code
  // without an exchange with the camera.
  EXPECT_EQ(m_view->check_errorreply("E8").code(), ZYRAERR_TEMPERATURETROUBLE);
  EXPECT_EQ(m_view->check_errorreply("E0").code(), ZYRAERR_COOLINGTROUBLE);
  EXPECT_EQ(m_view->check_errorreply("E3").code(), ZYRAERR_WRONGHANDSHAKE);
}

}  // namespace
}  // namespace zyra
