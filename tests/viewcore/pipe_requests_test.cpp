#include "viewcore/pipe_requests.h"

#include <gtest/gtest.h>

#include "pipe_fake_view.h"

namespace zyra {
namespace {

const pipe_reply_style receiver_style{.permissions = pipe_permission::get | pipe_permission::set};

struct request_case {
  const char* request;
  const char* reply;
};

TEST(PipeRequests, ReadsValuesAttributesAndTexts) {
  test::pipe_fake_view view;
  const request_case cases[] = {
      {"GET zyra.prop.EXPOSURE.TIME", "OK 0.01"},
      {"get zyra.prop.exposure.time", "OK 0.01"},
      {"GET zyra.prop.EXPOSURE.TIME@MAX", "OK 10"},
      {"GET zyra.prop.EXPOSURE.TIME@min", "OK 0.0001"},
      {"GET zyra.prop.EXPOSURE.TIME@DEFAULT /x", "OK 0.02"},
      {"GET zyra.prop.EXPOSURE.TIME@MAXIMUM", "NG pipezyra.error.0x80100F07"},
      {"GET zyra.prop.EXPOSURE.TIME@SPEED", "NG pipezyra.error.0x80100F07"},
      {"GET zyra.prop.EXPOSURE.TIME/2", "NG pipezyra.error.0x80100F07"},
      {"GET zyra.prop.EXPOSURE TIME", "NG pipezyra.error.0x80100102"},
      {"GET zyra.prop.imagedetector.pixelw", "OK 6.5"},
      {"GET zyra.str.model", "OK \"Z1-SIM\""},
      {"GET zyra.string.v", "OK \"Vantrel\""},
      {"GET zyra.string.version.z", "NG pipezyra.error.0x80100102"},
      {"GET zyra.prop.NO.SUCH.THING", "NG pipezyra.error.0x80100102"},
      {"GET something", "NG pipezyra.error.0x80100102"},
      {"PUT zyra.prop.EXPOSURE.TIME", "NG pipezyra.error.0x80100102"},
  };
  for (const request_case& c : cases) {
    EXPECT_EQ(answer_property_request(&view, receiver_style, c.request), c.reply) << c.request;
  }
}

TEST(PipeRequests, SetsOnlyPlainPropertiesWithADecimalValue) {
  test::pipe_fake_view view;
  const request_case cases[] = {
      {"SET zyra.prop.EXPOSURE.TIME 0.5", "OK"},
      {"SET zyra.prop.EXPOSURE.TIME   -2", "OK"},
      {"SET zyra.prop.EXPOSURE.TIME .25", "OK"},
      {"SET zyra.prop.EXPOSURE.TIME x", "NG pipezyra.error.0x80100102"},
      {"SET zyra.prop.EXPOSURE.TIME -", "NG pipezyra.error.0x80100102"},
      {"SET zyra.prop.EXPOSURE.TIME@MIN 1", "NG pipezyra.error.0x80100F07"},
      {"SET zyra.str.model 1", "NG pipezyra.error.0x80100F02"},
      {"SET zyra.str.model@MAX 1", "NG pipezyra.error.0x80100F07"},
      {"SET zyra.prop.EXPOSURE.TIME 99", "NG pipezyra.error.0x80100102"},
  };
  for (const request_case& c : cases) {
    EXPECT_EQ(answer_property_request(&view, receiver_style, c.request), c.reply) << c.request;
  }
  EXPECT_EQ(view.m_setValues, (std::vector<double>{0.5, -2, 0.25, 99})) << "the refused 99 still reached the view";
}

TEST(PipeRequests, PermissionsAndTheCameraStateComeFirst) {
  test::pipe_fake_view view;
  const pipe_reply_style get_only{.permissions = pipe_permission::get, .successPrefix = {}};
  EXPECT_EQ(answer_property_request(&view, get_only, "SET zyra.prop.EXPOSURE.TIME 1"), "NG pipezyra.error.0x80100103");
  EXPECT_EQ(answer_property_request(&view, get_only, "GET zyra.prop.EXPOSURE.TIME"), "0.01") << "no prefix";
  EXPECT_EQ(answer_property_request(&view, get_only, "GET zyra.str.model"), "Z1-SIM");
  EXPECT_EQ(answer_property_request(&view, pipe_reply_style{}, "GET zyra.str.model"), "NG pipezyra.error.0x80100103");

  view.m_open = false;
  EXPECT_EQ(answer_property_request(&view, receiver_style, "GET zyra.prop.EXPOSURE.TIME"),
            "NG pipezyra.error.0x80100006");
  EXPECT_EQ(answer_property_request(nullptr, receiver_style, "SET zyra.prop.EXPOSURE.TIME 1"),
            "NG pipezyra.error.0x80100006");
}

TEST(PipeRequests, ALongDeviceTextKeepsItsClosingQuoteWithinTheReply) {
  test::pipe_fake_view view;
  view.m_model = std::string(200, 'M');
  const std::string prefix(150, 'P');
  const pipe_reply_style long_prefix{.permissions = pipe_permission::get, .successPrefix = prefix};
  const std::string reply = answer_property_request(&view, long_prefix, "GET zyra.str.model");
  EXPECT_EQ(reply.size(), pipe_reply_limit);
  EXPECT_EQ(reply.back(), '"');
}

TEST(PipeTokens, QuotedTokensHoldBlanksAndDoubledQuotes) {
  pipe_token_reader tokens(R"(  $1A2B  "C:\my ""best"" run.zyimg" tail)");
  EXPECT_EQ(tokens.next(), "$1A2B");
  EXPECT_EQ(tokens.next(), R"(C:\my "best" run.zyimg)");
  EXPECT_EQ(tokens.next(), "tail");
  EXPECT_EQ(tokens.next(), "");
}

TEST(PipeTokens, ChecksumsPairTheIdentityDigits) {
  struct checksum_case {
    const char* token;
    int32_t checksum;
  };
  const checksum_case cases[] = {
      {"$", 0},
      {"$7", 7},      // even length: "07"
      {"$12", 0x12},  // odd length: the "$" is skipped
      {"$0102", 0x01 * 2 ^ 0x02},
      {"$FF01", (2 * 0xFF - 255) ^ 0x01},
      {"$G1", 0x01},  // a character that is no digit counts as 0
      {"$123", (2 * 0x01) ^ 0x23},
  };
  for (const checksum_case& c : cases) EXPECT_EQ(identity_checksum(c.token), c.checksum) << c.token;
}

TEST(PipeTokens, ReceiverNamesCarryTheIdentityAndChecksum) {
  EXPECT_EQ(receiver_base_name(0x00007F00ABCD1230ull), "zyra$00007F00ABCD1230");
  EXPECT_EQ(receiver_pipe_name("zyra$0000000000000001", -1), "\\\\.\\pipe\\zyra$0000000000000001@FFFFFFFF");
  EXPECT_EQ(receiver_pipe_name("zyra$0000000000000001", 5), "\\\\.\\pipe\\zyra$0000000000000001@05");
}

}  // namespace
}  // namespace zyra
