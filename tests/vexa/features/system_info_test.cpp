// The system group: the conversion factor from "ECP2" and a camera that reports zero divisors, the
// test pattern choices and sends, the detector size, and the alive check that falls back on "VER".
#include "vexa/features/system_info.h"

#include "small_groups_fixture.h"

namespace zyra {
namespace {

namespace oi = propvalue::output_intensity;
namespace tp = propvalue::test_pattern_kind;

// Builds on the shared test camera with a sensor 2064 columns wide, of which 16 are extra, and
// square cells of 6.5e-6 m. The expected detector sizes below are worked out from these numbers,
// so a change here moves them too.
void system_camera(vexa_camstate& c) {
  setup_test_camera(c);
  c.set_sensor_size(2064, 2048);
  c.m_extraColumns = 16;
  c.m_cellWidth = 6.5e-6;
  c.m_cellHeight = 6.5e-6;
  c.m_cmdECP.set_supported();
  c.m_cmdECP2.set_supported();
  offer(c.m_cmdTPS, 0, 4, 0);
}

// The camera is opened before the group is made, because the group is built on the context of the
// open view.
struct system_info : small_groups_view {
  system_info() {
    open_as(k_testType, system_camera);
    group = std::make_unique<system_group>(context());
  }
  std::unique_ptr<system_group> group;
};

TEST_F(system_info, the_conversion_factor_comes_from_ecp2_and_survives_zero_divisors) {
  zyra_property& lut = property(prop_index::intensity_lut_mode);
  lut.set_attribute(prop_attr::readable);
  lut.set_value(propvalue::intensity_lut_mode::page, 0, true);
  zyra_property& coefficient = property(prop_index::conversion_factor_coeff);
  zyra_property& offset = property(prop_index::conversion_factor_offset);
  ASSERT_EQ(group->update(pass(prop_group::system)).code(), ZYRA_OK);
  // a = 10, b = 4, c = 2, d = 6, e = 3: the coefficient b / c and the offset a - (d / e) / coefficient.
  EXPECT_DOUBLE_EQ(coefficient.get_value(), 2);
  // The coefficient is 4 / 2 = 2, and the offset is 10 - (6 / 3) / 2 = 9.
  EXPECT_DOUBLE_EQ(offset.get_value(), 9);
  // The first answer has b at 0, which makes the coefficient 0 and leaves the offset dividing by
  // it. The second has c at 0, the third has e at 0, and the last has all of them at once.
  for (const char* zeros : {"ECP2 10,0,2,6,3", "ECP2 10,4,0,6,3", "ECP2 10,4,2,6,0", "ECP2 0,0,0,0,0"}) {
    SCOPED_TRACE(zeros);
    // The simulated camera must take the new answer, or the checks below would pass on the old
    // numbers.
    ASSERT_TRUE(camera.answer(zeros).reply.has_value());
    // A zero divisor is no error of the update. The properties keep the 2 and 9 of the last usable
    // answer.
    EXPECT_EQ(group->update(pass(prop_group::system)).code(), ZYRA_OK);
    EXPECT_DOUBLE_EQ(coefficient.get_value(), 2);
    EXPECT_DOUBLE_EQ(offset.get_value(), 9);
  }
}

TEST_F(system_info, the_test_patterns_are_those_that_tps_allows) {
  // The numbers in allowed are those of "TPS", where 0 stands for no pattern and so adds no kind.
  // The expected kinds stand in the order of their numbers, 1 to 4.
  struct pattern_case {
    const char* what;
    std::vector<int32_t> allowed;
    std::vector<int32_t> kinds;
    bool writable;
  };
  const pattern_case cases[] = {
      {"every pattern", {0, 1, 2, 3, 4}, {tp::horzgradation, tp::vertgradation, tp::diagonal, tp::frame_count}, true},
      {"one pattern is read-only", {0, 1}, {tp::horzgradation}, false},
      {"no pattern stays writable", {0}, {}, true},
  };
  for (const pattern_case& each : cases) {
    SCOPED_TRACE(each.what);
    cmd_long& tps = state().m_cmdTPS;
    // The same command object serves all the cases, so the numbers of the previous one have to go
    // first.
    tps.clear_values();
    tps.add_values(each.allowed);
    // The flag is up for the update alone, so each case is checked as an opening and not as a
    // later refresh.
    view->m_opening = true;
    EXPECT_EQ(group->update(pass(prop_group::system)).code(), ZYRA_OK);
    view->m_opening = false;
    const zyra_property& kind = property(prop_index::test_pattern_kind);
    EXPECT_EQ(std::vector<int32_t>(kind.get_valuelist().begin(), kind.get_valuelist().end()), each.kinds);
    EXPECT_EQ(kind.is_writable(), each.writable);
    EXPECT_TRUE(kind.get_attribute().has(prop_attr::needs_device));
    // The kind opens at a pattern it offers, also where the host cannot write it.
    if (!each.kinds.empty()) {
      EXPECT_EQ(kind.get_value(), each.kinds.front());
    }
  }
}

TEST_F(system_info, a_pattern_goes_out_only_while_the_output_shows_patterns) {
  zyra_property& intensity = property(prop_index::output_intensity);
  zyra_property& kind = property(prop_index::test_pattern_kind);
  ASSERT_EQ(intensity.get_value(), oi::normal);
  size_t before = mark();
  // With the output at normal the kind is only remembered, and nothing goes to the camera.
  EXPECT_EQ(group->set(kind, 0, tp::frame_count).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(kind.get_value(), tp::frame_count);
  // Switching the output to the test pattern sends the remembered kind, frame_count, as "TPS 4".
  EXPECT_EQ(group->set(intensity, 0, oi::testpattern).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"TPS 4"});
  before = mark();
  camera.inject(0, sim::vexa_fault::cooling_error);
  // The fault meets this one command. Its error is passed on and the property keeps the old kind,
  // though "TPS 2" did go out; the next write succeeds.
  EXPECT_EQ(group->set(kind, 0, tp::vertgradation).code(), ZYRAERR_COOLINGTROUBLE);
  EXPECT_EQ(kind.get_value(), tp::frame_count);
  EXPECT_EQ(group->set(kind, 0, tp::diagonal).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"TPS 2", "TPS 3"}));
}

TEST_F(system_info, the_detector_counts_image_pixels_in_micrometres) {
  // 2064 columns less the 16 extra ones leave 2048. The height has nothing to subtract.
  EXPECT_EQ(property(prop_index::image_detector_pixel_num_horz).get_value(), 2048);
  EXPECT_EQ(property(prop_index::image_detector_pixel_num_vert).get_value(), 2048);
  EXPECT_DOUBLE_EQ(property(prop_index::image_detector_pixel_width).get_value(), 6.5);
  EXPECT_DOUBLE_EQ(property(prop_index::image_detector_pixel_height).get_max(), 6.5);
}

TEST_F(system_info, a_camera_the_grabber_cannot_report_is_asked_itself) {
  zyra_property& alive = property(prop_index::system_alive);
  size_t before = mark();
  EXPECT_EQ(group->read(alive, 0).code(), ZYRA_OK);
  // The fake grabber channel holds no connection state yet, so the group asks the camera for its
  // version and takes an answer as online.
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"?VER"});
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::online);
  camera.inject_always(sim::vexa_fault::silence);
  // Silence is a valid finding here: the read succeeds and reports offline.
  EXPECT_EQ(group->read(alive, 0).code(), ZYRA_OK);
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::offline);
  // The camera answers again from here on, so the offline read below can come only from the
  // grabber.
  camera.inject_always(sim::vexa_fault::none);
  // A grabber that knows the connection answers without the camera.
  channel.values[GRABITEM_CONNECTION_STATE] = propvalue::system_alive::offline;
  before = mark();
  EXPECT_EQ(group->read(alive, 0).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::offline);
  // A property that the group has no read for is turned down, not passed over.
  EXPECT_EQ(group->read(property(prop_index::binning), 0).code(), ZYRAERR_NOTIMPLEMENT);
}

}  // namespace
}  // namespace zyra
