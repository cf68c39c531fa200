// The binning and subarray group: the binnings offered outside the area readout, what a binning
// write sends, the fixed frame, and the subarray of a two-unit sensor split over its units.
#include <gtest/gtest.h>

#include "base/whole_number.h"
#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

// Raises every group and runs one update pass, so that lists and flags are worked out again from
// the values the command objects hold now. A failed ASSERT here returns from this helper only, and
// the calling test goes on.
void refresh(group_fixture& f) {
  f.view.m_changes.raise(every_prop_group);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
}

TEST(binning_group, the_binnings_of_the_pair_are_offered_outside_the_area_readout) {
  group_fixture f("Z50126-121");
  EXPECT_EQ(f.list(pi::binning), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(f.list(pi::binning_horz), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(f.list(pi::binning_independent), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(f.property(pi::binning).is_effective());
  EXPECT_FALSE(f.property(pi::binning_horz).is_effective());
  EXPECT_EQ(f.property(pi::binning).get_value(), 1);
  // Assigning the held value sends no command. The lists below follow it only because the refresh
  // runs the update, and 8 leaves binning 1 as the single choice in both lists.
  f.view.commands().m_cmdGM.value().current = 8;
  refresh(f);
  EXPECT_EQ(f.list(pi::binning), std::vector<int32_t>{1});
  EXPECT_EQ(f.list(pi::binning_vert), std::vector<int32_t>{1});
  EXPECT_FALSE(f.property(pi::binning).is_effective());
}

TEST(binning_group, a_pair_binned_alike_offers_no_binning_per_direction) {
  group_fixture f("Z50126-121", "1.00.00", [](xcmd2set& s) { s.m_cmdBG2.m_sameBinning = true; });
  EXPECT_EQ(f.list(pi::binning), (std::vector<int32_t>{1, 2}));
  for (uint32_t index : {pi::binning_horz, pi::binning_vert, pi::binning_independent}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(f.list(index).empty());
    EXPECT_FALSE(f.property(index).is_readable());
  }
  EXPECT_TRUE(f.property(pi::binning).is_effective());
}

TEST(binning_group, a_binning_write_sends_the_pair_once) {
  group_fixture f("Z50126-121");
  zyra_property& binning = f.property(pi::binning);
  ASSERT_TRUE(f.view.set_binning_property(binning, 0, 2).succeeded());
  // One write of 2 sets both directions in a single line. Only the first line heard is checked
  // here, so lines after it would not fail the test.
  EXPECT_EQ(f.heard().front(), "BG2,2");
  EXPECT_EQ(binning.get_value(), 2);
  // The mask picks bits 2, 10, 16 and 17, and all four must be raised by the write; other bits may
  // be set as well.
  EXPECT_EQ(f.view.m_changes.peek().values.value() & 0x30404u, 0x30404u);
  f.grabber.clear_lines();
  // The camera already holds the pair 2,2, so the same value again succeeds without a line.
  EXPECT_TRUE(f.view.set_binning_property(binning, 0, 2).succeeded());
  EXPECT_TRUE(f.heard().empty());
  f.camera.inject_on("BG", sim::gen2_line_fault::refused);
  EXPECT_EQ(f.view.set_binning_property(binning, 0, 1).code(), ZYRAERR_WRONGHANDSHAKE);
  // The property follows what the camera accepted, so the refused 1 leaves it at 2.
  EXPECT_EQ(binning.get_value(), 2);
}

TEST(binning_group, a_fixed_frame_is_the_whole_sensor) {
  group_fixture f("Z50190-2510SY04");
  EXPECT_EQ(f.list(pi::subarray_mode), std::vector<int32_t>{1});
  EXPECT_FALSE(f.property(pi::subarray_hsize).is_writable());
  EXPECT_EQ(f.property(pi::subarray_hsize).get_value(), 2048);
  EXPECT_EQ(f.property(pi::subarray_vsize).get_value(), 16);
  EXPECT_EQ(f.property(pi::subarray_vsize).get_aux_value(), 16);
}

TEST(binning_group, a_two_unit_subarray_is_split_over_its_units) {
  group_fixture f("Z50182-30-50A");
  zyra_property& hpos = f.property(pi::subarray_hpos);
  zyra_property& hsize = f.property(pi::subarray_hsize);
  // The rows index both elements, so the count has to be certain before the loop starts.
  ASSERT_EQ(hpos.elements().size(), 2u);
  struct row {
    int32_t position;
    // Each unit is 2048 wide, and positions in the second unit count from its own start. Position
    // 1000 with size 2000 gives the first unit 2048 - 1000 = 1048 and the second the remaining 952
    // from 0. Position 2500 lies wholly in the second unit, at 2500 - 2048 = 452, and leaves the
    // first with size 0.
    int32_t size;
    std::array<int32_t, 4> units;  // position and size of the first unit, then of the second
  } rows[] = {{1000, 2000, {1000, 1048, 0, 952}}, {2500, 1000, {0, 0, 452, 1000}}, {0, 4096, {0, 2048, 0, 2048}}};
  for (const row& each : rows) {
    // Only the parent properties are set; the update of the subarray group derives the elements
    // from them.
    hpos.set_value(each.position);
    hsize.set_value(each.size);
    f.view.m_changes.raise(prop_group::subarray);
    ASSERT_TRUE(f.view.update_changedgroups().succeeded());
    const std::array<int32_t, 4> units{
        truncated_int(hpos.elements()[0]->get_value()), truncated_int(hsize.elements()[0]->get_value()),
        truncated_int(hpos.elements()[1]->get_value()), truncated_int(hsize.elements()[1]->get_value())};
    EXPECT_EQ(units, each.units) << each.position << " " << each.size;
  }
}

// A written calibration region goes to both region commands as (start, end) pairs; regions out of
// order are refused, and the count goes back to what the camera has.
TEST(binning_group, calibration_regions_go_to_the_camera_in_order) {
  group_fixture f("Z6111-VE73720");
  ASSERT_TRUE(f.property(pi::calibrate_region_mode).is_writable());
  ASSERT_TRUE(f.view.set_binning_property(f.property(pi::calibrate_region_mode), 0, 2).succeeded());
  ASSERT_TRUE(f.view.set_binning_property(f.property(pi::calibrate_region_hsize), 0, 1000).succeeded());
  // The end is inclusive: start 0 and size 1000 give 0 + 1000 - 1 = 999, behind the count of 1.
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"OE1,0,999", "ES1,0,999"}));
  f.grabber.clear_lines();
  // A second region that starts inside the first.
  ASSERT_TRUE(f.view.set_binning_property(f.property(pi::calibrate_region_hpos + 1), 0, 500).succeeded());
  // Both writes succeed because the count is still 1 and the second region is not yet in force.
  // The order of the regions, 0 to 999 against 500 to 599, is judged when the count becomes 2.
  ASSERT_TRUE(f.view.set_binning_property(f.property(pi::calibrate_region_hsize + 1), 0, 100).succeeded());
  zyra_property& count = f.property(pi::number_of_calibrate_region);
  EXPECT_EQ(f.view.set_binning_property(count, 0, 2).code(), ZYRAERR_WRONGPROPERTYVALUE);
  EXPECT_EQ(count.get_value(), 1);
  // Nothing was sent since the lines were cleared: neither the two member writes nor the refused
  // count reached the camera.
  EXPECT_TRUE(f.heard().empty());
}

}  // namespace
}  // namespace zyra::test
