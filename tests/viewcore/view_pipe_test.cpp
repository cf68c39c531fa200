// A client of the master pipe reaches a view's properties through the receiver it is given, and is
// told when the camera is closed.
#include <gtest/gtest.h>

#include <string>

#include "pipe_client.h"
#include "test_view.h"
#include "viewcore/pipe_server.h"

namespace zyra {
namespace {

// The most derived destructor stops the pipe, since its requests reach this view.
class piped_view : public testing::test_view {
 public:
  ~piped_view() override { stop_pipelink(); }
};

// The receiver's name from the master's reply: OK "zyra$<identity>".
std::string receiver_from(const std::string& reply) {
  const size_t open = reply.find('"');
  const size_t close = reply.rfind('"');
  if (open == std::string::npos || close <= open) return {};
  return receiver_pipe_name(reply.substr(open + 1, close - open - 1), -1);
}

TEST(view_pipe, a_client_reads_and_sets_a_property_of_the_view) {
  test::use_own_pipe_names();
  piped_view view;
  view.offer(prop_index::exposure_time, {.min = 0, .max = 10, .step = 0, .value = 1});
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  ASSERT_EQ(view.open_pipelink(static_cast<int32_t>(pipelink_kind::master)).code(), ZYRA_OK);

  const std::string receiver = receiver_from(test::ask(master_pipe_name, "OPENCAMERA \r"));
  ASSERT_FALSE(receiver.empty());
  EXPECT_EQ(test::ask(receiver, "GET zyra.prop.EXPOSURE.TIME\r"), "OK 1\r");
  EXPECT_EQ(test::ask(receiver, "SET zyra.prop.EXPOSURE.TIME 2.5\r"), "OK\r");
  ASSERT_EQ(view.m_setterCalls.size(), 1u);
  EXPECT_EQ(view.m_setterCalls[0].value, 2.5);
  EXPECT_EQ(test::ask(receiver, "GET zyra.prop.EXPOSURE.TIME@MAX\r"), "OK 10\r");

  ASSERT_EQ(view.open_pipelink(static_cast<int32_t>(pipelink_kind::master)).code(), ZYRA_OK);
  EXPECT_EQ(test::ask(receiver, "GET zyra.prop.EXPOSURE.TIME\r"), "OK 2.5\r") << "the pipe is made once";

  view.close(false).ignore();
  EXPECT_EQ(test::ask(receiver, "GET zyra.prop.EXPOSURE.TIME\r"), "NG pipezyra.error.0x80100006\r");
}

}  // namespace
}  // namespace zyra
