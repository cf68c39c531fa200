/*
 * Drives the simulated text-command camera through its answer method, checking replies, stored
 * values and planned faults. It then puts the driver's command table on the same camera, through
 * an adapter that turns answers into reply lines, and compares the frame both sides arrive at.
 * Settings are only stored when sent; the simulated frame takes them over with S08 1.
 */
#include "sim/cameras/special_text_camera.h"

#include <gtest/gtest.h>

#include <cstring>

#include "specialline/text_commands.h"

namespace zyra {
namespace {

using sim::special_text_camera;
using sim::text_camera_fault;

// The model must be one the simulator knows, since the lookup's result is dereferenced at once.
special_text_camera camera_of(std::string_view model) {
  return special_text_camera(*sim::find_text_camera_model(model));
}

// The driver's command table on the simulated camera's line.
command_line line_to(special_text_camera& camera) {
  // The camera is captured by reference and must outlive the returned line and any table that
  // holds it.
  return [&camera](std::string_view command, std::span<char> reply) -> int32_t {
    const sim::serial_answer answer = camera.answer(command);
    if (!answer.reply) return k_line_failed;
    const std::string line = answer.reply->substr(0, answer.reply->find('\r'));
    // One byte is kept for the terminator, so the reply span must hold at least one. A longer line
    // is cut, and the count returned leaves the terminator out.
    const std::size_t n = std::min(line.size(), reply.size() - 1);
    std::memcpy(reply.data(), line.data(), n);
    reply[n] = '\0';
    return static_cast<int32_t>(n);
  };
}

TEST(sim_text_camera, it_answers_the_probe_sets_and_queries) {
  special_text_camera camera = camera_of("Z50186");
  EXPECT_EQ(camera.answer("?CAI T").reply, "CAI T Z50186\r");
  EXPECT_EQ(camera.answer("S30 400").reply, "S30 400\r");
  // A command without a value is a query and gives back the value stored by the set before it.
  EXPECT_EQ(camera.answer("S30").reply, "S30 400\r");
  EXPECT_EQ(camera.answer("S09 101").reply, "E3\r");
  EXPECT_EQ(camera.answer("S99 1").reply, "E3\r");
  EXPECT_EQ(camera.answer("S30 4x").reply, "E3\r");
  EXPECT_EQ(camera.answer("Q70").reply, "E3\r");
  // The refused commands changed nothing, yet they are in the log: all seven requests count.
  EXPECT_EQ(camera.value("S30"), 400);
  EXPECT_EQ(camera.log().size(), 7u);

  special_text_camera z50192 = camera_of("Z50192");
  EXPECT_EQ(z50192.answer("Q70").reply, "Q70 1.2.3.40\r");
  EXPECT_EQ(z50192.answer("S31 0").reply, "E3\r");  // no overscan readout
  EXPECT_EQ(z50192.answer("S01 0").reply, "E3\r");
}

TEST(sim_text_camera, settings_reach_the_frame_when_applied) {
  special_text_camera camera = camera_of("Z50186");
  EXPECT_EQ(camera.frame().height, 300);
  ASSERT_EQ(camera.answer("S31 12").reply, "S31 12\r");
  ASSERT_EQ(camera.answer("S09 50").reply, "S09 50\r");
  // Both settings are stored by now, but the frame waits for S08 1. Then S09 50 halves the 300
  // lines to 150.
  EXPECT_EQ(camera.frame().height, 300);
  ASSERT_EQ(camera.answer("S08 1").reply, "S08 1\r");
  EXPECT_EQ(camera.frame().width, 320);
  EXPECT_EQ(camera.frame().height, 150);
  EXPECT_EQ(camera.frame().firstLine, 30);
  EXPECT_NE(camera.pixel(0, 0, 0), camera.pixel(1, 0, 0));
  EXPECT_NE(camera.pixel(0, 0, 0), camera.pixel(0, 0, 1));
  ASSERT_EQ(camera.answer("S31 0").reply, "S31 0\r");
  ASSERT_EQ(camera.answer("S08 1").reply, "S08 1\r");
  EXPECT_EQ(camera.frame().width, 336);
  // With S31 at 0 the frame is the full 336 x 312, although S09 still holds 50.
  EXPECT_EQ(camera.frame().height, 312);
}

TEST(sim_text_camera, faults_meet_the_commands_they_are_planned_for) {
  special_text_camera camera = camera_of("Z50186");
  // The index counts from 0, so the first command is answered and the second meets the silence.
  camera.inject(1, text_camera_fault::silence);
  camera.inject_on("S09", text_camera_fault::refused);
  EXPECT_EQ(camera.answer("S30 1").reply, "S30 1\r");
  EXPECT_EQ(camera.answer("S30 2").failure, sim::k_line_read_failure);
  EXPECT_EQ(camera.answer("S09 10").reply, "E3\r");
  EXPECT_EQ(camera.value("S09"), 100);
  camera.inject_always(text_camera_fault::empty_line);
  // An empty line is still a reply, a bare carriage return, whereas silence gives no reply and a
  // failure code.
  EXPECT_EQ(camera.answer("S30 3").reply, "\r");
}

TEST(sim_text_camera, the_driver_s_table_and_the_camera_agree_on_the_frame) {
  for (std::string_view model : {"Z50186", "Z50192"}) {
    special_text_camera camera = camera_of(model);
    COMMANDS_Z50186 table(model);
    // The line must be bound before the start values are applied, since they go out through it.
    table.m_sendRecv = line_to(camera);
    table.apply_start_values();
    const camera_region region = table.get_region();
    EXPECT_EQ(camera.frame().width, region.width) << model;
    EXPECT_EQ(camera.frame().height, region.height) << model;
    EXPECT_EQ(camera.frame().firstLine, region.y) << model;
    EXPECT_EQ(camera.value("S32"), table.value(text_cmd::frame_period)) << model;
    // Only this model answers Q70, the version query; Z50186 refuses it with E3.
    if (model == "Z50192") {
      EXPECT_EQ(table.version_text(), "1.2.3.40");
    }
  }
}

}  // namespace
}  // namespace zyra
