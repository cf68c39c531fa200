// First-generation line sensors on simulated channels, as the module meets them before it has a
// view for one: the host's enumeration opens the channel and asks the camera who it is, and the
// line sensor answers on its serial line at the rate it runs at, with its own kind of camera
// information, and refuses what it does not know.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "module_process.h"
#include "zyra/host.h"

namespace zyra {
namespace {

constexpr char k_nak = 0x15;

struct line_sensor_case {
  const char* camera;  // in ZYRA_SIM_CAMERAS
  const char* kind;    // what "?CAI T" answers: "LINE" for a line of one row, "TDI" for many rows
};

constexpr line_sensor_case k_cases[] = {{"Z50103-20EA", "LINE"}, {"Z50108-221", "TDI"}};

// The serial commands the bridge heard, with their replies.
std::vector<logged_request> serial_commands(const std::string& log) {
  std::vector<logged_request> commands;
  for (const logged_request& each : logged_requests(read_log(log))) {
    if (each.code == "1913") commands.push_back(each);
  }
  return commands;
}

std::string probe(const sim::zyra_host& host, const std::string& log, const line_sensor_case& each) {
  platform::set_environment("ZYRA_SIM_CAMERAS", each.camera);
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
  std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
  // The module has no view for the camera: it finds no camera, but it has talked to it.
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRAERR_NOCAMERA);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  const std::vector<logged_request> commands = serial_commands(log);
  if (commands.empty()) return failure + "the camera heard no command; ";
  if (!commands.front().reply().empty())
    failure += "the camera answered at 38400 baud: " + commands.front().words + "; ";
  const std::string named = std::string("CAI T ") + each.kind;
  bool answered = false;
  for (const logged_request& command : commands) {
    answered = answered || (command.text() == "?CAI T" && command.reply() == named);
    // A command it does not know is refused, not taken for another camera's.
    if (command.text() == "?VER" && command.reply() != std::string(1, k_nak))
      failure += "\"?VER\" was not refused: " + command.words + "; ";
  }
  if (!answered) failure += "no \"?CAI T\" was answered \"" + named + "\"; ";
  return failure;
}

TEST(line_sensor_channel, the_enumeration_opens_the_channel_and_the_line_sensor_answers_its_inquiry) {
  for (const line_sensor_case& each : k_cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      const std::string failure = probe(host, log, each);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

}  // namespace
}  // namespace zyra
