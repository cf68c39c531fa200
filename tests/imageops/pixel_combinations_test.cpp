// Every accepted combination of pixel types in the two-image operations against the element rules.
#include <gtest/gtest.h>

#include <type_traits>

#include "pixel_rules.h"

namespace zyra::pixel_combinations_tests {
namespace {

using namespace pixel_rules;

TEST(PixelCombinations, TwoImageOperationsFollowTheirRuleForAll64Combinations) {
  for_each_pair([](auto d_tag, auto a_tag) {
    using D = typename decltype(d_tag)::type;
    using A = typename decltype(a_tag)::type;
    for_each_arith_type([](auto b_tag) {
      using B = typename decltype(b_tag)::type;
      const test_image<A> a = probe_image<A>();
      // Reversed, so that equal types do not pair a probe with itself, which would make the
      // integer differences 0. For uint8_t, pixel 1 gives 3 - 7 = -4, stored as 252.
      const test_image<B> b = probe_image<B>(true);
      const auto va = [&](int32_t x) { return a.at(x, 0); };
      const auto vb = [&](int32_t x) { return b.at(x, 0); };
      // One destination serves the three operations, so each has to overwrite what the one before
      // left.
      test_image<D> dst(8, 1);
      ASSERT_EQ(dst->multiply(&a, &b).code(), IMGERR_OK);
      expect_pixels(
          dst, [&](int32_t x) { return ref_store<D>(double(va(x)) * double(vb(x))); }, "multiply");
      ASSERT_EQ(dst->add(&a, &b).code(), IMGERR_OK);
      expect_pixels(
          dst, [&](int32_t x) { return ref_store<D>(double(va(x)) + double(vb(x))); }, "add");
      // Truncation comes before the subtraction: with two double sources pixel 1 is 2.5 and -1.5,
      // so an integer destination gets 2 - (-1) = 3, not 4.
      ASSERT_EQ(dst->subtract(&a, &b).code(), IMGERR_OK);
      expect_pixels(
          dst, [&](int32_t x) { return ref_difference<D>(va(x), vb(x)); }, "subtract");
    });
  });
}

}  // namespace
}  // namespace zyra::pixel_combinations_tests
