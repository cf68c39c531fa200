/*
 * Checks the conversions between UTF-8, UTF-16 and the ANSI code page, then the caseless
 * comparisons and the step to the next character. The tests are independent and compare against
 * literal bytes.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace zyra::platform {
namespace {

TEST(Text, Utf8AndWideRoundTripEveryPlane) {
  const std::u16string wide = u"Gr\u00fc\u00dfe \u20ac \U0001F4F7";
  // Covers UTF-8 lengths of one to four bytes; the last character is a surrogate pair in UTF-16.
  // The literal is split because \x9f would otherwise take the following "e" as another hex digit.
  const std::string utf8 =
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac \xf0\x9f\x93\xb7";
  EXPECT_EQ(wide_to_utf8(wide), utf8);
  EXPECT_EQ(utf8_to_wide(utf8), wide);
}

TEST(Text, IllFormedInputBecomesTheReplacementCharacter) {
  struct row {
    std::string utf8;
    std::u16string wide;
  };
  // A stray byte, a cut-off sequence, an overlong form and an encoded surrogate. Each ill-formed
  // run gives one mark, even the three bytes ED A0 80.
  for (const row& r : {row{"a\xff"
                           "b",
                           u"a\ufffdb"},
                       row{"\xc3", u"\ufffd"}, row{"\xc0\xaf", u"\ufffd"}, row{"\xed\xa0\x80", u"\ufffd"}}) {
    EXPECT_EQ(utf8_to_wide(r.utf8), r.wide) << r.utf8;
  }
  EXPECT_EQ(wide_to_utf8(std::u16string(1, u'\xd800')), "\xef\xbf\xbd") << "a lone surrogate";
}

TEST(Text, AnsiKeepsLatinLettersAndMarksTheRest) {
  EXPECT_EQ(ansi_to_wide("caf\xe9"), u"caf\u00e9");
  EXPECT_EQ(wide_to_ansi(u"caf\u00e9"), "caf\xe9");
  EXPECT_EQ(wide_to_ansi(u"\u4e2d"), "?");
  EXPECT_EQ(ansi_to_utf8("\xe9"), "\xc3\xa9");
  EXPECT_EQ(utf8_to_ansi("\xc3\xa9"), "\xe9");
}

TEST(Text, ComparisonIgnoresTheCaseOfLettersOnly) {
  EXPECT_TRUE(equal_nocase("BRGMULTI.DLL", "brgmulti.dll"));
  EXPECT_FALSE(equal_nocase("brg", "brgx"));
  EXPECT_LT(compare_nocase("alpha", "Beta"), 0);
  EXPECT_GT(compare_nocase("gige2", "1394OHCI"), 0);
  // The letters match without case, so '_' against '@' must decide.
  EXPECT_NE(compare_nocase("a_", "A@"), 0);
  EXPECT_TRUE(starts_with_nocase("ZYRA:2", "zyra:"));
  EXPECT_FALSE(starts_with_nocase("ZYR", "zyra:"));
}

TEST(Text, NextCharStopsAtTheTerminator) {
  const char* text = "ab";
  EXPECT_EQ(next_char(text), text + 1);
  EXPECT_EQ(next_char(text + 2), text + 2);
}

}  // namespace
}  // namespace zyra::platform
