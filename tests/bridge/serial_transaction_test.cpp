// The scoped serial transaction: the lock and time-out around one command, and the reply line.
#include "bridge/serial_transaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge/serial_camera_fixture.h"

namespace zyra {
namespace {

TEST(SerialTransaction, ChangesTheTimeoutForOneCommandAndPutsItBack) {
  test::serial_camera camera;
  camera.settings = camera.answersAt;
  camera.fixed["?VER"] = "VER 1.0\r";
  char reply[64];
  EXPECT_EQ(serial_sendrecv(camera, 250, reply, "?VER\r").code(), 7);
  EXPECT_STREQ(reply, "VER 1.0");
  ASSERT_EQ(camera.log.size(), 1u);
  EXPECT_EQ(camera.log[0].timeoutMs, 250);
  EXPECT_EQ(camera.timeoutMs, 1000);
  EXPECT_EQ(camera.lockDepth, 0);
  // Without a time-out of its own the channel's stays, and nothing is restored.
  EXPECT_EQ(serial_sendrecvf(camera, 0, reply, "?%s\r", "VER").code(), 7);
  EXPECT_EQ(camera.log[1].timeoutMs, 1000);
}

TEST(SerialTransaction, AFormattedCommandGoesOutWhateverItsLength) {
  test::serial_camera camera;
  camera.settings = camera.answersAt;
  const std::string text(256, 'T');
  camera.fixed["MBS" + text + "S"] = "MBS\r";
  char reply[16];
  EXPECT_EQ(serial_sendrecvf(camera, 0, reply, "MBS%s%s\r", text.c_str(), "S").code(), 3);
  EXPECT_EQ(camera.commands(), std::vector<std::string>{"MBS" + text + "S"});
}

TEST(SerialTransaction, ReplyCountsAreCutToTheRoomGiven) {
  test::serial_camera camera;
  camera.settings = camera.answersAt;
  camera.fixed["?LONG"] = std::string(40, 'x');  // no carriage return: the buffer fills
  char reply[8];
  EXPECT_EQ(serial_sendrecv(camera, 0, reply, "?LONG\r").code(), 7);
  EXPECT_EQ(std::string(reply), std::string(7, 'x'));
}

TEST(SerialTransaction, FailuresPassOnAndReleaseTheLock) {
  test::serial_camera camera;  // its line runs at no rate
  char reply[16];
  EXPECT_EQ(serial_sendrecv(camera, 300, reply, "?VER\r").code(), ZYRAERR_TIMEOUT);
  EXPECT_EQ(camera.lockDepth, 0);
  EXPECT_EQ(camera.timeoutMs, 1000);
}

}  // namespace
}  // namespace zyra
