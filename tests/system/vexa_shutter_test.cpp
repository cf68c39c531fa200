// The mechanical shutter of a VEXA camera that opens and closes it with its acquisition letter, as
// a host drives it: the shutter position reads back, and the capture starts with the letter of that
// position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_mechanicalShutter = 0x00200410;
constexpr int32_t k_snap = 0;
constexpr int32_t k_buffers = 2;

// A shutter position and the "ACT" letter that starts the capture with it.
struct shutter_case {
  const char* name;
  int32_t position;
  const char* start;
};

constexpr shutter_case k_shutterCases[] = {
    {"auto", 1, "ACT I"},
    {"closed", 2, "ACT D"},
    {"open", 3, "ACT O"},
};

// The starts that a position other than `wanted` would send.
std::string other_starts(const std::vector<std::string>& commands, const shutter_case& wanted) {
  std::string failure;
  for (const shutter_case& other : k_shutterCases) {
    if (other.position == wanted.position) continue;
    if (std::find(commands.begin(), commands.end(), other.start) != commands.end())
      failure += std::string("\"") + other.start + "\" went out; ";
  }
  return failure;
}

// Z6101-98-26KW captures with the shutter sequence: its start sends "ACT" with the position's letter.
TEST(vexa_shutter, the_capture_starts_with_the_letter_of_the_shutter_position) {
  for (const shutter_case& each : k_shutterCases) {
    in_fresh_module(k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z6101-98-26KW", failure);
      if (camera == nullptr || !failure.empty()) return failure;
      failure += expect_answer("shutter", host.set_property(camera, k_mechanicalShutter, each.position), ZYRA_OK);
      if (host.get_property(camera, k_mechanicalShutter) != each.position)
        failure += "the shutter does not read back; ";
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
      const size_t from = read_log(log).size();
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      const std::vector<std::string> commands = simulated::commands_since(read_log(log), from);
      if (std::find(commands.begin(), commands.end(), each.start) == commands.end())
        failure += std::string("no \"") + each.start + "\" at the start; ";
      failure += other_starts(commands, each);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

}  // namespace
}  // namespace zyra
