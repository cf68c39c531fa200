#include "frames/copy_filters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "frames/copy_filter_parts.h"

namespace zyra {

// The plainly compiled filters; copy_filters_avx2.cpp compiles the same loops for AVX2.
namespace filter_parts::plain {
#include "frames/copy_filters.inc"
}  // namespace filter_parts::plain

void filter_plain(const filter_plan& plan) { filter_parts::plain::filter(plan); }
void remap_plain(const remap_plan& plan) { filter_parts::plain::remap(plan); }

}  // namespace zyra
