/*
 * Feeds host texts to grabber_param_reply and checks the reply together with what reached the
 * grabber. A PHX_ name followed by a number is a set, a question mark before the name a query, and
 * other texts give no reply, which leaves them to the camera. The fixture records each access in
 * calls and answers it from answer and stored.
 */
#include "specialline/grabber_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyra {
namespace {

struct grabber_params : ::testing::Test {
  struct call {
    int32_t operation;
    std::string name;
    int32_t value;
  };
  std::vector<call> calls;
  result answer = ZYRA_OK;
  int32_t stored = 640;

  // The record comes by reference, because a query returns its value in the same record. The
  // function keeps a pointer to the fixture and must not outlive it.
  named_param_access access() {
    return [this](grab_named_param& record) {
      calls.push_back({record.operation, record.name, record.value});
      if (record.operation == GRABPARAM_QUERY) record.value = stored;
      return answer;
    };
  }
};

TEST_F(grabber_params, a_set_text_writes_the_number_that_follows_the_name) {
  struct row {
    const char* text;
    int32_t value;
  };
  // The prefix matches in either case, a minus sign may stand before 0x, and text after the digits
  // is ignored.
  for (const row& r :
       {row{"PHX_Width 0x1F", 31}, row{"phx_Width -12", -12}, row{"PHX_Width\t -0x10", -16}, row{"PHX_Width 12abc", 12},
        row{"PHX_Width -2147483648", INT32_MIN}, row{"PHX_Width 0xFFFFFFF", 0xFFFFFFF}}) {
    calls.clear();
    EXPECT_EQ(grabber_param_reply(r.text, access()), "OK\r") << r.text;
    ASSERT_EQ(calls.size(), 1u) << r.text;
    EXPECT_EQ(calls[0].operation, GRABPARAM_SET);
    EXPECT_EQ(calls[0].name, std::string_view(r.text).substr(0, 9)) << r.text;  // as the host wrote it
    EXPECT_EQ(calls[0].value, r.value) << r.text;
  }
}

TEST_F(grabber_params, a_set_text_without_a_32_bit_number_touches_nothing) {
  // 2147483648 is one past the largest int32_t. The refusal comes before the grabber is asked.
  for (const char* text : {"PHX_Width abc", "PHX_Width", "PHX_Width -x1", "PHX_Width 4294967296",
                           "PHX_Width 2147483648", "PHX_Width 0x100000000", "PHX_Width 99999999999999999999999"}) {
    EXPECT_EQ(grabber_param_reply(text, access()), "E5\r") << text;
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(grabber_params, the_grabber_s_refusal_gives_the_reply) {
  answer = ZYRAERR_INVALIDVALUE;
  EXPECT_EQ(grabber_param_reply("PHX_Width 5", access()), "E5\r");
  answer = ZYRAERR_NOTSUPPORT;
  EXPECT_EQ(grabber_param_reply("PHX_Width 5", access()), "E3\r");
  EXPECT_EQ(grabber_param_reply("?PHX_Width", access()), "E3\r");
}

TEST_F(grabber_params, a_query_answers_name_and_value) {
  EXPECT_EQ(grabber_param_reply("?PHX_Width", access()), "PHX_Width 640\r");
  stored = -3;
  // Words after the name are ignored.
  EXPECT_EQ(grabber_param_reply("?phx_Height extra", access()), "phx_Height -3\r");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].operation, GRABPARAM_QUERY);
  EXPECT_EQ(calls[1].name, "phx_Height");
}

TEST_F(grabber_params, other_texts_are_the_camera_s) {
  // A leading space or a missing underscore is enough to make it another text.
  for (const char* text : {"S30 400", "PHX", " PHX_Width 1", "?S09", ""})
    EXPECT_EQ(grabber_param_reply(text, access()), std::nullopt) << text;
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace zyra
