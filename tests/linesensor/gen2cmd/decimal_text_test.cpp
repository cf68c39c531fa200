/*
 * Checks how a number becomes decimal text: rounded to the wanted decimals, with trailing zeros
 * cut but one digit kept after the point, and with a length limit that overrides the wanted
 * decimals.
 */
#include "linesensor/gen2cmd/commands/decimal_text.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(decimal_text, writes_the_decimals_without_trailing_zeros) {
  struct row {
    double value;
    int32_t decimals;
    const char* text;
  };
  // 2.0999999999 rounds to 2.100 at three decimals and is then cut to 2.1.
  const row rows[] = {
      {166.667, 3, "166.667"}, {10000, 3, "10000.0"},     {0.001, 3, "0.001"},      {9583.333, 3, "9583.333"},
      {0, 3, "0.0"},           {4166.666, 3, "4166.666"}, {1.25, 2, "1.25"},        {0.5, 0, "0.0"},
      {83.334, 3, "83.334"},   {-166.667, 3, "-166.667"}, {2.0999999999, 3, "2.1"},
  };
  for (const row& r : rows) EXPECT_EQ(decimal_text(r.value, r.decimals), r.text) << r.value;
}

TEST(decimal_text, stops_adding_decimals_at_the_length_limit) {
  // Six characters leave room for "0." and four digits, whatever the 40 asks for.
  EXPECT_EQ(decimal_text(1.0 / 3, 40, 6), "0.3333");
  EXPECT_LE(decimal_text(1.0 / 3, 80).size(), k_decimal_text_limit);
}

TEST(decimal_text, six_decimal_form_and_step_decimals) {
  EXPECT_EQ(fixed6_text(166.667), "166.667000");
  EXPECT_EQ(decimals_of_step(0.01), 2);
  EXPECT_EQ(decimals_of_step(0.001), 3);
  EXPECT_EQ(decimals_of_step(0.5), 1);
  EXPECT_EQ(decimals_of_step(1), 0);
}

}  // namespace
}  // namespace zyra
