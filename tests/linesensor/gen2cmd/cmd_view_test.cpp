// The command-set driver's own steps against the simulated line sensor: the start-up commands and
// identity texts, a camera in temperature trouble, the cached sensor mode, the calibrations the
// camera runs itself with their worker and stop, the busy wait after a lookup table, the host's
// text commands, the subarray limits and the packed two-tap format.
#include "linesensor/gen2cmd/cmd_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bridge/model_classes.h"
#include "sim_grabber.h"
#include "test_cmd_view.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

// A clock that moves only when someone sleeps on it, so a time-out of many seconds passes at once.
// The time is atomic because the calibration worker can use the clock from its own thread. The two
// functions capture this object's address, so it must stay in place and outlive the view that uses
// them.
struct fake_clock {
  std::atomic<int64_t> now{1000};
  line_clock clock() {
    return {.nowMs = [this] { return now.load(); }, .sleepMs = [this](int64_t ms) { now += ms; }};
  }
};

// Joins a simulated camera to the view through the grabber and prepares the camera information
// that open() passes on. The tests then drive the view directly and judge it by the lines the
// grabber recorded.
class cmd_view_fixture {
 public:
  // The model has to be one the simulation knows, since the result of the look-up is dereferenced
  // at once. A model and version without a camera type leave the type code and flags at 0.
  explicit cmd_view_fixture(std::string_view model, std::string_view firmware = "1.00.00")
      : camera(*sim::find_gen2_line_model(model), firmware), view(time.clock()) {
    grabber.camera = &camera;
    EXPECT_TRUE(view.attach_grabber(&grabber, nullptr));
    // A string_view need not end in a zero, so the precision passes its length; snprintf cuts the
    // text to the field and terminates it.
    std::snprintf(info.model, sizeof info.model, "%.*s", static_cast<int>(model.size()), model.data());
    std::snprintf(info.version, sizeof info.version, "%.*s", static_cast<int>(firmware.size()), firmware.data());
    if (const std::optional<camera_type> type = find_line_camera_type(info.model, info.version)) {
      info.typecode = type->type;
      info.flags = static_cast<int32_t>(type->flags);
    }
  }

  bool open() { return view.open_camera(nullptr, info, 310); }
  // What the camera heard, without the port.
  std::vector<std::string> heard() const {
    std::vector<std::string> lines;
    // Drops everything up to the first colon. A line without a colon stays whole, because npos + 1
    // wraps to 0.
    for (const std::string& line : grabber.lines()) lines.push_back(line.substr(line.find(':') + 1));
    return lines;
  }
  bool heard(std::string_view line) const {
    const std::vector<std::string> lines = heard();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Puts a property into a known state directly, without the view's write path, so no command goes
  // out. The device look-up is dereferenced, so build_property_table has to run first.
  zyra_property& offer(uint32_t index, std::vector<int32_t> values, double value) {
    zyra_property& property = *view.m_properties.device(index);
    property.set_attribute(prop_attr::readable | prop_attr::writable);
    property.set_valuelist(values);
    property.set_value(value);
    return property;
  }
  // Waits in real time, because the events come from the worker thread and the fake clock would
  // not let it run. It gives up after 2000 rounds of 2 ms, about four seconds, without a failure
  // of its own, so the caller must check the count.
  void wait_for_events(int32_t count) {
    for (int i = 0; i < 2000 && owner.viewEvents.load() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // The order of the members matters. The clock and the camera are declared before the view
  // because the constructor uses them, and the view is destroyed before the owner, grabber, camera
  // and clock that it points to.
  fake_clock time;
  sim::gen2_line_camera camera;
  sim_grabber grabber;
  counting_owner owner;
  test_cmd_view view;
  xline2caminfo info{};
};

TEST(cmd_view, a_camera_opens_with_its_start_up_commands_and_identity) {
  cmd_view_fixture f("Z50190-2510SY04");
  ASSERT_TRUE(f.open());
  // The whole sequence is compared, so an added, dropped or moved command fails here. The 16 in
  // the last line is the index that asks for the whole memory status table instead of one entry.
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"SP", "IT", "CT", "RR", "NS", "?CAI T", "?CAI I", "?CAI H", "?CAI V",
                                                 "?CAI B", "?CAI N", "?VER", "FC16"}));
  EXPECT_STREQ(f.view.m_textCameraId, "S/N: 00042");
  EXPECT_STREQ(f.view.m_textModel, "Z50190-2510SY04");
  EXPECT_STREQ(f.view.m_textCameraVersion, "1.00.00");
  EXPECT_STREQ(f.view.m_textVendor, "Vantrel");
  EXPECT_EQ(f.view.m_driverWord, propvalue::sensor_mode::line);
  // The model's start values are the camera's once it is initialised.
  EXPECT_EQ(f.view.commands().m_cmdSS.rate().current, 9583.333);
  EXPECT_EQ(f.view.commands().m_cmdTI.current(1), 16);
  EXPECT_TRUE(f.view.check_camerastate().succeeded());
}

TEST(cmd_view, a_camera_in_temperature_trouble_is_named_but_not_started) {
  cmd_view_fixture f("Z50160-501");
  f.camera.set_start_value("RW", "1");
  f.camera.set_start_value("WF", "2");
  ASSERT_TRUE(f.open());
  // Neither IT nor most of the identity inquiries go out, and the serial text stays at zeros.
  // Opening still succeeds; it is the state check that reports the trouble.
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"RW", "WF", "?CAI T", "?CAI N", "?VER", "NS"}));
  EXPECT_STREQ(f.view.m_textCameraId, "S/N: 00000");
  EXPECT_EQ(f.view.check_camerastate().code(), ZYRAERR_TEMPERATURETROUBLE);
  // Without the trouble the same model is started.
  cmd_view_fixture fine("Z50160-501");
  ASSERT_TRUE(fine.open());
  EXPECT_TRUE(fine.heard("IT"));
  EXPECT_STREQ(fine.view.m_textCameraId, "S/N: 00042");
}

TEST(cmd_view, initialisation_fails_without_the_start_command_or_a_known_model_code) {
  cmd_view_fixture refused("Z50190-2510SY04");
  refused.camera.inject_on("IT", sim::gen2_line_fault::refused);
  EXPECT_FALSE(refused.open());
  // CT follows IT in the start-up order, so its absence shows that the start ended at the refusal.
  EXPECT_FALSE(refused.heard("CT"));
  for (int32_t code : {305, 298, 311}) {
    cmd_view_fixture unknown("Z50190-2510SY04");
    // Replaces the code the fixture looked up, so the model text is valid and only the code is
    // unknown.
    unknown.info.typecode = code;
    EXPECT_FALSE(unknown.open()) << code;
    EXPECT_EQ(unknown.view.commands().model_code(), 0) << code;
  }
  // A silent `RW` on a model that reports its trouble there.
  cmd_view_fixture silent("Z50160-621");
  silent.camera.inject_on("RW", sim::gen2_line_fault::silence);
  EXPECT_FALSE(silent.open());
}

TEST(cmd_view, the_cached_sensor_mode_is_tdi_on_the_tdi_models) {
  struct row {
    std::string_view model;
    int32_t mode;
  } rows[] = {{"Z50126-121", propvalue::sensor_mode::tdi},     {"Z50160-501", propvalue::sensor_mode::tdi},
              {"Z50182-30-50A", propvalue::sensor_mode::tdi},  {"Z50176-16", propvalue::sensor_mode::line},
              {"Z6111-VE73720", propvalue::sensor_mode::line}, {"Z50206-460", propvalue::sensor_mode::line}};
  for (const row& each : rows) {
    // Only open() is called and no property table is built, so the mode must be set during the
    // opening itself.
    cmd_view_fixture f(each.model);
    ASSERT_TRUE(f.open()) << each.model;
    EXPECT_EQ(f.view.m_driverWord, each.mode) << each.model;
  }
}

TEST(cmd_view, the_four_units_of_a_sensor_come_from_its_zigzag_tables) {
  cmd_view_fixture f("Z50126-461B", "1.01.00");
  // Raw offsets as the camera tells them, one of them negative. The lowest, -1, is subtracted from
  // all: 2 becomes 3 and -1 becomes 0.
  const int32_t offsets[] = {2, -1, 0, 3};
  for (int32_t i = 0; i < 4; ++i) {
    // The tables must be filled before open(), which reads them. The starts are 0, 1536, 3072 and
    // 4608, one unit width apart.
    f.camera.set_start_value("PS" + std::to_string(i), std::to_string(1536 * i));
    f.camera.set_start_value("PL" + std::to_string(i), "1536");
    f.camera.set_start_value("PY" + std::to_string(i), std::to_string(offsets[i]));
    f.camera.set_start_value("PO" + std::to_string(i), "4");
  }
  ASSERT_TRUE(f.open());
  EXPECT_TRUE(f.heard("PS3"));
  EXPECT_TRUE(f.heard("PO0"));
  ASSERT_EQ(f.view.m_unitCount, 4);
  EXPECT_EQ(f.view.m_unitWidth, 1536);
  EXPECT_EQ(f.view.m_unitHeight, 150);
  EXPECT_EQ(f.view.m_units[2].start, 3072);
  // The lowest line offset becomes 0.
  EXPECT_EQ(f.view.m_units[0].lineOffset, 3);
  EXPECT_EQ(f.view.m_units[1].lineOffset, 0);
  EXPECT_EQ(f.view.m_units[3].overlapLeft, 4);
}

TEST(cmd_view, a_dark_calibration_runs_until_the_camera_reports_its_end) {
  cmd_view_fixture f("Z50190-2510SY04");
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.view.build_property_table().succeeded());
  // The owner is attached after the opening, so its counter holds only what the calibration
  // reports.
  f.view.m_owner = &f.owner;
  f.view.m_opening = false;
  // The capture mode chooses the calibration: 2 starts it with DB, and 3, used in the stop test,
  // with BA.
  f.offer(pi::capture_mode, {1, 2, 3}, 2);
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.start_capture_hook(1).succeeded());
  EXPECT_EQ(f.heard().front(), "DB");
  EXPECT_TRUE(f.view.is_capturing());
  // The start returns while the calibration still runs, and the worker reports the end later. The
  // checks after this wait no further, so the capture state must be dropped, and SP and QF sent,
  // before the event is fired.
  f.wait_for_events(1);
  ASSERT_EQ(f.owner.viewEvents, 1);
  EXPECT_EQ(f.owner.lastViewEvent, static_cast<int32_t>(view_event::capture_stopped));
  EXPECT_FALSE(f.view.is_capturing());
  // The camera leaves the calibration, and the refresh after it reads the new data state.
  const std::vector<std::string> lines = f.heard();
  const auto left = std::find(lines.begin(), lines.end(), "SP");
  ASSERT_NE(left, lines.end());
  // The search begins at SP, so a QF sent before the camera left the calibration would not count.
  EXPECT_NE(std::find(left, lines.end(), "QF"), lines.end());
  // The stop of the capture afterwards winds nothing up again.
  f.view.stop_capture_hook(0).ignore();
  EXPECT_EQ(f.owner.viewEvents, 1);
}

TEST(cmd_view, a_refused_calibration_start_tells_why) {
  // After a refused start the view reads SR to choose the error. Status 5 means a missing trigger
  // here, although the same number ends a running calibration normally.
  struct row {
    const char* status;
    int32_t answer;
  } rows[] = {{"21", ZYRAERR_NOTRIGGER}, {"5", ZYRAERR_NOTRIGGER}, {"2", ZYRAERR_UNREACH}};
  for (const row& each : rows) {
    cmd_view_fixture f("Z50190-2510SY04");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.view.build_property_table().succeeded());
    f.view.m_opening = false;
    f.offer(pi::capture_mode, {1, 2, 3}, 2);
    f.camera.inject_on("DB", sim::gen2_line_fault::refused);
    f.camera.set_start_value("SR", each.status);
    EXPECT_EQ(f.view.start_capture_hook(1).code(), each.answer) << each.status;
    EXPECT_FALSE(f.view.is_capturing());
  }
}

// What the worker is told of the camera's `SR`: 2, 5 and 40 end a calibration, 21 fails it, and
// any other number, or a status the camera does not answer, keeps it running.
TEST(cmd_view, the_calibration_status_follows_the_camera_status) {
  struct row {
    const char* status;
    bool answered;
    int32_t expected;
  } rows[] = {{"2", true, 1}, {"5", true, 1}, {"40", true, 1}, {"21", true, -1},
              {"0", true, 0}, {"7", true, 0}, {"2", false, 0}};
  for (const row& each : rows) {
    cmd_view_fixture f("Z50190-2510SY04");
    ASSERT_TRUE(f.open());
    f.camera.set_start_value("SR", each.status);
    // The unanswered row uses status 2, which would give 1 if it were read, so the expected 0 can
    // only come from the missing answer.
    if (!each.answered) f.camera.inject_on("SR", sim::gen2_line_fault::silence);
    EXPECT_EQ(f.view.get_calibstatus(), each.expected) << each.status << (each.answered ? "" : " unanswered");
  }
}

TEST(cmd_view, a_stop_during_a_calibration_leaves_it_once) {
  cmd_view_fixture f("Z50190-2510SY04");
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.view.build_property_table().succeeded());
  f.view.m_owner = &f.owner;
  f.view.m_opening = false;
  f.offer(pi::capture_mode, {1, 2, 3}, 3);
  // With this setting the simulated calibration does not end by itself, so it is the stop that has
  // to end it.
  f.camera.set_calibration_end(-1, "");
  ASSERT_TRUE(f.view.start_capture_hook(1).succeeded());
  EXPECT_TRUE(f.heard("BA"));
  // Real time for the worker thread, so that the stop meets a calibration already under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  f.grabber.clear_lines();
  ASSERT_TRUE(f.view.stop_capture_hook(0).succeeded());
  const std::vector<std::string> lines = f.heard();
  // The stop and the worker can both try to wind up the calibration. Whichever comes first sends
  // SP, and the other must find nothing left to do; the direct call below plays the late worker.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SP"), 1);
  EXPECT_FALSE(f.view.is_capturing());
  EXPECT_EQ(f.owner.viewEvents, 0);  // the stop's winding-up reports nothing
  f.view.finish_calibration(1);      // the worker's, had it come second
  const std::vector<std::string> after = f.heard();
  EXPECT_EQ(std::count(after.begin(), after.end(), "SP"), 1);
}

TEST(cmd_view, a_lookup_table_waits_while_the_camera_is_busy) {
  cmd_view_fixture f("Z50190-2510SY04");
  ASSERT_TRUE(f.open());
  // Two busy answers followed by a free one, which makes the three SR lines expected below.
  f.camera.set_lookup_busy(2);
  f.grabber.clear_lines();
  EXPECT_TRUE(f.view.send_lut({10, 200, 0, 300}, 1.5).succeeded());
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"LG10,200,0,300,1.5", "SR", "SR", "SR"}));
  // The first value, 200, lies above the second, 10, so the table is refused for its order.
  EXPECT_EQ(f.view.send_lut({200, 10, 0, 300}, 1.5).code(), ZYRAERR_WRONGPROPERTYVALUE);
  // A camera that stays busy past the settle time-out.
  f.camera.set_lookup_busy(-1);
  // The time is taken from the fake clock, so the 15000 ms are counted from the view's own sleeps
  // and cost no real waiting.
  const int64_t before = f.time.now;
  EXPECT_EQ(f.view.send_lut({0, 100, 0, 300}, 1.5).code(), ZYRAERR_TIMEOUT);
  EXPECT_GE(f.time.now - before, 15000);
}

TEST(cmd_view, host_texts_go_to_the_camera_except_the_version) {
  cmd_view_fixture f("Z50190-2510SY04");
  ASSERT_TRUE(f.open());
  f.grabber.clear_lines();
  char reply[64] = {};
  // The leading word is taken off, and the camera hears only GM.
  EXPECT_TRUE(f.view.exec_textcommand("send GM", reply, sizeof reply).succeeded());
  EXPECT_STREQ(reply, "0");
  EXPECT_TRUE(f.view.exec_textcommand("TL", reply, sizeof reply).succeeded());
  EXPECT_STREQ(reply, "0,9583.333,0");
  // The version request is not passed on, whatever its result, so the list below holds just the
  // two other commands.
  f.view.exec_textcommand("ver", reply, sizeof reply).ignore();
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"GM", "TL"}));
}

TEST(cmd_view, subarray_limits_follow_the_largest_binning) {
  cmd_view_fixture f("Z50126-121");
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.view.build_property_table().succeeded());
  f.view.m_opening = false;
  zyra_property& bundle = *f.view.m_properties.device(pi::sensor_mode_line_bundle_height);
  bundle.set_attribute(prop_attr::readable | prop_attr::writable);
  // The vertical limits come from this range and not from the value 150: the size reaches 4095,
  // and the position 4095 - 1 = 4094.
  bundle.set_range(1, 4095, 1);
  bundle.set_value(150);
  subarraylimits limits{};
  int32_t h = 0;
  int32_t v = 0;
  ASSERT_TRUE(f.view.get_subarray_limits(limits, h, v).succeeded());
  // The largest binning of this model, 2, is both step and smallest size. The last position has to
  // leave room for that size: 1536 - 2 = 1534.
  EXPECT_EQ(limits.h_position.max, 1536 - 2);
  EXPECT_EQ(limits.h_position.step, 2);
  EXPECT_EQ(limits.h_size.min, 2);
  EXPECT_EQ(limits.h_size.max, 1536);
  EXPECT_EQ(limits.v_size.max, 4095);  // line bundles, on single steps
  EXPECT_EQ(limits.v_size.step, 1);
  EXPECT_EQ(limits.v_position.max, 4094);
  // Only the two-unit sensor has halves.
  EXPECT_EQ(f.view.get_halfsubarray_limits(1, limits, 0, 0).code(), ZYRAERR_NOTSUPPORT);
  cmd_view_fixture two("Z50182-30-50A");
  ASSERT_TRUE(two.open());
  ASSERT_TRUE(two.view.build_property_table().succeeded());
  ASSERT_TRUE(two.view.get_halfsubarray_limits(1, limits, 0, 0).succeeded());
  // Each half covers 2048 of the 4096 columns, so its last position is 2046.
  EXPECT_EQ(limits.h_size.max, 2048);
  EXPECT_EQ(limits.h_position.max, 2048 - 2);
}

TEST(cmd_view, a_two_tap_format_travels_packed_on_a_link_short_of_twice_its_rate) {
  cmd_view_fixture f("Z50126-121");
  ASSERT_TRUE(f.open());
  imageformat format{};
  ASSERT_TRUE(f.view.get_device_pixelformat(format).succeeded());
  const uint32_t plain = format.code;
  EXPECT_EQ(plain, 0x4028000Cu);
  // 1536 pixels at 50000 lines/s: 76.8 million pixels a second.
  struct row {
    // Twice the pixel rate is 153.6 million. Of the two links below it only the one at 120 million
    // gets the packed format; at 96 million the plain one stays, as it does for a rate of 0 and
    // for the links above.
    int32_t link;
    bool packed;
  } rows[] = {{0, false}, {96000000, false}, {120000000, true}, {192000000, false}, {200000000, false}};
  for (const row& each : rows) {
    // The link rate is changed without opening again, so the format must be worked out from it at
    // each call.
    f.view.m_channelInfo.link_rate = each.link;
    ASSERT_TRUE(f.view.get_device_pixelformat(format).succeeded());
    // Clears the bits in 0xCF80, sets 0x3000 and leaves the rest: 0x4028000C becomes 0x4028300C.
    EXPECT_EQ(format.code, each.packed ? (plain & ~0xCF80u) | 0x3000u : plain) << each.link;
  }
}

}  // namespace
}  // namespace zyra::test
