#include <gtest/gtest.h>

#include "base/camera_options.h"
#include "base/registry.h"
#include "base/xml_document.h"
#include "platform/registry.h"

namespace zyra {
namespace {

constexpr const char* k_interfaceKey = "HKLM\\Software\\Vantrel\\ZYRA\\Modules\\brgsim";

class camera_options_load : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::use_private_registry(testing::TempDir().c_str())); }
};

TEST_F(camera_options_load, levels_from_modules_down_then_the_camera_subkey) {
  ASSERT_TRUE(platform::registry_key::create(platform::registry_root::local_machine,
                                             "Software\\Vantrel\\ZYRA\\Modules\\brgsim\\CAM7")
                  .is_open());
  qRegistry("HKLM\\Software\\Vantrel\\ZYRA\\Modules").set_dword(nullptr, "accept.smear", 3);
  qRegistry("HKLM\\Software\\Vantrel\\ZYRA\\Modules").set_dword(nullptr, "primary.buffer.count", 5);
  qRegistry(k_interfaceKey).set_dword(nullptr, "accept.smear", 0);
  qRegistry(k_interfaceKey).set_dword("CAM7", "primary.buffer.count", 9);
  qRegistry(k_interfaceKey).set_string(nullptr, "cmdline", "-x");

  camera_options record = default_camera_options();
  load_module_options(k_interfaceKey, nullptr, record, nullptr, true);
  EXPECT_FALSE(record.m_flags1.has(camera_flags1::accept_smear)) << "the deeper level clears it again";
  EXPECT_EQ(record.m_primaryBufferCount, 5);
  EXPECT_STREQ(record.m_cmdline, "-x");

  load_module_options(k_interfaceKey, "CAM7", record, nullptr, false);
  EXPECT_EQ(record.m_primaryBufferCount, 9);
  load_module_options(k_interfaceKey, "NOSUCH", record, nullptr, false);
  EXPECT_EQ(record.m_primaryBufferCount, 9) << "a missing subkey reads nothing";
}

TEST_F(camera_options_load, the_override_file_adds_extended_pixelcorrect_at_initialisation) {
  qXml document;
  ASSERT_TRUE(
      document.load_text("<?xml version=\"1.0\"?><VTRXML><Vantrel_ZYRA>"
                         "<action><condition><timing>ZYRA_INIT()</timing></condition><addition>"
                         "<regparam><key>enable.extended.pixelcorrect</key><value>1</value></regparam>"
                         "</addition></action></Vantrel_ZYRA></VTRXML>"));
  ASSERT_TRUE(document.parse());
  camera_options record = default_camera_options();
  load_module_options(k_interfaceKey, nullptr, record, &document, false);
  EXPECT_TRUE(record.m_flags5.has(camera_flags5::enable_extended_pixelcorrect));
}

}  // namespace
}  // namespace zyra
