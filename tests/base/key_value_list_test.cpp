#include "base/key_value_list.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(keyvaluelist, quotes_and_bars) {
  keyvaluelist list;
  list.parse(R"(||path="C:\a|b"|note=it''s|)");
  ASSERT_EQ(list.count(), 2);
  list.parse("flag");
  list.parse({});
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.item(0), R"(path=C:\a|b)");
  EXPECT_EQ(list.item(1), "note=it's");
  EXPECT_EQ(list.value_at(0), R"(C:\a|b)");
  EXPECT_FALSE(list.value_at(2).has_value());
  EXPECT_FALSE(list.value_at(3).has_value());

  keyvaluelist mixed;
  mixed.parse(R"(a='x"|y'|b="""")");
  ASSERT_EQ(mixed.count(), 2);
  EXPECT_EQ(mixed.item(0), R"(a=x"|y)");  // the other quote is plain text inside a quoted part
  EXPECT_EQ(mixed.item(1), R"(b="")");
}

TEST(keyvaluelist, keys_match_whole_and_without_case) {
  keyvaluelist list;
  list.parse("ab=1|A|c=|ApiVer=310");
  EXPECT_EQ(list.find("a"), "");  // the bare key, not the "ab=" before it
  EXPECT_FALSE(list.has_key(0, "a"));
  EXPECT_TRUE(list.has_key(0, "AB"));
  EXPECT_TRUE(list.has_key(1, "a"));
  EXPECT_FALSE(list.has_key(7, "a"));
  EXPECT_EQ(list.find("apiver"), "310");
  EXPECT_EQ(list.find("c"), "");
  EXPECT_FALSE(list.find("d").has_value());
}

}  // namespace
}  // namespace zyra
