// The timing group: the line rate and speed with their frame rate and interval, their writes, and
// the rounding of a host's candidate onto the camera's grid.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

TEST(timing_group, the_line_rate_gives_the_frame_of_its_bundle) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& rate = f.property(pi::internal_line_rate);
  EXPECT_DOUBLE_EQ(rate.get_value(), 9583.333);
  EXPECT_DOUBLE_EQ(rate.get_min(), 333.333);  // binning 1
  EXPECT_DOUBLE_EQ(rate.get_max(), 9583.333);
  EXPECT_TRUE(rate.is_writable());
  EXPECT_DOUBLE_EQ(f.property(pi::internal_frame_interval).get_value(), 128 / 9583.333);
  EXPECT_DOUBLE_EQ(f.property(pi::internal_frame_rate).get_value(), 9583.333 / 128);
  EXPECT_DOUBLE_EQ(f.property(pi::internal_line_speed).get_value(), 9583.333 * 0.0002);
}

TEST(timing_group, a_written_rate_goes_down_onto_the_grid_and_is_read_back) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& rate = f.property(pi::internal_line_rate);
  ASSERT_TRUE(f.view.set_timing_property(rate, 0, 1000.0004).succeeded());
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"SS1000.0", "TL"}));
  EXPECT_DOUBLE_EQ(rate.get_value(), 1000);
  EXPECT_TRUE(f.view.m_changes.peek().values.has(prop_group::exposure));
  // A speed becomes the rate of its pitch.
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_timing_property(f.property(pi::internal_line_speed), 0, 0.5).succeeded());
  EXPECT_EQ(f.heard().front(), "SS2500.0");
  EXPECT_DOUBLE_EQ(f.property(pi::internal_line_speed).get_value(), 0.5);
  f.camera.inject_on("SS", sim::gen2_line_fault::refused);
  EXPECT_EQ(f.view.set_timing_property(rate, 0, 2000).code(), ZYRAERR_WRONGHANDSHAKE);
}

TEST(timing_group, queries_snap_round_and_step_on_the_rate_grid) {
  group_fixture f("Z50190-2510SY04");
  struct row {
    double candidate;
    uint32_t option;
    int32_t answer;
    double chosen;
  } rows[] = {
      {1000.0006, 0, ZYRA_OK, 1000.0},          {1000.0006, 0x80000000, ZYRA_OK, 1000.001},
      {1000.0005, 0x80000000, ZYRA_OK, 1000.0},  // midway: the snap
      {9583.5, 0x80000000, ZYRA_OK, 9583.333},   // no grid point above the ceiling
      {1000.0, 0x01000000, ZYRA_OK, 999.999},    // a positive step lowers the rate
      {1000.0, 0xFF000000, ZYRA_OK, 1000.001},  {333.333, 0x01000000, ZYRAERR_OUTOFRANGE, 333.333},
  };
  for (const row& each : rows) {
    double value = each.candidate;
    EXPECT_EQ(f.view.query_linerate(value, static_cast<int32_t>(each.option)).code(), each.answer)
        << each.candidate << " " << each.option;
    if (each.answer != ZYRA_OK) continue;
    EXPECT_NEAR(value, each.chosen, 1e-6) << each.candidate << " " << each.option;
  }
  double speed = 0.2000001;
  ASSERT_TRUE(f.view.query_linespeed(speed, 0).succeeded());
  EXPECT_NEAR(speed, 1000 * 0.0002, 1e-9);
}

TEST(timing_group, a_ceiling_below_the_floor_times_nothing) {
  group_fixture f("Z50206-900");
  xcmd2set& set = f.view.commands();
  ASSERT_TRUE(set.m_cmdTI4.is_present());
  set.m_cmdTI4.set_current({0, 3, 4, 2});  // the second pair of regions in use: table B, -1.0
  f.view.m_channelInfo.features = 0x01000000;
  f.view.m_changes.raise(every_prop_group);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_DOUBLE_EQ(f.property(pi::internal_line_rate).get_value(), -1.0);
  EXPECT_EQ(f.property(pi::internal_frame_interval).get_value(), 0);
  EXPECT_EQ(f.property(pi::internal_frame_rate).get_value(), 0);
}

}  // namespace
}  // namespace zyra::test
