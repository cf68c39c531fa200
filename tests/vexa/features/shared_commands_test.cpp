// The command applications that several groups share: the trigger count goes to the count command
// of the current mode, the white-balance level is looked up and adjusted, and an override letter
// is put in force and given back.
#include "vexa/features/shared_commands.h"

#include <gtest/gtest.h>

#include "../driver/vexa_view_fixture.h"

namespace zyra {
namespace {

// The simulated WBL L accepts -1 because the driver sends that value for a temperature without a
// level. OPT belongs to the override test, which builds its own command object for it.
const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-02",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-02", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = sim::vexa_value::letter, .letters = "NETX"},
                   {.name = "EMD", .value = "L", .kind = sim::vexa_value::letter, .letters = "LSU"},
                   {.name = "TMD", .value = "I", .kind = sim::vexa_value::letter, .letters = "IE"},
                   {.name = "ATN", .value = "1", .kind = sim::vexa_value::integer, .min = 1, .max = 100},
                   {.name = "TDN", .value = "1", .kind = sim::vexa_value::integer, .min = 1, .max = 100},
                   {.name = "MGS", .value = "1", .kind = sim::vexa_value::integer, .min = 1, .max = 100},
                   {.name = "LMD", .value = "L", .kind = sim::vexa_value::letter, .letters = "LH"},
                   {.name = "MTX", .value = "F", .kind = sim::vexa_value::letter, .letters = "FO"},
                   {.name = "WBL L", .value = "0", .kind = sim::vexa_value::integer, .min = -1, .max = 64},
                   {.name = "OPT", .value = "A", .kind = sim::vexa_value::letter, .letters = "ABC"}}};
  return model;
}

struct shared_commands : vexa_view_fixture {
  shared_commands() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    // The checks in this constructor are EXPECT and not ASSERT, because ASSERT returns from the
    // function and GoogleTest does not allow that in a constructor.
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-02", k_testType, ident_flag::cfg), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NETX");
    c.m_cmdEMD.allow_letters("LSU");
    c.m_cmdTMD.allow_letters("IE");
    c.m_cmdLMD.allow_letters("LH");
    c.m_cmdMTX.allow_letters("FO");
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  ~shared_commands() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  zyra_property& property(size_t index) { return *view->m_properties.device(index); }
  void offer(cmd_long& count) { count.set_range(1, 100, 1, 1); }
  // Stores the three letters that decide the trigger count directly in the state, so no command
  // goes out and the log holds only what the tested function sends.
  void letters(char amd, char emd, char tmd) {
    state().m_cmdAMD.store_value(amd);
    state().m_cmdEMD.store_value(emd);
    state().m_cmdTMD.store_value(tmd);
  }
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
};

struct count_case {
  const char* what;
  // Which of the three count commands the model offers in this row. With none of them the function
  // still answers ZYRA_OK and sends nothing.
  bool atn, tdn, mgs;
  char amd, emd, tmd;
  const char* sent;  // nothing when empty
  // Whether the count has an effect in this mode. Where it has none, a 1 is sent in place of the
  // 5, provided there is a command for it.
  bool effective;
};

TEST_F(shared_commands, the_trigger_count_goes_to_the_count_command_of_the_mode) {
  // With ATN and TDN both present, the AMD letter chooses: T and X take TDN, E takes ATN. The 5
  // goes out for ATN when AMD is E with EMD S, for TDN when AMD is T with TMD E, and for MGS when
  // AMD is E with EMD U. So E with L gives "ATN 1", and a lone TDN under E gives "TDN 1".
  const count_case cases[] = {
      {"both, external start", true, true, false, 'E', 'S', 'I', "ATN 5", true},
      {"both, external level", true, true, false, 'E', 'L', 'I', "ATN 1", false},
      {"both, TDI with external start", true, true, false, 'T', 'L', 'E', "TDN 5", true},
      {"both, TDI without", true, true, false, 'X', 'S', 'I', "TDN 1", false},
      {"only ATN", true, false, false, 'E', 'S', 'E', "ATN 5", true},
      {"only TDN", false, true, false, 'T', 'L', 'E', "TDN 5", true},
      {"only TDN, not in TDI", false, true, false, 'E', 'S', 'E', "TDN 1", false},
      {"only MGS, external 'U'", false, false, true, 'E', 'U', 'I', "MGS 5", true},
      {"only MGS, other mode", false, false, true, 'N', 'U', 'I', "MGS 1", false},
      {"no count command", false, false, false, 'E', 'S', 'I', "", false},
  };
  zyra_property& times = property(prop_index::trigger_times);
  // The property must be readable and writable for the count to be applied at all; the next test
  // removes both and expects silence.
  times.add_attribute(prop_attr::readable | prop_attr::writable);
  for (const count_case& each : cases) {
    SCOPED_TRACE(each.what);
    vexa_camstate& c = state();
    for (auto [command, offered] :
         {std::pair{&c.m_cmdATN, each.atn}, {&c.m_cmdTDN, each.tdn}, {&c.m_cmdMGS, each.mgs}}) {
      // Both flags are written with the row's value, true or false, so a command offered in an
      // earlier row is withdrawn again.
      command->m_state.set(cmd_state::readable, offered).set(cmd_state::writable, offered);
      command->store_value(0);  // every case sends, whatever the last one left
      if (offered) offer(*command);
    }
    letters(each.amd, each.emd, each.tmd);
    times.set_value(5);
    const size_t before = camera.log().size();
    EXPECT_EQ(apply_count_command(view->context()).code(), ZYRA_OK);
    const std::vector<std::string> sent = sent_since(before);
    if (*each.sent == 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      EXPECT_EQ(sent, std::vector<std::string>{each.sent});
    }
    // The attribute is checked for false as well as true, so a row without effect must clear what
    // the row before has set.
    EXPECT_EQ(times.get_attribute().has(prop_attr::effective), each.effective);
  }
}

TEST_F(shared_commands, a_trigger_count_the_model_lacks_sends_nothing) {
  state().m_cmdATN.set_supported();
  // AMD E with EMD S and a supported ATN would send "ATN 5" in the table above. Only the missing
  // attributes of the property hold the command back here.
  letters('E', 'S', 'I');
  property(prop_index::trigger_times).remove_attribute(prop_attr::readable | prop_attr::writable);
  const size_t before = camera.log().size();
  EXPECT_EQ(apply_count_command(view->context()).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
}

struct level_case {
  const char* what;
  int32_t mode;
  // The mode decides which of the two is looked up, and the other stays 0 in the row.
  int32_t temperature, preset;
  char lmd, mtx;
  const char* sent;
};

TEST_F(shared_commands, the_white_balance_level_follows_mode_light_and_matrix) {
  namespace wb = propvalue::whitebalance_mode;
  vexa_camstate& c = state();
  c.m_cmdWBL_L.set_range(-1, 64, 1, 0);
  c.m_cmdWBL_L.m_state.set(cmd_state::writable);
  // The arguments are the level, the kind of entry and the value to look for: kind 1 is flat, 3 a
  // temperature and 4 a user preset. Light 'H' adds 2 to the level found and matrix 'O' adds 1. So
  // 3200 with H gives 8 + 2 = 10, and preset 2 with O gives 20 + 1 = 21.
  c.set_keyedvalue(0, 1, 0);
  c.set_keyedvalue(4, 3, 5000);
  c.set_keyedvalue(8, 3, 3200);
  c.set_keyedvalue(20, 4, 2);
  const level_case cases[] = {
      {"flat", wb::flat, 0, 0, 'L', 'F', "WBL L,0"},
      {"temperature, high light", wb::temperature, 3200, 0, 'H', 'F', "WBL L,10"},
      {"preset, matrix on", wb::user_preset, 0, 2, 'L', 'O', "WBL L,21"},
      {"a temperature without a level", wb::temperature, 4100, 0, 'H', 'O', "WBL L,-1"},
  };
  for (const level_case& each : cases) {
    SCOPED_TRACE(each.what);
    property(prop_index::whitebalance_mode).set_value(each.mode, 0, true);
    property(prop_index::whitebalance_temperature).set_value(each.temperature, 0, true);
    property(prop_index::whitebalance_user_preset).set_value(each.preset, 0, true);
    c.m_cmdLMD.store_value(each.lmd);
    c.m_cmdMTX.store_value(each.mtx);
    // -2 is outside the range and equals none of the expected levels, so each row, also the one
    // with -1, is a change and is sent.
    c.m_cmdWBL_L.store_value(-2);
    const size_t before = camera.log().size();
    EXPECT_EQ(update_wbl_l_command(view->context()).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), std::vector<std::string>{each.sent});
  }
  // A mode without any level is treated differently from a temperature without one: it is an
  // error, and nothing is sent.
  property(prop_index::whitebalance_mode).set_value(wb::auto_, 0, true);
  const size_t before = camera.log().size();
  EXPECT_EQ(update_wbl_l_command(view->context()).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_TRUE(sent_since(before).empty());
}

TEST_F(shared_commands, an_override_is_put_in_force_and_the_letter_the_command_had_returns) {
  cmd_char option{"OPT", prop_group::corrections};
  option.m_state.set(cmd_state::readable).set(cmd_state::writable);
  option.allow_letters("ABC");
  option.store_value('A');
  // The alternative letter is the one the override puts in force; 'A' is the one that has to
  // return.
  option.set_altletter('C');
  const group_context context = view->context();
  size_t before = camera.log().size();
  apply_char_command_override(context, option, true);
  apply_char_command_override(context, option, true);  // already in force: nothing more
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"OPT C"});
  EXPECT_EQ(option.get_effectivevalue(), 'C');  // the current letter while in force
  // While the override lasts, the command's own letter waits as the pending value. Giving the
  // override back sends it again.
  EXPECT_EQ(option.get_pending(), 'A');
  before = camera.log().size();
  apply_char_command_override(context, option, false);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"OPT A"});
  EXPECT_EQ(option.get_value(), 'A');
}

}  // namespace
}  // namespace zyra
