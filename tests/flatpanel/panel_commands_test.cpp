/*
 * Tests the panel's commands as plain text handling: a reply string goes in and the stored value
 * or error code is checked, or a value goes in and the text to send is checked. The first tests
 * cover the command set as a whole, its order, marks and reply timeout; the others build single
 * letter, integer, real and window commands. A parsed reply, a range and a list of allowed values
 * all leave state in the command, which later decides its default, its effective value and whether
 * a set has to be sent. Cases that must not influence each other therefore create a fresh command
 * in each turn.
 */
#include "flatpanel/panel_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "flatpanel/command_set.h"

namespace zyra {
namespace {

TEST(fps_command_set, holds_the_seventeen_commands_in_sweep_order_unsupported_with_their_marks) {
  fpscommandset set;
  const char* expected[] = {"SMD", "FHO", "FHW", "FVO", "FVW", "SVO", "SHB", "SVB", "SPX",
                            "CEG", "ACT", "AMD", "ESC", "DGS", "FDH", "FDV", "TMP"};
  ASSERT_EQ(set.all().size(), std::size(expected));
  for (std::size_t i = 0; i < set.all().size(); ++i) {
    const fpscommand& command = *set.all()[i];
    EXPECT_EQ(command.mnemonic(), expected[i]);
    EXPECT_FALSE(command.is_supported()) << expected[i];
    // The first nine commands and the two at 14 and 15, FDH and FDV, start with one mark and the
    // other six with another. The test goes by position, so moving a command in the set breaks it.
    uint32_t mark = i < 9 || i == 14 || i == 15 ? 0x8u : 0x30u;
    EXPECT_EQ(command.m_flags.value(), mark) << expected[i];
    EXPECT_EQ(command.m_retries, 3);
    EXPECT_EQ(command.m_groups, command.m_attrGroups);
  }
  EXPECT_EQ(set.m_SMD.m_groups.value(), 0x30404u);
  EXPECT_EQ(set.m_SVO.m_groups.value(), 0x400u);
  EXPECT_EQ(set.m_AMD.m_groups.value(), 0x10006u);
  EXPECT_EQ(set.m_ACT.m_groups.value(), 0u);
  EXPECT_EQ(set.m_DGS.m_groups.value(), 0x40000u);
  EXPECT_EQ(set.m_TMP.m_groups.value(), 0x80u);
}

TEST(fps_command_set, reply_timeout_adds_five_seconds_to_the_wait) {
  fpscommandset set;
  struct {
    int32_t wait;
    double addend;
    int32_t ms;
  } cases[] = {{0, 0, 5000}, {99, 0, 5990}, {250, 0, 7500}, {100, 50, 6500}, {5000, 0, 55000}};
  for (const auto& c : cases) {
    // Both values are written in each turn because the set is shared by all cases; an addend left
    // over would shift the next result.
    set.m_ACT.set_replywait(c.wait);
    set.m_waitAddend = c.addend;
    // Wait and addend both count in units of 10 ms on top of 5000 ms: 100 and 50 give 1000 + 500 +
    // 5000 = 6500.
    EXPECT_EQ(fps_reply_timeout(set, set.m_ACT), c.ms) << c.wait;
  }
}

TEST(fps_commands, acknowledgement_needs_the_mnemonic_and_its_blank) {
  fcmd_char smd("SMD", prop_group::sensor_mode);
  struct {
    const char* reply;
    bool accepted;
  } cases[] = {{"SMD N", true}, {"smd N", true}, {"SMD", false}, {"SMDN", false}, {"SM N", false}, {"", false}};
  // Case does not matter but the blank does: "SMDN" starts with the right letters and is still
  // refused, as is the bare mnemonic.
  for (const auto& c : cases) {
    EXPECT_EQ(smd.check_setreply(c.reply).succeeded(), c.accepted) << c.reply;
    if (!c.accepted) {
      EXPECT_EQ(smd.check_setreply(c.reply).code(), ZYRAERR_WRONGHANDSHAKE);
    }
  }
}

TEST(fps_commands, query_texts_and_echoes) {
  fcmd_long fhw("FHW", prop_group::subarray);
  EXPECT_EQ(fhw.format_query(), "?FHW");
  // Without a range form the command has no range query, so the caller gets no text to send.
  EXPECT_FALSE(fhw.format_rangequery().has_value());
  EXPECT_TRUE(fhw.is_queryecho("?fhw"));
  EXPECT_FALSE(fhw.is_queryecho("FHW"));
  // An echo has to match the whole query, or a reply that carries a value could be mistaken for
  // one.
  EXPECT_FALSE(fhw.is_queryecho("?FHW 1"));
  fhw.m_rangeForm = fps_range_form::percent;
  EXPECT_EQ(fhw.format_rangequery(), "%FHW");
  fhw.m_rangeForm = fps_range_form::question;
  EXPECT_EQ(fhw.format_rangequery(), "FHW ?");
}

TEST(fps_commands, integer_replies_store_the_value_and_refuse_what_does_not_fit) {
  struct {
    const char* reply;
    int32_t code;
    int32_t value;
  } cases[] = {
      {"FHW 1024", ZYRA_OK, 1024},
      {"fhw -12", ZYRA_OK, -12},
      {"FHW ", ZYRA_OK, 0},                      // no digits read as 0
      {"FHW 99999999999", ZYRA_OK, 2147483647},  // saturates
      {"FHW -99999999999", ZYRA_OK, -2147483647 - 1},
      {"FHW", ZYRAERR_WRONGHANDSHAKE, 7},  // ends at the mnemonic
      {"FVW 10", ZYRAERR_WRONGHANDSHAKE, 7},
  };
  for (const auto& c : cases) {
    fcmd_long fhw("FHW", prop_group::subarray);
    // Starting from 7 makes a refused reply visible: the value must still be 7, whereas a blank
    // without digits does store 0.
    fhw.set_current(7);
    EXPECT_EQ(fhw.parse_value(c.reply).code(), c.code) << c.reply;
    EXPECT_EQ(fhw.get_current(), c.value) << c.reply;
  }
}

TEST(fps_commands, letter_replies_and_allowed_letters) {
  fcmd_char smd("SMD", prop_group::sensor_mode);
  smd.add_allowed("NS");
  // Letters add up over calls, and the default stays the first letter of the first call.
  smd.add_allowed("A");
  EXPECT_TRUE(smd.is_supported());
  EXPECT_EQ(smd.get_default(), 'N');
  EXPECT_TRUE(smd.is_allowed('S'));
  // 'n' is 110 and 'N' is 78; both leave 14 after & 31, so upper and lower case share a bit.
  EXPECT_TRUE(smd.is_allowed('n'));  // tested by bit (c & 31)
  EXPECT_FALSE(smd.is_allowed('W'));
  fcmd_char narrow("SMD", prop_group::sensor_mode);
  narrow.add_allowed("NS");
  EXPECT_FALSE(narrow.is_allowed('A'));

  EXPECT_TRUE(smd.parse_value("SMD S").succeeded());
  EXPECT_EQ(smd.get_effectivevalue(), 'S');
  EXPECT_EQ(smd.parse_value("SMD").code(), ZYRAERR_WRONGHANDSHAKE);
  // Unlike an integer command, a letter command refuses a blank with nothing after it, and the 'S'
  // read before stays.
  EXPECT_EQ(smd.parse_value("SMD ").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(smd.get_effectivevalue(), 'S');
  EXPECT_EQ(smd.format_setvalue('A'), "SMD A");
  EXPECT_EQ(smd.format_setdefault(), "SMD N");
}

TEST(fps_commands, integer_allowed_values_by_step_list_or_minimum) {
  fcmd_long stepped("FHO", prop_group::subarray);
  stepped.set_range(0, 100, 3, 0);
  // 99 is 33 steps of 3. 100 is no multiple but passes as the maximum, while 50 lies in the range
  // and off the steps.
  for (int32_t v : {0, 3, 99, 100}) EXPECT_TRUE(stepped.is_allowed(v)) << v;
  for (int32_t v : {101, 50, -3}) EXPECT_FALSE(stepped.is_allowed(v)) << v;

  fcmd_long bare("FHO", prop_group::subarray);
  // With no range set, only 0 is allowed.
  EXPECT_TRUE(bare.is_allowed(0));
  EXPECT_FALSE(bare.is_allowed(1));

  fcmd_long spx("SPX", prop_group::subarray);
  spx.add_values({2, 1, 204});
  // The second list is merged in, sorted and without the repeated 2, and its first value becomes
  // the default.
  spx.add_values({102, 2});
  EXPECT_EQ(spx.get_default(), 102);
  EXPECT_EQ(std::vector<int32_t>(spx.get_values().begin(), spx.get_values().end()),
            (std::vector<int32_t>{1, 2, 102, 204}));
  ASSERT_TRUE(spx.get_range().has_value());
  EXPECT_EQ(spx.get_range()->min, 1);
  EXPECT_EQ(spx.get_range()->max, 204);
  EXPECT_TRUE(spx.is_allowed(102));
  // 4 lies between the limits 1 and 204, but once there is a list, the list decides.
  EXPECT_FALSE(spx.is_allowed(4));
}

TEST(fps_commands, effective_value_is_clamped_stepped_and_aligned) {
  struct {
    int32_t min, max, step, value;
    bool clamped;
    int32_t modulus, remainder, effective;
  } cases[] = {
      {10, 100, 4, 11, true, 0, 0, 14},  {10, 100, 4, 5, true, 0, 0, 10}, {10, 100, 4, 200, true, 0, 0, 100},
      {10, 100, 4, 11, false, 0, 0, 11}, {0, 100, 1, 6, false, 2, 1, 7},  {0, 100, 1, 5, false, 4, 2, 6},
      {0, 100, 1, 7, false, 4, 2, 10},
  };
  for (const auto& c : cases) {
    fcmd_long command("FHW", prop_group::subarray);
    command.set_range(c.min, c.max, c.step, c.min);
    // Clamping also rounds up to the next step from the minimum: 11 becomes 10 + 4 = 14, 5 becomes
    // 10 and 200 becomes 100. Without the flag 11 stays 11.
    command.m_flags.set(fps_state::clamped, c.clamped);
    // Alignment moves up to the next value with the given remainder: 7 with modulus 4 and
    // remainder 2 becomes 10. A modulus of 0 turns it off.
    command.set_alignment(c.modulus, c.remainder);
    command.set_current(c.value);
    EXPECT_EQ(command.get_effectivevalue(), c.effective) << c.value;
  }
  fcmd_long pending("FHW", prop_group::subarray);
  pending.set_current(5);
  pending.set_pending(9);
  EXPECT_EQ(pending.get_effectivevalue(), 9);
  // A pending value hides the current one only until a new current value is stored; that discards
  // the 9.
  pending.set_current(3);
  EXPECT_EQ(pending.get_effectivevalue(), 3);
}

TEST(fps_commands, a_set_is_needed_when_the_value_differs_or_the_state_forces_it) {
  fcmd_long fhw("FHW", prop_group::subarray);
  fhw.set_range(1, 2048, 1, 1024);
  fhw.set_current(1024);
  EXPECT_FALSE(fhw.needs_send(1024));
  EXPECT_TRUE(fhw.needs_send(1000));
  for (fps_state bit : {fps_state::always_send, fps_state::action, fps_state::forced}) {
    fhw.m_flags.set(bit);
    EXPECT_TRUE(fhw.needs_send(1024));
    // Cleared in each turn so that every state is shown to force the send by itself.
    fhw.m_flags.clear(bit);
  }
  fhw.m_flags.clear(fps_state::readable);  // write-only
  EXPECT_TRUE(fhw.needs_send(1024));

  fcmd_real tmp("TMP", prop_group::temperature);
  tmp.set_range(0, 100, 0.1);
  tmp.set_current(20.5);
  EXPECT_FALSE(tmp.needs_send(20.5));
  // NaN makes ordered comparisons false, so a check that only asks whether the difference exceeds
  // a tolerance would miss it.
  EXPECT_TRUE(tmp.needs_send(std::nan("")));
}

TEST(fps_commands, real_values_and_ranges) {
  fcmd_real tmp("TMP", prop_group::temperature);
  EXPECT_EQ(tmp.format_setvalue(20.5), "TMP 20.500000");
  EXPECT_TRUE(tmp.parse_value("TMP 31.25").succeeded());
  EXPECT_DOUBLE_EQ(tmp.get_current(), 31.25);
  EXPECT_TRUE(tmp.parse_value("TMP -1.5e1").succeeded());
  EXPECT_DOUBLE_EQ(tmp.get_current(), -15.0);
  EXPECT_EQ(tmp.parse_value("TMP").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_DOUBLE_EQ(tmp.get_current(), -15.0);

  tmp.m_rangeForm = fps_range_form::percent;
  // The dash is a separator here and not a sign, so the maximum has to be 80 and not -80.
  std::string_view reply = "%TMP 0.5-80";
  EXPECT_TRUE(tmp.parse_rangereply(reply).succeeded());
  EXPECT_DOUBLE_EQ(tmp.get_range().min, 0.5);
  EXPECT_DOUBLE_EQ(tmp.get_range().max, 80);
  EXPECT_TRUE(tmp.is_supported());
}

TEST(fps_commands, integer_range_replies) {
  struct {
    fps_range_form form;
    const char* reply;
    int32_t code;
  } cases[] = {
      {fps_range_form::percent, "%FHW 1,2048", ZYRA_OK},
      {fps_range_form::percent, "FHW 1 - 2048", ZYRA_OK},
      {fps_range_form::question, "FHW ? 1,2048", ZYRA_OK},
      {fps_range_form::question, "FHW 1,2048", ZYRAERR_WRONGHANDSHAKE},
      {fps_range_form::percent, "%FHW 1;2048", ZYRAERR_WRONGHANDSHAKE},
      {fps_range_form::percent, "%FHW 1,", ZYRAERR_WRONGHANDSHAKE},
      {fps_range_form::none, "%FHW 1,2048", ZYRAERR_UNREACH},
  };
  // The percent form accepts a reply with or without its sign, and a comma or a dash between the
  // limits. The question form insists on its mark. Without a form the reply is not parsed at all,
  // which has its own error code.
  for (const auto& c : cases) {
    fcmd_long fhw("FHW", prop_group::subarray);
    fhw.m_rangeForm = c.form;
    std::string_view cursor = c.reply;
    EXPECT_EQ(fhw.parse_rangereply(cursor).code(), c.code) << c.reply;
    if (c.code == ZYRA_OK) {
      ASSERT_TRUE(fhw.get_range().has_value()) << c.reply;
      EXPECT_EQ(fhw.get_range()->min, 1);
      EXPECT_EQ(fhw.get_range()->max, 2048);
    }
  }
}

TEST(fps_commands, value_list_replies_replace_the_allowed_values) {
  fcmd_long spx("SPX", prop_group::subarray);
  spx.add_values({1});
  spx.m_flags.set(fps_state::value_list);
  // With the value-list mark a reply replaces the list instead of adding to it: the 1 is gone.
  // Commas, blanks and tabs separate values, and the second 2 is dropped.
  EXPECT_TRUE(spx.parse_value("SPX 4, 2,\t-1,2").succeeded());
  EXPECT_EQ(std::vector<int32_t>(spx.get_values().begin(), spx.get_values().end()), (std::vector<int32_t>{-1, 2, 4}));
  fcmd_long kept("SPX", prop_group::subarray);
  kept.set_current(3);
  kept.m_flags.set(fps_state::keep_value);
  // The reply is accepted, yet the 9 is not stored.
  EXPECT_TRUE(kept.parse_value("SPX 9").succeeded());
  EXPECT_EQ(kept.get_current(), 3);
}

TEST(fps_commands, window_texts_replies_and_limits) {
  fcmd_FDHV fdh("FDH", prop_group::subarray);
  EXPECT_TRUE(fdh.parse_value("FDH 10,20,300").succeeded());
  // With three numbers the size is used for both modes, so 300 fills the fourth member as well.
  // Formatting reverses this and leaves the fourth out when it equals the third.
  EXPECT_EQ(fdh.get_current(), (fps_window{10, 20, 300, 300}));
  EXPECT_EQ(fdh.format_setvalue({10, 20, 300, 300}), "FDH 10,20,300");
  EXPECT_EQ(fdh.format_setvalue({10, 20, 300, 200}), "FDH 10,20,300,200");
  EXPECT_TRUE(fdh.parse_value("FDH 1,2,3,4").succeeded());
  EXPECT_EQ(fdh.get_current(), (fps_window{1, 2, 3, 4}));
  // Fewer than three numbers are refused as a whole: even the 5 and 6 that could be read must not
  // reach the stored window.
  for (const char* short_reply : {"FDH 5,6", "FDH", "FDH ", "FDH 5"}) {
    EXPECT_EQ(fdh.parse_value(short_reply).code(), ZYRAERR_WRONGHANDSHAKE) << short_reply;
    EXPECT_EQ(fdh.get_current(), (fps_window{1, 2, 3, 4}));
  }

  // Indices 0 and 1 limit the two offsets, 2 and 3 the two sizes. The index is checked, so a wrong
  // one changes nothing and reads back as -1 or as no range.
  fdh.set_range(0, 0, 3071, 0);
  fdh.set_range(1, 0, 3071, 0);
  fdh.set_range(2, 1, 3072, 3072);
  fdh.set_range(3, 1, 3072, 3072);
  fdh.set_range(4, 0, 9, 9);  // ignored
  EXPECT_EQ(fdh.get_default(4), -1);
  EXPECT_EQ(fdh.get_value(-1), -1);
  EXPECT_FALSE(fdh.get_range(4).has_value());
  EXPECT_EQ(fdh.format_setdefault(), "FDH 0,0,3072");
  EXPECT_TRUE(fdh.is_allowed({0, 0, 3072, 3072}));
  // Offset and size are tested together: 72 + 3000 is exactly 3072, while 73 + 3000 goes one past
  // it although each number is within its own range.
  EXPECT_TRUE(fdh.is_allowed({72, 0, 3000, 3072}));
  EXPECT_FALSE(fdh.is_allowed({73, 0, 3000, 3072}));  // past the width
  EXPECT_FALSE(fdh.is_allowed({0, 0, 0, 3072}));      // below the size minimum
  EXPECT_TRUE(fdh.needs_send({0, 0, 3072, 3072}));
}

}  // namespace
}  // namespace zyra
