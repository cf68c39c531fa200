// The read-back at open against a simulated model set up as the driver sets it up: every command
// goes out in the camera's order, and the first one the camera refuses ends the open.
#include <gtest/gtest.h>

#include "tests/vexa/driver/camera_line.h"
#include "vexa/driver/read_back.h"
#include "vexa/setups/dispatch.h"

namespace zyra {
namespace {

struct read_back_fixture : camera_fixture {
  read_back_fixture() : camera_fixture(*sim::find_vexa_model("Z6113-05C")) {}
  void SetUp() override { ASSERT_TRUE(setup_model(state, {.model = "Z6113-05C", .version = "1.10", .typeCode = 41})); }
};

// The handshake, the gain, the mode and window commands, the exposure commands with the range of
// "FBL" first, then the read-only identity values.
const std::vector<std::string> k_read_back_order{
    "INI",      "CEG 0", "ESC M",    "AMD N", "EMD E", "ATP N", "LMD H",    "NMD S",    "SMD N", "SPX 1",  "SHO 0",
    "SHW 1344", "SVO 0", "SVW 1024", "SHA M", "%FBL",  "FBL 1", "SHT 1055", "EST 1055", "SFD F", "ADS 12", "?CAI I"};

TEST_F(read_back_fixture, EveryCommandIsInStepWithTheCameraAfterOpen) {
  EXPECT_EQ(read_all_commands(commands).code(), ZYRA_OK);
  EXPECT_EQ(camera.log(), k_read_back_order);
  EXPECT_EQ(camera.value("SHT"), "1055");
  EXPECT_EQ(state.m_cmdSHT.get_value(), 1055);
  const std::optional<cmd_long::range> fbl = state.m_cmdFBL.get_range();
  ASSERT_TRUE(fbl.has_value());
  EXPECT_EQ(fbl->max, 65535);
}

TEST_F(read_back_fixture, ARefusedDefaultEndsTheReadBackThere) {
  const auto refused_at = static_cast<int32_t>(
      std::find(k_read_back_order.begin(), k_read_back_order.end(), "SHT 1055") - k_read_back_order.begin());
  for (int32_t attempt = 0; attempt < 3; ++attempt) camera.inject(refused_at + attempt, sim::vexa_fault::refused);
  EXPECT_TRUE(read_all_commands(commands).failed());
  const std::vector<std::string> log = camera.log();
  ASSERT_EQ(log.size(), static_cast<size_t>(refused_at) + 3);
  EXPECT_EQ(log.back(), "SHT 1055");
}

TEST_F(read_back_fixture, TheExposureCommandsAreSynchronisedAgainEachInTurn) {
  EXPECT_EQ(readback_exposure_commands(commands).code(), ZYRA_OK);
  EXPECT_TRUE(camera.log().empty());  // the model's exposure commands need no second look
  state.m_requeryMode = 1;
  for (int32_t attempt = 0; attempt < 3; ++attempt) camera.inject(attempt, sim::vexa_fault::refused);
  EXPECT_TRUE(readback_exposure_commands(commands).failed());
  // A refused "SHT" keeps none of the others from the camera.
  EXPECT_EQ(camera.log(), (std::vector<std::string>{"SHT 1055", "SHT 1055", "SHT 1055", "EST 1055", "NMD S", "AMD N"}));
}

}  // namespace
}  // namespace zyra
