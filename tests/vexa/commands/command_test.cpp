/*
 * Checks how commands recognise replies and build query texts, using commands constructed
 * directly, without a camera. A reply is first matched by its head, meaning the name, separator,
 * suffix and optional echo mark, and a mismatch gives ZYRAERR_WRONGHANDSHAKE. The range dialect
 * decides both the range query that is sent and the reply heads that are taken.
 */
#include "vexa/commands/camera_state.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

// A letter command needs a space and a value after its name, and a command without parameters
// takes the bare name only. DXS takes either form. "CAI H" already contains a space, so its value
// follows a comma. Case is ignored.
TEST(command, set_reply_needs_the_name_and_the_separator_of_its_kind) {
  cmd_char letter("EMD", prop_group::trigger);
  cmd_noparam plain("MON", no_groups);
  cmd_DXS map;
  cmd_long sub("CAI H", no_groups);
  struct row {
    const command& cmd;
    std::string_view reply;
    bool accepted;
  } rows[] = {
      {letter, "EMD E", true},    {letter, "EMD", false},   {letter, "emd E", true}, {letter, "EM", false},
      {letter, "", false},        {letter, "SHT 5", false}, {plain, "MON", true},    {plain, "MON 1", false},
      {map, "DXS", true},         {map, "DXS .", true},     {map, "DXS_", false},    {sub, "CAI H,1024", true},
      {sub, "CAI H 1024", false}, {sub, "CAI H", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.cmd.check_setreply(r.reply).succeeded(), r.accepted) << r.cmd.name() << " <" << r.reply << ">";
    if (!r.accepted) {
      EXPECT_EQ(r.cmd.check_setreply(r.reply).code(), ZYRAERR_WRONGHANDSHAKE);
    }
  }
}

TEST(command, reply_head_checks_echo_suffix_and_name) {
  cmd_long red("SHT", prop_group::exposure, "/R");
  // The suffix may follow the name or the value, but it must be there, and it cannot stand in for
  // the name.
  EXPECT_TRUE(red.check_replyhead("SHT/R 100").succeeded());
  EXPECT_TRUE(red.check_replyhead("SHT 100/R").succeeded());
  EXPECT_EQ(red.check_replyhead("SHT 100").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(red.check_replyhead("/R").code(), ZYRAERR_WRONGHANDSHAKE);
  cmd_long plain("SHT", prop_group::exposure);
  EXPECT_EQ(plain.check_replyhead("?SHT 5").code(), ZYRAERR_WRONGHANDSHAKE);
  // The option alone turns the refused "?SHT 5" into an accepted reply, and parse_value then skips
  // the mark to read 5. A lone "?" still fails, as no name follows it.
  plain.m_options.set(cmd_option::echo_mark);
  EXPECT_TRUE(plain.check_replyhead("?SHT 5").succeeded());
  EXPECT_TRUE(plain.parse_value("?SHT 5").succeeded());
  EXPECT_EQ(plain.get_value(), 5);
  EXPECT_EQ(plain.check_replyhead("?").code(), ZYRAERR_WRONGHANDSHAKE);
}

TEST(command, query_and_range_texts_by_dialect) {
  cmd_long cmd("FBL", prop_group::exposure, "/1");
  EXPECT_EQ(cmd.format_query(), "?FBL/1");
  EXPECT_TRUE(cmd.is_queryecho("?fbl/1"));
  EXPECT_FALSE(cmd.is_queryecho("?FBL"));
  EXPECT_FALSE(cmd.is_queryecho("FBL/1"));
  EXPECT_FALSE(cmd.format_rangequery());
  // This text would suit the percent dialect, so the error comes from the command having no
  // dialect yet.
  reply_cursor none("FBL 1,2");
  EXPECT_EQ(cmd.parse_rangereply(none).code(), ZYRAERR_UNREACH);
  cmd.m_dialect = range_dialect::percent;
  EXPECT_EQ(cmd.format_rangequery(), "%FBL/1");
  cmd.m_dialect = range_dialect::percent_four;
  EXPECT_EQ(cmd.format_rangequery(), "%FBL/1");
  cmd.m_dialect = range_dialect::question;
  EXPECT_EQ(cmd.format_rangequery(), "FBL ?/1");
}

// The question dialect insists on the "?" after the name and on values behind it. The percent
// dialect takes the head with or without its "%".
TEST(command, range_reply_heads) {
  struct row {
    range_dialect dialect;
    std::string_view reply;
    bool accepted;
  } rows[] = {
      {range_dialect::question, "FBL ? 1,8", true},        {range_dialect::question, "FBL 1,8", false},
      {range_dialect::percent, "FBL 1,8", true},           {range_dialect::percent, "%FBL 1,8", true},
      {range_dialect::percent_four, "%FBL 1,8,1,2", true}, {range_dialect::percent, "SHT 1,8", false},
      {range_dialect::question, "FBL ?", false},
  };
  for (const row& r : rows) {
    // A new command per row keeps a range parsed from one reply from affecting the next.
    cmd_long cmd("FBL", prop_group::exposure);
    cmd.m_dialect = r.dialect;
    reply_cursor cursor(r.reply);
    EXPECT_EQ(cmd.parse_rangereply(cursor).succeeded(), r.accepted) << r.reply;
  }
}

// The readout_speed mask contains 0x800, which leads to the short mark 0x8; the exposure group
// gets 0x30.
TEST(command, construction_widens_the_scan_speed_group) {
  cmd_long speed("TNS", prop_group::readout_speed);
  EXPECT_EQ(speed.m_changeMask.value(), 0x10804u);
  EXPECT_EQ(speed.m_changeMask2.value(), 0x10804u);
  EXPECT_EQ(speed.m_state.value(), 0x8u);
  cmd_long exposure("SHT", prop_group::exposure);
  EXPECT_EQ(exposure.m_state.value(), 0x30u);
  EXPECT_EQ(exposure.m_retryCount, 3);
  EXPECT_EQ(exposure.set_replywait(500), 0);
  EXPECT_EQ(exposure.get_replywait(), 500);
}

}  // namespace
}  // namespace zyra
