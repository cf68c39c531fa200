// The command channel and the command execution against the simulated camera: retries of the
// transient serial errors, replies that are wrong or too long, and a camera that never answers,
// on a clock that only moves when the driver sleeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bridge/grab_object.h"
#include "sim/cameras/vexa_camera.h"
#include "vexa/driver/command_execution.h"
#include "vexa/driver/read_back.h"
#include "viewcore/change_groups.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

// A grabber channel whose serial line leads to the simulated camera. Like a real line it keeps
// what nobody read: the part of a reply that did not fit comes before the next reply.
class camera_line final : public grabbase3 {
 public:
  explicit camera_line(sim::vexa_camera& camera) : m_camera(camera) {}

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_SERIAL_COMMAND) return command(*static_cast<grab_serial_command*>(block));
    if (head.code == GRABREQ_GETBLOCK) {
      auto& request = *static_cast<grab_block*>(block);
      if (request.item == GRABITEM_SERIAL_READ) return read(static_cast<char*>(request.data), request.length);
    }
    return ZYRA_OK;
  }
  void lock_bridge() override {}
  void unlock_bridge() override {}
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }

 private:
  result command(grab_serial_command& request) {
    std::string_view text(request.command);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const sim::vexa_answer answer = m_camera.answer(text);
    if (!answer.reply.has_value()) return answer.failure;
    m_unread += *answer.reply;
    return read(request.reply, request.reply_size);
  }
  result read(char* buffer, int32_t size) {
    if (m_unread.empty()) return ZYRAERR_CAMERAREADFAIL;
    const size_t count = std::min(m_unread.size(), static_cast<size_t>(std::max(size, 0)));
    std::memcpy(buffer, m_unread.data(), count);
    m_unread.erase(0, count);
    return static_cast<int32_t>(count);
  }

  sim::vexa_camera& m_camera;
  std::string m_unread;
};

class test_owner final : public command_channel_owner {
 public:
  explicit test_owner(grabbase3& line) : m_line(line) {}
  grabbase3* serial_port() override { return &m_line; }
  grabbase3* grab_object() override { return &m_line; }
  bool is_capturing() override { return capturing; }
  bool is_rebuilding_all() override { return true; }
  bool stamp_commandtime() override { return false; }
  void raise_view_event(uint32_t) override {}
  result exec_register_textcommand(const char*, char* reply, int32_t reply_size) override {
    std::strncpy(reply, "register", static_cast<size_t>(reply_size));
    return ZYRA_OK;
  }
  bool capturing = false;

 private:
  grabbase3& m_line;
};

const sim::vexa_model& test_model() {
  static const sim::vexa_model model{.model = "Z6113-05C",
                                     .firmware = "1.00",
                                     .commands = {{.name = "SHT", .value = "100"},
                                                  {.name = "AMD", .value = "N"},
                                                  {.name = "LTD", .value = "1,0,0,65535,65535"},
                                                  {.name = "INI", .value = "", .parameterless = true},
                                                  {.name = "TMP", .value = "-10.0", .readOnly = true}}};
  return model;
}

// A channel, its execution and a clock that moves only by the driver's sleeps.
struct channel_fixture : ::testing::Test {
  sim::vexa_camera camera{test_model()};
  camera_line line{camera};
  test_owner owner{line};
  vexa_camstate state;
  int64_t nowMs = 0;
  int32_t sleeps = 0;
  command_channel channel{state, owner,
                          pacing_clock{.now_ms = [this](bool) { return nowMs; },
                                       .sleep_ms =
                                           [this](int64_t ms) {
                                             ++sleeps;
                                             nowMs += ms;
                                           }}};
  change_groups changes;
  command_execution commands{channel, state, changes};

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

TEST_F(channel_fixture, HostTextsGoToTheCameraAndVerToTheRegisterPath) {
  char reply[16] = {};
  EXPECT_EQ(channel.exec_textcommand("send ?SHT", reply, sizeof reply).code(), ZYRA_OK);
  EXPECT_STREQ(reply, "SHT 100");
  EXPECT_EQ(channel.exec_textcommand("ver", reply, sizeof reply).code(), ZYRA_OK);
  EXPECT_STREQ(reply, "register");
}

}  // namespace
}  // namespace zyra
