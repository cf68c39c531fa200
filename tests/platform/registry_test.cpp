/*
 * Exercises registry keys and values against a private registry kept in a folder beside the test
 * module. The fixture selects that registry before each test, and the tests then create keys, read
 * them back through other handles or views, list them and delete them. Names are matched without
 * regard to letter case throughout, while value data must come back byte for byte.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"

namespace zyra::platform {
namespace {

// Counts the terminating zero as part of the data, so "32" gives three bytes. The span only points
// at the text, which has to outlive it.
std::span<const uint8_t> bytes_of(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::strlen(text) + 1};
}

class Registry : public ::testing::Test {
 protected:
  // Must succeed before a test touches a key: a fatal failure here makes GoogleTest skip the test
  // body, so nothing is written without the private registry in place.
  void SetUp() override {
    m_folder = join_path(path_folder(own_module_path()), "platform_registry_test");
    create_directory(m_folder.c_str());
    ASSERT_TRUE(use_private_registry(m_folder.c_str()));
  }

  std::string m_folder;
};

TEST_F(Registry, KeysAndTypedValuesSurviveAsTheyWereWritten) {
  registry_key key = registry_key::create(registry_root::local_machine, "Software\\Zyra\\Test");
  ASSERT_TRUE(key.is_open());
  // String data with no terminating zero: it must come back as these three bytes, with no zero
  // added.
  const uint8_t unterminated[] = {'a', 'b', 'c'};
  // 0x12345678 with its lowest byte first; set takes raw bytes for every type.
  const uint8_t number[] = {0x78, 0x56, 0x34, 0x12};
  const uint8_t blob[] = {0, 1, 2, 0xFF};
  ASSERT_TRUE(key.set("Plain", registry_type::string, bytes_of("C:\\x \"y\"")));
  ASSERT_TRUE(key.set("Bare", registry_type::string, unterminated));
  ASSERT_TRUE(key.set("Number", registry_type::dword, number));
  ASSERT_TRUE(key.set("Blob", registry_type::binary, blob));
  ASSERT_TRUE(key.set("Expand", registry_type::expand_string, bytes_of("%TEMP%\\a")));
  // A null name writes the key's default value, which is queried and listed below under the empty
  // name.
  ASSERT_TRUE(key.set(nullptr, registry_type::string, bytes_of("default")));

  // A fresh open reads what was written, whatever the letter case of the names.
  registry_key again = registry_key::open(registry_root::local_machine, "SOFTWARE\\zyra\\TEST", registry_access::read);
  ASSERT_TRUE(again.is_open());
  // A failed ASSERT_TRUE leaves only this lambda, before the empty optional is read; the checks of
  // the other values still run.
  auto expect_value = [&](const char* name, registry_type type, std::span<const uint8_t> data) {
    std::optional<registry_value> value = again.query(name);
    ASSERT_TRUE(value) << name;
    EXPECT_EQ(value->type, type) << name;
    EXPECT_EQ(value->data, std::vector<uint8_t>(data.begin(), data.end())) << name;
  };
  expect_value("plain", registry_type::string, bytes_of("C:\\x \"y\""));
  expect_value("BARE", registry_type::string, unterminated);
  expect_value("Number", registry_type::dword, number);
  expect_value("Blob", registry_type::binary, blob);
  expect_value("Expand", registry_type::expand_string, bytes_of("%TEMP%\\a"));
  expect_value("", registry_type::string, bytes_of("default"));
  EXPECT_FALSE(again.query("Missing"));

  // The system keeps no promised order of values.
  std::set<std::string> names;
  // Indexes run from 0 until value_name gives nothing. Names are listed in the case they were
  // written with, although the queries above used another.
  for (uint32_t i = 0; auto name = again.value_name(i); ++i) names.insert(*name);
  EXPECT_EQ(names, (std::set<std::string>{"", "Bare", "Blob", "Expand", "Number", "Plain"}));
}

TEST_F(Registry, SubkeysListSortedWithoutCase) {
  registry_key key = registry_key::create(registry_root::current_user, "Zyra\\Modules");
  for (const char* name : {"gige2", "Beta", "alpha", "1394OHCI", "Camera"})
    ASSERT_TRUE(key.create_subkey(name).is_open());
  std::vector<std::string> names;
  for (uint32_t i = 0; auto name = key.subkey_name(i); ++i) names.push_back(*name);
  // Order counts here, so a vector is compared. Plain byte order would put "Beta" and "Camera"
  // before "alpha".
  EXPECT_EQ(names, (std::vector<std::string>{"1394OHCI", "alpha", "Beta", "Camera", "gige2"}));
}

TEST_F(Registry, DeletesValuesAndEmptyKeysOnly) {
  registry_key key = registry_key::create(registry_root::current_user, "Zyra\\Delete");
  // One call makes both levels, which gives "Inner" the subkey that blocks its deletion below
  // until "Inner\\Deeper" has gone.
  ASSERT_TRUE(key.create_subkey("Inner\\Deeper").is_open());
  ASSERT_TRUE(key.set("x", registry_type::dword, std::vector<uint8_t>{1, 0, 0, 0}));
  // "X" removes the value written as "x", so the second deletion finds nothing and reports false.
  EXPECT_TRUE(key.delete_value("X"));
  EXPECT_FALSE(key.delete_value("x"));
  EXPECT_FALSE(key.delete_subkey("Inner")) << "a key with subkeys stays";
  EXPECT_TRUE(key.delete_subkey("Inner\\Deeper"));
  EXPECT_TRUE(key.delete_subkey("inner"));
  EXPECT_FALSE(key.open_subkey("Inner", registry_access::read).is_open());
}

TEST_F(Registry, ThirtyTwoBitViewOfTheMachineSoftwareIsItsOwn) {
  registry_key wide = registry_key::create(registry_root::local_machine, "Software\\Zyra", registry_view::view64);
  registry_key narrow = registry_key::create(registry_root::local_machine, "Software\\Zyra", registry_view::view32);
  ASSERT_TRUE(wide.set("Which", registry_type::string, bytes_of("64")));
  ASSERT_TRUE(narrow.set("Which", registry_type::string, bytes_of("32")));
  // The 32-bit view's key is also reachable by its Wow6432Node path, with no view named. Reading
  // "32" there and "64" through the wide key shows that the second write did not replace the
  // first.
  registry_key seen =
      registry_key::open(registry_root::local_machine, "Software\\Wow6432Node\\Zyra", registry_access::read);
  ASSERT_TRUE(seen.is_open());
  EXPECT_EQ(seen.query("Which")->data, std::vector<uint8_t>(bytes_of("32").begin(), bytes_of("32").end()));
  EXPECT_EQ(wide.query("Which")->data, std::vector<uint8_t>(bytes_of("64").begin(), bytes_of("64").end()));
}

TEST_F(Registry, MissingKeysDoNotOpen) {
  EXPECT_FALSE(registry_key::open(registry_root::users, "No\\Such\\Key", registry_access::read).is_open());
  // A key that was never opened answers each call with an empty result or another closed key.
  registry_key closed;
  EXPECT_FALSE(closed.query("x"));
  EXPECT_FALSE(closed.create_subkey("x").is_open());
  EXPECT_FALSE(closed.subkey_name(0));
  // Failing to find a key does not count as a load error.
  EXPECT_TRUE(registry_load_error().empty());
}

}  // namespace
}  // namespace zyra::platform
