// The VEXA identification against a scripted camera: model, version, type, the registry's
// overrides and pre-open commands, and the route search.
#include "bridge/vexa_identify.h"

#include <gtest/gtest.h>

#include "tests/bridge/registry_fixture.h"
#include "tests/bridge/serial_camera_fixture.h"

namespace zyra {
namespace {

// Every test starts from a camera that answers two commands at 384,n,8,1, and changes this script
// before it calls identify(). The script is keyed by the command without its carriage return,
// while a reply must bring its own, as a camera would send it.
class VexaIdentify : public test::interface_registry {
 protected:
  void SetUp() override {
    // GoogleTest calls just this override, so the base has to be set up from here, before key() is
    // used.
    test::interface_registry::SetUp();
    m_camera.fixed["?CAI T"] = "CAI T Z6113-00C\r";
    m_camera.fixed["?VER"] = "VER 1.20\r";
  }
  bool identify(const char* suffix = "") { return identify_vexa_camera(key(), m_camera, m_identity, suffix); }

  test::serial_camera m_camera;
  camera_identity m_identity{};
};

TEST_F(VexaIdentify, ReadsModelVersionAndTypeOverTheSerialLine) {
  ASSERT_TRUE(identify());
  EXPECT_STREQ(m_identity.model, "Z6113-00C");
  EXPECT_STREQ(m_identity.version, "1.20");
  EXPECT_EQ(m_identity.type, 43);
  EXPECT_EQ(m_camera.commands(), (std::vector<std::string>{"?CAI T", "?VER"}));
  // The fixture starts at 1000 ms, so finding 1000 again shows that any time-out set for a command
  // was put back.
  EXPECT_EQ(m_camera.timeoutMs, 1000);
}

// The serial replies of SetUp still stand and would give type 43. Type 42 and the empty log
// together show that the bridge's texts were used instead.
TEST_F(VexaIdentify, BridgeTextsNeedNoSerialTraffic) {
  m_camera.texts[GRABSTR_MODEL] = "Z6113-01";
  m_camera.texts[GRABSTR_CAMERAVERSION] = "2.0";
  ASSERT_TRUE(identify());
  EXPECT_EQ(m_identity.type, 42);
  EXPECT_TRUE(m_camera.log.empty());
}

// Two keys are followed in turn: the model read from the camera leads to fake.model, and the name
// found there leads to the key with command.preopen. The pre-open commands go out after the
// version has been read.
TEST_F(VexaIdentify, RegistryOverridesTheModelAndSendsThePreopenCommands) {
  key().create_key("CAMERA\\Z6113-00C");
  key().set_string("CAMERA\\Z6113-00C", "fake.model", "Z6113-01");
  key().create_key("CAMERA\\Z6113-01");
  key().set_string("CAMERA\\Z6113-01", "command.preopen", "R1,R2,");
  m_camera.fixed["R1"] = "R1\r";
  m_camera.fixed["R2"] = "R2\r";
  ASSERT_TRUE(identify());
  EXPECT_STREQ(m_identity.model, "Z6113-01");
  EXPECT_EQ(m_identity.type, 42);
  EXPECT_EQ(m_camera.commands(), (std::vector<std::string>{"?CAI T", "?VER", "R1", "R2"}));
}

// The last character of a list serves as its separator. "R1,R2," is split at the comma into R1 and
// R2, but here the 2 is the separator, so "R1,R" goes out as one command.
TEST_F(VexaIdentify, PreopenListEndsWithItsSeparator) {
  // No probe runs here to set the line, and the camera stays silent unless the settings match its
  // own.
  m_camera.settings = m_camera.answersAt;
  m_camera.fixed["R1,R"] = "ok\r";
  EXPECT_GT(send_command_list(m_camera, "R1,R2").code(), 0);
  EXPECT_EQ(m_camera.commands(), (std::vector<std::string>{"R1,R"}));
}

// ?VER has a scripted reply here too, so "0000" comes from not asking, not from a time-out.
TEST_F(VexaIdentify, SecondHalfOfAPairIsNotAskedForItsVersion) {
  m_camera.fixed["?CAI T"] = "CAI T Z6113-00C#2\r";
  ASSERT_TRUE(identify());
  EXPECT_STREQ(m_identity.version, "0000");
  EXPECT_EQ(m_identity.type, 41);
  EXPECT_EQ(m_camera.commands(), (std::vector<std::string>{"?CAI T"}));
}

TEST_F(VexaIdentify, DeniedAndMissingCamerasGiveNoIdentity) {
  m_camera.fixed["?CAI T"] = "E17\r";
  EXPECT_FALSE(identify());

  // A camera beyond the routes that any channel has is never looked for.
  test::serial_camera far;
  // The channel accepts routes up to 99, so it is the search that stops first and leaves the last
  // route it tried selected.
  far.routes = 100;
  far.cameraRoute = 20;
  far.fixed["?CAI T"] = "CAI T Z6113-00C\r";
  EXPECT_FALSE(identify_vexa_camera(key(), far, m_identity, ""));
  EXPECT_EQ(far.route, k_serialRoutesMax - 1);
}

TEST_F(VexaIdentify, SuffixGoesWithEveryCommandAndLeavesTheModel) {
  // With the plain replies gone, a command sent without the suffix would time out and the
  // identification would fail.
  m_camera.fixed.clear();
  m_camera.fixed["?CAI T/1"] = "CAI T Z6113-00C/1\r";
  m_camera.fixed["?VER/1"] = "VER 1.20/1\r";
  ASSERT_TRUE(identify("/1"));
  EXPECT_STREQ(m_identity.model, "Z6113-00C");
  EXPECT_STREQ(m_identity.version, "1.20");
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

TEST_F(VexaIdentify, SimulatedCameraTakesItsModelFromTheRegistry) {
  camera_identity plain = simulated_camera_identity(key());
  EXPECT_STREQ(plain.model, "FakeCamera");
  EXPECT_STREQ(plain.version, "0.00");
  EXPECT_EQ(plain.type, 145);
  key().set_string(nullptr, "device.model", "Z6115-12 ver 2.10");
  camera_identity named = simulated_camera_identity(key());
  EXPECT_STREQ(named.model, "Z6115-12");
  EXPECT_STREQ(named.version, "2.10");
  // Without " ver " the text is not split, and both parts fall back to the defaults.
  key().set_string(nullptr, "device.model", "Z6115-12");
  EXPECT_STREQ(simulated_camera_identity(key()).model, "FakeCamera");
  // A model of 130 characters is dropped whole rather than cut, while the version behind it is
  // still taken.
  key().set_string(nullptr, "device.model", (std::string(130, 'Z') + " ver 1").c_str());
  camera_identity overlong = simulated_camera_identity(key());
  EXPECT_STREQ(overlong.model, "");
  EXPECT_STREQ(overlong.version, "1");
}

TEST_F(VexaIdentify, BlockedSerialLineIsNotIdentifiedUnlessASecondChannelCarriesIt) {
  m_camera.featureMask = 1;
  m_camera.texts[GRABSTR_CAMERAID] = "COM4";
  EXPECT_EQ(vexa_identification_channel(m_camera, nullptr), &m_camera);
  // Until now the bridge refused this item as unknown, which counts as not blocked.
  m_camera.values[GRABITEM_SERIAL_BLOCKED] = 1;
  EXPECT_EQ(vexa_identification_channel(m_camera, nullptr), nullptr);
  test::serial_camera second;
  EXPECT_EQ(vexa_identification_channel(m_camera, &second), &second);
}

}  // namespace
}  // namespace zyra
