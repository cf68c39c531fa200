#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"

namespace zyra::platform {
namespace {

std::string test_folder() {
  std::string folder = join_path(path_folder(own_module_path()), "platform_files_test");
  create_directory(folder.c_str());
  return folder;
}

std::span<const std::byte> bytes_of(const char* text) { return std::as_bytes(std::span(text, std::strlen(text))); }

TEST(Paths, SplitAndJoinWithEitherSeparator) {
  EXPECT_EQ(path_folder("C:\\a\\b.ini"), "C:\\a\\");
  EXPECT_EQ(path_file_name("C:\\a\\b.ini"), "b.ini");
  EXPECT_EQ(path_folder("/x/y/z.so"), "/x/y/");
  EXPECT_EQ(path_folder("plain"), "");
  EXPECT_EQ(path_file_name("plain"), "plain");
  EXPECT_EQ(join_path("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(join_path("/x", "y"), "/x/y");
  EXPECT_EQ(join_path("/x/", "y"), "/x/y");
  EXPECT_EQ(join_path("", "y"), "y");
}

TEST(Files, WriteSeekTruncateAndReadBack) {
  std::string path = join_path(test_folder(), "record.bin");
  file out;
  ASSERT_TRUE(out.open(path.c_str(), {.access = file_access::read_write, .creation = file_creation::create_always}));
  EXPECT_EQ(out.write(bytes_of("0123456789")), 10u);
  EXPECT_EQ(out.seek(4, file_origin::begin), 4);
  EXPECT_EQ(out.write(bytes_of("ab")), 2u);
  EXPECT_EQ(out.seek(-2, file_origin::end), 8);
  EXPECT_TRUE(out.truncate());
  EXPECT_EQ(out.size(), 8);
  EXPECT_TRUE(out.flush());
  out.close();

  std::optional<std::vector<char>> whole = read_whole_file(path.c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::string(whole->begin(), whole->end()), "0123ab67");
  EXPECT_TRUE(file_exists(path.c_str()));
  EXPECT_FALSE(directory_exists(path.c_str()));

  ASSERT_TRUE(delete_file(path.c_str()));
  EXPECT_FALSE(file_exists(path.c_str()));
  EXPECT_FALSE(read_whole_file(path.c_str()));
  file missing;
  EXPECT_FALSE(missing.open(path.c_str(), {}));
  EXPECT_EQ(last_error(), error_file_not_found);
}

TEST(Files, UnbufferedFileTakesWholeSectors) {
  std::string path = join_path(test_folder(), "unbuffered.bin");
  file out;
  ASSERT_TRUE(out.open(path.c_str(), {.access = file_access::write, .creation = file_creation::create_always}));
  out.close();
  ASSERT_TRUE(out.open(path.c_str(), {.access = file_access::read_write, .unbuffered = true}));
  alignas(4096) static std::array<std::byte, 4096> sector{};
  sector.fill(std::byte{0x5A});
  EXPECT_EQ(out.write(sector), sector.size());
  EXPECT_EQ(out.size(), 4096);
  out.close();
  delete_file(path.c_str());
}

TEST(Files, ProfileStringsIgnoreCaseAndFallBack) {
  std::string path = join_path(test_folder(), "settings.ini");
  {
    file out;
    ASSERT_TRUE(out.open(path.c_str(), {.access = file_access::write, .creation = file_creation::create_always}));
    out.write(bytes_of("; comment\r\n[Other]\r\nname=wrong\r\n[BackFocusPos]\r\n BankName1 = \"first bank\" \r\n"));
  }
  EXPECT_EQ(get_profile_string("backfocuspos", "bankname1", "x", path.c_str()), "first bank");
  EXPECT_EQ(get_profile_string("backfocuspos", "name", "fallback", path.c_str()), "fallback");
  EXPECT_EQ(get_profile_string("other", "name", "", path.c_str()), "wrong");
  EXPECT_EQ(get_profile_string("other", "name", "none", "no such file.ini"), "none");
  std::u16string wide_path(path.begin(), path.end());
  EXPECT_EQ(get_profile_string_wide(u"BACKFOCUSPOS", u"BANKNAME1", u"x", wide_path.c_str()), u"first bank");
  delete_file(path.c_str());
}

TEST(Files, SystemFoldersLieBelowTheChosenRoot) {
  std::optional<std::string> saved = get_environment("ZYRA_SYSTEM_ROOT");
  std::string root = test_folder();
  set_environment("ZYRA_SYSTEM_ROOT", root.c_str());
  std::string system = system_directory();
  std::string system32 = system32_directory();
  set_environment("ZYRA_SYSTEM_ROOT", saved ? saved->c_str() : nullptr);
  EXPECT_NE(system, system32);
  EXPECT_EQ(path_file_name(system), "system32");
  EXPECT_EQ(path_file_name(system32), "syswow64");
}

}  // namespace
}  // namespace zyra::platform
