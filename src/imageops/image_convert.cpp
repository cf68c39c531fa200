/*
 * Converts an image into the pixel type its destination already has, copying rows when the types
 * match and applying convert_rule to each pixel otherwise.
 */
#include "imageops/image_convert.h"

#include "imageops/image_loops.h"

namespace zyra {
namespace {

// The same pixel type is a row copy that keeps every bit (a NaN too).
void copy_rows(const imagebuf& dst, const imagebuf& src, region r) {
  const size_t bytes = static_cast<size_t>(r.width) * static_cast<size_t>(pixel_bytes(dst.pixeltype));
  // A source row may overlap its destination row, which memmove allows and memcpy does not.
  for (int32_t y = 0; y < r.height; ++y) std::memmove(dst.row(y), src.row(y), bytes);
}

}  // namespace

result imagebuf::convert(const imagebuf* src) {
  if (!is_valid()) return IMGERR_BADDEST;
  if (!is_valid_operand(src)) return IMGERR_BADSRC1;
  const region r = common_region(*this, *src);
  // Unlike the arithmetic visitor, this one accepts IMGTYPE_F32, on either side.
  return visit_any_type(pixeltype, {}, [&](auto dst_tag) {
    using D = typename decltype(dst_tag)::type;
    return visit_any_type(src->pixeltype, {}, [&](auto src_tag) {
      using S = typename decltype(src_tag)::type;
      if constexpr (std::is_same_v<D, S>) {
        copy_rows(*this, *src, r);
      } else {
        transform_rows<D, S>(*this, *src, r, convert_rule{});
      }
      return result(IMGERR_OK);
    });
  });
}

}  // namespace zyra
