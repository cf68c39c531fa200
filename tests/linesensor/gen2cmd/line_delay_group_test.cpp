// The line-delay group: when the delay is offered, how a time becomes whole counts, and what
// switching it on sends.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

TEST(line_delay_group, a_time_rounds_up_to_whole_counts) {
  group_fixture f("Z6111-VE73720");
  const double u = 6.4e-7;
  EXPECT_EQ(f.view.time_to_counts(3.3 * u), 4);
  EXPECT_EQ(f.view.time_to_counts(3 * u + u / (1 << 24)), 3);
  EXPECT_EQ(f.view.time_to_counts(0), 0);
}

TEST(line_delay_group, the_delay_is_offered_and_switched_on_with_its_counts) {
  group_fixture f("Z6111-VE73720");
  zyra_property& control = f.property(pi::multi_line_sensor_linedelay_control);
  EXPECT_EQ(f.list(pi::multi_line_sensor_linedelay_control), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(control.get_value(), 1);
  zyra_property& time = f.property(pi::multi_line_sensor_linedelay_time);
  EXPECT_FALSE(time.is_effective());  // the delay is off
  // A time written while the delay is off is only rounded.
  const double u = 6.4e-7;
  ASSERT_TRUE(f.view.set_linedelay_property(time, 0, 3.3 * u).succeeded());
  EXPECT_TRUE(f.heard().empty());
  EXPECT_DOUBLE_EQ(time.get_value(), 4 * u);
  ASSERT_TRUE(f.view.set_linedelay_property(control, 0, 2).succeeded());
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"LD-4", "DF1"}));  // the distant focus the model starts with
  EXPECT_EQ(f.view.m_changes.peek().values.value() & 0x20010004u, 0x20010004u);
  // The synchronous readout offers no delay.
  f.view.commands().m_cmdTR.value().current = 1;
  f.view.m_changes.raise(prop_group::line_delay);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_EQ(f.list(pi::multi_line_sensor_linedelay_control), std::vector<int32_t>{1});
  EXPECT_EQ(f.view.set_linedelay_property(f.property(pi::sensor_mode), 0, 1).code(), ZYRAERR_NOTIMPLEMENT);
}

}  // namespace
}  // namespace zyra::test
