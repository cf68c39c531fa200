// The mechanical shutter and light mode groups: the shutter's two command forms, a refused shutter
// keeping its position, and a light mode that carries into the white-balance level.
#include "vexa/features/shutter_and_light.h"

#include "small_groups_fixture.h"

namespace zyra {
namespace {

namespace ms = propvalue::mechanical_shutter;

// ASH is not offered here, so the tests move the shutter through ACT until one of them offers ASH
// itself. ACT starts at I, which the property shows as the automatic position.
void shutter_camera(vexa_camstate& c) {
  setup_test_camera(c);
  offer(c.m_cmdACT, "IDOS", 'I');
  offer(c.m_cmdLMD, "LH", 'L');
  offer(c.m_cmdMTX, "FO", 'F');
}

// The view has to be open before the groups are made, because context() is taken from it. The
// groups are members of the derived struct, so they are destroyed before the base destructor
// closes the view.
struct shutter_and_light : small_groups_view {
  shutter_and_light() {
    open_as(k_testType, shutter_camera);
    shutter = std::make_unique<shutter_group>(context());
    light = std::make_unique<light_mode_group>(context());
  }
  zyra_property& shutter_property() { return property(prop_index::mechanical_shutter); }
  std::unique_ptr<shutter_group> shutter;
  std::unique_ptr<light_mode_group> light;
};

// The four letters IDOS give three positions, because S adds none to the value list.
TEST_F(shutter_and_light, act_offers_the_positions_it_allows_and_sends_them) {
  zyra_property& position = shutter_property();
  EXPECT_EQ(std::vector<int32_t>(position.get_valuelist().begin(), position.get_valuelist().end()),
            (std::vector<int32_t>{ms::auto_, ms::close, ms::open}));
  EXPECT_EQ(position.get_value(), ms::auto_);
  const size_t before = mark();
  EXPECT_EQ(shutter->set(position, 0, ms::open).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"ACT O"});
  EXPECT_EQ(position.get_value(), ms::open);
}

TEST_F(shutter_and_light, a_running_acquisition_only_keeps_the_position) {
  // With S held, set() sends nothing and returns OK, yet the property takes the new position.
  state().m_cmdACT.store_value('S');
  const size_t before = mark();
  EXPECT_EQ(shutter->set(shutter_property(), 0, ms::close).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(shutter_property().get_value(), ms::close);
}

TEST_F(shutter_and_light, a_refused_shutter_keeps_its_position_and_says_why) {
  // The second pass offers ASH as well; ACT stays offered, but set() then sends the ASH form.
  for (bool through_ash : {false, true}) {
    SCOPED_TRACE(through_ash ? "ASH" : "ACT");
    if (through_ash) offer(state().m_cmdASH, "ACO", 'A');
    zyra_property& position = shutter_property();
    // Both passes start from auto_, so the last check can tell a kept position from one that moved
    // to open. The log holds one send, so this fault is not tried again.
    position.set_value(ms::auto_);
    camera.inject(0, sim::vexa_fault::cooling_error);
    const size_t before = mark();
    EXPECT_EQ(shutter->set(position, 0, ms::open).code(), ZYRAERR_COOLINGTROUBLE);
    EXPECT_EQ(sent_since(before), std::vector<std::string>{through_ash ? "ASH O" : "ACT O"});
    EXPECT_EQ(position.get_value(), ms::auto_);
  }
}

TEST_F(shutter_and_light, a_camera_that_only_runs_keeps_the_catalogue_attributes) {
  vexa_camstate& c = state();
  // With D and O gone, update() has to leave alone the attribute and the empty list that are set
  // by hand below.
  c.m_cmdACT.clear_letters();
  c.m_cmdACT.allow_letters("IS");
  zyra_property& position = shutter_property();
  position.set_attribute(prop_attr::readable);
  position.clear_valuelist();
  view->m_opening = true;
  EXPECT_EQ(shutter->update(pass(prop_group::mechanical_shutter)).code(), ZYRA_OK);
  view->m_opening = false;
  EXPECT_FALSE(position.is_writable());
  EXPECT_TRUE(position.get_valuelist().empty());
  EXPECT_EQ(position.get_value(), ms::auto_);
}

TEST_F(shutter_and_light, a_light_mode_change_resends_the_white_balance_level) {
  vexa_camstate& c = state();
  offer(c.m_cmdWBL_L, -1, 64, 0);
  c.set_keyedvalue(0, 1, 0);
  property(prop_index::whitebalance_mode).set_value(propvalue::whitebalance_mode::flat);
  zyra_property& mode = property(prop_index::light_mode);
  const size_t before = mark();
  EXPECT_EQ(light->set(mode, 0, propvalue::light_mode::high_light).code(), ZYRA_OK);
  // One set() sends both commands, the light mode first and the level after it.
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"LMD H", "WBL L,2"}));
  EXPECT_EQ(mode.get_value(), propvalue::light_mode::high_light);
}

TEST_F(shutter_and_light, a_light_mode_letter_without_a_row_is_no_value) {
  zyra_property& mode = property(prop_index::light_mode);
  EXPECT_EQ(light->read(mode, 0).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_value(), propvalue::light_mode::low_light);
  state().m_cmdLMD.allow_letters("X");
  // The letter goes straight into the simulated camera, past the view, so the read must fetch it
  // from there to report high_light.
  ASSERT_TRUE(camera.answer("LMD H").reply.has_value());
  EXPECT_EQ(light->read(mode, 0).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_value(), propvalue::light_mode::high_light);
  // A property of another group is refused with an error.
  EXPECT_EQ(light->read(property(prop_index::binning), 0).code(), ZYRAERR_INVALIDPROPERTY);
}

}  // namespace
}  // namespace zyra
