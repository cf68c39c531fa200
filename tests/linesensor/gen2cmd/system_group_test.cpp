// The system group: the test-pattern kinds `TP` offers, its writes, the alive state and the pitch.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

// Drives the system group through the view and compares the resulting properties with the serial
// lines the simulated camera heard. Writes go through set_system_property and the alive state
// through update_systemalive. Where a test changes the command record directly, the properties
// follow only after the group is raised and update_changedgroups has run. Faults are injected just
// before the call that should meet them.
TEST(system_group, the_pattern_kinds_follow_what_tp_accepts) {
  group_fixture f("Z50190-2510SY04");
  EXPECT_EQ(f.list(pi::output_intensity), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(f.list(pi::test_pattern_kind), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 10, 11}));
  EXPECT_EQ(f.property(pi::output_intensity).get_value(), 1);
  EXPECT_EQ(f.property(pi::test_pattern_kind).get_value(), 4);  // pattern 0, not inverted
  EXPECT_FALSE(f.property(pi::test_pattern_kind).is_effective());
  // The options of pattern 0 on this model: 0 to 9.
  EXPECT_EQ(f.property(pi::test_pattern_option).get_max(), 9);
  EXPECT_DOUBLE_EQ(f.property(pi::image_detector_pixel_width).get_value(), 200);
  EXPECT_DOUBLE_EQ(f.property(pi::image_detector_pixel_height).get_max(), 200);
  // The five-kind models offer LINE too.
  group_fixture five("Z50160-501");
  EXPECT_EQ(five.list(pi::test_pattern_kind), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(system_group, writes_send_the_whole_pattern) {
  group_fixture f("Z50190-2510SY04");
  ASSERT_TRUE(f.view.set_system_property(f.property(pi::test_pattern_kind), 0, 7).succeeded());
  EXPECT_EQ(f.heard().back(), "TP0,1,1,0");  // inverted vertical gradation, the option of pattern 1
  // The write builds on the pattern left by the one before: only the first field moves, from 0 to
  // 1, while 1,1,0 go out again unchanged.
  ASSERT_TRUE(f.view.set_system_property(f.property(pi::output_intensity), 0, 2).succeeded());
  EXPECT_EQ(f.heard().back(), "TP1,1,1,0");
  EXPECT_EQ(f.property(pi::output_intensity).get_value(), 2);
  EXPECT_TRUE(f.view.m_changes.peek().values.has(prop_group::system));
  // A refused pattern leaves the property as it was.
  f.camera.inject_on("TP", sim::gen2_line_fault::refused);
  EXPECT_EQ(f.view.set_system_property(f.property(pi::test_pattern_option), 0, 5).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(f.property(pi::test_pattern_option).get_value(), 0);
  // Kind 8 is missing from this model's list above, so it is an invalid value here although the
  // five-kind model offers it. The alive state is turned down for another reason: it cannot be
  // written.
  EXPECT_EQ(f.view.set_system_property(f.property(pi::test_pattern_kind), 0, 8).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(f.view.set_system_property(f.property(pi::system_alive), 0, 2).code(), ZYRAERR_NOTWRITABLE);
}

TEST(system_group, the_alive_state_comes_from_the_grabber_or_the_version_inquiry) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& alive = f.property(pi::system_alive);
  EXPECT_TRUE(f.view.update_systemalive(&alive).succeeded());
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::online);
  EXPECT_EQ(f.heard().back(), "?VER");
  // An inquiry without an answer is a finding, not an error: the update still succeeds and the
  // property turns to offline.
  f.camera.inject_on("?VER", sim::gen2_line_fault::silence);
  EXPECT_TRUE(f.view.update_systemalive(&alive).succeeded());
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::offline);
  // The update handles the alive property alone and answers for another one with an error code.
  EXPECT_EQ(f.view.update_systemalive(&f.property(pi::output_intensity)).code(), ZYRAERR_NOTSUPPORT);
}

TEST(system_group, code_308_sends_no_pattern_in_area_mode) {
  group_fixture f("Z6111-VE73720");
  zyra_property& output = f.property(pi::output_intensity);
  EXPECT_TRUE(output.is_writable());
  // Code 8 is the area readout. Setting it in the record sends nothing to the camera, so the raise
  // below is what makes the update look at it.
  f.view.commands().m_cmdGM.value().current = 8;
  f.view.m_changes.raise(prop_group::system);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  // In the area readout the output becomes read-only and shows 1, and the pattern kind stops being
  // effective.
  EXPECT_FALSE(output.is_writable());
  EXPECT_EQ(output.get_value(), 1);
  EXPECT_FALSE(f.property(pi::test_pattern_kind).is_effective());
}

}  // namespace
}  // namespace zyra::test
