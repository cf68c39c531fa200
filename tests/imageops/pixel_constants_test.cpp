// Every accepted combination of pixel types in the operations with a constant and the conversions
// against the element rules, and single precision refused wherever it is not known.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "pixel_rules.h"

namespace zyra::pixel_constants_tests {
namespace {

using namespace pixel_rules;

TEST(PixelCombinations, ConstantOperationsFollowTheirRuleForAll16Combinations) {
  for_each_pair([](auto d_tag, auto s_tag) {
    using D = typename decltype(d_tag)::type;
    using S = typename decltype(s_tag)::type;
    const test_image<S> src = probe_image<S>();
    const auto v = [&](int32_t x) { return src.at(x, 0); };
    test_image<D> dst(8, 1);
    // The probe 0 divides to infinity, which the rule turns into INT32_MIN, so 8-bit and 16-bit
    // pixels get its low bits, 0. The probe 3 gives 333, stored in uint8_t as 333 - 256 = 77.
    ASSERT_EQ(dst->divide_constant_by(1000, &src).code(), IMGERR_OK);
    expect_pixels(
        dst, [&](int32_t x) { return ref_store<D>(1000 / double(v(x))); }, "1000 / src");
    ASSERT_EQ(dst->divide_by_constant(&src, 0.5).code(), IMGERR_OK);
    expect_pixels(
        dst, [&](int32_t x) { return ref_store<D>(double(v(x)) / 0.5); }, "src / 0.5");
    // Division by negative zero is expected to give 0 for every source value, NaN included, not
    // infinity.
    ASSERT_EQ(dst->divide_by_constant(&src, -0.0).code(), IMGERR_OK);
    expect_pixels(
        dst, [](int32_t) { return D(0); }, "src / -0");
    // Into an integer pixel the constant counts as -2, so a uint8_t 0 becomes 254; a double pixel
    // gets -2.5.
    ASSERT_EQ(dst->add_constant(&src, -2.5).code(), IMGERR_OK);
    expect_pixels(
        dst, [&](int32_t x) { return ref_plus_constant<D>(-2.5, v(x)); }, "src + -2.5");
    // The double probe 256.7 shows the order of truncation: a double pixel gets trunc(357.6) =
    // 357, an int32_t pixel 100 + 256 = 356. The bound is 65535 whatever the destination, so
    // uint8_t keeps the low bits of 356, which are 100.
    ASSERT_EQ(dst->add_constant_clamp16(&src, 100.9).code(), IMGERR_OK);
    expect_pixels(
        dst, [&](int32_t x) { return ref_plus_constant_clamped<D>(100.9, v(x), 65535); }, "clamp16");
    // INT32_MIN tells the two rules apart: the integer sum wraps to 2147483628 and clamps to 255,
    // while the double sum is out of range, becomes INT32_MIN and clamps to 0.
    ASSERT_EQ(dst->add_constant_clamp8(&src, -20.5).code(), IMGERR_OK);
    expect_pixels(
        dst, [&](int32_t x) { return ref_plus_constant_clamped<D>(-20.5, v(x), 255); }, "clamp8");
  });
}

TEST(PixelCombinations, ConversionsFollowTheirRuleForAll25Pairs) {
  for_each_pair<true>([](auto d_tag, auto s_tag) {
    using D = typename decltype(d_tag)::type;
    using S = typename decltype(s_tag)::type;
    const test_image<S> src = probe_image<S>();
    test_image<D> dst(8, 1);
    // A double 65535.9 ends as 255 in uint8_t, and NaN goes through INT32_MIN, so it ends as 0 in
    // the narrow types.
    ASSERT_EQ(dst->convert(&src).code(), IMGERR_OK);
    expect_pixels(
        dst, [&](int32_t x) { return ref_converted<D>(src.at(x, 0)); }, "convert");
  });
}

// Single precision is known to the conversion alone; every other operation refuses it and writes
// nothing, whatever the other operands are.
TEST(PixelCombinations, SinglePrecisionIsRefusedEverywhereButTheConversion) {
  for_each_arith_type([](auto t_tag) {
    using T = typename decltype(t_tag)::type;
    test_image<T> other = probe_image<T>();
    test_image<float> single = probe_image<float>();
    test_image<T> dst(8, 1);
    // A fresh image holds the 0xEE fill, so this one shows dst as it was before the refused calls.
    const test_image<T> untouched(8, 1);
    const bool f64 = std::is_same_v<T, double>;
    // With double operands subtract reports which source it refused; the other types get the
    // general code.
    const int32_t first = f64 ? IMGERR_SUBTRACT_SRC1_UNSUPPORTED : IMGERR_UNSUPPORTED;
    const int32_t second = f64 ? IMGERR_SUBTRACT_SRC2_UNSUPPORTED : IMGERR_UNSUPPORTED;
    EXPECT_EQ(single->multiply(&other, &other).code(), IMGERR_UNSUPPORTED);
    EXPECT_EQ(single->add_constant(&other, 1).code(), IMGERR_UNSUPPORTED);
    EXPECT_EQ(dst->multiply(&single, &other).code(), IMGERR_UNSUPPORTED);
    EXPECT_EQ(dst->add(&other, &single).code(), IMGERR_UNSUPPORTED);
    EXPECT_EQ(dst->subtract(&single, &other).code(), first);
    EXPECT_EQ(dst->subtract(&other, &single).code(), second);
    EXPECT_EQ(dst->divide_constant_by(2, &single).code(), IMGERR_UNSUPPORTED);
    // Even a divisor of 0 must not fill dst with zeros: the source type is refused first.
    EXPECT_EQ(dst->divide_by_constant(&single, 0).code(), IMGERR_UNSUPPORTED);
    EXPECT_EQ(dst->add_constant_clamp16(&single, 1).code(), IMGERR_UNSUPPORTED);
    EXPECT_EQ(dst->add_constant_clamp8(&single, 1).code(), IMGERR_UNSUPPORTED);
    EXPECT_EQ(std::memcmp(dst.image.row(0), untouched.image.row(0), 8 * sizeof(T)), 0);
  });
}

}  // namespace
}  // namespace zyra::pixel_constants_tests
