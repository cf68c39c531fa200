/*
 * Pins down how real numbers and times are written to and read from camera text, first through the
 * free functions and then through cmd_real, cmd_time and cmd_time_ch. A refused reply returns
 * ZYRAERR_WRONGHANDSHAKE and must leave the held value alone, which is why many checks read the
 * value again after a failure. The default mode tests depend on the order of set_defaultmode,
 * needs_send and parse_value, because these calls share a saved value.
 */
#include "vexa/commands/real_command.h"
#include "vexa/commands/time_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zyra {
namespace {

TEST(time_text, unit_format) {
  struct row {
    double seconds;
    std::string_view text;
  } rows[] = {{0.000005, "5US"}, {0.0099, "9900US"}, {0.01, "10MS"},    {9.9996, "10000MS"},
              {12.345, "12.35"}, {10.05, "10.05"},   {150.25, "150.3"}, {0, "0US"}};
  for (const row& r : rows) EXPECT_EQ(format_time(r.seconds), r.text) << r.seconds;
}

TEST(time_text, fixed_format) {
  // The second argument limits the decimals. Trailing zeros are dropped, but one decimal stays:
  // "2.0", not "2".
  EXPECT_EQ(format_fixed(0.5, 4), "0.5");
  EXPECT_EQ(format_fixed(2, 4), "2.0");
  EXPECT_EQ(format_fixed(0.123456, 4), "0.1234");  // truncated, not rounded
  EXPECT_EQ(format_fixed(0, 6), "0.0");
}

TEST(time_text, camera_times) {
  struct row {
    std::string_view text;
    // Colons count in sixties: 1:00:05 is 3600 + 5. A unit must touch its number, so "3 H" is 3
    // seconds but "2H" is 7200, and an unknown unit as in "9X" is ignored. Text without a leading
    // number gives no value.
    std::optional<double> seconds;
  } rows[] = {{"1:30", 90},          {"1:00:05", 3605},  {"20MS", 0.02},
              {"5us", 0.000005},     {"3 H", 3},         {"7", 7},
              {"2H", 7200},          {"2M/", 120},       {"4NS", 4e-9},
              {"1.5MS\r", 0.0015},   {"9X", 9},          {"20MS/R", 0.02},
              {"-5MS", -0.005},      {"", std::nullopt}, {"MS", std::nullopt},
              {":30", std::nullopt}, {".", std::nullopt}};
  for (const row& r : rows) {
    reply_cursor cursor(r.text);
    std::optional<double> seconds = parse_time(cursor);
    // The ASSERT ends the test on a mismatch, so *r.seconds below is not read while empty.
    ASSERT_EQ(seconds.has_value(), r.seconds.has_value()) << r.text;
    if (seconds) {
      EXPECT_DOUBLE_EQ(*seconds, *r.seconds) << r.text;
    }
  }
}

TEST(time_text, plain_numbers_stop_before_an_exponent) {
  reply_cursor cursor("12.5e3 rest");
  EXPECT_EQ(read_real_skip(cursor), 12.5);
  EXPECT_EQ(cursor.rest(), "e3 rest");
  reply_cursor none("x");
  EXPECT_FALSE(read_real_skip(none));
  EXPECT_EQ(none.rest(), "x");
  // A sign without digits is given back: after a failure the cursor stands where it started.
  reply_cursor sign("-x");
  EXPECT_FALSE(read_real_skip(sign));
  EXPECT_EQ(sign.rest(), "-x");
}

TEST(cmd_real, rounding_defaults_and_ranges) {
  cmd_real cmd("TMP", prop_group::temperature);
  cmd.set_range(-10, 10, 0.5);
  cmd.m_options.set(cmd_option::round_to_step);
  ASSERT_TRUE(cmd.parse_value("TMP 2.74").succeeded());
  EXPECT_DOUBLE_EQ(cmd.get_value(), 2.5);
  // -2.76 goes to -3.0; cutting toward zero would give -2.5.
  ASSERT_TRUE(cmd.parse_value("TMP -2.76").succeeded());
  EXPECT_DOUBLE_EQ(cmd.get_value(), -3.0);
  EXPECT_EQ(cmd.parse_value("TMP").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(cmd.parse_value("TMP INF").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_DOUBLE_EQ(cmd.get_value(), -3.0);
  EXPECT_EQ(cmd.format_set(), "TMP -3.000000");

  cmd_real gain("CEG", prop_group::contrast_gain);
  gain.set_range(0, 1, 0.1);
  // A default off the grid is raised to the next step, 0.31 to 0.4. The tiny excess in
  // 0.30000000001 is tolerated, since floating point noise would otherwise push 0.3 up to 0.4 as
  // well.
  gain.set_default(0.31);
  EXPECT_NEAR(gain.get_default(), 0.4, 1e-12);
  gain.set_default(0.30000000001);
  EXPECT_NEAR(gain.get_default(), 0.3, 1e-9);
  EXPECT_TRUE(gain.is_in_range(1 + 1e-11));
  EXPECT_FALSE(gain.is_in_range(1.01));
}

TEST(cmd_real, range_replies) {
  cmd_real cmd("TMP", prop_group::temperature);
  cmd.m_dialect = range_dialect::percent;
  // The limits may come in either order; the smaller one becomes the minimum.
  reply_cursor swapped("TMP 5.5,-20");
  ASSERT_TRUE(cmd.parse_rangereply(swapped).succeeded());
  EXPECT_DOUBLE_EQ(cmd.get_range().min, -20);
  EXPECT_DOUBLE_EQ(cmd.get_range().max, 5.5);
  reply_cursor garbage("TMP what");
  EXPECT_TRUE(cmd.parse_rangereply(garbage).succeeded());  // accepted, nothing changes
  EXPECT_DOUBLE_EQ(cmd.get_range().max, 5.5);
  cmd.m_dialect = range_dialect::percent_four;
  // Unlike the percent dialect above, which accepts even garbage, this one refuses a reply with a
  // single number.
  reply_cursor one("%TMP 3");
  EXPECT_EQ(cmd.parse_rangereply(one).code(), ZYRAERR_WRONGHANDSHAKE);
  reply_cursor three("%TMP 1,2,0.5");
  ASSERT_TRUE(cmd.parse_rangereply(three).succeeded());
  EXPECT_DOUBLE_EQ(cmd.get_range().step, 0.5);
}

TEST(cmd_time, set_texts_and_replies) {
  cmd_time aet("AET", prop_group::exposure);
  aet.store_value(0.02);
  EXPECT_EQ(aet.format_set(), "AET 20MS");
  // Setting digits switches the text from a unit form to plain seconds: "20MS" becomes "0.02".
  aet.set_digits(-6);
  aet.set_range(0, 10, 0.000001);
  EXPECT_EQ(aet.format_set(), "AET 0.02");
  ASSERT_TRUE(aet.parse_value("AET 1:30").succeeded());
  EXPECT_DOUBLE_EQ(aet.get_value(), 90);
  ASSERT_TRUE(aet.parse_value("AET 5us").succeeded());
  EXPECT_DOUBLE_EQ(aet.get_value(), 0.000005);
  for (std::string_view bad : {"AET", "AET ", "AET MS", "AET :5", "SHT 5"}) {
    EXPECT_EQ(aet.parse_value(bad).code(), ZYRAERR_WRONGHANDSHAKE) << bad;
    EXPECT_DOUBLE_EQ(aet.get_value(), 0.000005) << bad;
  }
  EXPECT_EQ(aet.take_modeword(), 0);
  EXPECT_EQ(aet.get_modeword(), 4);
}

TEST(cmd_time, colour_plane_replies_carry_the_suffix_either_side) {
  cmd_time red("AET", prop_group::exposure, "/R");
  ASSERT_TRUE(red.parse_value("AET/R 20MS").succeeded());
  EXPECT_DOUBLE_EQ(red.get_value(), 0.02);
  ASSERT_TRUE(red.parse_value("AET 30MS/R").succeeded());
  EXPECT_DOUBLE_EQ(red.get_value(), 0.03);
  EXPECT_EQ(red.parse_value("AET/R").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_DOUBLE_EQ(red.get_value(), 0.03);
}

TEST(cmd_time, default_mode_holds_the_default) {
  cmd_time aet("AET", prop_group::exposure);
  aet.set_default(0.01);
  aet.store_value(0.5);
  // While the default mode is on, set texts carry the default of 0.01 whatever value is asked for,
  // and needs_send is false for other values. The first such call saves the current 0.5, not the
  // requested 0.2, and leaving the mode returns it.
  EXPECT_DOUBLE_EQ(aet.set_defaultmode(true), 0.01);
  EXPECT_FALSE(aet.needs_send(0.2));
  EXPECT_DOUBLE_EQ(aet.get_value(), 0.5);  // the current value became the saved one
  EXPECT_FALSE(aet.needs_send(0.3));
  EXPECT_DOUBLE_EQ(aet.get_value(), 0.5);  // left alone until the next reply
  EXPECT_EQ(aet.format_setvalue(0.3), "AET 10MS");
  EXPECT_TRUE(aet.needs_send(0.01));
  EXPECT_DOUBLE_EQ(aet.set_defaultmode(false), 0.5);
}

TEST(cmd_time, a_refused_reply_keeps_the_restore_pending) {
  cmd_time aet("AET", prop_group::exposure);
  aet.set_default(0.01);
  aet.store_value(0.5);
  aet.set_defaultmode(true);
  EXPECT_FALSE(aet.needs_send(0.2));  // saves the current 0.5
  EXPECT_EQ(aet.parse_value("AET x").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_FALSE(aet.needs_send(0.3));  // still restoring: the saved value stays
  EXPECT_DOUBLE_EQ(aet.get_value(), 0.5);
  // Once a good reply has ended the restore, the next request is saved instead: leaving the mode
  // returns 0.3, not 0.5.
  ASSERT_TRUE(aet.parse_value("AET 10MS").succeeded());  // ends the restore
  EXPECT_FALSE(aet.needs_send(0.3));
  EXPECT_DOUBLE_EQ(aet.set_defaultmode(false), 0.3);
}

TEST(cmd_time_ch, channels_with_digits) {
  cmd_time_ch delay("OTD", prop_group::output_trigger, "/P");
  delay.set_channelcount(2);
  ASSERT_TRUE(delay.select_channel(1));
  EXPECT_EQ(delay.format_setvalue(0.002), "OTD 2000US/P1");
  delay.set_digits(-4);
  EXPECT_EQ(delay.format_setvalue(0.5), "OTD 0.5/P1");
  ASSERT_TRUE(delay.parse_value("OTD 20MS/P1").succeeded());
  EXPECT_DOUBLE_EQ(delay.get_value(), 0.02);
  // The channel suffix is required in a reply, before or after the number, so that a value cannot
  // land in the wrong channel.
  EXPECT_EQ(delay.parse_value("OTD 20MS").code(), ZYRAERR_WRONGHANDSHAKE);
  ASSERT_TRUE(delay.parse_value("OTD/P1 5MS").succeeded());
  EXPECT_DOUBLE_EQ(delay.get_value(), 0.005);
  EXPECT_EQ(delay.parse_value("OTD -/P1").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_DOUBLE_EQ(delay.get_value(), 0.005);
  ASSERT_TRUE(delay.select_channel(2));
  EXPECT_DOUBLE_EQ(delay.get_value(), 0);
  // -0.0 compares equal to 0, so only the sign bit can show that the default was stored as a
  // positive zero.
  delay.set_default(-0.0);
  EXPECT_FALSE(std::signbit(delay.get_entrydefault()));
}

}  // namespace
}  // namespace zyra
