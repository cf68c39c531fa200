// The command channel and the command execution against the simulated camera: retries of the
// transient serial errors, replies that are wrong or too long, and a camera that never answers,
// on a clock that only moves when the driver sleeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "tests/vexa/driver/camera_line.h"
#include "vexa/driver/read_back.h"

namespace zyra {
namespace {

const sim::vexa_model& test_model() {
  static const sim::vexa_model model{
      .model = "Z6113-05C",
      .firmware = "1.00",
      .commands = {{.name = "SHT", .value = "100"},
                   {.name = "AMD", .value = "N", .kind = sim::vexa_value::letter, .letters = "NEZ"},
                   {.name = "ACT", .value = "N", .kind = sim::vexa_value::letter, .letters = "NI"},
                   {.name = "LTD", .value = "1,0,0,65535,65535"},
                   {.name = "INI", .value = "", .kind = sim::vexa_value::parameterless},
                   {.name = "TMP", .value = "-10.0", .readOnly = true}}};
  return model;
}

struct channel_fixture : camera_fixture {
  channel_fixture() : camera_fixture(test_model()) {}
  void SetUp() override {
    state.m_cmdSHT.set_range(0, 100000, 1, 100);
    state.m_cmdSHT.store_value(100);
  }
};

TEST_F(channel_fixture, TransientErrorsAreRetriedUpToTheRetryCount) {
  struct row {
    std::vector<sim::vexa_fault> faults;
    int32_t expected;
    size_t sends;
  };
  const row rows[] = {
      {{sim::vexa_fault::read_failure, sim::vexa_fault::write_failure}, ZYRA_OK, 3},
      {{sim::vexa_fault::read_failure, sim::vexa_fault::read_failure, sim::vexa_fault::write_failure},
       ZYRAERR_CAMERAWRITEFAIL,
       3},
  };
  int32_t value = 200;
  for (const row& r : rows) {
    const size_t before = camera.log().size();
    sleeps = 0;
    for (size_t i = 0; i < r.faults.size(); ++i) camera.inject(static_cast<int32_t>(i), r.faults[i]);
    EXPECT_EQ(commands.set_command_value(state.m_cmdSHT, value).code(), r.expected);
    EXPECT_EQ(camera.log().size() - before, r.sends);
    EXPECT_EQ(sleeps, static_cast<int32_t>(r.faults.size()));
    EXPECT_EQ(state.m_cmdSHT.get_value(), r.expected == ZYRA_OK ? value : 200);
    ++value;
  }
  EXPECT_EQ(camera.value("SHT"), "200");
}

TEST_F(channel_fixture, AfterAWrongOrOverlongReplyTheNextCommandWorks) {
  for (sim::vexa_fault fault : {sim::vexa_fault::wrong_echo, sim::vexa_fault::overlong}) {
    camera.inject(0, fault);
    EXPECT_EQ(commands.set_command_value(state.m_cmdSHT, 300).code(), ZYRA_OK);
    state.m_cmdSHT.store_value(100);
    std::string reply;
    EXPECT_EQ(channel.sendcommand(0, false, "?SHT", reply).code(), ZYRA_OK);
    EXPECT_EQ(reply, "SHT 300");
  }
}

TEST_F(channel_fixture, ALongTextGoesOutWholeAndItsEchoIsRead) {
  const std::string text = "LTD 1," + std::string(200, '7');
  std::string reply;
  EXPECT_EQ(channel.sendcommand(0, false, text, reply).code(), ZYRA_OK);
  EXPECT_EQ(reply, text);
  EXPECT_EQ(camera.log().back(), text);
}

TEST_F(channel_fixture, ACameraThatNeverAnswersIsRefusedInBoundedTime) {
  camera.inject_always(sim::vexa_fault::silence);
  EXPECT_TRUE(commands.set_command_value(state.m_cmdSHT, 400).failed());
  EXPECT_EQ(state.m_cmdSHT.get_value(), 100);
  state.m_capFlags.set(capability::ini_handshake);
  EXPECT_TRUE(read_all_commands(commands).failed());
  EXPECT_GE(nowMs, 21000);
  EXPECT_LT(nowMs, 30000);
}

TEST_F(channel_fixture, CoolingAndTemperatureTroubleAreWholeReplies) {
  camera.inject(0, sim::vexa_fault::cooling_error);
  camera.inject(1, sim::vexa_fault::temperature_error);
  std::string reply;
  EXPECT_EQ(channel.sendcommand(0, false, "?SHT", reply).code(), ZYRAERR_COOLINGTROUBLE);
  EXPECT_EQ(channel.sendcommand(0, false, "?SHT", reply).code(), ZYRAERR_TEMPERATURETROUBLE);
  EXPECT_EQ(channel.sendcommand(0, false, "?SHT", reply).code(), ZYRA_OK);
}

// While the camera captures, a set command that disturbs it is wrapped in the park at 'Z' and the
// restore of the effective mode; queries and the mode commands themselves are not.
TEST_F(channel_fixture, SetCommandsWhileCapturingAreWrappedInTheModeLock) {
  owner.capturing = true;
  state.m_capFlags.set(capability::amd_lock_while_capturing);
  state.m_cmdAMD.allow_letters("NEZ");
  state.m_cmdAMD.store_value('E');
  std::string reply;
  for (std::string_view text : {"SHT 5", "?SHT", "AMD E", "ACT I"})
    EXPECT_TRUE(channel.sendcommand(0, false, text, reply));
  EXPECT_EQ(camera.log(), (std::vector<std::string>{"AMD Z", "SHT 5", "AMD E", "?SHT", "AMD E", "ACT I"}));

  camera.inject(1, sim::vexa_fault::temperature_error);
  EXPECT_EQ(channel.sendcommand(0, false, "SHT 6", reply).code(), ZYRAERR_TEMPERATURETROUBLE);
  EXPECT_EQ(camera.log().back(), "AMD E");
}

// Two host threads that set commands during a capture: every park, command and restore stays
// together, so the camera never runs a command of one thread in the other's parked mode.
TEST_F(channel_fixture, NoCommandComesBetweenTheParkAndTheRestoreOfAnother) {
  owner.capturing = true;
  state.m_capFlags.set(capability::amd_lock_while_capturing);
  state.m_cmdAMD.allow_letters("NEZ");
  state.m_cmdAMD.store_value('E');
  constexpr int32_t k_sets = 1000;  // enough for the two threads to meet
  const auto send_sets = [this](std::string_view text) {
    std::string reply;
    for (int32_t i = 0; i < k_sets; ++i) EXPECT_TRUE(channel.sendcommand(0, false, text, reply));
  };
  std::thread other(send_sets, "SHT 7");
  send_sets("SHT 9");
  other.join();
  const std::vector<std::string> log = camera.log();
  ASSERT_EQ(log.size(), static_cast<size_t>(2 * k_sets * 3));  // two threads, three lines a set
  for (size_t i = 0; i < log.size(); i += 3) {
    ASSERT_EQ(log[i], "AMD Z") << i;
    ASSERT_TRUE(log[i + 1] == "SHT 7" || log[i + 1] == "SHT 9") << i;
    ASSERT_EQ(log[i + 2], "AMD E") << i;
  }
}

TEST_F(channel_fixture, TheHandshakeIsAskedAgainUntilTheCameraIsReady) {
  state.m_capFlags.set(capability::ini_handshake);
  camera.inject(0, sim::vexa_fault::refused);
  camera.inject(1, sim::vexa_fault::read_failure);
  EXPECT_EQ(read_all_commands(commands).code(), ZYRA_OK);
  const std::vector<std::string> log = camera.log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), (std::vector<std::string>{"INI", "INI", "INI"}));
  EXPECT_EQ(nowMs, 200);
}

TEST_F(channel_fixture, HostTextsGoToTheCameraAndVerToTheRegisterPath) {
  char reply[16] = {};
  EXPECT_EQ(channel.exec_textcommand("send ?SHT", reply, sizeof reply).code(), ZYRA_OK);
  EXPECT_STREQ(reply, "SHT 100");
  EXPECT_EQ(channel.exec_textcommand("ver", reply, sizeof reply).code(), ZYRA_OK);
  EXPECT_STREQ(reply, "register");
}

}  // namespace
}  // namespace zyra
