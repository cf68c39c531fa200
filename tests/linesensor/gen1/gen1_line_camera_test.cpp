#include "sim/cameras/gen1_line_camera.h"

#include <gtest/gtest.h>

#include <set>

namespace zyra::sim {
namespace {

const std::string k_nak(1, k_lineCameraNak);

const line_sensor_model& model(std::string_view text, std::string_view firmware = {}) {
  const line_sensor_model* found = find_line_sensor_model(text, firmware);
  EXPECT_NE(found, nullptr) << text;
  return found != nullptr ? *found : line_sensor_models().front();
}

std::string reply(line_sensor_camera& camera, std::string_view line) {
  return camera.answer(line).reply.value_or("<silent>");
}

TEST(gen1_line_camera, identity_and_reports_of_a_fresh_camera) {
  line_sensor_camera camera(model("Z50103-20EA"));
  EXPECT_EQ(reply(camera, "CT"), "Z50103-20EA");
  EXPECT_EQ(reply(camera, "RR"), "3.02.00");
  EXPECT_EQ(reply(camera, "OT"), "W6131-02");
  EXPECT_EQ(reply(camera, "SR"), "2");
  EXPECT_EQ(reply(camera, "MR"), "16,1,0,10.0,511,512,10,50,5,1,0,2047,1,0");
  EXPECT_EQ(reply(camera, "NR"), "1,0,2047,0");
  EXPECT_EQ(reply(camera, "?CAI H"), "CAI H 2048");
  EXPECT_EQ(reply(camera, "?CAI I"), "CAI I 12");
  EXPECT_EQ(reply(camera, "?CAI X"), k_nak);
  EXPECT_NE(reply(camera, "IT"), k_nak);
  // The two-unit model reports four intensity limits.
  line_sensor_camera twoUnits(model("Z50109-32FC"));
  EXPECT_EQ(reply(twoUnits, "MR"), "16,1,0,10.0,511,512,511,512,10,50,5,1,0,4095,1,0");
  // Older firmware has no information letters.
  line_sensor_camera old(model("Z6129-32FC", "3.01.00"));
  EXPECT_EQ(reply(old, "?CAI H"), k_nak);
}

TEST(gen1_line_camera, sets_are_kept_and_reported_back) {
  line_sensor_camera camera(model("Z50103-20EA"));
  struct row {
    std::string_view line;
    bool taken;
  } rows[] = {
      {"ES2,10,99,200,300", true},
      {"ES2,10,99,50,300", false},
      {"ES1,0,2048", false},
      {"ME0,0,0", true},
      {"CM200", true},
      {"BM2", true},
      {"BM3", false},
      {"BS100,200", true},
      {"BS1,2,3,4", false},
      {"GM18", true},
      {"GM8", false},
      {"XX1", false},
      {"VO1,2", false},
      {"TP1,0,3,255", true},
      {"TP1,0,4,0", false},
      {"OMx", false},
      {"SP", true},
      {"SP1", false},
      {"CW12,1.500", true},
      {"CW12", false},
  };
  for (const row& r : rows) EXPECT_EQ(reply(camera, r.line) != k_nak, r.taken) << r.line;
  EXPECT_EQ(reply(camera, "MR"), "16,1,0,10.0,100,200,10,50,5,2,10,99,200,300,200,2");
  EXPECT_EQ(reply(camera, "ES0,0,0"), k_nak);  // only the mask list may be empty
  EXPECT_EQ(camera.value("GM"), "18");
  EXPECT_EQ(camera.value("XX"), std::nullopt);
}

TEST(gen1_line_camera, timing_report_follows_the_last_timing_command) {
  line_sensor_camera camera(model("Z50108-221", "3.04.00"));
  EXPECT_NE(reply(camera, "SS500.000"), k_nak);
  EXPECT_EQ(reply(camera, "TL"), "12.000,500.000,0.500");  // 500 lines of 0.4 mm a second
  EXPECT_NE(reply(camera, "ET1.250"), k_nak);
  EXPECT_NE(reply(camera, "LS-24.000"), k_nak);
  EXPECT_EQ(reply(camera, "TL"), "-24.000,1000.000,1.000");  // the exposure shrinks to the line
  EXPECT_NE(reply(camera, "SS0.000"), k_nak);
  EXPECT_EQ(reply(camera, "TL"), "0.000,1000.000,1.000");
  EXPECT_EQ(reply(camera, "SSfast"), k_nak);
  EXPECT_EQ(camera.timing().direction, 2);
}

TEST(gen1_line_camera, taps_and_gain_lists) {
  line_sensor_camera camera(model("Z50108-461", "3.04.00"));
  EXPECT_EQ(reply(camera, "PS1"), "8");  // within its tap
  EXPECT_EQ(reply(camera, "PL1"), "1520");
  EXPECT_EQ(reply(camera, "PY3"), "6");
  EXPECT_EQ(reply(camera, "PY4"), k_nak);
  line_sensor_camera gains(model("Z50109-32FC"));
  EXPECT_NE(reply(gains, "GT1,3,2"), k_nak);
  EXPECT_EQ(reply(gains, "GL2"), "0,3,0,2");
  EXPECT_EQ(reply(gains, "GT1,3,4"), k_nak);  // four gains: 0 to 3
  EXPECT_EQ(reply(gains, "GT1,7"), k_nak);    // two units take a gain each
  EXPECT_EQ(reply(gains, "GL0"), k_nak);
  // A tap-gain calibration leaves gains of its own: (3 readout + unit + 1) mod 4.
  EXPECT_NE(reply(gains, "GA1,2,0"), k_nak);
  EXPECT_EQ(reply(gains, "GL2"), "1,0,2,1");
}

TEST(gen1_line_camera, calibrations_run_their_script_of_statuses) {
  line_sensor_camera camera(model("Z50103-20EA"));
  camera.script_calibration({4, 4, 3});
  EXPECT_EQ(reply(camera, "SR"), "2");
  EXPECT_NE(reply(camera, "DB"), k_nak);
  EXPECT_EQ(reply(camera, "SR"), "4");
  EXPECT_EQ(reply(camera, "SR"), "4");
  EXPECT_EQ(reply(camera, "SR"), "3");
  EXPECT_EQ(reply(camera, "SR"), "2");
  camera.set_status(20);
  EXPECT_EQ(reply(camera, "SR"), "20");
}

TEST(gen1_line_camera, faults_by_number_and_by_prefix) {
  line_sensor_camera camera(model("Z50103-20EA"));
  camera.inject(1, line_fault::silence);
  camera.inject_on("IT", line_fault::nak);
  camera.inject_on("SS", line_fault::nak, 1);
  camera.inject_on("TL", line_fault::read_failure, 1);
  camera.set_reply("NS", std::string(127, 'n'));
  EXPECT_EQ(reply(camera, "CT"), "Z50103-20EA");
  EXPECT_FALSE(camera.answer("RR").reply.has_value());
  EXPECT_EQ(reply(camera, "IT"), k_nak);
  EXPECT_EQ(reply(camera, "IT"), k_nak);
  EXPECT_EQ(reply(camera, "SS100.000"), k_nak);
  EXPECT_NE(reply(camera, "SS100.000"), k_nak);
  EXPECT_TRUE(camera.answer("TL").readFailure);
  EXPECT_EQ(reply(camera, "NS").size(), 127u);
  const std::vector<std::string> heard = camera.log();
  ASSERT_EQ(heard.size(), 8u);
  EXPECT_EQ(heard[1], "RR");
  EXPECT_EQ(heard.back(), "NS");
}

TEST(gen1_line_camera, frames_follow_binning_and_mode) {
  line_sensor_camera camera(model("Z50108-501"));
  EXPECT_EQ(camera.frame(128).width, 1536);
  EXPECT_EQ(camera.frame(128).lines, 128);
  EXPECT_NE(reply(camera, "BG2,2"), k_nak);
  EXPECT_EQ(reply(camera, "BG8,1"), k_nak);
  EXPECT_NE(reply(camera, "IL0,6000"), k_nak);
  EXPECT_EQ(camera.frame(128).width, 768);
  EXPECT_EQ(camera.frame(128).lines, 6000);
  // The current exposure first: the 96 stages' lines, binned by 2, come before the count.
  EXPECT_NE(reply(camera, "IL1,6000"), k_nak);
  EXPECT_EQ(camera.frame(128).lines, 6048);
  EXPECT_NE(reply(camera, "GM10"), k_nak);
  line_sensor_camera area(model("Z50108-221", "3.03.00"));
  EXPECT_NE(reply(area, "GM8"), k_nak);
  EXPECT_EQ(area.frame(128).lines, 96);
  line_sensor_camera digital(model("Z50128-23FC"));
  EXPECT_NE(reply(digital, "OM3"), k_nak);
  EXPECT_EQ(digital.frame(64).width, 1024);
  // Pixels tell lines and positions apart.
  EXPECT_NE(camera.pixel(0, 1), camera.pixel(0, 2));
  EXPECT_NE(camera.pixel(0, 1), camera.pixel(1, 1));
}

TEST(gen1_line_camera, taps_lag_behind_and_pack_to_the_left) {
  line_sensor_camera camera(model("Z50108-461", "3.04.00"));
  const std::vector<uint32_t> whole = camera.sent_line(100, false);
  ASSERT_EQ(whole.size(), 6144u);
  EXPECT_EQ(whole[0], camera.pixel(100, 0));       // before the first tap's pixels
  EXPECT_EQ(whole[1544], camera.pixel(98, 1544));  // the second tap lags two lines
  EXPECT_EQ(whole[6135], camera.pixel(94, 6135));  // the fourth six
  const std::vector<uint32_t> packed = camera.sent_line(100, true);
  ASSERT_EQ(packed.size(), 4u * 1520);
  EXPECT_EQ(packed[0], camera.pixel(100, 8));
  EXPECT_EQ(packed[1520], camera.pixel(98, 1544));
  // The lags go with the pixels as they are sent.
  EXPECT_EQ(camera.sent_lags(false)[1544], 2);
  EXPECT_EQ(camera.sent_lags(false)[1543], 0);  // past the first tap's used pixels
  EXPECT_EQ(camera.sent_lags(true)[1520], 2);
  EXPECT_NE(reply(camera, "BG2,2"), k_nak);
  EXPECT_EQ(camera.sent_line(100, true).size(), 4u * 760);
  // A lying sensor: twelve taps, one of them beyond the width.
  std::vector<line_tap> lying(12, line_tap{.start = 0, .width = 16, .lag = 1, .extra = 0});
  lying[11] = {.start = 7000, .width = 500, .lag = 3, .extra = 0};
  camera.set_taps(lying);
  EXPECT_EQ(reply(camera, "PS11"), "7000");
  EXPECT_EQ(camera.sent_line(5, true).size(), 11u * 8);
}

TEST(gen1_line_camera, every_model_answers_its_identity) {
  std::set<std::string> seen;
  for (const line_sensor_model& row : line_sensor_models()) {
    line_sensor_camera camera(row);
    EXPECT_EQ(reply(camera, "CT"), row.model);
    EXPECT_EQ(reply(camera, "RR"), row.firmware);
    EXPECT_NE(reply(camera, "MR"), k_nak) << row.model;
    seen.insert(std::string(row.model) + " " + std::string(row.firmware) + " " + std::string(row.heads));
  }
  EXPECT_EQ(seen.size(), line_sensor_models().size());
}

}  // namespace
}  // namespace zyra::sim
