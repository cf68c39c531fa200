// The trigger and exposure groups: the trigger choices of the line-rate modes, what a trigger
// write sends, and the exposure as a line period or an area rate, with its rounding.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;
namespace source = propvalue::trigger_source;

TEST(trigger_group, the_line_rate_modes_decide_the_trigger_choices) {
  group_fixture tdi("Z50126-121");  // modes {1, 2}
  EXPECT_EQ(tdi.list(pi::trigger_source), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(tdi.list(pi::trigger_active), std::vector<int32_t>{3});
  EXPECT_FALSE(tdi.property(pi::trigger_active).is_writable());
  EXPECT_EQ(tdi.list(pi::trigger_enable_active), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(tdi.property(pi::trigger_polarity).get_value(), 1);
  group_fixture internal("Z50190-2510SY04");  // mode {1} only
  zyra_property& trigger = internal.property(pi::trigger_source);
  EXPECT_EQ(internal.list(pi::trigger_source), std::vector<int32_t>{1});
  EXPECT_FALSE(trigger.is_writable());
  EXPECT_EQ(trigger.get_aux_value(), source::internal);
}

TEST(trigger_group, a_source_write_sends_the_line_rate_with_its_mode) {
  group_fixture f("Z50176-16");
  xcmd2set& s = f.view.commands();
  ASSERT_TRUE(f.view.transport().set_command_choice(s.m_cmdSS, 1, 166.667).succeeded());
  f.view.m_changes.raise(every_prop_group);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  f.grabber.clear_lines();
  zyra_property& trigger = f.property(pi::trigger_source);
  ASSERT_TRUE(f.view.set_trigger_property(trigger, 0, source::external).succeeded());
  EXPECT_EQ(f.heard(), std::vector<std::string>{"SS0.0"});
  EXPECT_EQ(f.view.m_changes.peek().values.value() & 0x10006u, 0x10006u);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_EQ(trigger.get_value(), source::external);
  EXPECT_EQ(f.property(pi::trigger_active).get_value(), propvalue::trigger_active::syncreadout);
  // Back to internal below 167 lines a second: the whole number is below the rate's floor.
  ASSERT_TRUE(f.view.set_trigger_property(trigger, 0, source::internal).succeeded());
  EXPECT_EQ(f.heard().back(), "SS166.667");
  // The enable input is a `GM` code and changes no group.
  f.view.m_changes.take(false);
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_trigger_property(f.property(pi::trigger_enable_active), 0, 4).succeeded());
  EXPECT_EQ(f.heard(), std::vector<std::string>{"GM18"});
  EXPECT_TRUE(f.view.m_changes.peek().values.none());
}

TEST(exposure_group, an_exposure_is_a_line_period_in_the_line_modes) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& exposure = f.property(pi::exposure_time);
  EXPECT_DOUBLE_EQ(exposure.get_value(), 1 / 9583.333);
  ASSERT_TRUE(f.view.set_exposure_property(exposure, 0, 0.001).succeeded());
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"SS1000.0", "TL"}));
  EXPECT_DOUBLE_EQ(exposure.get_value(), 0.001);
  // A refused line rate is answered, and the exposure shows what the camera keeps.
  f.camera.inject_on("SS", sim::gen2_line_fault::refused);
  EXPECT_EQ(f.view.set_exposure_property(exposure, 0, 0.002).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_DOUBLE_EQ(exposure.get_value(), 0.001);
  EXPECT_TRUE(f.view.m_changes.peek().values.has(prop_group::timing));
}

TEST(exposure_group, an_area_exposure_sets_the_area_rate) {
  group_fixture f("Z50190-2510SY04");
  f.view.commands().m_cmdGM.value().current = 8;
  f.view.m_changes.raise(every_prop_group);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  zyra_property& exposure = f.property(pi::exposure_time);
  EXPECT_DOUBLE_EQ(exposure.get_value(), 1.0 / 600);
  EXPECT_DOUBLE_EQ(exposure.get_max(), 1 / 166.667);
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_exposure_property(exposure, 0, 0.002).succeeded());
  // The area rate on its grid from the minimum: 166.667 + floor(333.333 / 0.001) x 0.001 in doubles.
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"AE499.999", "AQ"}));
  EXPECT_DOUBLE_EQ(exposure.get_value(), 1 / 499.999);
}

TEST(exposure_group, queries_snap_to_the_exposure_grid) {
  group_fixture f("Z50190-2510SY04");
  // Line rates on a grid of 0.001 lines/s: exposures of 1 / (k x 0.001).
  const double upper = 1 / 1000.0;
  const double lower = 1 / 1000.001;
  struct row {
    double candidate;
    uint32_t option;
    int32_t answer;
    double chosen;
  } rows[] = {
      {upper, 0, ZYRA_OK, upper},
      {upper - (upper - lower) * 0.49, 0x80000000, ZYRA_OK, upper},
      {lower + (upper - lower) / 4, 0x80000000, ZYRA_OK, lower},
      {upper, 0x01000000, ZYRA_OK, 1 / 999.999},  // a step lengthens the exposure
      {1 / 333.333, 0x01000000, ZYRAERR_OUTOFRANGE, 0},
      {1.0, 0, ZYRA_OK, 1 / 333.333},  // beyond the range: its end
  };
  for (const row& each : rows) {
    double value = each.candidate;
    EXPECT_EQ(f.view.query_exposuretime(value, static_cast<int32_t>(each.option)).code(), each.answer)
        << each.candidate << " " << each.option;
    if (each.answer != ZYRA_OK) continue;
    EXPECT_NEAR(value, each.chosen, 1e-12) << each.candidate << " " << each.option;
  }
}

}  // namespace
}  // namespace zyra::test
