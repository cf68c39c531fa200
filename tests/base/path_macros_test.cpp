#include "base/path_macros.h"
#include "base/directory_scope.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "system_folders.h"

namespace zyra {
namespace {

using path_macros = testing_support::system_folders;

TEST_F(path_macros, expands_folders_variables_and_percent_signs) {
  platform::set_environment("ZYRA_TEST_FOLDER", "D:\\data");
  EXPECT_EQ(expand_path_macros("%ZYRA_TEST_FOLDER%\\x.xml"), "D:\\data\\x.xml");
  EXPECT_EQ(expand_path_macros("%System32%\\a"), platform::system_directory() + "\\a");
  EXPECT_EQ(expand_path_macros("%syswow64%"), platform::system32_directory());
  EXPECT_EQ(expand_path_macros("100%% sure"), "100% sure");
  EXPECT_EQ(expand_path_macros("50% off"), "50% off");
  EXPECT_EQ(expand_path_macros("%ZYRA_NO_SUCH_VARIABLE%\\y"), "%ZYRA_NO_SUCH_VARIABLE%\\y");
  EXPECT_EQ(expand_path_macros(""), "");
  platform::set_environment("ZYRA_TEST_FOLDER", nullptr);
}

TEST_F(path_macros, date_and_time_are_digits) {
  const std::optional<std::string> stamp = expand_path_macros("%date%-%TIME%");
  ASSERT_TRUE(stamp.has_value());
  ASSERT_EQ(stamp->size(), 8u + 1 + 10);
  for (std::size_t i : {0u, 7u, 9u, 14u, 16u, 18u}) EXPECT_TRUE(std::isdigit((*stamp)[i])) << *stamp;
  EXPECT_EQ((*stamp)[15], '_');
}

TEST_F(path_macros, results_must_fit_a_path) {
  EXPECT_TRUE(expand_path_macros(std::string(259, 'a')).has_value());
  EXPECT_FALSE(expand_path_macros(std::string(260, 'a')).has_value());
  EXPECT_FALSE(expand_path_macros("%" + std::string(300, 'v') + "%").has_value());
  platform::set_environment("ZYRA_TEST_LONG", std::string(250, 'x').c_str());
  EXPECT_FALSE(expand_path_macros("%ZYRA_TEST_LONG%\\0123456789").has_value());
  EXPECT_TRUE(expand_path_macros(std::string(257, 'a') + "%%%%").has_value());
  EXPECT_FALSE(expand_path_macros(std::string(258, 'a') + "%%%%").has_value());
  platform::set_environment("ZYRA_TEST_LONG", nullptr);
}

TEST_F(path_macros, directory_scope_returns_on_the_way_out) {
  const std::optional<std::string> before = platform::current_directory();
  write(system32() / "lib.bin", "x");
  {
    directory_scope scope((system32() / "lib.bin").string());  // a file: its folder
    EXPECT_EQ(std::filesystem::current_path(), system32());
  }
  EXPECT_EQ(platform::current_directory(), before);
  {
    directory_scope scope("");
    EXPECT_EQ(platform::current_directory(), before);
  }
}

}  // namespace
}  // namespace zyra
