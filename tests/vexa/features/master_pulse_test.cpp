// The master pulse group: the interval in clock counts or whole microseconds, the held generator,
// the change masks a mode change raises, and the mode read back from "PMD".
#include "vexa/features/master_pulse.h"

#include "small_groups_fixture.h"

namespace zyra {
namespace {

namespace mp = propvalue::master_pulse_mode;

// Drives the master pulse group against a simulated camera and compares the command texts that go
// out with the values the host's properties then show. The setup function runs while the view
// opens, and the group is then built over that view's context, so a test can change the camera
// state directly and the group sees it on its next call. The tests call set or read on the group
// itself. Where the traffic matters, a mark is taken just before the call, so commands from the
// preparation stay out of the comparison.
void pulse_camera(vexa_camstate& c) {
  setup_test_camera(c);
  c.m_featureOptions.set(feature_option::esc_p_master_pulse);
  offer(c.m_cmdPMD, "NSB", 'N');
  offer(c.m_cmdPSC, "MI", 'M');
  offer(c.m_cmdPGI, 1, 10000000, 100);
  offer(c.m_cmdPGN, 1, 1000, 1);
  offer(c.m_cmdESC, "IBP", 'I');
  c.m_timingClock = 1e6;
}

// The camera has to be open before the group is made, since the group is constructed from the
// context of the opened view.
struct master_pulse : small_groups_view {
  master_pulse() {
    open_as(k_testType, pulse_camera);
    group = std::make_unique<master_pulse_group>(context());
  }
  std::unique_ptr<master_pulse_group> group;
};

struct interval_case {
  const char* what;
  bool clock_counts;
  double clock;
  double seconds;
  const char* sent;
};

TEST_F(master_pulse, the_interval_goes_out_in_counts_of_its_command) {
  // With a clock the count is seconds times clock: 0.0015 s at 25 MHz is 37500, and 1.5 counts at
  // 1 MHz become 2. Without it the unit is the microsecond: 1500.02 us exceeds a whole number by
  // 0.02 and becomes 1501, while 150.005 us exceeds it by only 0.005 and becomes 150.
  const interval_case cases[] = {
      {"clock counts round up", true, 2.5e7, 0.0015, "PGI 37500"},
      {"clock counts of a fraction", true, 1e6, 0.0000015, "PGI 2"},
      {"whole microseconds", false, 0, 0.0015, "PGI 1500"},
      {"a fraction above 0.01 us takes the next", false, 0, 0.00150002, "PGI 1501"},
      {"a fraction below 0.01 us is dropped", false, 0, 0.000150005, "PGI 150"},
  };
  zyra_property& interval = property(prop_index::master_pulse_interval);
  interval.set_attribute(prop_attr::readable | prop_attr::writable);
  interval.set_range(0, 10, 0);
  for (const interval_case& each : cases) {
    SCOPED_TRACE(each.what);
    vexa_camstate& c = state();
    c.m_cmdPGI2.set_range(1, 10000000, 1, 100);
    // The readable and writable state of this second command decides which unit is used. Both
    // forms go out under the name PGI, so the sent number alone tells which path was taken.
    c.m_cmdPGI2.m_state.set(cmd_state::readable, each.clock_counts).set(cmd_state::writable, each.clock_counts);
    // Both commands start each case at 1, a value no case expects, so a number left by the
    // previous case cannot pass for the new one.
    c.m_cmdPGI.store_value(1);
    c.m_cmdPGI2.store_value(1);
    c.m_timingClock = each.clock;
    const size_t before = mark();
    EXPECT_EQ(group->set(interval, 0, each.seconds).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), std::vector<std::string>{each.sent});
    EXPECT_DOUBLE_EQ(interval.get_value(), each.seconds);  // the value asked for, not the rounded one
  }
}

TEST_F(master_pulse, a_mode_change_adds_the_trigger_group_to_what_is_pending) {
  zyra_property& mode = property(prop_index::master_pulse_mode);
  ASSERT_TRUE(mode.is_writable());
  // Changes left from opening are taken out first, so the exposure group raised next stands for a
  // change that was pending before the mode write.
  view->m_changes.take(false);
  view->m_changes.raise(prop_group::exposure);
  const size_t before = mark();
  EXPECT_EQ(group->set(mode, 0, mp::burst).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"PMD B"});
  const group_changes pending = view->m_changes.peek();
  // Raising a group marks it in the value mask and in the attribute mask. Both are checked for
  // both groups, because a mode change that replaced the pending masks would lose exposure.
  for (const flags<prop_group>& mask : {pending.values, pending.attributes}) {
    EXPECT_TRUE(mask.has(prop_group::exposure));
    EXPECT_TRUE(mask.has(prop_group::trigger));
  }
}

TEST_F(master_pulse, a_held_generator_takes_every_value_unsent) {
  // The held state is made of three things together: the letter P in ESC, the internal trigger
  // source and the internal trigger handling at 1.
  state().m_cmdESC.store_value('P');
  property(prop_index::trigger_source).set_value(propvalue::trigger_source::internal, 0, true);
  property(prop_index::internal_trigger_handling).set_value(1, 0, true);
  const size_t before = mark();
  // The braces around the mode constant make it a double, so the three pairs have one type and can
  // form a single list.
  for (auto [index, value] : {std::pair{prop_index::master_pulse_mode, double{mp::start}},
                              std::pair{prop_index::master_pulse_trigger_source, 2.0},
                              std::pair{prop_index::master_pulse_burst_times, 7.0}}) {
    zyra_property& target = property(index);
    EXPECT_EQ(group->set(target, 0, value).code(), ZYRA_OK);
    EXPECT_EQ(target.get_value(), value);
  }
  EXPECT_TRUE(sent_since(before).empty());
}

TEST_F(master_pulse, a_refused_mode_keeps_the_old_one) {
  zyra_property& mode = property(prop_index::master_pulse_mode);
  // The next command is answered with a cooling error. The property may take the new mode only
  // after the camera accepts it, so it must still show continuous.
  camera.inject(0, sim::vexa_fault::cooling_error);
  EXPECT_EQ(group->set(mode, 0, mp::start).code(), ZYRAERR_COOLINGTROUBLE);
  EXPECT_EQ(mode.get_value(), mp::continuous);
}

TEST_F(master_pulse, the_mode_reads_back_and_a_continuous_one_is_no_longer_volatile) {
  zyra_property& mode = property(prop_index::master_pulse_mode);
  mode.add_attribute(prop_attr::is_volatile);
  // The command is given straight to the simulated camera, past the driver, so the host's property
  // learns of burst only through the read that follows.
  ASSERT_TRUE(camera.answer("PMD B").reply.has_value());
  EXPECT_EQ(group->read(mode, 0).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_value(), mp::burst);
  EXPECT_TRUE(mode.get_attribute().has(prop_attr::is_volatile));
  ASSERT_TRUE(camera.answer("PMD N").reply.has_value());
  EXPECT_EQ(group->read(mode, 0).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_value(), mp::continuous);
  EXPECT_FALSE(mode.get_attribute().has(prop_attr::is_volatile));
  // Reading through the group works for the mode but not for the interval, which answers that it
  // is not supported.
  EXPECT_EQ(group->read(property(prop_index::master_pulse_interval), 0).code(), ZYRAERR_NOTSUPPORT);
}

}  // namespace
}  // namespace zyra
