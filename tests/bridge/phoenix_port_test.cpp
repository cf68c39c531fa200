// Phoenix board ports over the stand-in library: claiming a board, reading what arrived, the
// model inquiry on a port, the COM-port list and the probe of every board at initialisation.
#include "bridge/phoenix_port.h"

#include <gtest/gtest.h>

#include "bridge/model_probe.h"
#include "bridge/phoenix_probe.h"
#include "platform/process.h"
#include "tests/bridge/registry_fixture.h"

namespace zyra {
namespace {

class PhoenixPort : public test::interface_registry {
 protected:
  void SetUp() override {
    test::interface_registry::SetUp();
    platform::set_environment("ZYRA_PHX_CAMERAS", "Z6115-12,-,Z6129-01");
    ASSERT_TRUE(load_phoenix_library());
  }
  void TearDown() override {
    unload_phoenix_library();
    platform::set_environment("ZYRA_PHX_CAMERAS", nullptr);
    platform::set_environment("ZYRA_PHX_FLAGS", nullptr);
  }
  std::unique_ptr<portphx> open(int32_t board) {
    int32_t flags = -1;
    return open_phoenix_port(board, "Vantrel_ZYRA.pcf", flags);
  }
};

TEST_F(PhoenixPort, BoardIsClaimedOnceAndFreedWithItsPort) {
  EXPECT_EQ(open(7), nullptr);
  std::unique_ptr<portphx> port = open(0);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(open(0), nullptr);  // the claim holds while the port is open
  EXPECT_EQ(port->close().code(), ZYRA_OK);
  EXPECT_EQ(port->close().code(), ZYRA_OK);
  EXPECT_NE(open(0), nullptr);
  // A board the library does not know has no port, and leaves no claim behind.
  EXPECT_EQ(open(5), nullptr);
}

TEST_F(PhoenixPort, BoardFlagIsReported) {
  platform::set_environment("ZYRA_PHX_FLAGS", "64");
  int32_t flags = 0;
  EXPECT_NE(open_phoenix_port(0, "Vantrel_ZYRA.pcf", flags), nullptr);
  EXPECT_EQ(flags, 1);
}

TEST_F(PhoenixPort, ReadKeepsOneByteOfTheBufferFree) {
  std::unique_ptr<portphx> port = open(0);
  ASSERT_NE(port, nullptr);
  char one[1];
  EXPECT_EQ(port->read(one).code(), ZYRAERR_INVALIDHANDLE);  // nothing waits
  ASSERT_EQ(port->write(std::string_view("?CAI T\r")).code(), 7);
  EXPECT_EQ(port->read(one).code(), ZYRAERR_INVALIDHANDLE);
  char reply[8];
  EXPECT_EQ(port->read(reply).code(), 7);
  EXPECT_EQ(std::string_view(reply, 7), "CAI T Z");
}

TEST_F(PhoenixPort, ModelInquiryOnAPort) {
  std::unique_ptr<portphx> port = open(0);
  ASSERT_NE(port, nullptr);
  char reply[64];
  EXPECT_EQ(probe_port_cai_t(*port, 100, reply).code(), 15);
  EXPECT_STREQ(reply, "CAI T Z6115-12\r");
  EXPECT_EQ(probe_serial_model(*port, probe_flag::baud_9600 | probe_flag::baud_38400, 0), "Z6115-12\r");
  EXPECT_TRUE(port->is_open());

  std::unique_ptr<portphx> silent = open(1);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(probe_port_cai_t(*silent, 10, reply).code(), 0);
}

TEST_F(PhoenixPort, LongReplyWithoutLineEndKeeps63Characters) {
  platform::set_environment("ZYRA_PHX_CAMERAS", std::string(80, 'M').c_str());
  std::unique_ptr<portphx> port = open(0);
  ASSERT_NE(port, nullptr);
  char reply[64];
  EXPECT_EQ(probe_port_cai_t(*port, 10, reply).code(), 63);
  EXPECT_EQ(std::string(reply).size(), 63u);
}

TEST(TextListMerge, ItemsAreCountedOnceWhateverTheirCase) {
  char list[16] = {};
  EXPECT_EQ(textlist_merge(list, ',', "COM1"), 0);
  EXPECT_STREQ(list, ",COM1");
  EXPECT_EQ(textlist_merge(list, ',', "com1"), 1);
  EXPECT_STREQ(list, ",COM1");
  EXPECT_EQ(textlist_merge(list, ',', "COM2,,COM1"), 1);
  EXPECT_STREQ(list, ",COM1,COM2");
  EXPECT_EQ(textlist_merge(list, ',', "COM10"), -1);  // no room
  EXPECT_EQ(textlist_merge(list, ',', "COM"), 0);     // a part of an item is not the item
}

TEST(SerialPortBase, DelayIsSleptOnceAndOnlyWhenArmed) {
  struct bare_port final : portbase3 {
    const char* get_typename() const override { return "BARE"; }
    result close() override { return ZYRA_OK; }
    result write(std::span<const char> data) override { return static_cast<int32_t>(data.size()); }
    result read(std::span<char>) override { return 0; }
    void flush_input() override {}
  } port;
  EXPECT_EQ(port.set_delay(20), 0);
  EXPECT_EQ(port.set_timeout(300), k_portDefaultTimeoutMs);
  EXPECT_EQ(port.get_timeout(), 300);
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(port.mark_open("COM1").code(), ZYRA_OK);
  EXPECT_TRUE(port.is_open());
  EXPECT_EQ(port.set_delay(5), 20);  // the armed pause takes the new delay
  EXPECT_EQ(port.wait_input().code(), ZYRA_OK);
  EXPECT_EQ(port.wait_input().code(), ZYRA_OK);
}

class PhoenixProbe : public test::interface_registry {
 protected:
  void SetUp() override {
    test::interface_registry::SetUp();
    using platform::registry_key;
    using platform::registry_root;
    registry_key::create(registry_root::local_machine, "SYSTEM\\CurrentControlSet\\Services\\phxdrv\\Enum");
    qRegistry("HKLM\\SYSTEM\\CurrentControlSet\\Services\\phxdrv").set_dword("Enum", "Count", 3);
    registry_key::create(registry_root::local_machine, "SOFTWARE\\Vantrel\\ZYRA\\Modules\\Phoenix");
    m_modules.delete_key("Phoenix\\01");
    m_modules.delete_key("Phoenix\\02");
    platform::set_environment("ZYRA_PHX_CAMERAS", "Z6129-01,-,Z50103-2");
  }
  void TearDown() override {
    release_phoenix_ports(m_found);
    platform::set_environment("ZYRA_PHX_CAMERAS", nullptr);
  }

  qRegistry m_modules{"HKLM\\SOFTWARE\\Vantrel\\ZYRA\\Modules"};
  phoenix_ports m_found;
};

TEST_F(PhoenixProbe, BoardsWithAnsweringCamerasKeepTheirPorts) {
  ASSERT_EQ(probe_phoenix_boards(m_found, grabber_mode::normal).code(), ZYRA_OK);
  EXPECT_TRUE(m_found.probed);
  ASSERT_EQ(m_found.ports.size(), 2u);
  EXPECT_EQ(m_found.models[0], "Z6129-01\r");
  EXPECT_TRUE(m_found.allLineSensors);
  // Probed once: a second initialisation keeps what the first found.
  EXPECT_EQ(probe_phoenix_boards(m_found, grabber_mode::normal).code(), ZYRA_OK);
  EXPECT_EQ(m_found.ports.size(), 2u);
  release_phoenix_ports(m_found);
  EXPECT_FALSE(m_found.probed);
  EXPECT_TRUE(m_found.ports.empty());
}

TEST_F(PhoenixProbe, DirectModeAndConflictingPortsAreNotProbed) {
  EXPECT_EQ(probe_phoenix_boards(m_found, grabber_mode::direct).code(), ZYRA_OK);
  EXPECT_TRUE(m_found.ports.empty());
  release_phoenix_ports(m_found);
  m_modules.create_key("Phoenix\\01");
  m_modules.create_key("Phoenix\\02");
  m_modules.set_string("Phoenix\\01", "comm.port", "COM3,COM4");
  m_modules.set_string("Phoenix\\02", "comm.port", "com3");
  EXPECT_EQ(probe_phoenix_boards(m_found, grabber_mode::normal).code(), ZYRAERR_CONFLICTCOMMPORT);
  release_phoenix_ports(m_found);
  // Outside the selector mode only the first port of a board counts.
  m_modules.set_string("Phoenix\\02", "comm.port", "com4");
  EXPECT_EQ(probe_phoenix_boards(m_found, grabber_mode::normal).code(), ZYRA_OK);
  release_phoenix_ports(m_found);
  EXPECT_EQ(probe_phoenix_boards(m_found, grabber_mode::selector).code(), ZYRAERR_CONFLICTCOMMPORT);
}

}  // namespace
}  // namespace zyra
