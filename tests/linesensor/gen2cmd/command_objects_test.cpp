/*
 * Checks the command objects on their own, without a view or a camera: the texts they send, the
 * values they accept and the replies they read. Limits are set first, and apply_pending then makes
 * the start values the current ones. Writes go through typed_set, which validates a request, sends
 * it only when needed and keeps it as current once the sender succeeds. Reads pair format_query
 * with parse_reply. The objects keep their state within a test, so many expectations depend on the
 * calls before them and cannot be reordered freely.
 */
#include "linesensor/gen2cmd/commands/command_objects.h"

#include <gtest/gtest.h>

#include "linesensor/gen2cmd/commands/special_commands.h"
#include "linesensor/gen2cmd/commands/time_commands.h"

namespace zyra {
namespace {

// The refusal as a one-character string, the form in which the reply parsers take it.
const std::string k_nak(1, k_camera_nak);

// The text a typed set sends through the one set path, "" when none, "invalid" when refused before.
template <typename Cmd>
std::string sent_text(Cmd& cmd, const typename Cmd::request& request) {
  std::string sent;
  // This sender records the text and succeeds, so a failure can only come from the check before
  // sending. A successful call also changes the command: the request becomes its current value,
  // and the same request again may yield an empty text.
  const result done = typed_set(cmd, request, [&](std::string_view text) {
    sent = text;
    return result(ZYRA_OK);
  });
  return done.failed() ? "invalid" : sent;
}

TEST(int_descriptor, validity_by_step_allowed_values_or_minimum) {
  int_descriptor stepped;
  stepped.set_range(10, 25, 4);
  for (int32_t v : {10, 14, 22, 25}) EXPECT_TRUE(stepped.is_valid(v)) << v;  // 25 is off the grid but an end
  // 9 and 26 lie outside the range, and 12 lies inside but between the grid values 10 and 14.
  for (int32_t v : {9, 12, 26}) EXPECT_FALSE(stepped.is_valid(v)) << v;

  int_descriptor listed;
  // The first value listed becomes the pending one, while the minimum and maximum span the list
  // whatever its order. 20 lies within that span but is not listed, so it is refused.
  listed.add_allowed({30, 10, 50});
  EXPECT_EQ(listed.pending, 30);
  EXPECT_EQ(listed.min, 10);
  EXPECT_EQ(listed.max, 50);
  EXPECT_TRUE(listed.is_valid(10));
  EXPECT_FALSE(listed.is_valid(20));

  int_descriptor fixed;
  // A step of 0 means a fixed value: only the minimum is valid, and even the maximum is refused.
  fixed.set_range(7, 9, 0);
  EXPECT_TRUE(fixed.is_valid(7));
  EXPECT_FALSE(fixed.is_valid(9));
}

TEST(xcommand2, needs_send_for_writeonly_volatile_and_resend_marks) {
  cmd2_xlong1 cmd("DV");
  cmd.set_range(0, 0, 1);
  cmd.apply_pending();
  EXPECT_TRUE(cmd.is_present());
  EXPECT_FALSE(cmd.needs_send({0}));
  EXPECT_TRUE(cmd.needs_send({1}));
  // Each mark alone must force the sending of a value the camera already has. It is cleared again
  // so that the next round tests one mark only.
  for (cmd2_status mark :
       {cmd2_status::volatile_value, cmd2_status::always_send, cmd2_status::resend, cmd2_status::resend_once}) {
    cmd.m_status.set(mark);
    EXPECT_TRUE(cmd.needs_send({0})) << static_cast<uint32_t>(mark);
    cmd.m_status.clear(mark);
  }
  // A write-only command is sent even when the value equals the one held.
  cmd.make_writeonly();
  EXPECT_TRUE(cmd.needs_send({0}));
}

TEST(xcommand2, integer_texts_validation_and_refusals) {
  cmd2_xlong3 gain("GT");
  // The arguments are index, minimum, maximum, step and pending value, so the first value starts
  // at 4 and the other two at 0.
  gain.set_range(0, 0, 4, 1, 4);
  EXPECT_FALSE(gain.is_present());  // until every value has limits
  gain.set_range(1, 0, 63);
  gain.set_range(2, 0, 63);
  EXPECT_TRUE(gain.is_present());
  EXPECT_EQ(sent_text(gain, {4, 63, 0}), "GT4,63,0");
  EXPECT_EQ(gain.current(1), 63);
  EXPECT_EQ(gain.validate({5, 0, 0}).code(), ZYRAERR_INVALIDPARAM);
  std::string pending;
  // The text is built from the pending values, so it reads 4,0,0 although the camera's values are
  // now 4,63,0.
  ASSERT_TRUE(gain.format_pendingset(pending).succeeded());
  EXPECT_EQ(pending, "GT4,0,0");
  EXPECT_EQ(gain.check_setreply(k_nak).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(gain.check_setreply("OK").code(), ZYRA_OK);
  EXPECT_EQ(gain.format_query(), "");  // no query of its own

  // The last argument is the size of the reply buffer including its terminator, so 8 leaves room
  // for seven characters.
  cmd2_xnoparam start("CP", cmd2_access::no_query, 8);
  std::string unused;
  // A command without parameters has nothing to set; its text comes from format_exec instead.
  EXPECT_EQ(start.format_pendingset(unused).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(start.format_exec(), "CP");
  ASSERT_TRUE(start.parse_reply("ABCDEFGHIJ").succeeded());
  EXPECT_EQ(start.reply(), "ABCDEFG");  // cut to the buffer
}

TEST(xcommand2, a_refused_set_keeps_the_camera_values) {
  cmd2_xlong1 mode("TD");
  mode.set_range(0, 1, 2, 1, 1);
  mode.apply_pending();
  // The value 2 passes the check and the refusal comes from the sender, so the current value must
  // stay at 1.
  const result refused = typed_set(mode, {2}, [](std::string_view) { return result(ZYRAERR_WRONGHANDSHAKE); });
  EXPECT_EQ(refused.code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(mode.current(), 1);
  // The sender here would succeed, so the error shows that 3 was stopped by the range check.
  EXPECT_EQ(typed_set(mode, {3}, [](std::string_view) { return result(ZYRA_OK); }).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(sent_text(mode, {2}), "TD2");
  EXPECT_EQ(mode.current(), 2);
}

TEST(xcommand2, values_read_through_a_shared_reply) {
  cmd2_xnoparam source("QR", cmd2_access::query, 16);
  cmd2_xlong1 level("RO");
  cmd2_xlong1 interval("UI");
  cmd2_xlong1 other("GI");
  // The number is the field in the shared reply: of "3,50" the level takes 3 and the interval 50.
  level.read_through(source, 0);
  interval.read_through(source, 1);
  ASSERT_TRUE(level.parse_fromsource(source, "3,50").succeeded());
  ASSERT_TRUE(interval.parse_fromsource(source, "3,50").succeeded());
  EXPECT_EQ(level.current(), 3);
  EXPECT_EQ(interval.current(), 50);
  // A value read from the camera becomes the pending one too, so the two agree after a read.
  EXPECT_EQ(interval.pending(), 50);
  EXPECT_EQ(source.reply(), "3,50");
  // This command was never tied to the source, so it refuses the reply.
  EXPECT_EQ(other.parse_fromsource(source, "3,50").code(), ZYRAERR_UNREACH);
  ASSERT_TRUE(interval.parse_fromsource(source, "7").succeeded());
  EXPECT_EQ(interval.current(), 0);  // a missing field reads 0
}

TEST(xcommand2, the_first_query_goes_out_then_the_interval_answers_from_the_cache) {
  cmd2_xnoparam temperature("MT", cmd2_access::query, 64);
  temperature.m_minQueryIntervalMs = 60000;
  EXPECT_FALSE(temperature.answers_from_cache(5));  // never asked, even on a young clock
  temperature.mark_queried(5);
  EXPECT_TRUE(temperature.answers_from_cache(59999));
  // Asked at 5, the cache answers while less than 60000 ms have passed: at 59999 it is 59994, and
  // at 60005 exactly 60000, which calls for a new query.
  EXPECT_FALSE(temperature.answers_from_cache(60005));
  temperature.mark_queried(0xFFFFFF00u);
  // The unsigned difference is 0x200, or 512 ms, although the later reading is the smaller number.
  EXPECT_TRUE(temperature.answers_from_cache(0x100));  // the 32-bit clock wraps
}

TEST(inquiries, camera_information_and_calibration_data) {
  cmd2_x14inq board("?CAI B");
  EXPECT_EQ(board.format_query(), "?CAI B");
  // The reply repeats the query without its question mark, and only the text after the comma is
  // kept.
  ASSERT_TRUE(board.parse_reply("CAI B,ABC123").succeeded());
  EXPECT_EQ(board.reply(), "ABC123");
  // Without the repeated name the reply is refused, and the earlier text stays.
  EXPECT_EQ(board.parse_reply("ABC123").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(board.reply(), "ABC123");
  // The name alone, with no comma, is a valid empty answer and clears the text.
  ASSERT_TRUE(board.parse_reply("CAI B").succeeded());
  EXPECT_EQ(board.reply(), "");

  cmd2_xQFn data("QF");
  ASSERT_TRUE(data.parse_reply("5").succeeded());
  EXPECT_EQ(data.m_first, 5);
  data.m_twoValues = true;
  // With two values expected, a single one is refused before anything is stored, so the first
  // value stays 5.
  EXPECT_EQ(data.parse_reply("6").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(data.m_first, 5);
  ASSERT_TRUE(data.parse_reply("6,2").succeeded());
  EXPECT_EQ(data.m_second, 2);

  cmd2_xstatus status("SR");
  EXPECT_EQ(status.format_query(), "SR");
  ASSERT_TRUE(status.parse_reply("21").succeeded());
  EXPECT_EQ(status.reply_int(), 21);
}

TEST(inquiries, status_flags_and_intensity_check) {
  cmd2_xQH flags("QH");
  flags.set_range(0, 0, 1);
  // The current value is part of the query text, which is why it is set before QH1 is expected.
  flags.value().current = 1;
  EXPECT_EQ(flags.format_query(), "QH1");
  // The reply is a number made of two bits: 1 is the first flag and 2 the second, so 3 sets both.
  ASSERT_TRUE(flags.parse_reply("3").succeeded());
  EXPECT_EQ(flags.m_firstFlag, 1);
  EXPECT_EQ(flags.m_secondFlag, 1);
  ASSERT_TRUE(flags.parse_reply("2").succeeded());
  EXPECT_EQ(flags.m_firstFlag, 0);
  EXPECT_EQ(flags.m_secondFlag, 1);
  // Each reply tells both flags: the shading correction taken out of force reads off.
  ASSERT_TRUE(flags.parse_reply("1").succeeded());
  EXPECT_EQ(flags.m_firstFlag, 1);
  EXPECT_EQ(flags.m_secondFlag, 0);
  ASSERT_TRUE(flags.parse_reply("3").succeeded());
  ASSERT_TRUE(flags.parse_reply("0").succeeded());
  EXPECT_EQ(flags.m_firstFlag, 0);
  EXPECT_EQ(flags.m_secondFlag, 0);
  // A refusal counts as a failed read here, not as the wrong handshake that other inquiries
  // report.
  EXPECT_EQ(flags.parse_reply(k_nak).code(), ZYRAERR_CAMERAREADFAIL);

  cmd2_xBJ check("BJ");
  // The index goes into the query and also selects the slot that receives the result.
  check.m_index = 1;
  EXPECT_EQ(check.format_query(), "BJ1");
  ASSERT_TRUE(check.parse_reply("OK").succeeded());
  EXPECT_EQ(check.m_results[1], cmd2_xBJ::ok);
  ASSERT_TRUE(check.parse_reply("NG").succeeded());
  EXPECT_EQ(check.m_lastResult, cmd2_xBJ::not_good);
  // A refusal is a valid answer to this query and means that nothing was checked.
  ASSERT_TRUE(check.parse_reply(k_nak).succeeded());
  EXPECT_EQ(check.m_lastResult, cmd2_xBJ::not_checked);
  // Set to ok by hand, so that the next line shows an unreadable reply resetting the result as
  // well as failing.
  check.m_lastResult = cmd2_xBJ::ok;
  EXPECT_EQ(check.parse_reply("??").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(check.m_lastResult, cmd2_xBJ::not_checked);
}

TEST(tables, memory_status_reads_all_or_one) {
  cmd2_xFC table("FC");
  table.set_count(16);
  // An index equal to the count asks for the whole table; a smaller one asks for a single entry.
  table.m_index = 16;
  EXPECT_EQ(table.format_query(), "FC16");
  ASSERT_TRUE(table.parse_reply("1,0,1,0,1,1,1,1,0,0,0,0,1,1,0,9").succeeded());
  EXPECT_EQ(table.values()[15], 9);
  // Ten values instead of sixteen fail the parse, but they are stored as they are read.
  EXPECT_EQ(table.parse_reply("2,2,2,2,2,2,2,2,2,2").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(table.values()[9], 2);   // the values read stay
  EXPECT_EQ(table.values()[10], 0);  // the rest keep the earlier reply's
  table.m_index = 3;
  ASSERT_TRUE(table.parse_reply("7").succeeded());
  EXPECT_EQ(table.values()[3], 7);
  EXPECT_EQ(table.parse_reply(k_nak).code(), ZYRAERR_WRONGHANDSHAKE);
  // Index 20 lies beyond the count of 16 and names neither an entry nor the whole table.
  table.m_index = 20;
  EXPECT_EQ(table.parse_reply("7").code(), ZYRAERR_WRONGHANDSHAKE);

  cmd2_xZigzag zigzag("PY");
  zigzag.set_count(4);
  zigzag.m_index = 2;
  ASSERT_TRUE(zigzag.parse_reply("-3").succeeded());
  EXPECT_EQ(zigzag.values()[2], -3);
  EXPECT_EQ(zigzag.parse_reply("x").code(), ZYRAERR_WRONGHANDSHAKE);
  // Here an index equal to the count is refused; this table is read entry by entry only.
  zigzag.m_index = 4;
  EXPECT_EQ(zigzag.parse_reply("1").code(), ZYRAERR_WRONGHANDSHAKE);
}

TEST(rates, line_rate_texts_by_mode) {
  cmd2_xSS rate("SS");
  rate.add_modes({1, 2});
  // The arguments are minimum, maximum, step, pending rate and number of decimals.
  rate.set_rate_limits(166.667, 9583.333, 0.001, 9583.333, 3);
  EXPECT_EQ(sent_text(rate, {.mode = 1, .rate = 9583.333}), "SS9583.333");
  EXPECT_EQ(sent_text(rate, {.mode = 1, .rate = 9583.333}), "");  // the camera's value already
  // In mode 2 the text is always 0.0, whatever the rate, so a change of rate alone gives nothing
  // new to send.
  EXPECT_EQ(sent_text(rate, {.mode = 2, .rate = 9583.333}), "SS0.0");
  EXPECT_EQ(rate.mode(), 2);
  EXPECT_EQ(sent_text(rate, {.mode = 2, .rate = 200}), "");  // the camera is still sent 0
  EXPECT_EQ(rate.rate().current, 200);                       // kept all the same
  EXPECT_EQ(sent_text(rate, {.mode = 3, .rate = 200}), "invalid");
  EXPECT_EQ(sent_text(rate, {.mode = 1, .rate = 166.6}), "invalid");
  // For mode 3 the rate comes back negated, which keeps it apart from an ordinary rate of 200.
  EXPECT_EQ(cmd2_xSS::effective_rate({.mode = 3, .rate = 200}), -200);
}

TEST(rates, time_commands_and_their_binned_limits) {
  cmd2_xtime area("AE");
  area.set_limits(166.667, 600, 0.001, 600);
  EXPECT_EQ(area.format_set(166.667), "AE166.667000");  // without decimals, the six-decimal form
  area.set_decimals(3);
  EXPECT_EQ(area.format_set(166.667), "AE166.667");
  EXPECT_EQ(area.validate(601).code(), ZYRAERR_INVALIDPARAM);

  cmd2_xtime_sp1 line("SS");
  line.set_limits(83.334, 10000, 0.001, 10000);
  // The pairs 0, 1 and 2 belong to the binnings 1, 2 and 4, so binning 2 brings the maximum of
  // 5000 and binning 4 that of 2500.
  line.set_pair(0, {333.333, 10000});
  line.set_pair(1, {166.667, 5000});
  line.set_pair(2, {83.334, 2500});
  line.set_override_pair({166.667, 600});
  line.apply_pending();
  line.select_binning(2);
  EXPECT_EQ(line.get_limits().max, 5000);
  EXPECT_EQ(line.get_limits().pending, 5000);
  EXPECT_EQ(line.get_value(), 5000);  // clamped when read, the stored value kept
  EXPECT_EQ(line.time().current, 10000);
  // From here on a change of limits also rewrites the stored time; before, only the value read was
  // limited.
  line.set_clamp(true);
  line.select_binning(4);
  EXPECT_EQ(line.time().current, 2500);  // clamped when the binning changed
  // The override pair replaces the pair of the binning, and the stored time drops from 2500 to 600
  // at once.
  line.set_override(true);
  EXPECT_EQ(line.get_limits().max, 600);
  EXPECT_EQ(line.time().current, 600);
  // No pair belongs to binning 3, so the index falls back to 0.
  line.select_binning(3);
  EXPECT_EQ(line.binning_index(), 0);
}

TEST(special_commands, delay_method_pattern_and_lookup_texts) {
  cmd2_xLD delay("LD");
  delay.set_range(1, 2343, 1, 1);
  // The direction is a flag of its own, 0 or 1, and becomes the minus sign in the text. The counts
  // are a positive amount, so 0 is refused.
  EXPECT_EQ(sent_text(delay, {.counts = 25, .negative = 1}), "LD-25");
  EXPECT_EQ(delay.validate({.counts = 25, .negative = 2}).code(), ZYRAERR_WRONGPROPERTYVALUE);
  EXPECT_EQ(delay.validate({.counts = 0, .negative = 0}).code(), ZYRAERR_WRONGPROPERTYVALUE);

  cmd2_xCM method("CM");
  method.add_methods({1, 1024});
  method.set_target_range(1024, 4095, 1, 4095);
  // Method 1 sends its own number, and the target plays no part in the text.
  EXPECT_EQ(sent_text(method, {.method = 1, .target = 2000}), "CM1");
  EXPECT_EQ(sent_text(method, {.method = 1024, .target = 4096}), "invalid");
  method.set_target_range(1024, 16383, 1, 16383);
  // Method 1024 sends the target in place of its number. 4096 passes only because the range was
  // widened from 4095 to 16383.
  EXPECT_EQ(sent_text(method, {.method = 1024, .target = 4096}), "CM4096");
  EXPECT_EQ(sent_text(method, {.method = 2, .target = 4096}), "invalid");

  cmd2_xTP pattern("TP");
  pattern.add_enables({0, 1});
  pattern.add_inverts({0, 1});
  pattern.add_kinds({0, 1, 3, 8});
  pattern.set_option_range(3, 0, 255);
  // A range from 0 to 0 still counts as a range: kind 8 takes option 0 alone and refuses 1.
  pattern.set_option_range(8, 0, 0);
  EXPECT_EQ(sent_text(pattern, {.enable = 1, .invert = 0, .kind = 3, .option = 12}), "TP1,0,3,12");
  EXPECT_EQ(sent_text(pattern, {.enable = 1, .invert = 0, .kind = 3, .option = 12}), "TP1,0,3,12");  // always sent
  EXPECT_EQ(sent_text(pattern, {.enable = 1, .invert = 0, .kind = 8, .option = 1}), "invalid");
  EXPECT_EQ(sent_text(pattern, {.enable = 1, .invert = 0, .kind = 2, .option = 0}), "invalid");
  EXPECT_TRUE(pattern.has_option_range(8));
  EXPECT_FALSE(pattern.has_option_range(1));
  std::string off;
  ASSERT_TRUE(pattern.format_pendingset(off).succeeded());
  // The sets above changed the current values and not the pending ones, so this text still has
  // everything at 0.
  EXPECT_EQ(off, "TP0,0,0,0");

  cmd2_xLG lookup("LG");
  // Before the limits are set, even an empty request is refused.
  EXPECT_EQ(lookup.validate({}).code(), ZYRAERR_INVALIDPARAM);
  lookup.set_point_range(0, 16383, 1, {0, 16383, 0, 16383});
  lookup.set_gamma_range(0.01, 5, 0.01, 1.0);
  std::string pending;
  ASSERT_TRUE(lookup.format_pendingset(pending).succeeded());
  // The gamma keeps at least one decimal, so 1 is written as 1.0, while 1.25 keeps both of its
  // digits.
  EXPECT_EQ(pending, "LG0,16383,0,16383,1.0");
  EXPECT_EQ(sent_text(lookup, {.values = {10, 200, 0, 300}, .gamma = 1.25}), "LG10,200,0,300,1.25");
  EXPECT_EQ(sent_text(lookup, {.values = {200, 10, 0, 300}, .gamma = 1}), "invalid");
  EXPECT_EQ(sent_text(lookup, {.values = {0, 10, 0, 300}, .gamma = 5.5}), "invalid");
}

TEST(special_commands, region_lists_and_column_spans) {
  cmd2_xregionarray regions("ES");
  int_descriptor count;
  count.set_range(1, 4, 1);
  int_descriptor member;
  member.set_range(0, 1983, 1);
  regions.set_limits(count, member, member);
  // An empty list is still written with one pair of zeros behind its count.
  EXPECT_EQ(regions.format_set({}), "ES0,0,0");
  EXPECT_EQ(sent_text(regions, {.values = {int_pair{10, 20}, int_pair{30, 40}}, .count = 2}), "ES2,10,20,30,40");
  // The ends are inclusive, so a region that starts at 30, where the first one ends, shares that
  // column with it.
  EXPECT_EQ(regions.validate({.values = {int_pair{10, 30}, int_pair{30, 40}}, .count = 2}).code(),
            ZYRAERR_WRONGPROPERTYVALUE);  // overlaps the first
  EXPECT_EQ(regions.validate({.values = {int_pair{20, 10}}, .count = 1}).code(), ZYRAERR_WRONGPROPERTYVALUE);
  EXPECT_EQ(regions.validate({.count = 0}).code(), ZYRAERR_WRONGPROPERTYVALUE);
  regions.set_pending({.values = {int_pair{5, 1}}, .count = 1});
  regions.apply_pending();  // refused by the list rule: the list stays
  EXPECT_EQ(regions.current().count, 2);

  cmd2_xUE spans("UE");
  int_descriptor position;
  position.set_range(0, 2044, 4);
  int_descriptor size;
  size.set_range(0, 2048, 4);
  spans.set_limits(4, 2048, position, size);
  // The empty pairs fill up the four places and are not counted, which leaves a count of 1.
  spans.set_pending({int_pair{0, 2048}, int_pair{}, int_pair{}, int_pair{}});
  spans.apply_pending();
  EXPECT_EQ(spans.count(), 1);
  EXPECT_EQ(sent_text(spans, {.values = {int_pair{0, 2048}}, .count = 1}), "");
  // The text always carries four pairs of position and size, with zeros for the unused ones.
  EXPECT_EQ(sent_text(spans, {.values = {int_pair{0, 1024}, int_pair{1024, 1024}}, .count = 2}),
            "UE0,1024,1024,1024,0,0,0,0");
  // Both numbers are valid alone, but 1024 + 1028 = 2052 goes past the width of 2048.
  EXPECT_EQ(spans.validate({.values = {int_pair{1024, 1028}}, .count = 1}).code(), ZYRAERR_INVALIDPARAM);
  // Position 2 is off the grid of 4.
  EXPECT_EQ(spans.validate({.values = {int_pair{2, 4}}, .count = 1}).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(spans.validate({.count = 0}).code(), ZYRAERR_INVALIDPARAM);
}

TEST(stages, linked_offsets_follow_the_stages) {
  cmd2_xTI stages("TI");
  stages.set_range(0, 0, 15);
  stages.set_range(1, 1, 16, 1, 16);
  // Linking ties the range of the offset to the stages: with 16 stages the offset ends at 15.
  stages.m_linked = true;
  stages.apply_pending();
  EXPECT_EQ(stages.value(0).max, 15);
  // A grid of 4 makes both values move in fours. The smallest stage count becomes 4, so the
  // largest offset is 16 - 4 = 12.
  stages.apply_grid(4);
  EXPECT_EQ(stages.value(0).step, 4);
  EXPECT_EQ(stages.value(0).max, 12);
  EXPECT_EQ(stages.value(1).min, 4);
  stages.apply_grid(3);  // does not divide 16: nothing changes
  EXPECT_EQ(stages.value(1).step, 4);

  cmd2_xAG gains("AG");
  gains.set_range(0, 0, 1);
  gains.set_range(1, 0, 0);
  gains.set_range(2, 1, 1023, 1, 256);
  gains.set_range(3, 1, 1023, 1, 256);
  // The start gains are stored for both selections, not only for the one that is pending.
  gains.apply_pending();
  EXPECT_EQ(gains.m_gains[1].bottom, 256);
  // The first value selects which gains are written, so 300 and 400 go to entry 1 and entry 0
  // keeps its 256.
  EXPECT_EQ(sent_text(gains, {1, 0, 300, 400}), "AG1,0,300,400");
  EXPECT_EQ(gains.m_gains[1].top, 300);
  EXPECT_EQ(gains.m_gains[0].top, 256);
}

}  // namespace
}  // namespace zyra
