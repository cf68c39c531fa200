// The filters and the resampling compiled for AVX2, apart from the plain ones so that the two build
// side by side.
#include <algorithm>
#include <array>
#include <cmath>

#include "frames/copy_filter_parts.h"
#include "frames/copy_filters.h"
#include "platform/processor.h"

namespace zyra {

#if ZYRA_HAS_AVX2_KERNELS
ZYRA_AVX2_BEGIN
namespace filter_parts::avx2 {
#include "frames/copy_filters.inc"
}  // namespace filter_parts::avx2
ZYRA_AVX2_END

void filter_avx2(const filter_plan& plan) { filter_parts::avx2::filter(plan); }
void remap_avx2(const remap_plan& plan) { filter_parts::avx2::remap(plan); }
#endif

}  // namespace zyra
