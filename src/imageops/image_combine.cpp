/*
 * Runs the two-image operations through one template, and its entry points differ only in the
 * element rule they pass. Validity is checked for the destination, then the first and the second
 * source. Three nested visits then turn the pixel types into element types, and the innermost runs
 * the row loop. Destination pixels beyond the common region are not written.
 */
#include "imageops/image_combine.h"

#include "imageops/image_loops.h"

namespace zyra {
namespace {

// The subtraction into a double image answers its type refusals with codes of its own.
template <class Rule, class D>
type_refusal first_source_refusal() {
  // An IMGTYPE_F32 first source gives -495 when subtracted into an IMGTYPE_F64 image, but the
  // general -496 into an IMGTYPE_U16 one.
  if constexpr (std::is_same_v<Rule, subtract_rule> && is_float_pixel<D>) {
    return {IMGERR_SUBTRACT_SRC1_UNSUPPORTED, IMGERR_SUBTRACT_SRC1_NOTYPE};
  } else {
    return {};
  }
}
template <class Rule, class D>
type_refusal second_source_refusal() {
  if constexpr (std::is_same_v<Rule, subtract_rule> && is_float_pixel<D>) {
    return {IMGERR_SUBTRACT_SRC2_UNSUPPORTED, IMGERR_SUBTRACT_SRC2_NOTYPE};
  } else {
    return {};
  }
}

template <class Rule>
result combine(imagebuf& dst, const imagebuf* a, const imagebuf* b) {
  if (!dst.is_valid()) return IMGERR_BADDEST;
  if (!is_valid_operand(a)) return IMGERR_BADSRC1;
  if (!is_valid_operand(b)) return IMGERR_BADSRC2;
  const region r = common_region(dst, *a, *b);
  // The row loop starts only when all three types are accepted, so a refusal leaves the
  // destination untouched.
  return visit_arith_type(dst.pixeltype, {}, [&](auto dst_tag) {
    using D = typename decltype(dst_tag)::type;
    return visit_arith_type(a->pixeltype, first_source_refusal<Rule, D>(), [&](auto a_tag) {
      using A = typename decltype(a_tag)::type;
      return visit_arith_type(b->pixeltype, second_source_refusal<Rule, D>(), [&](auto b_tag) {
        using B = typename decltype(b_tag)::type;
        combine_rows<D, A, B>(dst, *a, *b, r, Rule{});
        return result(IMGERR_OK);
      });
    });
  });
}

}  // namespace

result imagebuf::multiply(const imagebuf* a, const imagebuf* b) { return combine<multiply_rule>(*this, a, b); }
result imagebuf::subtract(const imagebuf* a, const imagebuf* b) { return combine<subtract_rule>(*this, a, b); }
result imagebuf::add(const imagebuf* a, const imagebuf* b) { return combine<add_rule>(*this, a, b); }
// With 8-bit pixels 200 and 2 this stores 255, where multiply stores 144, the low bits of 400.
result multiply_limited(imagebuf& dst, const imagebuf* a, const imagebuf* b) {
  return combine<limited_multiply_rule>(dst, a, b);
}

}  // namespace zyra
