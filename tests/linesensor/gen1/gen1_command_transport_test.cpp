#include "linesensor/gen1/command_transport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulated_line_link.h"

namespace zyra {
namespace {

struct transport_fixture : ::testing::Test {
  sim::line_sensor_camera camera{*sim::find_line_sensor_model("Z50108-221")};
  xcmdset set;
  camera_link link{camera};
  line_transport transport{set, link};
};

TEST_F(transport_fixture, a_query_is_framed_timed_and_parsed) {
  result status = ZYRA_OK;
  ASSERT_TRUE(transport.query_command(status, set.m_cmdCT));
  EXPECT_EQ(status.code(), ZYRA_OK);
  EXPECT_EQ(set.m_cmdCT.text(), "Z50108-221");
  EXPECT_EQ(link.lines.back(), "CT\r");
  EXPECT_EQ(link.timeouts.back(), 5000);
  // The reply wait counts in whole tenths of a second.
  set.m_cmdRR.set_replywait(250);
  ASSERT_TRUE(transport.query_command(status, set.m_cmdRR));
  EXPECT_EQ(link.timeouts.back(), 7000);
  // A command that cannot be read back sends nothing and leaves the status alone.
  status = ZYRAERR_TIMEOUT;
  EXPECT_FALSE(transport.query_command(status, set.m_cmdVO));
  EXPECT_EQ(status.code(), ZYRAERR_TIMEOUT);
  EXPECT_EQ(link.lines.size(), 2u);
}

TEST_F(transport_fixture, a_busy_line_is_tried_again_after_a_pause_but_not_after_the_last_try) {
  for (int32_t n = 0; n < 3; ++n) camera.inject(n, sim::line_fault::read_failure);
  result status = ZYRA_OK;
  EXPECT_FALSE(transport.query_command(status, set.m_cmdCT));
  EXPECT_EQ(status.code(), ZYRAERR_CAMERAREADFAIL);
  EXPECT_EQ(link.lines.size(), 3u);
  EXPECT_EQ(link.pauses, (std::vector<int64_t>{100, 100}));

  // One write failure costs one try and one pause.
  camera.inject_on("RR", sim::line_fault::write_failure, 1);
  link.pauses.clear();
  EXPECT_TRUE(transport.query_command(status, set.m_cmdRR));
  EXPECT_EQ(link.pauses, (std::vector<int64_t>{100}));

  // A silent camera ends the query at once.
  camera.inject_on("NS", sim::line_fault::silence, 1);
  const size_t before = link.lines.size();
  EXPECT_FALSE(transport.query_command(status, set.m_cmdNS));
  EXPECT_EQ(status.code(), ZYRAERR_TIMEOUT);
  EXPECT_EQ(link.lines.size(), before + 1);
}

TEST_F(transport_fixture, a_refused_set_keeps_the_cached_value) {
  set.m_cmdOM.set_range(0, 6, 1);
  set.m_cmdOM.set_value(1);
  camera.inject_on("OM", sim::line_fault::nak, 3);
  EXPECT_EQ(transport.set_xlong1(set.m_cmdOM, 3).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(set.m_cmdOM.value(), 1);
  EXPECT_EQ(link.lines, (std::vector<std::string>(3, "OM3\r")));
  EXPECT_TRUE(link.pauses.empty());  // a refusal is tried again at once

  // Refused once, taken the second time.
  camera.inject_on("OM", sim::line_fault::nak, 1);
  EXPECT_EQ(transport.set_xlong1(set.m_cmdOM, 3).code(), ZYRA_OK);
  EXPECT_EQ(set.m_cmdOM.value(), 3);
  EXPECT_EQ(camera.value("OM"), "3");
}

TEST_F(transport_fixture, values_outside_the_limits_are_refused_before_anything_is_sent) {
  set.m_cmdGM.set_valuelist(std::array<int32_t, 3>{0, 8, 18});
  set.m_cmdBG.add_listvalues(0, std::vector<int32_t>{1, 2});
  set.m_cmdBG.add_listvalues(1, std::vector<int32_t>{1, 2});
  set.m_cmdTP.set_switch_ranges(1, 1);
  set.m_cmdTP.set_selector_list(cmd_xTP::k_selectorCodes);
  set.m_cmdTP.set_selector_range(2, 8);
  set.m_cmdSS.set_range(38.023, 1358, 0.001, 1358);
  set.m_cmdME.set_position_range(0, 2047, 1);
  set.m_cmdCM.set_custom_range(64, 255, 1);
  const std::array<line_region, 2> overlapping{{{10, 99}, {50, 300}}};
  struct refused {
    const char* what;
    result answer;
    int32_t code;
  } cases[] = {
      {"a range never set up", transport.set_xlong1(set.m_cmdVO, 0), ZYRAERR_INVALIDPARAM},
      {"an unlisted mode", transport.set_xGM(set.m_cmdGM, 5), ZYRAERR_INVALIDPARAM},
      {"an unlisted binning", transport.set_xlong2(set.m_cmdBG, 4, 1), ZYRAERR_INVALIDPARAM},
      {"a pattern value", transport.set_xTP(set.m_cmdTP, 0, 0, 2, 9), ZYRAERR_INVALIDPARAM},
      {"a pattern selector", transport.set_xTP(set.m_cmdTP, 0, 0, 5, 0), ZYRAERR_INVALIDPARAM},
      {"a method off both grids", transport.set_xCM(set.m_cmdCM, 9, 999), ZYRAERR_INVALIDPARAM},
      {"a line rate", transport.set_xSS(set.m_cmdSS, line_direction::forward, 2000), ZYRAERR_INVALIDPARAM},
      {"overlapping regions", transport.set_xrangearray(set.m_cmdME, 2, overlapping), ZYRAERR_WRONGPROPERTYVALUE},
  };
  for (const refused& c : cases) EXPECT_EQ(c.answer.code(), c.code) << c.what;
  EXPECT_TRUE(link.lines.empty());
}

TEST_F(transport_fixture, setters_send_their_texts_and_keep_what_was_taken) {
  set.m_cmdCM.set_custom_range(64, 255, 1);
  set.m_cmdSS.set_range(38.023, 1358, 0.001, 1358);
  set.m_cmdLS.set_range(1, 100, 0.001, 100);
  set.m_cmdME.set_position_range(0, 2047, 1);
  const std::array<line_region, 2> regions{{{10, 99}, {200, 300}}};

  // The custom method sends its target.
  EXPECT_EQ(transport.set_xCM(set.m_cmdCM, cmd_xCM::k_customMode, 200).code(), ZYRA_OK);
  EXPECT_EQ(transport.set_xSS(set.m_cmdSS, line_direction::forward, 500.0004).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(set.m_cmdSS.value(), 500.0);
  EXPECT_EQ(transport.set_xrangearray(set.m_cmdME, 2, regions).code(), ZYRA_OK);
  EXPECT_FALSE(set.m_refreshAll);
  // A stop is always a line speed, and a new speed refreshes every group.
  EXPECT_EQ(transport.set_xLS(set.m_cmdLS, line_direction::stopped, 0).code(), ZYRA_OK);
  EXPECT_TRUE(set.m_refreshAll);
  EXPECT_EQ(set.m_cmdLS.direction(), line_direction::stopped);
  EXPECT_EQ(transport.send_command(set.m_cmdFT).code(), ZYRA_OK);
  EXPECT_EQ(link.lines,
            (std::vector<std::string>{"CM200\r", "SS500.000\r", "ME2,10,99,200,300\r", "LS0.000\r", "FT\r"}));

  // The same regions again send nothing.
  EXPECT_EQ(transport.set_xrangearray(set.m_cmdME, 2, regions).code(), ZYRA_OK);
  EXPECT_EQ(link.lines.size(), 5u);
}

TEST_F(transport_fixture, a_raw_text_is_one_exchange_with_the_suffix) {
  transport.set_suffix("/1");
  camera.inject_on("CT", sim::line_fault::read_failure, 1);
  std::string reply;
  EXPECT_EQ(transport.send_rawtext(2000, "CT", reply).code(), ZYRAERR_CAMERAREADFAIL);
  EXPECT_EQ(link.lines, (std::vector<std::string>{"CT/1\r"}));
  EXPECT_EQ(link.timeouts.back(), 2000);
  EXPECT_TRUE(link.pauses.empty());
}

// A serial line shared by threads: each exchange is whole, as the serial lock of the grabber's
// channel makes it, and nothing else ties the threads together.
class shared_link final : public line_link {
 public:
  explicit shared_link(sim::line_sensor_camera& camera) : m_camera(camera) {}

  result exchange(int32_t, const std::string& line, std::string& reply) override {
    std::string_view bare = line;
    if (bare.ends_with('\r')) bare.remove_suffix(1);
    const std::lock_guard<std::mutex> held(m_serialLock);
    reply = m_camera.answer(bare).reply.value_or("");
    return ZYRA_OK;
  }
  void sleep_ms(int64_t) override {}

 private:
  sim::line_sensor_camera& m_camera;
  std::mutex m_serialLock;
};

// A capture's stop sends "SP" on the host's thread while a frame's arrival sends it on the frame
// path's: both are taken, and the command keeps the camera's answer whole. Under the thread
// sanitizer, two threads storing the answer at once fail the test.
TEST(gen1_command_lock, one_command_sent_from_two_threads_at_once_keeps_the_answer_whole) {
  sim::line_sensor_camera camera{*sim::find_line_sensor_model("Z50108-221")};
  shared_link link{camera};
  xcmdset set;
  line_transport transport{set, link};
  constexpr int32_t k_sends = 200;
  const auto send = [&](int32_t& taken) {
    for (int32_t n = 0; n < k_sends; ++n)
      if (transport.send_command(set.m_cmdSP).succeeded()) ++taken;
  };
  int32_t takenThere = 0;
  int32_t takenHere = 0;
  std::thread frames([&] { send(takenThere); });
  send(takenHere);
  frames.join();
  EXPECT_EQ(takenHere + takenThere, 2 * k_sends);
  EXPECT_EQ(set.m_cmdSP.text(), "OK");
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

TEST(gen1_command_access, flags_become_property_attributes) {
  struct row {
    flags<xcmd_flag> command;
    uint32_t attributes;
  } rows[] = {
      {{}, 0},
      {xcmd_flag::readable, 0x10000},
      {xcmd_flag::readable | xcmd_flag::writable, 0x30000},
      {xcmd_flag::attr_volatile | xcmd_flag::attr_needs_device, 0x280000},
      {xcmd_flag::attr_ready_access | xcmd_flag::attr_busy_access | xcmd_flag::attr_write_always, 0x3400},
      {xcmd_flag::pending, 0},  // the view's own mark stays with the command
  };
  for (const row& r : rows) {
    cmd_xlong1 command{"VO"};
    command.m_flags = r.command;
    EXPECT_EQ(command_access(command).value(), r.attributes) << r.command.value();
  }
  xcmdset set;
  zyra_property property;
  apply_command_access(property, set.m_cmdSR);
  EXPECT_TRUE(property.get_attribute().has(prop_attr::readable));
  EXPECT_TRUE(property.get_attribute().has(prop_attr::writable));
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// A value list from a range the camera set: every step up to the maximum, none without a step or
// for a range the wrong way round, and at most 1024 values whatever the camera reports.
TEST(gen1_range_values, a_range_becomes_a_bounded_value_list) {
  struct range_case {
    int_limits range;
    std::vector<int32_t> first;
    size_t count;
  };
  const range_case cases[] = {
      {{1, 3, 1}, {1, 2, 3}, 3},
      {{0, 10, 4}, {0, 4, 8}, 3},
      {{5, 4, 1}, {}, 0},
      {{0, 9, 0}, {}, 0},
      {{0, 2147483647, 1}, {0, 1, 2}, 1024},
  };
  for (const range_case& each : cases) {
    const std::vector<int32_t> values = range_values(each.range);
    EXPECT_EQ(values.size(), each.count) << each.range.min << ".." << each.range.max;
    for (size_t i = 0; i < each.first.size() && i < values.size(); ++i) EXPECT_EQ(values[i], each.first[i]);
  }
}

}  // namespace
}  // namespace zyra
