// The command transport against the simulated line sensor: texts and skips of the typed sets,
// retries of a refused or silent camera, the minimum query interval, reads at open and through a
// source, the status reads and the property attributes of a command.
#include "linesensor/gen2cmd/command_transport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/cameras/gen2_line_camera.h"

namespace zyra {
namespace {

// The simulated camera on the other end of the line.
class sim_channel : public line_channel {
 public:
  explicit sim_channel(sim::gen2_line_camera& camera) : m_camera(camera) {}
  std::vector<int32_t> timeouts;

  // Plays one round trip. The camera gets the text without its closing carriage return, which is
  // why its log shows bare commands. No answer becomes ZYRAERR_CAMERAREADFAIL, the case the
  // transport treats as silence; otherwise the first line of the answer is copied and its length
  // returned.
  result exchange(int32_t timeout_ms, std::string_view text, std::span<char> reply) override {
    // Recorded before the camera is asked, so tries that end in silence are in the list too.
    timeouts.push_back(timeout_ms);
    EXPECT_TRUE(text.ends_with('\r')) << text;
    if (text.ends_with('\r')) text.remove_suffix(1);
    std::optional<std::string> answer = m_camera.answer(text);
    if (!answer) return ZYRAERR_CAMERAREADFAIL;
    const std::string line = answer->substr(0, answer->find('\r'));
    // One byte of the buffer is kept for the terminator, so a longer answer is cut to size() - 1
    // characters.
    const std::size_t n = std::min(line.size(), reply.size() - 1);
    std::memcpy(reply.data(), line.data(), n);
    reply[n] = '\0';
    return static_cast<int32_t>(n);
  }

 private:
  sim::gen2_line_camera& m_camera;
};

// Joins a simulated camera, a configured set and a transport. The order of the members matters:
// channel refers to camera, and transport refers to channel and set, so each must be constructed
// before the one that uses it and destroyed after it.
struct transport_fixture {
  // The model must be one the simulator knows, as the lookup result is dereferenced. The same
  // firmware goes to the camera and to the set so that both follow the same branch.
  explicit transport_fixture(std::string_view model, int32_t code, std::string_view firmware = "1.00.00")
      : camera(*sim::find_gen2_line_model(model), firmware), channel(camera) {
    // Parsed straight into the command and not asked through the transport, so the camera's log is
    // still empty when a test begins.
    set.m_cmdVER.parse_reply(std::string("VER ") + std::string(firmware)).ignore();
    EXPECT_TRUE(set.configure(model, code, {}));
  }

  std::vector<std::string> sent() const { return camera.log(); }

  sim::gen2_line_camera camera;
  sim_channel channel;
  xcmd2set set;
  // Starts far below the 60000 ms query interval, so a transport that took "never asked" for
  // "asked at 0" would wrongly answer from the cache.
  uint32_t clock = 5;
  // Waits are noted here and not slept, so the retry tests run at once and can check the length of
  // each wait.
  std::vector<int64_t> pauses;
  bool keepTrying = true;
  group_changes raised;
  command_transport transport{channel, set,
                              transport_hooks{.nowMs = [this] { return clock; },
                                              .pause = [this](int64_t ms) { pauses.push_back(ms); },
                                              .keepTrying = [this] { return keepTrying; },
                                              .raise =
                                                  [this](const group_changes& c) {
                                                    raised.values |= c.values;
                                                    raised.attributes |= c.attributes;
                                                  }}};
};

TEST(command_transport, a_set_sends_its_text_once_and_skips_the_value_the_camera_holds) {
  transport_fixture f("Z50190-2510SY04", 310);
  // Makes the pending rate the current one. The skip compares with the current value, so this is
  // what lets 9583.333 count as already held.
  f.set.m_cmdSS.apply_pending();
  EXPECT_TRUE(f.transport.set_command_choice(f.set.m_cmdSS, 1, 9583.333).succeeded());
  EXPECT_TRUE(f.sent().empty());  // the camera's value already
  EXPECT_TRUE(f.transport.set_command_choice(f.set.m_cmdSS, 1, 166.667).succeeded());
  EXPECT_EQ(f.sent(), std::vector<std::string>{"SS166.667"});
  EXPECT_EQ(f.camera.value("SS"), "166.667");
  EXPECT_EQ(f.set.m_cmdSS.rate().current, 166.667);
  // Outside the limits nothing goes out.
  EXPECT_EQ(f.transport.set_command_choice(f.set.m_cmdSS, 1, 20000).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(f.transport.set_command_choice(f.set.m_cmdSS, 2, 1000).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(f.sent().size(), 1u);
  // The test pattern is always sent.
  f.set.m_cmdTP.apply_pending();
  EXPECT_TRUE(
      f.transport.set_command_typed(f.set.m_cmdTP, {.enable = 1, .invert = 0, .kind = 3, .option = 12}).succeeded());
  EXPECT_TRUE(
      f.transport.set_command_typed(f.set.m_cmdTP, {.enable = 1, .invert = 0, .kind = 3, .option = 12}).succeeded());
  EXPECT_EQ(f.sent().back(), "TP1,0,3,12");
  // One SS and two equal TP texts: the second TP went out although the camera held those values.
  EXPECT_EQ(f.sent().size(), 3u);
  // The reply time-out: (reply wait + view wait) / 100 s plus 5 s, the store command's 5000 ms wait too.
  EXPECT_EQ(f.channel.timeouts.front(), 5000);
  EXPECT_TRUE(f.transport.set_command_pair(f.set.m_cmdCS, 3, 1).succeeded());
  EXPECT_EQ(f.channel.timeouts.back(), 55000);
}

TEST(command_transport, refusals_and_silence_are_tried_three_times) {
  // Expected outcome for one fault: sends counts the texts that went out, retries included, and
  // pauses counts the waits between them. A NAK is retried at once, while silence is followed by a
  // wait unless it was the last try, so three silent tries give two waits.
  struct row {
    const char* name;
    sim::gen2_line_fault fault;
    int32_t times;
    int32_t answer;
    size_t sends;
    size_t pauses;
  } rows[] = {
      {"a NAK once", sim::gen2_line_fault::refused, 1, ZYRA_OK, 2, 0},
      {"three NAKs", sim::gen2_line_fault::refused, 3, ZYRAERR_WRONGHANDSHAKE, 3, 0},
      {"silent once", sim::gen2_line_fault::silence, 1, ZYRA_OK, 2, 1},
      {"a silent camera", sim::gen2_line_fault::silence, -1, ZYRAERR_CAMERAREADFAIL, 3, 2},
  };
  for (const row& each : rows) {
    transport_fixture f("Z50190-2510SY04", 310);
    // Gives GM a known old value of 0, so that 8 differs and is sent, and a failed set can be seen
    // to leave 0.
    f.set.m_cmdGM.apply_pending();
    f.camera.inject_on("GM", each.fault, each.times);
    EXPECT_EQ(f.transport.set_command_value(f.set.m_cmdGM, 8).code(), each.answer) << each.name;
    EXPECT_EQ(f.sent().size(), each.sends) << each.name;
    // Builds a list of that many entries of 100, so the number of waits and their length in ms are
    // checked together.
    EXPECT_EQ(f.pauses, std::vector<int64_t>(each.pauses, 100)) << each.name;
    // A refused set leaves the command at the camera's old value.
    EXPECT_EQ(f.set.m_cmdGM.current(), each.answer == ZYRA_OK ? 8 : 0) << each.name;
  }
  // A thread told to stop makes no further try.
  transport_fixture f("Z50190-2510SY04", 310);
  f.camera.inject_on("SR", sim::gen2_line_fault::silence);
  // The flag governs further tries and not the first one: the text still goes out once, and with
  // no retry to come there is no wait either.
  f.keepTrying = false;
  // query_command() reports success by its return value and puts the reason for a failure into
  // this slot.
  result slot = ZYRA_OK;
  EXPECT_FALSE(f.transport.query_command(slot, f.set.m_cmdSR));
  EXPECT_EQ(slot.code(), ZYRAERR_CAMERAREADFAIL);
  EXPECT_EQ(f.sent().size(), 1u);
  EXPECT_TRUE(f.pauses.empty());
}

TEST(command_transport, a_query_inside_the_minimum_interval_is_answered_from_the_cache) {
  transport_fixture f("Z50190-2510SY04", 310);
  result slot = ZYRA_OK;
  ASSERT_EQ(f.set.m_cmdMT2.m_minQueryIntervalMs, 60000u);
  EXPECT_TRUE(f.transport.query_command(slot, f.set.m_cmdMT2));  // never asked: sent on a young clock too
  EXPECT_EQ(f.set.m_cmdMT2.reply(), "25");
  // The query went out at clock 5, so 60004 is 59999 ms later and still inside the interval. One
  // more ms makes it 60000, which is enough to ask again.
  f.clock += 59999;
  EXPECT_TRUE(f.transport.query_command(slot, f.set.m_cmdMT2));
  EXPECT_EQ(f.sent().size(), 1u);
  f.clock += 1;
  EXPECT_TRUE(f.transport.query_command(slot, f.set.m_cmdMT2));
  EXPECT_EQ(f.sent().size(), 2u);
  // A command without a query text leaves the slot.
  slot = ZYRAERR_TIMEOUT;
  // False here means that nothing was asked. The older error stays in the slot, so a caller must
  // not take it for the outcome of this call.
  EXPECT_FALSE(f.transport.query_command(slot, f.set.m_cmdGM));
  EXPECT_EQ(slot.code(), ZYRAERR_TIMEOUT);
  // An inquiry's echo must come back.
  EXPECT_TRUE(f.transport.query_command(slot, f.set.m_cmdCAIT));
  // The stored reply is the text after the echoed inquiry; the echo itself is checked and removed.
  EXPECT_EQ(f.set.m_cmdCAIT.reply(), "Z50190-2510SY04");
  f.camera.inject_on("?CAI T", sim::gen2_line_fault::malformed);
  EXPECT_FALSE(f.transport.query_command(slot, f.set.m_cmdCAIT));
  EXPECT_EQ(slot.code(), ZYRAERR_WRONGHANDSHAKE);
}

TEST(command_transport, reads_send_the_pending_set_or_the_query_of_the_source) {
  transport_fixture f("Z50160-501", 304);
  // The groups named here are raised once the command has been read, which is how dependent
  // properties learn of a new value.
  f.set.m_cmdGM.m_changeGroups = prop_group::sensor_mode;
  result slot = ZYRA_OK;
  EXPECT_TRUE(f.transport.read_command(slot, f.set.m_cmdGM));  // writable: its pending set
  EXPECT_EQ(f.sent().back(), "GM0");
  EXPECT_TRUE(f.raised.values.has(prop_group::sensor_mode));
  f.camera.set_start_value("RO", "4");
  f.camera.set_start_value("UI", "50");
  EXPECT_TRUE(f.transport.read_command(slot, f.set.m_cmdUI));  // read through `QR`
  EXPECT_EQ(f.sent().back(), "QR");
  EXPECT_EQ(f.set.m_cmdUI.current(), 50);
  EXPECT_TRUE(f.transport.read_command(slot, f.set.m_cmdLD));  // not on this model: nothing
  // Still two texts, GM0 and QR. Reading an absent command succeeds without sending, so callers
  // need not test for presence first.
  EXPECT_EQ(f.sent().size(), 2u);

  // The status reads in their order; commands the model lacks are skipped.
  const size_t before = f.sent().size();
  EXPECT_TRUE(f.transport.read_status_commands().succeeded());
  const std::vector<std::string> log = f.sent();
  // Compares only what was added since the size was noted. QR appears twice because equal queries
  // in a row are not merged.
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
            (std::vector<std::string>{"QF", "RG", "QR", "QR", "WF", "MT"}));
  // The first failure ends them.
  f.camera.inject_on("QF", sim::gen2_line_fault::silence);
  EXPECT_EQ(f.transport.read_status_commands().code(), ZYRAERR_CAMERAREADFAIL);
  // QF is first in the order, so finding it last in the log shows that none of the later reads
  // went out.
  EXPECT_EQ(f.sent().back(), "QF");
}

TEST(command_transport, an_accepted_set_clears_the_resend_mark) {
  transport_fixture f("Z6111-VE73720", 308, "1.00.00");
  f.set.m_cmdLD.apply_pending();
  // Overrides the skip of a held value for one set. The delay of 1 with the negative mark goes out
  // as LD-1, the accepted set clears the mark, and the same call afterwards sends nothing.
  f.set.m_cmdLD.m_status.set(cmd2_status::resend_once);
  EXPECT_TRUE(f.transport.set_command_delay(f.set.m_cmdLD, 1, 1).succeeded());  // the value it holds
  EXPECT_EQ(f.sent(), std::vector<std::string>{"LD-1"});
  EXPECT_FALSE(f.set.m_cmdLD.m_status.has(cmd2_status::resend_once));
  EXPECT_TRUE(f.transport.set_command_delay(f.set.m_cmdLD, 1, 1).succeeded());
  EXPECT_EQ(f.sent().size(), 1u);
  // An amount out of range is refused with this code, unlike the rate of SS, which answers
  // ZYRAERR_INVALIDPARAM.
  EXPECT_EQ(f.transport.set_command_delay(f.set.m_cmdLD, 5000, 0).code(), ZYRAERR_WRONGPROPERTYVALUE);
  EXPECT_TRUE(f.transport.exec_command(f.set.m_cmdSP).succeeded());
  EXPECT_EQ(f.sent().back(), "SP");
}

TEST(command_transport, a_host_text_goes_out_as_it_stands) {
  transport_fixture f("Z50190-2510SY04", 310);
  std::array<char, 64> reply{};
  EXPECT_TRUE(f.transport.send_text("GM", reply).succeeded());
  EXPECT_STREQ(reply.data(), "0");
  // A host text belongs to no command of the set, so its time-out is this fixed one and not
  // derived from a command's reply wait.
  EXPECT_EQ(f.channel.timeouts.back(), command_transport::k_text_command_timeout_ms);
}

TEST(command_transport, a_property_takes_its_attributes_from_the_command) {
  struct row {
    flags<cmd2_status> status;
    flags<prop_attr> wanted;
  } rows[] = {
      {cmd2_status::readable, prop_attr::readable},
      {cmd2_present, prop_attr::readable | prop_attr::writable},
      {cmd2_status::readable | cmd2_status::volatile_value, prop_attr::readable | prop_attr::is_volatile},
      {cmd2_status::writable | cmd2_status::needs_device | cmd2_status::ready_access,
       prop_attr::writable | prop_attr::needs_device | prop_attr::ready_access},
      {cmd2_present | cmd2_status::busy_access | cmd2_status::always_send,
       prop_attr::readable | prop_attr::writable | prop_attr::busy_access | prop_attr::write_always},
  };
  for (const row& each : rows) {
    cmd2_xlong1 cmd("GM");
    cmd.m_status = each.status;
    zyra_propcmd property;
    apply_command_attributes(property, cmd);
    // Limits the comparison to the bits that come from the command's status; attributes a property
    // has for other reasons would break an exact match.
    const flags<prop_attr> mask = prop_attr::readable | prop_attr::writable | prop_attr::is_volatile |
                                  prop_attr::needs_device | prop_attr::write_always | access_flags;
    EXPECT_EQ((property.get_attribute() & mask).value(), each.wanted.value()) << each.status.value();
    // Expected for every row, whatever the status, and therefore checked apart from the mask.
    EXPECT_TRUE(property.get_attribute().has(prop_attr::effective));
  }
}

}  // namespace
}  // namespace zyra
