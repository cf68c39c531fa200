#include "base/registry.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"

namespace zyra {
namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = platform::join_path(platform::path_folder(platform::own_module_path()), "base_registry_test");
    platform::create_directory(folder.c_str());
    ASSERT_TRUE(platform::use_private_registry(folder.c_str()));
    ASSERT_TRUE(platform::registry_key::create(platform::registry_root::local_machine, "Software\\Zyra").is_open());
  }
};

TEST_F(Registry, RootPrefixNeedsItsBackslashAndAnyCase) {
  struct row {
    const char* path;
    const char* full;
  };
  for (row r :
       {row{"hklm\\Software\\Zyra", "hklm\\Software\\Zyra\\"}, row{"HKLM\\Software\\Zyra\\", "HKLM\\Software\\Zyra\\"},
        row{"HKLMSoftware", "HKLMSoftware\\"}, row{"", ""}}) {
    qRegistry registry{r.path};
    EXPECT_EQ(registry.get_path(), r.full) << r.path;
  }
  qRegistry machine{"hkLM\\Software\\Zyra\\"};
  EXPECT_TRUE(machine.set_dword(nullptr, "Value", 7));
  EXPECT_EQ(machine.get_dword(nullptr, "Value", -1), 7);
  // Without the backslash the whole text is a key of the current user, which does not exist.
  qRegistry user{"HKLMSoftware"};
  EXPECT_FALSE(user.has_key(nullptr));
}

TEST_F(Registry, StringsReadBackWithTheirLengthAndFitTheBuffer) {
  qRegistry registry{"HKLM\\Software\\Zyra"};
  ASSERT_TRUE(registry.set_string(nullptr, "Name", "abcdef"));
  int32_t length = 0;
  std::array<char, 16> buffer{};
  // Written without a terminator, read with the length of the text. Wine's registry adds a
  // terminator to such a value, which then counts as the value's own.
  ASSERT_TRUE(registry.get_string(length, nullptr, "Name", buffer));
  int32_t stored = length;
  EXPECT_TRUE(stored == 6 || stored == 7) << stored;
  EXPECT_STREQ(buffer.data(), "abcdef");
  ASSERT_TRUE(registry.get_string(length, nullptr, "Name", {}));
  EXPECT_EQ(length, stored);
  int32_t size = 0;
  EXPECT_TRUE(registry.get_string_size(size, nullptr, "Name"));
  EXPECT_EQ(size, stored);
  // Six bytes without a terminator do not fit six bytes: the terminator stays inside.
  std::array<char, 6> exact{};
  EXPECT_FALSE(registry.get_string(length, nullptr, "Name", exact));
  EXPECT_FALSE(registry.get_string(length, nullptr, "Missing", buffer));

  ASSERT_TRUE(registry.set_dword(nullptr, "Number", 3));
  EXPECT_FALSE(registry.get_string_size(size, nullptr, "Number"));
  EXPECT_EQ(size, -1);
}

TEST_F(Registry, ExpandableStringsExpandAndMustFit) {
  platform::set_environment("ZYRA_TEST_FOLDER", "C:\\data");
  platform::registry_key key = platform::registry_key::open(platform::registry_root::local_machine, "Software\\Zyra",
                                                            platform::registry_access::write);
  const char text[] = "%ZYRA_TEST_FOLDER%\\x";
  ASSERT_TRUE(key.set("Expand", platform::registry_type::expand_string,
                      {reinterpret_cast<const uint8_t*>(text), sizeof(text)}));
  qRegistry registry{"HKLM\\Software\\Zyra"};
  int32_t length = 0;
  std::array<char, 32> buffer{};
  ASSERT_TRUE(registry.get_string(length, nullptr, "Expand", buffer));
  EXPECT_STREQ(buffer.data(), "C:\\data\\x");
  EXPECT_EQ(length, 10) << "the characters and the terminator";
  std::array<char, 8> small{};
  EXPECT_FALSE(registry.get_string(length, nullptr, "Expand", small)) << "an expansion that does not fit fails";
}

TEST_F(Registry, DefaultsCoverMissingValues) {
  qRegistry registry{"HKLM\\Software\\Zyra"};
  std::array<char, 4> buffer{};
  EXPECT_EQ(registry.get_string_default(nullptr, "Missing", buffer, nullptr), 0);
  EXPECT_EQ(registry.get_string_default(nullptr, "Missing", buffer, "ab"), 2);
  EXPECT_STREQ(buffer.data(), "ab");
  EXPECT_EQ(registry.get_string_default(nullptr, "Missing", buffer, "abcdef"), 4) << "cut: the buffer's size";
  EXPECT_STREQ(buffer.data(), "abc");
  EXPECT_EQ(registry.get_string_default(nullptr, "Missing", {}, "abcdef"), 6);

  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(registry.set_binary(nullptr, "Eight", eight));
  EXPECT_EQ(registry.get_dword(nullptr, "Eight", -5), -5) << "more than 4 bytes";
  EXPECT_EQ(registry.get_dword(nullptr, "Missing", -6), -6);
  const uint8_t two[2] = {0x34, 0x12};
  ASSERT_TRUE(registry.set_binary(nullptr, "Two", two));
  EXPECT_EQ(registry.get_dword(nullptr, "Two", 0), 0x1234);
  std::array<uint8_t, 8> bytes{};
  EXPECT_EQ(registry.get_binary(nullptr, "Eight", bytes), 8);
  EXPECT_EQ(registry.get_binary(nullptr, "Eight", std::span(bytes).first(4)), 0) << "does not fit";
  EXPECT_EQ(registry.get_value_size(nullptr, "Eight"), 8);
  EXPECT_EQ(registry.get_value_size(nullptr, "Missing"), 0);
}

TEST_F(Registry, MirroredWritesReachThe32BitView) {
  qRegistry registry{"HKLM\\Software\\Zyra"};
  qRegistry narrow{"HKLM\\Software\\Wow6432Node\\Zyra"};
  ASSERT_TRUE(registry.set_dword(nullptr, "Alone", 1));
  EXPECT_FALSE(narrow.has_key(nullptr)) << "without the mirror flag the 32-bit view stays untouched";

  // The copy goes below the bound key's own copy, which must exist.
  ASSERT_TRUE(platform::registry_key::create(platform::registry_root::local_machine, "Software\\Zyra",
                                             platform::registry_view::view32)
                  .is_open());
  registry.set_mirror32(true);
  ASSERT_TRUE(registry.create_key("Sub"));
  ASSERT_TRUE(narrow.has_key("Sub"));
  ASSERT_TRUE(registry.set_dword("Sub", "Both", 2));
  ASSERT_TRUE(registry.set_string("Sub", "Text", "t"));
  EXPECT_EQ(narrow.get_dword("Sub", "Both", 0), 2);

  // Deleting a value removes it from both views even without the mirror flag.
  registry.set_mirror32(false);
  EXPECT_TRUE(registry.delete_value("Sub", "Both"));
  EXPECT_EQ(narrow.get_dword("Sub", "Both", 0), 0);
  EXPECT_FALSE(registry.delete_value("Sub", "Both"));
  // ...but only when it existed in the 64-bit view.
  ASSERT_TRUE(narrow.set_dword("Sub", "OnlyNarrow", 3));
  EXPECT_FALSE(registry.delete_value("Sub", "OnlyNarrow"));
  EXPECT_EQ(narrow.get_dword("Sub", "OnlyNarrow", 0), 3);

  registry.set_mirror32(true);
  ASSERT_TRUE(narrow.delete_value("Sub", "OnlyNarrow"));
  ASSERT_TRUE(narrow.delete_value("Sub", "Text"));
  EXPECT_TRUE(registry.delete_key("Sub"));
  EXPECT_FALSE(registry.has_key("Sub"));
  EXPECT_FALSE(narrow.has_key("Sub"));
}

TEST_F(Registry, EnumerationListsSubkeysOrValuesAndEnds) {
  qRegistry registry{"HKLM\\Software\\Zyra"};
  for (const char* name : {"gige2", "Beta", "alpha"}) ASSERT_TRUE(registry.create_key(name));
  ASSERT_TRUE(registry.set_dword(nullptr, "First", 1));
  ASSERT_TRUE(registry.set_dword(nullptr, "Second", 2));

  std::array<char, 32> name{};
  std::vector<std::string> keys;
  for (bool more = registry.enum_first(nullptr, name, registry_enum_mode::subkeys); more;
       more = registry.enum_next(name)) {
    keys.emplace_back(name.data());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "Beta", "gige2"}));
  ASSERT_TRUE(registry.enum_first(nullptr, name, registry_enum_mode::values));
  EXPECT_STREQ(name.data(), "First");
  registry.enum_end();
  EXPECT_FALSE(registry.enum_next(name));

  EXPECT_FALSE(registry.enum_first("Missing", name, registry_enum_mode::subkeys));
  EXPECT_FALSE(registry.enum_next(name));
  std::array<char, 3> tiny{};
  EXPECT_FALSE(registry.enum_first(nullptr, tiny, registry_enum_mode::subkeys)) << "\"alpha\" does not fit";
}

}  // namespace
}  // namespace zyra
