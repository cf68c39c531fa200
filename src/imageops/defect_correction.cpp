#include "imageops/defect_correction.h"

#include "imageops/image_loops.h"

namespace zyra {
namespace {

// A defect correction writes integer pixels from integer ones, or 8- and 16-bit pixels from doubles.
template <class D, class S>
constexpr bool corrects_defects() {
  if constexpr (is_float_pixel<D>) return false;
  if constexpr (std::is_same_v<D, int32_t>) return !is_float_pixel<S>;
  return true;
}

// How a corrected value reaches the destination: the operation keeps the low bits; the correction of a
// camera frame limits a bright value to the pixel's range.
struct wrapped_store {
  template <class D>
  static D store(double v) {
    return narrow<D>(trunc32(v));
  }
};
struct limited_store {
  template <class D>
  static D store(double v) {
    return limit_to_pixel<D>(v);
  }
};

template <class Store>
struct defect_copy_rule {
  template <class D, class S>
  D apply(S s) const {
    if constexpr (std::is_same_v<Store, wrapped_store>) {
      return narrow<D>(to_int(s));
    } else {
      return Store::template store<D>(to_double(s));
    }
  }
};

template <class D, class S, class Store>
void correct_row_defects(const imagebuf& dst, const imagebuf& src, const defectmap& map, region r, int32_t y) {
  const bool has_row_below = y + 1 < r.height;
  const uint8_t* rows[3] = {src.row(y > 0 ? y - 1 : 0), src.row(y), src.row(has_row_below ? y + 1 : y)};
  uint8_t* d = dst.row(y);
  for (const row_defect& e : map.row(y)) {
    if (e.neighbours.none() || e.column >= r.width) continue;
    const std::optional<double> mean = neighbour_mean(e, r.width, has_row_below, [&](int32_t dx, int32_t dy) {
      return to_double(load_pixel<S>(rows[1 + dy] + (e.column + dx) * sizeof(S)));
    });
    if (mean) store_pixel<D>(d + e.column * sizeof(D), Store::template store<D>(*mean));
  }
}

template <class Store>
result correct(imagebuf& dst, const defectmap* map, const imagebuf* src) {
  if (!dst.is_valid()) return IMGERR_BADDEST;
  if (!is_valid_operand(src)) return IMGERR_BADSRC1;
  if (map == nullptr) return dst.convert(src);
  const region r = common_region(dst, *src);
  return visit_arith_type(dst.pixeltype, {}, [&](auto dst_tag) {
    using D = typename decltype(dst_tag)::type;
    return visit_arith_type(src->pixeltype, {}, [&](auto src_tag) {
      using S = typename decltype(src_tag)::type;
      if constexpr (!corrects_defects<D, S>()) {
        return result(IMGERR_UNSUPPORTED);
      } else {
        // Row by row: a row is copied, then its defects are replaced from the source, whose row below
        // is still untouched when the correction works in place.
        for (int32_t y = 0; y < r.height; ++y) {
          transform_rows<D, S>(imagebuf{dst.row(y), dst.pixeltype, r.width, 1, dst.rowbytes},
                               imagebuf{src->row(y), src->pixeltype, r.width, 1, src->rowbytes}, {r.width, 1},
                               defect_copy_rule<Store>{});
          correct_row_defects<D, S, Store>(dst, *src, *map, r, y);
        }
        return result(IMGERR_OK);
      }
    });
  });
}

}  // namespace

result imagebuf::correct_defects(const defectmap* map, const imagebuf* src) {
  return correct<wrapped_store>(*this, map, src);
}

result correct_defects_limited(imagebuf& dst, const defectmap& map, const imagebuf& src) {
  return correct<limited_store>(dst, &map, &src);
}

}  // namespace zyra
