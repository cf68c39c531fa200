#include "base/result.h"
#include "base/flags.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

enum class sample_bit : uint32_t { first = 0x1, second = 0x2, far = 0x80000000u };
ZYRA_FLAG_ENUM(sample_bit);

result fail_then_continue(bool fail) {
  ZYRA_TRY(fail ? result(ZYRAERR_TIMEOUT) : result(ZYRA_OK));
  return 7;
}

TEST(result, counts_succeed_and_top_bit_fails) {
  EXPECT_TRUE(result(ZYRA_OK).succeeded());
  EXPECT_TRUE(result(1280).succeeded());
  EXPECT_TRUE(result(0).succeeded());
  EXPECT_TRUE(result(ZYRAERR_NOTSUPPORT).failed());
  EXPECT_EQ(fail_then_continue(true).code(), ZYRAERR_TIMEOUT);
  EXPECT_EQ(fail_then_continue(false).code(), 7);
}

TEST(flags, bits_keep_their_word) {
  flags<sample_bit> word = sample_bit::first | sample_bit::far;
  EXPECT_TRUE(word.has(sample_bit::far));
  EXPECT_FALSE(word.has(sample_bit::second));
  word.clear(sample_bit::first).set(sample_bit::second);
  EXPECT_EQ(word.value(), 0x80000002u);
  EXPECT_EQ(flags<sample_bit>::from_word(0x3).value(), 0x3u);
}

}  // namespace
}  // namespace zyra
