/*
 * Checks the pixel arithmetic of images for 8-bit, 16-bit, 32-bit, float and double pixels:
 * combining two images, applying constants, converting, collecting statistics and allocating. Most
 * expectations rest on the scalar rules tested first, where a double is cut to a 32-bit integer
 * and then wrapped or clamped into the destination type. The image tests then apply these rules
 * through operations called on the destination, which return a result code. Small images with
 * known pixels make each expected number easy to work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image_fixture.h"
#include "imageops/image_statistics.h"

namespace zyra {
namespace {

using test::rows;
using test::test_image;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(PixelRules, TruncationAndStoresFollowTheirRules) {
  EXPECT_EQ(trunc32(-2.7), -2);
  // Anything outside the 32-bit range, NaN included, becomes INT32_MIN. The fraction goes first,
  // so 2147483647.9 still fits.
  EXPECT_EQ(trunc32(3.0e10), INT32_MIN);
  EXPECT_EQ(trunc32(nan), INT32_MIN);
  EXPECT_EQ(trunc32(2147483647.9), INT32_MAX);
  EXPECT_EQ(trunc32(-2147483648.9), INT32_MIN);
  // The clamp is to 0..65535 even for an 8-bit destination, which then keeps the low byte: 300
  // gives 300 - 256 = 44, while 70000 is clamped to 65535 and gives 255.
  const std::pair<int32_t, uint8_t> clamp16_u8[] = {{-5, 0},      {255, 255},   {300, 44},
                                                    {65534, 254}, {65535, 255}, {70000, 255}};
  for (auto [v, want] : clamp16_u8) EXPECT_EQ(store_clamp16<uint8_t>(v), want) << v;
  EXPECT_EQ(store_clamp8<uint16_t>(300), 255);
  for (double x : {-2147483649.0, -1.0, -0.5, 0.0, 0.7, 254.9, 255.0, 300.5, 65534.99, 65535.0, 70000.0, 2147483647.5,
                   2147483648.0, 1e300, inf, -inf, nan}) {
    // clamped_whole must match the two-step way exactly. Huge values therefore give 0 and not the
    // upper limit: 1e300 is cut to INT32_MIN, which clamps to 0, while 70000 clamps to 65535.
    EXPECT_EQ(clamped_whole<65535>(x), store_clamp16<double>(trunc32(x))) << x;
    EXPECT_EQ(clamped_whole<255>(x), store_clamp8<double>(trunc32(x))) << x;
  }
  EXPECT_EQ(store_clamp16<double>(70000), 65535.0);
}

TEST(ImageCombine, IntegerResultsWrapAndDifferencesTruncateTheirOperands) {
  struct row {
    double a, b;
    double mul_u8, mul_u16, add_u8, sub_s32;
  };
  test_image<double> a(4, 1, {200, 65535, 0.6, 3.25});
  test_image<double> b(4, 1, {2, 65535, -0.6, 1.75});
  test_image<uint8_t> u8(4, 1);
  test_image<uint16_t> u16(4, 1);
  test_image<int32_t> s32(4, 1);
  test_image<double> f64(4, 1);
  ASSERT_EQ(u8->multiply(&a, &b).code(), IMGERR_OK);
  EXPECT_EQ(u8.at(0, 0), 144);  // 400 modulo 256
  ASSERT_EQ(u16->multiply(&a, &b).code(), IMGERR_OK);
  EXPECT_EQ(u16.at(1, 0), 0);  // beyond 32 bits: INT32_MIN, whose low bits are 0
  ASSERT_EQ(s32->subtract(&a, &b).code(), IMGERR_OK);
  EXPECT_EQ(s32.at(2, 0), 0);  // each operand truncated first
  // 3 - 1 = 2; cutting the difference 3.25 - 1.75 = 1.5 afterwards would give 1. The double
  // destination below keeps the fractions.
  EXPECT_EQ(s32.at(3, 0), 2);
  ASSERT_EQ(f64->subtract(&a, &b).code(), IMGERR_OK);
  EXPECT_DOUBLE_EQ(f64.at(2, 0), 1.2);
  ASSERT_EQ(s32->add(&a, &b).code(), IMGERR_OK);
  EXPECT_EQ(s32.at(2, 0), 0);

  test_image<int32_t> big(2, 1, {INT32_MAX, 70000});
  ASSERT_EQ(s32->add(&big, &big).code(), IMGERR_OK);
  // The sum 4294967294 is out of range and becomes INT32_MIN; plain 32-bit wrapping would give -2.
  EXPECT_EQ(s32.at(0, 0), INT32_MIN);
  ASSERT_EQ(s32->multiply(&big, &big).code(), IMGERR_OK);
  EXPECT_EQ(s32.at(1, 0), INT32_MIN);
  test_image<uint8_t> small(2, 1, {7, 0});
  test_image<uint8_t> subtrahend(2, 1, {200, 1});
  ASSERT_EQ(u8->subtract(&small, &subtrahend).code(), IMGERR_OK);
  // 7 - 200 = -193, which wraps to 63 modulo 256.
  EXPECT_EQ(u8.at(0, 0), 63);
  EXPECT_EQ(u8.at(1, 0), 255);
}

TEST(ImageCombine, PaddedBottomUpAndInPlaceRowsGiveTheElementResult) {
  for (rows layout : {rows::packed, rows::padded, rows::bottom_up}) {
    test_image<uint16_t> a(3, 2, {1, 2, 3, 4, 5, 6}, layout);
    test_image<uint8_t> b(3, 2, {10, 20, 30, 40, 50, 60}, rows::padded);
    // The first source is also the destination, and the two images differ in pixel type and row
    // layout, so each needs its own step from row to row.
    ASSERT_EQ(a->add(&a, &b).code(), IMGERR_OK);
    EXPECT_EQ(a.at(0, 0), 11);
    EXPECT_EQ(a.at(2, 1), 66);
  }
}

TEST(ImageCombine, OnlyTheCommonRegionIsWritten) {
  test_image<uint8_t> dst(100, 50);
  test_image<uint8_t> src(80, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) src.set(x, y, 1);
  ASSERT_EQ(dst->add(&src, &src).code(), IMGERR_OK);
  // The common region is 80 by 50, so (79, 49) is its last pixel. Column 80 keeps 0xEE, the fill
  // of a test_image built without values.
  EXPECT_EQ(dst.at(79, 49), 2);
  EXPECT_EQ(dst.at(80, 0), 0xEE);
}

TEST(ImageOperations, RefusalsNameTheOperandAndWriteNothing) {
  test_image<uint8_t> u8(2, 1, {5, 5});
  test_image<float> f32(2, 1, {0.0f, 0.0f});
  test_image<double> f64(2, 1, {9, 9});
  test_image<int32_t> s32(2, 1, {9, 9});
  imagebuf none;
  struct row {
    result got;
    int32_t want;
  };
  // The calls run in order while this table is built, before any code is compared. The pixel
  // checks after the loop therefore see the effect of all of them.
  const row cases[] = {
      {imagebuf{}.multiply(&u8, &none), IMGERR_BADDEST},
      {u8->multiply(&none, &u8), IMGERR_BADSRC1},
      {u8->multiply(&u8, nullptr), IMGERR_BADSRC2},
      {u8->divide_constant_by(1, &none), IMGERR_BADSRC2},
      {f32->multiply(&u8, &u8), IMGERR_UNSUPPORTED},
      {f64->subtract(&f32, &u8), IMGERR_SUBTRACT_SRC1_UNSUPPORTED},
      {f64->subtract(&u8, &f32), IMGERR_SUBTRACT_SRC2_UNSUPPORTED},
      {s32->subtract(&u8, &f32), IMGERR_UNSUPPORTED},
      {s32->add_constant(&f32, 1), IMGERR_UNSUPPORTED},
      {f64->correct_defects(nullptr, &f32), IMGERR_OK},
  };
  for (const row& c : cases) EXPECT_EQ(c.got.code(), c.want);
  // A null defect map still copies the source with conversion, which turns the 9 into 0. The
  // refused calls on s32 must leave its 9 alone.
  EXPECT_EQ(f64.at(0, 0), 0);  // the conversion from single precision did run
  EXPECT_EQ(s32.at(0, 0), 9);
  imagestats stats;
  EXPECT_EQ(f32->get_statistics(stats).code(), IMGERR_UNSUPPORTED);
}

TEST(ImageScalarOps, DivisionsAndConstantsFollowTheirRules) {
  test_image<uint16_t> src(4, 1, {3, 2, 65535, 0});
  test_image<uint16_t> u16(4, 1);
  ASSERT_EQ(u16->divide_constant_by(65535, &src).code(), IMGERR_OK);
  EXPECT_EQ(u16.at(0, 0), 21845);
  EXPECT_EQ(u16.at(3, 0), 0);  // infinity
  test_image<int32_t> s32(4, 1, {1, 1, 1, 1});
  // Negative zero counts as zero, and a zero divisor writes 0. Dividing 65535 by it would give
  // minus infinity and so INT32_MIN. A NaN divisor is not treated this way and carries through to
  // a double destination.
  ASSERT_EQ(s32->divide_by_constant(&src, -0.0).code(), IMGERR_OK);
  EXPECT_EQ(s32.at(2, 0), 0);
  test_image<double> f64(4, 1);
  ASSERT_EQ(f64->divide_by_constant(&src, nan).code(), IMGERR_OK);
  EXPECT_TRUE(std::isnan(f64.at(0, 0)));

  test_image<uint8_t> u8src(3, 1, {200, 1, 0});
  test_image<uint8_t> u8(3, 1);
  ASSERT_EQ(u8->add_constant(&u8src, -2.5).code(), IMGERR_OK);
  // The constant loses its fraction first: 200 - 2 = 198, where cutting 197.5 would give 197. The
  // pixel 0 gives -2, which wraps to 254.
  EXPECT_EQ(u8.at(0, 0), 198);
  EXPECT_EQ(u8.at(2, 0), 254);
  test_image<uint8_t> clampsrc(3, 1, {200, 155, 100});
  ASSERT_EQ(u8->add_constant_clamp16(&clampsrc, 100).code(), IMGERR_OK);
  // The sum 300 is within the 16-bit clamp, so the 8-bit store keeps only its low byte, 44.
  EXPECT_EQ(u8.at(0, 0), 44);
  EXPECT_EQ(u8.at(1, 0), 255);
  test_image<double> fsrc(3, 1, {0.6, -0.9, 70000});
  ASSERT_EQ(f64->add_constant_clamp16(&fsrc, 0.7).code(), IMGERR_OK);
  // Here the sum is cut, not the constant: 0.6 + 0.7 = 1.3 gives 1, while a constant cut to 0
  // would give 0.
  EXPECT_EQ(f64.at(0, 0), 1.0);
  EXPECT_EQ(f64.at(1, 0), 0.0);
  EXPECT_EQ(f64.at(2, 0), 65535.0);
  ASSERT_EQ(u8->add_constant_clamp8(&u8src, nan).code(), IMGERR_OK);
  EXPECT_EQ(u8.at(0, 0), 0);
}

TEST(ImageConvert, ConversionsTruncateAndRound) {
  test_image<double> src(5, 1, {255.9, 256.5, -0.5, -1.5, 0.1});
  test_image<uint8_t> u8(5, 1);
  ASSERT_EQ(u8->convert(&src).code(), IMGERR_OK);
  EXPECT_EQ(u8.at(0, 0), 255);
  // 256.5 is cut to 256, which wraps to 0; likewise -1.5 is cut to -1 and wraps to 255.
  EXPECT_EQ(u8.at(1, 0), 0);
  EXPECT_EQ(u8.at(3, 0), 255);
  test_image<float> f32(5, 1);
  ASSERT_EQ(f32->convert(&src).code(), IMGERR_OK);
  EXPECT_EQ(f32.at(4, 0), 0.1f);
  // Both values exceed the largest float, about 3.4e38, and become infinities of their sign.
  test_image<double> huge(2, 1, {3.4e39, -3.4e39});
  ASSERT_EQ(f32->convert(&huge).code(), IMGERR_OK);
  EXPECT_EQ(f32.at(0, 0), HUGE_VALF);
  EXPECT_EQ(f32.at(1, 0), -HUGE_VALF);
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold; the tie rounds to the even
  // neighbour 16777216.
  test_image<int32_t> s32(1, 1, {16777217});
  ASSERT_EQ(f32->convert(&s32).code(), IMGERR_OK);
  EXPECT_EQ(f32.at(0, 0), 16777216.0f);
}

TEST(ImageStatistics, OnePassGivesMeanAndPopulationDeviation) {
  test_image<uint8_t> image(3, 2, {5, 1, 9, 3, 3, 3}, rows::bottom_up);
  imagestats stats;
  ASSERT_EQ(image->get_statistics(stats).code(), IMGERR_OK);
  EXPECT_EQ(stats.count, 6);
  EXPECT_EQ(stats.sum, 24);
  EXPECT_EQ(stats.sumsq, 134);
  EXPECT_EQ(stats.max, 9);
  EXPECT_EQ(stats.min, 1);
  EXPECT_EQ(stats.mean, 4);
  // The population variance is 134 / 6 - 4 * 4 = 6.3333, whose root is 2.51661; dividing by count
  // - 1 would give about 2.757.
  EXPECT_NEAR(stats.stddev, 2.51661, 1e-5);
  EXPECT_FALSE(stats.dirty);
}

TEST(ImageStatistics, RoundingBelowZeroCountsAsAFlatImage) {
  // 2.9999999 / 3 - 1 is slightly negative, and its root would be NaN, so such a variance has to
  // count as 0.
  imagestats stats{.count = 3, .sum = 3, .sumsq = 2.9999999, .dirty = true};
  ASSERT_TRUE(imagestats_finish(stats));
  EXPECT_EQ(stats.stddev, 0.0);
  imagestats empty;
  EXPECT_FALSE(imagestats_finish(empty));
  test_image<double> with_nan(2, 1, {4, nan});
  ASSERT_EQ(with_nan->get_statistics(stats).code(), IMGERR_OK);
  // The guard against a negative variance must not turn a NaN into 0, or a broken image would look
  // flat.
  EXPECT_TRUE(std::isnan(stats.stddev));
  EXPECT_EQ(stats.max, 4);  // a NaN after the first value replaces no extreme
}

TEST(CalibImage, AllocationRefusesSizesBeyond31Bits) {
  calibimage image;
  EXPECT_EQ(image.alloc(0, 5, IMGTYPE_U8).code(), IMGERR_NOMEMORY);
  // One row of 300000000 doubles needs 2.4e9 bytes, beyond 2147483647. In the next case each row
  // is small, but the product of 2.5e9 bytes is too large.
  EXPECT_EQ(image.alloc(300000000, 1, IMGTYPE_F64).code(), IMGERR_NOMEMORY);
  EXPECT_EQ(image.alloc(50000, 50000, IMGTYPE_U8).code(), IMGERR_NOMEMORY);
  EXPECT_EQ(image.data, nullptr);
  ASSERT_EQ(image.alloc_f64(3, 2).code(), IMGERR_OK);
  EXPECT_EQ(image.rowbytes, 24);
  // The second row reads as zero although nothing was written, so fresh memory has to be cleared.
  EXPECT_EQ(load_pixel<double>(image.row(1)), 0.0);
}

}  // namespace
}  // namespace zyra
