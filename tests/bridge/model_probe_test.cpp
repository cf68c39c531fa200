// The channel's model inquiry at both rates, its retries, and the probe flags of the registry.
#include "bridge/model_probe.h"

#include <gtest/gtest.h>

#include "base/module_context.h"
#include "tests/bridge/registry_fixture.h"
#include "tests/bridge/serial_camera_fixture.h"

namespace zyra {
namespace {

class ModelProbe : public test::interface_registry {
 protected:
  std::optional<std::string> probe() { return probe_channel_model(m_camera, key(), 300); }
  test::serial_camera m_camera;
};

TEST_F(ModelProbe, FastCameraAnswersAtTheFirstRateWithTheLineEndCut) {
  m_camera.fixed["?CAI T"] = "CAI T Z6115-12\r";
  EXPECT_EQ(probe(), "Z6115-12");
  ASSERT_EQ(m_camera.log.size(), 1u);
  EXPECT_EQ(m_camera.log[0].timeoutMs, 300);
  EXPECT_EQ(m_camera.timeoutMs, 100);  // the fast rate's own time-out stays on the channel
  EXPECT_EQ(m_camera.lockDepth, 0);
}

TEST_F(ModelProbe, SlowCameraIsFoundAtTheSecondRateAndKeepsItsCarriageReturn) {
  m_camera.answersAt = "96,n,8,1";
  m_camera.fixed["?CAI T"] = "cai t Z6129-02\r";
  EXPECT_EQ(probe(), "Z6129-02\r");
  EXPECT_EQ(m_camera.resets, 1);
  EXPECT_EQ(m_camera.log.back().settings, "96,n,8,1");
}

TEST_F(ModelProbe, BusyRepliesGetOneMoreInquiryAndAnAnswerWithoutModelEndsTheProbe) {
  m_camera.queued["?CAI T"] = {"E3\r"};
  m_camera.fixed["?CAI T"] = "E27\r";
  EXPECT_EQ(probe(), std::nullopt);
  EXPECT_EQ(m_camera.log.size(), 2u);
  EXPECT_EQ(m_camera.resets, 0);  // the slow rate is not tried

  test::serial_camera nak;
  nak.queued["?CAI T"] = {"\x15", "CAI T Z6121-01\r"};
  EXPECT_EQ(probe_channel_model(nak, key(), 300), "Z6121-01");
}

TEST_F(ModelProbe, StartingCameraIsAskedAgainUntilItNamesItself) {
  m_camera.queued["?CAI T"] = {"E100\r", "E100\r"};
  m_camera.fixed["?CAI T"] = "CAI T Z6115-12\r";
  EXPECT_EQ(probe(), "Z6115-12");
  EXPECT_EQ(m_camera.log.size(), 3u);
}

TEST_F(ModelProbe, UnknownReplyAtTheFastRateGoesOnToTheSlowRate) {
  m_camera.fixed["?CAI T"] = "garbage\r";
  EXPECT_EQ(probe(), std::nullopt);
  EXPECT_EQ(m_camera.resets, 1);
  // Two inquiries at the slow rate, then nothing.
  EXPECT_EQ(m_camera.log.size(), 3u);
}

TEST_F(ModelProbe, RegistryAndComChannelsKeepTheProbeAtTheSlowRate) {
  key().set_dword(nullptr, "disable.38400bps", 1);
  m_camera.fixed["?CAI T"] = "CAI T Z6115-12\r";
  EXPECT_EQ(probe(), std::nullopt);
  EXPECT_EQ(m_camera.log.front().settings, "96,n,8,1");

  key().set_dword(nullptr, "disable.38400bps", 0);
  test::serial_camera com;
  com.featureMask = 1;
  com.texts[GRABSTR_CAMERAID] = "COM3";
  com.answersAt = "96,n,8,1";
  com.fixed["?CAI T"] = "CAI T Z6115-12\r";
  EXPECT_EQ(probe_channel_model(com, key(), 300), "Z6115-12\r");
  EXPECT_EQ(com.log.size(), 1u);
}

TEST_F(ModelProbe, RefusedSlowSettingsFindNothing) {
  m_camera.refuseSettings = true;
  m_camera.fixed["?CAI T"] = "CAI T Z6115-12\r";
  EXPECT_EQ(probe(), std::nullopt);
  EXPECT_TRUE(m_camera.log.empty());
}

TEST_F(ModelProbe, QueryStripsTheEchoOfItsCommand) {
  m_camera.settings = m_camera.answersAt;
  m_camera.fixed["?CHP"] = "CHP 1234\r";
  char reply[64];
  EXPECT_GT(query_serial_value(m_camera, 300, reply, "CHP", true).code(), 0);
  EXPECT_STREQ(reply, "1234");
  EXPECT_GT(query_serial_value(m_camera, 300, reply, "CHP", false).code(), 0);
  EXPECT_STREQ(reply, "CHP 1234\r");
}

TEST_F(ModelProbe, ProbeFlagsFollowTheRegistryAndTheLevel) {
  module_context& context = module_context::get();
  const int32_t level = context.api_level();
  context.set_api_level(305);
  EXPECT_EQ(read_serial_probe_flags(key(), nullptr), probe_flag::baud_9600 | probe_flag::baud_38400);
  key().set_dword(nullptr, "enable.property2", 310);
  EXPECT_TRUE(read_serial_probe_flags(key(), nullptr).has(probe_flag::any_model));
  key().set_dword(nullptr, "enable.property2", 0);
  key().set_dword(nullptr, "disable.property2", 1);
  key().create_key("sub");
  key().set_dword("sub", "disable.38400bps", 1);
  EXPECT_EQ(read_serial_probe_flags(key(), "sub"), probe_flag::baud_9600 | probe_flag::property2_disabled);
  EXPECT_FALSE(vexa_model_accepted("Z9999", 0, probe_flag::property2_disabled));
  EXPECT_TRUE(vexa_model_accepted("Z9999", 0, {}));  // level 305 takes every model
  EXPECT_TRUE(vexa_model_accepted("Z6115-1", 0, probe_flag::property2_disabled));
  context.set_api_level(level);
}

}  // namespace
}  // namespace zyra
