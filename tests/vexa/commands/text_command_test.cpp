/*
 * Checks how the text commands read a camera reply, keep a text and write the command line back. A
 * reply goes to parse_value, which wants the command's name and any suffix, and the text left
 * between them becomes the value that get_value, format_set and the list lookups work from. A
 * refused reply leaves the earlier value in place, which is why some cases store a text first.
 */
#include "vexa/commands/text_command.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(cmd_text, replies_lose_their_suffix_then_are_cut) {
  // The suffix goes before the cut to the capacity: "FVAL/P1" at 5 gives "FVAL", while cutting
  // first would leave "FVAL/".
  struct row {
    std::string_view suffix;
    int32_t capacity;
    std::string_view reply;
    result expected;
    std::string_view value;
  } rows[] = {
      {"/1", 16, "VER ABC/1", ZYRA_OK, "ABC"},
      {"/P1", 5, "OTS FVAL/P1", ZYRA_OK, "FVAL"},
      {"", 8, "VER 1234567890", ZYRA_OK, "12345678"},
      {"", 16, "VER ", ZYRA_OK, ""},
      {"", 16, "VER", ZYRA_OK, ""},
      {"", 16, "SHT 5", ZYRAERR_WRONGHANDSHAKE, "old"},
      {"", 16, "", ZYRAERR_WRONGHANDSHAKE, "old"},
      {"/1", 16, "VER ABC", ZYRAERR_WRONGHANDSHAKE, "old"},
  };
  for (const row& r : rows) {
    cmd_text cmd(r.reply.substr(0, 3) == "OTS" ? "OTS" : "VER", no_groups, r.capacity, r.suffix);
    // The stored "old" tells a refusal from an accepted empty text: "VER" alone empties the value,
    // "SHT 5" leaves it.
    cmd.store_value("old");
    EXPECT_EQ(cmd.parse_value(r.reply).code(), r.expected.code()) << r.reply;
    EXPECT_EQ(cmd.get_value(), r.value) << r.reply;
  }
}

TEST(cmd_text, e5_is_accepted_only_when_tolerated) {
  cmd_text cmd("CAI O", no_groups, 64);
  cmd.store_value("V3");
  EXPECT_EQ(cmd.parse_value("E5").code(), ZYRAERR_WRONGHANDSHAKE);
  cmd.m_e5Tolerant = true;
  EXPECT_TRUE(cmd.parse_value("E5").succeeded());
  // An accepted "E5" carries no text, so the value from before stays.
  EXPECT_EQ(cmd.get_value(), "V3");
  EXPECT_TRUE(cmd.parse_value("CAI O T").succeeded());
  EXPECT_EQ(cmd.get_value(), "T");
  EXPECT_TRUE(cmd.contains_t());
}

TEST(cmd_text, stored_texts_and_set_texts) {
  cmd_text cmd("UNQ 1", no_groups, 8);
  cmd.store_value("ABCDEFGHIJ");
  // store_value keeps one character less than the capacity, 7 of 8, whereas a parsed reply may
  // fill all 8.
  EXPECT_EQ(cmd.get_value(), "ABCDEFG");
  EXPECT_EQ(cmd.copy_value("XY"), 3);
  EXPECT_EQ(cmd.format_set(), "UNQ 1 XY");
  cmd.set_default("0123456789");
  EXPECT_EQ(cmd.format_setdefault(), "UNQ 1 0123456");
  // The comparison is with the current value XY, not with the default set just above.
  EXPECT_FALSE(cmd.needs_send("XY"));
  EXPECT_TRUE(cmd.needs_send("XZ"));
}

TEST(cmd_textlist, lists_find_by_exact_text) {
  cmd_textlist cmd("SHA", prop_group::image_format, 3);
  cmd.add_texts({"A", "BC"});
  EXPECT_EQ(cmd.get_default(), "A");
  EXPECT_EQ(cmd.texts().find("BC"), 1);
  EXPECT_EQ(cmd.texts().find("B"), -1);
  EXPECT_EQ(cmd.texts().find("bc"), -1);
  ASSERT_TRUE(cmd.parse_value("SHA BC").succeeded());
  EXPECT_EQ(cmd.index_of_value(), 1);
  EXPECT_TRUE(cmd.is_allowed("A"));
  cmd.clear_texts();
  EXPECT_EQ(cmd.index_of_value(), -1);
}

TEST(cmd_textlist_ch, channels) {
  cmd_textlist_ch cmd("OSS", prop_group::output_trigger, 3, "/");
  cmd.set_threechannels();
  cmd.add_texts({"EXP", "VS"});
  ASSERT_TRUE(cmd.select_channel(2));
  // The selected channel's number completes the suffix, so channel 2 wants "/2" at the end of its
  // reply.
  ASSERT_TRUE(cmd.parse_value("OSS VS/2").succeeded());
  EXPECT_EQ(cmd.get_entryvalue(), "VS");
  EXPECT_EQ(cmd.parse_value("OSS VS").code(), ZYRAERR_WRONGHANDSHAKE);
  ASSERT_TRUE(cmd.select_channel(1));
  // Each channel has its own value: VS went to channel 2, and channel 1 is still empty.
  EXPECT_EQ(cmd.get_entryvalue(), "");
  EXPECT_EQ(cmd.get_value(), "");
  EXPECT_TRUE(cmd.defaults_agree());
  cmd.set_default("VS");
  // set_default reached the selected channel 1 alone, so the channels' defaults now differ.
  EXPECT_FALSE(cmd.defaults_agree());
  EXPECT_FALSE(cmd.select_channel(5));
}

TEST(cmd_noparam, bare_name_only) {
  cmd_noparam cmd("MON", no_groups);
  EXPECT_EQ(cmd.format_set(), "MON");
  EXPECT_EQ(cmd.format_plain(), "MON");
  EXPECT_FALSE(cmd.format_setdefault());
  EXPECT_TRUE(cmd.parse_value("MON").succeeded());
  EXPECT_TRUE(cmd.check_setreply("MON").succeeded());
  EXPECT_EQ(cmd.check_setreply("MON 1").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(cmd.parse_value("ACQ").code(), ZYRAERR_WRONGHANDSHAKE);
}

}  // namespace
}  // namespace zyra
