// The temperature group: the target a cooler kind shows, the cooler's status letters, the
// temperature's command and the cooler and fan a kind does not have.
#include "vexa/features/temperature.h"

#include "small_groups_fixture.h"

namespace zyra {
namespace {

// The target cases rely on the numbers given to "TST" here: a minimum of -100 and a default of
// -60. The cooler kind set last is one without a controllable fan, which the refusal test starts
// from.
void cooled_camera(vexa_camstate& c) {
  setup_test_camera(c);
  c.m_cmdTMP.set_supported();
  c.m_cmdTMP.set_range(-100, 50, 0.1);
  offer(c.m_cmdTST, -100, 50, -60);
  offer(c.m_cmdCSW, "FOM", 'O');
  offer(c.m_cmdFAN, "FO", 'O');
  offer(c.m_cmdCSS, "FPRWAE", 'R');
  c.m_coolerKind = cooler_kind::csw_cooler;
}

struct temperature : small_groups_view {
  temperature() {
    open_as(k_testType, cooled_camera);
    group = std::make_unique<temperature_group>(context());
  }
  std::unique_ptr<temperature_group> group;
};

// The fields csw and tst are what the command objects hold before the update, and shown is the
// target expected after it.
struct target_case {
  const char* what;
  cooler_kind kind;
  const char* letters;  // what "CSW" allows
  char csw;
  int32_t tst;
  double shown;
};

TEST_F(temperature, the_target_shows_what_the_cooler_kind_says) {
  // The stored targets -30, -25 and -35 differ from the minimum -100 and the default -60, so the
  // value shown tells which of the three was taken. 'M' leads to the minimum on kinds 3 and 7 but
  // is ignored on kind 1, and running kinds 6 and 7 show the default in place of the stored
  // target.
  const target_case cases[] = {
      {"kind 7 at full power", cooler_kind::csw_target_default, "FOM", 'M', -30, -100},
      {"kind 7 running: the TST default", cooler_kind::csw_target_default, "FOM", 'O', -30, -60},
      {"kind 6 running", cooler_kind::csw_and_fan, "FOM", 'O', -30, -60},
      {"kind 3 at full power: the TST minimum", cooler_kind::csw_cooler, "FOM", 'M', -30, -100},
      {"kind 3 running", cooler_kind::csw_cooler, "FOM", 'O', -30, -30},
      {"kind 4 without 'M' keeps TST", cooler_kind::csw_cooler_b, "FO", 'O', -25, -25},
      {"kind 1 keeps TST", cooler_kind::fan_only, "FOM", 'M', -35, -35},
  };
  for (const target_case& each : cases) {
    SCOPED_TRACE(each.what);
    vexa_camstate& c = state();
    c.m_coolerKind = each.kind;
    // Without this the 'M' of an earlier case would still be allowed in the "FO" case.
    c.m_cmdCSW.clear_letters();
    c.m_cmdCSW.allow_letters(each.letters);
    c.m_cmdCSW.store_value(each.csw);
    c.m_cmdTST.store_value(each.tst);
    EXPECT_EQ(group->update(pass(prop_group::temperature)).code(), ZYRA_OK);
    EXPECT_EQ(property(prop_index::sensor_temperature_target).get_value(), each.shown);
  }
}

TEST_F(temperature, every_status_letter_shows_the_value_it_offers) {
  namespace cs = propvalue::sensor_cooler_status;
  // The update fills the value list that is checked next, so it has to come first.
  ASSERT_EQ(group->update(pass(prop_group::temperature)).code(), ZYRA_OK);
  // The list is compared in order, and that order is not the one in which the letters were
  // offered.
  const std::span<const int32_t> offered = property(prop_index::sensor_cooler_status).get_valuelist();
  EXPECT_EQ(std::vector<int32_t>(offered.begin(), offered.end()),
            (std::vector<int32_t>{cs::error1, cs::off, cs::ready, cs::busy, cs::always, cs::warning}));
  const std::pair<char, int32_t> letters[] = {{'F', cs::off},    {'P', cs::busy},    {'R', cs::ready},
                                              {'A', cs::always}, {'W', cs::warning}, {'E', cs::error1}};
  zyra_property& status = property(prop_index::sensor_cooler_status);
  for (auto [letter, shown] : letters) {
    SCOPED_TRACE(letter);
    // This changes the letter inside the simulated camera, and the read below has to fetch it:
    // after "CSS P", for example, the status must turn to busy.
    ASSERT_EQ(camera.answer(std::string("CSS ") + letter).reply.has_value(), true);
    EXPECT_EQ(group->read(status, 0).code(), ZYRA_OK);
    EXPECT_EQ(status.get_value(), shown);
  }
}

TEST_F(temperature, the_temperature_comes_from_tmh_without_tmp) {
  vexa_camstate& c = state();
  // Only the readable flag is taken away, which is enough to make the group turn to "TMH".
  c.m_cmdTMP.m_state.clear(cmd_state::readable);
  c.m_cmdTMH.set_supported();
  zyra_property& temperature = property(prop_index::sensor_temperature);
  const size_t before = mark();
  EXPECT_EQ(group->read(temperature, 0).code(), ZYRA_OK);
  // One query goes out, so "TMP" is not tried first.
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"?TMH"});
  EXPECT_DOUBLE_EQ(temperature.get_value(), 35.5);
  c.m_cmdTMH.m_state.clear(cmd_state::readable);
  // With neither command readable there is no source for a temperature, and the read fails.
  EXPECT_EQ(group->read(temperature, 0).code(), ZYRAERR_UNREACH);
}

TEST_F(temperature, a_fan_or_cooler_the_kind_lacks_is_refused_unsent) {
  zyra_property& fan = property(prop_index::sensor_cooler_fan);
  // The fan is made writable by hand, so the refusal below comes from the cooler kind and not from
  // a read-only property.
  fan.set_attribute(prop_attr::readable | prop_attr::writable);
  fan.set_valuelist(std::vector<int32_t>{1, 2});
  const size_t before = mark();
  EXPECT_EQ(group->set(fan, 0, propvalue::off_on::off).code(), ZYRAERR_UNREACH);
  // The roles are now swapped: this kind has a fan but no cooler.
  state().m_coolerKind = cooler_kind::fan_only;
  zyra_property& cooler = property(prop_index::sensor_cooler);
  cooler.set_attribute(prop_attr::readable | prop_attr::writable);
  EXPECT_EQ(group->set(cooler, 0, propvalue::sensor_cooler::off).code(), ZYRAERR_UNREACH);
  // The mark was taken before both refusals, so this covers the two of them.
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(group->set(fan, 0, propvalue::off_on::off).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"FAN F"});
}

TEST_F(temperature, a_camera_without_an_em_table_hands_out_no_array) {
  int32_t kind = 0;
  void* pointer = nullptr;
  int32_t count = 0;
  // The answer is an error, not a success with a null pointer and a count of 0.
  EXPECT_EQ(view->get_propertyarray(prop_id::sensitivity, kind, pointer, count).code(), ZYRAERR_INVALIDPROPERTY);
}

}  // namespace
}  // namespace zyra
