// The number readers of reply texts.
#include "bridge/reply_text.h"

#include <gtest/gtest.h>

#include <array>

namespace zyra {
namespace {

TEST(ReplyText, CursorReadersStopAtTheFirstCharacterOutOfPlace) {
  std::string_view cursor = " \t-42x";
  skip_spaces(cursor);
  EXPECT_EQ(textcursor_read_int(cursor), -42);
  EXPECT_EQ(cursor, "x");
  EXPECT_EQ(textcursor_read_int(cursor), 0);
  EXPECT_EQ(cursor, "x");
  cursor = "99999999999";
  EXPECT_EQ(textcursor_read_int(cursor), INT32_MAX);
  cursor = "-1.5E+3 rest";
  EXPECT_DOUBLE_EQ(textcursor_read_real(cursor), -1500.0);
  EXPECT_EQ(cursor, " rest");
  cursor = "+2.25e";  // an exponent without digits is not read
  EXPECT_DOUBLE_EQ(textcursor_read_real(cursor), 2.25);
  EXPECT_EQ(cursor, "e");
  cursor = "abc";
  EXPECT_DOUBLE_EQ(textcursor_read_real(cursor), 0.0);
}

TEST(ReplyText, ListsReadUpToTheirCount) {
  std::array<int32_t, 6> ints{};
  EXPECT_EQ(read_int_list(" 1, 2 ,\t3,4,5", ints), 4);
  EXPECT_EQ(ints[3], 4);
  EXPECT_EQ(read_int_list("7 8", ints), 1);
  std::array<double, 4> reals{};
  EXPECT_EQ(read_real_list("0.5,1e2", reals), 2);
  EXPECT_DOUBLE_EQ(reals[1], 100.0);
  std::array<int32_t, 3> triple{};
  EXPECT_EQ(read_int_triple("1,2,3,4", triple), 3);
  EXPECT_EQ(triple[2], 3);
}

TEST(ReplyText, NumberListIsClosedByAnyOtherCharacter) {
  std::array<int32_t, 3> values{};
  EXPECT_EQ(parse_number_list("A12-7/300x9", values), 3);
  EXPECT_EQ(values, (std::array<int32_t, 3>{12, 7, 300}));
  EXPECT_EQ(parse_number_list("none", values), 0);
}

}  // namespace
}  // namespace zyra
