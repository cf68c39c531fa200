/*
 * Runs register commands against a simulated register camera and checks the requests sent, the
 * replies accepted and the values kept. A command object holds its address, access, allowed values
 * and current value; dept46_query and dept46_set turn it into a request, exchange it over the
 * link, check the reply and store the value only on success. The camera's fault function can
 * replace a reply or fail the transport, which is how retries, pauses and error codes are
 * provoked. Log, timeouts and pauses build up during a test, so the log is cleared where a count
 * should start afresh.
 */
#include "specialline/register_protocol.h"

#include <gtest/gtest.h>

#include "register_camera.h"

namespace zyra {
namespace {

using testing_register::register_camera;
using strings = std::vector<std::string>;

// The link calls back into the camera, so the camera is declared first and is complete when the
// link is made.
struct register_protocol : ::testing::Test {
  register_camera camera;
  register_link link = camera.link();
};

// A request is four digits of element, eight of address and, for a write, eight of value. The read
// flag is the top bit of the address, which turns 00030104 into 80030104.
TEST_F(register_protocol, requests_are_lower_case_hex_with_the_read_flag_on_reads_only) {
  d46cmd_long status(0x30104, d46_access::read_only);
  camera.registers[{0, 0x30104}] = 0x5;
  EXPECT_EQ(dept46_query(link, status), ZYRA_OK);
  EXPECT_EQ(status.get_value(), 5);

  d46cmd_long page(0x3000C, d46_access::write_only);
  page.set_values({1, 2, 4});
  EXPECT_EQ(dept46_set(link, page, 1), ZYRA_OK);
  d46cmd_long gain(0x30300, d46_access::read_write);
  gain.set_limits(0, 0xFFFF, 1, 0);
  ASSERT_TRUE(gain.set_elementcount(2));
  // Elements count from 1, and the selected one fills the first four digits of the request.
  ASSERT_TRUE(gain.select_element(2));
  EXPECT_EQ(dept46_set(link, gain, 0xabc), ZYRA_OK);
  EXPECT_EQ(camera.log, (strings{"000080030104",
                                 "0000"
                                 "0003000c"
                                 "00000001",
                                 "0002"
                                 "00030300"
                                 "00000abc"}));
}

TEST_F(register_protocol, the_reply_wait_sets_the_time_of_each_attempt) {
  d46cmd_long plain(0x30104, d46_access::read_only);
  d46cmd_long calibration(0x30100, d46_access::write_only);
  calibration.set_values({1, 2, 4});
  EXPECT_EQ(calibration.set_replywait(2000), 0);
  ASSERT_EQ(dept46_query(link, plain), ZYRA_OK);
  ASSERT_EQ(dept46_set(link, calibration, 2), ZYRA_OK);
  // Each command needed one attempt, so there is one time for each: 1000 ms without a reply wait,
  // 7000 ms with a wait of 2000.
  EXPECT_EQ(camera.timeouts, (std::vector<int32_t>{1000, 7000}));
}

TEST_F(register_protocol, a_read_reply_that_does_not_echo_exactly_is_tried_three_times) {
  d46cmd_long status(0x30104, d46_access::read_only);
  struct row {
    const char* what;
    std::string reply;
  };
  const std::string echo = register_camera::ack(0, 0x30104);
  // The control character stands in a literal of its own, because a hex escape would otherwise
  // take the digits after it as part of the same character.
  for (const row& r : {row{"lower-case echo",
                           "\x06"
                           "00000003010a00000001"},
                       row{"other address", register_camera::ack(0, 0x30100) + "00000001"}, row{"cut reply", echo},
                       row{"value cut short", echo + "0000001"}, row{"value not hex", echo + "0000000G"},
                       row{"negative reply", register_camera::nak(0x4)}}) {
    camera.log.clear();
    // Filling the reply and returning nothing means that the transport worked and the camera said
    // this. Returning a result would instead fail the exchange itself.
    camera.fault = [&](const std::string&, std::string& reply) -> std::optional<result> {
      reply = r.reply;
      return std::nullopt;
    };
    EXPECT_EQ(dept46_query(link, status), ZYRAERR_WRONGHANDSHAKE) << r.what;
    EXPECT_EQ(camera.log.size(), 3u) << r.what;
  }
  // None of the bad replies may leave a trace in the stored value.
  EXPECT_EQ(status.get_value(), 0);
}

TEST_F(register_protocol, a_refusal_answers_the_code_of_its_mask) {
  struct row {
    uint32_t mask;
    int32_t code;
  };
  // One set bit chooses one code. Masks with two bits, 0x3 and 0x6, have no code of their own and
  // count as a bad handshake, although their bits alone would give one.
  for (const row& r : {row{0x1, ZYRAERR_INVALIDPARAM}, row{0x8, ZYRAERR_INVALIDPARAM}, row{0x20, ZYRAERR_INVALIDPARAM},
                       row{0x2, ZYRAERR_NOTREADABLE}, row{0x4, ZYRAERR_NOTWRITABLE}, row{0x10, ZYRAERR_INVALIDVALUE},
                       row{0x40, ZYRAERR_BUSY}, row{0x80, ZYRAERR_BUSY}, row{0x100, static_cast<int32_t>(0xB0000002u)},
                       row{0x4000, static_cast<int32_t>(0xC0000001u)}, row{0x3, ZYRAERR_WRONGHANDSHAKE},
                       row{0x6, ZYRAERR_WRONGHANDSHAKE}}) {
    d46cmd_long test(0x30204, d46_access::read_write);
    test.set_values({0, 1, 2});
    camera.log.clear();
    camera.fault = [&](const std::string&, std::string& reply) -> std::optional<result> {
      reply = register_camera::nak(r.mask);
      return std::nullopt;
    };
    EXPECT_EQ(dept46_set(link, test, 2), r.code) << r.mask;
    // Even a clear refusal is tried three times before its code is returned.
    EXPECT_EQ(camera.log.size(), 3u) << r.mask;
    EXPECT_EQ(test.get_value(), 0) << r.mask;
  }
  // A refusal cut short has no mask to read.
  d46cmd_long test(0x30204, d46_access::read_write);
  test.set_values({0, 1});
  // A full refusal has 21 characters: the control character, 4 of element, 8 of address and 8 of
  // mask. Cut to 15, it keeps only two digits of the mask.
  EXPECT_EQ(test.check_setreply(register_camera::nak(0x4).substr(0, 15)), ZYRAERR_WRONGHANDSHAKE);
  // A write reply is searched only for a refusal, so a text that is none passes, while a read
  // reply has to echo exactly.
  EXPECT_EQ(test.check_setreply("anything at all"), ZYRA_OK);
}

TEST_F(register_protocol, transient_transport_errors_pause_and_others_end_a_write) {
  d46cmd_long pattern(0x30204, d46_access::read_write);
  pattern.set_values({0, 1, 2});
  // Two failures leave the third and last attempt to succeed; with three the write would fail.
  int32_t failures = 2;
  camera.fault = [&](const std::string&, std::string&) -> std::optional<result> {
    if (failures-- > 0) return result{ZYRAERR_CAMERAREADFAIL};
    return std::nullopt;
  };
  EXPECT_EQ(dept46_set(link, pattern, 1), ZYRA_OK);
  EXPECT_EQ(pattern.get_value(), 1);
  EXPECT_EQ(camera.pauses, (std::vector<int64_t>{100, 100}));

  camera.log.clear();
  // A lost connection is not transient for a write, so it ends after one request and without a
  // retry.
  camera.fault = [](const std::string&, std::string&) -> std::optional<result> { return result{ZYRAERR_NOCONNECTION}; };
  EXPECT_EQ(dept46_set(link, pattern, 2), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(camera.log.size(), 1u);
  // A read only counts such an attempt.
  camera.log.clear();
  EXPECT_EQ(dept46_query(link, pattern), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(camera.log.size(), 3u);
}

TEST_F(register_protocol, a_write_goes_out_only_when_it_must) {
  d46cmd_long pattern(0x30204, d46_access::read_write);
  pattern.set_values({0, 1, 2});
  // The command already holds 0, so the write succeeds without a request. A value outside the list
  // is refused before anything is sent.
  EXPECT_EQ(dept46_set(link, pattern, 0), ZYRA_OK);
  EXPECT_TRUE(camera.log.empty());
  EXPECT_EQ(dept46_set(link, pattern, 3), ZYRAERR_INVALIDPARAM);
  EXPECT_TRUE(camera.log.empty());

  d46cmd_long start(0x60000, d46_access::write_only);
  start.set_values({1});
  // An action is sent each time, even when its value is the one already held.
  start.m_flags.set(d46_flag::action);
  EXPECT_EQ(dept46_set(link, start, 1), ZYRA_OK);
  EXPECT_EQ(dept46_set(link, start, 1), ZYRA_OK);
  EXPECT_EQ(camera.log.size(), 2u);

  // Forces one write of an unchanged value and is then cleared: the first call adds the third log
  // entry, the second adds none.
  pattern.m_flags.set(d46_flag::send_once);
  EXPECT_EQ(dept46_set(link, pattern, 0), ZYRA_OK);
  EXPECT_EQ(dept46_set(link, pattern, 0), ZYRA_OK);
  EXPECT_EQ(camera.log.size(), 3u);
  EXPECT_FALSE(pattern.m_flags.has(d46_flag::send_once));
}

TEST_F(register_protocol, allowed_values_follow_the_step_the_list_or_the_minimum) {
  d46cmd_long bare(0x70000, d46_access::read_write);
  // Without limits or a list, only the minimum, 0, is allowed.
  EXPECT_TRUE(bare.is_validvalue(0));
  EXPECT_FALSE(bare.is_validvalue(1));

  d46cmd_long stepped(0x70000, d46_access::read_write);
  stepped.set_limits(10, 31, 4, 10);
  // From 10 in steps of 4 the grid reaches 30. The maximum of 31 is allowed although it is off the
  // grid, while 29 and 12 are not.
  for (int32_t v : {10, 14, 30, 31}) EXPECT_TRUE(stepped.is_validvalue(v)) << v;
  for (int32_t v : {9, 12, 29, 32, 34}) EXPECT_FALSE(stepped.is_validvalue(v)) << v;

  d46cmd_long listed(0x60100, d46_access::read_write);
  listed.set_values({4, 1, 2});
  // The default is the first value listed, not the smallest, and the limits are the extremes of
  // the list. A value between them, such as 3, still has to be listed.
  EXPECT_EQ(listed.get_default(), 4);
  EXPECT_EQ(listed.get_limits()->min, 1);
  EXPECT_EQ(listed.get_limits()->max, 4);
  EXPECT_TRUE(listed.is_validvalue(2));
  EXPECT_FALSE(listed.is_validvalue(3));

  d46cmd_longbit bits(0x30200, d46_access::read_write);
  // Unlike a plain command, a bit command without values refuses even 0.
  EXPECT_FALSE(bits.is_validvalue(0));
  bits.set_values({1, 2, 4});
  // The listed bits may be combined: 6 is 2 + 4 and 7 is all three. 8 is a bit that is not listed.
  for (int32_t v : {0, 2, 6, 7}) EXPECT_TRUE(bits.is_validvalue(v)) << v;
  EXPECT_FALSE(bits.is_validvalue(8));
}

TEST_F(register_protocol, a_read_of_a_writable_register_stores_only_an_allowed_value) {
  d46cmd_long pattern(0x30204, d46_access::read_write);
  pattern.set_values({0, 1, 2});
  camera.registers[{0, 0x30204}] = 7;
  // The camera answered correctly, but 7 is not in the list, so the read fails and the old value
  // stays.
  EXPECT_EQ(dept46_query(link, pattern), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(pattern.get_value(), 0);
  d46cmd_long clock(0x30108, d46_access::read_only);
  camera.registers[{0, 0x30108}] = 0x80000001u;
  EXPECT_EQ(dept46_query(link, clock), ZYRA_OK);
  // A read-only register takes any value; the top bit makes it negative, with all 32 bits kept.
  EXPECT_EQ(clock.get_value(), static_cast<int32_t>(0x80000001u));
}

TEST_F(register_protocol, per_unit_registers_keep_a_value_per_element) {
  d46cmd_long temperature(0x90000, d46_access::read_only);
  EXPECT_FALSE(temperature.set_elementcount(-1));
  EXPECT_FALSE(temperature.set_elementcount(257));
  ASSERT_TRUE(temperature.set_elementcount(3));
  EXPECT_TRUE(temperature.m_flags.has(d46_flag::per_unit));
  // Until an element is selected there is no request to format, and a query fails with an invalid
  // parameter.
  EXPECT_TRUE(temperature.format_query().empty());
  EXPECT_EQ(dept46_query(link, temperature), ZYRAERR_INVALIDPARAM);
  EXPECT_FALSE(temperature.select_element(4));
  for (uint32_t unit = 1; unit <= 3; ++unit) {
    camera.registers[{unit, 0x90000}] = 40 + unit;
    ASSERT_TRUE(temperature.select_element(static_cast<int32_t>(unit)));
    ASSERT_EQ(dept46_query(link, temperature), ZYRA_OK);
  }
  // Selecting again brings back the value stored for that unit, 41, 42 and 43, without another
  // read.
  for (int32_t unit = 1; unit <= 3; ++unit) {
    ASSERT_TRUE(temperature.select_element(unit));
    EXPECT_EQ(temperature.get_value(), 40 + unit);
  }

  // One unit keeps the scalar value: element 0 and 1 both reach it.
  d46cmd_long gain(0x30300, d46_access::read_write);
  ASSERT_TRUE(gain.set_elementcount(1));
  EXPECT_TRUE(gain.select_element(1));
  EXPECT_FALSE(gain.select_element(2));
  gain.store_value(9);
  EXPECT_TRUE(gain.select_element(0));
  EXPECT_EQ(gain.get_value(), 9);
}

TEST_F(register_protocol, a_text_register_comes_in_chunks_last_first) {
  d46cmd_ascii serial(0x10000, 16);
  camera.registers[{0, 0x10000}] = 0x41424344;
  camera.registers[{0, 0x10004}] = 0x45464748;
  EXPECT_EQ(d46_read_text(link, serial), ZYRA_OK);
  // Each register holds four characters: 0x41424344 is ABCD. The register read second supplies the
  // front of the text.
  EXPECT_EQ(serial.text(), "EFGHABCD");
  EXPECT_EQ(camera.log, (strings{"000080010000", "000080010004"}));

  camera.fault = [](const std::string& request, std::string& reply) -> std::optional<result> {
    if (request == "000080010004") reply = register_camera::ack(0, 0x10004);  // cut short
    return std::nullopt;
  };
  camera.log.clear();
  EXPECT_EQ(d46_read_text(link, serial), ZYRAERR_WRONGHANDSHAKE);
  // One request for the first chunk and three attempts for the second, whose reply lacks its
  // value.
  EXPECT_EQ(camera.log.size(), 4u);
}

TEST_F(register_protocol, a_raw_request_and_a_raw_text_take_the_write_rules_or_none) {
  d46cmd_long page(0x30000, d46_access::write_only);
  camera.fault = [](const std::string&, std::string& reply) -> std::optional<result> {
    reply = register_camera::nak(0x4000);
    return std::nullopt;
  };
  // The prepared request goes out as given, yet it gets the three attempts and the mask codes of a
  // write.
  EXPECT_EQ(dept46_send_request(link, page, "00000003000000000004"), static_cast<int32_t>(0xC0000001u));
  EXPECT_EQ(camera.log.size(), 3u);

  std::array<char, 64> reply{};
  // The camera still answers with the refusal, but a raw text does not interpret its reply, so the
  // call succeeds. The given time is used unchanged.
  EXPECT_EQ(dept46_sendtext(link, 500, "anything", reply), ZYRA_OK);
  EXPECT_EQ(camera.log.back(), "anything");
  EXPECT_EQ(camera.timeouts.back(), 500);
}

}  // namespace
}  // namespace zyra
