// The output-orientation group: an orientation that follows the readout direction.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

// Puts the new direction code straight into the command record, which tells the view nothing, so
// the group has to be raised before update_changedgroups rebuilds it. The orientation then moves
// from 1 to 2 with the code.
TEST(orientation_group, the_orientation_follows_the_readout_direction) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& orientation = f.property(pi::output_data_orientation);
  EXPECT_EQ(f.list(pi::output_data_orientation), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(orientation.get_value(), 1);
  f.view.commands().m_cmdTD.value().current = 2;
  f.view.m_changes.raise(prop_group::output_data);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_EQ(orientation.get_value(), 2);
}

}  // namespace
}  // namespace zyra::test
