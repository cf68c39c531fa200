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

TEST(error_text, described_codes_keep_their_spelling) {
  EXPECT_STREQ(error_text(ZYRAERR_NONE), "No error!");
  EXPECT_STREQ(error_text(ZYRAERR_UNKNOWNBITSTYPE), "Unknown/Non-Suppoted Bits Type!");
  EXPECT_STREQ(error_text(ZYRAERR_INVALIDCALIBSETTING), "Invaild Calibration Setting");
  EXPECT_STREQ(error_text(ZYRAERR_GRABBERFIRMWARE), "Frame Grabber needs firemware update!");
  EXPECT_STREQ(error_text(ZYRAERR_INITIALIZING), "Still initializing!");
  for (int32_t code :
       {ZYRAERR_WIN32, ZYRAERR_WIN32_BASE | 2, 0x12345678, ZYRAERR_RUNTIMEVERSION, ZYRAERR_INITOPTION_BASE + 3})
    EXPECT_STREQ(error_text(code), "Undescribable!") << std::hex << code;
}

TEST(error_from_win32, file_errors_keep_their_number) {
  EXPECT_EQ(error_from_win32(2), static_cast<int32_t>(0x8E000002u));
  EXPECT_EQ(error_from_win32(29), static_cast<int32_t>(0x8E00001Du));
  EXPECT_EQ(error_from_win32(80), static_cast<int32_t>(0x8E0000B7u));
  EXPECT_EQ(error_from_win32(183), static_cast<int32_t>(0x8E0000B7u));
  EXPECT_EQ(error_from_win32(998), static_cast<int32_t>(0x8E0003E6u));
  EXPECT_EQ(error_from_win32(5), ZYRAERR_WIN32);
  EXPECT_EQ(error_from_win32(0), ZYRAERR_WIN32);
}

TEST(map_legacy_error, property_errors_become_coarse) {
  EXPECT_EQ(map_legacy_error(ZYRAERR_OUTOFRANGE), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(map_legacy_error(ZYRAERR_NOVALUETEXT), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(map_legacy_error(ZYRAERR_INVALIDPROPERTY), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(map_legacy_error(ZYRAERR_NEWAPIREQUIRED), ZYRAERR_NEWAPIREQUIRED);
  EXPECT_EQ(map_legacy_error(ZYRA_OK), ZYRA_OK);
}

}  // namespace
}  // namespace zyra
