/*
 * Checks that reply_cursor clamps numbers too large for an int, stops at the end of the text and
 * returns an empty optional when no number can be read.
 */
#include "vexa/commands/reply_cursor.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(reply_cursor, numbers_saturate_and_stop_at_the_end) {
  reply_cursor big("99999999999999999999");
  EXPECT_EQ(big.read_int(), INT32_MAX);
  EXPECT_TRUE(big.at_end());
  reply_cursor small("-99999999999999999999");
  EXPECT_EQ(small.read_int(), INT32_MIN);
  reply_cursor none("  -x");
  EXPECT_FALSE(none.read_int());
  EXPECT_EQ(reply_cursor("0x1f").read_hex(), 0x1f);
  EXPECT_EQ(reply_cursor("ff").read_hex(), 0xff);
  EXPECT_FALSE(reply_cursor("INF").read_real());
  // The exponent is read here, unlike in read_real_skip: 2.5e1 is 25.
  EXPECT_DOUBLE_EQ(*reply_cursor(" 2.5e1x").read_real(), 25.0);
  reply_cursor end("");
  EXPECT_FALSE(end.skip_one());
  EXPECT_EQ(end.peek(), '\0');
}

}  // namespace
}  // namespace zyra
