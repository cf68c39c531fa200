#include "frames/copy_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "frames/copy_filter_parts.h"

namespace zyra {

// The plainly compiled filters; copy_filters_avx2.cpp compiles the same loops for AVX2.
namespace filter_parts::plain {
// The plain loops sum every column themselves.
inline int64_t wide_box_vectors(const std::array<const uint8_t*, 3>& /*rows*/, int64_t /*x*/, int64_t /*width*/,
                                uint8_t* /*out*/, const wide_sum_rule& /*rule*/) {
  return 1;
}
#include "frames/copy_filters.inc"
}  // namespace filter_parts::plain

void filter_plain(const filter_plan& plan) { filter_parts::plain::filter(plan); }
void remap_plain(const remap_plan& plan) { filter_parts::plain::remap(plan); }

}  // namespace zyra
