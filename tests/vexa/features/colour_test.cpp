// The colour group: the white-balance modes and temperatures the keyed levels offer, the level
// sent with the light-mode and matrix bits, a level read back, and the modes without a level.
#include "vexa/features/colour.h"

#include "small_groups_fixture.h"

namespace zyra {
namespace {

namespace wb = propvalue::whitebalance_mode;
// The type the fixture opens the camera as. The white balance is then worked through the level
// command and its keyed values.
constexpr int32_t k_keyedType = 37;

// Runs as the setup step of `open_as`. It gives the light-mode and matrix commands two letters
// each, standing at 'L' and 'F', so a test has to store 'H' or 'O' itself to see their bits in a
// level.
void colour_camera(vexa_camstate& c) {
  setup_test_camera(c);
  offer(c.m_cmdLMD, "LH", 'L');
  offer(c.m_cmdMTX, "FO", 'F');
}

struct colour : small_groups_view {
  colour() {
    open_as(k_keyedType, colour_camera);
    vexa_camstate& c = state();
    offer(c.m_cmdWBL_L, -1, 64, 0);
    // Each triple is a level with its key and subkey: 4 is key 3 with 5000, and 20 is key 4 with
    // preset 2. The levels are multiples of 4, which leaves the two lowest bits free for the light
    // mode and the matrix.
    for (auto [level, key, subkey] : {std::tuple{0, 1, 0}, {4, 3, 5000}, {8, 3, 3200}, {16, 4, 1}, {20, 4, 2}}) {
      c.set_keyedvalue(level, key, subkey);
    }
    // The levels are entered before the group's update, because the tests check the lists and
    // limits that this pass derives from them.
    group = std::make_unique<colour_group>(context());
    EXPECT_EQ(group->update(pass(prop_group::colour)).code(), ZYRA_OK);
  }
  zyra_property& mode() { return property(prop_index::whitebalance_mode); }
  zyra_property& temperature() { return property(prop_index::whitebalance_temperature); }
  std::unique_ptr<colour_group> group;
};

TEST_F(colour, the_keyed_levels_decide_the_modes_and_temperatures) {
  EXPECT_EQ(std::vector<int32_t>(mode().get_valuelist().begin(), mode().get_valuelist().end()),
            (std::vector<int32_t>{wb::flat, wb::temperature, wb::user_preset}));
  // The limits do not follow the order of entry: 5000 was entered first, yet 3200 is the minimum
  // and also the default.
  EXPECT_EQ(temperature().get_min(), 3200);
  EXPECT_EQ(temperature().get_max(), 5000);
  EXPECT_EQ(temperature().get_default(), 3200);
  EXPECT_TRUE(property(prop_index::whitebalance_user_preset).is_writable());
}

TEST_F(colour, a_temperature_goes_out_with_the_light_and_matrix_bits) {
  vexa_camstate& c = state();
  c.m_cmdLMD.store_value('H');
  c.m_cmdMTX.store_value('O');
  mode().set_value(wb::temperature);
  temperature().set_value(3200);
  const size_t before = mark();
  EXPECT_EQ(group->set(temperature(), 0, 5000).code(), ZYRA_OK);
  // 5000 belongs to level 4, and the letters 'H' and 'O' together add 3, which gives 7.
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"WBL L,7"});
  EXPECT_EQ(temperature().get_value(), 5000);
}

TEST_F(colour, a_level_read_back_shows_its_mode_and_preset) {
  // The level first changes in the simulated camera, then the query brings it into the state, and
  // only the update turns it into properties. 23 is level 20 plus the two low bits, so preset 2
  // shows.
  ASSERT_TRUE(camera.answer("WBL L,23").reply.has_value());
  ASSERT_EQ(view->commands().query_command(state().m_cmdWBL_L).code(), ZYRA_OK);
  EXPECT_EQ(group->update(pass(prop_group::colour)).code(), ZYRA_OK);
  EXPECT_EQ(mode().get_value(), wb::user_preset);
  EXPECT_EQ(property(prop_index::whitebalance_user_preset).get_value(), 2);
}

TEST_F(colour, auto_is_refused_and_a_temperature_in_flat_mode_is_only_kept) {
  mode().set_value(wb::flat);
  // Auto is put on the list by hand, so the refusal cannot come from the value being absent there.
  mode().add_listvalue(wb::auto_);
  const size_t before = mark();
  EXPECT_EQ(group->set(mode(), 0, wb::auto_).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(mode().get_value(), wb::flat);
  EXPECT_EQ(group->set(temperature(), 0, 5000).code(), ZYRA_OK);
  EXPECT_EQ(temperature().get_value(), 5000);
  EXPECT_TRUE(sent_since(before).empty());
}

TEST_F(colour, a_mode_the_camera_refuses_stays_as_it_was) {
  mode().set_value(wb::flat);
  // The fault meets the level command of the next set. The mode may change only after the camera
  // has accepted it, so flat must remain.
  camera.inject(0, sim::vexa_fault::cooling_error);
  EXPECT_EQ(group->set(mode(), 0, wb::user_preset).code(), ZYRAERR_COOLINGTROUBLE);
  EXPECT_EQ(mode().get_value(), wb::flat);
}

}  // namespace
}  // namespace zyra
