// The interface subkeys of the module key as the loader reads them, from a registry of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "base/registry.h"
#include "bridge/bridge_chain.h"
#include "platform/library.h"
#include "platform/registry.h"

namespace zyra {
namespace {

constexpr const char* k_modulesKey = "HKLM\\Software\\Vantrel\\ZYRA\\Modules";

class bridge_registry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(platform::use_private_registry(::testing::TempDir().c_str()));
    ASSERT_TRUE(
        platform::registry_key::create(platform::registry_root::local_machine, "Software\\Vantrel\\ZYRA\\Modules")
            .is_open());
  }
  void TearDown() override {
    for (const char* name : {"sim", "off", "gige2"}) m_modules.delete_key(name);
    m_modules.delete_value(nullptr, "disable.property2");
  }

  qRegistry m_modules{k_modulesKey};
};

TEST_F(bridge_registry, an_interface_reads_its_path_folder_and_level) {
  ASSERT_TRUE(m_modules.create_key("sim"));
  m_modules.set_string("sim", "path", "C:\\any\\brgsim.dll@2");
  m_modules.set_string("sim", "load.at", "C:\\bridges");
  m_modules.set_dword("sim", "enable.property2", 306);
  ASSERT_TRUE(m_modules.create_key("off"));
  m_modules.set_dword("off", "disable", 1);
  m_modules.set_dword("off", "enable.property2", 0);

  const std::optional<bridge_interface> sim = read_bridge_interface(m_modules, "sim", 310);
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->path, "C:\\any\\brgsim.dll@2");
  EXPECT_EQ(sim->loadAt, "C:\\bridges");
  EXPECT_EQ(sim->propertyLevel, 306);
  EXPECT_FALSE(sim->disabled);

  // An explicit 0 falls back to the API level unless the module key turns the level off.
  const std::optional<bridge_interface> off = read_bridge_interface(m_modules, "off", 310);
  ASSERT_TRUE(off);
  EXPECT_TRUE(off->disabled);
  EXPECT_FALSE(off->loadAt);
  EXPECT_EQ(off->propertyLevel, 310);
  m_modules.set_dword(nullptr, "disable.property2", 1);
  EXPECT_EQ(read_bridge_interface(m_modules, "off", 310)->propertyLevel, 0);

  EXPECT_FALSE(read_bridge_interface(m_modules, "absent", 310));
  const std::vector<bridge_interface> all = read_bridge_interfaces(m_modules, 310);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "off");  // listed by name, as the system lists subkeys
  EXPECT_EQ(all[1].name, "sim");
}

TEST_F(bridge_registry, the_simulated_bridge_is_found_through_the_registry) {
  ASSERT_TRUE(m_modules.create_key("gige2"));
  m_modules.set_string("gige2", "path", "%SystemRoot%\\brgsim.dll");
  const bridge_site site{.modulePath = platform::own_module_path(), .moduleKeyText = k_modulesKey, .apiLevel = 310};
  bridge_chain chain;
  chain.load_interfaces(read_bridge_interfaces(m_modules, 310), {}, site);
  ASSERT_EQ(chain.libraries().size(), 1u);
  EXPECT_EQ(chain.libraries()[0]->get_option_text(), std::string(k_modulesKey) + "\\gige2");
  EXPECT_GE(chain.libraries()[0]->get_channel_count(), 1);
  chain.unload_all(true);
}

}  // namespace
}  // namespace zyra
