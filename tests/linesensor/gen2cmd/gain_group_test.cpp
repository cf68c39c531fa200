// The gain group: the tap memories, contrast gain or per-tap gains, the real-time correction, and
// what their writes send.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

TEST(gain_group, the_tap_commands_give_memories_and_gains) {
  group_fixture f("Z50126-121");
  // Memory 0 is absent here although the next list has it: it can be selected but is not offered
  // as a place to store to.
  EXPECT_EQ(f.list(pi::store_tap_calib_data_to_memory), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(f.list(pi::tap_calib_data_memory), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(f.property(pi::number_of_tapcalib).get_value(), 6);
  // The tap gains are neighbouring property indexes counted from 0, so + 3 reaches the tap that
  // the command calls GT3.
  zyra_property& gain = f.property(pi::tapcalib_gain + 3);
  EXPECT_EQ(gain.get_max(), 63);
  ASSERT_TRUE(f.view.set_gain_property(gain, 0, 7).succeeded());
  EXPECT_EQ(f.heard(), std::vector<std::string>{"GT3,7"});
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_gain_property(gain, 0, 7).succeeded());  // the same gain again: nothing
  EXPECT_TRUE(f.heard().empty());
}

TEST(gain_group, a_fixed_tap_gives_one_contrast_gain_and_the_real_time_correction) {
  group_fixture f("Z50176-16");
  zyra_property& gain = f.property(pi::contrast_gain);
  EXPECT_EQ(gain.get_max(), 7);
  EXPECT_EQ(gain.get_value(), 4);
  EXPECT_EQ(f.list(pi::realtime_gain_correct_level), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(f.list(pi::realtime_gain_correct_interval), (std::vector<int32_t>{600, 1800, 3000, 6000, 9000, 12000}));
  EXPECT_EQ(f.property(pi::realtime_gain_correct_interval).get_value(), 1800);
  EXPECT_EQ(f.property(pi::number_of_realtime_gain_correct_region).get_max(), 4);
  ASSERT_TRUE(f.view.set_gain_property(gain, 0, 5).succeeded());
  ASSERT_TRUE(f.view.set_gain_property(f.property(pi::realtime_gain_correct_interval), 0, 600).succeeded());
  // The interval goes out divided by 60, so 600 becomes UI10.
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"GT16,5", "UI10"}));
  // The real-time correction on sends its spans and its level; a span beyond the columns refuses it.
  zyra_property& size = f.property(pi::realtime_gain_correct_region_hsize);
  // The size is put straight into the property; it is the later write of the mode that gathers the
  // spans and sends them.
  size.set_value(1024);
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_gain_property(f.property(pi::realtime_gain_correct_mode), 0, 2).succeeded());
  // UE carries four pairs of position and size, as many as the property allows regions. Only the
  // first is set, to 0 and 1024, and the unused pairs go out as zeros. The spans go before the
  // level.
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"UE0,1024,0,0,0,0,0,0", "RO1"}));
  f.property(pi::realtime_gain_correct_region_hpos).set_value(1536);
  // Back to off first, so that the refused write below is a real change and the last check can
  // show that a failure leaves the old mode in the property.
  f.property(pi::realtime_gain_correct_mode).set_value(1);
  EXPECT_EQ(f.view.set_gain_property(f.property(pi::realtime_gain_correct_mode), 0, 2).code(),
            ZYRAERR_INVALIDGAINREGIONS);
  EXPECT_EQ(f.property(pi::realtime_gain_correct_mode).get_value(), 1);
}

TEST(gain_group, the_three_value_gain_carries_the_tap_offset) {
  group_fixture f("Z50182-30-50A");
  zyra_property& gain = f.property(pi::tapcalib_gain + 3);
  // With two elements the second argument picks one: 1 is the gain and 2 the offset. Each write
  // sends both, taking the other from what is stored, hence 0 in the first line and the 9 repeated
  // in the second.
  ASSERT_EQ(gain.get_elementcount(), 2);
  ASSERT_TRUE(f.view.set_gain_property(gain, 2, 9).succeeded());  // the offset first
  ASSERT_TRUE(f.view.set_gain_property(gain, 1, 10).succeeded());
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"GT3,0,9", "GT3,10,9"}));
}

}  // namespace
}  // namespace zyra::test
