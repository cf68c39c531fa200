// Enumeration over the simulated bridge: every channel is opened and queried, and an enumeration
// that finds no camera leaves no channel and no library behind for the next one.
#include "discovery/enumerator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "discovery/camera_pairing.h"
#include "platform/library.h"
#include "platform/process.h"
#include "tests/bridge/registry_fixture.h"
#include "tests/discovery/driver_rows_fixture.h"

namespace zyra {
namespace {

class Enumerator : public test::interface_registry {
 protected:
  void SetUp() override {
    test::interface_registry::SetUp();
    test::g_calls.clear();
    platform::set_environment("ZYRA_SIM_CAMERAS", "analog,analog");
  }
  void TearDown() override { platform::set_environment("ZYRA_SIM_CAMERAS", nullptr); }

  bool load_simulated_bridge() {
    m_site.moduleKeyText = m_path;
    return m_chain.load_interface({.name = "sim", .path = "brgsim.dll", .propertyLevel = 310}, {}, m_site) != nullptr;
  }
  enumeration_request request() {
    return {.chain = &m_chain, .site = m_site, .moduleKeyPath = m_path, .drivers = &test::k_recordingDrivers};
  }

  bridge_site m_site{.modulePath = platform::own_module_path(), .apiLevel = 310};
  bridge_chain m_chain;
  camera_enumerator m_enumerator;
};

TEST_F(Enumerator, EveryChannelIsQueriedAndWithoutCamerasEverythingIsReleased) {
  ASSERT_TRUE(load_simulated_bridge());
  const enumeration_outcome outcome = m_enumerator.enumerate(request());
  EXPECT_EQ(outcome.answer.code(), ZYRAERR_NOCAMERA);
  EXPECT_TRUE(outcome.cameras.empty());
  {
    std::lock_guard guard(test::g_callLock);
    ASSERT_EQ(test::g_calls.size(), 2u);
    for (const test::creator_call& call : test::g_calls) EXPECT_EQ(call.key, driver_key::analog);
  }
  // The next enumeration opens the channels afresh, from libraries loaded afresh.
  EXPECT_EQ(m_enumerator.channel_count(), 0);
  EXPECT_TRUE(m_chain.libraries().empty());

  test::g_calls.clear();
  ASSERT_TRUE(load_simulated_bridge());
  EXPECT_EQ(m_enumerator.enumerate(request()).answer.code(), ZYRAERR_NOCAMERA);
  std::lock_guard guard(test::g_callLock);
  EXPECT_EQ(test::g_calls.size(), 2u);
}

TEST_F(Enumerator, ChainWithoutChannelsHasNoGrabber) {
  EXPECT_EQ(m_enumerator.enumerate(request()).answer.code(), ZYRAERR_NOGRABBER);
}

TEST_F(Enumerator, ProductTableBuildsTheAnalogCameraOfEachChannel) {
  ASSERT_TRUE(load_simulated_bridge());
  enumeration_request asked = request();
  asked.drivers = &product_drivers();
  const enumeration_outcome found = m_enumerator.enumerate(asked);
  EXPECT_EQ(found.answer.code(), ZYRA_OK);
  ASSERT_EQ(found.cameras.size(), 2u);
  for (const discovered_camera& camera : found.cameras) EXPECT_STREQ(camera.camera.view->m_textModel, "ANALOG CAMERA");
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// Cameras on serial lines of the simulated bridge: one answers at 38400 baud, one only at 9600.
TEST_F(Enumerator, SerialCamerasAreProbedAtBothRatesThroughTheBridge) {
  platform::set_environment("ZYRA_SIM_CAMERAS", "serial38400,serial9600");
  ASSERT_TRUE(load_simulated_bridge());
  EXPECT_EQ(m_enumerator.enumerate(request()).answer.code(), ZYRAERR_NOCAMERA);
  std::lock_guard guard(test::g_callLock);
  ASSERT_EQ(test::g_calls.size(), 2u);
  std::sort(test::g_calls.begin(), test::g_calls.end(),
            [](const test::creator_call& a, const test::creator_call& b) { return a.model < b.model; });
  EXPECT_EQ(test::g_calls[0].key, driver_key::serial_vexa);
  EXPECT_EQ(test::g_calls[0].model, "Z6115-12");
  // At 9600 baud the model keeps its carriage return, and this one is a first-generation line sensor.
  EXPECT_EQ(test::g_calls[1].key, driver_key::serial_line_sensor);
  EXPECT_EQ(test::g_calls[1].model, "Z6129-01\r");
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

std::string model_of(grabbase3& channel) {
  char text[128] = {};
  if (channel.get_string(GRABSTR_MODEL, text, sizeof text).failed()) return "<none>";
  return text;
}

// The halves of a camera that spans two channels name each other, and a joining library makes one
// channel of them: the bridge's own copy that says it joins, or else the separate joining library.
TEST_F(Enumerator, TwoChannelsOfOneCameraPairAndJoin) {
  platform::set_environment("ZYRA_SIM_CAMERAS", "halves,halves2");
  m_site.moduleKeyText = m_path;
  for (const char* options : {"", "brgsim.dll=join"}) {
    SCOPED_TRACE(options);
    bridge_library* simulated = m_chain.load_interface({.name = "sim", .path = "brgsim.dll", .propertyLevel = 310},
                                                       {.optionList = options}, m_site);
    ASSERT_NE(simulated, nullptr);
    ASSERT_EQ(simulated->get_channel_count(), 2);
    std::unique_ptr<grabbridge> first = simulated->open_channel(0);
    std::unique_ptr<grabbridge> second = simulated->open_channel(1);
    ASSERT_TRUE(first && second);

    bool leads = false;
    EXPECT_TRUE(models_pair(model_of(*first), model_of(*second), leads));
    EXPECT_TRUE(leads);
    EXPECT_TRUE(first->matches_channel(second.get(), 1)) << "the second half names the first as its partner";

    std::unique_ptr<grabbridge> joined = m_chain.open_multi_bridge(first.get(), second.get(), 0, m_site);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(model_of(*joined), "Z50117-50B") << "the joined channel serves the leading half";
    EXPECT_EQ(joined->get_camera_kind(), GRABKIND_DESCRIBED);
    const bool self_joined = *options != '\0';
    EXPECT_EQ(m_chain.libraries().size(), self_joined ? 1u : 2u);
    if (self_joined) {
      EXPECT_EQ(simulated->get_channel_count(), 3) << "the joined channel comes last";
    }
    joined.reset();
    first.reset();
    second.reset();
    m_chain.unload_all(true);
  }
}

}  // namespace
}  // namespace zyra
