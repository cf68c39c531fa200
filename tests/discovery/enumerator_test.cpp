// Enumeration over the simulated bridge: every channel is opened and queried, and an enumeration
// that finds no camera leaves no channel and no library behind for the next one.
#include "discovery/enumerator.h"

#include <gtest/gtest.h>

#include <algorithm>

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

TEST_F(Enumerator, ProductTableBuildsNoViewYet) {
  ASSERT_TRUE(load_simulated_bridge());
  enumeration_request asked = request();
  asked.drivers = &product_drivers();
  EXPECT_EQ(m_enumerator.enumerate(asked).answer.code(), ZYRAERR_NOCAMERA);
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
