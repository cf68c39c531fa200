#include "base/ini_file.h"

#include <gtest/gtest.h>

#include "system_folders.h"

namespace zyra {
namespace {

using settings_files = testing_support::system_folders;

// A reader whose strings come from a table, to try what `qIni` adds on top of any file.
class table_ini : public qIni {
 public:
  int32_t get_string_a(std::span<char> buffer, const char* key, const char* fallback) override {
    m_lastSection = section_name();
    std::string text = std::string_view(key) == "number" ? "42abc" : std::string_view(key) == "word" ? "abc" : "";
    if (text.empty() && fallback != nullptr) text = fallback;
    const std::size_t n = std::min(text.size(), buffer.size() - 1);
    std::copy_n(text.begin(), n, buffer.begin());
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
  }
  int32_t get_string_w(std::span<char16_t> buffer, const char16_t*, const char16_t*) override {
    const std::u16string text = u"-7";
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = u'\0';
    return static_cast<int32_t>(text.size());
  }
  std::string m_lastSection = "unset";
};

TEST(qIni, integers_read_their_leading_digits) {
  table_ini ini;
  int32_t value = 5;
  EXPECT_TRUE(ini.get_int(value, "number"));
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(ini.get_int(value, "word"));
  EXPECT_EQ(value, 0);
  value = 5;
  EXPECT_FALSE(ini.get_int(value, "missing"));
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(ini.get_int_w(value, u"any"));
  EXPECT_EQ(value, -7);
}

TEST(qIni, sections_are_cut_to_their_block) {
  table_ini ini;
  ini.set_section("camera");
  ini.set_section(nullptr);
  int32_t value = 0;
  EXPECT_TRUE(ini.get_int(value, "number"));
  EXPECT_EQ(ini.m_lastSection, "");
  ini.set_section(std::string(300, 's').c_str());
  EXPECT_EQ(ini.section_name().size(), qIni::k_sectionBytes - 1);
  ini.set_section_w(u"wide");
  EXPECT_EQ(ini.section_name(), "wide");
  EXPECT_EQ(ini.section_name_wide(), u"wide");
}

TEST_F(settings_files, reads_a_settings_file_of_the_system_folder) {
  write(system32() / "ZYRAAPI" / "Settings" / "cam" / "feature.ini", "[main]\nlevel=12\nname=front\n");
  qIniPref ini;
  ASSERT_TRUE(ini.open_system_settings("cam\\feature"));
  ini.set_section("main");
  char text[4];
  EXPECT_EQ(ini.get_string(text, "name", "x"), 3);
  EXPECT_STREQ(text, "fro");  // cut to the buffer
  int32_t level = 0;
  EXPECT_TRUE(ini.get_int(level, "level"));
  EXPECT_EQ(level, 12);
  char16_t wide[8];
  EXPECT_EQ(ini.get_string_w(wide, u"name", u""), 5);
  EXPECT_EQ(std::u16string(wide), u"front");

  EXPECT_FALSE(ini.open_system_settings(nullptr));
  EXPECT_TRUE(ini.open_system_settings("absent"));  // the file need not exist
  EXPECT_EQ(ini.get_string(text, "name", "x"), 1);
}

TEST_F(settings_files, names_that_leave_the_settings_folder_read_defaults) {
  write(system32() / "ZYRAAPI" / "outside.ini", "[main]\nname=secret\n");
  write(system32() / "ZYRAAPI" / "Settings" / "inside.ini", "[main]\nname=inside\n");
  qIniPref ini;
  ini.set_section("main");
  ASSERT_TRUE(ini.open_system_settings("inside"));
  const std::string too_long(300, 'n');
  for (const char* name : {"..\\outside", "cam/../../outside", "..", too_long.c_str()}) {
    EXPECT_FALSE(ini.open_system_settings(name)) << name;
    char text[16];
    EXPECT_EQ(ini.get_string(text, "name", "default"), 7) << name;
  }
  EXPECT_TRUE(ini.open_system_settings("cam..x\\inside"));  // ".." inside an element is a name
}

TEST_F(settings_files, damaged_files_read_defaults_where_they_are_damaged) {
  constexpr char damaged[] = "[main\nlevel=1\n[main]\nnoequals\n\xFF\x00\x01=2\nlevel=7abc\nempty=\n[other";
  write(system32() / "ZYRAAPI" / "Settings" / "damaged.ini", std::string(damaged, sizeof damaged - 1));
  qIniPref ini;
  ASSERT_TRUE(ini.open_system_settings("damaged"));
  ini.set_section("main");
  int32_t value = -1;
  EXPECT_TRUE(ini.get_int(value, "level"));
  EXPECT_EQ(value, 7);
  value = -1;
  EXPECT_FALSE(ini.get_int(value, "empty"));
  EXPECT_FALSE(ini.get_int(value, "noequals"));
  EXPECT_EQ(value, -1);
  char text[8];
  EXPECT_EQ(ini.get_string(text, "other", "d"), 1);
}

TEST_F(settings_files, backfocus_banks_default_to_their_numbers) {
  const std::array<std::string, k_backfocusBanks> names = read_backfocus_bank_names();
  for (int bank = 0; bank < k_backfocusBanks; ++bank) EXPECT_EQ(names[bank], std::to_string(bank));
}

TEST_F(settings_files, the_users_backfocus_file_wins) {
  write(syswow64() / "ZYRAAPI" / "Settings" / "backfocuspos.ini", "[backfocuspos]\nbankname2=system\n");
  EXPECT_EQ(read_backfocus_bank_names()[2], "system");

  write(appdata() / "Vantrel" / "ZYRACAP" / "backfocuspos.ini", "[other]\nbankname2=user\n");
  EXPECT_EQ(read_backfocus_bank_names()[2], "2");  // preferred even without the section

  write(appdata() / "Vantrel" / "ZYRACAP" / "backfocuspos.ini", "[backfocuspos]\nbankname9=near\n");
  const std::array<std::string, k_backfocusBanks> names = read_backfocus_bank_names();
  EXPECT_EQ(names[9], "near");
  EXPECT_EQ(names[2], "2");
}

TEST_F(settings_files, calibration_data_list) {
  write(syswow64() / "ZYRAAPI" / "Settings" / "Z6116-01" / "calibdatas.ini",
        "[calibdatas]\ncalibdata1=dark 1x1\ncalibdata2=shade 2x2\n\n[calibdata2]\n"
        "calibfile1=a\ncalibfile2=b\ncalibfile4=d\n[calibdata3]\n"
        "calibfile1=1\ncalibfile2=2\ncalibfile3=3\ncalibfile4=4\ncalibfile5=5\ncalibfile6=6\n"
        "calibfile7=7\ncalibfile8=8\ncalibfile9=9\ncalibfile10=10\ncalibfile11=11\n[mode]\nlast=2x2\n");
  EXPECT_EQ(read_calibdatas_value("Z6116-01", "mode", "last"), "2x2");
  EXPECT_EQ(count_calibdata_files("Z6116-01", 2), 2);
  EXPECT_EQ(count_calibdata_files("Z6116-01", 3), 10);
  EXPECT_EQ(find_calibdata_entry("Z6116-01", "2x2"), 2);
  EXPECT_EQ(find_calibdata_entry("Z6116-01", "shade", "1x1"), std::nullopt);
  EXPECT_EQ(find_calibdata_entry("Z6116-01", "dark", "1x1"), 1);
  EXPECT_EQ(find_calibdata_entry(nullptr, "dark"), std::nullopt);
}

}  // namespace
}  // namespace zyra
