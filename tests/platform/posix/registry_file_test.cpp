// The REGEDIT4 file behind the registry of the POSIX back end: what another program writes there,
// the registry reads, and a file it cannot read is never overwritten.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace zyra::platform {
namespace {

class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = join_path(path_folder(own_module_path()), "platform_registry_test");
    create_directory(folder.c_str());
    m_path = join_path(folder, "written-by-hand.reg");
    set_read_only(m_path.c_str(), false);
    set_environment("ZYRA_REGISTRY", m_path.c_str());
  }

  void write(const char* text) {
    file out;
    ASSERT_TRUE(out.open(m_path.c_str(), {.access = file_access::write, .creation = file_creation::create_always}));
    out.write(std::as_bytes(std::span(text, std::strlen(text))));
  }

  std::string contents() {
    std::optional<std::vector<char>> bytes = read_whole_file(m_path.c_str());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  std::string m_path;
};

TEST_F(RegistryFile, ReadsTheFormsOfTheImportFormat) {
  write(
      "REGEDIT4\r\n\r\n; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Vantrel\\Modules\\Sim]\r\n"
      "\"Library\"=\"brgsim.dll\"\r\n"
      "\"Count\"=dword:0000002a\r\n"
      "\"Bytes\"=hex:01,02,\\\r\n  03\r\n"
      "\"Path\"=hex(2):25,50,25,00\r\n"
      "\"Gone\"=\"x\"\r\n"
      "\"Gone\"=-\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Vantrel\\Old]\r\n");
  registry_key key =
      registry_key::open(registry_root::local_machine, "Software\\Vantrel\\Modules\\Sim", registry_access::read);
  ASSERT_TRUE(key.is_open()) << registry_load_error();
  EXPECT_EQ(key.query("Library")->data, (std::vector<uint8_t>{'b', 'r', 'g', 's', 'i', 'm', '.', 'd', 'l', 'l', 0}));
  EXPECT_EQ(key.query("Count")->data, (std::vector<uint8_t>{42, 0, 0, 0}));
  EXPECT_EQ(key.query("Bytes")->data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(key.query("Path")->type, registry_type::expand_string);
  EXPECT_FALSE(key.query("Gone"));

  // Another program's change is seen at the next request.
  write("REGEDIT4\n[HKEY_CURRENT_USER\\Changed]\n");
  EXPECT_FALSE(key.query("Library"));
  EXPECT_TRUE(registry_key::open(registry_root::current_user, "Changed", registry_access::read).is_open());
}

TEST_F(RegistryFile, MalformedLineIsNamedAndTheFileIsLeftAlone) {
  const char* broken = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"ok\"=dword:00000001\n\"bad\"=dword:12\n";
  write(broken);
  std::string error = registry_load_error();
  EXPECT_NE(error.find("line 5"), std::string::npos) << error;
  EXPECT_FALSE(registry_key::open(registry_root::current_user, "A", registry_access::read).is_open());
  EXPECT_FALSE(registry_key::create(registry_root::current_user, "B").is_open());
  EXPECT_EQ(contents(), broken);

  write("REGEDIT5\n");
  EXPECT_NE(registry_load_error().find("line 1"), std::string::npos);
  for (const char* line : {"[HKEY_NOWHERE\\A]", "[HKEY_CURRENT_USER\\A", "\"unterminated=\"x\"", "\"v\"=hex:1,zz",
                           "\"v\"=text", "\"v\"=\"a\\q\""}) {
    write((std::string("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n") + line + "\n").c_str());
    EXPECT_NE(registry_load_error().find("line 3"), std::string::npos) << line;
  }
}

TEST_F(RegistryFile, ReadOnlyFileRefusesChangesAndKeepsItsContents) {
  write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Zyra]\n\"lastgoodpath\"=\"old\"\n");
  ASSERT_TRUE(set_read_only(m_path.c_str(), true));
  registry_key key = registry_key::open(registry_root::current_user, "Zyra", registry_access::write);
  ASSERT_TRUE(key.is_open());
  const uint8_t text[] = {'n', 'e', 'w', 0};
  EXPECT_FALSE(key.set("lastgoodpath", registry_type::string, text));
  EXPECT_EQ(key.query("lastgoodpath")->data, (std::vector<uint8_t>{'o', 'l', 'd', 0}));
  set_read_only(m_path.c_str(), false);
  EXPECT_TRUE(key.set("lastgoodpath", registry_type::string, text));
  EXPECT_NE(contents().find("\"lastgoodpath\"=\"new\""), std::string::npos) << contents();
}

}  // namespace
}  // namespace zyra::platform
