/*
 * Applies an element rule that carries a constant to the pixels of one source image, over the
 * region shared with the destination. transform makes the checks and picks the element types, and
 * divide goes through it unless its constant is zero.
 */
#include "imageops/image_scalar_ops.h"

#include "imageops/image_loops.h"

namespace zyra {
namespace {

template <class Rule>
result transform(imagebuf& dst, const imagebuf* src, int32_t bad_source, Rule rule) {
  if (!dst.is_valid()) return IMGERR_BADDEST;
  if (!is_valid_operand(src)) return bad_source;
  const region r = common_region(dst, *src);
  return visit_arith_type(dst.pixeltype, {}, [&](auto dst_tag) {
    using D = typename decltype(dst_tag)::type;
    return visit_arith_type(src->pixeltype, {}, [&](auto src_tag) {
      using S = typename decltype(src_tag)::type;
      transform_rows<D, S>(dst, *src, r, rule);
      return result(IMGERR_OK);
    });
  });
}

// A division with a zero constant fills the region with zeros; the types are still checked.
template <class Rule>
result divide(imagebuf& dst, const imagebuf* src, int32_t bad_source, double x) {
  // Negative zero equals 0.0 and takes the zero fill; a NaN constant does not and goes to the
  // rule.
  if (x != 0.0) return transform(dst, src, bad_source, Rule{x});
  if (!dst.is_valid()) return IMGERR_BADDEST;
  if (!is_valid_operand(src)) return bad_source;
  return visit_arith_type(dst.pixeltype, {}, [&](auto) {
    // The visits serve only for their refusals here, so the tags stay unnamed.
    return visit_arith_type(src->pixeltype, {}, [&](auto) {
      // Zero bytes mean the value 0 in all four accepted types, so one fill serves them.
      fill_zero_rows(dst, common_region(dst, *src));
      return result(IMGERR_OK);
    });
  });
}

}  // namespace

// The image stands on the right of the division, so an invalid one is the second operand.
result imagebuf::divide_constant_by(double x, const imagebuf* src) {
  // A zero pixel under a nonzero constant gives an infinity, which trunc32 turns into INT32_MIN; a
  // 16-bit pixel keeps its low bits, 0.
  return divide<constant_divided_by_rule>(*this, src, IMGERR_BADSRC2, x);
}
result imagebuf::divide_by_constant(const imagebuf* src, double x) {
  return divide<divided_by_constant_rule>(*this, src, IMGERR_BADSRC1, x);
}
result imagebuf::add_constant(const imagebuf* src, double x) {
  // Adding -1.5 to a 16-bit pixel 0 truncates the constant to -1 and wraps to 65535; the clamped
  // sums store 0.
  return transform(*this, src, IMGERR_BADSRC1, add_constant_rule{x});
}
result imagebuf::add_constant_clamp16(const imagebuf* src, double x) {
  return transform(*this, src, IMGERR_BADSRC1, add_constant_clamp16_rule{x});
}
result imagebuf::add_constant_clamp8(const imagebuf* src, double x) {
  return transform(*this, src, IMGERR_BADSRC1, add_constant_clamp8_rule{x});
}

}  // namespace zyra
