/*
 * Drives single-value commands through a full cycle without a camera: a range or list is set, a
 * value goes pending, the text to send is formatted, and a reply is parsed back into the stored
 * value. The effective value is the pending one until a store clears it, and the send decision
 * compares against what was last stored. The channel variants add a selected channel that decides
 * which value and which suffix these calls use. Failed parses are checked twice, once for the code
 * and once for the value left behind.
 */
#include "vexa/commands/integer_command.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

// Rounding goes up to the next step, not to the nearest: 91 becomes 100, while 40 is already on
// the grid and stays. Values outside the range end at its limits, so -5 gives 0 and 105 gives 100.
// The odd alignment runs after the rounding, which turns 35 into 40 and then 41.
TEST(cmd_long, adjusted_value_clamps_steps_and_aligns) {
  cmd_long cmd("SHT", prop_group::exposure);
  cmd.set_range(0, 100, 10, 0);
  cmd.m_state.set(cmd_state::step_rounding);
  struct row {
    int32_t pending, adjusted;
  } rows[] = {{35, 40}, {-5, 0}, {105, 100}, {40, 40}, {91, 100}};
  for (const row& r : rows) {
    cmd.set_pending(r.pending);
    EXPECT_EQ(cmd.get_adjustedvalue(), r.adjusted) << r.pending;
  }
  cmd.set_pending(35);
  cmd.set_oddonly();
  EXPECT_EQ(cmd.get_adjustedvalue(), 41);
  cmd.store_value(7);  // onto the grid at 10, then odd
  EXPECT_FALSE(cmd.is_pending());
  EXPECT_EQ(cmd.get_adjustedvalue(), 11);
  // Without rounding only the alignment applies.
  cmd.m_state.clear(cmd_state::step_rounding);
  cmd.set_pending(8);
  EXPECT_EQ(cmd.get_adjustedvalue(), 9);
  // The range maximum of 100 no longer limits the value once step rounding is off. INT32_MAX is
  // already odd, so the alignment must leave it alone; adding one here would overflow.
  cmd.set_pending(INT32_MAX);
  EXPECT_EQ(cmd.get_adjustedvalue(), INT32_MAX);
}

TEST(cmd_long, allowed_values_by_step_list_or_minimum) {
  cmd_long cmd("SPX", prop_group::image_format);
  cmd.set_values({1, 2, 4});
  EXPECT_FALSE(cmd.is_value_allowed(3));
  EXPECT_TRUE(cmd.is_value_allowed(4));
  cmd_long fixed("HVN", prop_group::sensitivity);
  // With step 0 the range does not open up the values between its limits: 6 is refused although it
  // lies within 5 to 9.
  fixed.set_range(5, 9, 0, 5);
  EXPECT_TRUE(fixed.is_value_allowed(5));
  EXPECT_FALSE(fixed.is_value_allowed(6));
  cmd_long grid("SHO", prop_group::subarray);
  grid.set_range(0, 95, 10, 0);
  // The maximum is accepted even off the grid: 95 is no multiple of 10 but ends the range, while
  // 35 is refused for missing a step.
  EXPECT_TRUE(grid.is_value_allowed(95));
  EXPECT_TRUE(grid.is_value_allowed(30));
  EXPECT_FALSE(grid.is_value_allowed(35));
  EXPECT_FALSE(grid.is_value_allowed(100));
}

TEST(cmd_long, value_lists) {
  cmd_long cmd("SPX", prop_group::image_format);
  cmd.set_values({16, 12, 8});
  EXPECT_EQ(std::vector<int32_t>(cmd.get_valuelist().begin(), cmd.get_valuelist().end()),
            (std::vector<int32_t>{8, 12, 16}));
  // The list is kept sorted, yet the default is the first value as given, so 16 and not 8.
  EXPECT_EQ(cmd.get_default(), 16);
  EXPECT_TRUE(cmd.range_equals(8, 16, 0));
  EXPECT_TRUE(cmd.is_readable() && cmd.is_writable());
  cmd_long stops("SPX", prop_group::image_format);
  // A zero ends the given list, so only the 4 before it is kept. The parsed list further down
  // treats 0 as an ordinary entry.
  stops.set_values({4, 0, 2});
  EXPECT_EQ(stops.get_valuelist().size(), 1u);
  cmd.clear_values();
  EXPECT_FALSE(cmd.get_range());

  cmd_long list("CAI B", no_groups);
  list.m_state.set(cmd_state::value_list);
  EXPECT_EQ(list.format_set(), "CAI B -1");
  // Parsing sorts the entries, merges the repeated 2 and skips the x without failing. An empty
  // list is legal too: the bare name succeeds and empties the list, which is otherwise written as
  // -1.
  ASSERT_TRUE(list.parse_value("CAI B 4, 0,2,2,x").succeeded());
  EXPECT_EQ(list.format_set(), "CAI B 0,2,4");
  ASSERT_TRUE(list.parse_value("CAI B").succeeded());
  EXPECT_TRUE(list.get_valuelist().empty());
}

// The suffix may follow the name or the value in a reply. A number too large for 32 bits saturates
// at INT32_MAX instead of failing. A reply with no number, or with another command's name, must
// leave the stored 3 untouched.
TEST(cmd_long, value_replies) {
  struct row {
    std::string_view suffix, reply;
    result expected;
    int32_t value;
  } rows[] = {
      {"", "SHT 100", ZYRA_OK, 100},
      {"", "SHT -7", ZYRA_OK, -7},
      {"", "SHT 99999999999999999999", ZYRA_OK, INT32_MAX},
      {"/R", "SHT/R 12", ZYRA_OK, 12},
      {"/R", "SHT 12/R", ZYRA_OK, 12},
      {"", "SHT", ZYRAERR_WRONGHANDSHAKE, 3},
      {"", "SHT ", ZYRAERR_WRONGHANDSHAKE, 3},
      {"", "SHT x", ZYRAERR_WRONGHANDSHAKE, 3},
      {"", "", ZYRAERR_WRONGHANDSHAKE, 3},
      {"", "FBL 5", ZYRAERR_WRONGHANDSHAKE, 3},
      {"/R", "SHT/R", ZYRAERR_WRONGHANDSHAKE, 3},
  };
  for (const row& r : rows) {
    cmd_long cmd("SHT", prop_group::exposure, r.suffix);
    cmd.store_value(3);
    EXPECT_EQ(cmd.parse_value(r.reply).code(), r.expected.code()) << r.reply;
    EXPECT_EQ(cmd.get_value(), r.value) << r.reply;
  }
  cmd_long kept("SHT", prop_group::exposure);
  // With this flag a bare name counts as a good reply, where the rows above get a handshake error
  // for it.
  kept.m_state.set(cmd_state::keep_value);
  EXPECT_TRUE(kept.parse_value("SHT").succeeded());
}

// Two numbers give minimum and maximum, with step 1 and the minimum as default. A single number
// means a fixed value: 7 yields the range 7 to 7, step 0, and the command stops being writable.
// The four-number dialect insists on its four numbers and takes the last as default.
TEST(cmd_long, range_replies) {
  struct row {
    range_dialect dialect;
    std::string_view reply;
    result expected;
    int32_t min, max, step, initial;
    bool writable;
  } rows[] = {
      {range_dialect::percent, "SHT 0,4095", ZYRA_OK, 0, 4095, 1, 0, true},
      {range_dialect::percent, "SHT 1-255", ZYRA_OK, 1, 255, 1, 1, true},
      {range_dialect::question, "SHT ? 1 - 255", ZYRA_OK, 1, 255, 1, 1, true},
      {range_dialect::percent, "SHT 7", ZYRA_OK, 7, 7, 0, 7, false},
      {range_dialect::percent_four, "%SHT 1,8,1,2", ZYRA_OK, 1, 8, 1, 2, true},
      {range_dialect::percent_four, "%SHT 1,8", ZYRAERR_WRONGHANDSHAKE, 9, 9, 9, 9, true},
      {range_dialect::percent_four, "%SHT 1,8,1", ZYRAERR_WRONGHANDSHAKE, 9, 9, 9, 9, true},
      {range_dialect::percent, "SHT", ZYRAERR_WRONGHANDSHAKE, 9, 9, 9, 9, true},
      {range_dialect::percent, "SHT abc", ZYRAERR_WRONGHANDSHAKE, 9, 9, 9, 9, true},
      {range_dialect::percent, "SHT 1 2", ZYRAERR_WRONGHANDSHAKE, 9, 9, 9, 9, true},
  };
  for (const row& r : rows) {
    cmd_long cmd("SHT", prop_group::exposure);
    // The nines mark the state before parsing, so a rejected reply that had changed part of the
    // range would show up.
    cmd.set_range(9, 9, 9, 9);
    cmd.m_dialect = r.dialect;
    reply_cursor cursor(r.reply);
    EXPECT_EQ(cmd.parse_rangereply(cursor).code(), r.expected.code()) << r.reply;
    auto range = cmd.get_range();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->min, r.min) << r.reply;
    EXPECT_EQ(range->max, r.max) << r.reply;
    EXPECT_EQ(range->step, r.step) << r.reply;
    EXPECT_EQ(cmd.get_default(), r.initial) << r.reply;
    EXPECT_EQ(cmd.is_writable(), r.writable) << r.reply;
  }
}

TEST(cmd_long, needs_send) {
  cmd_long cmd("SHT", prop_group::exposure);
  cmd.set_range(0, 100, 1, 0);
  cmd.store_value(5);
  EXPECT_FALSE(cmd.needs_send(5));
  EXPECT_TRUE(cmd.needs_send(6));
  // The dirty flag forces a send even when the value equals the stored 5. A command that cannot be
  // read also sends regardless, here for 0.
  cmd.m_state.set(cmd_state::dirty);
  EXPECT_TRUE(cmd.needs_send(5));
  cmd_long write_only("ACN", no_groups);
  write_only.m_state.set(cmd_state::writable);
  EXPECT_TRUE(write_only.needs_send(0));
  EXPECT_EQ(cmd.format_setvalue(12), "SHT 12");
  EXPECT_EQ(cmd.format_setdefault(), "SHT 0");
}

TEST(cmd_long_ch, channels_select_their_suffix_and_values) {
  cmd_long_ch gain("CEG", prop_group::contrast_gain);
  gain.set_channelcount(3);
  EXPECT_EQ(gain.get_channelcount(), 3);
  ASSERT_TRUE(gain.select_channel(2));
  EXPECT_EQ(gain.suffix(), "/2");
  EXPECT_EQ(gain.format_setvalue(7), "CEG 7/2");
  ASSERT_TRUE(gain.parse_value("CEG 40/2").succeeded());
  EXPECT_EQ(gain.get_value(), 40);
  gain.set_pending(41);
  EXPECT_TRUE(gain.is_pending());
  EXPECT_EQ(gain.get_effectivevalue(), 41);
  // A channel beyond the count is refused and the earlier selection survives, so later calls still
  // address channel 2.
  EXPECT_FALSE(gain.select_channel(4));
  EXPECT_EQ(gain.suffix(), "/2");
  ASSERT_TRUE(gain.select_channel(0));
  EXPECT_EQ(gain.suffix(), "");
  gain.store_value(9);  // channel 0 writes every channel
  EXPECT_FALSE(gain.is_pending());
  ASSERT_TRUE(gain.select_channel(3));
  EXPECT_EQ(gain.get_value(), 9);
  gain.select_channel(0);
  // A default set on channel 0 reaches the three channels, which is why they agree until channel 1
  // gets its own. With no channels at all the answer is false.
  gain.set_default(4);
  EXPECT_TRUE(gain.defaults_agree());
  gain.select_channel(1);
  gain.set_default(5);
  EXPECT_FALSE(gain.defaults_agree());
  cmd_long_ch none("CEO", prop_group::contrast_gain);
  EXPECT_FALSE(none.defaults_agree());
}

TEST(cmd_long_ch, a_pending_channel_stays_pending_until_stored) {
  cmd_long_ch gain("CEG", prop_group::contrast_gain);
  gain.set_channelcount(3);
  gain.select_channel(3);
  gain.set_pending(20);
  gain.select_channel(1);
  // The pending state is shared by the channels: setting channel 1 to its stored 0 adds nothing to
  // send, but must not cancel the 20 waiting on channel 3.
  gain.set_pending(0);  // channel 1 unchanged: channel 3 still waits
  EXPECT_TRUE(gain.is_pending());
  gain.select_channel(3);
  EXPECT_EQ(gain.get_effectivevalue(), 20);
  gain.store_value(20);
  EXPECT_FALSE(gain.is_pending());
  gain.select_channel(2);
  gain.store_value(7);
  gain.select_channel(3);
  EXPECT_EQ(gain.format_set(), "CEG 20/3");  // the selected channel's value
  gain.set_channelcount(2);                  // channel 3 is gone: back to all channels
  EXPECT_EQ(gain.suffix(), "");
  // Channel 0 keeps a value of its own, still 0 here, although channel 2 holds 7.
  EXPECT_EQ(gain.format_set(), "CEG 0");
}

TEST(cmd_hexlong, hexadecimal_texts_and_no_range) {
  cmd_hexlong cmd("/1");
  cmd.store_value(0x1f);
  EXPECT_EQ(cmd.format_set(), "SSW 0x001f/1");
  ASSERT_TRUE(cmd.parse_value("SSW 0x00ab/1").succeeded());
  EXPECT_EQ(cmd.get_value(), 0xab);
  // The 0x prefix is optional on input, while output has it with at least four digits.
  ASSERT_TRUE(cmd.parse_value("SSW/1 ff").succeeded());
  EXPECT_EQ(cmd.get_value(), 0xff);
  EXPECT_EQ(cmd.parse_value("SSW/1").code(), ZYRAERR_WRONGHANDSHAKE);
  cmd.m_dialect = range_dialect::percent;
  reply_cursor cursor("SSW 0,1");
  EXPECT_EQ(cmd.parse_rangereply(cursor).code(), ZYRAERR_UNREACH);
}

TEST(cmd_ADS, two_value_form) {
  cmd_ADS cmd;
  cmd.store_value(12);
  EXPECT_EQ(cmd.format_set(), "ADS 12");
  cmd.m_twoValueMode = 1;
  cmd.m_secondToSend = 3;
  EXPECT_EQ(cmd.format_set(), "ADS 12,3");
  EXPECT_EQ(cmd.format_setvalue(16), "ADS 16,3");
  // The first value equals the stored 12, but 3 is waiting to go out as the second, so comparing
  // the first alone would lose the change.
  EXPECT_TRUE(cmd.needs_send(12));  // the second value read differs
  ASSERT_TRUE(cmd.parse_value("ADS 16,3").succeeded());
  EXPECT_EQ(cmd.get_value(), 16);
  EXPECT_EQ(cmd.m_secondRead, 3);
  EXPECT_EQ(cmd.parse_value("ADS 16").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(cmd.parse_value("ADS 16,").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(cmd.get_value(), 16);
}

}  // namespace
}  // namespace zyra
