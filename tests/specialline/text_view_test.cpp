// The text camera's view on the simulated camera: what it sends while it opens, how settings turn
// into the camera's commands, the image region that follows, and what a refusal leaves behind.
#include "specialline/text_view.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "serial_camera_grabber.h"
#include "sim/cameras/special_text_camera.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

using sim::text_camera_fault;

class text_view : public test::serial_view_test<sim::special_text_camera, viewdept32> {
 protected:
  void open(std::string_view model) {
    open_with(*sim::find_text_camera_model(model), model,
              [](grabbase3* grabber, std::string_view text) { return viewdept32::create(grabber, text); });
  }
};

using lines = std::vector<std::string>;

TEST(text_view_create, needs_a_grabber) { EXPECT_EQ(viewdept32::create(nullptr, "Z50186"), nullptr); }

TEST_F(text_view, opening_sends_the_start_values_in_order_and_shows_the_full_frame) {
  open("Z50186");
  EXPECT_EQ(heard(), (lines{"S00 0", "S08 1", "S01 0", "S02 0", "S03 0", "S04 1", "S07 0", "S09 100", "S0B 23",
                            "S0C 12", "S0D 8", "S10 115", "S20 138", "S30 1", "S31 2", "S32 103", "S08 1"}));
  frame_is(320, 300);
  EXPECT_EQ(value(prop_id::image_rowbytes), 640);
  EXPECT_EQ(value(prop_id::bit_per_channel), 10);
  EXPECT_EQ(value(prop_id::contrast_gain), 2);
  EXPECT_DOUBLE_EQ(value(prop_id::internal_frame_interval), 103 * 2.5e-6);
  EXPECT_EQ(value(prop_id::dcg_skip_top_lines), 1);
  EXPECT_EQ(value(prop_id::dcg_mode), propvalue::off_on::off);
  EXPECT_STREQ(m_view->m_textVendor, "Vantrel");
  EXPECT_STREQ(m_view->m_textModel, "Z50186");
  EXPECT_STREQ(m_view->m_textCameraId, "COM3") << "cut at its first ':'";
  EXPECT_STREQ(m_view->m_textCameraVersion, "0.0");
}

TEST_F(text_view, the_z50192_reports_its_version_and_is_never_taller_than_256_lines) {
  open("Z50192");
  EXPECT_EQ(heard(), (lines{"S00 0", "S08 1", "Q70", "S04 1", "S09 86", "S10 115", "S20 138", "S30 1", "S31 9",
                            "S32 89", "S08 1"}));
  EXPECT_STREQ(m_view->m_textCameraVersion, "1.2.3.40");
  frame_is(320, 256);
  EXPECT_EQ(set(prop_id::shutter_mode, propvalue::shutter_mode::rolling), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"S10 50", "S08 1"}));
  EXPECT_EQ(set(prop_id::dcg_mode, propvalue::off_on::on), ZYRAERR_INVALIDPROPERTY) << "the Z50192 has no S01";
}

// Each setting sends its commands with the camera's units: 2.5 us ticks, the gain in bits 6-7.
TEST_F(text_view, settings_send_their_commands_in_camera_units) {
  open("Z50186");
  struct step {
    uint32_t id;
    double value;
    lines sent;
  };
  const step steps[] = {
      {prop_id::exposure_time, 1e-3, {"S30 400", "S32 401", "S08 1"}},
      {prop_id::exposure_time, 10e-6, {"S30 4", "S32 103", "S08 1"}},
      {prop_id::exposure_time, -1.0, {"S30 1", "S32 103", "S08 1"}},  // clamped to the shortest
      {prop_id::internal_frame_rate, 1000, {"S32 400", "S08 1"}},
      {prop_id::internal_frame_interval, 1.0000001e-3, {"S32 401", "S08 1"}},
      {prop_id::internal_frame_interval, 49 * 2.5e-6 + 103 * 2.5e-6, {"S32 152", "S08 1"}},
      {prop_id::contrast_gain, 3, {"S20 202", "S08 1"}},
      {prop_id::trigger_source, propvalue::trigger_source::external, {"S10 119", "S08 1"}},
      {prop_id::dcg_ramp, propvalue::off_on::on, {"S10 127", "S08 1"}},
      {prop_id::dcg_mode, propvalue::off_on::on, {"S01 1", "S08 1"}},
      {prop_id::dcg_imaging, propvalue::off_on::on, {"S00 1", "S08 1"}},
      {prop_id::dcg_imaging, propvalue::off_on::off, {"S00 0", "S08 1"}},
      {prop_id::dcg_param_a, 200, {"S0B 200", "S08 1"}},
      {prop_id::dcg_param_a, 200, {}},  // unchanged: nothing to send
  };
  heard();
  for (const step& s : steps) {
    EXPECT_EQ(set(s.id, s.value), ZYRA_OK) << std::hex << s.id << " " << s.value;
    EXPECT_EQ(heard(), s.sent) << std::hex << s.id << " " << s.value;
  }
  EXPECT_EQ(value(prop_id::contrast_gain), 3);
  EXPECT_EQ(set(prop_id::internal_frame_rate, 1000), ZYRA_OK);
  EXPECT_DOUBLE_EQ(value(prop_id::internal_frame_rate), 1000);
  EXPECT_DOUBLE_EQ(value(prop_id::internal_frame_interval), 1e-3);
  heard();
  EXPECT_EQ(set(prop_id::exposure_time, std::numeric_limits<double>::quiet_NaN()), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(set(prop_id::contrast_gain, 4), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(heard(), lines{});
}

// The window follows the subarray in groups of three lines: a lower start goes out before the
// height, a higher one after it, and a request past the overscan groups is refused unsent.
TEST_F(text_view, the_subarray_moves_the_start_group_and_height_in_a_safe_order) {
  open("Z50186");
  heard();
  EXPECT_EQ(set(prop_id::subarray_vsize, 150), ZYRA_OK);
  EXPECT_EQ(set(prop_id::subarray_vpos, 30), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"S08 1", "S08 1"})) << "OFF keeps the full frame";
  EXPECT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"S09 50", "S31 12", "S08 1"}));
  frame_is(320, 150);
  EXPECT_EQ(m_grabber->camera.frame().firstLine, 30);
  EXPECT_EQ(set(prop_id::subarray_vpos, 0), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"S31 2", "S09 50", "S08 1"}));

  EXPECT_EQ(set(prop_id::subarray_vsize, 30), ZYRA_OK);
  heard();
  EXPECT_EQ(set(prop_id::subarray_vpos, 297), ZYRAERR_INVALIDSUBARRAY) << "101 + 10 groups pass 104";
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(value(prop_id::subarray_vpos), 0);

  EXPECT_EQ(set(prop_id::subarray_mode, propvalue::off_on::off), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"S09 100", "S31 2", "S08 1"}));
  EXPECT_EQ(set(prop_id::sensor_mode, propvalue::sensor_mode::overscan), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"S31 0", "S08 1"}));
  frame_is(336, 312);
  EXPECT_EQ(set(prop_id::sensor_mode, propvalue::sensor_mode::area), ZYRA_OK);
  EXPECT_EQ(heard(), (lines{"S09 100", "S31 2", "S08 1"})) << "from the overscan start 0 the start rises";
  frame_is(320, 300);
}

// A refused command is the setter's failure: the property and the table keep what the camera has.
TEST_F(text_view, a_refused_command_keeps_the_property_and_the_table) {
  open("Z50186");
  m_grabber->camera.inject_on("S10", text_camera_fault::refused);
  m_grabber->camera.inject_on("S20", text_camera_fault::refused);
  m_grabber->camera.inject_on("S30", text_camera_fault::silence);
  heard();
  EXPECT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(value(prop_id::trigger_source), propvalue::trigger_source::internal);
  EXPECT_EQ(m_view->table()->value(text_cmd::readout_flags), 115);
  EXPECT_EQ(set(prop_id::contrast_gain, 1), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(value(prop_id::contrast_gain), 2);
  EXPECT_EQ(set(prop_id::exposure_time, 1e-3), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(m_view->table()->value(text_cmd::exposure), 1);

  m_grabber->camera.inject_on("S09", text_camera_fault::refused);
  EXPECT_EQ(set(prop_id::subarray_vsize, 150), ZYRA_OK) << "OFF sends nothing new";
  EXPECT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(value(prop_id::subarray_mode), propvalue::off_on::off);
  EXPECT_EQ(m_view->table()->value(text_cmd::height_groups), 100);
  frame_is(320, 300);
}

TEST_F(text_view, a_view_closed_and_opened_again_programs_the_camera_again) {
  open("Z50186");
  EXPECT_EQ(set(prop_id::contrast_gain, 3), ZYRA_OK);
  ASSERT_TRUE(m_view->close(true).succeeded());
  heard();
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  const lines again = heard();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.front(), "S00 0");
  EXPECT_EQ(value(prop_id::contrast_gain), 2) << "the start value again";
  frame_is(320, 300);
}

TEST_F(text_view, host_texts_reach_the_camera_or_the_grabber) {
  open("Z50186");
  std::array<char, 64> reply{};
  ASSERT_EQ(m_view->exec_textcommand("S30", reply.data(), reply.size()).code(), ZYRA_OK);
  EXPECT_STREQ(reply.data(), "S30 1");
  ASSERT_EQ(m_view->exec_textcommand("phx_Width 0x1F", reply.data(), reply.size()).code(), ZYRA_OK);
  EXPECT_STREQ(reply.data(), "OK\r");
  EXPECT_EQ(m_grabber->params["phx_Width"], 31);
  ASSERT_EQ(m_view->exec_textcommand("?phx_Width", reply.data(), reply.size()).code(), ZYRA_OK);
  EXPECT_STREQ(reply.data(), "phx_Width 31\r");
  ASSERT_EQ(m_view->exec_textcommand("PHX_Width 4294967296", reply.data(), reply.size()).code(), ZYRA_OK);
  EXPECT_STREQ(reply.data(), "E5\r");
  m_grabber->camera.inject_always(text_camera_fault::silence);
  EXPECT_EQ(m_view->exec_textcommand("S30", reply.data(), reply.size()).code(), ZYRAERR_CAMERAREADFAIL);
}

}  // namespace
}  // namespace zyra
