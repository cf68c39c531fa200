// The correction group: what the calibration commands offer per model, the memories the data
// table allows, and the writes of the switches, memories, samples and lookup table.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

TEST(correction_group, code_308_offers_the_target_method_only) {
  group_fixture f("Z6111-VE73720");
  EXPECT_EQ(f.list(pi::shading_calib_method), std::vector<int32_t>{3});
  // With a single method in the list there is nothing to choose, so the property is read-only and
  // shows that method.
  EXPECT_FALSE(f.property(pi::shading_calib_method).is_writable());
  EXPECT_EQ(f.property(pi::shading_calib_method).get_value(), 3);
  EXPECT_EQ(f.property(pi::shading_calib_target).get_min(), 512);
  // 16383 is 2^14 - 1, the top value of this model's 14 output bits.
  EXPECT_EQ(f.property(pi::shading_calib_target).get_value(), 16383);
  EXPECT_EQ(f.list(pi::subtract_data_status), (std::vector<int32_t>{1, 4}));
}

TEST(correction_group, the_lower_target_of_one_model_is_offered_beside_its_own) {
  group_fixture f("Z50126-321", "3.00.00");
  EXPECT_EQ(f.list(pi::shading_calib_method), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(f.list(pi::shading_calib_target_min), (std::vector<int32_t>{32, 1024}));
  EXPECT_EQ(f.property(pi::shading_calib_target_min).get_value(), 1024);
  // The minimum of the target equals the selected 1024, not the lower 32 that is also on offer.
  EXPECT_EQ(f.property(pi::shading_calib_target).get_min(), 1024);
}

TEST(correction_group, the_memories_follow_the_data_table) {
  group_fixture f("Z50190-2510SY04");
  // The table as the camera reports it for memories 0 to 3; an entry of 5 holds nothing.
  xcmd2set& s = f.view.commands();
  // An index equal to count() lies past the last memory and makes the reply count as the whole
  // table, not as one entry.
  s.m_cmdFC.m_index = s.m_cmdFC.count();
  ASSERT_TRUE(s.m_cmdFC.parse_reply("0,1,5,3,0,0,0,0,0,0,0,0,0,0,0,0").succeeded());
  f.view.m_opening = true;
  // Parsing changes the command only. The property lists are rebuilt when the group is raised and
  // then updated.
  f.view.m_changes.raise(prop_group::corrections);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  f.view.m_opening = false;
  // Entry 1 is subtraction data alone and 3 is both kinds, so memories 1 and 3 can subtract while
  // only memory 3 can shade.
  EXPECT_EQ(f.list(pi::subtract_image_memory), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(f.list(pi::shading_data_memory), std::vector<int32_t>{3});
  EXPECT_EQ(f.list(pi::shading_calib_samples).back(), 2048);
  EXPECT_EQ(f.property(pi::shading_calib_samples).get_value(), 64);
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.set_correction_property(f.property(pi::shading_calib_samples), 0, 128).succeeded());
  // The count is sent as a power of two: 128 = 2^7 goes out as 7.
  EXPECT_EQ(f.heard(), std::vector<std::string>{"JS0,0,7"});
}

// Only 1, 2 and 3 name data the camera holds; any other status holds none.
TEST(correction_group, a_data_state_outside_the_four_states_holds_no_data) {
  struct row {
    const char* state;
    int32_t subtract;
    int32_t shading;
  };
  // 5 and 7 contain the bits of valid states but still hold no data, so the state is compared as a
  // whole number and not bit by bit.
  for (const row& r : {row{"3", 2, 2}, row{"5", 1, 1}, row{"7", 1, 1}, row{"-1", 1, 1}}) {
    SCOPED_TRACE(r.state);
    group_fixture f("Z50160-501");
    f.camera.set_start_value("QF", r.state);
    // The new start value is known to the camera only. The stale mark makes the update ask QF
    // again and not use the value read earlier.
    f.view.commands().m_cmdQF.m_status.set(cmd2_status::stale);
    f.view.m_changes.raise(prop_group::corrections);
    ASSERT_TRUE(f.view.update_changedgroups().succeeded());
    EXPECT_EQ(f.property(pi::subtract_data_status).get_value(), r.subtract);
    EXPECT_EQ(f.property(pi::shading_calib_data_status).get_value(), r.shading);
  }
}

TEST(correction_group, subtraction_without_data_loads_the_memory_and_stays_off) {
  group_fixture f("Z50160-501");
  zyra_property& subtract = f.property(pi::subtract);
  ASSERT_TRUE(subtract.is_writable());
  EXPECT_TRUE(f.view.set_correction_property(subtract, 0, 1).succeeded());  // its value already
  EXPECT_TRUE(f.heard().empty());
  f.camera.set_start_value("QF", "2");  // shading data only
  // The memory is loaded first and the state read after that. State 2 has no subtraction data, so
  // the call fails and the property stays at 1, while the group stays raised for the next update.
  EXPECT_EQ(f.view.set_correction_property(subtract, 0, 2).code(), ZYRAERR_NOCORRECTIONDATA);
  EXPECT_EQ(f.heard().front(), "CL0,1");
  EXPECT_EQ(subtract.get_value(), 1);
  EXPECT_TRUE(f.view.m_changes.peek().values.has(prop_group::corrections));
}

TEST(correction_group, the_lookup_mode_goes_to_lt) {
  group_fixture f("Z50190-2510SY04");
  zyra_property& lut = f.property(pi::intensity_lut_mode);
  ASSERT_TRUE(f.view.set_intensitylut(&lut, 2).succeeded());
  // The property value 2 goes out as 1, so the camera's number is one lower here.
  EXPECT_EQ(f.heard(), std::vector<std::string>{"LT1"});
  EXPECT_EQ(f.view.set_intensitylut(&f.property(pi::intensity_lut_white_clip), 1).code(), ZYRAERR_NOTWRITABLE);
  EXPECT_EQ(f.view.reread_correction_status(&lut).code(), ZYRAERR_NOTSUPPORT);
}

}  // namespace
}  // namespace zyra::test
