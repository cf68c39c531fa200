// The readout speed group: each kind's speed switch and the letters or numbers it sends, a request
// above the maximum, a model without a switch, the ultra speed's high dynamic range and the
// container mode's data type.
#include "vexa/features/readout_speed.h"

#include "small_groups_fixture.h"
#include "viewcore/legacy_tables.h"

namespace zyra {
namespace {

namespace oo = propvalue::off_on;

// Checks how a readout speed number from the host becomes a camera command, and how camera state
// becomes the speed shown. The kind stored in the camera state selects the switch, so a test sets
// it first, runs the group's update to refresh the property, and only then makes a request. Some
// kinds reach further than one command: they move the contrast gain and the high dynamic range,
// the view's data type, or the sensor's progressive readout. In those tests the connected
// properties and state are checked along with the sent texts.
void speed_camera(vexa_camstate& c) {
  setup_test_camera(c);
  offer(c.m_cmdSSP, "SMHU", 'S');
  offer(c.m_cmdTNS, 1, 4, 1);
}

struct readout_speed : small_groups_view {
  readout_speed() {
    open_as(k_testType, speed_camera);
    group = std::make_unique<readout_speed_group>(context());
  }
  zyra_property& speed() { return property(prop_index::readout_speed); }
  // The kind's attribute pass, then the host's request.
  result request(readout_speed_kind kind, double value) {
    state().m_readoutSpeedKind = kind;
    EXPECT_EQ(group->update(pass(prop_group::readout_speed)).code(), ZYRA_OK);
    return group->set(speed(), 0, value);
  }
  std::unique_ptr<readout_speed_group> group;
};

struct speed_case {
  const char* what;
  readout_speed_kind kind;
  double requested;
  std::vector<std::string> sent;
  double shown;
};

TEST_F(readout_speed, each_kind_sends_its_own_switch) {
  using rk = readout_speed_kind;
  // The same number means different things by kind: speed 2 sends H with two speeds, M with three
  // and TNS 4 with the numeric switch. A request for 5 is lowered to the maximum, so H goes out
  // and the host sees 3, not an error. Without a switch the value is only kept.
  const speed_case cases[] = {
      {"two speeds", rk::ssp_two_speed, 2, {"SSP H"}, 2},
      {"three speeds, above the maximum", rk::ssp_three_letters, 5, {"SSP H"}, 3},
      {"three speeds, the middle one", rk::ssp_three_speed, 2, {"SSP M"}, 2},
      {"TNS 1 and 4", rk::tns_one_or_four, 2, {"TNS 4"}, 2},
      {"no switch takes any valid speed", rk::none, 1, {}, 1},
  };
  for (const speed_case& each : cases) {
    SCOPED_TRACE(each.what);
    state().m_cmdSSP.store_value('S');
    state().m_cmdTNS.store_value(1);
    // The update of the previous case may have changed the limits or the access, so each case
    // starts again from a writable range of 1 to 3.
    speed().set_longrange(1, 3, 1);
    speed().set_attribute(prop_attr::readable | prop_attr::writable);
    const size_t before = mark();
    EXPECT_EQ(request(each.kind, each.requested).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
    EXPECT_EQ(speed().get_value(), each.shown);
  }
}

TEST_F(readout_speed, a_read_only_switch_offers_the_slow_speed_only) {
  // Without write access the switch cannot leave its present speed, so the update has to lower the
  // maximum to 1.
  state().m_cmdSSP.m_state.clear(cmd_state::writable);
  state().m_readoutSpeedKind = readout_speed_kind::ssp_two_speed;
  EXPECT_EQ(group->update(pass(prop_group::readout_speed)).code(), ZYRA_OK);
  EXPECT_EQ(speed().get_max(), 1);
}

TEST_F(readout_speed, tns_other_than_four_reads_as_the_first_speed) {
  state().m_readoutSpeedKind = readout_speed_kind::tns_one_or_four;
  // Only 4 counts as the second speed. The values 2 and 3 lie within the command's range but are
  // not used by this kind, and they show as 1.
  for (auto [tns, shown] : {std::pair{1, 1}, {2, 1}, {3, 1}, {4, 2}}) {
    state().m_cmdTNS.store_value(tns);
    EXPECT_EQ(group->update(pass(prop_group::readout_speed)).code(), ZYRA_OK);
    EXPECT_EQ(speed().get_value(), shown) << tns;
  }
}

// The amplifier kind and its gain commands are set up on top of the plain speed camera, and they
// have to be there when the view opens.
void amplifier_camera(vexa_camstate& c) {
  speed_camera(c);
  c.m_readoutSpeedKind = readout_speed_kind::amplifier_speeds;
  offer(c.m_cmdASL, "GN", 'G');
  offer(c.m_cmdCEG, 0, 255, 5);
  c.m_cmdSSP.store_value('H');
}

TEST_F(readout_speed, the_ultra_speed_leaves_and_gives_back_the_high_dynamic_range) {
  // The fixture has already opened a view with the plain speed setup. It is closed and released
  // first, and the group is made anew so that it works on the second view's context.
  view->close(false).ignore();
  view.reset();
  open_as(k_testType, amplifier_camera);
  group = std::make_unique<readout_speed_group>(context());
  zyra_property& hdr = property(prop_index::high_dynamic_range_mode);
  zyra_property& gain = property(prop_index::contrast_gain);
  hdr.set_value(oo::on, 0, true);
  gain.set_value(5, 0, true);
  EXPECT_EQ(group->update(pass(prop_group::readout_speed)).code(), ZYRA_OK);
  ASSERT_TRUE(speed().is_writable());
  state().m_cmdCEG.store_value(0);  // the high dynamic range runs at code 0
  size_t before = mark();
  EXPECT_EQ(group->set(speed(), 0, 3).code(), ZYRA_OK);
  // Leaving the high dynamic range for speed 3 restores the contrast gain the host had set, here
  // 5, after the speed command.
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"SSP U", "CEG 5"}));
  EXPECT_EQ(hdr.get_value(), oo::off);
  // A code other than 0 is stored so that the CEG 0 expected below is a real change made by the
  // return to speed 2.
  state().m_cmdCEG.store_value(7);
  hdr.set_value(oo::on, 0, true);
  before = mark();
  EXPECT_EQ(group->set(speed(), 0, 2).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"SSP H", "CEG 0"}));
  EXPECT_EQ(hdr.get_value(), oo::on);
}

TEST_F(readout_speed, the_second_container_table_follows_the_scan_speed_in_its_data_type) {
  state().m_containerMode = container_mode::second_table;
  speed().set_longrange(1, 2, 1);
  EXPECT_EQ(request(readout_speed_kind::ssp_two_speed_containers, 2).code(), ZYRA_OK);
  // The faster speed selects 8-bit data and the slower one 16-bit data. Going to 2 and back to 1
  // shows that the type follows in both directions.
  EXPECT_EQ(view->m_datatype, legacy_datatype::mono8);
  EXPECT_EQ(request(readout_speed_kind::ssp_two_speed_containers, 1).code(), ZYRA_OK);
  EXPECT_EQ(view->m_datatype, legacy_datatype::mono16);
}

TEST_F(readout_speed, the_progressive_mode_switches_between_its_two_readouts) {
  vexa_camstate& c = state();
  offer(c.m_cmdAMD, "NLD", 'L');
  c.m_areaOptionBits.set(area_option::amd_d_geometry);
  property(prop_index::sensor_mode).add_listvalue(12);  // PROGRESSIVE, beside the test camera's own modes
  property(prop_index::sensor_mode).set_value(12, 0, true);
  // The view is marked as opening for the length of this request only; the flag is cleared before
  // the results are checked.
  view->m_opening = true;
  EXPECT_EQ(request(readout_speed_kind::progressive_form, 2).code(), ZYRA_OK);
  view->m_opening = false;
  EXPECT_EQ(c.m_progressiveVariant, 2);
  EXPECT_EQ(c.m_cmdAMD.get_value(), 'D');
  EXPECT_EQ(speed().get_value(), 2);
  // Outside the progressive mode the speed is the scan speed again.
  property(prop_index::sensor_mode).set_value(1, 0, true);
  c.m_cmdSSP.store_value('S');
  const size_t before = mark();
  EXPECT_EQ(request(readout_speed_kind::progressive_form, 2).code(), ZYRA_OK);
  // The same request now sends a plain speed command, and the progressive variant keeps the 2
  // chosen earlier.
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"SSP H"});
  EXPECT_EQ(c.m_progressiveVariant, 2);
}

TEST_F(readout_speed, a_progressive_form_whose_region_the_camera_refuses_goes_back) {
  vexa_camstate& c = state();
  offer(c.m_cmdAMD, "NLD", 'L');
  c.m_areaOptionBits.set(area_option::amd_d_geometry);
  // The vertical region goes out as the window command's default, which this camera does not know.
  constexpr int32_t k_defaultWindowClass = 9;
  c.m_vsubarrayClass = k_defaultWindowClass;
  offer(c.m_cmdSVO, 0, 100, 0);
  // The stored offset differs from the 0 the new form needs, so the change of form has a region
  // command to send.
  c.m_cmdSVO.store_value(5);
  property(prop_index::sensor_mode).add_listvalue(12);  // PROGRESSIVE, beside the test camera's own modes
  property(prop_index::sensor_mode).set_value(12, 0, true);
  c.m_readoutSpeedKind = readout_speed_kind::progressive_form;
  view->m_opening = true;
  ASSERT_EQ(group->update(pass(prop_group::readout_speed)).code(), ZYRA_OK);
  view->m_opening = false;
  const size_t before = mark();
  EXPECT_TRUE(group->set(speed(), 0, 2).failed());
  const std::vector<std::string> sent = sent_since(before);
  // The size is checked first because the second element is read below. Only the first two
  // commands and the last are fixed; what lies between them is left open.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), "AMD D");
  EXPECT_EQ(sent[1], "SVO 0");
  // After the region is refused the old form is sent again as the last command. Variant, AMD and
  // the shown speed must all be back at their first values, or the host would see a form the
  // camera is not in.
  EXPECT_EQ(sent.back(), "AMD L");
  EXPECT_EQ(c.m_progressiveVariant, 1);
  EXPECT_EQ(c.m_cmdAMD.get_value(), 'L');
  EXPECT_EQ(speed().get_value(), 1);
}

}  // namespace
}  // namespace zyra
